// The game server's agent messages: bad values are logged and dropped with
// the connection kept, the clocks and their rate, and the movement track.
#include "tests/engine/agent/agenttest.h"

#include "engine/agent/agentint.h"

#include <cmath>
#include <cstring>

namespace {

// State indexes m_states directly by agent id with no bounds check, so call it only for an agent
// whose create has already been handled.
class AgentMsgTest : public AgentTest
{
  protected:
    static const AgentTrackState& State(uint32_t id)
    {
        return AgentContextGet()->track.m_states[id];
    }
};

// A record of any message as its bytes.
struct AgentmsgRecord
{
    // Shown when a check fails. The leading number is the message id: 30 is AGENT_MSG_TIME and the
    // others follow in table order, so 41 is AGENT_MSG_MOVE.
    const char* name;
    std::vector<uint8_t> bytes;
};

// Copies the record's raw bytes, so records of different types can share one list and a temporary
// may be passed in. T has to be a plain record without pointers to data it owns.
template <class T>
AgentmsgRecord AgentmsgBytes(const char* name, const T& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return {name, std::vector<uint8_t>(p, p + sizeof(T))};
}

// Some float fields are declared as integers in the records, such as the radii and the rotation
// values. They need the bit pattern rather than a converted number: 1.0f gives 0x3F800000, not 1.
uint32_t AgentmsgBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

} // namespace

