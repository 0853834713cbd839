// The game server's agent messages: WORLD_SYNC changes only through them.
// Most handlers change both twins of an agent; movement orders change only
// the server's twin and the track steers the predicted one. Every bad value
// from the server is logged and the message dropped: the server's data never
// reaches an assertion of the agent objects.
#include "engine/agent/agentmsg.h"
#include "engine/agent/agentint.h"

#include "base/rtl/rtllog.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Turns the server's records into calls on the two Agent objects that share one id. A receive row
// pairs a field layout with a handler; a handler for an agent copies the record into its struct,
// looks up both twins, checks the values, calls the agent methods and normally flushes the notify
// queue last. The two clock messages name no agent but move the timer queues on which the agents
// are scheduled. A handler answers 1 whether it applied the message or dropped it, and a refused
// message changes neither twin.
const uint32_t INT4 = MSG_FIELD(MSG_FIELD_INT, 0, 4);
const uint32_t INT2 = MSG_FIELD(MSG_FIELD_INT, 0, 2);
const uint32_t INT1 = MSG_FIELD(MSG_FIELD_INT, 0, 1);
const uint32_t FLOAT = MSG_FIELD(MSG_FIELD_DWORD1, 0, 0);
const uint32_t SPEED = MSG_FIELD(MSG_FIELD_DWORD1, 2, 0);
const uint32_t VEC = MSG_FIELD(MSG_FIELD_DWORD2, 0, 0);
const uint32_t POS = MSG_FIELD(MSG_FIELD_DWORD2, 1, 0);

const uint32_t DEF_SERVER_SILENT[] = {AGENT_MSG_SERVER_SILENT};
const uint32_t DEF_SERVER_BACK[] = {AGENT_MSG_SERVER_BACK};

const uint32_t DEF_TIME[] = {AGENT_MSG_TIME, INT4};
const uint32_t DEF_SET_TIME[] = {AGENT_MSG_SET_TIME, INT4};
// The order and kind of these fields must match AgentMsgCreate. An integer takes a whole 4-byte
// word in the record even when it is sent in 1 or 2 bytes, and VEC and POS take two words: 18
// single fields, 5 pairs and the id make 29 words, the 116 bytes that the header asserts.
const uint32_t DEF_CREATE[] = {AGENT_MSG_CREATE,
                               INT4,  // agent
                               INT4,  // creation key
                               INT1,  // agentDef
                               INT1,  // flags
                               POS,   // position
                               INT2,  // plane
                               VEC,   // facing direction
                               INT1,  // facing rule
                               SPEED, // maximum speed
                               FLOAT, // move speed
                               INT4,  // bounding radius (float bits)
                               INT4,  // team token
                               INT4,  // team radius (float bits)
                               INT4,  // stop time
                               INT4,  // rotation end
                               INT4,  // time of the position
                               INT4,  // detour count
                               VEC,   // velocity
                               POS,   // target point
                               INT2,  // target plane
                               INT4,  // target agent
                               POS,   // segment end
                               INT2}; // segment plane
const uint32_t DEF_REMOVE[] = {AGENT_MSG_REMOVE, INT4};
const uint32_t DEF_EVENT[] = {AGENT_MSG_EVENT, INT4, INT4};
const uint32_t DEF_CHECK[] = {AGENT_MSG_CHECK, INT4, INT4};
const uint32_t DEF_KEY[] = {AGENT_MSG_KEY, INT4, INT4};
const uint32_t DEF_FACING[] = {AGENT_MSG_FACING, INT4, VEC, INT1};
const uint32_t DEF_FLAGS[] = {AGENT_MSG_FLAGS, INT4, INT1};
const uint32_t DEF_MAX_SPEED[] = {AGENT_MSG_MAX_SPEED, INT4, SPEED};
const uint32_t DEF_STOP[] = {AGENT_MSG_STOP, INT4};
// These fields are exactly the beginning of DEF_MOVE_AGENT, which lets both messages share the
// struct AgentMsgMove; a field added to one must be added to the other.
const uint32_t DEF_MOVE[] = {AGENT_MSG_MOVE, INT4, POS, INT2, INT2};
const uint32_t DEF_MOVE_AGENT[] = {AGENT_MSG_MOVE_AGENT, INT4, POS, INT2, INT2, INT4};
const uint32_t DEF_MOVE_SPEED[] = {AGENT_MSG_MOVE_SPEED, INT4, FLOAT, INT1};
const uint32_t DEF_TELEPORT[] = {AGENT_MSG_TELEPORT, INT4, POS, INT2};
const uint32_t DEF_STOP_ROTATION[] = {AGENT_MSG_STOP_ROTATION, INT4};
const uint32_t DEF_ROTATE[] = {AGENT_MSG_ROTATE, INT4, INT4, INT4};
const uint32_t DEF_TEAM[] = {AGENT_MSG_TEAM, INT4, INT4};

