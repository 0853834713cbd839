// The comm and account clients against the test realm's log-in and game
// servers on loopback: lines sent as 0x62 and cut to their field, the game
// server's 0x105 forwarding only kept slash commands to the log-in server,
// and the account scripts' features and notice.
#include "game/account/accountcli.h"
#include "game/comm/commcli.h"
#include "game/comm/commclireset.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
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

// Runs the client code against two servers started in the test itself. Connect starts a log-in
// server and a game server that plays a script of wait and send steps, then logs in and travels.
// StepUntil drives everything after that by stepping the client's event context until a condition
// holds or this limit passes. Results are read from two sides: the message lists the servers keep,
// and s_commrealmUi, where the account client's observer stores what it is told. The script's
// order matters, because its waits decide when the server answers.
const unsigned COMMREALM_WAIT_MS = 30000;

// One call of the observer. A feature fills words with its id, count and used; a notice fills
// text; another message leaves both empty.
struct CCommrealmUi
{
    uint32_t id;
    std::vector<uint32_t> words;
    std::u16string text;
};
std::vector<CCommrealmUi> s_commrealmUi;

// The type behind param depends on msgId, so it is cast only inside the matching branch. The
// values are copied into the record, which is read long after the call.
void CommrealmOnAccountUi(uint32_t msgId, const void* param)
{
    CCommrealmUi r{msgId, {}, {}};
    if (msgId == ACCOUNT_UI_MSG_FEATURE) {
        const auto* feature = static_cast<const AccountCliFeature*>(param);
        r.words = {feature->id, feature->count, feature->used};
    } else if (msgId == ACCOUNT_UI_MSG_NOTICE) {
        r.text = static_cast<const char16_t*>(param);
    }
    s_commrealmUi.push_back(r);
}

// A parse error is recorded with its message but does not stop the caller, which then goes on with
// the steps returned.
std::vector<RealmStep> CommrealmScript(const std::string& text)
{
    std::vector<RealmStep> steps;
    std::string error;
    EXPECT_TRUE(RealmScriptParse(text, &steps, &error)) << error;
    return steps;
}

std::vector<RealmStep> CommrealmScriptFile(const char* name)
{
    std::vector<RealmStep> steps;
    std::string error;
    EXPECT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + name, &steps, &error))
        << error;
    return steps;
}

class CommRealmTest : public testing::Test
{
  protected:
    // The record list is file-wide and outlives a test, so it is emptied before the observer that
    // fills it is set.
    void SetUp() override
    {
        m_env.SetUp();
        s_commrealmUi.clear();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        AccountCliSetUiObserver(CommrealmOnAccountUi);
        MissionCliRegisterEvents();
    }

    // The client shuts down first, so that GcApiClose runs while both servers still exist. The
    // game server then goes before the log-in server whose port it was given.
    void TearDown() override
    {
        MissionCliShutdown();
        AccountCliSetUiObserver(nullptr);
        GcApiClose();
        m_game.reset();
        m_auth.reset();
        m_env.TearDown();
        CommCliReset();
    }

    // Logs in, travels and steps until the game connection is up.
    void Connect(const std::vector<RealmStep>& script)
    {
        // The game server has to start on the same port number the log-in server got, but on its
        // own address. If that fails, both are made anew, up to 20 times.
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
        // The log-in server is told where the game server listens before the client logs in; the
        // client itself is given only the log-in server's host and port.
        m_auth->SetGameAddress(address);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        // The account and comm rows join the game channel before it is used.
        AccountCliRegisterTables();
        CommCliRegisterTables();
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        // PortalLogin fills userId, which IssueToken needs to fill token; the log-in then takes
        // both.
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected() && GcApiGetCharacterCount(); }));
        const uint8_t key[16] = {0xa1, 0xa2};
        MissionCliSetCharKey(key);
        MissionCliSetCharName(u"Ann Bell");
        RedirectMission(1, 0, -3, 0, uint32_t(-1));
        // A connection can exist while its connect is still pending, so both conditions are
        // tested.
        ASSERT_TRUE(
            StepUntil([] { return GcApiGetGameConnection() && !GcGameIsConnectPending(); }));
    }

    // The condition is tested before the clock, so one that already holds returns without a step,
    // and one met by the last step still counts.
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(COMMREALM_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_env.Context(), ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<std::string> GameReceived(unsigned id)
    {
        std::vector<std::string> out;
        for (const CRealmGameServer::Message& m : m_game->Messages())
            if (m.id == id)
                out.push_back(m.record);
        return out;
    }

    // The texts of the log-in server's message 17.
    std::vector<std::u16string> Forwarded()
    {
        // The text starts 4 bytes into the record and is read up to its terminating zero.
        std::vector<std::u16string> out;
        for (const CRealmAuthServer::Message& m : m_auth->Messages())
            if (m.id == 17)
                out.push_back(reinterpret_cast<const char16_t*>(m.record.data() + 4));
        return out;
    }

    CUiPrefEnv m_env;
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_game;
};

} // namespace

