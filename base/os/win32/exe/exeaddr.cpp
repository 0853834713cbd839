// Address records and their texts, the hosts override and the look-up
// threads.
//
// Two threads serve look-ups. "ExeLookup" hands every answer to its
// procedure: answers from the resolver, cancellations and, at shutdown,
// failures for whatever is still pending. A plain helper thread calls the
// resolver slot for one queued name at a time, so a slow name server delays
// neither cancellations nor the shutdown.
#include "base/os/win32/exe/exeaddr.h"

#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osevent.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"

#include <arpa/inet.h>

#include <atomic>

namespace {

const unsigned LOOKUP_NAME_CHARS = 128;
// Addresses kept per answer (the system's host entry holds this many).
const unsigned LOOKUP_MAX_ADDRS = 32;
const unsigned HOST_OVERRIDES_MAX = 64;
// How long the shutdown gives a resolver inside the system's resolver to
// come back before leaving it to end by itself.
const unsigned RESOLVER_STOP_MS = 100;

enum LookupState
{
    LOOKUP_QUEUED,    // waits for the resolver
    LOOKUP_RESOLVING, // the resolver works on it
    LOOKUP_ANSWERED,  // answered or cancelled: the look-up thread completes it
};

struct ExeLookupRec
{
    TLink<ExeLookupRec> m_link;
    unsigned m_cancelId;
    LookupState m_state;
    ExeAddrLookupProc m_proc;
    unsigned m_port;
    void* m_param;
    char16_t m_name[LOOKUP_NAME_CHARS];  // as the caller gave it
    char m_query[LOOKUP_NAME_CHARS * 3]; // UTF-8, without the port
    unsigned m_addrCount;
    uint32_t m_addrs[LOOKUP_MAX_ADDRS]; // network order
};

struct HostOverride
{
    char name[LOOKUP_NAME_CHARS];
    uint32_t ip; // host order
};

// The look-up lock guards the list, the cancel-id counter, the threads'
// start and stop and the override.
constinit CritSect s_lookupLock;
LIST_DECLARE(ExeLookupRec, m_link) s_lookups;
unsigned s_nextLookupCancelId = 1;
ExeThreadHandle* s_lookupThread;
ExeThreadHandle* s_resolveThread;
OsEvent* s_lookupEvent;  // auto-reset: wakes "ExeLookup"
OsEvent* s_resolveEvent; // auto-reset: wakes the resolver
bool s_lookupQuit;
// Each resolver thread serves while the generation it started with lasts.
unsigned s_resolveGeneration;
// The current generation's resolver has taken a name and not answered yet.
bool s_resolverBusy;

HostOverride s_overrides[HOST_OVERRIDES_MAX];
unsigned s_overrideCount;

bool IsBlank(char16_t ch)
{
    return ch == u' ' || (ch >= 0x09 && ch <= 0x0D);
}

bool IsEnd(char16_t ch)
{
    return !ch || IsBlank(ch);
}

// One number of an address text: 0x hexadecimal, leading 0 octal, else
// decimal; false when it does not begin with a digit or exceeds `limit`.
bool ParseNumber(const char16_t** cursor, unsigned limit, unsigned* value)
{
    const char16_t* p = *cursor;
    if (*p < u'0' || *p > u'9')
        return false;
    unsigned base = 10;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        char16_t next = p[2];
        bool hex = (next >= u'0' && next <= u'9') || (next >= u'a' && next <= u'f') ||
                   (next >= u'A' && next <= u'F');
        if (hex) {
            base = 16;
            p += 2;
        }
    } else if (p[0] == u'0') {
        base = 8;
    }
    uint64_t result = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= u'0' && *p <= u'9')
            digit = unsigned(*p - u'0');
        else if (*p >= u'a' && *p <= u'f')
            digit = unsigned(*p - u'a' + 10);
        else if (*p >= u'A' && *p <= u'F')
            digit = unsigned(*p - u'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        result = result * base + digit;
        if (result > limit)
            return false;
    }
    *cursor = p;
    *value = unsigned(result);
    return true;
}

bool NameMatches(const char* name, const char* pattern)
{
    unsigned nameLength = StrLenA(name);
    unsigned patternLength = StrLenA(pattern);
    if (nameLength && name[nameLength - 1] == '.')
        --nameLength;
    return nameLength == patternLength && !StrCmpIA(name, pattern, nameLength);
}

