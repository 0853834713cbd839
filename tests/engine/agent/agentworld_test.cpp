// The agent worlds' bookkeeping: world rectangle and cells, the timer queues
// (their clocks across the 32-bit wrap) and the notification queue.
#include "tests/engine/agent/agenttest.h"

#include "engine/agent/agentint.h"

namespace {

class AgentWorldTest : public AgentTest
{
};

// A timer that records the times it fires at and leaves its queue.
class AgentworldTimer : public CAgentTimer
{
  public:
    explicit AgentworldTimer(std::vector<std::pair<uint32_t, uint32_t>>* log, uint32_t order = 0)
        : CAgentTimer(order), m_log(log)
    {
    }
    void Fire() override
    {
        m_log->push_back({order(), AgentGetTime()});
        AgentTimerCancel(this);
    }
    uint32_t order() const { return m_node.m_priority.m_value.m_tieBreak; }

  private:
    std::vector<std::pair<uint32_t, uint32_t>>* m_log;
};

// Posts a team token change from inside a notification: the change reaches
// the owner at the next flush.
bool s_agentworldRepost;
void AgentworldRepost(const AgentNotify* notify)
{
    AgentTest::s_notes.push_back(*notify);
    if (s_agentworldRepost && notify->code == NOTIFY_CREATE) {
        s_agentworldRepost = false;
        AgentContext* context = AgentContextGet();
        context->notifyQueue.Post(NOTIFY_TEAM_TOKEN,
                                  AgentFind(context, WORLD_ASYNC, notify->targetAgent), 0, 7);
    }
}

void AgentworldRepostFactory(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AgentworldRepost;
}

} // namespace

TEST_F(AgentWorldTest, WorldRectGrowsAndGivesTheCellRectangle)
{
    SetRect(0, 0, 10000, 10000);
    float dims[4];
    AgentGetWorldDims(dims);
    EXPECT_EQ(dims[0], -1024);
    EXPECT_EQ(dims[1], -1024);
    EXPECT_EQ(dims[2], 11024);
    EXPECT_EQ(dims[3], 11024);
    for (const AgentWorld& world : AgentContextGet()->world)
        EXPECT_EQ(world.cellMap.GetDims(), (CellRect{-1, -1, 6, 6}));
}

TEST_F(AgentWorldTest, CellRectangles)
{
    struct Case
    {
        float x, y, r;
        CellRect rect;
    };
    const Case cases[] = {
        {3000, 100, 28, {1, 0, 2, 1}},              // a single cell
        {4096 + 28, 100, 28, {1, 0, 3, 1}},         // on a boundary: the cell to the left counts
        {-100, -100, 28, {-1, -1, 0, 0}},           // negative coordinates
        {2048, 2048, 0, {0, 0, 2, 2}},              // a corner touches four cells
        {-1e30f, 1e30f, 0, {-128, 127, -128, 127}}, // far points saturate
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellMapCellRect(c.x, c.y, c.r), c.rect) << c.x << "," << c.y;
}

TEST_F(AgentWorldTest, CellMapMovesQueriesAndShrinks)
{
    CAgentCellMap cells;
    cells.SetDims(CellRect{-2, -2, 2, 2});
    CellRect stored = {0, 0, 0, 0};
    EXPECT_TRUE(cells.Move(0, 5, &stored, CellRect{-1, -1, 1, 1}));
    EXPECT_FALSE(cells.Move(0, 5, &stored, CellRect{-1, -1, 1, 1}));
    // A rectangle beyond the map is clipped to it.
    EXPECT_TRUE(cells.Move(0, 9, &stored, CellRect{1, 1, 9, 9}));
    EXPECT_EQ(stored, (CellRect{1, 1, 2, 2}));
    CellRect other = {0, 0, 0, 0};
    cells.Move(0, 5, &other, CellRect{-2, -2, 0, 0});
    CBitArray bits;
    cells.Query(&bits, 0, CellRect{-2, -2, 2, 2});
    EXPECT_EQ(BitArrayFindSet(bits, 0), 5);
    EXPECT_EQ(BitArrayFindSet(bits, 6), 9);
    cells.Query(&bits, 0, CellRect{-2, 1, 2, 1});
    EXPECT_EQ(bits.Words(), 0u);
    cells.Query(&bits, 1, CellRect{-2, -2, 2, 2});
    EXPECT_EQ(bits.Words(), 0u);
    // The empty rectangle takes the agent out of every cell of the link.
    EXPECT_TRUE(cells.Move(0, 9, &stored, CellRect{0, 0, 0, 0}));
    cells.Query(&bits, 0, CellRect{-2, -2, 2, 2});
    EXPECT_EQ(BitArrayFindSet(bits, 6), -1);
    // Shrinking frees the cells beyond the new count; the first keeps its
    // agents.
    cells.SetDims(CellRect{0, 0, 1, 1});
    cells.Query(&bits, 0, CellRect{-2, -2, 2, 2});
    EXPECT_EQ(BitArrayFindSet(bits, 0), 5);
    EXPECT_EQ(BitArrayFindSet(bits, 6), -1);
}

