// File servers: host-name look-ups, trial connections to several servers,
// choice of the fastest, and the file-transfer protocol with the one in use
// (batched requests, acknowledgements with a window that follows the round
// trip time, keep-alives, cancel and time-outs). Raw TCP through the
// platform's sockets; everything here runs under the server lock.
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlrandom.h"
#include "base/services/url.h"
#include "net/filecli/fcint.h"

#include <cerrno>
#include <cstring>

// One file server: its address, its connection and what the client saw on it.
struct FileSrv
{
    // The port in here changes over time: NewServer sets it and FcsrvConnect may swap it, so a
    // server is recognised by its IP alone.
    ExeAddr address;
    // Index into s_groups and s_groupCount, fixed when the server is created.
    unsigned group;
    // READY is set by the hello and makes the server eligible in Choose; OTHER_PORT asks the next
    // FcsrvConnect to switch ports first.
    uint32_t flags;
    unsigned connectHandle;
    // True from FcsrvConnect until the connected or failed notification. While this or sock is
    // set, FileSrvShutdown must not delete the server.
    bool connecting;
    bool helloSeen;    // on the present connection
    bool timedOut;     // the present attempt was given up for want of a hello
    unsigned failures; // attempts in a row that ended without a hello
    // Milliseconds from the start of the attempt to the hello, so it includes setting up the
    // connection.
    uint32_t latency;
    // Also stamped by MarkNotReady, so the waiting times before a retry count from the loss of a
    // connection as well.
    uint32_t lastAttempt;
    ExeSocket* sock;
    // Payload received since the last acknowledgement; each acknowledgement carries this amount
    // and resets it to zero.
    uint32_t unackedBytes;
    uint32_t lastRecv;
    // Moved forward by received data too, so a keep-alive goes out only after a stretch of
    // silence.
    uint32_t lastKeepAlive;
    uint32_t helloProgramId, helloDependsId, helloThird;
    // Equal when no round trip is being measured; seqSent is one ahead while an answer to the
    // probe is awaited.
    uint8_t seqSent, seqSeen;
    // Lengths of the current run of fast or slow round trips; a sample of the opposite kind clears
    // both.
    uint32_t fastCount, slowCount;
    uint32_t probeTime;
    // The window last told to the server. It is compared with classWindow to avoid sending a value
    // the server already has.
    uint32_t window;
    uint32_t classWindow[2];
    // Gathers messages too long to be handled in place. Allocated on first need, reused for later
    // messages and freed on disconnection.
    uint8_t* msgAlloc;
    // A nonzero msgEnd means a long message is being gathered: msgEnd is its full length, msgWrite
    // the part already copied.
    unsigned msgWrite, msgEnd;
};