void Complete(ExeLookupRec* lookup)
{
    ASSERT_MSG(!lookup->m_link.IsLinked(), "!lookup->link.IsLinked()");
    ExeAddr addrs[LOOKUP_MAX_ADDRS];
    for (unsigned i = 0; i < lookup->m_addrCount; ++i) {
        MemZero(&addrs[i], sizeof(addrs[i]));
        addrs[i].family = EXE_ADDR_FAMILY_INET;
        addrs[i].port = htons(uint16_t(lookup->m_port));
        addrs[i].ip = lookup->m_addrs[i];
    }
    lookup->m_proc(lookup->m_param, lookup->m_name, lookup->m_addrCount,
                   lookup->m_addrCount ? addrs : nullptr);
    MEM_DELETE(lookup);
    ExeIoPerfDecrement(EXE_IOPERF_LOOKUPS_PENDING);
}

// Takes the first look-up for which `take` holds out of the list.
template <class Take>
ExeLookupRec* Unlink(Take take)
{
    CCritSectLock lock(&s_lookupLock);
    for (ExeLookupRec* lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (take(lookup)) {
            s_lookups.Unlink(lookup);
            return lookup;
        }
    }
    return nullptr;
}

unsigned LookupThreadProc(ExeThread*)
{
    for (;;) {
        OsEventWait(s_lookupEvent, OS_WAIT_INFINITE);
        {
            CCritSectLock lock(&s_lookupLock);
            if (s_lookupQuit)
                break;
        }
        while (ExeLookupRec* lookup =
                   Unlink([](ExeLookupRec* l) { return l->m_state == LOOKUP_ANSWERED; }))
            Complete(lookup);
    }
    // Everything still pending fails.
    while (ExeLookupRec* lookup = Unlink([](ExeLookupRec*) { return true; })) {
        lookup->m_addrCount = 0;
        Complete(lookup);
    }
    return 0;
}

void ResolveThreadProc(void* param)
{
    const unsigned generation = unsigned(uintptr_t(param));
    OsEvent* wake;
    {
        CCritSectLock lock(&s_lookupLock);
        wake = s_resolveEvent;
    }
    for (;;) {
        OsEventWait(wake, OS_WAIT_INFINITE);
        for (;;) {
            char query[LOOKUP_NAME_CHARS * 3];
            unsigned cancelId = 0;
            {
                CCritSectLock lock(&s_lookupLock);
                if (generation != s_resolveGeneration)
                    return;
                for (ExeLookupRec* l = s_lookups.Head(); l; l = s_lookups.Next(l)) {
                    if (l->m_state == LOOKUP_QUEUED) {
                        l->m_state = LOOKUP_RESOLVING;
                        s_resolverBusy = true;
                        cancelId = l->m_cancelId;
                        StrCopyA(query, l->m_query, sizeof(query));
                        break;
                    }
                }
            }
            if (!cancelId)
                break;

            uint32_t addrs[LOOKUP_MAX_ADDRS];
            unsigned count = 0;
            if (uint32_t ip = ExeLookupFindHostOverride(query)) {
                addrs[0] = htonl(ip);
                count = 1;
            } else if (query[0]) {
                count = ExeApiGet().hostResolve(query, addrs, LOOKUP_MAX_ADDRS);
                if (count > LOOKUP_MAX_ADDRS)
                    count = LOOKUP_MAX_ADDRS;
            }

            CCritSectLock lock(&s_lookupLock);
            if (generation == s_resolveGeneration)
                s_resolverBusy = false;
            for (ExeLookupRec* l = s_lookups.Head(); l; l = s_lookups.Next(l)) {
                // A look-up cancelled meanwhile keeps its empty answer.
                if (l->m_cancelId == cancelId && l->m_state == LOOKUP_RESOLVING) {
                    l->m_addrCount = count;
                    MemCopy(l->m_addrs, addrs, count * sizeof(uint32_t));
                    l->m_state = LOOKUP_ANSWERED;
                    OsEventSet(s_lookupEvent);
                    break;
                }
            }
        }
    }
}

// Under the look-up lock.
void StartThreads()
{
    if (s_lookupThread)
        return;
    if (!s_lookupEvent)
        s_lookupEvent = OsEventCreate(false, false);
    if (!s_resolveEvent)
        s_resolveEvent = OsEventCreate(false, false);
    if (!s_lookupEvent || !s_resolveEvent)
        ExeFatal("CreateEvent %#x", 0u);
    s_lookupQuit = false;
    ++s_resolveGeneration;
    s_lookupThread = ExeThreadCreate(LookupThreadProc, nullptr, u"ExeLookup");
    s_resolveThread = ExeThreadCreatePlain(ResolveThreadProc,
                                           reinterpret_cast<void*>(uintptr_t(s_resolveGeneration)));
}

} // namespace

