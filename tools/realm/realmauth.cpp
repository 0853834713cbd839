/*
 * Plays the log-in server's side of the client's auth protocol for the test realm. A connection
 * hands over its connect data and a handshake, then the received bytes are decoded into records by
 * a callback, which logs them for tests and queues them in the session. ServeSession takes that
 * queue after the decoder returns, answers record by record from the shared account store and the
 * scripted options, and flushes the answers together. A successful portal log-in names the account
 * that later requests work on. Tests steer a running server through Push and SetGameAddress, and
 * follow it through Messages and WaitFor, under one mutex.
 */
#include "tools/realm/realmauth.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/rtlcrc.h"
#include "game/net/cli/gcauthcmd.h"
#include "net/msg/msgconn.h"
#include "tools/realm/realmcreate.h"
#include "tools/realm/realmnet.h"
#include "tools/realm/realmrsa.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace {

// The log-in server's channel: the client's tables the other way round.
const char s_realmauthOwner = 0;

// The state of one connection, kept on the stack of ServeSession. The connection object and its
// callbacks hold a pointer to it, so it must neither move nor end before MsgConnDestroy.
struct CAuthSession
{
    CRealmAuthServer* server;
    unsigned number;
    int fd;
    // Set by the first failed socket write and not cleared again; it ends the serve loop.
    bool failed;
    MsgConn* conn;
    // Raw records, id word first, queued by the receive callback until the serve loop takes them.
    std::vector<std::string> inbox;
    // The key of the account store lookups. While it is empty or matches no account, With does not
    // run its function and the request keeps the failure result it started with.
    std::u16string account;
    // The length PREFS_START announced; chunks gather in prefs until they reach it.
    uint32_t prefsTotal;
    std::string prefs;
    bool loggedIn = false;
    size_t pushedSent = 0; // notices of Push sent to this session
    bool inWorld = false;  // a travel into a world was answered
};

// Works out a record's size in memory from its message definition. An id without a definition
// counts as 4 bytes, the id word alone, so the copy made from it never reads further.
unsigned RecordBytes(bool clientSends, unsigned id)
{
    const MsgSendRow* row = GcAuthFindDef(clientSends, id);
    return row ? MsgDefValidate(row->cmds, row->count, MSG_FIELD_LIMIT_LARGE) : 4;
}

// Runs inside MsgConnReceive, on the session's thread. It copies the record and leaves the answer
// to the serve loop. OnMessage is called at once, so a test waiting in WaitFor can wake before the
// answer has been sent.
int RealmauthOnClientMessage(const void* record, void* param)
{
    CAuthSession* session = static_cast<CAuthSession*>(param);
    uint32_t id;
    std::memcpy(&id, record, 4);
    const unsigned bytes = RecordBytes(true, id);
    session->inbox.emplace_back(static_cast<const char*>(record), bytes);
    session->server->OnMessage(session->number, id, record, bytes);
    return 1;
}

// The rows the client sends become the rows received here, all with the same handler, and the
// client's receive definitions describe what is sent. The once flag lets several servers be
// constructed in one process while the channel is registered a single time. The address of
// s_realmauthOwner identifies the registration, so MsgConnCreateKeyed must pass the same one.
void RealmauthRegisterChannel()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        MsgRecvRow recv[GC_AUTH_SEND_ROWS];
        for (unsigned i = 0; i < GC_AUTH_SEND_ROWS; ++i)
            recv[i] = {GC_AUTH_SEND_DEFS[i].cmds, GC_AUTH_SEND_DEFS[i].count,
                       RealmauthOnClientMessage};
        MsgChannelRegister(MSG_CHANNEL_AUTH, &s_realmauthOwner, GC_AUTH_RECV_DEFS,
                           GC_AUTH_RECV_ROWS, recv, GC_AUTH_SEND_ROWS);
    });
}

// The connection's output callback. After a failed write later bytes are dropped, so nothing
// follows a gap in the stream.
void RealmauthSendToSocket(void* param, const void* data, unsigned bytes)
{
    CAuthSession* session = static_cast<CAuthSession*>(param);
    if (!session->failed)
        session->failed = !RealmSendAll(session->fd, data, bytes);
}

// The clear texts of a purchase (message 54): the card number's tail and
// the billing texts.
const unsigned REALMAUTH_PURCHASE_TEXTS = 13;

// The first argument is the message id; the rest are its fields in wire order, with pointers cast
// by Ptr and a byte or element count ahead of variable data. Temporaries in the list live until
// the call returns, so texts such as c_str() of a local are fine here.
void Send(CAuthSession* session, std::initializer_list<uintptr_t> args)
{
    MsgConnSendArgs(session->conn, args.begin(), unsigned(args.size()));
}

uintptr_t Ptr(const void* p)
{
    return uintptr_t(p);
}

// Reads the field as UTF-16 up to its terminator and returns a copy, which may outlive the record.
std::u16string Text(const std::string& record, unsigned field)
{
    const char16_t* p =
        reinterpret_cast<const char16_t*>(GcAuthRecordField(true, record.data(), field));
    return std::u16string(p);
}

// Field numbers leave out the id word: field 0 is the serial, the word right after the id.
uint32_t Word(const std::string& record, unsigned field)
{
    return GcAuthRecordWord(true, record.data(), field);
}

// The result points into the record, so it holds while the record stays unchanged. The optional
// count receives the field's length.
const uint8_t* Field(const std::string& record, unsigned field, unsigned* bytes = nullptr)
{
    return GcAuthRecordField(true, record.data(), field, bytes);
}

// Also used right after a character is created, so the client gets the same message for a new
// character as for one listed at log-in.
void SendCharacter(CAuthSession* session, uint32_t serial, const RealmCharacter& c)
{
    Send(session, {GC_AUTH_RECV_CHARACTER, serial, Ptr(c.id), c.status, Ptr(c.name.c_str()),
                   c.summary.size(), Ptr(c.summary.data())});
}

