/*
 * Keeps one reference-counted record per server connection, from the first connect to the last
 * release, and posts what happens on its socket to the event context that GcConnInit captured.
 * Connects and look-ups finish in callbacks: Notify and OnLookup take the shared lock, update the
 * record or the address list, then post. Closing marks a record and asks the socket layer to stop;
 * the record goes later, when Notify drops its reference. The same thread often takes the lock
 * again, as when Notify calls GcConnRetry, so the lock has to be re-entrant. GcConnShutdown must
 * run before GcConnWaitIdle.
 */
#include "game/net/cli/gcconn.h"

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/event/event.h"
#include "engine/event/evtrec.h"
#include "net/msg/msgutil.h"

#include <atomic>
#include <cerrno>
#include <cstring>

struct GcConn
{
    std::atomic<int> m_refs;
    uint32_t m_id;
    unsigned m_kind;
    unsigned m_lookupIndex;
    // Filled by ExeSocketConnect and zeroed by Notify once the connect has succeeded or failed.
    // Closing cancels through this handle while m_socket is still null, and shuts the socket down
    // afterwards.
    unsigned m_connectHandle;
    ExeSocket* m_socket;
    unsigned m_retries;
    bool m_closing; // closed by the client: a failure is not retried
    ExeAddr m_address;
    TArray<uint8_t> m_connectData;
};

namespace {

CritSect s_gcconnLock;
EventContext* s_context;
unsigned s_port;
uint32_t s_lastId;
// Holds a record from GcConnCreate until its last GcConnRelease. The list itself counts as no
// reference.
TArray<GcConn*> s_records;
// Counts outstanding work: one for each listed record and one for each look-up whose callback has
// not finished. GcConnWaitIdle waits for zero.
std::atomic<int> s_idle{0};

unsigned s_authIndex = GC_AUTH_TARGET_NONE;
unsigned s_pendingLookups; // bit mask by index
TArray<ExeAddr> s_authAddresses;
ExeAddr s_preferred;
// Used for comparison only and holds no reference, so Notify clears it before the release that can
// free the record.
GcConn* s_authAttempt;
void (*s_authAttemptProc)();
bool s_authFqdn;
char16_t s_authHost[128];

int Notify(ExeSocket* socket, unsigned event, void* record, void** userSlot);

// The bytes are overwritten before Clear because emptying an array does not by itself erase the
// memory it used.
void WipeConnectData(GcConn* record)
{
    if (record->m_connectData.Count())
        MemWipe(record->m_connectData.Ptr(), record->m_connectData.Count());
    record->m_connectData.Clear();
}

bool IdInUse(uint32_t id)
{
    for (unsigned i = 0; i < s_records.Count(); ++i)
        if (s_records[i]->m_id == id)
            return true;
    return false;
}

void StartConnect(GcConn* record)
{
    // The connect reports its failures through the notification; the result
    // is an error number (0 also when a loopback connect completed at once,
    // EINPROGRESS while the connection is on its way, which is no error).
    int error = ExeSocketConnect(&record->m_connectHandle, &record->m_address, Notify, 0, record,
                                 record->m_connectData.Ptr(), record->m_connectData.Count(), 0, 0,
                                 0xffff, 0xffff);
    if (error && error != EINPROGRESS)
        LOG_AT(1, "Net: connect to a %s server: error %d",
               record->m_kind == GC_CONN_KIND_AUTH ? "auth" : "game", error);
}

// The built-in key-exchange values are the test realm's, whose private
// halves are no secret: they serve servers on loopback addresses only. A
// server elsewhere without keys of its own set is refused, never used.
bool KeysServe(unsigned kind, const ExeAddr& address)
{
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&address.ip); // network order
    if (ip[0] == 127 || !MsgDhIsBuiltInParams())
        return true;
    static uint32_t s_refusedIp;
    // Repeated attempts at the same address log one line; the message comes again only after a
    // different address was refused.
    if (s_refusedIp != address.ip) {
        s_refusedIp = address.ip;
        LogMsg(2, "Net: the %s server %u.%u.%u.%u refused: no keys are set for it (the built-in "
                  "test keys serve loopback servers only)",
               kind == GC_CONN_KIND_AUTH ? "log-in" : "game", ip[0], ip[1], ip[2], ip[3]);
    }
    return false;
}

