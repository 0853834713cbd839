// The log-in connection: the log-in channel's registration, the connection
// records of the log-in server's sockets, the log-in handshake, the
// keep-alive, the cached server data and the receive handlers that hand
// replies to the waiting transaction. Runs on the client's event context.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <cstdint>

struct ExeSocket;
struct MsgConn;

// Notifications of this module.
const uint32_t GC_NOTIFY_SESSION_VALUE = 10;
const uint32_t GC_NOTIFY_SERVER_DATA_DONE = 51;

const unsigned GC_AUTH_CONNECT_BYTES = 16;
const uint32_t GC_AUTH_CONNECT_MAGIC = 0x000c0400;
const float GC_AUTH_KEEPALIVE_SECONDS = 120.0f;
const unsigned GC_AUTH_PREFERRED_SECONDS = 43200;
// The largest cached server data: its decompressed size, and what its
// transfer may take (a compressed stream is never larger than its data).
const unsigned GC_AUTH_SERVER_DATA_MAX = 32768;
const unsigned GC_AUTH_SERVER_DATA_CAP = 8 + GC_AUTH_SERVER_DATA_MAX;
const unsigned GC_LANGUAGES = 11;

// Registers the log-in tables under key 3; unregistering also drops the
// cached server data.
void GcAuthChannelRegister();
void GcAuthChannelUnregister();
// Makes index the log-in target (0 the server); a changed target forgets
// the current log-in connection and stops its keep-alive.
void GcAuthSetTarget(unsigned index);
// The last good log-in address while it is recent, else a zero record.
void GcAuthGetPreferredAddress(ExeAddr* address);
// Whether the current log-in connection is logged in.
bool GcAuthIsFlag4();
unsigned GcApiGetLanguage();
// 0..10; sends message 22 on a change while a connection is current.
void GcApiSetLanguage(unsigned language);
// The connection handler of protocol 3 (installed by GcAuthInit).
int GcAuthOnConnEvent(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                      void** userSlot);
// Installs the handler, the connect attempt and the transactions' status.
void GcAuthInit();
void GcAuthShutdown();
// The current log-in connection (it has received message 1), or null.
MsgConn* GcAuthGetConnection();
// 0 with the current connection's serial; -1 while a connect is pending;
// else the connection layer's error.
int GcAuthGetStatus(uint32_t* serial);
// The server's challenge of the current connection.
uint32_t GcAuthGetChallenge();
// The second value of the last message 1.
uint32_t GcAuthGetSessionValue();
// -1 until the first cached-data transfer ended, then 0.
int GcApiGetServerDataState();
// The cached server data kept from the last transfer, and its CRC-32.
unsigned GcAuthGetServerData(const uint8_t** data, uint32_t* crc);
// Marks the current connection logged in and sends the system information
// once per connection.
void GcAuthSetLoggedIn();
void GcAuthClearLoggedIn();
// The client's 16-byte identifier (made once per run).
void GcApiGetMachineId(uint8_t guid[16]);
// Sends a record on the current connection; false without one.
bool GcAuthSendArgs(const uintptr_t* args, unsigned count);