// A friend's id: the name's first characters.
void FriendId(const std::u16string& name, uint8_t id[16])
{
    // Copies at most 16 bytes, which is eight UTF-16 units, and leaves the rest zero: "abc" gives
    // 6 bytes of name and 10 zero bytes. Names that share their first eight units therefore get
    // the same id.
    std::memset(id, 0, 16);
    std::memcpy(id, name.data(), std::min<size_t>(16, name.size() * 2));
}

// Message 16 (a friend of the list) or 18 (a friend just added).
void SendFriend(CAuthSession* session, unsigned id, const std::u16string& name)
{
    uint8_t friendId[16];
    FriendId(name, friendId);
    // Two 16-bit halves in one word: 10 in the low half and 600 in the high half, together
    // 0x0258000A.
    const uint32_t dayMinute = 10 | 600u << 16;
    Send(session, {id, 1, dayMinute, Ptr(friendId), Ptr(name.c_str()), Ptr(u""), Ptr(u"hello")});
}

// Turns the generic notice, two values and two texts, into the field layout of its message id. The
// slots each id uses must match the RealmNotice functions that fill them. An id without a case
// sends nothing.
void SendNotice(CAuthSession* session, const RealmAuthNotice& notice)
{
    uint8_t friendId[16];
    switch (notice.id) {
        case 10: // {serial 0, friend type, user id, name}
            FriendId(notice.texts[0], friendId);
            Send(session, {10, 0, notice.values[0], Ptr(friendId), Ptr(notice.texts[0].c_str())});
            break;
        case 11: // {status, user id, friend name, character name}
            FriendId(notice.texts[0], friendId);
            Send(session, {11, notice.values[0], Ptr(friendId), Ptr(notice.texts[0].c_str()),
                           Ptr(notice.texts[1].c_str())});
            break;
        case 12: // {value, sender, text}
            Send(session, {12, notice.values[0], Ptr(notice.texts[0].c_str()),
                           Ptr(notice.texts[1].c_str())});
            break;
        case 13: // {code, number, text, text}
            Send(session, {13, notice.values[0], notice.values[1], Ptr(notice.texts[0].c_str()),
                           Ptr(notice.texts[1].c_str())});
            break;
        // The same layout as SendFriend, with the message text in the last field, where a listed
        // friend has "hello".
        case 18: { // a stored message, as a friend entry
            FriendId(notice.texts[0], friendId);
            const uint32_t dayMinute = 10 | 600u << 16;
            Send(session, {18, 1, dayMinute, Ptr(friendId), Ptr(notice.texts[0].c_str()),
                           Ptr(u""), Ptr(notice.texts[1].c_str())});
            break;
        }
        case 19:
            Send(session, {19, notice.values[0]});
            break;
        case 32: // {map id, three values, name}
            Send(session, {32, notice.values[0], 0, 0, 0, Ptr(notice.texts[0].c_str())});
            break;
        default:
            break;
    }
}

// Closes a request: serial is the one the client sent, and result 0 means success.
void Result(CAuthSession* session, uint32_t serial, uint32_t result)
{
    Send(session, {GC_AUTH_RECV_RESULT, serial, result});
}

// The district population query and its answer.
const unsigned REALMAUTH_DISTRICT_QUERY = 11;
const unsigned REALMAUTH_DISTRICT_COUNTS = 26;

// Result codes the handlers choose from. RESULT_NOT_FOUND also answers a preference record of the
// wrong length and store details with a year below 1900.
const uint32_t RESULT_BAD_TOKEN = 6;
const uint32_t RESULT_NOT_FOUND = 2;
const uint32_t RESULT_EXISTS = 30;
const uint32_t RESULT_BAD_PROOF = 20;
const uint32_t RESULT_BAD_PAYMENT = 33;
const uint32_t RESULT_BAD_MATRIX = 12;
// The answer of a matrix card.
const unsigned GC_AUTH_SEND_MATRIX_ANSWER = 50;

// The offers request (the client's transaction 0x80000025).
const unsigned REALMAUTH_OFFERS_REQUEST = 53;

} // namespace