GcConn* Connect(unsigned kind, unsigned retries, const ExeAddr* address, const void* data,
                unsigned bytes)
{
    if (!KeysServe(kind, *address)) {
        // A refusal creates no record and starts no connect, so Notify will never report it. The
        // same event as for a failed connect is posted here instead, and the client needs no
        // separate path.
        if (s_context) {
            uint32_t failed = kind;
            EventPostMessage(s_context, 0, GC_EVENT_CONNECT_FAILED, &failed, sizeof(failed));
        }
        return nullptr;
    }
    GcConn* record = GcConnCreate(kind);
    record->m_retries = retries;
    record->m_lookupIndex = kind == GC_CONN_KIND_AUTH ? s_authIndex : GC_AUTH_TARGET_NONE;
    record->m_address = *address;
    ExeAddrSetPort(s_port, &record->m_address);
    if (bytes)
        record->m_connectData.Assign(static_cast<const uint8_t*>(data), bytes);
    StartConnect(record);
    return record;
}

// The caller holds the lock. Records stay in the list here: m_closing makes Notify skip both the
// retry and the failure event, and its release then removes them. Without the mark, a cancelled
// connect with retries left would start again.
void CloseKindLocked(unsigned kind)
{
    for (unsigned i = 0; i < s_records.Count(); ++i) {
        GcConn* record = s_records[i];
        if (record->m_kind != kind)
            continue;
        record->m_closing = true;
        if (record->m_socket)
            ExeSocketShutdown(record->m_socket, true);
        else if (record->m_connectHandle)
            ExeSocketCancel(Notify, record->m_connectHandle);
    }
}

void StartAuthAttempt()
{
    if (s_authAttemptProc)
        s_authAttemptProc();
}

// Stores the answer only if its index is still the log-in target. The addresses are in place
// before the attempt starts, because the attempt procedure reads them through
// GcConnGetAuthAddresses.
void OnLookup(void* param, const char16_t*, unsigned addrCount, const ExeAddr* addrs)
{
    const unsigned index = unsigned(uintptr_t(param));
    {
        CCritSectLock lock(&s_gcconnLock);
        s_pendingLookups &= ~(1u << index);
        if (index == s_authIndex && s_context) {
            s_authAddresses.Assign(addrs, addrCount);
            StartAuthAttempt();
            EventPostMessage(s_context, 0, GC_EVENT_LOOKUP_DONE, nullptr, 0);
        }
    }
    // Counted down last, after the lock is released, so that a waiter seeing zero knows this
    // callback has finished with the shared state.
    --s_idle;
}

void StartLookupLocked(unsigned index)
{
    // One bit per index: index 0 uses mask 1. While its bit is set a second look-up is not
    // started, since the answer under way serves both requests.
    if (s_pendingLookups & (1u << index))
        return;
    s_pendingLookups |= 1u << index;
    switch (index) {
        case GC_AUTH_TARGET_SERVER:
            break;
            DEFAULT_FATAL(dns);
    }
    char16_t host[256];
    if (s_authHost[0])
        StrCopy(host, s_authHost, arrsize(host));
    else
        DnsNameBuild(0, u"Auth", 1, int(ProductGetProgramId()), arrsize(host), host,
                     s_authFqdn ? DNS_NAME_FQDN : 0);
    // Counted before the call, because the callback may run on another thread and count down
    // before ExeAddrLookup returns.
    ++s_idle;
    unsigned cancelId = 0;
    ExeAddrLookup(&cancelId, OnLookup, host, s_port, reinterpret_cast<void*>(uintptr_t(index)));
}