// Copies the record out instead of casting the pointer, so the handler depends on neither the
// alignment nor the type of the buffer. T must be no longer than the decoded record, because
// sizeof(T) bytes are read whatever the message holds.
template <class T>
T AgentmsgRead(const void* record)
{
    T msg;
    std::memcpy(&msg, record, sizeof(msg));
    return msg;
}

// The live twins of an agent the server names; false (logged) when there is
// none.
bool AgentmsgTwins(AgentContext* context, unsigned msgId, uint32_t agent, Agent** sync,
                   Agent** async)
{
    *sync = AgentFind(context, WORLD_SYNC, agent);
    *async = AgentFind(context, WORLD_ASYNC, agent);
    // The handlers call methods that assert IsInWorld, such as MoveTo, SetFlags and RotateTo, so
    // both twins have to pass here first. After a false answer the two pointers may be null and
    // the handler must return without using them.
    if (!*sync || !*async || (*sync)->IsDestroying() || !(*sync)->IsInWorld() ||
        !(*async)->IsInWorld()) {
        AGENT_LOG_BAD("Agent message %u names agent %u, which does not exist", msgId, agent);
        return false;
    }
    return true;
}

bool AgentmsgPointOk(AgentContext* context, unsigned msgId, uint32_t agent, float x, float y)
{
    // Both ends of a segment have to pass this: the world rectangle is convex, so a straight move
    // between two points inside it stays inside.
    if (AgentInDims(context, x, y))
        return true;
    AGENT_LOG_BAD("Agent message %u for agent %u: point outside the world", msgId, agent);
    return false;
}

bool AgentmsgFacingOk(unsigned msgId, uint32_t agent, uint32_t facing)
{
    // Any bit outside the mask refuses the message, the same condition that Agent::SetMoveSpeed
    // asserts. A rule within the mask that SetFacing has no case for leaves the facing as it was.
    if (!(facing & ~AGENT_FACING_MASK))
        return true;
    AGENT_LOG_BAD("Agent message %u for agent %u: facing rule %u", msgId, agent, facing);
    return false;
}

bool AgentmsgMoveSpeedOk(unsigned msgId, uint32_t agent, float moveSpeed)
{
    // These are the limits that Agent::SetMoveSpeed asserts. A NaN fails both comparisons and so
    // ends in the log as well.
    if (moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED)
        return true;
    AGENT_LOG_BAD("Agent message %u for agent %u: move speed out of range", msgId, agent);
    return false;
}

bool AgentmsgMaxSpeedOk(unsigned msgId, uint32_t agent, float maxSpeed)
{
    // Zero is a valid maximum: the agent then stands still but keeps its target, and a later
    // maximum above zero takes the move up again. A NaN is refused because the comparisons are
    // written to succeed only for real values.
    if (maxSpeed >= 0 && maxSpeed <= AGENT_MAX_SPEED)
        return true;
    AGENT_LOG_BAD("Agent message %u for agent %u: maximum speed out of range", msgId, agent);
    return false;
}

// A controlled agent keeps its predicted facing and rotation.
bool AgentmsgAsyncFollows(AgentContext* context, uint32_t agent)
{
    const AgentTrack& track = context->track;
    // The track's array may be shorter than the id; such an agent counts as not controlled.
    if (agent < track.m_states.size() && track.m_states[agent].clientControlled)
        return false;
    // The agent controlled last is still exempt after its control has ended, so the server's turns
    // do not reach its predicted twin either.
    return agent != track.m_lastControlled;
}

