// Agent movement on written maps: moves, arrivals, facings, rotations,
// obstacles and detours, contacts between agents, and the saturating
// durations.
#include "tests/engine/agent/agenttest.h"

#include "engine/agent/agentint.h"
#include "engine/map/mapquery.h"

#include <cmath>

namespace {

class AgentMoveTest : public AgentTest
{
  protected:
    static AgentPoint Pt(float x, float y, uint32_t plane = 0)
    {
        return AgentPoint{x, y, plane, 0};
    }
};

} // namespace

TEST_F(AgentMoveTest, AMoveTakesItsDistanceOverItsSpeed)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0, 20, 200);
    const uint32_t t0 = AgentGetPredictedTime();
    AgentMoveTo(1, Pt(100, 0), 0.5f, 1, 77);
    EXPECT_EQ(Predicted(1)->m_timeStopMovement, t0 + 1000);
    float vx, vy;
    AgentGetVelocity(1, &vx, &vy);
    EXPECT_EQ(vx, 100);
    EXPECT_EQ(vy, 0);
    Steps(5, 100);
    float x, y;
    AgentGetPos(1, &x, &y);
    EXPECT_NEAR(x, 50, 1e-3);
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED), 0u);
    Steps(4, 100);
    Step(99);
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED), 0u);
    Step(1);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED), 1u);
    EXPECT_EQ(Last(NOTIFY_MOVE_ARRIVED)->param, 77u);
    EXPECT_EQ(Last(NOTIFY_MOVE_ARRIVED)->otherAgent, 0u);
    AgentGetPos(1, &x, &y);
    EXPECT_EQ(x, 100);
    AgentGetVelocity(1, &vx, &vy);
    EXPECT_EQ(vx, 0);
    // The server's twin did not move.
    EXPECT_EQ(Server(1)->m_point.x, 0);
}

TEST_F(AgentMoveTest, FacingRulesAndShortMoves)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    float dx, dy;
    // Rule 4 faces away from the direction of travel.
    // (The direction is the velocity's, not of unit length.)
    AgentMoveTo(1, Pt(0, 300), 1, 4, 1);
    AgentGetFacing(1, &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, -200);
    // Rule 0 keeps the facing.
    AgentMoveTo(1, Pt(300, 0), 1, 0, 2);
    AgentGetFacing(1, &dx, &dy);
    EXPECT_EQ(dy, -200);
    Steps(10, 200);
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED), 1u);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED), 0u);
    // Within one unit: arrived 1 ms later, facing untouched.
    s_notes.clear();
    AgentMoveTo(1, Pt(300.5f, 0.5f), 1, 1, 3);
    Step(1);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED), 1u);
    EXPECT_EQ(Last(NOTIFY_MOVE_ARRIVED)->param, 3u);
    AgentGetFacing(1, &dx, &dy);
    EXPECT_EQ(dy, -200);
    float x, y;
    AgentGetPos(1, &x, &y);
    EXPECT_EQ(x, 300.5f);
}

TEST_F(AgentMoveTest, RotationsEndOnTimeAndMovesEndThem)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    const float half = AGENT_PI / 2;
    AgentRotateTo(1, half, 1, 5);
    EXPECT_EQ(Predicted(1)->m_timeRotationEnd, AgentGetPredictedTime() + 1570);
    Steps(7, 224);
    Step(1);
    EXPECT_EQ(Count(NOTIFY_ROTATE_ARRIVED), 0u);
    Step(1);
    ASSERT_EQ(Count(NOTIFY_ROTATE_ARRIVED), 1u);
    EXPECT_EQ(Last(NOTIFY_ROTATE_ARRIVED)->param, 5u);
    float dx, dy;
    AgentGetFacing(1, &dx, &dy);
    EXPECT_NEAR(dx, 0, 1e-6);
    EXPECT_NEAR(dy, 1, 1e-6);

    // The rate is clamped into [pi/100, 20 pi].
    AgentRotateTo(1, -half, 100, 6);
    EXPECT_EQ(Predicted(1)->m_rotationRate, AGENT_MAX_ROTATION_RATE);
    AgentRotateTo(1, 0, 0.001f, 6);
    EXPECT_EQ(Predicted(1)->m_rotationRate, AGENT_MIN_ROTATION_RATE);

    // A move ends the rotation silently; a rotation while moving does
    // nothing.
    AgentMoveTo(1, Pt(1000, 0), 1, 0, 8);
    EXPECT_FALSE(Predicted(1)->IsRotating());
    AgentRotateTo(1, half, 1, 9);
    EXPECT_FALSE(Predicted(1)->IsRotating());
    EXPECT_EQ(Count(NOTIFY_ROTATE_STOPPED), 0u);

    // With persistent rotation the rotation survives the move.
    Send(AgentMsgAgent{AGENT_MSG_STOP, 1});
    Send(AgentMsgFlags{AGENT_MSG_FLAGS, 1, AGENT_FLAG_COLLIDE | AGENT_FLAG_PERSISTENT_ROTATION});
    AgentRotateTo(1, -half, 1, 10);
    AgentMoveTo(1, Pt(0, 0), 1, 0, 11);
    EXPECT_TRUE(Predicted(1)->IsRotating());
}

