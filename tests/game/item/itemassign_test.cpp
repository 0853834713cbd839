// Assignment timers on the agent world's clock, items taken, and the seconds
// of the server's message held within the range the rounding accepts.
#include "game/item/itemassign.h"
#include "tests/game/item/itemtest.h"

#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"

#include <cmath>
#include <limits>

namespace {

TEST(ItemAssignMs, SecondsAreClampedAndRounded)
{
    const struct
    {
        float seconds;
        uint32_t ms;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-1.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {0.0f, 0},
        {1.0f, 1000},
        {0.0016f, 2},
        {4194.0f, 4194000},
        {1e9f, 4194000},
        {std::numeric_limits<float>::infinity(), 4194000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemCliAssignMs(c.seconds), c.ms) << c.seconds;
}

// The server's clock moves the agent world's on.
void ItemassignAdvance(uint32_t ms)
{
    const AgentMsgTime time = {AGENT_MSG_TIME, ms};
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == AGENT_MSG_TIME)
            row.dispatch(&time, nullptr);
    AgentAdvanceTime(ms);
}

class ItemAssignTest : public ItemTest
{
  protected:
    void TearDown() override
    {
        ItemCliAssignReset();
        ItemTest::TearDown();
    }
};

TEST_F(ItemAssignTest, AssignmentEndsOnTheWorldClock)
{
    Define(5, 2);
    // Zero seconds (and NaN) end at once, leaving no timer behind.
    ItemCliAssign(5, 7, 0.0f);
    EXPECT_FALSE(ItemCliIsAssigned(5));
    ItemCliAssign(5, 7, std::nanf(""));
    EXPECT_FALSE(ItemCliIsAssigned(5));

    ItemCliAssign(5, 7, 2.0f);
    EXPECT_TRUE(ItemCliIsAssigned(5));
    ItemassignAdvance(1999);
    EXPECT_TRUE(ItemCliIsAssigned(5));
    ItemassignAdvance(1);
    EXPECT_FALSE(ItemCliIsAssigned(5));

    // A reassignment replaces the running one: only its duration counts.
    ItemCliAssign(5, 7, 5.0f);
    ItemassignAdvance(1000);
    ItemCliAssign(5, 8, 1.0f);
    ItemassignAdvance(1000);
    EXPECT_FALSE(ItemCliIsAssigned(5));
    ItemassignAdvance(5000);
    EXPECT_FALSE(ItemCliIsAssigned(5));

    // A long assignment is held at the longest one; an unassignment ends it
    // without firing.
    ItemCliAssign(5, 7, 1e9f);
    ItemassignAdvance(ITEM_ASSIGN_SECONDS_MAX * 1000 - 1);
    EXPECT_TRUE(ItemCliIsAssigned(5));
    ItemCliUnassign(5);
    EXPECT_FALSE(ItemCliIsAssigned(5));
    ItemassignAdvance(10);
}

TEST_F(ItemAssignTest, TakenItemsAndUnknownIds)
{
    Define(6, 2, ITEM_FLAG_NO_GLOW | 0x1);
    ItemCliAssign(6, 3, 10.0f);
    ItemCliItemTaken(6, 0);
    EXPECT_FALSE(ItemCliIsAssigned(6));
    EXPECT_EQ(ItemCliGetData(6)->flags, 0x1u);
    // Ids that name no item are dropped.
    ItemCliAssign(0xFFFFFFF0, 1, 1.0f);
    ItemCliItemTaken(0xFFFFFFF0, 0);
    ItemCliUnassign(0xFFFFFFF0);
    EXPECT_FALSE(ItemCliIsAssigned(0xFFFFFFF0));
    // A defined item without details cannot be assigned.
    ItemCliDefinition def;
    def.itemId = 7;
    def.fileId = 0x107;
    def.type = 2;
    ASSERT_TRUE(ItemCliDefine(def, nullptr, false));
    ItemCliAssign(7, 1, 1.0f);
    EXPECT_FALSE(ItemCliIsAssigned(7));
}

} // namespace