int AgentmsgOnTime(const void* record, void*)
{
    const AgentMsgTime msg = AgentmsgRead<AgentMsgTime>(record);
    // Clock values are compared by their signed difference, so a step of 2^31 ms or more would
    // look like a step backwards.
    if (int32_t(msg.ms) < 0) {
        AGENT_LOG_BAD("Agent time message with a negative time");
        return 1;
    }
    AgentContext* context = AgentContextGet();
    CAgentTimerQueue& sync = context->world[WORLD_SYNC].timerQueue;
    CAgentTimerQueue& async = context->world[WORLD_ASYNC].timerQueue;
    sync.Advance(msg.ms);
    context->serverSilence = 0;
    // The subtraction is unsigned and then read as signed, so the offset stays right when one
    // clock has wrapped past zero and the other has not. It is positive when the server's clock is
    // ahead.
    context->clockOffset = int32_t(sync.GetTime() - async.GetTime());
    if (context->clockOffset < -10000) {
        async.Advance(0x7FFFFFFF);
        context->clockOffset = 0;
    } else if (context->clockOffset > 1000) {
        // The predicted clock has fallen more than a second behind and is moved up in one step.
        // With the server's clock at 61500 and the predicted one at 60000 the offset is 1500, so
        // async advances 1500 and the offset becomes 0; an offset of 800 would simply stay in
        // clockOffset.
        async.Advance(uint32_t(context->clockOffset));
        context->clockOffset = 0;
    }
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnSetTime(const void* record, void*)
{
    const AgentMsgTime msg = AgentmsgRead<AgentMsgTime>(record);
    AgentContext* context = AgentContextGet();
    // Removals of a clear-all without advance are still queued: they are
    // delivered before the clocks move.
    context->notifyQueue.Flush();
    ASSERT_MSG(context->notifyQueue.IsEmpty(), "context->notifyQueue.IsEmpty()");
    context->clockOffset = 0;
    context->serverSilence = 0;
    // Both clocks get the same value, which is why the offset is reset to 0 above.
    context->world[WORLD_ASYNC].timerQueue.SetTime(msg.ms);
    context->world[WORLD_SYNC].timerQueue.SetTime(msg.ms);
    return 1;
}

bool AgentmsgCreateOk(AgentContext* context, const AgentMsgCreate& m, float boundingRadius,
                      float teamRadius)
{
    const uint32_t id = m.agent;
    // Id 0 is kept free because the messages use it for no agent: an event for agent 0 clears
    // everything and a target agent of 0 means a move to a point.
    if (!id || id > AgentGetIdLimit()) {
        AGENT_LOG_BAD("Agent creation with agent id %u outside 1..%u", id, AgentGetIdLimit());
        return false;
    }
    // Either twin alone blocks the id, since the Agent constructor asserts that its slot in the
    // world's array is empty.
    if (AgentFind(context, WORLD_SYNC, id) || AgentFind(context, WORLD_ASYNC, id)) {
        AGENT_LOG_BAD("Agent creation with agent id %u, which is in use", id);
        return false;
    }
    // The range test must come first, as it guards the index into context->def.
    if (!m.agentDef || m.agentDef >= AGENT_MAX_DEF_COUNT ||
        !context->def[m.agentDef].classFactoryFunc) {
        AGENT_LOG_BAD("Agent creation of agent %u with definition %u, which is not registered", id,
                      m.agentDef);
        return false;
    }
    if (!AgentmsgFacingOk(AGENT_MSG_CREATE, id, m.facing) ||
        !AgentmsgPointOk(context, AGENT_MSG_CREATE, id, m.x, m.y) ||
        !AgentmsgMoveSpeedOk(AGENT_MSG_CREATE, id, m.moveSpeed))
        return false;
    // The comparisons are negated so that a NaN in either radius is refused too. The last one
    // keeps the condition that the Agent constructor asserts, a team radius no larger than the
    // bounding radius.
    if (!(boundingRadius >= 0) || !(boundingRadius <= AGENT_MAX_BOUNDING_RADIUS) ||
        !(teamRadius <= boundingRadius)) {
        AGENT_LOG_BAD("Agent creation of agent %u with bad radii", id);
        return false;
    }
    if (!AgentmsgMaxSpeedOk(AGENT_MSG_CREATE, id, m.maxSpeed))
        return false;
    if (!std::isfinite(m.dx) || !std::isfinite(m.dy)) {
        AGENT_LOG_BAD("Agent creation of agent %u with a bad facing", id);
        return false;
    }
    // A stop time of 0 marks a standing agent; the constructor then ignores velocity, target and
    // segment, so they need no checks.
    if (!m.stopTime)
        return true;
    // Tests the length of the velocity and not its parts: 300 by 400 counts as 500. A NaN in
    // either part fails as well.
    if (!(std::hypot(m.vx, m.vy) <= AGENT_MAX_SPEED)) {
        AGENT_LOG_BAD("Agent creation of agent %u with a velocity beyond the speed limit", id);
        return false;
    }
    if (!AgentmsgPointOk(context, AGENT_MSG_CREATE, id, m.targetX, m.targetY) ||
        !AgentmsgPointOk(context, AGENT_MSG_CREATE, id, m.segmentX, m.segmentY))
        return false;
    // Each twin moves along the line through the point at its time, from its
    // world's now (which may lie before the point's time or after it) to its
    // stop time: both ends lie in the world, and so does the line between.
    const uint32_t syncTime = context->world[WORLD_SYNC].timerQueue.GetTime();
    for (const AgentWorld& world : context->world) {
        const uint32_t now = world.timerQueue.GetTime();
        // Gives the twin the same time left as the server's agent has. With the server's clock at
        // 5000, the predicted one at 5200 and a stop time of 6000, the predicted twin stops at
        // 6200, and both have 1000 ms to go.
        const uint32_t stop = m.stopTime + (now - syncTime);
        if (AgentTimeBefore(stop, now))
            continue; // the move is over: the agent stands at its segment's end
        for (const uint32_t t : {now, stop}) {
            // The signed difference allows a point time on either side of t. With the point's time
            // at 4900, the times 5200 and 6200 give 0.3 s and 1.3 s along the line.
            const float seconds = float(int32_t(t - m.pointTime)) / 1000.0f;
            if (!AgentInDims(context, m.x + m.vx * seconds, m.y + m.vy * seconds)) {
                AGENT_LOG_BAD("Agent creation of agent %u: its move leaves the world", id);
                return false;
            }
        }
    }
    return true;
}

int AgentmsgOnCreate(const void* record, void*)
{
    const AgentMsgCreate m = AgentmsgRead<AgentMsgCreate>(record);
    AgentContext* context = AgentContextGet();
    const float boundingRadius = std::bit_cast<float>(m.boundingRadiusBits);
    const float teamRadius = std::bit_cast<float>(m.teamRadiusBits);
    if (!AgentmsgCreateOk(context, m, boundingRadius, teamRadius))
        return 1;
    AgentCreateParams c = {};
    c.agent = m.agent;
    c.creationParam = 0;
    c.creationKey = m.creationKey;
    c.agentDef = m.agentDef;
    c.flags = m.flags;
    c.point = {m.x, m.y, m.plane, 0};
    c.dx = m.dx;
    c.dy = m.dy;
    c.facing = m.facing;
    c.maxSpeed = m.maxSpeed;
    c.moveSpeed = m.moveSpeed;
    c.boundingRadius = boundingRadius;
    c.teamToken = m.teamToken;
    c.teamRadius = teamRadius;
    c.pointTime = m.pointTime;
    c.detourCount = m.detourCount;
    c.vx = m.vx;
    c.vy = m.vy;
    c.targetPoint = {m.targetX, m.targetY, m.targetPlane, 0};
    c.targetAgent = m.targetAgent;
    c.segmentPoint = {m.segmentX, m.segmentY, m.segmentPlane, 0};
    // The definition's module makes its owner object first; it may refuse a
    // creation key it cannot use.
    context->def[m.agentDef].classFactoryFunc(m.agent, m.creationKey, 0, &c.factory);
    // An empty notifyFunc is the refusal. It has to be caught before either twin is built, because
    // the constructor of the WORLD_SYNC twin asserts that the function is set.
    if (!c.factory.notifyFunc) {
        AGENT_LOG_BAD("Agent creation of agent %u with key 0x%x refused by definition %u", m.agent,
                      m.creationKey, m.agentDef);
        return 1;
    }
    const uint32_t syncTime = context->world[WORLD_SYNC].timerQueue.GetTime();
    for (unsigned w = 0; w < AGENT_WORLDS; ++w) {
        const uint32_t shift = context->world[w].timerQueue.GetTime() - syncTime;
        // Stop time and rotation end are moved to the clock of the twin's own world. A 0 means
        // none and is passed on unshifted, while AgentTimeNz keeps a real time from turning into 0
        // when the sum wraps.
        c.stopTime = m.stopTime ? AgentTimeNz(m.stopTime + shift) : 0;
        c.rotationEnd = m.rotationEnd ? AgentTimeNz(m.rotationEnd + shift) : 0;
        // The pointer is not kept here: the constructor enters the object in its world's
        // agentArray, where AgentFind looks it up.
        MEM_NEW(Agent, context, w, c);
    }
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnRemove(const void* record, void*)
{
    const AgentMsgAgent m = AgentmsgRead<AgentMsgAgent>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_REMOVE, m.agent, &sync, &async))
        return 1;
    // Remove takes the agent out of the cells and marks it as destroying; it does not free it.
    // Only the WORLD_SYNC twin posts NOTIFY_DESTROY, so the pair reports its end once.
    sync->Remove();
    async->Remove();
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnEvent(const void* record, void*)
{
    const AgentMsgValue m = AgentmsgRead<AgentMsgValue>(record);
    AgentContext* context = AgentContextGet();
    if (!m.agent) {
        // For agent 0 the value is not used. Nothing is flushed on this path, so the notifications
        // of the removals wait in the queue for a later flush.
        AgentClearAll(false);
        return 1;
    }
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_EVENT, m.agent, &sync, &async))
        return 1;
    // Posted for the WORLD_SYNC twin alone, so one message gives one notification although both
    // twins had to exist.
    context->notifyQueue.Post(NOTIFY_SERVER_EVENT, sync, m.agent, m.value);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnCheck(const void* record, void*)
{
    const AgentMsgValue m = AgentmsgRead<AgentMsgValue>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_CHECK, m.agent, &sync, &async))
        return 1;
    // Covers the start of the segment as stored, not the position reached by now, so the server
    // must have rebased its agent at the same moments. A standing agent at x 1.0, y 2.0 on plane 3
    // gives 0x3F800000 ^ 0x40000000 ^ 3 = 0x7F800003. The compare is on bits: 0.0 and -0.0 differ.
    // A mismatch is only logged and corrects nothing.
    const uint32_t checksum = std::bit_cast<uint32_t>(sync->m_point.x) ^
                              std::bit_cast<uint32_t>(sync->m_point.y) ^ sync->m_point.plane ^
                              std::bit_cast<uint32_t>(sync->m_vx) ^
                              std::bit_cast<uint32_t>(sync->m_vy);
    // Rate-limited like every report of the server's values.
    if (checksum != m.value && !context->suppressSyncWarning)
        LOG_AT(2, "Agent %u position out of sync with server", m.agent);
    return 1;
}