bool ExeAddrFromString(ExeAddr* addr, const char16_t* text, unsigned defaultPort)
{
    ASSERT(addr);
    ASSERT(text);
    MemZero(addr, sizeof(*addr));
    const char16_t* p = text;
    while (IsBlank(*p))
        ++p;
    uint32_t ip = 0;
    unsigned parts = 0;
    for (;;) {
        unsigned value;
        if (!ParseNumber(&p, 255, &value))
            return false;
        ip |= value << (24 - 8 * parts);
        ++parts;
        if (IsEnd(*p) || *p == u':')
            break;
        if (*p != u'.' || parts == 4)
            return false;
        ++p;
    }
    if (!ip)
        return false;
    unsigned port = defaultPort;
    if (*p == u':') {
        ++p;
        if (!ParseNumber(&p, 65535, &port) || !IsEnd(*p))
            return false;
    }
    if (!port || port > 65535)
        return false;
    ExeAddrSet(addr, ip, port);
    return true;
}

unsigned ExeAddrToString(const ExeAddr* addr, char16_t* text, unsigned chars, unsigned format)
{
    static const char16_t* const s_fmts[] = {u"%S", u"%S:%u"};
    ASSERT(addr);
    ASSERT_MSG(text, "str");
    ASSERT_MSG(format < arrsize(s_fmts), "format < arrsize(s_fmts)");
    const uint32_t ip = ntohl(addr->ip);
    char dotted[16];
    StrPrintfA(dotted, sizeof(dotted), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
               ip & 255);
    int written = StrPrintf(text, chars, s_fmts[format], dotted, ExeAddrGetPort(addr));
    return written > 0 ? unsigned(written) : 0;
}

void ExeAddrSet(ExeAddr* addr, uint32_t ip, unsigned port)
{
    ASSERT(addr);
    MemZero(addr, sizeof(*addr));
    addr->family = EXE_ADDR_FAMILY_INET;
    addr->ip = htonl(ip);
    ExeAddrSetPort(port, addr);
}

unsigned ExeAddrGetPort(const ExeAddr* addr)
{
    ASSERT(addr);
    return ntohs(addr->port);
}

void ExeAddrSetPort(unsigned port, ExeAddr* addr)
{
    ASSERT(addr);
    addr->port = htons(uint16_t(port));
}

bool ExeAddrEqualIp(const ExeAddr* a, const ExeAddr* b)
{
    ASSERT(a && b);
    return a->ip == b->ip;
}

int ExeAddrCompare(const ExeAddr* a, const ExeAddr* b)
{
    ASSERT(a && b);
    if (a->ip != b->ip)
        return a->ip < b->ip ? -1 : 1;
    return int(a->port) - int(b->port);
}

void ExeAddrLookup(unsigned* cancelId, ExeAddrLookupProc lookupProc, const char16_t* name,
                   unsigned defaultPort, void* param)
{
    ASSERT(cancelId);
    ASSERT_MSG(lookupProc, "lookupProc");
    ASSERT_MSG(name, "name");
    ExeInitialize();
    ExeIoPerfIncrement(EXE_IOPERF_LOOKUPS_PENDING);
    ExeIoPerfIncrement(EXE_IOPERF_LOOKUPS_STARTED);

    ExeLookupRec* lookup = MEM_NEW(ExeLookupRec);
    lookup->m_state = LOOKUP_QUEUED;
    lookup->m_proc = lookupProc;
    lookup->m_param = param;
    lookup->m_port = defaultPort;
    lookup->m_addrCount = 0;
    StrCopy(lookup->m_name, name, LOOKUP_NAME_CHARS);
    StrWideToAnsi(lookup->m_query, lookup->m_name, sizeof(lookup->m_query));
    if (char* colon = StrChrA(lookup->m_query, ':')) {
        unsigned port = StrToUnsignedA(colon + 1, nullptr, 10);
        if (port && port <= 65535)
            lookup->m_port = port;
        *colon = 0;
    }

    CCritSectLock lock(&s_lookupLock);
    StartThreads();
    s_lookups.LinkTail(lookup);
    ASSERT_MSG(s_nextLookupCancelId & 1, "s_nextLookupCancelId & 1");
    s_nextLookupCancelId += 2;
    lookup->m_cancelId = s_nextLookupCancelId;
    *cancelId = lookup->m_cancelId;
    OsEventSet(s_resolveEvent);
}