// Each bad record is built first, then all are sent in turn against the same two agents. A case
// that wrongly takes effect can therefore make later cases fail too, so look at the first failure.
TEST_F(AgentMsgTest, BadServerValuesAreDroppedAndTheConnectionStays)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    Create(2, 500, 0);
    // Agent 2 walks 1,000 units from (500, 0). It has to be under way for the case that makes a
    // moving agent invisible, and it stays so because the clock does not advance while the cases
    // run.
    Send(AgentMsgMove{AGENT_MSG_MOVE, 2, 500, 1000, 0, 0, 0});
    // Ordered comparisons with NaN are false, so a check of the form "below the minimum or above
    // the maximum" lets it pass. That is why it gets cases beside the plain out-of-range values.
    const float nan = std::nanf("");

    std::vector<AgentmsgRecord> cases;
    // Every case starts from a fresh record for the unused id 7 and changes only what its name
    // tells, so an earlier change cannot be the reason for a later rejection.
    auto create = [&](const char* name, auto change) {
        AgentMsgCreate m = CreateRecord(7, 100, 100);
        change(m);
        cases.push_back(AgentmsgBytes(name, m));
    };
    create("id 0", [](AgentMsgCreate& m) { m.agent = 0; });
    create("id in use", [](AgentMsgCreate& m) { m.agent = 1; });
    create("id above the limit", [](AgentMsgCreate& m) { m.agent = AGENT_ID_LIMIT_DEFAULT + 1; });
    create("definition 0", [](AgentMsgCreate& m) { m.agentDef = 0; });
    create("definition 9", [](AgentMsgCreate& m) { m.agentDef = 9; });
    create("definition not registered", [](AgentMsgCreate& m) { m.agentDef = 5; });
    create("team radius above bounding",
           [&](AgentMsgCreate& m) { m.teamRadiusBits = AgentmsgBits(21); });
    create("outside", [](AgentMsgCreate& m) { m.x = 1e6f; });
    create("NaN position", [&](AgentMsgCreate& m) { m.y = nan; });
    create("facing 16", [](AgentMsgCreate& m) { m.facing = 16; });
    create("move speed 0", [](AgentMsgCreate& m) { m.moveSpeed = 0; });
    // The stop time and velocity make this a moving create. An agent created at rest may carry
    // infinite target and segment values, so a bad target has to be tried on a moving one.
    create("moving to NaN", [&](AgentMsgCreate& m) {
        m.stopTime = AgentGetTime() + 100;
        m.vx = 10;
        m.targetX = m.segmentX = nan;
        m.targetY = m.segmentY = 0;
    });
    create("maximum speed beyond the limit",
           [](AgentMsgCreate& m) { m.maxSpeed = AGENT_MAX_SPEED * 2; });
    // Both radii are raised together. With only one changed, the rule that the team radius may not
    // exceed the bounding radius could come into play instead of the limit.
    create("radius beyond the limit", [](AgentMsgCreate& m) {
        m.boundingRadiusBits = m.teamRadiusBits = AgentmsgBits(AGENT_MAX_BOUNDING_RADIUS + 1);
    });
    // Each component is below the limit, but the length is 0.75 times the square root of 2, about
    // 1.06 times the limit. Checking the components one by one would miss it.
    create("velocity beyond the limit", [](AgentMsgCreate& m) {
        m.stopTime = AgentGetTime() + 1;
        m.vx = m.vy = AGENT_MAX_SPEED * 0.75f;
        m.targetX = m.segmentX = 200;
        m.targetY = m.segmentY = 0;
    });
    // The start and the target are both inside the world, but 400,000 units per second over 100
    // seconds covers 40 million units. Only a check of the path itself finds this.
    create("moving out of the world", [](AgentMsgCreate& m) {
        m.pointTime = AgentGetTime();
        m.stopTime = m.pointTime + 100000;
        m.vx = 400000;
        m.targetX = m.segmentX = 200;
    });
    cases.push_back(
        AgentmsgBytes("41 outside", AgentMsgMove{AGENT_MSG_MOVE, 1, 0, -1e6f, 0, 0, 0}));
    cases.push_back(
        AgentmsgBytes("42 NaN", AgentMsgMove{AGENT_MSG_MOVE_AGENT, 1, nan, 0, 0, 0, 2}));
    cases.push_back(
        AgentmsgBytes("44 outside", AgentMsgTeleport{AGENT_MSG_TELEPORT, 1, 1e9f, 0, 0}));
    cases.push_back(AgentmsgBytes("37 facing 16", AgentMsgFacing{AGENT_MSG_FACING, 1, 0, 1, 16}));
    cases.push_back(AgentmsgBytes("43 speed 0", AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, 1, 0, 1}));
    cases.push_back(
        AgentmsgBytes("43 speed NaN", AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, 1, nan, 1}));
    cases.push_back(
        AgentmsgBytes("43 facing 16", AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, 1, 1, 16}));
    cases.push_back(AgentmsgBytes("38 invisible while moving",
                                  AgentMsgFlags{AGENT_MSG_FLAGS, 2, AGENT_FLAG_INVISIBLE}));
    cases.push_back(AgentmsgBytes("46 rate 0", AgentMsgRotate{AGENT_MSG_ROTATE, 1, 0, 0}));
    cases.push_back(
        AgentmsgBytes("46 rate NaN", AgentMsgRotate{AGENT_MSG_ROTATE, 1, 0, AgentmsgBits(nan)}));
    cases.push_back(AgentmsgBytes("39 negative", AgentMsgMaxSpeed{AGENT_MSG_MAX_SPEED, 1, -1}));
    cases.push_back(AgentmsgBytes("39 NaN", AgentMsgMaxSpeed{AGENT_MSG_MAX_SPEED, 1, nan}));
    cases.push_back(AgentmsgBytes("39 beyond the limit",
                                  AgentMsgMaxSpeed{AGENT_MSG_MAX_SPEED, 1, AGENT_MAX_SPEED + 1}));
    // The top bit makes this the most negative value when read as a signed 32-bit number, so it
    // would turn the clock back.
    cases.push_back(AgentmsgBytes("30 negative", AgentMsgTime{AGENT_MSG_TIME, 0x80000000u}));
    cases.push_back(AgentmsgBytes("33 no agent", AgentMsgAgent{AGENT_MSG_REMOVE, 99}));
    cases.push_back(AgentmsgBytes("40 no agent", AgentMsgAgent{AGENT_MSG_STOP, 99}));
    cases.push_back(AgentmsgBytes("45 no agent", AgentMsgAgent{AGENT_MSG_STOP_ROTATION, 99}));
    cases.push_back(AgentmsgBytes("41 no agent", AgentMsgMove{AGENT_MSG_MOVE, 99, 0, 0, 0, 0, 0}));
    // Adding 1 to this id wraps to 0, so an array size computed as id + 1 would come out as 0. The
    // limit has to be checked before any such sum.
    cases.push_back(AgentmsgBytes("47 id beyond", AgentMsgValue{AGENT_MSG_TEAM, 0xFFFFFFFFu, 1}));
    cases.push_back(AgentmsgBytes("35 no agent", AgentMsgValue{AGENT_MSG_CHECK, 98, 1}));

    const uint32_t syncTime = AgentGetTime();
    for (const AgentmsgRecord& c : cases) {
        LogRepeatClear();
        const size_t logs = LogLines().size();
        s_notes.clear();
        // A good create returns 1 as well, so the result only shows that the connection is kept.
        // The log line and the unchanged state below are what show the drop.
        EXPECT_EQ(Send(static_cast<const void*>(c.bytes.data())), 1) << c.name;
        EXPECT_GT(LogLines().size(), logs) << c.name;
        EXPECT_TRUE(s_notes.empty()) << c.name;
        // Nothing changed.
        EXPECT_FALSE(AgentIsValid(7)) << c.name;
        EXPECT_EQ(AgentGetTime(), syncTime) << c.name;
        const Agent* one = Server(1);
        EXPECT_EQ(one->m_point.x, 0) << c.name;
        EXPECT_EQ(one->m_point.y, 0) << c.name;
        EXPECT_FALSE(one->IsMoving() || one->IsRotating()) << c.name;
        // This and the next two values are those agent 1 was created with. The cases for messages
        // 39 and 43 would replace them if a bad value were stored.
        EXPECT_EQ(one->m_maxSpeed, 200) << c.name;
        EXPECT_EQ(one->m_moveSpeed, 1) << c.name;
        EXPECT_EQ(one->m_facingRule, 1u) << c.name;
        EXPECT_EQ(Server(2)->m_flags & AGENT_FLAG_INVISIBLE, 0u) << c.name;
    }
    // The agents still move.
    Steps(30, 200);
    // The walk takes 5 seconds at 200 units per second, and the steps above cover 6.
    EXPECT_EQ(Server(2)->m_point.y, 1000);
}

