// The log-in client end to end: the client's API, transactions and log-in
// connection on an event context stepped by the test, against the test
// realm's log-in and game servers on free loopback ports.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/gctrans.h"

#include "base/compress/cmpapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "net/msg/msgutil.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmgame.h"
#include "tests/support/secret/freedscan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper limit of one wait in milliseconds. StepUntil returns as soon as its condition holds, so
// only a failing test spends the full 30 seconds.
const unsigned WAIT_MS = 30000;

// A request whose connection went away after it was sent ends with the
// connection layer's error when nothing connects any more, or as a lost
// connection when a new connection is already on its way: which of the two
// depends on when the request's next step runs.
bool GcAuthTestConnectionLost(uint32_t error)
{
    return error == uint32_t(GC_AUTH_ERROR_CONNECT) || error == GC_TRANS_ERROR_CONNECTION;
}

// A copy of one notification, kept because the event's own data belongs to the dispatch that
// delivered it.
struct CNotice
{
    uint32_t code;
    std::string payload;
    // Reads the first payload word as the error code. A payload shorter than four bytes leaves the
    // missing bytes 0, so an empty one reads as 0, the same as success; tests that care check the
    // payload size as well.
    uint32_t Error() const
    {
        uint32_t e = 0;
        std::memcpy(&e, payload.data(), std::min<size_t>(4, payload.size()));
        return e;
    }
};
// Filled by GcauthOnMessage and searched by WaitNotice and Count. It is global because the event
// handler is a plain function with no fixture to reach; SetUp empties it so that no test sees
// another's notices.
std::vector<CNotice> s_notices;

// Each message starts with three words, of which the second is the code and the third the payload
// length. Codes outside 10 to 0xfff are dropped, and the rest is appended in order of arrival,
// which the waits below rely on.
void GcauthOnMessage(const EventHdr* header, const void* data)
{
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    if (head[1] < 10 || head[1] >= 0x1000)
        return;
    // The declared length is capped by what the event carries after its three words: a 28-byte
    // event that declares 100 bytes yields 16.
    const unsigned bytes = std::min<unsigned>(head[2], header->bytes - 12);
    s_notices.push_back({head[1], std::string(static_cast<const char*>(data) + 12, bytes)});
}

// Does nothing. EventContextInit is given it as the start handler, and the test does its own setup
// after that call.
void GcauthOnStart(const EventHdr*, const void*) {}

// Runs the client on an event context that moves only when the test steps it, while the realm's
// servers work beside it. A test calls Start, usually LogIn, then makes requests and collects
// their notices with WaitNotice.
class GcAuthTest : public testing::Test
{
  protected:
    // Creates the accounts before any server can ask for them, then the context. The context's
    // properties are made current before the first step, and the message handler is set before
    // Start opens the client, so no client notice is missed.
    void SetUp() override
    {
        s_notices.clear();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell", u"Cor Dale"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, GcauthOnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        EventSetHandler(EVENT_MESSAGE, GcauthOnMessage, -1);
    }

    // Closes the client while its context still exists, then clears the log-in host so that the
    // next test does not inherit it. The servers go later, with the fixture's members.
    void TearDown() override
    {
        GcApiClose();
        GcConnSetAuthHost(u"");
        EventContextPostQuit();
        // Steps until the context reports its end after the posted quit, so queued events are
        // handled before the property context is cleared.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }

    // The servers share the client's one port on their own addresses.
    void Start(RealmAuthOptions options, CRealmGameServer** game = nullptr)
    {
        options.ip = 0x7F000003;
        // The game server needs the port number that the log-in server got, on its own address.
        // That port may be taken there, so a failed start drops both servers and tries again with
        // a new pair, up to 20 times.
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
            ASSERT_TRUE(m_auth->Start());
            // A test that passes no game pointer needs only the log-in server, so the first pass
            // is enough.
            if (!game)
                break;
            RealmGameOptions gameOptions;
            gameOptions.ip = 0x7F000004;
            gameOptions.port = m_auth->Port();
            m_game = std::make_unique<CRealmGameServer>(gameOptions);
            if (m_game->Start()) {
                *game = m_game.get();
                ExeAddr address;
                ExeAddrSet(&address, gameOptions.ip, m_game->Port());
                // The log-in server hands this address to the client in its answers, so it has to
                // be set before a test asks to play.
                m_auth->SetGameAddress(address);
                break;
            }
            m_game.reset();
            // Dropping the log-in server too gives the next pass another port. After a last failed
            // pass it also leaves m_auth null, which the check below the loop catches.
            m_auth.reset();
        }
        ASSERT_TRUE(m_auth);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        // The session value arrives once the session is up, so tests start with a connected
        // client. The wait also takes this notice, and a later one needs a new session.
        ASSERT_TRUE(WaitNotice(GC_NOTIFY_SESSION_VALUE));
    }

    // A log-in with a fresh portal token: its result's error code.
    void LogInWithError(uint32_t* result)
    {
        uint8_t userId[16], token[16];
        uint16_t error;
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        const CNotice* n = WaitNotice(GC_NOTIFY_LOGIN);
        ASSERT_TRUE(n);
        *result = n->Error();
    }

