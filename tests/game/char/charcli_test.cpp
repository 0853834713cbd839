// The character client's tables and getters, fed the game server's records
// as the message layer hands them to the handlers.
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "tools/realm/realmchar.h"

#include "engine/agent/agentmsg.h"
#include "game/agentview/avrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void CharcliTestSend(const RealmStep& step)
{
    uint32_t id;
    std::memcpy(&id, step.bytes.data(), 4);
    for (const MsgRecvRow& row : CHAR_RECV_ROWS)
        if (row.cmds[0] == id) {
            EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1);
            return;
        }
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id) {
            EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1);
            return;
        }
    FAIL() << "no handler of " << id;
}

template <class T>
RealmStep CharcliTestRecord(const T& record)
{
    return {RealmStep::SEND, std::string(reinterpret_cast<const char*>(&record), sizeof(record))};
}

class CharCliApi : public testing::Test
{
  protected:
    void SetUp() override
    {
        AgentClearAll(false);
        CharCliInit();
        CharCliReset();
        AgentSetWorldRect(-3000, -3000, 3000, 3000);
    }
    void TearDown() override
    {
        AgentClearAll(true);
        CharCliReset();
    }
};

} // namespace

// A player id grows the table to hold it, the entries between stay empty;
// a name is found from player 1 on, never as player 0.
TEST_F(CharCliApi, PlayersGrowTheirTableAndAreFoundByName)
{
    CharcliTestSend(RealmStepCharPlayerName(9, u"Ann"));
    EXPECT_EQ(CharCliPlayerGetCount(), 10u);
    CharcliTestSend(RealmStepCharPlayerName(70, u"Zed"));
    EXPECT_EQ(CharCliPlayerGetCount(), 71u);
    for (uint32_t p = 10; p < 70; ++p) {
        EXPECT_EQ(CharCliPlayerGetAgent(p), 0u);
        EXPECT_EQ(CharCliPlayerGetRawName(p), nullptr);
    }
    CharcliTestSend(RealmStepCharPlayerName(0, u"Zed"));
    EXPECT_EQ(CharCliPlayerFindByName(u"Zed"), 70u);
    EXPECT_EQ(CharCliPlayerFindByName(u"zed"), 0u); // case-exact
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetRawName(9)), u"Ann");
    EXPECT_NE(CharCliPlayerGetName(9), nullptr);
    // Above the limit: refused, the table stays.
    CharcliTestSend(RealmStepCharPlayerName(CharCliGetPlayerIdLimit() + 1, u"Far"));
    EXPECT_EQ(CharCliPlayerGetCount(), 71u);
}

// 0xb0 moves a player between its linked players' sets, and nothing happens
// when the link is unchanged.
TEST_F(CharCliApi, PlayerLinksMoveBetweenSets)
{
    const auto link = [](uint32_t p, uint32_t q) {
        CharcliTestSend(CharcliTestRecord(CharMsgTwoValues{0xb0, p, q}));
    };
    link(2, 5);
    link(3, 5);
    CharCliLinkSet set = CharCliPlayerGetLinked(2);
    ASSERT_EQ(set.count, 2u);
    EXPECT_EQ(set.players[0], 2u);
    EXPECT_EQ(set.players[1], 3u);
    link(2, 6);
    set = CharCliPlayerGetLinked(3);
    ASSERT_EQ(set.count, 1u);
    EXPECT_EQ(set.players[0], 3u); // 2 left 5's set
    EXPECT_EQ(CharCliPlayerGetLinked(2).count, 1u);
    link(2, 6);
    EXPECT_EQ(CharCliPlayerGetLinked(2).count, 1u);
}

// A monster's composite base: the agent's override counts only when its most
// significant byte is set; an agent's empty name falls back to its class's.
TEST_F(CharCliApi, OverridesAndNamesOfAMonster)
{
    const uint32_t words[5] = {0, 0, 0x1234, 0, 0};
    CharcliTestSend(RealmStepCharMonsterClass(1, words, 0, 7, u"Wolf"));
    CharcliTestSend(RealmStepCharCreate(5, CHAR_CLASS_MONSTER_BASE + 1, 0, 0, 0, 0));
    AgentAdvanceTime(0);
    ASSERT_TRUE(AgentIsValid(5));
    const CharMsgAgentValue small = {0x99, 5, 0x00FFFFFF};
    CharcliTestSend(CharcliTestRecord(small));
    EXPECT_EQ(CharCliAgentGetCompositeBase(5), 0x1234u);
    const CharMsgAgentValue big = {0x99, 5, 0x01000000};
    CharcliTestSend(CharcliTestRecord(big));
    EXPECT_EQ(CharCliAgentGetCompositeBase(5), 0x01000000u);
    EXPECT_EQ(CharCliAgentGetLevel(5), 7u);
    // A hero's agent the server has not described yet has no level.
    EXPECT_EQ(CharCliAgentGetLevel(6), 0u);
    EXPECT_EQ(CharCliAgentGetLevel(4000), 0u);

    const std::u16string className = CharCliAgentGetName(5);
    CharMsgAgentName named = {0x9a, 5, {}};
    CharcliTestSend(CharcliTestRecord(named));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(5)), className);
    std::u16string(u"Rex").copy(named.name, 3);
    CharcliTestSend(CharcliTestRecord(named));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(5)), u"Rex");
}

// Calls into the character view for an agent that has none, or for agent 0,
// are logged and dropped; those the stored data stands in for go on.
TEST_F(CharCliApi, ViewCallsWithoutACharacterViewAreDropped)
{
    const uint32_t words[5] = {};
    CharcliTestSend(RealmStepCharMonsterClass(1, words, 0, 7, u"Wolf"));
    CharcliTestSend(RealmStepCharCreate(5, CHAR_CLASS_MONSTER_BASE + 1, 0, 0, 0, 0));
    AgentAdvanceTime(0);
    ASSERT_TRUE(AgentIsValid(5));
    AvRecordClear();
    for (uint32_t agent : {5u, 0u, 77u}) {
        CharcliTestSend(CharcliTestRecord(CharMsgAttackSpeed{0x35, agent, 1.5f, 0.5f}));
        CharcliTestSend(CharcliTestRecord(CharMsgProfessions{0xa5, agent, 2, 3}));
        CharcliTestSend(CharcliTestRecord(CharMsgAgentValue{0xef, agent, 4}));
        CharcliTestSend(CharcliTestRecord(CharMsgAgentValue{0xad, agent, 0}));
    }
    EXPECT_EQ(AvRecordGet(), (std::vector<std::string>{
                                 "AvCharSetAttackSpeed 5 1.500 0.500",
                                 "AvCharSetProfessions 5 2 3",
                                 "AvCharSetStatus 5 4",
                                 "AvCharRevertAppearance 5",
                                 "AvCharSetProfessions 77 2 3",
                                 "AvCharSetStatus 77 4",
                             }));
}