void ExeAddrLookupCancel(ExeAddrLookupProc lookupProc, unsigned cancelId)
{
    CCritSectLock lock(&s_lookupLock);
    bool any = false;
    for (ExeLookupRec* l = s_lookups.Head(); l; l = s_lookups.Next(l)) {
        if (l->m_proc != lookupProc || (cancelId && l->m_cancelId != cancelId) ||
            l->m_state == LOOKUP_ANSWERED)
            continue;
        l->m_state = LOOKUP_ANSWERED;
        l->m_addrCount = 0;
        any = true;
    }
    if (any)
        OsEventSet(s_lookupEvent);
}

void ExeLookupStop(unsigned ms)
{
    ExeThreadHandle* lookupThread;
    ExeThreadHandle* resolveThread;
    bool resolverBusy;
    {
        CCritSectLock lock(&s_lookupLock);
        if (!s_lookupThread)
            return;
        resolverBusy = s_resolverBusy;
        s_resolverBusy = false;
        s_lookupQuit = true;
        ++s_resolveGeneration;
        lookupThread = s_lookupThread;
        resolveThread = s_resolveThread;
        s_lookupThread = nullptr;
        s_resolveThread = nullptr;
        OsEventSet(s_lookupEvent);
        OsEventSet(s_resolveEvent);
    }
    if (!ExeThreadWait(lookupThread, ms))
        LogMsg(2, "ExeLookup did not stop within %u ms", ms);
    ExeThreadClose(lookupThread);
    // An idle resolver ends as soon as it wakes and is waited for like the
    // look-up thread: a thread left running past the shutdown may still be
    // ending when the process exits (and the leak checker's tracer, stopping
    // every thread at exit, has crashed on one). One inside the system's
    // resolver, which cannot be interrupted, is left to end by itself once
    // that returns.
    const unsigned resolverMs = resolverBusy && ms > RESOLVER_STOP_MS ? RESOLVER_STOP_MS : ms;
    if (!ExeThreadWait(resolveThread, resolverMs))
        LogMsg(1, "The host-name resolver is still resolving at shutdown");
    ExeThreadClose(resolveThread);
}

bool ExeLookupSetHostOverride(const char* text)
{
    ASSERT(text);
    HostOverride parsed[HOST_OVERRIDES_MAX];
    unsigned count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',' || *p == ';')
            ++p;
        if (!*p)
            break;
        const char* nameStart = p;
        while (*p && *p != '=' && *p != ' ' && *p != ',' && *p != ';')
            ++p;
        unsigned nameLength = unsigned(p - nameStart);
        bool ok =
            *p == '=' && nameLength && nameLength < LOOKUP_NAME_CHARS && count < HOST_OVERRIDES_MAX;
        const char* addrStart = ok ? ++p : p;
        while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != ';')
            ++p;
        char16_t addrText[32] = {};
        unsigned addrLength = unsigned(p - addrStart);
        ExeAddr addr;
        if (ok && addrLength < arrsize(addrText)) {
            for (unsigned i = 0; i < addrLength; ++i)
                addrText[i] = char16_t(uint8_t(addrStart[i]));
            ok = ExeAddrFromString(&addr, addrText, 1) && ExeAddrGetPort(&addr) == 1 &&
                 (ntohl(addr.ip) >> 24) == 127;
        } else {
            ok = false;
        }
        if (!ok) {
            LOG_AT(2, "Lookup: Refusing the hosts override \"%s\": entries are name=127.x.x.x",
                   text);
            return false;
        }
        StrCopyA(parsed[count].name, nameStart, nameLength + 1);
        if (parsed[count].name[nameLength - 1] == '.')
            parsed[count].name[nameLength - 1] = 0;
        parsed[count].ip = ntohl(addr.ip);
        ++count;
    }
    CCritSectLock lock(&s_lookupLock);
    MemCopy(s_overrides, parsed, count * sizeof(HostOverride));
    s_overrideCount = count;
    return true;
}

uint32_t ExeLookupFindHostOverride(const char* name)
{
    ASSERT(name);
    CCritSectLock lock(&s_lookupLock);
    for (unsigned i = 0; i < s_overrideCount; ++i) {
        if (NameMatches(name, s_overrides[i].name))
            return s_overrides[i].ip;
    }
    return 0;
}