    void LogIn()
    {
        // Starts as a failure: a failed ASSERT inside LogInWithError returns from that function
        // alone and leaves this value untouched, which must not read as a successful log-in.
        uint32_t error = 1;
        LogInWithError(&error);
        ASSERT_EQ(error, 0u);
    }

    // Checks the condition before the deadline and before stepping, so a condition that already
    // holds costs no step. Returns false on timeout and records no failure itself; the caller must
    // test the result.
    bool StepUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            // Gives the servers' threads time to run between steps without holding a processor at
            // full load.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The next notification of a code (each is taken once).
    const CNotice* WaitNotice(uint32_t code)
    {
        // Stays null when the time runs out, which is why callers assert the pointer before they
        // read through it.
        const CNotice* found = nullptr;
        StepUntil([&] {
            for (size_t i = m_taken; i < s_notices.size(); ++i)
                if (s_notices[i].code == code) {
                    found = &s_notices[i];
                    // Moves past the match and everything before it. With codes A and B waiting, a
                    // wait for B skips A for good, so a test must wait in the order in which the
                    // notices arrive.
                    m_taken = i + 1;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Counts over the whole record, whether or not WaitNotice has already taken the notices.
    unsigned Count(uint32_t code)
    {
        unsigned n = 0;
        for (const CNotice& notice : s_notices)
            n += notice.code == code;
        return n;
    }

    // Declared before the servers, which hold a pointer to it: members are destroyed in reverse
    // order, so the accounts outlive both.
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_game;
    EventContext* m_context = nullptr;
    // Index of the first notice that WaitNotice has not passed yet; gtest builds a new fixture for
    // each test, so it starts at 0 together with the emptied record.
    size_t m_taken = 0;
};

} // namespace

// Follows one session from connect to preferences. After the character changes and the upload it
// also looks into the server's account, so the client's own view is not the only evidence.
TEST_F(GcAuthTest, LogInCharactersAndPreferences)
{
    RealmAuthOptions options;
    Start(options);
    // The connect data and the session start.
    const std::string connect = m_auth->ConnectData();
    ASSERT_EQ(connect.size(), 16u);
    uint32_t magic;
    std::memcpy(&magic, connect.data(), 4);
    EXPECT_EQ(magic, GC_AUTH_CONNECT_MAGIC);
    uint32_t value = 0;
    EXPECT_EQ(GcApiGetSessionValue(&value), 0);
    EXPECT_EQ(value, 77u);
    ASSERT_TRUE(m_auth->WaitFor(GC_AUTH_SEND_DATA_CRC, 1, WAIT_MS));

    LogIn();
    EXPECT_EQ(GcApiGetCharacterCount(), 2u);
    EXPECT_EQ(std::u16string(GcApiGetCurrentCharacter()), u"Ann Bell");
    EXPECT_EQ(GcApiGetAccountValue(89), 2u);
    EXPECT_EQ(GcApiGetAccountValue(7), 5u);
    EXPECT_EQ(GcApiGetAccountValue(8), 0u);
    EXPECT_EQ(GcApiGetAccountKind(), 1u);
    EXPECT_TRUE(GcAuthIsFlag4());
    ASSERT_TRUE(m_auth->WaitFor(GC_AUTH_SEND_SYSTEM_INFO, 1, WAIT_MS));

    // Create, refuse a duplicate, rename and delete.
    GcApiCharacterCreate(u"Eve Fox", 3, "abc");
    // Sent without waiting for the first. The answers come in request order, so the first notice
    // must be the success and the second the refusal with error 30.
    GcApiCharacterCreate(u"Eve Fox", 3, "abc");
    const CNotice* created = WaitNotice(GC_NOTIFY_CHAR_CREATED);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Error(), 0u);
    created = WaitNotice(GC_NOTIFY_CHAR_CREATED);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Error(), 30u);
    // Two characters from SetUp plus one created; the refused duplicate must not add an entry.
    EXPECT_EQ(GcApiGetCharacterCount(), 3u);
    GcApiCharacterRename(u"Eve Fox", u"Eve Gray");
    ASSERT_TRUE(WaitNotice(GC_NOTIFY_CHAR_RENAMED));
    GcCharacter entry;
    EXPECT_TRUE(GcApiGetCharacterByName(u"Eve Gray", &entry));
    GcApiCharacterDelete(u"Eve Gray");
    const CNotice* deleted = WaitNotice(GC_NOTIFY_CHAR_DELETED);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->Error(), 0u);
    // The server's account is back to the two characters of SetUp, so the create, rename and
    // delete reached it and not just the client's list.
    m_accounts.With(u"ann@example.org",
                    [](RealmAccount& a) { EXPECT_EQ(a.characters.size(), 2u); });