// A create names its point at a time of the server's and the stop of its
// move: the agent moves from where that line puts it at the clock's now, so
// a point time ahead of the clock is checked back to now, whether the stop
// comes before the point time or after it.
TEST_F(AgentMsgTest, ACreateAheadOfTheClockIsCheckedOverItsWholeMove)
{
    SetRect(-5000, -5000, 5000, 5000); // positions within +-6024
    // Starting well above 0 keeps now - 1000 from wrapping below zero in the last case.
    ServerSetTime(100000);
    const uint32_t now = AgentGetTime();
    struct Case
    {
        const char* what;
        uint32_t pointTime, stopTime;
        float vx;
        float nowX; // where a kept agent stands now; NaN: dropped
    };
    const float dropped = std::nanf("");
    // The position at now is vx times the seconds from the point time to now, as x is 0 at the
    // point time. The first two give -100 * -100 = 10000 and 100 * -100 = -10000, both beyond
    // 6024. The third gives 100 * -2 = -200 and the fourth 100 * 1 = 100.
    const Case cases[] = {
        {"ahead, the stop first, outside now", now + 100000, now + 50000, -100, dropped},
        {"ahead, the stop after, outside now", now + 100000, now + 101000, 100, dropped},
        {"ahead, inside from now to the stop", now + 2000, now + 4000, 100, -200},
        {"behind, inside from now to the stop", now - 1000, now + 1000, 100, 100},
    };
    // Incremented before use, so the cases get ids 11 to 14 and the lines y = 3000, 0, 1000 and
    // 2000.
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each on a line of its own.
        const float y = 1000.0f * float(++id % 4);
        AgentMsgCreate m = CreateRecord(id, 0, y);
        m.pointTime = c.pointTime;
        m.stopTime = c.stopTime;
        m.vx = c.vx;
        m.targetX = m.segmentX = 200;
        m.targetY = m.segmentY = y;
        LogRepeatClear();
        const size_t logs = LogLines().size();
        EXPECT_EQ(Send(m), 1);
        // NaN is not equal even to itself, so the marker has to be tested with isnan.
        if (std::isnan(c.nowX)) {
            EXPECT_FALSE(AgentIsValid(id));
            EXPECT_GT(LogLines().size(), logs);
            continue;
        }
        ASSERT_TRUE(AgentIsValid(id));
        EXPECT_NEAR(Server(id)->GetPosition(now).x, c.nowX, 0.01f);
    }
    // The kept ones end their moves at the segment's end.
    ServerTime(5000);
    // The last two cases are the kept ones, ids 13 and 14. The 5,000 ms just added pass the later
    // of their stop times, now + 4000.
    for (uint32_t kept : {id - 1, id}) {
        EXPECT_FALSE(Server(kept)->IsMoving());
        EXPECT_EQ(Server(kept)->m_point.x, 200);
    }
}

