// The work a server's moves give the agents' clocks: however the server
// creates or moves an agent, its timer fires for the events of its move (its
// end, its cell crossings, one horizon event a minute), never once a
// millisecond.
#include "tests/engine/agent/agenttest.h"

#include "engine/agent/agentint.h"

#include <cmath>
#include <functional>

namespace {

class AgentTimerTest : public AgentTest
{
  protected:
    static uint64_t Fired()
    {
        AgentContext* context = AgentContextGet();
        return context->world[WORLD_SYNC].timerQueue.m_fireCount +
               context->world[WORLD_ASYNC].timerQueue.m_fireCount;
    }
    // A create of agent 1 moving along x from x at its point time.
    static AgentMsgCreate Moving(float x, float radius, float vx, uint32_t pointTime,
                                 uint32_t stopTime, float toX)
    {
        AgentMsgCreate m = CreateRecord(1, x, 0, radius, std::fabs(vx));
        m.pointTime = pointTime;
        m.stopTime = stopTime;
        m.vx = vx;
        m.targetX = m.segmentX = toX;
        m.targetY = m.segmentY = 0;
        return m;
    }
};

} // namespace

TEST_F(AgentTimerTest, NoServerMoveMakesAnAgentFireWithoutBound)
{
    // Positions lie within +-6024, the cells reach +-6144.
    const float world = 5000;
    const uint32_t elapsedMs = 200000;
    // Per world: the creation's first firing, the move's end, a few cell
    // crossings and one horizon event a minute.
    const uint64_t bound = 2 * (elapsedMs / 60000 + 8);
    struct Case
    {
        const char* what;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"created ahead of the clock at a million units a second, the stop first",
         [] { Send(Moving(5000, 20, -1e6f, 0x40000000, 0x3FFFFFFF, 0)); }},
        {"created ahead of the clock at the speed limit",
         [] { Send(Moving(5000, 20, -AGENT_MAX_SPEED, 100000000, 100000010, 5000 - 41)); }},
        {"a body at the limit reaching past the cells, moving to the world's edge",
         [] { Send(Moving(5500, AGENT_MAX_BOUNDING_RADIUS, 10, 0, 50000, 6000)); }},
        {"a move towards the world's edge by a body covering the gap to the cells' edge",
         [] {
             Create(1, 5000, 0, 200, 10);
             Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 6020, 0, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        SetRect(-world, -world, world, world);
        c.send();
        const uint64_t before = Fired();
        ServerTime(elapsedMs);
        EXPECT_LE(Fired() - before, bound);
        // Every move has ended.
        for (Agent* agent : {Server(1), Predicted(1)})
            EXPECT_TRUE(!agent || !agent->IsMoving());
    }
}

// The server may set its clock back: an agent that fired at the later time
// and moves after it still crosses its next cell on time.
TEST_F(AgentTimerTest, AClockSetBackKeepsTheAgentsEvents)
{
    SetRect(-5000, -5000, 5000, 5000);
    ServerSetTime(100000);
    Create(1, 0, 0, 20, 100);
    ServerTime(10);
    ServerSetTime(50000);
    // Its reach (48 units) meets the cell boundary at 2048 20 s later.
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 4000, 0, 0, 0, 0});
    ServerTime(25000);
    EXPECT_EQ(Server(1)->m_cellRect[0].x1, 2);
}