TEST_F(CommRealmTest, LinesGoOutCutAndOnlySlashCommandsAreForwarded)
{
    // Slots 1 (chat text), 16 (past the ring) and 5 (never sent) forward
    // nothing; slots 0 and 2 hold slash commands.
    // The 17th line takes slot 0 again; after CommCliClear slot 0 is empty
    // and the next line takes slot 1.
    Connect(CommrealmScript("wait 0x62\nwait 0x62\nwait 0x62\n"
                            "send 0x105 1\nsend 0x105 16\nsend 0x105 5\n"
                            "send 0x105 0\nsend 0x105 2\n"
                            "repeat 14\nwait 0x62\nend\nsend 0x105 0\n"
                            "wait 0x62\nsend 0x105 0\nsend 0x105 1\n"));
    // A failed ASSERT in Connect returns from Connect only, so the test has to stop itself here.
    if (HasFatalFailure())
        return;
    // The slash and 199 letters make 200 characters, more than the message field holds but kept
    // whole in the ring.
    const std::u16string longCommand = u"/" + std::u16string(199, u'x');
    CommCliSendText(u"/age", 7);
    CommCliSendText(u"meet me at the gate", 0);
    CommCliSendText(longCommand.c_str(), 0);

    ASSERT_TRUE(StepUntil([&] { return GameReceived(COMM_MSG_SEND_TEXT).size() == 3; }));
    const std::vector<std::string> sent = GameReceived(COMM_MSG_SEND_TEXT);
    CommMsgSendText first, third;
    ASSERT_EQ(sent[0].size(), sizeof(first));
    std::memcpy(&first, sent[0].data(), sizeof(first));
    std::memcpy(&third, sent[2].data(), sizeof(third));
    EXPECT_EQ(first.targetAgentId, 7u);
    EXPECT_EQ(std::u16string(first.text), u"/age");
    EXPECT_EQ(std::u16string(third.text), longCommand.substr(0, COMM_TEXT_CHARS - 1));

    // The kept copy is the whole line.
    ASSERT_TRUE(StepUntil([&] { return Forwarded().size() >= 2; }));
    // The script asks for slots 1, 16 and 5 before 0 and 2, so finding just these two texts shows
    // that the earlier requests added none.
    EXPECT_EQ(Forwarded(), (std::vector<std::u16string>{u"/age", longCommand}));

    for (int line = 4; line <= 16; ++line)
        CommCliSendText(u"/dance", 0);
    CommCliSendText(u"/seventeen", 0);
    ASSERT_TRUE(StepUntil([&] { return Forwarded().size() >= 3; }));
    EXPECT_EQ(Forwarded().back(), u"/seventeen");
    // Had slot 0 survived the clear, the script's next request for it would forward /seventeen a
    // second time.
    CommCliClear();
    CommCliSendText(u"/after", 0);
    ASSERT_TRUE(StepUntil([&] { return Forwarded().size() >= 4; }));
    EXPECT_EQ(Forwarded(),
              (std::vector<std::u16string>{u"/age", longCommand, u"/seventeen", u"/after"}));
}

TEST_F(CommRealmTest, AccountScriptsSetFeaturesAndShowTheNotice)
{
    std::vector<RealmStep> script = CommrealmScriptFile("account-features.txt");
    const std::vector<RealmStep> notice = CommrealmScriptFile("account-notice.txt");
    // The notice steps go last, so once the notice has been shown the features sent before it have
    // been handled.
    script.insert(script.end(), notice.begin(), notice.end());
    Connect(script);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(StepUntil(
        [] { return !s_commrealmUi.empty() && s_commrealmUi.back().id == ACCOUNT_UI_MSG_NOTICE; }));
    std::vector<std::vector<uint32_t>> features;
    for (const CCommrealmUi& r : s_commrealmUi)
        if (r.id == ACCOUNT_UI_MSG_FEATURE)
            features.push_back(r.words);
    EXPECT_EQ(features, (std::vector<std::vector<uint32_t>>{
                            {100, 2, 0}, {5, 3, 5}, {36, 4, 1}, {100, 5, 1}}));
    EXPECT_EQ(s_commrealmUi.back().text, u"Your account holds 2 extra storage panes.");
    // Feature 100 was sent twice and the later record replaces the first: count 5 less 1 used
    // leaves 4.
    EXPECT_EQ(AccountCliFeatureGetCount(100), 5u);
    EXPECT_EQ(AccountCliFeatureGetAvailable(100), 4u);
    EXPECT_EQ(AccountCliFeatureGetCount(5), 3u);
    EXPECT_EQ(AccountCliFeatureGetAvailable(5), 0u); // used above its count
    EXPECT_EQ(AccountCliFeatureGetCount(132), 0u);   // dropped
    EXPECT_EQ(AccountCliFeatureGetAvailable(7), 0u);

    // The features go with the game connection.
    MissionCliDisconnect();
    ASSERT_TRUE(StepUntil([] { return !GcApiGetGameConnection(); }));
    // Waited for separately, since the features may be dropped a step later than the connection.
    ASSERT_TRUE(StepUntil([] { return AccountCliFeatureGetCount(100) == 0; }));
}