    // Preferences go up in 512-byte chunks; the same bytes again send nothing.
    std::string prefs(1300, '\0');
    for (size_t i = 0; i < prefs.size(); ++i)
        prefs[i] = char(i * 7);
    ASSERT_TRUE(GcApiUploadAccountPrefs(unsigned(prefs.size()), prefs.data()));
    const CNotice* uploaded = WaitNotice(GC_NOTIFY_PREFS_UPLOADED);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->Error(), 0u);
    // The call still returns true although the server already has these bytes; success here does
    // not promise another notice.
    ASSERT_TRUE(GcApiUploadAccountPrefs(unsigned(prefs.size()), prefs.data()));
    unsigned chunks = 0;
    for (const auto& m : m_auth->Messages())
        chunks += m.id == GC_AUTH_SEND_PREFS_CHUNK;
    // 1300 bytes make chunks of 512, 512 and 276. A second upload would have raised the count to
    // 6.
    EXPECT_EQ(chunks, 3u);
    // Rules out a second upload that is still queued and so has not reached the message count yet.
    EXPECT_EQ(GcTransactionCount(), 0u);
    m_accounts.With(u"ann@example.org", [&](RealmAccount& a) { EXPECT_EQ(a.prefs, prefs); });
}

TEST_F(GcAuthTest, PasswordProofPurchaseAndPlay)
{
    RealmAuthOptions options;
    CRealmGameServer* game = nullptr;
    Start(options, &game);
    ASSERT_TRUE(game);
    LogIn();

    // Both requests go out at once. The wrong password must be refused with 20 and leave the old
    // one in force, or the second request, which gives the old password, would fail too.
    GcApiAccountChangePassword(u"wrong", u"better");
    GcApiAccountChangePassword(u"secret", u"better");
    const CNotice* refused = WaitNotice(GC_NOTIFY_PASSWORD_CHANGED);
    const CNotice* changed = WaitNotice(GC_NOTIFY_PASSWORD_CHANGED);
    ASSERT_TRUE(refused && changed);
    EXPECT_EQ(refused->Error(), 20u);
    EXPECT_EQ(changed->Error(), 0u);
    uint8_t digest[20];
    // The digest is computed from the account name together with the password, so the server's
    // copy can be checked without the password itself being stored.
    PasswordHashCompute(u"ann@example.org", u"better", digest);
    m_accounts.With(u"ann@example.org",
                    [&](RealmAccount& a) { EXPECT_EQ(std::memcmp(a.digest, digest, 20), 0); });

    // The card number and security code travel in the block; only the last
    // four characters of the card number in the clear, beside the billing
    // texts cut to the server's widths and the expiry with its leading "0".
    const uint32_t items[2] = {5, 6}, quantities[2] = {1, 2};
    // Longer than the server's field on purpose: of the 70 characters, 63 are expected back.
    const std::u16string longName(70, u'n');
    // The braces zero every member, so texts that are not set below stay null; they appear as the
    // four empty strings in the expected list.
    GcStorePurchase purchase{};
    purchase.count = 2;
    purchase.productIds = items;
    purchase.quantities = quantities;
    purchase.cardType = 8;
    purchase.issueNumber = 3;
    purchase.startMonth = 4;
    purchase.startYear = 21;
    purchase.name = longName.c_str();
    purchase.address = u"1 Test Row\nFlat 2";
    purchase.city = u"Sampletown";
    purchase.stateCode = u"Ot";
    purchase.countryCode = u"GB";
    purchase.cardNumber = u"4111222233334444";
    purchase.postalCode = u"ZZ1 1ZZ";
    purchase.expiry = u"1/2031";
    purchase.bank3 = u"9876543210ABC";
    purchase.securityCode = u"123";
    ASSERT_TRUE(GcApiStorePurchase(purchase));
    const CNotice* bought = WaitNotice(GC_NOTIFY_PURCHASE);
    ASSERT_TRUE(bought);
    EXPECT_EQ(bought->Error(), 0u);
    RealmStoreRecord kept = RealmTakeStoreRecord(&m_accounts, u"ann@example.org");
    EXPECT_EQ(kept.payment, "4111222233334444:123");
    // After the leading 0 come the card type 8, issue number 3, start month 4 and start year 21 as
    // set above.
    EXPECT_EQ(kept.purchaseWords, (std::vector<uint32_t>{0, 8, 3, 4, 21}));
    const std::vector<std::u16string> texts = {
        u"4444", longName.substr(0, 63), u"1 Test Row\nFlat 2", u"Sampletown", u"Ot", u"GB",
        u"ZZ1 1ZZ", u"01/2031", u"", u"", u"", u"", u"987654321"};
    // Checks order and cuts together: the card number shrinks to 4444, the expiry gains its 0, and
    // bank3 keeps the first 9 of its 13 characters, 987654321.
    EXPECT_EQ(kept.purchaseTexts, texts);
    // Taken once: the server's copies are gone.
    EXPECT_TRUE(RealmTakeStoreRecord(&m_accounts, u"ann@example.org").payment.empty());
    for (const auto& m : m_auth->Messages()) {
        if (m.id != GC_AUTH_SEND_STORE_PURCHASE)
            continue;
        // Views the raw record as 16-bit characters, the form in which its texts travel, so a
        // plain search finds a number sent in the clear.
        const std::u16string wide(reinterpret_cast<const char16_t*>(m.record.data()),
                                  m.record.size() / 2);
        EXPECT_EQ(wide.find(u"41112222"), std::u16string::npos);
        EXPECT_EQ(wide.find(u"123"), std::u16string::npos);
    }
    // 33 characters are more than the call accepts. It reports this by its return value, so there
    // is no notice to wait for.
    const std::u16string tooLong(33, u'1');
    purchase.cardNumber = tooLong.c_str();
    EXPECT_FALSE(GcApiStorePurchase(purchase));

    // Play: the log-in server names the game server; the entry completes its
    // handshake there.
    GcApiCharacterPlay(u"Cor Dale");
    const CNotice* play = WaitNotice(GC_NOTIFY_CHAR_PLAY);
    ASSERT_TRUE(play);
    ASSERT_EQ(play->Error(), 0u);
    GcPlayResult result;
    // The payload begins with the error word that Error() read and continues with the play answer.
    // It is copied into the struct since a byte string promises no alignment.
    std::memcpy(&result, play->payload.data(), sizeof(result));
    EXPECT_EQ(ExeAddrGetPort(&result.gameAddress), game->Port());
    // Ann Bell was current after the log-in; playing another character makes that one current.
    EXPECT_EQ(std::u16string(GcApiGetCurrentCharacter()), u"Cor Dale");
    GcApiEnterGame(1, 2, &result.gameAddress, 3, 4, 5);
    const CNotice* entered = WaitNotice(GC_NOTIFY_GAME_ENTRY);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->Error(), 0u);
    // The server counts the handshake on its own thread.
    EXPECT_TRUE(StepUntil([game] { return game->Handshakes() == 1u; }));
    EXPECT_EQ(game->Handshakes(), 1u);
    const std::string handOff = game->ConnectData();
    ASSERT_EQ(handOff.size(), 64u);
    EXPECT_EQ(handOff.substr(0, 4), std::string("\x00\x05\x0c\x00", 4));
    // The id from the play answer comes back in the game server's connect data at byte 40, which
    // ties this connection to that log-in.
    EXPECT_EQ(handOff.substr(40, 16), std::string(reinterpret_cast<const char*>(result.id), 16));
    EXPECT_TRUE(GcApiIsInGame());
    GcTransactionsCancelMatching(0x60000000);
    // The in-game state may end in a later step than the cancel, so the test steps until it does.
    ASSERT_TRUE(StepUntil([] { return !GcApiIsInGame(); }));
}