TEST_F(AgentMsgTest, TheIdLimitIsASetting)
{
    SetRect(-5000, -5000, 5000, 5000);
    AgentSetIdLimit(10);
    EXPECT_EQ(Send(CreateRecord(11, 0, 0)), 1);
    EXPECT_FALSE(AgentIsValid(11));
    Create(10, 0, 0);
    // The limit is inclusive: id 10 is accepted and 11 is not. Arrays indexed by id then need at
    // most the entries 0 to 10, so the refused create must not have grown them.
    EXPECT_LE(AgentContextGet()->world[WORLD_SYNC].agentArray.size(), 11u);
    EXPECT_LE(AgentContextGet()->track.m_states.size(), 11u);
}

TEST_F(AgentMsgTest, ASpeedChangeWithoutAMoveKeepsTheSegment)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 1000, 0, 0, 0, 0});
    Send(AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, 1, 0.5f, 1});
    // These 6 seconds tell the speeds apart: 1,000 units take 5 seconds at the old 200 units per
    // second but would take 10 at half speed. The new speed does not touch a move already under
    // way.
    Steps(30, 200);
    EXPECT_EQ(Server(1)->m_point.x, 1000);
    EXPECT_FALSE(Server(1)->IsMoving());
}

TEST_F(AgentMsgTest, ServerTimeCatchesUpLargeOffsetsAndRatesSmallOnes)
{
    SetRect(-5000, -5000, 5000, 5000);
    // 1,400 ms behind after the message: the predicted clock jumps.
    ServerTime(900);
    // Being 900 ms behind is not enough for a jump; the clock only catches up by rate as frames
    // advance it. The next message brings the gap to 1,400 ms.
    EXPECT_EQ(AgentGetPredictedTime(), 0u);
    ServerTime(500);
    EXPECT_EQ(AgentGetPredictedTime(), 1400u);
    // 300 ms behind: worked off at 33/32.
    ServerTime(300);
    EXPECT_EQ(AgentGetPredictedTime(), 1400u);
    // 32 ms at 33/32 are exactly 33 ms, so no remainder hides in the result.
    AgentAdvanceTime(32);
    EXPECT_EQ(AgentGetPredictedTime(), 1433u);
    // Ahead by more than 50 ms: 31/32; frames of 1 ms carry the remainder.
    AgentAdvanceTime(400);
    ServerTime(0);
    // Cleared so the sums start from a known point: the first 1 ms frame yields 31/32, which is no
    // whole millisecond, and the second brings it to 62/32, which is one.
    AgentContextGet()->track.m_rateRemainder = 0;
    const uint32_t t = AgentGetPredictedTime();
    AgentAdvanceTime(1);
    EXPECT_EQ(AgentGetPredictedTime(), t);
    AgentAdvanceTime(1);
    EXPECT_EQ(AgentGetPredictedTime(), t + 1);
}

