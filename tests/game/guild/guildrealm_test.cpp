// The guild and trade clients against the test realm's game server on
// loopback: the realm's guild scripts build the guild state, the player's
// requests reach the server and its answers come back; bad guild messages
// are dropped with the connection up; a trade runs through the trade
// script with one request pending at a time.
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
#include "game/trade/tradecli.h"
#include "tests/game/ui/uiprefenv.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the guild and trade client calls against an auth server and a game server that the fixture
// starts itself. Connect loads the scripts, starts both servers, logs a character in and travels;
// after that a test issues requests and calls StepUntil, which steps the client's event context
// until a condition holds. The observers of both clients append to one shared list, and most
// conditions search it. Connect has to succeed before anything else in a test, because the helpers
// read the game server it creates. The constant bounds each single wait, not a whole test.
const unsigned GUILDREALM_WAIT_MS = 30000;

struct CGuildrealmUi
{
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const CGuildrealmUi&) const = default;
};
// Shared by both observers, which are plain functions with no context argument. It is emptied in
// SetUp and only grows during a test, so a wait can be met by a message that came earlier. That is
// why the requests whose results are awaited carry different numbers.
std::vector<CGuildrealmUi> s_guildrealmUi;

void GuildrealmOnUi(uint32_t msgId, const uint32_t* values, unsigned count)
{
    // Copies the words, so an entry does not depend on the caller's buffer after the observer
    // returns. A count of 0 gives an empty vector, which is what a search for {} matches.
    s_guildrealmUi.push_back({msgId, std::vector<uint32_t>(values, values + count)});
}

// Matches the whole payload, length included: a recorded {101, 0} is not found by {101}. The
// position in the list does not matter, so this says nothing about the order of messages.
bool GuildrealmSawUi(uint32_t msgId, const std::vector<uint32_t>& words)
{
    for (const CGuildrealmUi& ui : s_guildrealmUi)
        if (ui.id == msgId && ui.words == words)
            return true;
    return false;
}

class GuildRealmTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        s_guildrealmUi.clear();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        GuildCliSetUiObserver(GuildrealmOnUi);
        TradeCliSetUiObserver(GuildrealmOnUi);
        MissionCliRegisterEvents();
    }

    // The observers go before the connection is closed, so closing cannot add entries to the list.
    // The client closes before the servers it talks to are destroyed. Resetting a null server does
    // nothing, so this also works after Connect stopped early.
    void TearDown() override
    {
        MissionCliShutdown();
        GuildCliSetUiObserver(nullptr);
        TradeCliSetUiObserver(nullptr);
        GcApiClose();
        m_game.reset();
        m_auth.reset();
        m_env.TearDown();
    }

    // Logs in, travels and steps until the game connection is up; the game
    // server plays the scripts in order.
    void Connect(std::initializer_list<const char*> scripts)
    {
        std::vector<RealmStep> script;
        for (const char* name : scripts) {
            std::vector<RealmStep> steps;
            std::string error;
            ASSERT_TRUE(
                RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + name, &steps, &error))
                << error;
            // Appends each file's steps in the order of the names, so several files play as one
            // continuous script.
            script.insert(script.end(), steps.begin(), steps.end());
        }
        // Both servers have to listen on the same port number, each at its own loopback address.
        // The auth server starts first and the game server asks for that number; if it cannot
        // start there, m_game goes back to null and the next round begins with a new auth server.
        // After 20 failed rounds the assertion below the loop ends Connect.
        for (int attempt = 0; attempt < 20 && !m_game; ++attempt) {
            RealmAuthOptions options;
            options.ip = 0x7F000003;
            m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
            ASSERT_TRUE(m_auth->Start());
            RealmGameOptions gameOptions;
            gameOptions.ip = 0x7F000004;
            gameOptions.port = m_auth->Port();
            gameOptions.script = script;
            m_game = std::make_unique<CRealmGameServer>(gameOptions);
            if (!m_game->Start())
                m_game.reset();
        }
        ASSERT_TRUE(m_game);
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000004, m_game->Port());
        // Can only be set once the game server is up, and has to be set before the login and
        // travel that lead the client there.
        m_auth->SetGameAddress(address);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        GuildCliRegisterTables();
        TradeCliRegisterTables();
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        // The portal login fills in userId, which the token is then issued for; the client logs in
        // with that pair instead of the account's password.
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected() && GcApiGetCharacterCount(); }));
        const uint8_t key[16] = {0xa1, 0xa2};
        MissionCliSetCharKey(key);
        MissionCliSetCharName(u"Ann Bell");
        RedirectMission(1, 0, -3, 0, uint32_t(-1));
        // A connection object can exist while the connect is still pending, so both conditions are
        // needed.
        ASSERT_TRUE(
            StepUntil([] { return GcApiGetGameConnection() && !GcGameIsConnectPending(); }));
        // The connect answer forgets the own guild: the guild scripts start
        // once it was handled, when the player's 0xb9 arrives.
        ASSERT_TRUE(StepUntil([] { return MissionCliIsConnected(); }));
        EXPECT_TRUE(GuildCliRequestB9(1));
    }

    // Tests the condition before the deadline, so one that already holds returns true without a
    // step, and one met by the last step still counts even if time ran out meanwhile. Returns
    // false on timeout and leaves the failure to the caller's assertion.
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(GUILDREALM_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_env.Context(), ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Returns copies of the records with this message id, in the order the server lists them.
    // Needs a running m_game.
    std::vector<std::string> GameReceived(unsigned id)
    {
        std::vector<std::string> out;
        for (const CRealmGameServer::Message& m : m_game->Messages())
            if (m.id == id)
                out.push_back(m.record);
        return out;
    }

    // Reads a 32-bit word counted from the start of the record: index 1 covers bytes 4 to 7. A
    // record too short for it gives 0, so a check for a nonzero value fails instead of reading
    // past the end. The copy avoids any alignment demand on the string's data.
    static uint32_t Word(const std::string& record, unsigned index)
    {
        uint32_t value = 0;
        if (record.size() >= (index + 1) * 4)
            std::memcpy(&value, record.data() + index * 4, 4);
        return value;
    }

    CUiPrefEnv m_env;
    CRealmAccounts m_accounts;
    // Declared after m_accounts, which it is given a pointer to, so the accounts outlive it on
    // destruction.
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_game;
};

} // namespace

