// The realm's game server enters the player's character at the level
// character select shows, and follows the player's walking over a real game
// connection: the client's walking requests go out through the character
// messages, the server keeps the character's position and moves its own
// twin the same way, refuses a jump with a teleport, and answers a talk with
// a guard by walking the character there and sending the guard's line.
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/event/evtint.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const unsigned WALKREALM_WAIT_MS = 20000;

void WalkrealmOnStart(const EventHdr*, const void*) {}

// The agents' lines the character client reported.
std::vector<uint32_t> s_walkrealmSpeakers;

void WalkrealmOnUi(uint32_t msgId, const void* data, unsigned)
{
    if (msgId == 0x1000007f && data)
        s_walkrealmSpeakers.push_back(static_cast<const CharCliChatAgentUi*>(data)->agent);
}

class CharWalkRealm : public testing::Test
{
  protected:
    // The game channel's tables for the suite, taken out after it so that a
    // later suite in the binary can register them again.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }
    void SetUp() override
    {
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, WalkrealmOnStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        GcSrvInit();
        GcGameSetAgentConnectionProc(AgentSetConnection);
        CharCliInit();
        s_walkrealmSpeakers.clear();
        CharCliSetUiObserver(WalkrealmOnUi);
        AgentSetWorldRect(-4000, -4000, 4000, 4000);
    }
    void TearDown() override
    {
        CharCliSetUiObserver(nullptr);
        AgentClearAll(true);
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        GcConnShutdown();
        GcSrvShutdown();
        GcConnWaitIdle();
        GcGameSetAgentConnectionProc(nullptr);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }
    // Steps the client, its agents' clocks with real time, until done.
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(WALKREALM_WAIT_MS);
        uint32_t last = ExeTimeGetMs();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            const uint32_t now = ExeTimeGetMs();
            AgentAdvanceTime(now - last);
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    CRealmGameServer& Play()
    {
        RealmGameOptions options;
        std::string error;
        EXPECT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/char-walk-server.txt",
                                    &options.script, &error))
            << error;
        m_server = std::make_unique<CRealmGameServer>(options);
        EXPECT_TRUE(m_server->Start());
        GcConnInit(m_server->Port());
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, m_server->Port());
        uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
        GcGameConnect(0x99, &address, sizeof(handOff), handOff);
        return *m_server;
    }
    static float X(uint32_t agent)
    {
        float x, y;
        AgentGetPos(agent, &x, &y);
        return x;
    }
    static bool Moving(uint32_t agent)
    {
        float vx, vy;
        AgentGetVelocity(agent, &vx, &vy);
        return vx != 0 || vy != 0;
    }
    EventContext* m_context = nullptr;
    std::unique_ptr<CRealmGameServer> m_server;
};

} // namespace

// A walk east from where the server holds the character moves it (the
// server's twin walks and the client's follows); a claimed position 3,000
// units away at once is refused: the server's teleport puts the character
// back where the server holds it, short of the walk's end, and it stands.
TEST_F(CharWalkRealm, AWalkWithinTheSpeedIsFollowedAndAJumpIsCorrected)
{
    CRealmGameServer& server = Play();
    ASSERT_TRUE(StepUntil([] { return AgentIsValid(1) && AgentIsValid(2); }));
    EXPECT_EQ(X(1), 0.0f);

    CharMsgSendWalkDirection(10.0f, 0.0f, 0, 768.0f, 0.0f, 1);
    ASSERT_TRUE(StepUntil([] { return X(1) > 50.0f; })) << X(1);
    EXPECT_TRUE(Moving(1));

    CharMsgSendWalkDirection(3000.0f, 0.0f, 0, 768.0f, 0.0f, 1);
    ASSERT_TRUE(StepUntil([&] {
        unsigned walks = 0;
        for (const CRealmGameServer::Message& m : server.Messages())
            walks += m.id == CHAR_MSG_WALK_DIRECTION;
        return walks == 2;
    }));
    ASSERT_TRUE(StepUntil([] { return !Moving(1); })) << X(1);
    const float corrected = X(1);
    EXPECT_GT(corrected, 50.0f);
    EXPECT_LT(corrected, 700.0f) << "the walk went on to its end";
}

// A talk with the guard walks the character up to it and brings the
// guard's line.
TEST_F(CharWalkRealm, ATalkWalksToTheGuardAndTheGuardAnswers)
{
    Play();
    ASSERT_TRUE(StepUntil([] { return AgentIsValid(1) && AgentIsValid(2); }));
    CharMsgSend31(2);
    ASSERT_TRUE(StepUntil([] { return !s_walkrealmSpeakers.empty(); }));
    EXPECT_EQ(s_walkrealmSpeakers[0], 2u);
    ASSERT_TRUE(StepUntil([] {
        float x, y;
        AgentGetPos(1, &x, &y);
        return !Moving(1) && std::hypot(600.0f - x, 300.0f - y) < 150.0f;
    })) << X(1);
}

// The script creates the player's character without a word of its level:
// the server follows the creation with it, so the character, its level
// stat and its experience agree with character select; the guard keeps its
// own.
TEST_F(CharWalkRealm, TheCharacterEntersAtTheLevelCharacterSelectShows)
{
    Play();
    const uint32_t level = RealmCharacterLevel(0);
    ASSERT_TRUE(StepUntil([&] { return CharCliGetStat(9) == level && AgentIsValid(2); }));
    EXPECT_EQ(CharCliAgentGetLevel(1), level);
    // The experience lies inside that level, past its start: level n + 1
    // begins at the n-th threshold of the experience table.
    uint32_t passed = 0;
    float fraction = 0;
    CharCliExperienceToLevel(CharCliGetStat(0), &passed, &fraction);
    EXPECT_EQ(passed + 1, level);
    EXPECT_GT(fraction, 0.0f);
    EXPECT_NE(CharCliAgentGetLevel(2), level);
}