TEST_F(GcAuthTest, LostConnectionAndCatalogueLimit)
{
    RealmAuthOptions options;
    options.closeAfter = GC_AUTH_SEND_CHAR_PLAY;
    // One row more than the client keeps, which is 128, to reach the limit with the smallest
    // possible excess.
    options.catalogueRows = 129;
    Start(options);
    LogIn();
    // The server drops the connection between the request and its reply:
    // the request ends with the connection layer's own error, or with a
    // lost connection when a new one is already being made.
    GcApiCharacterPlay(u"Ann Bell");
    const CNotice* play = WaitNotice(GC_NOTIFY_CHAR_PLAY);
    ASSERT_TRUE(play);
    EXPECT_TRUE(GcAuthTestConnectionLost(play->Error())) << play->Error();
    // The log-in had set this flag, as the first test shows; losing the connection must clear it.
    EXPECT_FALSE(GcAuthIsFlag4());
    ASSERT_TRUE(WaitNotice(GC_NOTIFY_SESSION_STATE));

    // The next request reconnects; 129 catalogue rows end it with error 10.
    LogIn();
    // The first log-in and this one. A count of 1 would mean that the client never really lost its
    // connection.
    EXPECT_EQ(m_auth->Sessions(), 2u);
    GcApiStoreOpen();
    const CNotice* store = WaitNotice(GC_NOTIFY_STORE);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Error(), GC_TRANS_ERROR_TOO_MANY_ROWS);
    // The rows up to the limit are still delivered with the error: a 16-byte head and 128 rows,
    // without the 129th.
    EXPECT_EQ(store->payload.size(), 16 + 128 * sizeof(GcStoreRow));
}