namespace {

const unsigned FILESRV_GROUPS = 3;
const unsigned FILESRV_HOSTS = 12;
const uint32_t FILESRV_FLAG_READY = 0x1;
const uint32_t FILESRV_FLAG_OTHER_PORT = 0x4;
// Longest message accepted, counting its 4-byte header; also the size of the gathering buffer.
const unsigned FILESRV_MSG_MAX = 32772;
const unsigned FILESRV_MSG_IN_PLACE = 1460;
const uint32_t FILESRV_SIZE_MAX = 0x3F00000;
// Round trip aimed at, indexed by s_class. AdaptWindow enlarges the window at or below it and
// shrinks the window from twice that time.
const uint32_t FILESRV_CLASS_TARGET_MS[2] = {10000, 500};
const uint32_t FILESRV_WINDOW_MIN = 512;
const uint32_t FILESRV_WINDOW_MAX = 32768;
const uint32_t FILESRV_TIMER_MS = 300;
const uint32_t FILESRV_KEEPALIVE_MS = 300000;
const uint32_t FILESRV_TIMEOUT_BUSY_MS = 30000;
const uint32_t FILESRV_TIMEOUT_IDLE_MS = 360000;
const uint32_t FILESRV_LOOKUP_MS = 30000;
const unsigned FILESRV_ATTEMPTS_MAX = 5;
const unsigned FILESRV_DEFAULT_PORT = 6112;
const unsigned FILESRV_OTHER_PORT = 80;
// Attempts in a row without a hello (one on each port) after which a server
// counts as unreachable: when every known server is, the client reports the
// connect failure, and the attempts go on in the background.
const unsigned FILESRV_FAILURES_UNREACHABLE = 2;
// An attempt that has brought no hello in this time is given up and counts
// as failed: a server that takes the connection and never speaks, or a
// route that swallows the attempt, is as unreachable as one that refuses.
const uint32_t FILESRV_HELLO_TIMEOUT_MS = 10000;
// The settings profile: archive file 1, the port under "File"/"ClientPort".
const uint32_t FILESRV_SETTINGS_FILE_ID = 1;
const char16_t FILESRV_PROFILE_SECTION[] = u"File";
const char16_t FILESRV_PROFILE_KEY[] = u"ClientPort";
// Timer ticks between taking a new port and writing it to the profile.
const unsigned FILESRV_PORT_SAVE_TICKS = 17;

// Message types.
const uint8_t MSG_REQUEST = 3;
const uint8_t MSG_ACK = 7;
const uint8_t MSG_KEEPALIVE = 8;
const uint8_t MSG_CANCEL = 15;
const uint8_t MSG_SET_OPTION = 16;
const uint8_t MSG_ACCEPTED = 1;
const uint8_t MSG_HELLO = 2;
const uint8_t MSG_FILE_HEADER = 5;
const uint8_t MSG_FILE_DATA = 6;
const uint8_t MSG_IGNORED = 9;

struct Transfer
{
    bool open;
    uint32_t fileId, outputBytes, compressedBytes, checksum;
    uint32_t received, expected;
    uint8_t* buffer;
};

struct ServerInfo
{
    uint32_t programId, dependsId, third;
};

CritSect s_fcsrvLock;
// Runs during static initialisation, so the lock is usable before FileSrvStartup is called.
bool s_fcsrvLockInit = [] {
    CritSectInit(&s_fcsrvLock);
    return true;
}();
// Starts true: until FileSrvStartup or FileSrvOpenDetached clears it, no connection is attempted
// and no server is chosen.
bool s_stop = true;
unsigned s_hostOption;
unsigned s_fcsrvPort = FILESRV_DEFAULT_PORT;
// The port the alternation in FcsrvConnect returns to, and the value written to the profile.
unsigned s_configuredPort = FILESRV_DEFAULT_PORT;
unsigned s_portSaveCountdown; // timer ticks until the port is written; 0 = none
CArcFileObj* s_fcsrvArchive;
// Set before a look-up starts and cleared by its callback. FileSrvShutdown waits for it to reach
// zero before it finishes.
uint32_t s_lookupPending; // bit per host-name index
uint32_t s_lastLookup;
bool s_lookedUp;
// Group for each host-name index. The value 3, one past the last group, marks a name that has been
// resolved and need not be asked again.
uint8_t s_dns2dc[FILESRV_HOSTS] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
TArray<FileSrv*> s_servers;
// The order within a group is the order of trial: ConnectStep moves a server to the back when it
// tries it.
TArray<FileSrv*> s_groups[FILESRV_GROUPS];
unsigned s_attempts;                   // in progress, in total
unsigned s_groupCount[FILESRV_GROUPS]; // attempts and connections per group
FileSrv* s_currSrv;
bool s_busy;
unsigned s_class;
Transfer s_xfer;
// Counts payload as it arrives, so compressed files count with their compressed size.
uint64_t s_receivedTotal;
ExeTimer* s_fcsrvTimer;
TArray<ServerInfo> s_infoQueue; // calls into the file client, made unlocked

int FcsrvNotify(ExeSocket* socket, unsigned event, void* record, void** userSlot);

uint32_t Now()
{
    return ExeTimeGetMs();
}

uint32_t Since(uint32_t then)
{
    // Unsigned subtraction keeps this right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 gives 32.
    return Now() - then;
}

void PutU32(uint8_t* p, uint32_t v)
{
    // Copied bytewise because targets may be unaligned, such as the greeting's fields at offsets
    // 1, 5 and 9.
    std::memcpy(p, &v, 4);
}

uint32_t GetU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The length covers the header itself, so a message without a body has length 4.
void PutHeader(uint8_t* p, uint8_t seq, uint8_t type, uint16_t length)
{
    p[0] = seq;
    p[1] = type;
    std::memcpy(p + 2, &length, 2);
}

void FcsrvSend(FileSrv* srv, const uint8_t* data, unsigned bytes)
{
    // A detached server has no socket; what would be sent to it is dropped here without an error.
    if (srv->sock && !ExeSocketSend(srv->sock, data, bytes))
        LOG_AT(1, "File server: send of %u bytes failed", bytes);
}

void SendSimple(FileSrv* srv, uint8_t type)
{
    uint8_t msg[4];
    PutHeader(msg, srv->seqSent, type, 4);
    FcsrvSend(srv, msg, 4);
}

void SendAck(FileSrv* srv)
{
    uint8_t msg[8];
    PutHeader(msg, srv->seqSent, MSG_ACK, 8);
    PutU32(msg + 4, srv->unackedBytes);
    srv->unackedBytes = 0;
    FcsrvSend(srv, msg, 8);
}

// Records the window as told, which is what later comparisons and the acknowledgement threshold in
// OnFileData use.
void SendWindow(FileSrv* srv, uint32_t window)
{
    uint8_t msg[12];
    PutHeader(msg, srv->seqSent, MSG_SET_OPTION, 12);
    PutU32(msg + 4, 4);
    PutU32(msg + 8, window);
    srv->window = window;
    FcsrvSend(srv, msg, 12);
}

void AdvanceProbe(FileSrv* srv)
{
    // One measurement at a time: a second call before the server has echoed the new byte leaves
    // the running probe alone. From 0xF1/0xF1, seqSent becomes 0xF2, and the messages that follow
    // carry it until the echo arrives.
    if (srv->seqSent == srv->seqSeen) {
        ++srv->seqSent;
        srv->probeTime = Now();
    }
}

void FreeTransfer()
{
    if (s_xfer.buffer)
        MEM_FREE(s_xfer.buffer);
    std::memset(&s_xfer, 0, sizeof(s_xfer));
}

// Takes a server out of the choice without closing its socket; callers that want it closed do that
// themselves. The caller holds the lock and must run DrainInfo after releasing it.
void MarkNotReady(FileSrv* srv)
{
    srv->flags &= ~FILESRV_FLAG_READY;
    srv->lastAttempt = Now();
    // A transfer belongs to the current server, so its partial data goes with it. The queued zeros
    // reach the file client as a server info without ids.
    if (srv == s_currSrv) {
        s_currSrv = nullptr;
        FreeTransfer();
        s_infoQueue.Push({0, 0, 0});
    }
}

// Calls queued for the file client, made with the server lock released.
void DrainInfo()
{
    for (;;) {
        ServerInfo info;
        {
            CCritSectLock lock(&s_fcsrvLock);
            if (!s_infoQueue.Count())
                return;
            // The entry is copied and removed under the lock, then delivered without it. Entries
            // queued meanwhile are found by the next pass, in order.
            info = s_infoQueue[0];
            s_infoQueue.RemoveAt(0);
        }
        FileCliOnServerInfo(info.programId, info.dependsId, info.third);
    }
}

// Returns an empty profile when the file can't be opened or holds fewer than two characters, so
// readers fall back to their defaults. The caller closes the handle.
HProfile LoadSettings(CArcFileObj* archive)
{
    HProfile profile = ProfileCreate();
    CArcStream* opened = nullptr;
    if (ArchiveMgrOpenFile(archive, FILESRV_SETTINGS_FILE_ID, 0, FILE_OPEN_READ, &opened) &&
        opened) {
        uint32_t bytes = 0;
        void* data = ArchiveMgrReadFile(archive, FILESRV_SETTINGS_FILE_ID, 0, &bytes, opened);
        uint32_t textBytes = 0;
        void* text = ArchiveMgrDataToText(data, bytes, &textBytes);
        if (textBytes >= 2 * sizeof(char16_t))
            ProfileLoadText(profile, static_cast<const char16_t*>(text));
        ArchiveMgrReleaseData(text);
    }
    ArchiveMgrCloseFile(archive, FILESRV_SETTINGS_FILE_ID, 0, &opened);
    return profile;
}

// The port the settings profile names; the default when it names none or
// one out of range.
unsigned ReadPort(CArcFileObj* archive)
{
    if (!archive)
        return FILESRV_DEFAULT_PORT;
    HProfile profile = LoadSettings(archive);
    const uint32_t port = ProfileGetUnsigned(profile, FILESRV_PROFILE_SECTION, FILESRV_PROFILE_KEY,
                                             FILESRV_DEFAULT_PORT, 0);
    HandleClose(profile);
    // Both 0 and values above 65535, such as 70000, fall back to the default.
    if (!port || port > 0xFFFF) {
        LOG_AT(2, "File server: settings name port %u; using %u", port, FILESRV_DEFAULT_PORT);
        return FILESRV_DEFAULT_PORT;
    }
    return port;
}

// Writes the port into the settings profile, keeping what else it holds.
void SavePort(CArcFileObj* archive, unsigned port)
{
    // The whole profile is loaded, changed in one key and written back. Both callers do this after
    // releasing the server lock, so file access doesn't hold up the network.
    HProfile profile = LoadSettings(archive);
    ProfileSetUnsigned(profile, FILESRV_PROFILE_SECTION, FILESRV_PROFILE_KEY, port, 0);
    TArray<char16_t> text;
    ProfileFormat(profile, &text);
    HandleClose(profile);
    CArcStream* opened = nullptr;
    ArchiveMgrWriteFile(archive, FILESRV_SETTINGS_FILE_ID, 0, text.Ptr(),
                        text.Count() * uint32_t(sizeof(char16_t)), false, &opened);
    ArchiveMgrCloseFile(archive, FILESRV_SETTINGS_FILE_ID, 0, &opened);
}

void FcsrvConnect(FileSrv* srv)
{
    // Starts three clocks at once: the latency measured in OnHello, the hello time-out and the
    // spacing of attempts.
    srv->lastAttempt = Now();
    // The flag is used up here, so the server stays on the new port until another attempt ends
    // without a hello. With 4000 configured, successive failures lead from 4000 to 80 and back to
    // 4000.
    if (srv->flags & FILESRV_FLAG_OTHER_PORT) {
        srv->flags &= ~FILESRV_FLAG_OTHER_PORT;
        // Alternate between the configured port and port 80 (6112 when 80
        // is the configured one).
        const unsigned port = ExeAddrGetPort(&srv->address);
        const unsigned home =
            s_configuredPort == FILESRV_OTHER_PORT ? FILESRV_DEFAULT_PORT : s_configuredPort;
        ExeAddrSetPort(port == FILESRV_OTHER_PORT ? home : FILESRV_OTHER_PORT, &srv->address);
    }
    // Counted before the connect call because the notifications count down again: s_attempts when
    // the attempt ends, s_groupCount when it fails or its connection closes.
    ++s_attempts;
    ++s_groupCount[srv->group];
    srv->connecting = true;
    srv->helloSeen = false;
    srv->timedOut = false;
    // One byte and five 32-bit values, 1 + 5 * 4 = 21 bytes.
    uint8_t greeting[21];
    greeting[0] = 1;
    PutU32(greeting + 1, 0);
    PutU32(greeting + 5, 0x1000F1);
    PutU32(greeting + 9, ProductGetProgramId());
    PutU32(greeting + 13, 0);
    PutU32(greeting + 17, 0);
    // The server travels as the connect parameter, and FcsrvNotify gets it back from the connect
    // record.
    int error = ExeSocketConnect(&srv->connectHandle, &srv->address, FcsrvNotify, 0, srv, greeting,
                                 sizeof(greeting), 0, 0, 0xffff, 0xffff);
    // A connection on its way is no error; a failure is also reported
    // through the notification, which tries the next server.
    if (error && error != EINPROGRESS)
        LOG_AT(1, "File server: connect error %d", error);
}

// Starts at most one attempt per group; a negative argument covers all groups. It does nothing
// while a server is in use.
void ConnectStep(int onlyGroup)
{
    if (s_stop || s_currSrv)
        return;
    for (unsigned g = 0; g < FILESRV_GROUPS; ++g) {
        if (onlyGroup >= 0 && unsigned(onlyGroup) != g)
            continue;
        if (s_attempts >= FILESRV_ATTEMPTS_MAX)
            return;
        // Connections count as well as attempts, so a group with two open connections waiting for
        // their hellos starts no third.
        if (s_groupCount[g] >= 2)
            continue;
        TArray<FileSrv*>& list = s_groups[g];
        // Spreads out the attempts within a group: if one of its servers was tried or lost less
        // than 5 seconds ago, the group waits.
        bool recent = false;
        for (unsigned i = 0; i < list.Count(); ++i)
            if (Since(list[i]->lastAttempt) < 5000)
                recent = true;
        if (recent)
            continue;
        for (unsigned i = 0; i < list.Count(); ++i) {
            FileSrv* srv = list[i];
            // The same server is tried again only after 10 seconds, even if the rest of its group
            // is free to go on.
            if (srv->connecting || srv->sock || Since(srv->lastAttempt) < 10000)
                continue;
            // Moves the server to the back so the others get their turn: A, B, C becomes B, C, A.
            // The break below ends the loop, so changing the list during the scan does no harm.
            list.RemoveAt(i);
            list.Push(srv);
            FcsrvConnect(srv);
            break;
        }
    }
}

FileSrv* FindByIp(const ExeAddr* address)
{
    // The port is left out of the comparison because it alternates for the same server.
    for (unsigned i = 0; i < s_servers.Count(); ++i)
        if (ExeAddrEqualIp(&s_servers[i]->address, address))
            return s_servers[i];
    return nullptr;
}

// Picks the ready server with the lowest latency across the groups, closes the connections to the
// others and queues its ids for the file client. It is called after each event that may change the
// answer and returns early when nothing better is available.
void Choose()
{
    if (s_stop)
        return;
    FileSrv* best = nullptr;
    bool allSettled = true;
    const uint32_t now = Now();
    for (unsigned g = 0; g < FILESRV_GROUPS; ++g) {
        TArray<FileSrv*>& list = s_groups[g];
        FileSrv* groupBest = nullptr;
        unsigned answered = 0;
        for (unsigned i = 0; i < list.Count(); ++i) {
            FileSrv* srv = list[i];
            if (srv->flags & FILESRV_FLAG_READY) {
                ++answered;
                if (!groupBest || srv->latency < groupBest->latency)
                    groupBest = srv;
            } else if (uint32_t(now - srv->lastAttempt) >= 3001 &&
                       uint32_t(now - srv->lastAttempt) <= 9999) {
                // An attempt between 3001 and 9999 ms old without a hello counts as an answer, so
                // a silent server can't hold up the choice for long.
                ++answered;
            }
        }
        // A group is settled when it is empty, has a ready server, or has two servers that have
        // kept silent too long (one if it has only one).
        const bool settled =
            !list.Count() || groupBest || answered >= (list.Count() < 2 ? list.Count() : 2u);
        allSettled = allSettled && settled;
        if (groupBest && (!best || groupBest->latency < best->latency))
            best = groupBest;
    }
    if (!best || best == s_currSrv)
        return;
    // A latency below 200 ms is good enough to take at once. A server at 250 ms has to wait until
    // each group is settled, as a faster one may still answer.
    if (best->latency >= 200 && !allSettled)
        return;
    if (s_currSrv) {
        // A change must gain at least 50 ms. With the best at 140 ms, a current server at 180
        // stays (180 < 190) and one at 200 is replaced.
        if (s_currSrv->latency < best->latency + 50)
            return;
        // The candidate is looked up again after the current server is given up; if it is no
        // longer ready, the choice starts over with no current server. MarkNotReady also queues
        // its zeros ahead of the new server's ids.
        ExeAddr address = best->address;
        MarkNotReady(s_currSrv);
        best = FindByIp(&address);
        if (!best || !(best->flags & FILESRV_FLAG_READY)) {
            Choose();
            return;
        }
    }
    // Only the sockets are shut down here; each server's counts and flags are settled in
    // OnDisconnected when its notification arrives.
    for (unsigned i = 0; i < s_servers.Count(); ++i)
        if (s_servers[i] != best && s_servers[i]->sock)
            ExeSocketShutdown(s_servers[i]->sock, true);
    s_currSrv = best;
    // The time-out and keep-alive clocks start afresh with the choice instead of counting the wait
    // before it.
    best->lastRecv = best->lastKeepAlive = now;
    // A fresh connection has window 0x4000: class 0 wants the same and sends nothing, while class
    // 1 wants 512 and sends a message.
    if (best->classWindow[s_class] != best->window)
        SendWindow(best, best->classWindow[s_class]);
    s_fcsrvPort = ExeAddrGetPort(&best->address);
    if (s_fcsrvPort != s_configuredPort) {
        // The server answered on the other port: use it from now on, and
        // next time.
        s_configuredPort = s_fcsrvPort;
        // A countdown already running is not restarted, and the port is read when it ends, so the
        // latest one is written. 17 ticks of 300 ms make about 5.1 seconds.
        if (!s_portSaveCountdown)
            s_portSaveCountdown = FILESRV_PORT_SAVE_TICKS;
    }
    s_infoQueue.Push({best->helloProgramId, best->helloDependsId, best->helloThird});
}

// Called by Parse when the server first echoes a new sequence byte, which ends the round trip
// begun by AdvanceProbe. Four slow samples in a row halve the window of the present class, four
// fast ones double it, and anything mixed starts the count again.
void AdaptWindow(FileSrv* srv)
{
    const uint32_t target = FILESRV_CLASS_TARGET_MS[s_class];
    const uint32_t rtt = Since(srv->probeTime);
    uint32_t& classWindow = srv->classWindow[s_class];
    const uint32_t before = classWindow;
    // For class 1, with a target of 500 ms, slow begins at 1000 ms; for class 0 at 20000 ms.
    if (rtt >= 2 * target) {
        // A slow sample after fast ones only ends their run; it is not yet counted as the first
        // slow one.
        if (srv->fastCount) {
            srv->fastCount = srv->slowCount = 0;
        } else if (++srv->slowCount >= 4) {
            classWindow =
                classWindow / 2 < FILESRV_WINDOW_MIN ? FILESRV_WINDOW_MIN : classWindow / 2;
            srv->slowCount = 0;
        }
    } else if (rtt > target) {
        // Between target and twice the target the window suits the connection, and both runs start
        // over.
        srv->fastCount = srv->slowCount = 0;
    } else {
        if (srv->slowCount) {
            srv->fastCount = srv->slowCount = 0;
        } else if (++srv->fastCount >= 4) {
            // Four round trips of at most 500 ms take class 1 from 512 to 1024. At 32768 the value
            // stays put, so no message follows.
            classWindow =
                classWindow * 2 > FILESRV_WINDOW_MAX ? FILESRV_WINDOW_MAX : classWindow * 2;
            srv->fastCount = 0;
        }
    }
    if (classWindow != before) {
        if (classWindow != srv->window)
            SendWindow(srv, classWindow);
        srv->fastCount = srv->slowCount = 0;
    }
}

// Handlers: (server, message) -> false drops the connection.
bool OnHello(FileSrv* srv, const uint8_t* msg, unsigned bytes)
{
    // The last field read ends at byte 32.
    if (bytes < 32)
        return false;
    const uint32_t override = GetU32(msg + 28);
    srv->helloThird = GetU32(msg + 4);
    srv->helloDependsId = GetU32(msg + 8);
    // A nonzero value at offset 28 takes the place of the program id at offset 12.
    srv->helloProgramId = override ? override : GetU32(msg + 12);
    srv->latency = Since(srv->lastAttempt);
    srv->flags |= FILESRV_FLAG_READY;
    srv->helloSeen = true;
    srv->failures = 0;
    // The flag and latency must be set before this, since Choose may take this very server at
    // once.
    Choose();
    return true;
}

bool OnFileHeader(FileSrv* srv, const uint8_t* msg, unsigned bytes)
{
    if (bytes < 20 || srv != s_currSrv)
        return false;
    if (s_xfer.open) {
        LOG_AT(2, "File server: a second file header while %#x is open", s_xfer.fileId);
        FreeTransfer();
        return false;
    }
    const uint32_t output = GetU32(msg + 8);
    const uint32_t compressed = GetU32(msg + 12);
    // An output size of zero is refused, while a compressed size of zero is allowed and means the
    // data comes uncompressed.
    if (!output || output > FILESRV_SIZE_MAX || compressed > FILESRV_SIZE_MAX) {
        LOG_AT(2, "File server: file sizes out of range (%u, %u)", output, compressed);
        return false;
    }
    s_xfer.open = true;
    s_xfer.fileId = GetU32(msg + 4);
    s_xfer.outputBytes = output;
    s_xfer.compressedBytes = compressed;
    s_xfer.checksum = GetU32(msg + 16);
    s_xfer.received = 0;
    // The bytes to come over the wire: sizes 1000 and 300 make it 300, sizes 1000 and 0 make it
    // 1000.
    s_xfer.expected = compressed ? compressed : output;
    s_xfer.buffer = static_cast<uint8_t*>(MEM_ALLOC(s_xfer.expected));
    return true;
}

bool OnFileData(FileSrv* srv, const uint8_t* msg, unsigned bytes)
{
    // Four bytes of header and at least one of payload, from the current server, with a header
    // received before.
    if (bytes < 5 || srv != s_currSrv || !s_xfer.open)
        return false;
    const unsigned payload = bytes - 4;
    // received never exceeds expected, so the subtraction can't wrap, and the check keeps the copy
    // below inside the buffer.
    if (payload > s_xfer.expected - s_xfer.received) {
        LOG_AT(2, "File server: more data than expected for %#x", s_xfer.fileId);
        return false;
    }
    std::memcpy(s_xfer.buffer + s_xfer.received, msg + 4, payload);
    s_xfer.received += payload;
    srv->unackedBytes += payload;
    s_receivedTotal += payload;
    const bool complete = s_xfer.received == s_xfer.expected;
    if (complete) {
        // The transfer is moved to a local and the shared one cleared before the lock is released,
        // so a drop of the server meanwhile can't free the buffer being handed over. Nothing here
        // frees it after the call, whatever the result.
        Transfer done = s_xfer;
        std::memset(&s_xfer, 0, sizeof(s_xfer));
        CritSectLeave(&s_fcsrvLock);
        const int wanted = FileCliOnFileReceived(done.fileId, done.checksum, done.outputBytes,
                                                 done.compressedBytes, done.buffer);
        CritSectEnter(&s_fcsrvLock);
        if (!wanted) {
            LOG_AT(2, "File server: file %#x was not asked for", done.fileId);
            return false;
        }
        // The server may have been replaced while the lock was free. The file was still delivered,
        // so this is no violation, but no acknowledgement is due.
        if (srv != s_currSrv)
            return true;
    }
    // When idle, a finished file is acknowledged at once. When busy, bytes collect until a window
    // is full or FileSrvSendRequests takes them along. With window 512 and payloads of 200, the
    // third one triggers it, at 600.
    if (!s_busy && complete) {
        SendAck(srv);
    } else if (srv->unackedBytes >= srv->window) {
        AdvanceProbe(srv);
        SendAck(srv);
    }
    return true;
}

bool OnCancelAck(FileSrv* srv, const uint8_t* msg, unsigned bytes)
{
    if (bytes < 8 || srv != s_currSrv)
        return false;
    // Read before unlocking: the message may lie in msgAlloc, which a disconnection would free.
    const uint32_t fileId = GetU32(msg + 4);
    CritSectLeave(&s_fcsrvLock);
    FileCliOnCancelAck(fileId);
    CritSectEnter(&s_fcsrvLock);
    return true;
}

bool Dispatch(FileSrv* srv, const uint8_t* msg, unsigned bytes)
{
    switch (msg[1]) {
        case MSG_ACCEPTED:
            // Needs no action beyond the length check.
            return bytes >= 8;
        case MSG_HELLO:
            return OnHello(srv, msg, bytes);
        case MSG_FILE_HEADER:
            return OnFileHeader(srv, msg, bytes);
        case MSG_FILE_DATA:
            return OnFileData(srv, msg, bytes);
        case MSG_IGNORED:
            return srv == s_currSrv;
        case MSG_CANCEL:
            return OnCancelAck(srv, msg, bytes);
        default:
            LOG_AT(2, "File server: message type %u", msg[1]);
            return false;
    }
}

// Returns the bytes consumed, or -1 on a protocol violation. A handler that
// calls out unlocked may see the connection end meanwhile: the parse ends
// with it.
int Parse(FileSrv* srv, const uint8_t* data, unsigned bytes)
{
    // Compared after each handler to notice a disconnection during an unlocked call. For a
    // detached server both sides are null and the parse goes on.
    ExeSocket* const sock = srv->sock;
    srv->lastRecv = srv->lastKeepAlive = Now();
    unsigned at = 0;
    while (at < bytes) {
        if (srv->msgEnd) {
            unsigned take = srv->msgEnd - srv->msgWrite;
            if (take > bytes - at)
                take = bytes - at;
            std::memcpy(srv->msgAlloc + srv->msgWrite, data + at, take);
            srv->msgWrite += take;
            at += take;
            // The input is used up and the message still incomplete; the next call continues at
            // msgWrite.
            if (srv->msgWrite < srv->msgEnd)
                break;
            const unsigned length = srv->msgEnd;
            // The gathering state is cleared before the handler runs, so the parser is ready for
            // the next message.
            srv->msgEnd = srv->msgWrite = 0;
            if (!Dispatch(srv, srv->msgAlloc, length))
                return -1;
            if (srv->sock != sock)
                return -1;
            continue;
        }
        // A partial header stays unconsumed, and the return value shows that.
        if (bytes - at < 4)
            break;
        const uint8_t* msg = data + at;
        if (msg[0] != srv->seqSeen) {
            // The byte may stay the same or go up by one; the cast lets 0xFF be followed by 0.
            if (msg[0] != uint8_t(srv->seqSeen + 1)) {
                LOG_AT(2, "File server: sequence byte %#x after %#x", msg[0], srv->seqSeen);
                return -1;
            }
            // Stored before the completeness check below. If this message is still partial and is
            // parsed again, its byte no longer differs and the round trip is not counted twice.
            srv->seqSeen = msg[0];
            AdaptWindow(srv);
        }
        uint16_t length;
        std::memcpy(&length, msg + 2, 2);
        if (length < 4 || length > FILESRV_MSG_MAX)
            return -1;
        if (length > FILESRV_MSG_IN_PLACE) {
            // Allocated at the largest accepted length, so it fits any later message too. If 1400
            // of 5000 bytes are at hand, they are copied and consumed now, and the other 3600 come
            // with later calls.
            if (!srv->msgAlloc)
                srv->msgAlloc = static_cast<uint8_t*>(MEM_ALLOC(FILESRV_MSG_MAX));
            srv->msgEnd = length;
            srv->msgWrite = 0;
            continue; // the copy above takes the whole message
        }
        if (bytes - at < length)
            break;
        at += length;
        if (!Dispatch(srv, msg, length))
            return -1;
        if (srv->sock != sock)
            return -1;
    }
    return int(at);
}

FileSrv* NewServer(const ExeAddr& address, unsigned group)
{
    FileSrv* srv = MEM_NEW(FileSrv);
    std::memset(static_cast<void*>(srv), 0, sizeof(*srv));
    srv->address = address;
    // Replaces whatever port the given address carries.
    ExeAddrSetPort(s_fcsrvPort, &srv->address);
    srv->group = group;
    // More than 10 seconds in the past: the server can be tried immediately, neither holds up its
    // group as recent nor counts as silent in Choose.
    srv->lastAttempt = Now() - 10001;
    s_servers.Push(srv);
    s_groups[group].Push(srv);
    return srv;
}

void OnConnected(FileSrv* srv, ExeSocket* socket)
{
    // Only the count of attempts goes down; the group count keeps covering the connection until it
    // ends.
    --s_attempts;
    srv->connecting = false;
    srv->connectHandle = 0;
    srv->sock = socket;
    srv->lastRecv = srv->lastKeepAlive = Now();
    srv->unackedBytes = 0;
    // Both bytes start equal, so the first AdvanceProbe can begin a measurement.
    srv->seqSent = srv->seqSeen = 0xF1;
    srv->fastCount = srv->slowCount = 0;
    srv->window = 0x4000;
    srv->classWindow[0] = 0x4000;
    srv->classWindow[1] = 512;
}

void OnDisconnected(FileSrv* srv)
{
    srv->sock = nullptr;
    // Only a connection without a hello is a failure and leads to the other port; one that worked
    // keeps its port for the next attempt.
    if (!srv->helloSeen) {
        srv->flags |= FILESRV_FLAG_OTHER_PORT;
        ++srv->failures;
    }
    --s_groupCount[srv->group];
    if (srv->msgAlloc)
        MEM_FREE(srv->msgAlloc);
    srv->msgAlloc = nullptr;
    srv->msgEnd = srv->msgWrite = 0;
    MarkNotReady(srv);
    ConnectStep(int(srv->group));
    Choose();
}

int FcsrvNotify(ExeSocket* socket, unsigned event, void* record, void** userSlot)
{
    // Handled outside the locked part below, because FileSrvReceive takes the lock and drains the
    // queue itself.
    if (event == EXE_SOCKET_DATA) {
        FileSrv* srv = static_cast<FileSrv*>(*userSlot);
        ExeSocketDataRecord* data = static_cast<ExeSocketDataRecord*>(record);
        if (!srv)
            return 0;
        return FileSrvReceive(srv, data->data, data->bytes, &data->consumed) ? 1 : 0;
    }
    int result = 1;
    {
        CCritSectLock lock(&s_fcsrvLock);
        switch (event) {
            case EXE_SOCKET_CONNECT_FAILED: {
                FileSrv* srv =
                    static_cast<FileSrv*>(static_cast<ExeSocketConnectRecord*>(record)->param);
                --s_attempts;
                --s_groupCount[srv->group];
                srv->connecting = false;
                srv->connectHandle = 0;
                srv->flags |= FILESRV_FLAG_OTHER_PORT;
                // Logs the first failures only, as retries go on indefinitely; a timed-out attempt
                // was already logged when it was given up.
                if (++srv->failures <= FILESRV_FAILURES_UNREACHABLE && !srv->timedOut)
                    LOG_AT(1, "File server: no connection on port %u",
                           ExeAddrGetPort(&srv->address));
                ConnectStep(int(srv->group));
                Choose();
                break;
            }
            case EXE_SOCKET_CONNECTED: {
                FileSrv* srv =
                    static_cast<FileSrv*>(static_cast<ExeSocketConnectRecord*>(record)->param);
                *userSlot = srv;
                OnConnected(srv, socket);
                // Acknowledgements are small and must not wait behind the
                // peer's delayed acknowledgement.
                ExeSocketSetNoDelay(socket, false);
                // A connection that completes after the stop is answered with 0, but only after
                // OnConnected has brought the counts up to date.
                if (s_stop)
                    result = 0;
                break;
            }
            case EXE_SOCKET_DISCONNECTED: {
                FileSrv* srv = static_cast<FileSrv*>(*userSlot);
                if (!srv)
                    break;
                *userSlot = nullptr;
                ExeSocketRelease(socket);
                OnDisconnected(srv);
                break;
            }
            default:
                result = 0;
                break;
        }
    }
    // Must come after the lock scope: the handlers above only queue their calls to the file
    // client.
    DrainInfo();
    return result;
}

void FcsrvOnLookup(void* param, const char16_t*, unsigned addrCount, const ExeAddr* addrs)
{
    const unsigned index = unsigned(uintptr_t(param));
    {
        CCritSectLock lock(&s_fcsrvLock);
        ASSERT_MSG(index < FILESRV_HOSTS, "dnsIndex < arrsize(s_dns2dc)");
        // Cleared on every outcome, including failure and stop, because FileSrvShutdown waits for
        // it.
        s_lookupPending &= ~(1u << index);
        // Without an address the name keeps its group in s_dns2dc, so a later round asks for it
        // again.
        if (s_stop || !addrCount)
            return;
        const unsigned group = s_dns2dc[index];
        for (unsigned i = 0; i < addrCount; ++i) {
            // Several names may lead to the same server, which is kept only once, in the group
            // that brought it first.
            if (FindByIp(&addrs[i]))
                continue;
            NewServer(addrs[i], group);
        }
        s_dns2dc[index] = 3;
        ConnectStep(int(group));
    }
}

void LookupRound(bool forced)
{
    // Unless forced, a round starts at most every 30 seconds.
    if (!forced && s_lookedUp && Since(s_lastLookup) <= 29999)
        return;
    s_lookedUp = true;
    s_lastLookup = Now();
    unsigned indexes[FILESRV_HOSTS];
    unsigned n = 0;
    for (unsigned i = 0; i < FILESRV_HOSTS; ++i)
        if (s_dns2dc[i] != 3)
            indexes[n++] = i;
    if (!n)
        return;
    RandLcg random;
    RandLcgSeed(&random, Now());
    // Random swaps, twice as many as there are names, vary the order in which the look-ups are
    // started.
    for (unsigned k = 0; k < 2 * n; ++k) {
        const unsigned a = RandLcgGet(&random) % n, b = RandLcgGet(&random) % n;
        if (a != b) {
            unsigned t = indexes[a];
            indexes[a] = indexes[b];
            indexes[b] = t;
        }
    }
    for (unsigned k = 0; k < n; ++k) {
        const unsigned index = indexes[k];
        if (s_lookupPending & (1u << index))
            continue;
        // Set before the look-up begins, so that its callback finds the bit to clear. Host names
        // count from 1, the index from 0.
        s_lookupPending |= 1u << index;
        char16_t host[256];
        DnsNameBuild(0, u"File", index + 1, int(ProductGetProgramId()), 256, host, s_hostOption);
        unsigned cancelId = 0;
        ExeAddrLookup(&cancelId, FcsrvOnLookup, host, s_fcsrvPort,
                      reinterpret_cast<void*>(uintptr_t(index)));
    }
}

// Gives up the attempts that have brought no hello in time: each ends
// through its notification (closed, or failed to connect) as a failure.
void GiveUpSilentAttempts()
{
    for (unsigned i = 0; i < s_servers.Count(); ++i) {
        FileSrv* srv = s_servers[i];
        // Skips servers that have spoken, were already given up, have no attempt under way or
        // still have time left.
        if (srv->helloSeen || srv->timedOut || (!srv->sock && !srv->connecting) ||
            Since(srv->lastAttempt) < FILESRV_HELLO_TIMEOUT_MS)
            continue;
        // Keeps later ticks from giving up the same attempt again before its notification arrives;
        // FcsrvConnect clears it.
        srv->timedOut = true;
        if (srv->failures < FILESRV_FAILURES_UNREACHABLE)
            LOG_AT(1, "File server: no answer on port %u in %u ms", ExeAddrGetPort(&srv->address),
                   FILESRV_HELLO_TIMEOUT_MS);
        if (srv->sock)
            ExeSocketShutdown(srv->sock, true);
        else if (srv->connectHandle)
            ExeSocketCancel(FcsrvNotify, srv->connectHandle);
    }
}

int32_t FcsrvOnTimer(void*)
{
    // Filled under the lock and used after it, so the profile is written without blocking the
    // server code.
    unsigned savePort = 0;
    CArcFileObj* saveArchive = nullptr;
    {
        CCritSectLock lock(&s_fcsrvLock);
        if (s_stop)
            return EXE_TIMER_STOP;
        if (s_portSaveCountdown && !--s_portSaveCountdown) {
            savePort = s_configuredPort;
            saveArchive = s_fcsrvArchive;
        }
        if (FileSrv* srv = s_currSrv) {
            // When idle, a keep-alive goes out after 300 seconds of silence, which leaves the
            // server 60 seconds to answer before the 360-second limit. Sending doesn't move
            // lastRecv; only received data does.
            if (Since(srv->lastKeepAlive) >= FILESRV_KEEPALIVE_MS) {
                SendSimple(srv, MSG_KEEPALIVE);
                srv->lastKeepAlive = Now();
            }
            const uint32_t limit = s_busy ? FILESRV_TIMEOUT_BUSY_MS : FILESRV_TIMEOUT_IDLE_MS;
            if (Since(srv->lastRecv) >= limit) {
                LOG_AT(2, "File server: no data for %u ms; dropping it", Since(srv->lastRecv));
                if (srv->sock)
                    ExeSocketShutdown(srv->sock, true);
                MarkNotReady(srv);
                Choose();
            }
        } else {
            // Look-ups and new attempts run only while no server is in use.
            GiveUpSilentAttempts();
            LookupRound(false);
            ConnectStep(-1);
            Choose();
        }
    }
    if (saveArchive)
        SavePort(saveArchive, savePort);
    DrainInfo();
    return int32_t(FILESRV_TIMER_MS);
}

} // namespace