TEST_F(AgentWorldTest, TimersFireInTimeAndIdOrder)
{
    for (const uint32_t start : {0u, 0xFFFFFFC0u}) {
        ServerSetTime(start);
        std::vector<std::pair<uint32_t, uint32_t>> log;
        AgentworldTimer a(&log, 1), b(&log, 2), c(&log, 3), d(&log, 4);
        AgentTimerReset(&b, start + 80);
        AgentTimerReset(&a, start + 30);
        AgentTimerReset(&d, start + 30);
        AgentTimerReset(&c, start + 150);
        // Advance(100): +30 (ids 1, 4 in order), +80, stops at +100 with
        // the timer at +150 still queued.
        CAgentTimerQueue& queue = AgentContextGet()->world[WORLD_SYNC].timerQueue;
        EXPECT_EQ(queue.Advance(100), 50);
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], std::make_pair(1u, start + 30));
        EXPECT_EQ(log[1], std::make_pair(4u, start + 30));
        EXPECT_EQ(log[2], std::make_pair(2u, start + 80));
        EXPECT_EQ(AgentGetTime(), start + 100);
        // Advance(0) fires only what is due now.
        AgentTimerReset(&a, start + 100);
        EXPECT_EQ(queue.Advance(0), 50);
        EXPECT_EQ(log.size(), 4u);
        // Setting the time keeps the remaining delay.
        ServerSetTime(start + 1000);
        EXPECT_EQ(c.GetTargetMs(), start + 1050);
        EXPECT_EQ(queue.Advance(100), -1);
        EXPECT_EQ(log.back(), std::make_pair(3u, start + 1050));
    }
}

TEST_F(AgentWorldTest, NotificationsPostedWhileHandledWaitForTheNextFlush)
{
    SetRect(-5000, -5000, 5000, 5000);
    AgentRegisterDef(2, AgentworldRepostFactory);
    s_agentworldRepost = true;
    AgentMsgCreate m = CreateRecord(3, 0, 0);
    m.agentDef = 2;
    EXPECT_EQ(Send(m), 1);
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].code, NOTIFY_CREATE);
    EXPECT_EQ(s_notes[0].targetDef, 2u);
    AgentContextGet()->notifyQueue.Flush();
    ASSERT_EQ(s_notes.size(), 2u);
    EXPECT_EQ(s_notes[1].code, NOTIFY_TEAM_TOKEN);
    EXPECT_EQ(s_notes[1].param, 7u);
}