int AgentmsgOnKey(const void* record, void*)
{
    const AgentMsgValue m = AgentmsgRead<AgentMsgValue>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_KEY, m.agent, &sync, &async))
        return 1;
    sync->m_creationKey = async->m_creationKey = m.value;
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnFacing(const void* record, void*)
{
    const AgentMsgFacing m = AgentmsgRead<AgentMsgFacing>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_FACING, m.agent, &sync, &async) ||
        !AgentmsgFacingOk(AGENT_MSG_FACING, m.agent, m.facing))
        return 1;
    // The server's twin takes the facing in any case; the predicted one only when the player's own
    // control does not decide it.
    sync->SetFacing(m.dx, m.dy, m.facing);
    if (AgentmsgAsyncFollows(context, m.agent))
        async->SetFacing(m.dx, m.dy, m.facing);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnFlags(const void* record, void*)
{
    const AgentMsgFlags m = AgentmsgRead<AgentMsgFlags>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_FLAGS, m.agent, &sync, &async))
        return 1;
    // Agent::SetFlags asserts that visibility does not change during a move. Both twins are tested
    // before either is changed, since one may have arrived while the other still moves, and a
    // half-applied message would leave them with different flags.
    for (const Agent* twin : {sync, async})
        if (((twin->m_flags ^ m.flags) & AGENT_FLAG_INVISIBLE) && twin->IsMoving()) {
            AGENT_LOG_BAD("Agent %u changes its visibility while it moves", m.agent);
            return 1;
        }
    sync->SetFlags(m.flags);
    async->SetFlags(m.flags);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnMaxSpeed(const void* record, void*)
{
    const AgentMsgMaxSpeed m = AgentmsgRead<AgentMsgMaxSpeed>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_MAX_SPEED, m.agent, &sync, &async) ||
        !AgentmsgMaxSpeedOk(AGENT_MSG_MAX_SPEED, m.agent, m.maxSpeed))
        return 1;
    // A twin with a target starts its move again from where it is now, so each one computes a new
    // arrival time from its own position.
    sync->SetMaxSpeed(m.maxSpeed);
    async->SetMaxSpeed(m.maxSpeed);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnStop(const void* record, void*)
{
    const AgentMsgAgent m = AgentmsgRead<AgentMsgAgent>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_STOP, m.agent, &sync, &async))
        return 1;
    sync->Stop();
    async->Stop();
    context->notifyQueue.Flush();
    return 1;
}