// Builds the blob as two 32-bit words, the unpacked size and the CRC of the unpacked data,
// followed by the compressed bytes. Empty data skips the compressor and gives just the 8-byte head
// with size 0.
std::string RealmServerDataPack(const std::string& data)
{
    std::string packed(data.size(), '\0');
    uint32_t packedBytes = 0;
    if (!data.empty())
        CmpCompress(packed.data(), &packedBytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    // Cuts the work buffer down to the bytes the compressor reported, which is 0 when it did not
    // run.
    packed.resize(packedBytes);
    const uint32_t head[2] = {uint32_t(data.size()), CrcCompute(0, data.data(), data.size())};
    return std::string(reinterpret_cast<const char*>(head), 8) + packed;
}

namespace {

// The one place that fills a notice, so the functions below only choose the id and which slot each
// argument goes to.
RealmAuthNotice RealmauthNotice(unsigned id, uint32_t value0, uint32_t value1,
                                const std::u16string& text0, const std::u16string& text1)
{
    RealmAuthNotice notice;
    notice.id = id;
    notice.values[0] = value0;
    notice.values[1] = value1;
    notice.texts[0] = text0;
    notice.texts[1] = text1;
    return notice;
}

} // namespace

// The type goes to the first value and the name to the first text, from which SendNotice also
// derives the friend's id.
RealmAuthNotice RealmNoticeFriend(uint32_t type, const std::u16string& name)
{
    return RealmauthNotice(10, type, 0, name, u"");
}

// The friend's name must be the first text, because SendNotice makes the id from it; the
// character's name is the second.
RealmAuthNotice RealmNoticeFriendStatus(uint32_t status, const std::u16string& friendName,
                                        const std::u16string& characterName)
{
    return RealmauthNotice(11, status, 0, friendName, characterName);
}

// The map id travels as the first value; SendNotice sends the three values after it as 0.
RealmAuthNotice RealmNoticeFriendLocation(uint32_t mapId, const std::u16string& name)
{
    return RealmauthNotice(32, mapId, 0, name, u"");
}

// The sender comes first and the text second; the message's value is 0.
RealmAuthNotice RealmNoticeWhisper(const std::u16string& sender, const std::u16string& text)
{
    return RealmauthNotice(12, 0, 0, sender, text);
}

// Uses both value slots, unlike the other notices.
RealmAuthNotice RealmNoticeServer(uint32_t code, uint32_t number, const std::u16string& text1,
                                  const std::u16string& text2)
{
    return RealmauthNotice(13, code, number, text1, text2);
}

// Carries the sender where a friend entry has its name, so the id is derived from the sender.
RealmAuthNotice RealmNoticeStoredMessage(const std::u16string& from, const std::u16string& text)
{
    return RealmauthNotice(18, 0, 0, from, text);
}

// Has no texts; its one field is the error value.
RealmAuthNotice RealmNoticeStoredEnd(uint32_t error)
{
    return RealmauthNotice(19, error, 0, u"", u"");
}

// The adjacent literals join into one text of bracketed sections with key=value lines, parted by
// empty lines. The sections differ on purpose: a plain one, one with an exact= line for language
// and region, and one whose header says it is no announcement.
std::string RealmDemoMotd()
{
    return "[Welcome]\n"
           "header=Welcome to the test realm\n"
           "text=This realm runs on your own machine. Log in with the demo account; its "
           "password is in the realm file.\n"
           "\n"
           "[Europe]\n"
           "exact=LangEnglish LocEurope\n"
           "header=News for Europe\n"
           "text=Shown for English text in Europe only.\n"
           "\n"
           "[ChatFilter]\n"
           "header=Not an announcement\n";
}

// Indexed by language number. Languages with a count of 0 are sent as pairs like the others.
const uint8_t REALM_DISTRICT_COUNTS[REALM_DISTRICT_LANGUAGES] = {42, 17, 9, 0,  3, 12,
                                                                 5,  1,  0, 27, 8};

// Keeps its own copy of the options, so later changes to the caller's have no effect. The account
// store is used through the pointer and not owned, so it must outlive the server. The channel is
// registered here, before a session can need it.
CRealmAuthServer::CRealmAuthServer(const RealmAuthOptions& options, CRealmAccounts* accounts)
    : m_options(options), m_accounts(accounts)
{
    RealmauthRegisterChannel();
}

// Serving has to end while the mutex, the options and the message log that the sessions use still
// exist.
CRealmAuthServer::~CRealmAuthServer()
{
    Stop();
}

bool CRealmAuthServer::Start()
{
    return StartServing(m_options.ip, m_options.port);
}

void CRealmAuthServer::Stop()
{
    StopServing();
}

// Serves one connection from its first byte to its end. Each pass of the loop sends newly pushed
// notices, waits briefly for input, then decodes and answers what arrived. Requests are answered
// in the order they came in.
void CRealmAuthServer::ServeSession(int fd, unsigned number)
{
    // The client's first 16 bytes precede the handshake, so they must be read first to keep the
    // stream in step.
    std::string connect(16, '\0');
    uint8_t streamKey[MSG_CONN_KEY_BYTES];
    if (!RealmRecvAll(fd, connect.data(), 16) || !RealmAcceptHandshake(fd, streamKey))
        return;
    {
        // Replaces the data of an earlier connection, so ConnectData returns that of the latest
        // one to pass its handshake.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectData = connect;
    }
    // The connection needs the session's address, so the session is made first with a null conn,
    // which the next statement fills.
    CAuthSession session = {this, number, fd, false, nullptr, {}, {}, 0, {}, false, 0};
    session.conn = MsgConnCreateKeyed(RealmauthSendToSocket, &session, MSG_CHANNEL_AUTH,
                                      &s_realmauthOwner, streamKey);
    // The connection has been set up with the key, so the local copy is cleared.
    std::memset(streamKey, 0, sizeof(streamKey));

    uint8_t buffer[4096];
    bool open = true;
    while (open && !m_stop && !session.failed) {
        if (session.loggedIn) {
            std::vector<RealmAuthNotice> pushed;
            {
                // The new notices are copied under the lock and sent after it is released: a slow
                // socket would otherwise block Push, WaitFor and the other sessions. With 5
                // notices pushed and pushedSent at 3, this takes numbers 3 and 4 and sets
                // pushedSent to 5.
                std::lock_guard<std::mutex> lock(m_mutex);
                pushed.assign(m_pushed.begin() + long(session.pushedSent), m_pushed.end());
                session.pushedSent = m_pushed.size();
            }
            for (const RealmAuthNotice& notice : pushed)
                SendNotice(&session, notice);
            // An idle client triggers no answer and so no flush further down; without this one the
            // notices could wait for its next request.
            if (!pushed.empty())
                MsgConnFlush(session.conn);
        }
        // The wait is limited so that a silent client does not keep the loop from noticing m_stop
        // or new notices.
        if (!RealmWaitReadable(fd, 50))
            continue;
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // Ends on a closed connection (0), a socket error (below 0) or data the decoder refuses.
        // The decoder calls RealmauthOnClientMessage with the session as its parameter, which
        // fills the inbox.
        if (n <= 0 || !MsgConnReceive(session.conn, buffer, unsigned(n), &session))
            break;
        std::vector<std::string> inbox;
        // Takes the records out and leaves the session's inbox empty for the next receive.
        inbox.swap(session.inbox);
        for (const std::string& record : inbox) {
            uint32_t id;
            std::memcpy(&id, record.data(), 4);
            // A scripted drop: the record is already in the message log but gets no answer.
            // Earlier answers of this batch are still flushed. The exchange runs only on a
            // matching id and lets the drop happen once per server, so a client that connects
            // again is served.
            if (id == m_options.closeAfter && !m_closedOnce.exchange(true)) {
                open = false;
                break;
            }
            // A record with only an id has no serial field to read, so its serial is taken as 0.
            const uint32_t serial = record.size() >= 8 ? Word(record, 0) : 0;
            switch (id) {
                case GC_AUTH_SEND_CLIENT_ID:
                    // The challenge sent here is the one the password and e-mail changes later put
                    // into their proofs, so both sides must use the same value.
                    Send(&session,
                         {GC_AUTH_RECV_SESSION, m_options.challenge, m_options.sessionValue, 0});
                    break;
                case GC_AUTH_SEND_DATA_CRC: {
                    const std::string& data = m_options.serverData;
                    if (data.empty())
                        break;
                    // Sends full chunks, then the remainder: data of two chunks and one byte goes
                    // as two full chunks and one of 1 byte. The zero-length message after the loop
                    // marks the end, also when the data fills its last chunk exactly.
                    for (size_t at = 0; at < data.size(); at += GC_AUTH_SERVER_DATA_CHUNK_BYTES) {
                        size_t chunk =
                            std::min<size_t>(GC_AUTH_SERVER_DATA_CHUNK_BYTES, data.size() - at);
                        Send(&session, {GC_AUTH_RECV_SERVER_DATA, chunk, Ptr(data.data() + at)});
                    }
                    Send(&session, {GC_AUTH_RECV_SERVER_DATA, 0, Ptr("")});
                    break;
                }
                case GC_AUTH_SEND_PORTAL_LOGIN: {
                    std::u16string account;
                    // The token was issued by the portal service through the shared store and
                    // works once, so a repeated log-in needs a new one.
                    if (!m_accounts->TakeToken(Field(record, 1), Field(record, 2), &account)) {
                        Result(&session, serial, RESULT_BAD_TOKEN);
                        break;
                    }
                    session.account = account;
                    const std::u16string charName = Text(record, 3);
                    // With holds the store's mutex for the whole lambda, and that mutex is not
                    // recursive: calling another method of m_accounts in here would block forever.
                    // The order sent is characters, log-in reply, e-mail status, card cells,
                    // preferences and friends, with the result last.
                    m_accounts->With(account, [&](RealmAccount& a) {
                        // The log-in a "log in again" answer asked for.
                        if (a.renewAsked)
                            a.renewLogIn = a.renewAsked = false;
                        // Stays zero when the name in the request matches none of the account's
                        // characters.
                        uint8_t charId[16] = {};
                        for (const RealmCharacter& c : a.characters) {
                            SendCharacter(&session, serial, c);
                            if (c.name == charName)
                                std::memcpy(charId, c.id, 16);
                        }
                        static const uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                        std::vector<uint32_t> pairs;
                        for (const auto& [key, value] : a.values)
                            pairs.push_back(key | uint32_t(value) << 16);
                        // Each value is packed with its key in the low half: key 89 with value 2
                        // becomes 89 + 2 * 65536 = 131161. The extra 0 gives data() an element to
                        // point at when the account has no values; the byte count leaves it out,
                        // so two values give (3 - 1) * 4 = 8 bytes.
                        pairs.push_back(0);
                        Send(&session,
                             {GC_AUTH_RECV_LOGIN_REPLY, serial, a.territory, 0, Ptr(words),
                              Ptr(words), Ptr(REALM_GAME_ENTRY_KEY), Ptr(charId), a.kind, (pairs.size() - 1) * 4,
                              Ptr(pairs.data()), a.eulaVersion, 0});
                        Send(&session, {GC_AUTH_RECV_REGION, serial, a.emailStatus});
                        // A matrix card: its three challenged cells.
                        if (!a.matrixAnswer.empty())
                            Send(&session, {GC_AUTH_RECV_LOGIN_EXTRA, serial, Ptr(a.matrixCells)});
                        Send(&session, {GC_AUTH_RECV_ACCOUNT_PREFS, serial, a.prefs.size(),
                                        Ptr(a.prefs.data())});
                        for (const std::u16string& name : a.friends)
                            SendFriend(&session, GC_AUTH_RECV_FRIEND, name);
                        Send(&session, {GC_AUTH_RECV_FRIENDS_END, 0});
                    });
                    Result(&session, serial, 0);
                    for (const RealmAuthNotice& notice : m_options.notices)
                        SendNotice(&session, notice);
                    {
                        // Starts the session at the current end of the pushed list: it gets
                        // notices pushed from now on, not those from before its log-in.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        session.loggedIn = true;
                        session.pushedSent = m_pushed.size();
                    }
                    break;
                }
                case GC_AUTH_SEND_ACCOUNT_CREATE: {
                    const std::u16string email = Text(record, 1);
                    if (!m_accounts->Create(email, Field(record, 2))) {
                        Result(&session, serial, RESULT_EXISTS);
                        break;
                    }
                    // The connection goes on as the new account without a portal token. The reply
                    // below is a log-in reply with empty fields, since a new account has nothing
                    // to report.
                    session.account = email;
                    static const uint8_t zero[16] = {};
                    Send(&session, {GC_AUTH_RECV_LOGIN_REPLY, serial, 0, 0, Ptr(zero), Ptr(zero),
                                    Ptr(zero), Ptr(zero), 0, 0, Ptr(zero), 0, 0});
                    Result(&session, serial, 0);
                    break;
                }
                case GC_AUTH_SEND_PASSWORD_CHANGE: {
                    bool ok = false;
                    // The client proves it knows the old password without sending it: the proof is
                    // recomputed from the client's own word, the session challenge and the stored
                    // digest. Only on a match does the new digest replace the old one. Without an
                    // account ok stays false.
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        uint8_t proof[20];
                        PasswordProofCompute(Word(record, 1), m_options.challenge, a.digest, proof);
                        ok = !std::memcmp(proof, Field(record, 2), 20);
                        if (ok)
                            std::memcpy(a.digest, Field(record, 3), 20);
                    });
                    Result(&session, serial, ok ? 0 : RESULT_BAD_PROOF);
                    break;
                }
                case GC_AUTH_SEND_CHAR_CREATE: {
                    const std::u16string name = Text(record, 1);
                    unsigned bytes = 0;
                    const uint8_t* summary = Field(record, 3, &bytes);
                    uint32_t result = RESULT_NOT_FOUND;
                    // Names are compared within this account. The return leaves the lambda at a
                    // duplicate, before anything is added; result keeps RESULT_NOT_FOUND if there
                    // is no account to add to.
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        for (const RealmCharacter& c : a.characters)
                            if (c.name == name) {
                                result = RESULT_EXISTS;
                                return;
                            }
                        RealmCharacter c;
                        c.name = name;
                        // memset returns the id's address, so the id is zeroed and then filled
                        // with 16 random bytes in one expression.
                        RandPoolFill(16, std::memset(c.id, 0, 16));
                        c.summary.assign(reinterpret_cast<const char*>(summary), bytes);
                        a.characters.push_back(c);
                        SendCharacter(&session, serial, c);
                        result = 0;
                    });
                    Result(&session, serial, result);
                    break;
                }
                case GC_AUTH_SEND_CHAR_DELETE:
                case GC_AUTH_SEND_CHAR_RENAME:
                case GC_AUTH_SEND_CHAR_RENAME_PAID: {
                    const std::u16string name = Text(record, 1);
                    uint32_t result = RESULT_NOT_FOUND;
                    // The three requests share the search by name and differ in what happens to
                    // the match. The return right after the change matters, because an erase
                    // shifts the later characters and the index no longer fits.
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        for (size_t i = 0; i < a.characters.size(); ++i)
                            if (a.characters[i].name == name) {
                                if (id == GC_AUTH_SEND_CHAR_DELETE)
                                    a.characters.erase(a.characters.begin() + long(i));
                                else
                                    a.characters[i].name = Text(record, 2);
                                result = 0;
                                return;
                            }
                    });
                    Result(&session, serial, result);
                    break;
                }
                case GC_AUTH_SEND_CHAR_PLAY: {
                    const std::u16string name = Text(record, 1);
                    bool found = false, renew = false;
                    uint8_t charId[16] = {};
                    // With renewLogIn set, a play request is answered 14 and recorded in
                    // renewAsked; the next portal log-in sees that and clears both, and the
                    // following play request goes through. A log-in before such an answer does not
                    // clear renewLogIn. The 14 also takes precedence over an unknown name.
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        renew = a.renewLogIn;
                        a.renewAsked = a.renewAsked || renew;
                        for (const RealmCharacter& c : a.characters)
                            if (c.name == name) {
                                found = true;
                                std::memcpy(charId, c.id, 16);
                            }
                    });
                    if (!found || renew) {
                        Result(&session, serial,
                               renew ? REALM_RESULT_LOG_IN_AGAIN : RESULT_NOT_FOUND);
                        break;
                    }
                    static const uint8_t zero[16] = {};
                    // The reply is empty apart from the chosen character's id, which sits in the
                    // same field as in the log-in's reply. The game address below completes a
                    // successful request; no separate result follows.
                    Send(&session, {GC_AUTH_RECV_LOGIN_REPLY, serial, 0, 0, Ptr(zero), Ptr(zero),
                                    Ptr(zero), Ptr(charId), 0, 0, Ptr(zero), 0, 0});
                    ExeAddr address;
                    {
                        // SetGameAddress may change the address from another thread, so it is
                        // copied under the lock and sent from the copy.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        address = m_options.gameAddress;
                    }
                    Send(&session, {GC_AUTH_RECV_GAME_ADDRESS, serial, 0, Ptr(&address), 0});
                    break;
                }
                case GC_AUTH_SEND_PREFS_START:
                    // A new start drops whatever was gathered before. Nothing is answered until
                    // the chunks have arrived.
                    session.prefsTotal = Word(record, 1);
                    session.prefs.clear();
                    if (session.prefsTotal)
                        break;
                    [[fallthrough]];
                case GC_AUTH_SEND_PREFS_CHUNK: {
                    // Chunks are appended until the announced total is reached: with a total of
                    // 10, a chunk of 6 waits and one of 4 completes it. With a total of 0 the
                    // first chunk, itself empty, completes it.
                    if (id == GC_AUTH_SEND_PREFS_CHUNK) {
                        unsigned bytes = 0;
                        const uint8_t* data = Field(record, 2, &bytes);
                        session.prefs.append(reinterpret_cast<const char*>(data), bytes);
                        if (session.prefs.size() < session.prefsTotal)
                            break;
                    } else {
                        break; // an empty record: its one empty chunk completes it
                    }
                    // Chunks that overshoot the total get here too and are told apart by this
                    // test: 6 and 5 bytes against a total of 10 give RESULT_NOT_FOUND.
                    const bool ok = session.prefs.size() == session.prefsTotal;
                    m_accounts->With(session.account,
                                     [&](RealmAccount& a) { a.prefs = session.prefs; });
                    Result(&session, serial, ok ? 0 : RESULT_NOT_FOUND);
                    break;
                }
                case GC_AUTH_SEND_FRIEND_BY_NAMES: {
                    const std::u16string name = Text(record, 2);
                    // The name is kept in the account, so the next log-in lists it as a friend;
                    // the message below tells the client about it now.
                    m_accounts->With(session.account,
                                     [&](RealmAccount& a) { a.friends.push_back(name); });
                    SendFriend(&session, GC_AUTH_RECV_FRIEND_ADDED, name);
                    Result(&session, serial, 0);
                    break;
                }
                case GC_AUTH_SEND_STORE_LOGIN: {
                    // The store account of the log-in: value 1 when it matches.
                    std::u16string name = Text(record, 1), password = Text(record, 2);
                    // Joined in the "name:password" form in which the store details request saves
                    // it, so one comparison checks both parts.
                    std::u16string login = name + u":" + password;
                    bool known = false;
                    m_accounts->With(session.account,
                                     [&](RealmAccount& a) { known = a.storeLogin == login; });
                    // The three locals hold the password or a text containing it, so they are
                    // overwritten as soon as the comparison is done.
                    RealmWipe(&name);
                    RealmWipe(&password);
                    RealmWipe(&login);
                    Send(&session, {GC_AUTH_RECV_STORE_VALUE, serial, known ? 1u : 0u});
                    Result(&session, serial, known ? 0 : m_options.storeLoginRefused);
                    break;
                }
                case GC_AUTH_SEND_STORE_BILLING: {
                    // Fields 6 to 21 are the sixteen texts. The first two, fields 6 and 7, become
                    // the login that STORE_LOGIN compares against.
                    std::vector<std::u16string> texts;
                    for (unsigned f = 6; f < 22; ++f)
                        texts.push_back(Text(record, f));
                    const uint32_t year = Word(record, 1);
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        a.billing = texts;
                        a.storeLogin = texts[0] + u":" + texts[1];
                    });
                    Send(&session, {GC_AUTH_RECV_STORE_VALUE, serial, year});
                    // The year is echoed in the message before and decides the result: 1980 gives
                    // 0, 1899 gives RESULT_NOT_FOUND.
                    Result(&session, serial, year >= 1900 ? 0 : RESULT_NOT_FOUND);
                    break;
                }
                // Amounts travel as the bit patterns of 32-bit floats; 0x3f000000 is 0.5.
                case GC_AUTH_SEND_PHONE_QUERY:
                    Send(&session, {GC_AUTH_RECV_PHONE_INFO, serial, m_options.storeCurrency,
                                    0x3f000000,
                                    Ptr(m_options.phoneCountry.c_str()), Ptr(u"Text line service"),
                                    Ptr(u"Per message")});
                    Result(&session, serial, 0);
                    break;
                case GC_AUTH_SEND_PHONE_PAY:
                    // Amounts 1.5, 2.5, 3.5, 4.5 and 5.5 for the product.
                    Send(&session, {GC_AUTH_RECV_PURCHASE_VALUES, serial, Word(record, 1), 2, 3,
                                    0x3fc00000, 0x40200000, 0x40600000, 0x40900000, 0x40b00000});
                    // The values are sent in either case; an empty text in field 4 turns the
                    // result into RESULT_BAD_PAYMENT.
                    Result(&session, serial, Text(record, 4).empty() ? RESULT_BAD_PAYMENT : 0);
                    break;
                case GC_AUTH_SEND_PRICE_QUERY: {
                    // One option per product: its id and the quantity times 10.
                    unsigned idBytes = 0, quantityBytes = 0;
                    const uint8_t* ids = Field(record, 2, &idBytes);
                    const uint8_t* quantities = Field(record, 4, &quantityBytes);
                    uint32_t types[16] = {}, values[16] = {};
                    // Counts pairs, limited by the shorter list and by the arrays' 16 entries: 12
                    // bytes of ids and 8 of quantities give 2 pairs. A quantity of 3 then becomes
                    // the value 30.
                    unsigned n = std::min(16u, std::min(idBytes, quantityBytes) / 4);
                    for (unsigned i = 0; i < n; ++i) {
                        std::memcpy(&types[i], ids + 4 * i, 4);
                        std::memcpy(&values[i], quantities + 4 * i, 4);
                        values[i] *= 10;
                    }
                    // Scripted answers: the first queries' results (34: ask
                    // again later), then the payment options.
                    const unsigned query = m_priceQueries++;
                    // The counter belongs to the server, so it runs on across sessions. A 0 in
                    // priceFirst means a normal answer: with {34, 0} the first query gets 34 and
                    // those after it get prices.
                    if (query < m_options.priceFirst.size() && m_options.priceFirst[query]) {
                        Result(&session, serial, m_options.priceFirst[query]);
                        break;
                    }
                    if (!m_options.paymentOptions.empty()) {
                        // Configured options replace the pairs derived from the request, up to the
                        // 16 the arrays hold.
                        n = unsigned(std::min<size_t>(16, m_options.paymentOptions.size()));
                        for (unsigned i = 0; i < n; ++i) {
                            types[i] = m_options.paymentOptions[i].first;
                            values[i] = m_options.paymentOptions[i].second;
                        }
                    }
                    Send(&session, {GC_AUTH_RECV_PURCHASE_VALUES, serial, 7, 2, 3, 0x3fc00000,
                                    0x40200000, 0x40600000, 0x40900000, 0x40b00000});
                    // Ids and values have separate counts. With unevenPriceList and n = 3 the
                    // client gets 2 ids and 3 values, which tests how it handles lists of
                    // different length; the check of n keeps 0 from wrapping around.
                    Send(&session,
                         {GC_AUTH_RECV_PRICE_LIST, serial,
                          m_options.unevenPriceList && n ? n - 1 : n, Ptr(types), n, Ptr(values)});
                    Result(&session, serial, 0);
                    break;
                }
                case GC_AUTH_SEND_STORE_OPEN_NO_ACCOUNT:
                case GC_AUTH_SEND_STORE_OPEN:
                    // Configured rows take the place of the generated ones. In both cases the
                    // session message comes last and ends the list; no result is sent.
                    if (!m_options.storeRows.empty()) {
                        for (const RealmStoreRow& row : m_options.storeRows) {
                            Send(&session, {GC_AUTH_RECV_CATALOGUE_ROW, serial, row.product,
                                            Ptr(row.price), Ptr(row.phone1), Ptr(row.phone2),
                                            Ptr(u"Item")});
                        }
                        Send(&session, {GC_AUTH_RECV_STORE_SESSION, serial,
                                        m_options.storeCurrency, m_options.storeDiscount});
                        break;
                    }
                    for (unsigned i = 0; i < m_options.catalogueRows; ++i) {
                        // The row number, low byte first, makes the ids differ: row 300 starts
                        // with the bytes 44 and 1. The same 16 bytes fill the three array fields.
                        uint8_t ids[16] = {uint8_t(i), uint8_t(i >> 8)};
                        Send(&session, {GC_AUTH_RECV_CATALOGUE_ROW, serial, i, Ptr(ids), Ptr(ids),
                                        Ptr(ids), Ptr(u"Item")});
                    }
                    Send(&session, {GC_AUTH_RECV_STORE_SESSION, serial, 1, 2});
                    break;
                case GC_AUTH_SEND_STORE_PURCHASE: {
                    std::string text, code;
                    const bool ok = RealmDecryptCredentials(Field(record, 6), &text, &code);
                    // The clear field holds at most the text's last four characters.
                    const std::u16string tail = Text(record, 7);
                    std::u16string text16(text.begin(), text.end());
                    // The clear tail must be the end of the decrypted text: "efgh" fits
                    // "abcdefgh", "abcd" does not. The size test comes before the subtraction so
                    // that it cannot wrap. An empty tail passes.
                    const bool tailOk =
                        tail.size() <= 4 && text16.size() >= tail.size() &&
                        text16.compare(text16.size() - tail.size(), tail.size(), tail) == 0;
                    std::vector<uint32_t> words;
                    for (unsigned f = 1; f <= 5; ++f)
                        words.push_back(Word(record, f));
                    std::vector<std::u16string> texts;
                    // Field 6 is the encrypted block, so the clear texts start at 7, with the tail
                    // as the first of them.
                    for (unsigned f = 7; f < 7 + REALMAUTH_PURCHASE_TEXTS; ++f)
                        texts.push_back(Text(record, f));
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        RealmWipe(&a.payment);
                        // Reserving the full length, one more for the colon, keeps the appends
                        // from moving the text to a new buffer and leaving an unwiped copy in the
                        // old one.
                        a.payment.reserve(text.size() + code.size() + 1);
                        a.payment.append(text).append(":").append(code);
                        a.purchaseWords = words;
                        for (std::u16string& t : a.purchaseTexts)
                            RealmWipe(&t);
                        a.purchaseTexts = texts;
                    });
                    // The account has its own copies by now, which a test collects through
                    // RealmTakeStoreRecord, so these locals are overwritten.
                    RealmWipe(&text);
                    RealmWipe(&code);
                    RealmWipe(&text16);
                    for (std::u16string& t : texts)
                        RealmWipe(&t);
                    if (ok && tailOk)
                        Send(&session,
                             {GC_AUTH_RECV_PURCHASE_VALUES, serial, 1, 2, 3, 4, 5, 6, 7, 8});
                    Result(&session, serial, ok && tailOk ? 0 : RESULT_BAD_PAYMENT);
                    break;
                }
                case GC_AUTH_SEND_MATRIX_ANSWER: {
                    bool ok = false;
                    const std::u16string answer = Text(record, 1);
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        // Only an account with a card checks the code.
                        ok = a.matrixAnswer.empty() || answer == a.matrixAnswer;
                    });
                    Result(&session, serial, ok ? 0 : RESULT_BAD_MATRIX);
                    break;
                }
                case GC_AUTH_SEND_EMAIL_CHANGE: {
                    bool ok = false;
                    const std::u16string newName = Text(record, 4);
                    // The same proof as for a password change. The stored digest covers name and
                    // password together, so a new name needs the new digest from field 3 as well.
                    // An empty new name changes the digest alone.
                    m_accounts->With(session.account, [&](RealmAccount& a) {
                        uint8_t proof[20];
                        PasswordProofCompute(Word(record, 1), m_options.challenge, a.digest, proof);
                        ok = !std::memcmp(proof, Field(record, 2), 20);
                        if (ok) {
                            std::memcpy(a.digest, Field(record, 3), 20);
                            if (!newName.empty())
                                a.name = newName;
                        }
                    });
                    // The session finds its account by name, so it must follow the rename, or its
                    // later requests would look up a name that is gone.
                    if (ok && !newName.empty())
                        session.account = newName;
                    Result(&session, serial, ok ? 0 : RESULT_BAD_PROOF);
                    break;
                }
                case 37:
                case 41: {
                    ExeAddr address;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        address = m_options.gameAddress;
                    }
                    // A travel home (kind 11) from a client in no world is
                    // the one character creation makes: its connect value
                    // is a creation ticket of the account.
                    uint32_t connectValue = 9;
                    // Issuing a ticket leaves inWorld false, so another kind 11 travel also gets a
                    // ticket. Once a different travel has been answered, kind 11 is an ordinary
                    // travel with the fixed value 9.
                    if (Word(record, 1) == 11 && m_options.creations && !session.inWorld)
                        connectValue = m_options.creations->Issue(session.account);
                    else
                        session.inWorld = true;
                    // The client's two words come back raised by 100, so kind 11 is answered with
                    // 111.
                    Send(&session, {GC_AUTH_RECV_TRAVEL, serial, Word(record, 1) + 100,
                                    Word(record, 2) + 100, Ptr(&address), connectValue});
                    Result(&session, serial, 0);
                    break;
                }
                case REALMAUTH_DISTRICT_QUERY: {
                    // Any map and territory: the fixed counts, one
                    // (language, count) pair each.
                    std::vector<uintptr_t> args = {REALMAUTH_DISTRICT_COUNTS, serial,
                                                   REALM_DISTRICT_LANGUAGES};
                    for (unsigned language = 0; language < REALM_DISTRICT_LANGUAGES; ++language) {
                        args.push_back(language);
                        args.push_back(REALM_DISTRICT_COUNTS[language]);
                    }
                    MsgConnSendArgs(session.conn, args.data(), unsigned(args.size()));
                    break;
                }
                case REALMAUTH_OFFERS_REQUEST:
                    Send(&session, {GC_AUTH_RECV_STORE_VALUE, serial, REALM_OFFER_FLAGS});
                    Result(&session, serial, 0);
                    break;
                case 29: {
                    // Hides the loop's own open, so this case cannot end the session through that
                    // name. The count spans sessions: with one entry in storeOpenFirst, the first
                    // request gets that entry and later ones get storeOpenResult.
                    const unsigned open = m_storeOpens++;
                    Result(&session, serial,
                           open < m_options.storeOpenFirst.size() ? m_options.storeOpenFirst[open]
                                                                  : m_options.storeOpenResult);
                    break;
                }
                // Requests whose content does not matter here; they share the scripted result, so
                // a test can make them succeed or fail together.
                case 12:
                case 21:
                case 23:
                case 24:
                case 27:
                    Result(&session, serial, m_options.storeOpenResult);
                    break;
                case 45:
                    Result(&session, serial, 0);
                    break;
                // Other messages get no answer, but OnMessage has logged them, so a test can still
                // look for them.
                default:
                    break;
            }
        }
        // Records carry passwords, payment blocks and billing texts.
        for (std::string& record : inbox)
            RealmWipe(&record);
        // One flush for the whole batch, after its last answer.
        MsgConnFlush(session.conn);
    }
    // Must come before the session goes out of scope, since the connection holds its address.
    MsgConnDestroy(session.conn, 0, 0);
}