TEST_F(GcAuthTest, CachedServerData)
{
    // A good transfer is kept; its checksum goes out at the next session.
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char("tallowin"[i % 8]);
    // The compressor writes into a buffer as large as the input, which is enough because eight
    // repeated letters pack well; it is then cut to the bytes really written.
    std::string packed(data.size(), '\0');
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    packed.resize(packedBytes);
    // The transfer's head holds the unpacked size and the checksum of the unpacked data, so both
    // can be checked only after expanding.
    const uint32_t head[2] = {uint32_t(data.size()), CrcCompute(0, data.data(), data.size())};
    RealmAuthOptions options;
    // The explicit length of 8 matters: the head contains zero bytes, and a plain C string would
    // end at the first of them.
    options.serverData = std::string(reinterpret_cast<const char*>(head), 8) + packed;
    Start(options);
    ASSERT_TRUE(WaitNotice(GC_NOTIFY_SERVER_DATA_DONE));
    EXPECT_EQ(GcApiGetServerDataState(), 0);
    const uint8_t* kept;
    uint32_t crc;
    ASSERT_EQ(GcAuthGetServerData(&kept, &crc), data.size());
    EXPECT_EQ(crc, head[1]);
    // The client is closed and the server dropped so that each Start below opens a new session.
    // The stored data outlives the close, as the checks in the loop need.
    GcApiClose();
    m_auth.reset();

    // Too large (declared or sent) or a wrong checksum: nothing changes,
    // and the end is still reported.
    const uint32_t tooLarge[2] = {GC_AUTH_SERVER_DATA_MAX + 1, 0};
    // Flipping the lowest bit gives a checksum that is wrong whatever the right one is, while size
    // and packed data stay valid.
    const uint32_t badCrc[2] = {head[0], head[1] ^ 1};
    for (const std::string& bad : {std::string(reinterpret_cast<const char*>(tooLarge), 8) + packed,
                                   std::string(reinterpret_cast<const char*>(badCrc), 8) + packed,
                                   std::string(reinterpret_cast<const char*>(head), 8) +
                                       std::string(GC_AUTH_SERVER_DATA_CAP, 'x')}) {
        options.serverData = bad;
        Start(options);
        // The notice of the good transfer was already taken, so this waits for the end of the bad
        // one.
        ASSERT_TRUE(WaitNotice(GC_NOTIFY_SERVER_DATA_DONE));
        ASSERT_EQ(GcAuthGetServerData(&kept, &crc), data.size());
        EXPECT_EQ(crc, head[1]);
        GcApiClose();
        m_auth.reset();
    }
}

TEST_F(GcAuthTest, EmailChangeTravelAndSmallRequests)
{
    RealmAuthOptions options;
    Start(options);
    LogIn();
    // The account's region (2) lets the new address become the account name.
    GcApiAccountChangeEmail(u"Ann.New@Example.org", u"wrong");
    // The wrong password goes first, so a refusal that changed the address anyway would break this
    // second request.
    GcApiAccountChangeEmail(u"Ann.New@Example.org", u"secret");
    const CNotice* refused = WaitNotice(16);
    const CNotice* changed = WaitNotice(16);
    ASSERT_TRUE(refused && changed);
    EXPECT_EQ(refused->Error(), 20u);
    EXPECT_EQ(changed->Error(), 0u);
    char16_t name[64];
    GcApiGetAccountName(name, 64);
    // The new address was typed with capitals; as an account name it is kept in lower case.
    EXPECT_EQ(std::u16string(name), u"ann.new@example.org");
    uint8_t digest[20];
    PasswordHashCompute(u"ann.new@example.org", u"secret", digest);
    // The result is checked as well as the digest: the function inside tests nothing if no account
    // is found under the new name. The digest has to be new because the name is part of it.
    EXPECT_TRUE(m_accounts.With(u"ann.new@example.org", [&](RealmAccount& a) {
        EXPECT_EQ(std::memcmp(a.digest, digest, 20), 0);
    }));

    // Travel: the reply's address and values, and the new territory.
    const uint8_t id[16] = {1, 2, 3}, second[16] = {9};
    GcApiTravel(2, 5, 6, 4, u"Cor Dale", id, second, 7);
    const CNotice* travel = WaitNotice(GC_NOTIFY_TRAVEL);
    ASSERT_TRUE(travel);
    ASSERT_EQ(travel->payload.size(), 84u);
    uint32_t words[6];
    std::memcpy(words, travel->payload.data(), sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 102u); // the server's values
    EXPECT_EQ(words[2], 105u);
    EXPECT_EQ(words[3], 6u);
    EXPECT_EQ(words[4], 4u);
    // The id starts after the six words, at byte 6 * 4 = 24.
    EXPECT_EQ(travel->payload.substr(24, 16), std::string(reinterpret_cast<const char*>(id), 16));
    EXPECT_EQ(GcApiGetTerritory(), 4u);
    EXPECT_EQ(std::u16string(GcApiGetCurrentCharacter()), u"Cor Dale");
    bool sentSecond = false;
    for (const auto& m : m_auth->Messages())
        sentSecond |= m.id == 37;
    EXPECT_TRUE(sentSecond);

    // The district counts' answer names the map and territory asked about.
    GcApiDistrictQuery(0, 42, 2);
    const CNotice* counts = WaitNotice(GC_NOTIFY_DISTRICT_COUNTS);
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->payload.size(), sizeof(GcDistrictCounts));
    GcDistrictCounts districts;
    std::memcpy(&districts, counts->payload.data(), sizeof(districts));
    EXPECT_EQ(districts.error, 0u);
    EXPECT_EQ(districts.map, 42u);
    EXPECT_EQ(districts.territory, 2u);

    GcApiAccountValidateEmail();
    GcApiLoginCode(u"123456789");
    const CNotice* validated = WaitNotice(17);
    const CNotice* code = WaitNotice(191);
    ASSERT_TRUE(validated && code);
    EXPECT_EQ(validated->Error() + code->Error(), 0u);
}

namespace {

// Reads a word at a byte offset. An offset whose four bytes do not all lie in the payload gives 0:
// in an 8-byte payload offset 4 is read and offset 8 is not. Check the size first where 0 is also
// a valid answer.
uint32_t PayloadWord(const CNotice* notice, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= notice->payload.size())
        std::memcpy(&v, notice->payload.data() + offset, 4);
    return v;
}