TEST_F(AgentWorldTest, RemovalDeletesBothTwinsAtTheFlush)
{
    SetRect(-5000, -5000, 5000, 5000);
    Create(4, 100, 100);
    Create(9, 200, 100);
    unsigned def;
    void* owner;
    ASSERT_TRUE(AgentGetUserData(4, &def, &owner));
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(owner, reinterpret_cast<void*>(4 * 16));
    EXPECT_EQ(Last(NOTIFY_CREATE)->targetOwner, reinterpret_cast<void*>(9 * 16));

    // Message 34 with agent 0 removes both without advancing the clocks;
    // the removals are delivered at the next flush.
    const uint32_t before = AgentGetTime();
    EXPECT_EQ(Send(AgentMsgValue{AGENT_MSG_EVENT, 0, 0}), 1);
    EXPECT_FALSE(AgentIsValid(4));
    EXPECT_FALSE(AgentIsValid(9));
    EXPECT_TRUE(AgentGetUserData(4, &def, &owner));
    EXPECT_EQ(Count(NOTIFY_DESTROY), 0u);
    // Setting the clocks next delivers them first.
    ServerSetTime(before + 5);
    EXPECT_EQ(Count(NOTIFY_DESTROY), 2u);
    EXPECT_FALSE(AgentGetUserData(4, &def, &owner));
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(AgentIsValid(0));
    EXPECT_FALSE(AgentIsValid(100000));
    // The ids are free again.
    Create(4, 100, 100);
    EXPECT_EQ(Send(AgentMsgAgent{AGENT_MSG_REMOVE, 4}), 1);
    EXPECT_EQ(Count(NOTIFY_DESTROY, 4), 2u);
    EXPECT_FALSE(AgentIsValid(4));

    // Clear-all with advance: one NOTIFY_DESTROY per agent.
    Create(5, 0, 0);
    Create(6, 50, 0);
    s_notes.clear();
    AgentClearAll(true);
    EXPECT_EQ(Count(NOTIFY_DESTROY), 2u);
    for (const AgentWorld& world : AgentContextGet()->world)
        for (const Agent* agent : world.agentArray)
            EXPECT_EQ(agent, nullptr);
}

namespace {

// Clears every agent when the server's event arrives, as the agent view
// does when it clears its views.
void AgentworldClearOnEvent(const AgentNotify* notify)
{
    AgentTest::s_notes.push_back(*notify);
    if (notify->code == NOTIFY_SERVER_EVENT)
        AgentClearAll(true);
}

void AgentworldClearFactory(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AgentworldClearOnEvent;
}

} // namespace

TEST_F(AgentWorldTest, ClearingFromANotificationDeliversTheRemovalsLater)
{
    SetRect(-5000, -5000, 5000, 5000);
    AgentRegisterDef(3, AgentworldClearFactory);
    AgentMsgCreate m = CreateRecord(2, 0, 0);
    m.agentDef = 3;
    Send(m);
    Create(3, 100, 0);
    EXPECT_EQ(Send(AgentMsgValue{AGENT_MSG_EVENT, 2, 1}), 1);
    EXPECT_EQ(Count(NOTIFY_SERVER_EVENT), 1u);
    EXPECT_FALSE(AgentIsValid(2));
    EXPECT_FALSE(AgentIsValid(3));
    AgentAdvanceTime(0);
    EXPECT_EQ(Count(NOTIFY_DESTROY), 2u);
}

TEST_F(AgentWorldTest, AWorldBeyondTheCellsReachIsCut)
{
    SetRect(-300000, -1000, 300000, 1000);
    float dims[4];
    AgentGetWorldDims(dims);
    EXPECT_EQ(dims[0], -128 * 2048);
    EXPECT_EQ(dims[2], 127 * 2048);
    EXPECT_EQ(dims[1], -2024);
    EXPECT_EQ(Send(CreateRecord(1, 259000, 0)), 1);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_EQ(Send(CreateRecord(2, 270000, 0)), 1);
    EXPECT_FALSE(AgentIsValid(2));
}

// More agents than the per-time firing limit, all due at one time (a crowd a
// server creates between two frames), fire without tripping the loop check.
TEST_F(AgentWorldTest, ACrowdDueAtOneTimeFires)
{
    LoadMap(AGENT_TEST_OPEN, 30000);
    const uint32_t count = 4500;
    for (uint32_t i = 0; i < count; ++i)
        Create(i + 1, -14000 + float(i % 70) * 400, -14000 + float(i / 70) * 400);
    Steps(2, 50);
    EXPECT_TRUE(AgentIsValid(count));
}