// Called from the receive callback of any session's thread, so the log holds the sessions'
// messages in order of arrival. The bytes are copied, and every waiter is woken to count again.
void CRealmAuthServer::OnMessage(unsigned session, unsigned id, const void* record, unsigned bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({session, id, std::string(static_cast<const char*>(record), bytes)});
    m_changed.notify_all();
}

// Sessions remember their place in this list by index, so it may grow but must not lose entries.
// Nothing is woken: a logged-in session picks the notice up on its next pass.
void CRealmAuthServer::Push(const RealmAuthNotice& notice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pushed.push_back(notice);
}

// Applies to play and travel requests answered from now on. The serve loop reads the other options
// without the lock, so this is the one field that may change while sessions run.
void CRealmAuthServer::SetGameAddress(const ExeAddr& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.gameAddress = address;
}

// Returns a copy, so the caller can go through it while sessions keep adding.
std::vector<CRealmAuthServer::Message> CRealmAuthServer::Messages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

// Empty until a connection has passed its handshake.
std::string CRealmAuthServer::ConnectData()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectData;
}

// Counts the messages with this id since the server was made, not since the call. To wait for a
// second one, ask for count 2; asking for 1 again returns true at once. False means the time ran
// out first.
bool CRealmAuthServer::WaitFor(unsigned id, unsigned count, unsigned ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        unsigned n = 0;
        for (const Message& m : m_messages)
            n += m.id == id;
        return n >= count;
    });
}

