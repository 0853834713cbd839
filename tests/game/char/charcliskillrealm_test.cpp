// The skill bar and the attributes over a real game connection: the test
// realm's game server plays a script, the client's message layer decodes it
// on the client's event context, and the player's skill uses reach the
// server with their pending uses; bad values are dropped and the connection
// stays up.
#include "game/char/charcliattrib.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/char/cli/charmsg.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/event/evtint.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

const unsigned SKILLREALM_WAIT_MS = 20000;

void SkillrealmOnStart(const EventHdr*, const void*) {}

class CharCliSkillRealm : public testing::Test
{
  protected:
    void SetUp() override
    {
        static bool s_registered;
        if (!s_registered) {
            s_registered = true;
            GcGameChannelRegister();
        }
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, SkillrealmOnStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        GcSrvInit();
        GcGameSetAgentConnectionProc(AgentSetConnection);
        CharCliInit();
        CharCliSkillReset();
        CharCliAttribReset();
        AgentSetWorldRect(-4000, -4000, 4000, 4000);
    }
    void TearDown() override
    {
        AgentClearAll(true);
        CharCliSkillReset();
        CharCliAttribReset();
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
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(SKILLREALM_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Connect(unsigned port)
    {
        GcConnInit(port);
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, port);
        uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
        GcGameConnect(0x99, &address, sizeof(handOff), handOff);
    }
    // The fields of the client's messages of an id that reached the server.
    std::vector<std::vector<uint32_t>> Received(CRealmGameServer& server, unsigned id)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const CRealmGameServer::Message& m : server.Messages())
            if (m.id == id) {
                std::vector<uint32_t> words(m.record.size() / 4);
                std::memcpy(words.data(), m.record.data(), words.size() * 4);
                out.emplace_back(words.begin() + 1, words.end());
            }
        return out;
    }
    EventContext* m_context = nullptr;
};

} // namespace

// A skill of type 3 goes as 0x44, one of type 14 as 0x25, each with its
// pending use, which the server's 0xe1 then releases; the script's bad
// values change nothing and the last message still arrives.
TEST_F(CharCliSkillRealm, SkillUsesReachTheServerAndBadValuesAreDropped)
{
    RealmGameOptions options;
    std::string error;
    ASSERT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/char-skill-use.txt",
                                &options.script, &error))
        << error;
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    Connect(server.Port());
    ASSERT_TRUE(StepUntil([] {
        uint32_t skill, copy;
        CharCliSkillBarGetSlot(1, 1, &skill, &copy);
        return skill == 29 && CharCliAgentGetControlled() == 1 && AgentIsValid(1);
    }));
    // On an outpost nothing is sent.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    EXPECT_EQ(CharCliSkillUse(1, 0, 0, 0), int(MISSION_MAP_OUTPOST));
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    ASSERT_EQ(CharCliSkillUse(1, 0, 1, 0), 0);
    EXPECT_TRUE(CharCliSkillBarIsPending(1, 0));
    ASSERT_TRUE(StepUntil([&] { return !Received(server, CHAR_MSG_SKILL_USE).empty(); }));
    EXPECT_EQ(Received(server, CHAR_MSG_SKILL_USE)[0], (std::vector<uint32_t>{8, 0, 1, 0}));
    ASSERT_TRUE(StepUntil([] { return !CharCliSkillBarIsPending(1, 0); }));

    ASSERT_EQ(CharCliSkillUse(1, 1, 1, 1), 0);
    EXPECT_TRUE(CharCliSkillBarIsPending(1, 1));
    ASSERT_TRUE(StepUntil([&] { return !Received(server, CHAR_MSG_SKILL_USE_ALT).empty(); }));
    EXPECT_EQ(Received(server, CHAR_MSG_SKILL_USE_ALT)[0], (std::vector<uint32_t>{29, 0, 1, 1}));

    ASSERT_TRUE(StepUntil([] { return CharCliAttribGetLevel(1) == 17; }));
    EXPECT_FALSE(CharCliSkillBarIsPending(1, 1));
    uint32_t skill, copy;
    CharCliSkillBarGetSlot(1, 0, &skill, &copy);
    EXPECT_EQ(skill, 8u);
    EXPECT_EQ(CharCliSkillInvGetCopies(12), 0u);
    EXPECT_EQ(CharCliSkillInvGetCopies(13), 0u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(1), 10u);
    EXPECT_EQ(CharCliAttribGet(1, 27)->baseValue, 7u);
    EXPECT_TRUE(GcApiGetGameConnection());
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
}