TEST_F(GuildRealmTest, AGuildExchangeBuildsTheGuildStateAndRequestsAreAnswered)
{
    Connect({"guild-exchange.txt"});
    // A fatal assertion inside Connect returns only from Connect. Without this check the test
    // would carry on with a null game server.
    if (HasFatalFailure())
        return;
    // The state checks that follow do no further stepping, so they rely on the script having
    // delivered everything they read before this message.
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(GUILD_UI_MSG_DE, {}); }));

    // Records, the own guild and its values.
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 5u);
    EXPECT_EQ(std::u16string(GuildCliGetPlayerName()), u"Ann Bell");
    EXPECT_EQ(std::u16string(GuildCliGetName(0)), u"Tallow Keepers");
    EXPECT_EQ(GuildCliGetTerritory(0), 2u);
    EXPECT_EQ(GuildCliGetHallMapId(), 250u);
    EXPECT_EQ(GuildCliGetValue124(0), 11u);
    EXPECT_EQ(GuildCliGetValue40(0), 12u);
    EXPECT_EQ(GuildCliGetValue112(0), 13u);
    uint32_t faction = 0, points = 0;
    GuildCliGetFaction(0, &faction, &points);
    EXPECT_EQ(points, 600u);
    ASSERT_NE(GuildCliGetCape(7), nullptr); // status 20 since 0x125
    EXPECT_EQ(GuildCliGetCape(7)->trim, 13u);
    EXPECT_EQ(GuildCliGetMaxValue(), 9u);
    EXPECT_EQ(GuildCliIsLoaded(), 1u);
    EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"Raid at eight");

    // Alliance: Ember Wardens head it; the standing counts the head's
    // faction only (Ash Guard is of another).
    EXPECT_EQ(GuildCliGetAllianceHeadId(), 6u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_EQ(GuildCliIsAllied(7), 1u);
    // Overwrites both variables, so the 600 points read from the own guild earlier are gone; the
    // 200 is the alliance figure.
    GuildCliGetPlayerInfo(&faction, &points);
    EXPECT_EQ(faction, 1u);
    EXPECT_EQ(points, 200u);

    // Members: Dave got the parts staged before and after the first apply.
    EXPECT_EQ(GuildCliGetMemberCount(), 3u);
    EXPECT_EQ(GuildCliGetOfficerCount(), 3u);
    const GuildCliMember* dave = GuildCliGetMember(3);
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(std::u16string(dave->note), u"promoted");
    EXPECT_EQ(dave->rank, 4u);
    EXPECT_EQ(dave->online, 1u);
    EXPECT_EQ(std::u16string(GuildCliGetEvent(1)->text), u"Cleo promoted");

    // Invitations: the first was withdrawn; the guest invitation stays.
    EXPECT_EQ(GuildCliGetInvite(1), nullptr);
    // Invitation 2 keeps its number after invitation 1 is withdrawn.
    ASSERT_NE(GuildCliGetInvite(2), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetInvite(2)->guildName), u"Guest Hall");
    EXPECT_EQ(GuildCliGetInviteCount(2), 1u);

    // Locations, sorted by map id.
    ASSERT_NE(GuildCliFindLocation(100), nullptr);
    EXPECT_EQ(std::u16string(GuildCliFindLocation(100)->name), u"Tallow Keepers");
    EXPECT_EQ(GuildCliFindLocation(100)->side, 1u);
    EXPECT_EQ(GuildCliGetLocationListValue(), 3u);

    // Requests: a refused one sends nothing; the sent ones are answered.
    EXPECT_FALSE(GuildCliAcceptInvite(9, 100));
    // Checked without a step in between: the refusal is reported locally, under the request's own
    // number, before the call returns.
    EXPECT_TRUE(GuildrealmSawUi(GUILD_UI_MSG_RESULT, {100, GUILD_RESULT_NO_INVITE}));
    EXPECT_TRUE(GuildCliInvite(u"Gil Morrow", 1, 101));
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(GUILD_UI_MSG_RESULT, {101, 0}); }));
    EXPECT_TRUE(GuildCliInvite(u"Hal Brook", 2, 7003));
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(GUILD_UI_MSG_RESULT, {7003, 0}); }));
    EXPECT_TRUE(GuildCliSetMotd(u"Meet at the hall", 102));
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(GUILD_UI_MSG_RESULT, {102, 0}); }));
    // Each accepted invitation listed its player: a guest, an invited member.
    uint32_t rankOfGil = 0, rankOfHal = 0;
    uint32_t index = 0;
    // The index is a cursor that the call advances; a null result ends the walk.
    while (const GuildCliMember* member = GuildCliNextMember(&index)) {
        if (std::u16string(member->name) == u"Gil Morrow")
            rankOfGil = member->rank;
        if (std::u16string(member->name) == u"Hal Brook")
            rankOfHal = member->rank;
    }
    // Kind and rank do not share numbers: Gil was invited with kind 1 and is listed with rank 2,
    // Hal with kind 2 and rank 1. Both ranks start at 0, so a player missing from the list fails
    // here.
    EXPECT_EQ(rankOfGil, 2u);
    EXPECT_EQ(rankOfHal, 1u);
    const std::vector<std::string> invites = GameReceived(0xb3);
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(Word(invites[0], 1), 101u);
    // The name starts after two words, at byte 8, and is read up to its terminating zero.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(invites[0].data() + 8)),
              u"Gil Morrow");
    // The name field holds two characters per word, so the kind follows at 2 plus half its length.
    // With a field of 20 characters, for example, that would be index 12.
    EXPECT_EQ(Word(invites[0], 2 + GUILD_NAME_CHARS / 2), 1u); // the kind
    // Read only after later requests were answered, so an accept sent by the refused call would
    // have had time to arrive.
    EXPECT_TRUE(GameReceived(0xb4).empty());
}