void AgentmsgMove(const AgentMsgMove& m, uint32_t targetAgent)
{
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    // The id in the record serves for the log, as this function handles both move messages. The
    // predicted twin is looked up only to make sure the pair is complete.
    if (!AgentmsgTwins(context, m.id, m.agent, &sync, &async) ||
        !AgentmsgPointOk(context, m.id, m.agent, m.x, m.y))
        return;
    sync->MoveTo(AgentPoint{m.x, m.y, m.targetPlane, 0}, targetAgent, m.currentPlane);
    context->notifyQueue.Flush();
}

int AgentmsgOnMove(const void* record, void*)
{
    AgentMsgMove m = {};
    // The record of message 41 has no target agent: six words, 24 bytes, against the 28 of the
    // struct. Reading the whole struct would run past the end of the record, so the last field
    // keeps the 0 from the initializer.
    std::memcpy(&m, record, 24);
    AgentmsgMove(m, 0);
    return 1;
}

int AgentmsgOnMoveAgent(const void* record, void*)
{
    const AgentMsgMove m = AgentmsgRead<AgentMsgMove>(record);
    AgentmsgMove(m, m.targetAgent);
    return 1;
}

int AgentmsgOnMoveSpeed(const void* record, void*)
{
    const AgentMsgMoveSpeed m = AgentmsgRead<AgentMsgMoveSpeed>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_MOVE_SPEED, m.agent, &sync, &async) ||
        !AgentmsgMoveSpeedOk(AGENT_MSG_MOVE_SPEED, m.agent, m.moveSpeed) ||
        !AgentmsgFacingOk(AGENT_MSG_MOVE_SPEED, m.agent, m.facing))
        return 1;
    // Does not change a move that is running: the new speed and facing rule are read when the next
    // segment starts. The server therefore sends this message ahead of the move it is meant for.
    sync->SetMoveSpeed(m.moveSpeed, m.facing);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnTeleport(const void* record, void*)
{
    const AgentMsgTeleport m = AgentmsgRead<AgentMsgTeleport>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_TELEPORT, m.agent, &sync, &async) ||
        !AgentmsgPointOk(context, AGENT_MSG_TELEPORT, m.agent, m.x, m.y))
        return 1;
    // Both teleports report to the track through AgentTrackOnMovement, so the agent's old state is
    // cleared before the jump and not after it.
    AgentTrackClearState(context, m.agent);
    const AgentPoint point = {m.x, m.y, m.plane, 0};
    sync->Teleport(point);
    async->Teleport(point);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnStopRotation(const void* record, void*)
{
    const AgentMsgAgent m = AgentmsgRead<AgentMsgAgent>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_STOP_ROTATION, m.agent, &sync, &async))
        return 1;
    sync->StopRotation();
    if (AgentmsgAsyncFollows(context, m.agent))
        async->StopRotation();
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnRotate(const void* record, void*)
{
    const AgentMsgRotate m = AgentmsgRead<AgentMsgRotate>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_ROTATE, m.agent, &sync, &async))
        return 1;
    const float angle = std::bit_cast<float>(m.angleBits);
    const float rate = std::bit_cast<float>(m.rateBits);
    // RotateTo divides by the rate, and the direction of the turn comes from the angle, so zero,
    // negative and NaN rates are refused. An infinite angle is let through: RotateTo takes it as
    // turning on without a target.
    if (!(rate > 0)) {
        AGENT_LOG_BAD("Agent %u: rotation rate not above 0", m.agent);
        return 1;
    }
    sync->RotateTo(angle, rate);
    if (AgentmsgAsyncFollows(context, m.agent))
        async->RotateTo(angle, rate);
    context->notifyQueue.Flush();
    return 1;
}