TEST_F(AgentMsgTest, SilenceSlowsThePredictedClockToAStop)
{
    SetRect(-5000, -5000, 5000, 5000);
    ServerTime(0);
    uint32_t before = AgentGetPredictedTime();
    // 25 frames of 50 ms, the longest silence that still runs at full rate.
    Frames(1250 / 50, 50);
    EXPECT_EQ(AgentGetPredictedTime() - before, 1250u);
    before = AgentGetPredictedTime();
    Frames(20, 50); // silence 1250 .. 2250
    // These frames last 1,000 ms, so a result between 500 and 1,000 shows a clock that is slowing
    // but not yet standing.
    const uint32_t slowed = AgentGetPredictedTime() - before;
    EXPECT_LT(slowed, 1000u);
    EXPECT_GT(slowed, 500u);
    Frames(40, 50); // to 4250: standing from 3250
    before = AgentGetPredictedTime();
    Frames(10, 50);
    EXPECT_EQ(AgentGetPredictedTime(), before);
    // A time message that adds 0 ms still ends the silence, so the clock runs again on the next
    // advance.
    ServerTime(0);
    AgentAdvanceTime(50);
    EXPECT_GT(AgentGetPredictedTime(), before);
}

TEST_F(AgentMsgTest, MovesAcrossTheClockWrap)
{
    LoadMap(AGENT_TEST_OPEN);
    // This is 512 ms before the wrap. The move of 200 units takes 1,000 ms, so its stop time is
    // 1000 - 512 = 488, a smaller number than the start time.
    ServerSetTime(0xFFFFFE00u);
    Create(1, 0, 0);
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 200, 0, 0, 0, 0});
    EXPECT_EQ(Server(1)->m_timeStopMovement, 488u);
    Steps(4, 250);
    EXPECT_EQ(AgentGetTime(), 488u);
    EXPECT_EQ(Server(1)->m_point.x, 200);
    EXPECT_EQ(Predicted(1)->m_point.x, 200);
    // A stop time computed as 0 is stored as 1.
    ServerSetTime(0xFFFFFFFFu);
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 200.5f, 0, 0, 0, 0});
    EXPECT_EQ(Server(1)->m_timeStopMovement, 1u);
}

// A server's rotation end half the clock's range ahead is neither due at once
// nor fired again and again at one time.
TEST_F(AgentMsgTest, ARotationEndHalfTheClockAwayIsStillAhead)
{
    LoadMap(AGENT_TEST_OPEN);
    // The ends fall at 0x80000000 and 0xFFFFFFF0. The difference to the clock is 0x80000000 both
    // times, which is negative as a signed number, so a plain signed comparison would take the end
    // as already past.
    for (uint32_t start : {0u, 0x7FFFFFF0u}) {
        ServerSetTime(start);
        AgentMsgCreate m = CreateRecord(start ? 2 : 1, 0, 0);
        m.rotationEnd = AgentGetTime() + 0x80000000u;
        Send(m);
        Steps(4, 100);
        EXPECT_TRUE(Server(start ? 2 : 1)->IsRotating()) << start;
    }
}