TEST_F(AgentMoveTest, ZeroSpeedStandsAndLongSegmentsSaturate)
{
    LoadMap(AGENT_TEST_OPEN, 20000);
    Create(1, 0, 0, 20, 0.0001f);
    const uint32_t t0 = AgentGetPredictedTime();
    AgentMoveTo(1, Pt(9000, 0), 1, 1, 1);
    EXPECT_EQ(Predicted(1)->m_timeStopMovement, t0 + AGENT_MAX_DELAY_MS);

    // A maximum speed of 0 from the server: the agent stands where it is
    // and takes the move up again with a new speed.
    Create(2, 0, 500);
    AgentMsgMove move = {AGENT_MSG_MOVE, 2, 1000, 500, 0, 0, 0};
    EXPECT_EQ(Send(move), 1);
    EXPECT_EQ(Send(AgentMsgMaxSpeed{AGENT_MSG_MAX_SPEED, 2, 0}), 1);
    EXPECT_FALSE(Server(2)->IsMoving());
    Steps(5, 200);
    const float x = Server(2)->GetPoint(AgentGetTime()).x;
    Steps(5, 200);
    EXPECT_EQ(Server(2)->GetPoint(AgentGetTime()).x, x);
    EXPECT_EQ(Send(AgentMsgMaxSpeed{AGENT_MSG_MAX_SPEED, 2, 1000}), 1);
    EXPECT_TRUE(Server(2)->IsMoving());
    Steps(10, 200);
    EXPECT_EQ(Server(2)->m_point.x, 1000);
}

TEST_F(AgentMoveTest, ObstaclesStopOrDetour)
{
    LoadMap(AGENT_TEST_OBSTACLES, 6144, {{500, 0, 60}, {0, 1500, 60}});
    Create(1, 0, 0);
    // A target behind the obstacle: the agent steps aside and arrives.
    AgentMoveTo(1, Pt(1000, 0), 1, 1, 1);
    Steps(70, 100);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED), 1u);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED), 0u);
    float x, y;
    AgentGetPos(1, &x, &y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 0);

    // A target against the obstacle: the move stops at the contact.
    Create(2, 0, 1000);
    AgentMoveTo(2, Pt(0, 1450), 1, 1, 2);
    Steps(50, 100);
    ASSERT_EQ(Count(NOTIFY_MOVE_STOPPED, 2), 1u);
    EXPECT_EQ(Last(NOTIFY_MOVE_STOPPED)->param, 2u);
    AgentGetPos(2, &x, &y);
    EXPECT_NEAR(y, 1500 - 80, 2);
}

TEST_F(AgentMoveTest, ASeventhDetourIsNotAttempted)
{
    LoadMap(AGENT_TEST_OBSTACLES, 6144, {{500, 0, 60}});
    Create(1, 0, 0);
    AgentMoveTo(1, Pt(1000, 0), 1, 1, 1);
    Agent* agent = Predicted(1);
    // Six detours were taken already in this move.
    agent->m_detourCount = AGENT_MAX_DETOURS;
    Steps(30, 100);
    EXPECT_EQ(agent->m_timeObstacleEvent, 0u);
    EXPECT_TRUE(agent->IsMoving());
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED), 0u);
}