// Runs under the lock for every socket event. Connect events find the record through the connect's
// param; later events find it through userSlot, which the connected case fills.
int Notify(ExeSocket* socket, unsigned event, void* eventData, void** userSlot)
{
    CCritSectLock lock(&s_gcconnLock);
    switch (event) {
        case EXE_SOCKET_CONNECT_FAILED: {
            GcConn* record =
                static_cast<GcConn*>(static_cast<ExeSocketConnectRecord*>(eventData)->param);
            record->m_connectHandle = 0;
            if (record == s_authAttempt)
                s_authAttempt = nullptr;
            if (s_context && !record->m_closing) {
                // With GC_CONN_RETRIES_GAME at 2, the first failure leaves 1 and reconnects, the
                // second leaves 0 and reconnects, and the third posts the failure: three connects
                // in all. A retry keeps the record and its reference, so the release below is
                // skipped.
                if (record->m_retries) {
                    --record->m_retries;
                    LogMsg(2, "Retrying %s server connection",
                           record->m_kind == GC_CONN_KIND_AUTH ? "auth" : "game");
                    GcConnRetry(record);
                    return 1;
                }
                uint32_t kind = record->m_kind;
                EventPostMessage(s_context, 0, GC_EVENT_CONNECT_FAILED, &kind, sizeof(kind));
            }
            GcConnRelease(record);
            std::memset(&s_preferred, 0, sizeof(s_preferred));
            return 1;
        }
        case EXE_SOCKET_CONNECTED: {
            GcConn* record =
                static_cast<GcConn*>(static_cast<ExeSocketConnectRecord*>(eventData)->param);
            record->m_socket = socket;
            record->m_connectHandle = 0;
            // The connect record went out (a game server's holds the
            // game-entry key): no retry needs it again.
            WipeConnectData(record);
            *userSlot = record;
            GcConnConnected payload = {};
            payload.socket = socket;
            payload.record = record;
            payload.address = record->m_address;
            payload.kind = record->m_kind;
            payload.id = record->m_id;
            RandPoolFill(sizeof(payload.random), payload.random);
            // The event holds no reference: the server events take one when
            // they handle it (GcConnAcquire), so an event that is never
            // handled keeps nothing alive.
            if (record->m_closing || !s_context)
                return 0;
            return EventPostMessage(s_context, 0, GC_EVENT_CONNECTED, &payload, sizeof(payload));
        }
        case EXE_SOCKET_DISCONNECTED: {
            GcConn* record = static_cast<GcConn*>(*userSlot);
            if (!record)
                return 1;
            if (record == s_authAttempt)
                s_authAttempt = nullptr;
            // The id is read and posted before the release, which may free the record.
            if (s_context)
                EventPostMessage(s_context, record->m_id, GC_EVENT_CLOSED, nullptr, 0);
            GcConnRelease(record);
            return 1;
        }
        case EXE_SOCKET_DATA: {
            GcConn* record = static_cast<GcConn*>(*userSlot);
            ExeSocketDataRecord* data = static_cast<ExeSocketDataRecord*>(eventData);
            if (!record || !s_context ||
                !EventPostMessage(s_context, record->m_id, GC_EVENT_DATA, data->data, data->bytes))
                return 0;
            // Reports the whole block as taken, but only after it was posted; a failed post leaves
            // consumed untouched and returns 0.
            data->consumed = data->bytes;
            return 1;
        }
        default:
            return 0;
    }
}

} // namespace

