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
#include "game/agentview/avrecord.h"
#include "engine/event/evtint.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

const unsigned SKILLREALM_WAIT_MS = 20000;

void SkillrealmOnStart(const EventHdr*, const void*) {}

class CharCliSkillRealm : public testing::Test
{
  protected:
    // The game channel's tables for the suite, taken out after it so that a
    // later suite in the binary can register them again.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }
    void SetUp() override
    {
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
            // The character view's queue (adrenaline is shown after it).
            AvRecordRunCallbacks();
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
    // Plays a script of the realm's scripts until the 0x39 at its end.
    bool Play(const char* script, CRealmGameServer** server)
    {
        RealmGameOptions options;
        std::string error;
        if (!RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + script, &options.script,
                             &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        m_server = std::make_unique<CRealmGameServer>(options);
        if (!m_server->Start())
            return false;
        *server = m_server.get();
        Connect(m_server->Port());
        return true;
    }
    EventContext* m_context = nullptr;
    std::unique_ptr<CRealmGameServer> m_server;
};

} // namespace

// A skill of type 3 goes as 0x44, one of type 14 as 0x25, each with its
// pending use, which the server's 0xe1 then releases; the script's bad
// values change nothing and the last message still arrives; the selection
// pair reaches the server as it was sent.
TEST_F(CharCliSkillRealm, SkillUsesReachTheServerAndBadValuesAreDropped)
{
    CRealmGameServer* played = nullptr;
    ASSERT_TRUE(Play("char-skill-use.txt", &played));
    CRealmGameServer& server = *played;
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

    // The selection's pair goes out as {manual target, automatic target}.
    ASSERT_EQ(CharCliSendTargetPair(1, 7), 0);
    ASSERT_TRUE(StepUntil([&] { return !Received(server, CHAR_MSG_SELECTION).empty(); }));
    EXPECT_EQ(Received(server, CHAR_MSG_SELECTION)[0], (std::vector<uint32_t>{1, 7}));
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
}

// The bar's examples played by the server: adrenaline gained up to each
// skill's most and spent, a recharge of 0 seconds ready, pending uses
// counted, a reload keeping each skill's state, a copy replaced on the
// controlled character's bar.
TEST_F(CharCliSkillRealm, TheServerDrivesTheBar)
{
    CRealmGameServer* server = nullptr;
    ASSERT_TRUE(Play("char-skill-bar.txt", &server));
    ASSERT_TRUE(StepUntil([] { return CharCliAttribGetLevel(1) == 17; }));
    const struct
    {
        unsigned slot;
        uint32_t skill, copy, adrenaline;
        bool recharging;
    } slots[] = {
        {0, 50, 0, 0, false}, {1, 60, 0, 0, false}, {2, 7, 0, 100, false},
        {3, 4, 0, 0, true},   {4, 8, 0, 0, false},
    };
    for (const auto& s : slots) {
        uint32_t skill, copy;
        CharCliSkillBarGetSlot(1, s.slot, &skill, &copy);
        EXPECT_EQ(skill, s.skill) << s.slot;
        EXPECT_EQ(copy, s.copy) << s.slot;
        EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, s.slot), s.adrenaline) << s.slot;
        EXPECT_EQ(CharCliSkillBarGetRecharge(1, s.slot) > 10000, s.recharging) << s.slot;
        EXPECT_FALSE(CharCliSkillBarIsDisabled(1, s.slot)) << s.slot;
        EXPECT_FALSE(CharCliSkillBarIsActive(1, s.slot)) << s.slot;
    }
    EXPECT_TRUE(CharCliSkillBarIsPending(2, 0));
    EXPECT_EQ(CharCliSkillInvGetCopies(50), 1u);
    EXPECT_EQ(CharCliSkillInvGetCopies(60), 1u);
    EXPECT_TRUE(GcApiGetGameConnection());
}

// The player's raises against the server's answers: rank 7 raised with 10
// points, 5 points while it is pending, its acknowledgement ending on the
// server's rank and points, and the freed sequences used again the last
// first.
TEST_F(CharCliSkillRealm, RaisesAreAcknowledgedInOrder)
{
    CRealmGameServer* server = nullptr;
    ASSERT_TRUE(Play("char-attrib.txt", &server));
    const auto rank = [](unsigned a) {
        const CharCliAttrib* entry = CharCliAttribGet(1, a);
        return entry ? entry->baseValue : 99;
    };
    ASSERT_TRUE(StepUntil([&] { return rank(27) == 7; }));
    CharCliAttribIncrease(1, 27);
    EXPECT_EQ(rank(27), 8u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(1), 1u);
    ASSERT_TRUE(StepUntil([] { return CharCliAttribGetPointsAvail(1) == 5; }));
    EXPECT_EQ(rank(27), 8u);
    CharCliAttribIncrease(1, 26);
    CharCliAttribIncrease(1, 26);
    EXPECT_EQ(CharCliAttribGetPointsAvail(1), 2u);
    ASSERT_TRUE(StepUntil([&] { return CharCliAttribGetPointsAvail(1) == 5 && !rank(26); }));
    CharCliAttribIncrease(1, 26);
    CharCliAttribIncrease(1, 26);
    ASSERT_TRUE(StepUntil([] { return CharCliAttribGetLevel(1) == 17; }));
    std::vector<uint32_t> sequences;
    for (const std::vector<uint32_t>& m : Received(*server, CHAR_MSG_ATTRIB_INCREASE))
        sequences.push_back(m[1]);
    EXPECT_EQ(sequences, (std::vector<uint32_t>{0, 0, 1, 1, 0}));
    EXPECT_TRUE(GcApiGetGameConnection());
}