// Copies the word's bits into a float; a cast would convert the integer's value instead.
float PayloadFloat(const CNotice* notice, size_t offset)
{
    const uint32_t v = PayloadWord(notice, offset);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Reads a fixed-width text field and cuts it at its first zero character; a field without one is
// returned whole. The payload must be known to cover offset + chars * 2 bytes, as the size checks
// before its callers ensure.
std::u16string PayloadText(const CNotice* notice, size_t offset, size_t chars)
{
    std::u16string text(chars, u'\0');
    std::memcpy(text.data(), notice->payload.data() + offset, chars * 2);
    return text.substr(0, text.find(u'\0'));
}

} // namespace

TEST_F(GcAuthTest, FriendListFromTheLogInAndAddedFriends)
{
    // Set before the log-in, because the list is sent as part of it.
    m_accounts.With(u"ann@example.org", [](RealmAccount& a) { a.friends = {u"Dan Ek"}; });
    Start(RealmAuthOptions());
    LogIn();
    // The list comes before the log-in's result and ends with message 19:
    // its count goes to the interface.
    const CNotice* count = nullptr;
    // Searches the whole record instead of calling WaitNotice: the count came before the log-in's
    // result, and LogIn has already moved m_taken past it.
    for (const CNotice& notice : s_notices)
        if (notice.code == GC_NOTIFY_FRIEND_COUNT)
            count = &notice;
    ASSERT_TRUE(count);
    EXPECT_EQ(Count(GC_NOTIFY_FRIEND_COUNT), 1u);
    EXPECT_EQ(PayloadWord(count, 0), 1u);
    ASSERT_EQ(GcApiGetFriendCount(), 1u);
    uint8_t id[16] = {};
    // The realm uses the name's own characters as the friend's id: six characters fill 12 bytes
    // and the rest stays zero.
    std::memcpy(id, u"Dan Ek", 12);
    GcFriend entry;
    ASSERT_TRUE(GcApiGetFriend(id, &entry));
    EXPECT_EQ(std::u16string(entry.name), u"Dan Ek");
    EXPECT_EQ(std::u16string(entry.text), u"hello");
    EXPECT_EQ(entry.value, 1u);
    // The shift binds before the or, so the packed value has 10 in its low 16 bits and 600 in the
    // high ones.
    EXPECT_EQ(entry.time, TimeFromDayMinute(10 | 600u << 16));

    // A friend request: the server adds the friend (message 18, whose id
    // reaches the interface) and then answers the request.
    GcApiFriendRequest(1, u"Fay Gil", u"");
    // Taken before the answer because the server sends it first; the other way round, the wait for
    // the answer would skip it.
    const CNotice* added = WaitNotice(GC_NOTIFY_FRIEND_ADDED);
    const CNotice* answered = WaitNotice(38);
    ASSERT_TRUE(added && answered);
    EXPECT_EQ(answered->Error(), 0u);
    ASSERT_EQ(added->payload.size(), 16u);
    uint8_t fay[16] = {};
    std::memcpy(fay, u"Fay Gil", 14);
    EXPECT_EQ(added->payload, std::string(reinterpret_cast<const char*>(fay), 16));
    EXPECT_TRUE(GcApiGetFriend(fay, &entry));
    EXPECT_EQ(GcApiGetFriendCount(), 2u);

    // A session's end forgets the list.
    GcApiLogout();
    EXPECT_EQ(GcApiGetFriendCount(), 0u);
    EXPECT_FALSE(GcApiGetFriend(id, &entry));
}

