// Server connections: the TCP sockets of the log-in and game servers. This
// layer resolves the log-in server's host name, opens sockets with a few
// immediate retries and turns every socket notification (which arrives on
// the socket thread) into an event of the client's event context; it never
// parses a byte. The events are message events (event 35) whose message
// code is one of GC_EVENT_* and whose sender id is the key below.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <cstdint>

struct ExeSocket;
struct GcConn;

const unsigned GC_CONN_KIND_GAME = 0;
const unsigned GC_CONN_KIND_AUTH = 3;
const unsigned GC_CONN_RETRIES_GAME = 2;
const unsigned GC_CONN_RETRIES_AUTH = 1;

// Look-up indexes of the log-in target.
const unsigned GC_AUTH_TARGET_SERVER = 0;
const unsigned GC_AUTH_TARGET_NONE = 1;

// GcConnGetAuthError results.
const int GC_AUTH_ERROR_PENDING = -1;
const int GC_AUTH_ERROR_CONNECT = 58; // addresses, but no connection
const int GC_AUTH_ERROR_LOOKUP = 26;  // the name gave no address

// Message codes of the events (key; data).
const uint32_t GC_EVENT_CONNECT_FAILED = 4; // 0; 32-bit kind
const uint32_t GC_EVENT_CONNECTED = 5;      // 0; GcConnConnected (holds no reference)
const uint32_t GC_EVENT_CLOSED = 6;         // record id; none
const uint32_t GC_EVENT_RELEASE = 7;        // record id; none (posted by the server events)
const uint32_t GC_EVENT_DATA = 8;           // record id; the bytes received
const uint32_t GC_EVENT_LOOKUP_DONE = 9;    // 0; none

// The connected event's data. It stays inside the process, so it carries
// pointers at their native width.
struct GcConnConnected
{
    ExeSocket* socket;
    GcConn* record;
    ExeAddr address;
    uint32_t kind;
    uint32_t id;
    uint8_t random[20]; // fresh bytes from the random pool: the key seed
};

// Remembers the calling thread's event context and the client port; seeds
// the global random generator from the random pool.
void GcConnInit(unsigned port);
unsigned GcConnGetPort();
// A new record (reference 1) of a kind.
GcConn* GcConnCreate(unsigned kind);
// The live, connected record of an id with one more reference, or null
// when it closed meanwhile.
GcConn* GcConnAcquire(uint32_t id);
uint32_t GcConnGetId(const GcConn* record);
unsigned GcConnGetKind(const GcConn* record);
// Opens a socket to the address at the client port; connectData goes out
// first. Nothing while the context replays a record file.
void GcConnConnectGame(unsigned kind, const ExeAddr* address, const void* connectData,
                       unsigned connectBytes);
// Opens a log-in connection attempt (one retry) to an address of the list.
void GcConnConnectAuth(const ExeAddr* address, const void* connectData, unsigned connectBytes);
// Makes index the log-in target; a changed target closes the log-in
// connections and forgets the addresses. Starts a connect attempt over the
// known addresses, or a host look-up. Non-zero when the target changed.
int GcConnSetAuthTarget(unsigned index, const ExeAddr* preferredAddress);
// The log-in client's connect attempt over the address list (called under
// this layer's lock, on any thread); none: no attempt is made.
void GcConnSetAuthAttemptProc(void (*proc)());
// The resolved addresses of the log-in target and the preferred address.
unsigned GcConnGetAuthAddresses(ExeAddr* addresses, unsigned max);
void GcConnGetPreferredAddress(ExeAddr* address);
// The host-name settings of the look-up: a trailing "." (option fqdn), and
// a host name that replaces the built one (option authsrv; empty: none).
void GcConnSetAuthFqdn(bool fqdn);
void GcConnSetAuthHost(const char16_t* host);
void GcConnRetry(GcConn* record);
// Shuts down (with a close notification) or cancels every record of a kind.
void GcConnCloseKind(unsigned kind);
// Drops a reference; the last releases the socket and frees the record.
void GcConnRelease(GcConn* record);
int GcConnGetAuthError();
// Cancels every pending operation and forgets the client context.
void GcConnShutdown();
// After GcConnShutdown: waits until every record and look-up is gone.
void GcConnWaitIdle();
