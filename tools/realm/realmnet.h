// The test realm's network helpers: listening sockets on loopback, whole
// reads and writes, and the server's side of the connection handshake.
#pragma once

#include "net/msg/msgconn.h"

#include <cstdint>
#include <string>

// A listening TCP socket on an IPv4 address (host order) and port (0: a
// free one); -1 on failure. *port receives the bound port.
int RealmListen(uint32_t ip, unsigned* port);
// Reads exactly bytes; false when the peer closed or failed first.
bool RealmRecvAll(int fd, void* data, unsigned bytes);
bool RealmSendAll(int fd, const void* data, unsigned bytes);
// Waits for a readable socket; false after ms.
bool RealmWaitReadable(int fd, unsigned ms);

// The server's side of the handshake: from the client's public value (a
// type-0 record's payload) computes the connection key with the realm's
// private value. False for a value outside 2 .. p - 2 or a malformed size.
bool RealmComputeConnKey(const uint8_t* publicValue, unsigned bytes,
                         uint8_t connKey[MSG_CONN_KEY_BYTES]);
// Reads the client's type-0 record and answers with a type-1 record: on
// success streamKey keys both directions. The client's public value and the
// server key value sent can be kept for a transcript.
bool RealmAcceptHandshake(int fd, uint8_t streamKey[MSG_CONN_KEY_BYTES],
                          std::string* clientPublic = nullptr, std::string* serverKeyOut = nullptr);
// Reads the client's type-0 record and answers with an error record.
bool RealmRefuseHandshake(int fd, uint32_t code);