int AgentmsgOnTeam(const void* record, void*)
{
    const AgentMsgValue m = AgentmsgRead<AgentMsgValue>(record);
    AgentContext* context = AgentContextGet();
    Agent *sync, *async;
    if (!AgentmsgTwins(context, AGENT_MSG_TEAM, m.agent, &sync, &async))
        return 1;
    // Both twins need the token, because the contact distance between agents depends on it in
    // either world.
    sync->SetTeamToken(m.value);
    async->SetTeamToken(m.value);
    context->notifyQueue.Flush();
    return 1;
}

} // namespace

const MsgSendRow AGENT_SEND_ROWS[AGENT_SEND_ROW_COUNT] = {
    {DEF_SERVER_SILENT, arrsize(DEF_SERVER_SILENT)},
    {DEF_SERVER_BACK, arrsize(DEF_SERVER_BACK)},
};

// A row's layout and the struct that its handler reads must be changed together, as the compiler
// does not compare them.
const MsgRecvRow AGENT_RECV_ROWS[AGENT_RECV_ROW_COUNT] = {
    {DEF_TIME, arrsize(DEF_TIME), AgentmsgOnTime},
    {DEF_SET_TIME, arrsize(DEF_SET_TIME), AgentmsgOnSetTime},
    {DEF_CREATE, arrsize(DEF_CREATE), AgentmsgOnCreate},
    {DEF_REMOVE, arrsize(DEF_REMOVE), AgentmsgOnRemove},
    {DEF_EVENT, arrsize(DEF_EVENT), AgentmsgOnEvent},
    {DEF_CHECK, arrsize(DEF_CHECK), AgentmsgOnCheck},
    {DEF_KEY, arrsize(DEF_KEY), AgentmsgOnKey},
    {DEF_FACING, arrsize(DEF_FACING), AgentmsgOnFacing},
    {DEF_FLAGS, arrsize(DEF_FLAGS), AgentmsgOnFlags},
    {DEF_MAX_SPEED, arrsize(DEF_MAX_SPEED), AgentmsgOnMaxSpeed},
    {DEF_STOP, arrsize(DEF_STOP), AgentmsgOnStop},
    {DEF_MOVE, arrsize(DEF_MOVE), AgentmsgOnMove},
    {DEF_MOVE_AGENT, arrsize(DEF_MOVE_AGENT), AgentmsgOnMoveAgent},
    {DEF_MOVE_SPEED, arrsize(DEF_MOVE_SPEED), AgentmsgOnMoveSpeed},
    {DEF_TELEPORT, arrsize(DEF_TELEPORT), AgentmsgOnTeleport},
    {DEF_STOP_ROTATION, arrsize(DEF_STOP_ROTATION), AgentmsgOnStopRotation},
    {DEF_ROTATE, arrsize(DEF_ROTATE), AgentmsgOnRotate},
    {DEF_TEAM, arrsize(DEF_TEAM), AgentmsgOnTeam},
};
