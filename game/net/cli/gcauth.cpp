/*
 * Runs the client's end of the log-in connection, from picking an address to handing replies to
 * waiting transactions. GcAuthInit hooks OpenConnection and GcAuthOnConnEvent into the connection
 * layer; a new socket then gets a CAuthConn, which becomes s_current once message 1 arrives on it.
 * GcAuthSendArgs sends on s_current, and replies find their transaction by the serial in the
 * record. The channel must be registered before a session starts, because that step loads the
 * cached data whose CRC OnSession sends. The state is file-wide and has no lock here.
 */
#include "game/net/cli/gcauth.h"

#include "base/compress/cmpapi.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/gctrans.h"
#include "net/msg/msgconn.h"

#include <atomic>
#include <cstring>

namespace {

// Set when the record is made and cleared by OnSession or CleanUp. Both lower s_pendingConnects
// with it, which keeps the count in step with the flags.
const uint32_t FLAG_CONNECT_PENDING = 1;
// Stays set for the life of the record, so a second log-in on the same connection does not send
// the system information again.
const uint32_t FLAG_SYSINFO_SENT = 2;
const uint32_t FLAG_LOGGED_IN = 4;

// One per socket. GcAuthOnConnEvent allocates it on code 1 and frees it on code 3; in between, the
// socket's user slot and s_conns point to it.
struct CAuthConn
{
    uint32_t m_serial;
    ExeSocket* m_socket;
    MsgConn* m_conn;
    uint32_t m_challenge;
    uint32_t m_flags;
    TArray<uint8_t> m_data; // cached server data being received
    bool m_dataDropped;     // the transfer outgrew the cap
};

TArray<CAuthConn*> s_conns;
// Points into s_conns without owning the record. CleanUp nulls it before the record is freed.
CAuthConn* s_current;
unsigned s_pendingConnects;
uint32_t s_sessionValue;
unsigned s_language;
bool s_registered;

ExeAddr s_lastGood;
// 0 means that no address is held, whatever s_lastGood contains.
uint32_t s_lastGoodSeconds;
uint8_t s_machineId[16];
bool s_machineIdMade;

TArray<uint8_t> s_serverData;
// Taken over the decompressed bytes; 0 when there is no cached data.
uint32_t s_serverDataCrc;
int s_serverDataState = -1;

// Local storage in the content archive (when one is open): file 2 keeps
// the machine identifier (stream 1) and the last good log-in address
// (stream 2); file 10 stream 2 the cached server data.
const uint32_t STORE_FILE_ID = 2;
const unsigned STORE_MACHINE_STREAM = 1;
const unsigned STORE_ADDRESS_STREAM = 2;
const uint32_t SERVER_DATA_FILE_ID = 10;
const unsigned SERVER_DATA_STREAM = 2;

// Returns true for an empty stream as well, so callers also check the size. The output is cleared
// first and stays empty on failure, which GcApiGetMachineId relies on.
bool StoreRead(uint32_t fileId, unsigned stream, TArray<uint8_t>* out)
{
    out->Clear();
    if (!FileHasDefaultArchive())
        return false;
    unsigned error = 0;
    HFile file = FileOpenStream(HArchive(), fileId, stream, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    if (bytes)
        out->Assign(static_cast<const uint8_t*>(data), bytes);
    FileRelease(file, data);
    HandleClose(file);
    return true;
}

// Without an open archive nothing is written, and the value lasts only for this run.
void StoreWrite(uint32_t fileId, unsigned stream, const void* data, unsigned bytes)
{
    if (!FileHasDefaultArchive())
        return;
    unsigned error = 0;
    HFile file = FileOpenStream(HArchive(), fileId, stream, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(2, "Net: cannot write file %u stream %u: error %u", fileId, stream, error);
        return;
    }
    FileWrite(file, data, bytes);
    HandleClose(file);
}

void OnKeepAlive(const EventHdr*, const void*);

void SendKeepAlive()
{
    if (!s_current)
        return;
    // Setting the low bit keeps the time from ever going out as 0: 5000 is sent as 5001.
    const uintptr_t args[] = {GC_AUTH_SEND_KEEPALIVE, uintptr_t(TimeGetMs() | 1)};
    MsgConnSendArgs(s_current->m_conn, args, arrsize(args));
    MsgConnFlush(s_current->m_conn);
}

// Arms the timer again after each send, so the chain goes on while a connection is current and
// ends at the first firing without one.
void OnKeepAlive(const EventHdr*, const void*)
{
    if (!s_current)
        return;
    SendKeepAlive();
    EventTimerSet(GC_AUTH_KEEPALIVE_SECONDS, OnKeepAlive, 0);
}

// Takes the record out of the shared state but does not free it. Each step tests its own flag or
// pointer and then resets it, so the second call, when code 3 follows code 2, changes nothing
// more.
void CleanUp(CAuthConn* record, bool notify)
{
    if (record->m_flags & FLAG_CONNECT_PENDING) {
        record->m_flags &= ~FLAG_CONNECT_PENDING;
        --s_pendingConnects;
    }
    if (record == s_current) {
        s_current = nullptr;
        EventTimerKill(OnKeepAlive, 0);
    }
    if (record->m_flags & FLAG_LOGGED_IN) {
        record->m_flags &= ~FLAG_LOGGED_IN;
        // The loss is reported only for a connection that was logged in; one that fails earlier
        // goes quietly.
        if (notify) {
            LogMsg(1, "Login server connection lost");
            uint32_t active = 0;
            GcNotifyPost(GC_NOTIFY_SESSION_STATE, &active, sizeof(active));
        }
    }
}

// The log-in handshake completed (or was refused with a code).
int OnHandshake(void* param, unsigned code)
{
    CAuthConn* record = static_cast<CAuthConn*>(param);
    // A refusal ends here, before anything about the user or computer is sent.
    if (code || !record)
        return 0;
    char16_t user[32] = {};
    char16_t computer[32] = {};
    OsGetUserName(user, arrsize(user));
    OsGetComputerName(computer, arrsize(computer));
    const uintptr_t names[] = {GC_AUTH_SEND_CLIENT_NAMES, uintptr_t(user), uintptr_t(computer)};
    MsgConnSendArgs(record->m_conn, names, arrsize(names));
    uint8_t id[16];
    GcApiGetMachineId(id);
    const uintptr_t ident[] = {GC_AUTH_SEND_CLIENT_ID, ProductGetBuild(), uintptr_t(id)};
    MsgConnSendArgs(record->m_conn, ident, arrsize(ident));
    // 0 is the starting value and is not sent; a language set before the connection existed goes
    // out here.
    if (s_language) {
        const uintptr_t lang[] = {GC_AUTH_SEND_LANGUAGE, s_language};
        MsgConnSendArgs(record->m_conn, lang, arrsize(lang));
    }
    MsgConnFlush(record->m_conn);
    MsgConnSetNoDelay(record->m_conn, 1);
    MsgConnSetQueue(record->m_conn, GcSrvGetQueue());
    return 1;
}

void SaveLastGood(const ExeAddr* address)
{
    // An unchanged address is neither written again nor given a new time.
    if (std::memcmp(&s_lastGood, address, sizeof(s_lastGood)) == 0 && s_lastGoodSeconds)
        return;
    s_lastGood = *address;
    s_lastGoodSeconds = TimeGetSeconds();
    // 24 bytes of address, then 4 bytes of time. GcAuthChannelRegister reads the same layout back
    // and accepts only 28 bytes.
    uint8_t record[28];
    std::memcpy(record, &s_lastGood, 24);
    std::memcpy(record + 24, &s_lastGoodSeconds, 4);
    StoreWrite(STORE_FILE_ID, STORE_ADDRESS_STREAM, record, sizeof(record));
}

// The word after the message id is the transaction's serial. Only a transaction still in the sent
// state is returned, so a reply that comes late or carries an unknown serial is dropped.
CGcTransaction* Waiting(const void* record)
{
    uint32_t serial;
    std::memcpy(&serial, static_cast<const uint8_t*>(record) + 4, 4);
    CGcTransaction* trans = GcTransactionFind(serial);
    return trans && trans->m_state == GC_TRANS_SENT ? trans : nullptr;
}

// Once the state is done, Waiting no longer finds the transaction, and further replies with its
// serial are ignored.
void Done(CGcTransaction* trans, uint32_t error)
{
    trans->m_error = error;
    trans->m_state = GC_TRANS_DONE;
}

// Takes the message and does nothing; no answer goes back to a ping.
int OnAccept(const void*, void*)
{
    return 1;
}

// Several connections may be pending at once, and the first to receive message 1 becomes the
// current one. A later message 1 still updates the challenge and the session value, but does not
// start a second keep-alive chain.
int OnSession(const void* record, void* param)
{
    CAuthConn* conn = static_cast<CAuthConn*>(param);
    conn->m_challenge = GcAuthRecordWord(false, record, 0);
    s_sessionValue = GcAuthRecordWord(false, record, 1);
    GcNotifyPost(GC_NOTIFY_SESSION_VALUE, &s_sessionValue, sizeof(s_sessionValue));
    if (!s_current && (conn->m_flags & FLAG_CONNECT_PENDING)) {
        s_current = conn;
        conn->m_flags &= ~FLAG_CONNECT_PENDING;
        --s_pendingConnects;
        SendKeepAlive();
        EventTimerSet(GC_AUTH_KEEPALIVE_SECONDS, OnKeepAlive, 0);
        // Tells the server which cached data this client holds; the CRC is 0 when it holds none.
        const uintptr_t crc[] = {GC_AUTH_SEND_DATA_CRC, s_serverDataCrc};
        MsgConnSendArgs(conn->m_conn, crc, arrsize(crc));
        MsgConnFlush(conn->m_conn);
    }
    return 1;
}

// Replies that belong to a transaction go to it: the result, the log
// text, the game-server address and the class's own replies.
int OnReply(const void* record, void*)
{
    CGcTransaction* trans = Waiting(record);
    if (!trans)
        return 1;
    uint32_t id;
    std::memcpy(&id, record, 4);
    switch (id) {
        case GC_AUTH_RECV_RESULT:
            // Field 0 is the serial that Waiting has already read, so the result code is field 1.
            Done(trans, GcAuthRecordWord(false, record, 1));
            break;
        case GC_AUTH_RECV_LOG: {
            char16_t text[2048];
            std::memcpy(text, GcAuthRecordField(false, record, 1), sizeof(text));
            // The text field can fill all 2048 characters, so the last one is overwritten to
            // guarantee an end.
            text[2047] = 0;
            trans->Log(text);
            break;
        }
        case GC_AUTH_RECV_GAME_ADDRESS:
            // The address is handed over before Done, so a finished transaction already has it.
            trans->SetAddress(GcAuthRecordField(false, record, 2),
                              GcAuthRecordWord(false, record, 1));
            Done(trans, GcAuthRecordWord(false, record, 3));
            break;
        default:
            // The class's own Receive decides whether its reply is accepted; a refusal is passed
            // on as 0.
            return trans->Receive(id, record) ? 1 : 0;
    }
    return 1;
}

// Collects the chunks in m_data until an empty one arrives, then checks and decompresses the whole
// and replaces the cache. The field read is 1 because field 0 is the chunk's byte count.
int OnServerData(const void* record, void* param)
{
    CAuthConn* conn = static_cast<CAuthConn*>(param);
    unsigned bytes = 0;
    const uint8_t* chunk = GcAuthRecordField(false, record, 1, &bytes);
    if (bytes) {
        // The cap is 8 + 32768 = 32776 bytes. Eight full chunks of 4096 make 32768, so a ninth may
        // bring 8 more bytes but not 9.
        if (conn->m_data.Count() + bytes > GC_AUTH_SERVER_DATA_CAP) {
            if (!conn->m_dataDropped)
                LogMsg(2, "Server data larger than %u bytes dropped", GC_AUTH_SERVER_DATA_CAP);
            // Stays set until the empty chunk, so the rest of the transfer is skipped and the
            // message is logged once.
            conn->m_dataDropped = true;
            conn->m_data.Clear();
        } else if (!conn->m_dataDropped) {
            conn->m_data.Append(chunk, bytes);
        }
        return 1;
    }
    // The empty chunk ends the transfer.
    if (!conn->m_dataDropped && conn->m_data.Count() >= 8) {
        // The transfer starts with the decompressed size and the CRC of the decompressed bytes;
        // the compressed stream follows at offset 8.
        uint32_t size, crc;
        std::memcpy(&size, conn->m_data.Ptr(), 4);
        std::memcpy(&crc, conn->m_data.Ptr() + 4, 4);
        // The size comes from the server, so it is checked before it decides how much memory is
        // allocated.
        if (size <= GC_AUTH_SERVER_DATA_MAX) {
            TArray<uint8_t> out;
            out.SetCount(size);
            // Size 0 means that there is no data: nothing is decompressed, though the CRC must
            // still match.
            const bool ok = !size || CmpDecompress(out.Ptr(), size, conn->m_data.Ptr() + 8,
                                                   conn->m_data.Count() - 8, nullptr, 0);
            if (ok && CrcCompute(0, out.Ptr(), size) == crc) {
                s_serverData.Assign(out.Ptr(), size);
                s_serverDataCrc = size ? crc : 0;
                if (size) {
                    // Stored decompressed, so that the next run can compute the same CRC from the
                    // file alone.
                    StoreWrite(SERVER_DATA_FILE_ID, SERVER_DATA_STREAM, out.Ptr(), size);
                } else if (FileHasDefaultArchive()) {
                    // Empty data removes the stored file too; otherwise the next run would load
                    // the old data again.
                    char16_t name[FILE_ID_NAME_CHARS];
                    FileIdToName(SERVER_DATA_FILE_ID, name);
                    unsigned error = 0;
                    FileDelete(name, &error);
                }
            } else {
                LogMsg(2, "Server data does not match its checksum");
            }
        } else {
            LogMsg(2, "Server data of %u bytes refused", size);
        }
    }
    // Also reached after a failed transfer, so whoever waits for the notification goes on with the
    // data held before.
    conn->m_data.Clear();
    conn->m_dataDropped = false;
    s_serverDataState = 0;
    GcNotifyPost(GC_NOTIFY_SERVER_DATA_DONE, nullptr, 0);
    return 1;
}

// The default sends a message to OnReply, which takes the first field as a transaction serial. A
// new message without a serial there needs its own case.
MsgDispatchProc HandlerOf(unsigned id)
{
    switch (id) {
        case GC_AUTH_RECV_SESSION:
            return OnSession;
        case GC_AUTH_RECV_SERVER_DATA:
            return OnServerData;
        case GC_AUTH_RECV_PING:
        case 2:
            return OnAccept;
        case 10:
        case 11:
        case 12:
        case 13:
        case 16:
        case 18:
        case 19:
        case 24:
        case 32:
        case 33:
            return GcApiOnNotice;
        default:
            return OnReply;
    }
}

// The connect attempt over the resolved addresses (under the connection
// layer's lock, on any thread).
void OpenConnection()
{
    ExeAddr addresses[16];
    const unsigned count = GcConnGetAuthAddresses(addresses, arrsize(addresses));
    if (!count || GcConnGetAuthError() == GC_AUTH_ERROR_PENDING)
        return;
    // The count may be larger than the array, so it is clamped before it is used as an index
    // range.
    const unsigned n = count < arrsize(addresses) ? count : arrsize(addresses);
    ExeAddr preferred;
    GcConnGetPreferredAddress(&preferred);
    // Any thread: a spread over the list, not a secret.
    static std::atomic<uint32_t> s_pick{0};
    // With 3 addresses, time 1000 and counter 0 give entry 1; a second call in the same
    // millisecond gives 1001 % 3 = 2.
    const ExeAddr* target = &addresses[(TimeGetRealMs() + s_pick++) % n];
    // A listed address with the preferred ip overrides the spread. An ip of 0 means no preference,
    // and a preferred address that is not in the list is ignored.
    for (unsigned i = 0; i < n; ++i)
        if (addresses[i].ip == preferred.ip && preferred.ip)
            target = &addresses[i];
    const uint32_t connect[4] = {GC_AUTH_CONNECT_MAGIC, ProductGetBuild(),
                                 uint32_t(ProductGetProgramId()), 4};
    GcConnConnectAuth(target, connect, sizeof(connect));
}

} // namespace

// Besides registering the tables, this loads what the archive holds. s_serverDataState stays -1
// even when stored data was found, because it reports transfers and not the cache.
void GcAuthChannelRegister()
{
    MsgRecvRow recv[GC_AUTH_RECV_ROWS];
    // The first word of each definition is the message id, and it selects the handler.
    for (unsigned i = 0; i < GC_AUTH_RECV_ROWS; ++i)
        recv[i] = {GC_AUTH_RECV_DEFS[i].cmds, GC_AUTH_RECV_DEFS[i].count,
                   HandlerOf(GC_AUTH_RECV_DEFS[i].cmds[0])};
    MsgChannelRegister(MSG_CHANNEL_AUTH, nullptr, GC_AUTH_SEND_DEFS, GC_AUTH_SEND_ROWS, recv,
                       GC_AUTH_RECV_ROWS);
    s_registered = true;
    // What earlier runs kept: the server data and the last good address.
    TArray<uint8_t> stored;
    if (StoreRead(SERVER_DATA_FILE_ID, SERVER_DATA_STREAM, &stored) && stored.Count()) {
        s_serverData.Assign(stored.Ptr(), stored.Count());
        // The CRC is not stored; it is computed from the bytes, so it always describes the data
        // really loaded.
        s_serverDataCrc = CrcCompute(0, stored.Ptr(), stored.Count());
    }
    if (StoreRead(STORE_FILE_ID, STORE_ADDRESS_STREAM, &stored) && stored.Count() == 28) {
        std::memcpy(&s_lastGood, stored.Ptr(), 24);
        std::memcpy(&s_lastGoodSeconds, stored.Ptr() + 24, 4);
    }
}

void GcAuthChannelUnregister()
{
    if (!s_registered)
        return;
    MsgChannelUnregister(MSG_CHANNEL_AUTH, nullptr);
    s_registered = false;
}

void GcAuthSetTarget(unsigned index)
{
    ExeAddr preferred;
    GcAuthGetPreferredAddress(&preferred);
    // Forgetting the connection only clears s_current and its timer. The record lives on until its
    // socket reports code 3.
    if (GcConnSetAuthTarget(index, &preferred) && s_current)
        CleanUp(s_current, true);
}

void GcAuthGetPreferredAddress(ExeAddr* address)
{
    // 43200 seconds are 12 hours: an address saved at second 1000 is returned up to 44200 and
    // gives a zero record from 44201.
    if (s_lastGoodSeconds && TimeGetSeconds() - s_lastGoodSeconds <= GC_AUTH_PREFERRED_SECONDS)
        *address = s_lastGood;
    else
        std::memset(address, 0, sizeof(*address));
}

bool GcAuthIsFlag4()
{
    return s_current && (s_current->m_flags & FLAG_LOGGED_IN);
}

unsigned GcApiGetLanguage()
{
    return s_language;
}

void GcApiSetLanguage(unsigned language)
{
    // An index of 11 or more is ignored, as is the language already set.
    if (language >= GC_LANGUAGES || language == s_language)
        return;
    // Kept before the send, so that without a current connection the next handshake can still
    // deliver it.
    s_language = language;
    const uintptr_t args[] = {GC_AUTH_SEND_LANGUAGE, language};
    GcAuthSendArgs(args, arrsize(args));
}

// Code 1 brings a new socket, code 4 received bytes, code 2 the loss of the connection and code 3
// the end of the record. The user slot carries the record from one call to the next. A return of 0
// refuses the socket or the data.
int GcAuthOnConnEvent(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                      void** userSlot)
{
    CAuthConn* record = static_cast<CAuthConn*>(*userSlot);
    switch (code) {
        case 0: {
            ExeAddr zero = {};
            s_lastGood = zero;
            // A zero time makes the next SaveLastGood write its address even if it is the same
            // one.
            s_lastGoodSeconds = 0;
            return 1;
        }
        case 1: {
            // While one connection is current, a further socket is refused.
            if (s_current)
                return 0;
            GcConnConnected connected;
            std::memcpy(&connected, data, sizeof(connected));
            record = MEM_NEW(CAuthConn);
            record->m_serial = connected.id;
            record->m_socket = socket;
            record->m_challenge = 0;
            record->m_flags = FLAG_CONNECT_PENDING;
            record->m_dataDropped = false;
            record->m_conn = GcSrvCreateMsgConn(socket, MSG_CHANNEL_AUTH, OnHandshake, &connected);
            // At this point the record is neither listed, counted nor in the user slot, so
            // deleting it is enough.
            if (!record->m_conn) {
                MEM_DELETE(record);
                return 0;
            }
            // The game-entry value of the log-in and play answers stays out
            // of what a recording keeps of the stream: a replay enters no
            // game server, and takes the log-in result from its recording.
            MsgConnSetRecvSecret(record->m_conn, GC_AUTH_RECV_LOGIN_REPLY, 5);
            s_conns.Push(record);
            ++s_pendingConnects;
            *userSlot = record;
            // The address counts as good as soon as the socket connects, before the handshake.
            SaveLastGood(&connected.address);
            return 1;
        }
        case 2:
            // The record stays allocated, since code 3 still needs it to destroy the message
            // connection.
            if (record)
                CleanUp(record, true);
            return 1;
        case 3:
            if (!record)
                return 1;
            // Closing is silent. If code 2 came first, the loss has already been reported and the
            // flags are clear.
            CleanUp(record, false);
            MsgConnDestroy(record->m_conn, 0, 0);
            for (unsigned i = 0; i < s_conns.Count(); ++i)
                if (s_conns[i] == record) {
                    s_conns.RemoveAt(i);
                    break;
                }
            MEM_DELETE(record);
            *userSlot = nullptr;
            return 1;
        case 4:
            if (!record)
                return 0;
            // A failed receive is handled like a lost connection, but the record is still freed
            // only by code 3.
            if (!MsgConnReceive(record->m_conn, data, bytes, record)) {
                CleanUp(record, true);
                return 0;
            }
            return 1;
            DEFAULT_FATAL(code);
    }
}

void GcAuthInit()
{
    GcSrvSetAuthHandler(GcAuthOnConnEvent);
    GcConnSetAuthAttemptProc(OpenConnection);
    GcTransactionSetAuthStatusProc(GcAuthGetStatus);
}

// Connection records are not freed here; that is left to code 3 of their sockets.
void GcAuthShutdown()
{
    GcConnSetAuthAttemptProc(nullptr);
    GcTransactionSetAuthStatusProc(nullptr);
    EventTimerKill(OnKeepAlive, 0);
}

MsgConn* GcAuthGetConnection()
{
    return s_current ? s_current->m_conn : nullptr;
}

// A current connection wins over pending ones, so a second connect still under way does not hide
// it.
int GcAuthGetStatus(uint32_t* serial)
{
    *serial = 0;
    if (s_current) {
        *serial = s_current->m_serial;
        return 0;
    }
    if (s_pendingConnects)
        return -1;
    return GcConnGetAuthError();
}

uint32_t GcAuthGetChallenge()
{
    return s_current ? s_current->m_challenge : 0;
}

uint32_t GcAuthGetSessionValue()
{
    return s_sessionValue;
}

int GcApiGetServerDataState()
{
    return s_serverDataState;
}

unsigned GcAuthGetServerData(const uint8_t** data, uint32_t* crc)
{
    *data = s_serverData.Ptr();
    *crc = s_serverDataCrc;
    return s_serverData.Count();
}

// Sets the flag on each call, but sends the system information only on the first one for a
// connection.
void GcAuthSetLoggedIn()
{
    if (!s_current)
        return;
    s_current->m_flags |= FLAG_LOGGED_IN;
    if (s_current->m_flags & FLAG_SYSINFO_SENT)
        return;
    s_current->m_flags |= FLAG_SYSINFO_SENT;
    // Filled once: measuring the processor blocks for a moment.
    static uint8_t info[92];
    static bool s_infoMade;
    if (!s_infoMade) {
        s_infoMade = true;
        OsSysInfo sysInfo;
        OsGetSystemInfo(&sysInfo);
        // The 92 bytes equal the area that message 15 reserves; the size, the buffer and the
        // identifier follow in that definition's field order.
        OsSysInfoWrite(&sysInfo, info);
    }
    uint8_t id[16];
    GcApiGetMachineId(id);
    const uintptr_t args[] = {GC_AUTH_SEND_SYSTEM_INFO, sizeof(info), uintptr_t(info),
                              uintptr_t(id)};
    GcAuthSendArgs(args, arrsize(args));
}

// Clears the flag without posting a notification, unlike CleanUp.
void GcAuthClearLoggedIn()
{
    if (s_current)
        s_current->m_flags &= ~FLAG_LOGGED_IN;
}

void GcApiGetMachineId(uint8_t guid[16])
{
    ASSERT_MSG(guid, "guid");
    if (!s_machineIdMade) {
        // A stored identifier is kept on the computer that made it (or once it
        // has been used on more than two).
        s_machineIdMade = true;
        char16_t computer[OS_COMPUTER_NAME_CHARS];
        OsGetComputerName(computer, arrsize(computer));
        const uint32_t hash = StrHashI(computer);
        TArray<uint8_t> stored;
        uint32_t storedHash = 0, count = 0;
        // The stored record is 16 bytes of identifier, a 4-byte hash of the computer name and a
        // 4-byte use count. Any other size counts as no record.
        if (StoreRead(STORE_FILE_ID, STORE_MACHINE_STREAM, &stored) && stored.Count() == 24) {
            std::memcpy(&storedHash, stored.Ptr() + 16, 4);
            std::memcpy(&count, stored.Ptr() + 20, 4);
        }
        // Made on a first computer, the count is 1. Moved to a second, the hash differs and a new
        // identifier gets count 2; a third makes one with count 3. On a fourth, 3 > 2, so the
        // identifier is kept from then on.
        if (stored.Count() == 24 && (storedHash == hash || count > 2)) {
            std::memcpy(s_machineId, stored.Ptr(), 16);
        } else {
            OsGuid made;
            if (OsCreateGuid(&made)) {
                std::memcpy(s_machineId, &made, sizeof(s_machineId));
                uint8_t record[24];
                std::memcpy(record, s_machineId, 16);
                std::memcpy(record + 16, &hash, 4);
                const uint32_t uses = count + 1;
                std::memcpy(record + 20, &uses, 4);
                StoreWrite(STORE_FILE_ID, STORE_MACHINE_STREAM, record, sizeof(record));
            }
        }
    }
    std::memcpy(guid, s_machineId, 16);
}

// The first element is the message id and the others are its fields in definition order. The
// record is flushed at once, not left to wait for later ones.
bool GcAuthSendArgs(const uintptr_t* args, unsigned count)
{
    if (!s_current)
        return false;
    MsgConnSendArgs(s_current->m_conn, args, count);
    MsgConnFlush(s_current->m_conn);
    return true;
}