void GcConnInit(unsigned port)
{
    CCritSectLock lock(&s_gcconnLock);
    s_context = EventContextGetActive();
    s_port = port;
    // A recorded run keeps the seed the start-up took from its recorded
    // start time: one from the pool would give its replay other numbers.
    if (!EventRecordIsActive() && !EventContextIsPlayback()) {
        uint32_t seed = 0;
        RandPoolDword(&seed);
        RandSeed(seed, 0);
    }
    // With no target set, the next GcConnSetAuthTarget for a real index counts as a change and
    // looks the host up afresh.
    s_authIndex = GC_AUTH_TARGET_NONE;
    s_authAddresses.Clear();
}

unsigned GcConnGetPort()
{
    return s_port;
}

GcConn* GcConnCreate(unsigned kind)
{
    GcConn* record = MEM_NEW(GcConn);
    record->m_refs = 1;
    record->m_kind = kind;
    record->m_lookupIndex = GC_AUTH_TARGET_NONE;
    record->m_connectHandle = 0;
    record->m_socket = nullptr;
    record->m_retries = 0;
    record->m_closing = false;
    std::memset(&record->m_address, 0, sizeof(record->m_address));
    // The fields above need no lock because no other thread can reach the record until it is
    // pushed. The id and the push share one lock, so two records cannot get the same id.
    CCritSectLock lock(&s_gcconnLock);
    do {
        // Id 0 is skipped when the counter wraps, since events that belong to no record are posted
        // with key 0. After 0xffffffff the next candidate is 1, and ids of records still listed
        // are passed over.
        if (++s_lastId == 0)
            s_lastId = 1;
    } while (IdInUse(s_lastId));
    record->m_id = s_lastId;
    s_records.Push(record);
    ++s_idle;
    return record;
}

// Searches by id rather than by pointer because the record may have been freed while its event
// waited in the queue. The caller must pair a non-null result with GcConnRelease.
GcConn* GcConnAcquire(uint32_t id)
{
    CCritSectLock lock(&s_gcconnLock);
    for (unsigned i = 0; i < s_records.Count(); ++i) {
        GcConn* record = s_records[i];
        if (record->m_id == id && record->m_socket && !record->m_closing) {
            ++record->m_refs;
            return record;
        }
    }
    return nullptr;
}

uint32_t GcConnGetId(const GcConn* record)
{
    return record->m_id;
}

unsigned GcConnGetKind(const GcConn* record)
{
    return record->m_kind;
}

void GcConnConnectGame(unsigned kind, const ExeAddr* address, const void* connectData,
                       unsigned connectBytes)
{
    if (EventContextIsPlayback())
        return;
    CCritSectLock lock(&s_gcconnLock);
    Connect(kind, kind == GC_CONN_KIND_AUTH ? GC_CONN_RETRIES_AUTH : GC_CONN_RETRIES_GAME, address,
            connectData, connectBytes);
}

void GcConnConnectAuth(const ExeAddr* address, const void* connectData, unsigned connectBytes)
{
    if (EventContextIsPlayback())
        return;
    // The lock covers both the connect and the assignment, so a failure reported on the socket
    // thread cannot be handled before s_authAttempt names the record.
    CCritSectLock lock(&s_gcconnLock);
    s_authAttempt =
        Connect(GC_CONN_KIND_AUTH, GC_CONN_RETRIES_AUTH, address, connectData, connectBytes);
}

// From GC_AUTH_TARGET_NONE, passing index 0 returns 1 and starts a look-up; passing 0 again once
// addresses are known returns 0 and goes straight to an attempt. Passing GC_AUTH_TARGET_NONE keeps
// the current target. The preferred address is stored first because the attempt may read it.
int GcConnSetAuthTarget(unsigned index, const ExeAddr* preferredAddress)
{
    CCritSectLock lock(&s_gcconnLock);
    int changed = 0;
    if (index != s_authIndex && index != GC_AUTH_TARGET_NONE) {
        s_authIndex = index;
        s_authAttempt = nullptr;
        CloseKindLocked(GC_CONN_KIND_AUTH);
        s_authAddresses.Clear();
        changed = 1;
    }
    if (preferredAddress)
        s_preferred = *preferredAddress;
    else
        std::memset(&s_preferred, 0, sizeof(s_preferred));
    // No log-in server chosen yet (a game server's message can ask for the
    // connection that early): nothing to connect to until one is.
    if (s_authIndex == GC_AUTH_TARGET_NONE)
        return changed;
    if (s_authAddresses.Count())
        StartAuthAttempt();
    else
        StartLookupLocked(s_authIndex);
    return changed;
}