TEST_F(AgentMoveTest, ContactDistancesByDefinitionAndTeam)
{
    SetRect(-5000, -5000, 5000, 5000);
    struct Case
    {
        uint32_t def2, team1, team2;
        float expected; // the distance at which they touch
    };
    // Radii 20 (team radius 10) and 30 (team radius 15).
    const Case cases[] = {
        {1, 5, 5, 20},           // same team: twice the smaller team radius
        {1, 5, 6, 20 + 30 + 56}, // same definition, other team
        {1, 0, 0, 20 + 30 + 56}, // no team
        {2, 5, 5, 50},           // other definition
    };
    for (const Case& c : cases) {
        AgentMsgCreate a = CreateRecord(1, 0, 0, 20);
        a.teamToken = c.team1;
        a.teamRadiusBits = std::bit_cast<uint32_t>(10.0f);
        AgentMsgCreate b = CreateRecord(2, 500, 0, 30);
        b.agentDef = c.def2;
        b.teamToken = c.team2;
        b.teamRadiusBits = std::bit_cast<uint32_t>(15.0f);
        Send(a);
        Send(b);
        EXPECT_EQ(Predicted(1)->ContactDistSq(Predicted(2)), c.expected * c.expected);
        EXPECT_EQ(Predicted(2)->ContactDistSq(Predicted(1)), c.expected * c.expected);
        Send(AgentMsgAgent{AGENT_MSG_REMOVE, 1});
        Send(AgentMsgAgent{AGENT_MSG_REMOVE, 2});
    }
}

TEST_F(AgentMoveTest, AgentsMeetTheirTargetOrStopAtOthers)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    Create(2, 1000, 0);
    Create(3, 0, 1000);
    // The server moves 1 to agent 2: its move ends at contact, arrived.
    AgentMsgMove move = {AGENT_MSG_MOVE_AGENT, 1, 1000, 0, 0, 0, 2};
    Send(move);
    Steps(60, 100);
    EXPECT_FALSE(Server(1)->IsMoving());
    const float contact = 20 + 20 + 56;
    EXPECT_NEAR(Server(1)->m_point.x, 1000 - contact, 2);
    // The player moves 3 towards 2 without naming it: blocked, it stops
    // or steps aside; it never ends inside the other.
    AgentMoveTo(3, Pt(1000, 0), 1, 1, 4);
    Steps(80, 100);
    float x, y;
    AgentGetPos(3, &x, &y);
    EXPECT_GE(std::hypot(x - 1000, y), contact - 1);
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED, 3) + Count(NOTIFY_MOVE_STOPPED, 3), 1u);
}

TEST_F(AgentMoveTest, ANewRotationStartsFromTheAngleReached)
{
    SetRect(-5000, -5000, 5000, 5000);
    Create(1, 0, 0);
    AgentRotateTo(1, AGENT_PI / 2, 1, 1);
    Steps(5, 100);
    AgentRotateTo(1, -AGENT_PI / 2, 2, 2);
    float dx, dy;
    AgentGetFacing(1, &dx, &dy);
    EXPECT_NEAR(std::atan2(dy, dx), 0.5f, 1e-4);
    // From 0.5 to -pi/2 at 2 rad/s.
    EXPECT_EQ(Predicted(1)->m_timeRotationEnd,
              AgentGetPredictedTime() + uint32_t((0.5f + AGENT_PI / 2) * 1000 / 2));
}

TEST_F(AgentMoveTest, ASegmentThatEndedBeforeItsCreationEndsAtOnce)
{
    LoadMap(AGENT_TEST_OPEN);
    ServerSetTime(10000);
    AgentMsgCreate m = CreateRecord(1, 0, 0);
    m.pointTime = 9000;
    m.stopTime = 9500;
    m.vx = 200;
    m.targetX = m.segmentX = 100;
    m.targetY = m.segmentY = 0;
    Send(m);
    EXPECT_TRUE(Server(1)->IsMoving());
    Step(1);
    EXPECT_FALSE(Server(1)->IsMoving());
    EXPECT_EQ(Server(1)->m_point.x, 100);
    EXPECT_FALSE(Predicted(1)->IsMoving());
}

