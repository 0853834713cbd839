// The test realm's network helpers: listening sockets on loopback, whole
// reads and writes, and the server's side of the connection handshake.
#pragma once

#include "net/msg/msgconn.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// For the server tools: writes the bound port to portFile (when not empty)
// through a temporary file, so that a reader never sees a partial number.
void RealmWritePortFile(const std::string& portFile, unsigned port);
// The server tools' run loop: returns once *stop is set (by a signal), after
// `seconds` (0: no limit), or once stopFile (when not empty) exists.
void RealmServeUntilStopped(const volatile std::sig_atomic_t* stop, unsigned seconds,
                            const std::string& stopFile);

// What every test realm server shares: a listening socket on loopback, the
// accepting thread and the connections it accepted. Each connection runs
// ServeSession on its own thread (or, for a server that answers one request
// a connection, on the accepting thread one after another). A derived
// server calls StopServing from its own destructor, before its members go.
class CRealmServer
{
  public:
    virtual ~CRealmServer();
    unsigned Port() const { return m_port; }
    unsigned Sessions();      // connections accepted
    unsigned SessionsEnded(); // connections finished
    // Waits until count connections finished; false after ms.
    bool WaitForEnded(unsigned count, unsigned ms);
    // Shuts down every open connection (the listener stays).
    void DropConnections();

  protected:
    // Listens on ip:port (0: a free one) and starts accepting.
    bool StartServing(uint32_t ip, unsigned port, bool oneAtATime = false);
    // Stops accepting, shuts down and waits for every connection.
    void StopServing();
    // Serves one connection; number counts the connections from 1. The
    // socket is shut down afterwards, and closed by StopServing.
    virtual void ServeSession(int fd, unsigned number) = 0;

    std::atomic<bool> m_stop{false};
    // Guards the counts here and the derived server's records.
    std::mutex m_mutex;
    // Told on every accepted and finished connection.
    std::condition_variable m_changed;

  private:
    void AcceptLoop();

    int m_listen = -1;
    unsigned m_port = 0;
    bool m_oneAtATime = false;
    std::thread m_acceptThread;
    std::vector<std::thread> m_sessions;
    std::vector<int> m_sessionFds;
    unsigned m_accepted = 0;
    unsigned m_ended = 0;
};