TEST_F(AgentMsgTest, PositionChecksAndFlags)
{
    SetRect(-5000, -5000, 5000, 5000);
    Create(1, 10, 20);
    const Agent* s = Server(1);
    // The check value is the XOR of the bit patterns of position, plane and velocity, so even a
    // rounding difference in one of them shows. The agent stands still here.
    const uint32_t good = AgentmsgBits(s->m_point.x) ^ AgentmsgBits(s->m_point.y) ^
                          s->m_point.plane ^ AgentmsgBits(s->m_vx) ^ AgentmsgBits(s->m_vy);
    Send(AgentMsgValue{AGENT_MSG_CHECK, 1, good});
    EXPECT_EQ(LogCount(u"position out of sync"), 0u);
    Send(AgentMsgValue{AGENT_MSG_CHECK, 1, good + 1});
    EXPECT_EQ(LogCount(u"Agent 1 position out of sync with server"), 1u);
    AgentSuppressSyncWarning();
    // Clearing the repeat state makes sure that it is the suppression, not the log's handling of
    // repeated lines, that keeps the count at 1.
    LogRepeatClear();
    Send(AgentMsgValue{AGENT_MSG_CHECK, 1, good + 1});
    EXPECT_EQ(LogCount(u"position out of sync"), 1u);

    // Invisible: out of the link-0 cells, internal bits kept.
    Send(AgentMsgFlags{AGENT_MSG_FLAGS, 1, AGENT_FLAG_COLLIDE | AGENT_FLAG_INVISIBLE});
    EXPECT_TRUE(Server(1)->IsInWorld());
    EXPECT_TRUE(Server(1)->m_cellRect[0].IsEmpty());
    EXPECT_FALSE(Server(1)->m_cellRect[1].IsEmpty());
    Send(AgentMsgValue{AGENT_MSG_TEAM, 1, 44});
    EXPECT_EQ(AgentGetTeamToken(1), 44u);
    EXPECT_EQ(Last(NOTIFY_TEAM_TOKEN)->param, 44u);
    Send(AgentMsgValue{AGENT_MSG_EVENT, 1, 9});
    ASSERT_TRUE(Last(NOTIFY_SERVER_EVENT));
    EXPECT_EQ(Last(NOTIFY_SERVER_EVENT)->otherAgent, 1u);
    EXPECT_EQ(Last(NOTIFY_SERVER_EVENT)->param, 9u);
}

TEST_F(AgentMsgTest, TheTrackSteersOrTeleportsServerFollowedAgents)
{
    LoadMap(AGENT_TEST_OPEN);
    // The path runs along y = 0, so any y value later on is the distance from the track.
    Create(1, -2000, 0);
    // The server's move reaches the predicted twin only through the track.
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 2000, 0, 0, 0, 0});
    EXPECT_FALSE(Predicted(1)->IsMoving());
    Step(100);
    EXPECT_TRUE(Predicted(1)->IsMoving());
    Steps(5, 100);
    struct Case
    {
        float off;
        bool teleported;
    };
    // The distance at which steering gives way to a teleport lies between 20 and 30 units. The
    // larger one comes first because its teleport puts the agent back on the line for the second.
    for (const Case c : {Case{30, true}, Case{20, false}}) {
        Agent* a = Predicted(1);
        AgentPoint p = a->GetPoint(AgentGetPredictedTime());
        p.y += c.off;
        a->Teleport(p);
        // In 10 ms an agent covers about 2 units, so it cannot walk back from 30 units off. Being
        // at y = 0 afterwards proves a teleport.
        Step(10);
        const AgentPoint q = a->GetPoint(AgentGetPredictedTime());
        if (c.teleported) {
            EXPECT_NEAR(q.y, 0, 0.5f) << c.off;
        } else {
            EXPECT_NEAR(q.y, c.off, 1.0f) << c.off;
            EXPECT_EQ(a->m_targetPoint.x, 2000) << c.off;
        }
    }
}

TEST_F(AgentMsgTest, ControlledMovesMatchOrResynchronise)
{
    LoadMap(AGENT_TEST_OPEN);
    Create(1, 0, 0);
    Create(2, 0, -1000);
    AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1, 1, 5);
    Steps(3, 100);
    // The server agrees: its move starts on the player's path.
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 1000, 0, 0, 0, 0});
    EXPECT_TRUE(State(1).clientControlled);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED), 0u);
    Steps(50, 100);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED, 1), 1u);

    // The server moves the agent elsewhere while the player walks on: its
    // next movement lies 400 units from the player's path.
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 1000, 2000, 0, 0, 0});
    // The last argument comes back as the param of the stop notification, so 6 tells this move
    // from the earlier one with 5.
    AgentMoveTo(1, AgentPoint{2000, 0, 0, 0}, 1, 1, 6);
    // Two seconds at 200 units per second take the server's agent from (1000, 0) to (1000, 400)
    // while the player's walks along y = 0. The next server move starts there, which is where the
    // predicted agent must be put.
    Steps(20, 100);
    s_notes.clear();
    Send(AgentMsgMove{AGENT_MSG_MOVE, 1, 1000, 3000, 0, 0, 0});
    EXPECT_FALSE(State(1).clientControlled);
    ASSERT_EQ(Count(NOTIFY_MOVE_STOPPED, 1), 1u);
    EXPECT_EQ(Last(NOTIFY_MOVE_STOPPED)->param, 6u);
    float x, y;
    AgentGetPos(1, &x, &y);
    EXPECT_NEAR(x, 1000, 1);
    EXPECT_NEAR(y, 400, 1);
    EXPECT_EQ(Predicted(1)->m_targetPoint.y, 3000);
    // Every other agent was re-synchronised too, and stays where it was.
    AgentGetPos(2, &x, &y);
    EXPECT_EQ(y, -1000);
}