void FileSrvStartup(unsigned hostOption, unsigned port, PropContext* background,
                    CArcFileObj* archive)
{
    // Reads the archive before the lock is taken.
    if (!port)
        port = ReadPort(archive);
    {
        CCritSectLock lock(&s_fcsrvLock);
        s_stop = false;
        s_hostOption = hostOption;
        s_fcsrvArchive = archive;
        s_portSaveCountdown = 0;
        s_fcsrvPort = port;
        s_configuredPort = s_fcsrvPort;
        s_lookedUp = false;
        s_busy = false;
        s_class = 0;
        s_receivedTotal = 0;
        const uint8_t groups[FILESRV_HOSTS] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
        // Undoes the marks of an earlier run, so all host names are looked up again.
        std::memcpy(s_dns2dc, groups, sizeof(groups));
        LookupRound(true);
    }
    ExeTimerCreate(&s_fcsrvTimer, FcsrvOnTimer, int32_t(FILESRV_TIMER_MS), nullptr, background);
}

void FileSrvShutdown()
{
    // Done without holding the lock: the timer callback takes it, and waiting for the callback
    // while holding it could deadlock.
    if (s_fcsrvTimer) {
        ExeTimerDelete(s_fcsrvTimer, EXE_TIMER_DELETE_WAIT);
        s_fcsrvTimer = nullptr;
    }
    unsigned savePort = 0;
    CArcFileObj* saveArchive = nullptr;
    {
        CCritSectLock lock(&s_fcsrvLock);
        // A port taken shortly before is written now rather than lost.
        if (s_portSaveCountdown) {
            s_portSaveCountdown = 0;
            savePort = s_configuredPort;
            saveArchive = s_fcsrvArchive;
        }
        s_fcsrvArchive = nullptr;
    }
    if (saveArchive)
        SavePort(saveArchive, savePort);
    {
        CCritSectLock lock(&s_fcsrvLock);
        // Set before the sockets are closed, so the resulting notifications start no new attempts
        // and choose no server.
        s_stop = true;
        for (unsigned i = 0; i < s_servers.Count(); ++i) {
            FileSrv* srv = s_servers[i];
            if (srv->sock)
                ExeSocketShutdown(srv->sock, true);
            else if (srv->connecting)
                ExeSocketCancel(FcsrvNotify, srv->connectHandle);
        }
    }
    ExeAddrLookupCancel(FcsrvOnLookup, 0);
    // Notifications and look-up callbacks finish the work, so this polls until no look-up is
    // pending and each server has lost its socket and its attempt. The lock is released before the
    // sleep to let them in.
    for (;;) {
        {
            CCritSectLock lock(&s_fcsrvLock);
            if (!s_lookupPending) {
                // The index moves on only past servers that are kept; removing one brings the next
                // to the same place.
                for (unsigned i = 0; i < s_servers.Count();) {
                    FileSrv* srv = s_servers[i];
                    if (srv->sock || srv->connecting) {
                        ++i;
                        continue;
                    }
                    ASSERT_MSG(s_currSrv != srv, "s_currSrv != this");
                    ASSERT_MSG(!srv->msgAlloc, "!msgAlloc");
                    s_servers.RemoveAt(i);
                    for (unsigned g = 0; g < FILESRV_GROUPS; ++g)
                        for (unsigned k = 0; k < s_groups[g].Count(); ++k)
                            if (s_groups[g][k] == srv)
                                s_groups[g].RemoveAt(k);
                    MEM_DELETE(srv);
                }
                if (!s_servers.Count()) {
                    FreeTransfer();
                    s_infoQueue.Clear();
                    s_attempts = 0;
                    std::memset(s_groupCount, 0, sizeof(s_groupCount));
                    return;
                }
            }
        }
        ExeSleep(10);
    }
}