TEST_F(AgentMoveTest, MovesOnTheBridgePlane)
{
    LoadMap(AGENT_TEST_BRIDGE);
    // The path map answers +infinity for a disc that does not move.
    float rect[4] = {-3072, -3072, 3072, 3072}, centre[2], radius;
    const float start[2] = {-1500, 0}, still[2] = {0, 0};
    EXPECT_EQ(MapTestMove(start, still, 20, rect, centre, &radius), INFINITY);

    Create(1, -1500, 0);
    Send(AgentMsgTeleport{AGENT_MSG_TELEPORT, 1, -500, 0, 1});
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 500, 0, 1, 1, 0});
    EXPECT_EQ(Server(1)->m_point.plane, 1u);
    Steps(40, 200);
    const AgentPoint p = AgentGetPoint(1);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.plane, 1u);
    EXPECT_EQ(Server(1)->m_lastWalkable.plane, 1u);
    EXPECT_EQ(Server(1)->m_lastWalkable.x, 500);
}

TEST_F(AgentMoveTest, StopsAndStoppedRotationsCarryTheirCookies)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    AgentMoveTo(1, Pt(1000, 0), 1, 1, 3);
    Step(100);
    AgentStop(1, 4);
    // Delivered at the next flush.
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED, 1), 0u);
    AgentAdvanceTime(0);
    ASSERT_EQ(Count(NOTIFY_MOVE_STOPPED, 1), 1u);
    EXPECT_EQ(Last(NOTIFY_MOVE_STOPPED)->param, 4u);
    float x, y;
    AgentGetPos(1, &x, &y);
    EXPECT_EQ(x, 20);
    AgentRotateTo(1, INFINITY, 1, 5);
    Steps(3, 100);
    AgentStopRotation(1, 6);
    AgentAdvanceTime(0);
    ASSERT_EQ(Count(NOTIFY_ROTATE_STOPPED, 1), 1u);
    EXPECT_EQ(Last(NOTIFY_ROTATE_STOPPED)->param, 6u);
    float dx, dy;
    AgentGetFacing(1, &dx, &dy);
    EXPECT_NEAR(std::atan2(dy, dx), 0.3f, 1e-4);
}

TEST_F(AgentMoveTest, ManyAgentsWalkForAMinute)
{
    // Long enough for the track's history blocks to be reused.
    LoadMap(AGENT_TEST_OBSTACLES, 12288, {{0, 0, 100}, {2000, 2000, 60}, {-2000, 1000, 80}});
    uint32_t random = 99;
    auto next = [&random](float range) {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / float(1 << 24) * range - range / 2;
    };
    const uint32_t count = 60;
    for (uint32_t id = 1; id <= count; ++id)
        Create(id, next(8000), next(8000));
    for (unsigned frame = 0; frame < 1200; ++frame) {
        for (uint32_t id = 1; id <= count; ++id)
            if (!Server(id)->IsMoving() && (frame + id) % 7 == 0)
                Send(AgentMsgMove{AGENT_MSG_MOVE, id, next(8000), next(8000), 0, 0, 0});
        if (frame % 97 == 0)
            AgentMoveTo(1 + frame % count, Pt(next(8000), next(8000)), 1, 1, frame);
        Step(50);
    }
    unsigned blocks = 0;
    for (const AgentHistoryBlock* b = AgentContextGet()->track.m_blocks; b; b = b->next)
        ++blocks;
    EXPECT_GT(blocks, 1u);
    EXPECT_LT(blocks, 20u);
    for (uint32_t id = 1; id <= count; ++id) {
        const AgentPoint p = AgentGetPoint(id);
        EXPECT_LE(std::fabs(p.x), 6144 + 1024) << id;
        EXPECT_LE(std::fabs(p.y), 6144 + 1024) << id;
    }
}

TEST_F(AgentMoveTest, CellEventsComeAtTheCellBoundaryWithinTheHorizon)
{
    SetRect(-10000, -10000, 10000, 10000);
    struct Case
    {
        float maxSpeed;
        uint32_t delay;
    };
    // The link rectangles end at 4096: 500 units ahead of the agent's
    // reach (28 + its radius of 20).
    for (const Case c : {Case{100, 5000}, Case{1, 60000}}) {
        Create(1, 4096 - 500 - 48, 0, 20, c.maxSpeed);
        AgentMoveTo(1, Pt(9000, 0), 1, 1, 0);
        EXPECT_EQ(Predicted(1)->m_timeCellEvent - AgentGetPredictedTime(), c.delay) << c.maxSpeed;
        Send(AgentMsgAgent{AGENT_MSG_REMOVE, 1});
    }
}