TEST_F(GuildRealmTest, BadGuildMessagesAreDroppedAndTheConnectionStaysUp)
{
    Connect({"guild-bad.txt"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(StepUntil([] { return GuildCliIsLoaded() != 0; }));
    EXPECT_NE(GcApiGetGameConnection(), nullptr);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 3u);
    EXPECT_EQ(GuildCliGetName(9), nullptr);
    ASSERT_NE(GuildCliGetCape(7), nullptr); // stored with its trim drawn as none
    EXPECT_EQ(GuildCliGetCape(7)->trim, 0u);
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    EXPECT_EQ(GuildCliGetRankCount(2), 1u);
    EXPECT_EQ(GuildCliFindLocation(100), nullptr);
    EXPECT_EQ(GuildCliAllianceNext(nullptr)->guildId, 5u); // only the own entry
    // Passing null starts the walk and passing an entry asks for the one after it, so null here
    // means the list ends after one.
    EXPECT_EQ(GuildCliAllianceNext(GuildCliAllianceNext(nullptr)), nullptr);
    // A result code no table knows reaches the listeners under the
    // request's number; the connection stays up.
    EXPECT_TRUE(GuildCliRequestB9(301));
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(GUILD_UI_MSG_RESULT, {301, 200}); }));
    EXPECT_NE(GcApiGetGameConnection(), nullptr);
}

TEST_F(GuildRealmTest, ATradeRunsOneRequestAtATime)
{
    Connect({"trade-session.txt"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(TRADE_UI_MSG_OPENED, {0, 42}); }));
    ASSERT_TRUE(TradeCliAddItem(7, 3));
    // No step runs between the two calls, so the answer to the add cannot have been handled yet
    // and the refusal does not depend on timing.
    EXPECT_FALSE(TradeCliSubmitOffer(500)); // the add is pending
    ASSERT_TRUE(StepUntil([] { return !TradeCliIsRequestPending(); }));
    ASSERT_TRUE(TradeCliSubmitOffer(500));
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(TRADE_UI_MSG_PARTNER_COMPLETE, {1}); }));
    uint32_t gold = 0, count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 1000u);
    ASSERT_EQ(count, 1u);
    // The pointer leads into memory the test does not own, so the item is read before the next
    // step.
    EXPECT_EQ(items[0], (TradeCliItem{70, 2}));
    EXPECT_FALSE(GuildrealmSawUi(TRADE_UI_MSG_PARTNER_COMPLETE, {9})); // status 1: dropped
    // Reuses gold and count for the own offer; the item list is not wanted, so null is passed for
    // it.
    TradeCliGetOffer(&gold, &count, nullptr);
    EXPECT_EQ(gold, 500u);
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(TradeCliAccept());
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(TRADE_UI_MSG_ENDED, {}); }));

    // The partner's trade: the open is echoed, then cancelled by the server.
    ASSERT_TRUE(StepUntil([] { return GuildrealmSawUi(TRADE_UI_MSG_CANCELLED, {}); }));
    // The cancel shows up on the client and the echo in the server's list, so each needs its own
    // wait.
    ASSERT_TRUE(StepUntil([&] { return !GameReceived(0x0).empty(); }));
    const std::vector<std::string> echoed = GameReceived(0x0);
    // Exactly one open was sent over both trades, and its word 77 differs from the 42 of the
    // first, so the first was not echoed.
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(Word(echoed[0], 1), 77u);
    const std::vector<std::string> added = GameReceived(0x2);
    // One add reached the server, carrying the 7 and 3 passed to TradeCliAddItem.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Word(added[0], 1), 7u);
    EXPECT_EQ(Word(added[0], 2), 3u);
    // After the cancel, no trade flag and no pending request may be left over.
    EXPECT_EQ(TradeCliGetContext()->flags, 0u);
    EXPECT_FALSE(TradeCliIsRequestPending());
}