EFileCliState FileSrvGetState()
{
    CCritSectLock lock(&s_fcsrvLock);
    if (s_currSrv)
        return FILECLI_STATE_CONNECTED;
    if (!s_servers.Count())
        return s_lookupPending ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
    // Every server known refused or dropped its attempts on both ports, and
    // no look-up may bring another: the player is told.
    if (!s_lookupPending) {
        // No look-up is pending here. One server with fewer than two failures in a row is enough
        // to keep the state at connecting, and a hello resets the count.
        bool unreachable = true;
        for (unsigned i = 0; i < s_servers.Count() && unreachable; ++i)
            unreachable = s_servers[i]->failures >= FILESRV_FAILURES_UNREACHABLE;
        if (unreachable)
            return FILECLI_STATE_CONNECT_FAILURE;
    }
    return FILECLI_STATE_CONNECTING;
}

void FileSrvGetProgress(FileCliProgress* progress)
{
    CCritSectLock lock(&s_fcsrvLock);
    // Both numbers are in bytes on the wire, so a compressed file shows its compressed size as the
    // total.
    progress->currentBytes = s_xfer.open ? s_xfer.received : 0;
    progress->currentTotalBytes = s_xfer.open ? s_xfer.expected : 0;
    progress->receivedBytes = uint32_t(s_receivedTotal);
}