TEST_F(GcAuthTest, StoreAccountPhoneAndPriceForms)
{
    Start(RealmAuthOptions());
    LogIn();
    // The requests are queued at once and answered one after the other.
    const std::u16string question(300, u'q');
    GcStoreBilling billing = {1990,
                              4,
                              12,
                              1,
                              0,
                              u"annbuy",
                              u"pw12345",
                              question.c_str(),
                              u"blue",
                              u"Ann",
                              u"Bell",
                              u"1 Road",
                              u"",
                              u"Town",
                              u"CA",
                              u"",
                              u"US",
                              u"",
                              u"90210",
                              u"555 0100",
                              u"ann@example.org"};
    GcApiStoreSetBilling(billing);
    GcApiStoreLogin(u"annbuy", u"wrong");
    GcApiStoreLogin(u"annbuy", u"pw12345");
    GcApiStoreOpenNoAccount();
    GcApiStorePhoneQuery(5, 1);
    GcApiStorePhonePay(5, 1, 1, u"0123456789");
    const uint32_t ids[3] = {11, 12, 13}, quantities[3] = {1, 2, 3};
    GcApiStoreQueryPrices(3, ids, quantities);

    // The billing request and both store log-ins report under the same code, so only their order
    // tells the three apart.
    const CNotice* created = WaitNotice(GC_NOTIFY_STORE_VALUE);
    const CNotice* refused = WaitNotice(GC_NOTIFY_STORE_VALUE);
    const CNotice* accepted = WaitNotice(GC_NOTIFY_STORE_VALUE);
    ASSERT_TRUE(created && refused && accepted);
    EXPECT_EQ(created->payload.size(), 8u);
    EXPECT_EQ(created->Error(), 0u);
    // On success the second word returns the billing's first value, 1990.
    EXPECT_EQ(PayloadWord(created, 4), 1990u);
    EXPECT_EQ(refused->Error(), 2u);
    EXPECT_EQ(accepted->Error(), 0u);
    EXPECT_EQ(PayloadWord(accepted, 4), 1u);
    m_accounts.With(u"ann@example.org", [&](RealmAccount& a) {
        // The billing has 5 numbers followed by 16 texts, counted from 0: the question is text 2,
        // the state 9 and the address 15. The ASSERT guards these indexes.
        ASSERT_EQ(a.billing.size(), 16u);
        EXPECT_EQ(a.billing[2], question.substr(0, 255)); // cut to its field
        EXPECT_EQ(a.billing[9], u"CA");
        EXPECT_EQ(a.billing[15], u"ann@example.org");
    });

    const CNotice* store = WaitNotice(GC_NOTIFY_STORE);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Error(), 0u);
    EXPECT_EQ(PayloadWord(store, 12), 3u); // rows
    bool secondForm = false;
    // Both ways of opening the store end in the same notice, so only the server's messages show
    // that the form without an account was used.
    for (const auto& m : m_auth->Messages())
        secondForm |= m.id == GC_AUTH_SEND_STORE_OPEN_NO_ACCOUNT;
    EXPECT_TRUE(secondForm);

    const CNotice* info = WaitNotice(GC_NOTIFY_PHONE_INFO);
    ASSERT_TRUE(info);
    // Three words take 12 bytes, then come texts of 4, 20 and 16 characters: 12 + 8 + 40 + 32 =
    // 92. The reads below rely on this layout.
    ASSERT_EQ(info->payload.size(), 92u);
    EXPECT_EQ(info->Error(), 0u);
    EXPECT_EQ(PayloadWord(info, 4), 1u); // the store's currency
    EXPECT_EQ(PayloadFloat(info, 8), 0.5f);
    EXPECT_EQ(PayloadText(info, 12, 4), u"GB");
    EXPECT_EQ(PayloadText(info, 20, 20), u"Text line service");
    EXPECT_EQ(PayloadText(info, 60, 16), u"Per message");

    // Payment and prices: five amounts, the third of them negated; the
    // second value only for the payment.
    const CNotice* paid = WaitNotice(GC_NOTIFY_PHONE_PAY);
    const CNotice* prices = WaitNotice(GC_NOTIFY_PRICES);
    ASSERT_TRUE(paid && prices);
    // Four words and five amounts: 16 + 20 = 36.
    ASSERT_EQ(paid->payload.size(), 36u);
    // The same 36 bytes, a count, then two arrays with room for 16 words each: 36 + 4 + 64 + 64 =
    // 168. The arrays therefore start at 40 and 104 however many entries are used.
    ASSERT_EQ(prices->payload.size(), 168u);
    EXPECT_EQ(paid->Error(), 0u);
    EXPECT_EQ(PayloadWord(paid, 4), 5u);
    EXPECT_EQ(PayloadWord(paid, 8), 2u);
    EXPECT_EQ(prices->Error(), 0u);
    EXPECT_EQ(PayloadWord(prices, 8), 0u);
    const float amounts[5] = {1.5f, 2.5f, -3.5f, 4.5f, 5.5f};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(PayloadFloat(paid, 16 + 4 * i), amounts[i]) << i;
        EXPECT_EQ(PayloadFloat(prices, 16 + 4 * i), amounts[i]) << i;
    }
    EXPECT_EQ(PayloadWord(prices, 36), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(PayloadWord(prices, 40 + 4 * i), ids[i]);
        // The realm prices an item at ten times its quantity, so 1, 2 and 3 give 10, 20 and 30;
        // values in the wrong order would show.
        EXPECT_EQ(PayloadWord(prices, 104 + 4 * i), quantities[i] * 10);
    }
    for (const auto& m : m_auth->Messages()) {
        if (m.id == GC_AUTH_SEND_PHONE_PAY) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                          GcAuthRecordField(true, m.record.data(), 4))),
                      u"0123456789");
        }
    }
}

TEST_F(GcAuthTest, APasswordCutToItsFieldLeavesNoTailInFreedMemory)
{
    Start(RealmAuthOptions());
    LogIn();
    // The field holds 15 characters: the rest is never copied.
    static const char16_t PASSWORD[] = u"pw12345abcdefghZt9tailmarkerK";
    // The marker lies past the cut: the 15 characters kept are pw12345abcdefgh. The scan starts
    // after the log-in, so it covers the store request alone.
    FreedScanStart({u"tailmarker"});
    GcApiStoreLogin(u"annbuy", PASSWORD);
    ASSERT_TRUE(WaitNotice(GC_NOTIFY_STORE_VALUE));
    // Stopped before the check for hooks, so that a skipped test does not leave the scan running.
    const unsigned freed = FreedScanStop();
    if (!FreedScanAvailable())
        GTEST_SKIP() << "no allocation hooks to watch the freed copies";
    EXPECT_EQ(freed, 0u) << "a freed block held the password's tail";
}