TEST_F(AgentMsgTest, RotationsOfTheControlledAgentStayPredicted)
{
    SetRect(-5000, -5000, 5000, 5000);
    Create(1, 0, 0);
    Create(2, 100, 0);
    // Turning the agent locally puts it under the client's control, so a server rotation reaches
    // only the server's copy. Agent 2 is not controlled and takes the rotation in both.
    AgentSetFacing(1, 0, 1, 1);
    const AgentMsgRotate rotate = {AGENT_MSG_ROTATE, 1, AgentmsgBits(1), AgentmsgBits(2)};
    Send(rotate);
    EXPECT_TRUE(Server(1)->IsRotating());
    EXPECT_FALSE(Predicted(1)->IsRotating());
    Send(AgentMsgRotate{AGENT_MSG_ROTATE, 2, AgentmsgBits(1), AgentmsgBits(2)});
    EXPECT_TRUE(Predicted(2)->IsRotating());
    // Ended control: still the last controlled agent.
    AgentTrackClear(1);
    // The server's copy has to stop first, so that the second rotate starts a new rotation rather
    // than repeating the one in progress.
    Send(AgentMsgAgent{AGENT_MSG_STOP_ROTATION, 1});
    EXPECT_FALSE(Server(1)->IsRotating());
    Send(rotate);
    EXPECT_FALSE(Predicted(1)->IsRotating());
}

TEST_F(AgentMsgTest, TheTablesDescribeTheRecords)
{
    // The expected record sizes in message order, starting at AGENT_MSG_TIME. Messages 41 and 42
    // share AgentMsgMove, but 41 does not carry its last word, hence the 4 bytes less.
    const unsigned bytes[AGENT_RECV_ROW_COUNT] = {
        sizeof(AgentMsgTime),     sizeof(AgentMsgTime),      sizeof(AgentMsgCreate),
        sizeof(AgentMsgAgent),    sizeof(AgentMsgValue),     sizeof(AgentMsgValue),
        sizeof(AgentMsgValue),    sizeof(AgentMsgFacing),    sizeof(AgentMsgFlags),
        sizeof(AgentMsgMaxSpeed), sizeof(AgentMsgAgent),     sizeof(AgentMsgMove) - 4,
        sizeof(AgentMsgMove),     sizeof(AgentMsgMoveSpeed), sizeof(AgentMsgTeleport),
        sizeof(AgentMsgAgent),    sizeof(AgentMsgRotate),    sizeof(AgentMsgValue),
    };
    for (unsigned i = 0; i < AGENT_RECV_ROW_COUNT; ++i) {
        const MsgRecvRow& row = AGENT_RECV_ROWS[i];
        // The rows must stay contiguous and in message order, so a new message needs its row and
        // its size above at the same index.
        EXPECT_EQ(row.cmds[0], AGENT_MSG_TIME + i);
        EXPECT_EQ(MsgDefValidate(row.cmds, row.count, MSG_FIELD_LIMIT_LARGE), bytes[i])
            << row.cmds[0];
    }
    for (const MsgSendRow& row : AGENT_SEND_ROWS)
        EXPECT_EQ(MsgDefValidate(row.cmds, row.count, MSG_FIELD_LIMIT_LARGE), 4u);
}
