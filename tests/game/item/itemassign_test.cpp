// Assignment timers on the agent world's clock, items taken, and the seconds
// of the server's message held within the range the rounding accepts.
#include "game/item/itemassign.h"
#include "tests/game/item/itemtest.h"

#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// Agent messages handed to their handlers as the message layer does.
void ItemassignAgentMsg(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

// An item lying in the world: an agent of the item definition.
void ItemassignDrop(uint32_t agent, uint32_t itemId)
{
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.creationKey = itemId;
    m.agentDef = ITEM_AGENT_DEF;
    m.dx = 1;
    m.facing = 1;
    m.moveSpeed = 1;
    m.boundingRadiusBits = std::bit_cast<uint32_t>(20.0f);
    m.teamRadiusBits = m.boundingRadiusBits;
    m.pointTime = AgentGetTime();
    m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
    ItemassignAgentMsg(&m);
    ASSERT_TRUE(AgentIsValid(agent));
}

void ItemassignAgentGone(uint32_t agent)
{
    const AgentMsgAgent m = {AGENT_MSG_REMOVE, agent};
    ItemassignAgentMsg(&m);
}

class ItemAgentTest : public ItemAssignTest
{
  protected:
    void SetUp() override
    {
        ItemAssignTest::SetUp();
        AvRecordReset();
        AgentSetWorldRect(-3000, -3000, 3000, 3000);
    }
    void TearDown() override
    {
        AgentClearAll(true);
        AvRecordReset();
        ItemAssignTest::TearDown();
    }
};

// Whatever became of its item first, an item agent's view goes with it, so
// that a later view of the same id (a gadget's) finds none.
TEST_F(ItemAgentTest, AnItemsViewGoesWithItsAgent)
{
    const struct
    {
        const char* what;
        void (*change)(uint32_t itemId);
    } cases[] = {
        {"kept", [](uint32_t) {}},
        {"removed", [](uint32_t itemId) { ItemCliRemoveItem(itemId); }},
        {"redefined",
         [](uint32_t itemId) {
             ItemCliDefinition def;
             def.itemId = itemId;
             def.fileId = 0x200;
             def.type = 3;
             ASSERT_TRUE(ItemCliDefine(def, nullptr, true));
         }},
    };
    uint32_t agent = 30;
    for (const auto& c : cases) {
        Define(5, 2);
        ItemassignDrop(agent, 5);
        EXPECT_EQ(AvGetType(agent), AV_TYPE_ITEM) << c.what;
        c.change(5);
        ItemassignAgentGone(agent);
        EXPECT_EQ(AvGetType(agent), 0u) << c.what;
        AvCreateGadget(agent, 1);
        EXPECT_EQ(AvGetType(agent), AV_TYPE_GADGET) << c.what;
        AvRemoveGadget(agent);
        ItemCliRemoveItem(5);
        ++agent;
    }

    // Two agents of one item: each view goes with its own agent.
    Define(6, 2);
    ItemassignDrop(40, 6);
    ItemassignDrop(41, 6);
    EXPECT_EQ(ItemCliFindItem(6)->agentId, 41u);
    ItemassignAgentGone(41);
    EXPECT_EQ(AvGetType(41), 0u);
    EXPECT_EQ(AvGetType(40), AV_TYPE_ITEM);
    EXPECT_EQ(ItemCliFindItem(6)->agentId, 0u);
    ItemassignAgentGone(40);
    EXPECT_EQ(AvGetType(40), 0u);
}

// Message 0x167 hands the pair to the view: the item stays hidden until the
// agent's drop shows it.
TEST_F(ItemAgentTest, ARelayedItemWaitsForItsAgentsDrop)
{
    AvRecordClear();
    ItemCliAgentRelay(30, 7);
    const std::vector<std::string>& calls = AvRecordGet();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "AvItemHideUntilDropped 30 7"), calls.end());
}

} // namespace