TEST_F(GcAuthTest, APriceListOfUnequalHalvesEndsTheConnection)
{
    RealmAuthOptions options;
    options.unevenPriceList = true;
    Start(options);
    LogIn();
    const uint32_t ids[2] = {11, 12}, quantities[2] = {1, 2};
    GcApiStoreQueryPrices(2, ids, quantities);
    const CNotice* prices = WaitNotice(GC_NOTIFY_PRICES);
    ASSERT_TRUE(prices);
    EXPECT_TRUE(GcAuthTestConnectionLost(prices->Error())) << prices->Error();
    // A later request connects again. One made while the ended connection
    // is still being taken down ends with the connection layer's error.
    uint32_t error = uint32_t(GC_AUTH_ERROR_CONNECT);
    // Only the connection layer's error is worth another try. Success or a different error ends
    // the loop, and the check after it then decides.
    for (unsigned attempt = 0; attempt < 50 && error == uint32_t(GC_AUTH_ERROR_CONNECT); ++attempt) {
        // A failed ASSERT in the helper would leave the old error in place and keep the loop
        // going; this ends the test instead.
        ASSERT_NO_FATAL_FAILURE(LogInWithError(&error));
        if (error)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(error, 0u);
    // One session before the bad price list and one after it; the attempts that failed to connect
    // must not count.
    EXPECT_EQ(m_auth->Sessions(), 2u);
}

TEST(GcAuthFields, VariableAreasReportTheBytesInUse)
{
    // Both codes of the variable area: three 4-byte elements of at most
    // eight, then a word after the full-size area.
    for (unsigned type : {MSG_FIELD_VAR_BYTES, MSG_FIELD_VAR_BYTES_B}) {
        // Describes a record of an id, a count of at most 8, the variable area and a 4-byte
        // integer. Fields are numbered after the id, so the area is field 1 and the integer field
        // 2.
        const uint32_t cmds[] = {99, MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, 8), MSG_FIELD(type, 0, 0),
                                 MSG_FIELD(MSG_FIELD_INT, 0, 4)};
        const MsgSendRow row = {cmds, 4};
        // 11 words: the id at 0, the count 3 at 1, the area at 2 to 9 and the integer at 10.
        uint32_t record[1 + 1 + 8 + 1] = {99, 3};
        record[10] = 0x1234;
        unsigned bytes = 0;
        EXPECT_EQ(GcAuthRowField(row, record, 1, &bytes),
                  reinterpret_cast<const uint8_t*>(record + 2));
        // The count decides, not the room: 3 elements of 4 bytes are 12, although the area holds
        // 32.
        EXPECT_EQ(bytes, 12u) << type;
        const uint8_t* word = GcAuthRowField(row, record, 2, &bytes);
        // The area keeps its full width whatever the count, so the next field is at word 2 + 8 =
        // 10 and not right after the third element.
        EXPECT_EQ(word, reinterpret_cast<const uint8_t*>(record + 10));
        EXPECT_EQ(bytes, 4u);
    }
}

// The realm launcher's notices file: one notice a line, in order; a line
// that names no notice is refused with its number.
TEST(RealmAuthNoticesFile, LinesBecomeTheNoticesTheLogInServerPushes)
{
    std::vector<RealmAuthNotice> notices;
    std::string error;
    ASSERT_TRUE(RealmAuthParseNotices("# a friend logs in\n"
                                      "friend 2 Ann\n"
                                      "status 1 Ann Äsa_Brightwater\n"
                                      "\n"
                                      "whisper Bo  see you in town\n"
                                      "server 7 3 The realm restarts soon\n",
                                      &notices, &error))
        << error;
    // Six lines give four notices: the comment and the empty line are passed over without an
    // error.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].id, 10u);
    EXPECT_EQ(notices[0].values[0], 2u);
    EXPECT_EQ(notices[0].texts[0], u"Ann");
    EXPECT_EQ(notices[1].id, 11u);
    EXPECT_EQ(notices[1].texts[1], u"Äsa_Brightwater");
    // The text runs to the end of the line with its inner spaces, while the two spaces before it
    // are dropped.
    EXPECT_EQ(notices[2].texts[1], u"see you in town");
    EXPECT_EQ(notices[3].values[1], 3u);
    EXPECT_EQ(notices[3].texts[0], u"The realm restarts soon");
    // In turn: a word where a number belongs, a missing second text, a whisper without a message,
    // and an unknown kind.
    for (const char* bad : {"friend two Ann\n", "status 1 Ann\n", "whisper Bo\n", "shout hi\n"}) {
        notices.clear();
        // A valid line goes first, so the number in the error must come from counting lines and
        // cannot simply be 1.
        EXPECT_FALSE(RealmAuthParseNotices(std::string("friend 1 Cy\n") + bad, &notices, &error))
            << bad;
        // rfind from position 0 can match only at the start, so the message must begin with the
        // line's number.
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}