void FileSrvSendRequests(unsigned count, const FileSrvEntry* entries)
{
    ASSERT(count >= 1 && count <= FILESRV_MAX_REQUESTS);
    CCritSectLock lock(&s_fcsrvLock);
    FileSrv* srv = s_currSrv;
    // Without a current server the requests are dropped; the caller gets no result to tell.
    if (!srv)
        return;
    // Comes before the headers are written, so the messages carry the new sequence byte and their
    // answer ends the measurement.
    AdvanceProbe(srv);
    // Room for an acknowledgement, a request header and the largest batch, which the assertion
    // above guards.
    uint8_t msg[8 + 4 + 8 * FILESRV_MAX_REQUESTS];
    unsigned at = 0;
    // A pending acknowledgement goes in front of the requests in the same send. Three requests
    // take 4 + 24 = 28 bytes, or 36 with it.
    if (srv->unackedBytes) {
        PutHeader(msg, srv->seqSent, MSG_ACK, 8);
        PutU32(msg + 4, srv->unackedBytes);
        srv->unackedBytes = 0;
        at = 8;
    }
    PutHeader(msg + at, srv->seqSent, MSG_REQUEST, uint16_t(4 + 8 * count));
    for (unsigned i = 0; i < count; ++i) {
        PutU32(msg + at + 4 + 8 * i, entries[i].fileId);
        PutU32(msg + at + 8 + 8 * i, entries[i].deltaId);
    }
    FcsrvSend(srv, msg, at + 4 + 8 * count);
}