void GcConnSetAuthAttemptProc(void (*proc)())
{
    CCritSectLock lock(&s_gcconnLock);
    s_authAttemptProc = proc;
}

// Copies at most max entries but returns the full count: with 5 addresses and max 3, three are
// copied and 5 is returned. Callers must not use the result as the number copied.
unsigned GcConnGetAuthAddresses(ExeAddr* addresses, unsigned max)
{
    CCritSectLock lock(&s_gcconnLock);
    unsigned n = s_authAddresses.Count() < max ? s_authAddresses.Count() : max;
    if (n)
        std::memcpy(addresses, s_authAddresses.Ptr(), n * sizeof(ExeAddr));
    return s_authAddresses.Count();
}

void GcConnGetPreferredAddress(ExeAddr* address)
{
    CCritSectLock lock(&s_gcconnLock);
    *address = s_preferred;
}

void GcConnSetAuthFqdn(bool fqdn)
{
    s_authFqdn = fqdn;
}

void GcConnSetAuthHost(const char16_t* host)
{
    CCritSectLock lock(&s_gcconnLock);
    StrCopy(s_authHost, host ? host : u"", arrsize(s_authHost));
}

void GcConnRetry(GcConn* record)
{
    CCritSectLock lock(&s_gcconnLock);
    StartConnect(record);
}

void GcConnCloseKind(unsigned kind)
{
    CCritSectLock lock(&s_gcconnLock);
    CloseKindLocked(kind);
}

// The count and the list change under one lock, so GcConnAcquire cannot find a record whose last
// reference is going. The caller must not touch the record afterwards.
void GcConnRelease(GcConn* record)
{
    CCritSectLock lock(&s_gcconnLock);
    if (--record->m_refs)
        return;
    for (unsigned i = 0; i < s_records.Count(); ++i)
        if (s_records[i] == record) {
            s_records.RemoveAt(i);
            break;
        }
    if (record->m_socket)
        ExeSocketRelease(record->m_socket);
    WipeConnectData(record);
    MEM_DELETE(record);
    --s_idle;
}

// A running look-up or attempt hides any earlier result. After that, having addresses means the
// name resolved and the connection was what failed.
int GcConnGetAuthError()
{
    CCritSectLock lock(&s_gcconnLock);
    if (s_pendingLookups || s_authAttempt)
        return GC_AUTH_ERROR_PENDING;
    return s_authAddresses.Count() ? GC_AUTH_ERROR_CONNECT : GC_AUTH_ERROR_LOOKUP;
}

void GcConnShutdown()
{
    // Done before taking the lock, which OnLookup needs for itself.
    ExeAddrLookupCancel(OnLookup, 0);
    CCritSectLock lock(&s_gcconnLock);
    // With no context, Notify neither posts nor retries, so each remaining record is released at
    // its next failure or disconnect.
    s_context = nullptr;
    s_authAttempt = nullptr;
    for (unsigned i = 0; i < s_records.Count(); ++i) {
        GcConn* record = s_records[i];
        record->m_closing = true;
        if (record->m_socket)
            ExeSocketShutdown(record->m_socket, true);
        else if (record->m_connectHandle)
            ExeSocketCancel(Notify, record->m_connectHandle);
    }
}

void GcConnWaitIdle()
{
    ASSERT_MSG(!s_context, "!s_context");
    // Polls without the lock, so that Notify can take it and release the last records.
    while (s_idle.load() > 0)
        ExeSleep(10);
}