// A row is a product id and three sets of four amounts: the price and two phone amounts. The last
// two products have empty phone sets, which the language fills with zeros.
std::vector<RealmStoreRow> RealmStoreRows()
{
    return {
        {40, {4.99f, 4.99f, 4.49f, 2.99f}, {1.5f, 1.5f, 1.5f, 1.5f}, {3.0f, 3.0f, 3.0f, 3.0f}},
        {58, {7.49f, 7.49f, 6.74f, 4.49f}, {2.5f, 2.5f, 2.5f, 2.5f}, {5.0f, 5.0f, 5.0f, 5.0f}},
        {21, {9.99f, 9.99f, 8.99f, 5.99f}, {}, {}},
        {28, {9.99f, 9.99f, 8.99f, 5.99f}, {}, {}},
    };
}

namespace {

// Converts UTF-8 to the UTF-16 the messages use. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, a
// single unit.
std::u16string RealmauthWide(const std::string& text)
{
    std::u16string wide;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        // The lead byte tells how many bytes follow and, in the next line, which of its bits
        // count. A byte below 0xC0 stands for itself.
        size_t more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        code = more == 3 ? c & 0x07 : more == 2 ? c & 0x0f : more == 1 ? c & 0x1f : c;
        ++i;
        // Also stops at the end of the text, so a sequence cut short does not read past it.
        for (; more && i < text.size(); --more, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
        if (code < 0x10000) {
            wide.push_back(char16_t(code));
        } else {
            // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // which splits into 0xD83D and 0xDE00.
            code -= 0x10000;
            wide.push_back(char16_t(0xd800 + (code >> 10)));
            wide.push_back(char16_t(0xdc00 + (code & 0x3ff)));
        }
    }
    return wide;
}

// Takes plain decimal digits, without a sign. The limit of nine digits keeps the value at
// 999999999 or less, which fits 32 bits and cannot make stoul throw. On failure the value is left
// as it was.
bool RealmauthNumber(const std::string& word, uint32_t* value)
{
    if (word.empty() || word.size() > 9 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = uint32_t(std::stoul(word));
    return true;
}

} // namespace

// Reads one notice per line, a kind followed by its fields, as in "friend 1 Name" or "whisper Name
// some text". It stops at the first bad line with false and a message; notices from the lines
// before it are already in the list.
bool RealmAuthParseNotices(const std::string& text, std::vector<RealmAuthNotice>* notices,
                           std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // text.
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        // A # starts a comment anywhere in a line, so names and texts cannot contain one.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind, a, b;
        if (!(words >> kind))
            continue;
        std::string rest;
        uint32_t value = 0, second = 0;
        bool ok = false;
        if (kind == "friend") {
            // Names are single words here; further words on the line are ignored.
            ok = words >> a >> b && RealmauthNumber(a, &value);
            if (ok)
                notices->push_back(RealmNoticeFriend(value, RealmauthWide(b)));
        } else if (kind == "status") {
            std::string c;
            ok = words >> a >> b >> c && RealmauthNumber(a, &value);
            if (ok)
                notices->push_back(
                    RealmNoticeFriendStatus(value, RealmauthWide(b), RealmauthWide(c)));
        } else if (kind == "location") {
            ok = words >> a >> b && RealmauthNumber(a, &value);
            if (ok)
                notices->push_back(RealmNoticeFriendLocation(value, RealmauthWide(b)));
        } else if (kind == "whisper") {
            // The text is the rest of the line with its inner spaces; std::ws drops the gap before
            // it. A line without a text is refused.
            ok = words >> a && std::getline(words >> std::ws, rest) && !rest.empty();
            if (ok)
                notices->push_back(RealmNoticeWhisper(RealmauthWide(a), RealmauthWide(rest)));
        } else if (kind == "server") {
            ok = words >> a >> b && RealmauthNumber(a, &value) && RealmauthNumber(b, &second) &&
                 std::getline(words >> std::ws, rest) && !rest.empty();
            if (ok)
                notices->push_back(RealmNoticeServer(value, second, RealmauthWide(rest)));
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": not a notice (" + kind + ")";
            return false;
        }
    }
    return true;
}