void FileSrvSendCancel()
{
    CCritSectLock lock(&s_fcsrvLock);
    if (s_currSrv)
        SendSimple(s_currSrv, MSG_CANCEL);
}

void FileSrvSetBusy(bool busy)
{
    CCritSectLock lock(&s_fcsrvLock);
    s_busy = busy;
    // Restarts the clocks, as the limit drops from 360 to 30 seconds: a server silent for a minute
    // while idle would otherwise be dropped at the next tick.
    if (busy && s_currSrv)
        s_currSrv->lastRecv = s_currSrv->lastKeepAlive = Now();
}

void FileSrvSetClass(unsigned transferClass)
{
    CCritSectLock lock(&s_fcsrvLock);
    // Any nonzero class counts as 1. Each class keeps its own adapted window, and the server is
    // told only if it differs from the present one.
    s_class = transferClass ? 1 : 0;
    if (s_currSrv && s_currSrv->classWindow[s_class] != s_currSrv->window)
        SendWindow(s_currSrv, s_currSrv->classWindow[s_class]);
}

void FileSrvDropCurrent()
{
    {
        CCritSectLock lock(&s_fcsrvLock);
        FileSrv* srv = s_currSrv;
        if (!srv)
            return;
        if (srv->sock)
            ExeSocketShutdown(srv->sock, true);
        // Choose can then take another server that is ready at once, without waiting for the
        // closed socket's notification.
        MarkNotReady(srv);
        Choose();
    }
    DrainInfo();
}

unsigned FileSrvGetPort()
{
    CCritSectLock lock(&s_fcsrvLock);
    return s_fcsrvPort;
}

// Returns false when the connection is to be dropped, and then leaves consumed untouched.
// Otherwise consumed may be less than bytes, when a message is still incomplete.
bool FileSrvReceive(FileSrv* srv, const uint8_t* data, unsigned bytes, unsigned* consumed)
{
    bool kept = true;
    {
        CCritSectLock lock(&s_fcsrvLock);
        const int used = Parse(srv, data, bytes);
        if (used < 0) {
            MarkNotReady(srv);
            Choose();
            kept = false;
        } else {
            *consumed = unsigned(used);
        }
    }
    DrainInfo();
    return kept;
}

// Sets up a server without a socket, whose input is fed through FileSrvReceive. It needs the
// stopped state and is ended with FileSrvCloseDetached.
FileSrv* FileSrvOpenDetached()
{
    CCritSectLock lock(&s_fcsrvLock);
    ASSERT_MSG(s_stop && !s_servers.Count(), "the file servers are stopped");
    s_stop = false;
    s_busy = false;
    s_class = 0;
    s_receivedTotal = 0;
    ExeAddr address;
    std::memset(&address, 0, sizeof(address));
    FileSrv* srv = NewServer(address, 0);
    // The latency of the hello is measured from here, as there is no real attempt to start the
    // clock.
    srv->lastAttempt = Now();
    // Stands in for what FcsrvConnect counts, since OnConnected and OnDisconnected will count down
    // again.
    ++s_attempts;
    ++s_groupCount[srv->group];
    OnConnected(srv, nullptr);
    return srv;
}

void FileSrvCloseDetached(FileSrv* srv)
{
    {
        CCritSectLock lock(&s_fcsrvLock);
        // Set first, so that ConnectStep and Choose inside OnDisconnected return at once.
        s_stop = true;
        OnDisconnected(srv);
    }
    // Deletes the server, so the caller's pointer is no longer valid after this.
    FileSrvShutdown();
}
