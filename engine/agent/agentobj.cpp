// Agent objects and their movement. An agent stands at a point or moves along
// a straight segment at constant velocity and turns at a constant rate;
// positions are computed on demand from the segment's start. Each agent is a
// timer in its world's queue, due at the earliest moment something about it
// changes: the end of its segment or rotation, a cell crossing, an obstacle
// contact or a possible contact with another agent.
#include "engine/agent/agentint.h"

#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>

namespace {

// Advances agents from event to event and keeps one pending time per kind of event, with 0 for
// none. Fire handles whatever is due in a fixed order, segment end, rotation end, cells,
// obstacles, contacts, and Reschedule then puts the earliest remaining time into the world's
// queue. Orders such as MoveTo and Teleport go through the same steps from outside. Motion is
// stored as a start point, a velocity and the time m_t0, so UpdatePosition has to bring the start
// up to now before velocity or rotation changes. A change of motion also reaches the neighbours in
// the same world, whose contact times may have become too late.
const float AGENTOBJ_TWO_PI = 6.2831855f;
// In milliseconds this is about 537 million, well below 2^31, so an obstacle time within it still
// compares as lying ahead on the wrapping clock.
const float AGENTOBJ_OBSTACLE_HORIZON_S = 536870.9375f;
const float AGENTOBJ_DETOUR_CLEARANCE = 10.0f;
// Half a millisecond: CheckObstacle rounds to whole milliseconds and takes 0 as a contact now, so
// a detour with less free time would be blocked as soon as it began.
const float AGENTOBJ_MIN_FREE_S = 0.0005f;

// Corrects by one turn at most, which is enough for the difference of two angles within -pi..pi.
// From -3.0 to 3.0 the difference 6.0 becomes about -0.283, the short way round.
float AgentobjWrap(float angle)
{
    if (angle > AGENT_PI)
        angle -= AGENTOBJ_TWO_PI;
    else if (angle < -AGENT_PI)
        angle += AGENTOBJ_TWO_PI;
    return angle;
}

// The time (s) at which |d + w T|^2 falls to r; infinity for none.
float AgentobjContactTime(float dd, float ww, float dw, float r)
{
    // Both r and dd are squared distances. The contact is the earlier root of ww T^2 + 2 dw T + dd
    // - r = 0. For agents 100 apart that close at 50 per second with a contact distance of 40: dd
    // 10000, ww 2500, dw -5000, r 1600, so disc is 4000000 and T is (5000 - 2000) / 2500 = 1.2 s.
    if (ww == 0)
        return INFINITY;
    const float disc = dw * dw - ww * (dd - r);
    if (!(disc > 0))
        return INFINITY;
    const float t = (-dw - std::sqrt(disc)) / ww;
    // A negative root is a contact in the past. Callers handle agents that already touch, r >= dd,
    // before they ask for a time.
    return t < 0 ? INFINITY : t;
}

// Milliseconds to an event within the contact horizon, at least 1.
uint32_t AgentobjHorizonMs(float seconds)
{
    // Rounds up so that the event does not come before the contact: 0.0123 s gives 13 ms. Infinity
    // is cut to the horizon, and the minimum of 1 keeps an event from being due again in the same
    // millisecond.
    const uint32_t ms = AgentSatCeilMs(std::fmin(AGENT_EVENT_HORIZON_MS, seconds * 1000.0f));
    return ms ? ms : 1;
}

void AgentobjNormalize(float* x, float* y)
{
    // A zero vector is left as it is instead of being divided by its length.
    const float len = std::sqrt(*x * *x + *y * *y);
    if (len > 0) {
        *x /= len;
        *y /= len;
    }
}

} // namespace

// Uses GetPosition and not GetPoint, so for a time past the agent's stop time the result runs on
// along the line instead of resting at the segment's end.
AgentPoint AgentExtrapolate(const Agent* agent, uint32_t t)
{
    return agent->GetPosition(t);
}

// Builds one twin, enters it in its world's array and, if its point is valid, puts it into the
// cells and the timer queue. With an invalid point the agent exists but is not in the world and
// has no events. The caller must supply a free id and, for WORLD_SYNC, a factory result with a
// notify function.
Agent::Agent(AgentContext* context, unsigned world, const AgentCreateParams& c)
    : CAgentTimer(c.agent), m_context(context), m_id(c.agent), m_creationParam(c.creationParam),
      m_creationKey(c.creationKey), m_agentDef(c.agentDef), m_flags(c.flags & ~INTERNAL_FLAG_MASK),
      m_world(world), m_maxSpeed(c.maxSpeed), m_moveSpeed(c.moveSpeed),
      m_lastWalkable(AGENT_INVALID_POSITION), m_point(AGENT_INVALID_POSITION),
      m_segmentPoint(AGENT_INVALID_POSITION), m_targetPoint(AGENT_INVALID_POSITION),
      m_facingAngle(INFINITY), m_dx(c.dx), m_dy(c.dy), m_facingRule(c.facing),
      m_boundingRadius(c.boundingRadius), m_teamToken(c.teamToken), m_teamRadius(c.teamRadius)
{
    ASSERT_MSG(m_teamRadius <= m_boundingRadius, "m_teamRadius <= m_boundingRadius");
    std::vector<Agent*>& array = context->world[world].agentArray;
    if (array.size() <= m_id)
        array.resize(size_t(m_id) + 1, nullptr);
    ASSERT_MSG(!array[m_id], "!array[agent]");
    array[m_id] = this;
    AgentTrackAddAgent(context, m_id);

    // The twins share one registration in the notify queue, made and later removed by the
    // WORLD_SYNC twin.
    if (world == WORLD_SYNC) {
        const AgentFactoryResult& result = c.factory;
        ASSERT_MSG(result.notifyFunc, "func");
        ASSERT_MSG(result.visibilityRadius[0] == 0, "!visibilityRadius[0]");
        m_owner = result.owner;
        context->notifyQueue.Register(m_id, result.notifyFunc, result.owner);
        context->notifyQueue.Post(NOTIFY_CREATE, this, 0, m_creationParam);
    }

    if (!AgentPointIsValid(c.point))
        return;
    m_flags |= INTERNAL_FLAG_IN_WORLD;
    m_lastWalkable = m_point = c.point;
    // May differ from the world's time in either direction; positions are computed with the signed
    // distance from it.
    m_t0 = c.pointTime;
    if (c.stopTime) {
        m_detourCount = c.detourCount;
        m_vx = c.vx;
        m_vy = c.vy;
        m_segmentPoint = c.segmentPoint;
        m_targetPoint = c.targetPoint;
        m_targetAgent = c.targetAgent;
        m_timeStopMovement = c.stopTime;
        // A segment that does not end at the target is part of a way round something. The flag
        // makes Fire go on to the target at the segment's end instead of reporting an arrival.
        if (!AgentPointSame(m_segmentPoint, m_targetPoint))
            m_flags |= INTERNAL_FLAG_DETOUR;
    }
    m_timeRotationEnd = c.rotationEnd;
    const uint32_t t = Now();
    const AgentPoint p = GetPoint(t);
    UpdateCells(t, p);
    // Both tests are marked as due now, so the first firing runs CheckObstacle and
    // PredictContacts. UpdateCells has to come before, because these tests and UpdateOthers work
    // with the cell rectangles.
    m_timeObstacleEvent = m_timeRadiusEvent = AgentTimeNz(t);
    UpdateOthers(t, p, true, false);
    Reschedule(t);
}

// Remove must have run before: it clears the in-world flag, gives back the cells and sets the
// destroying flag.
Agent::~Agent()
{
    ASSERT_MSG(IsDestroying() && !IsInWorld(), "destroying");
    if (m_world == WORLD_SYNC)
        m_context->notifyQueue.Unregister(m_id);
    std::vector<Agent*>& array = m_context->world[m_world].agentArray;
    ASSERT_MSG(m_id < array.size() && array[m_id] == this,
               "context->world[m_world].agentArray[agent] == this");
    array[m_id] = nullptr;
    AgentTrackRemoveAgent(m_context, m_id);
    m_context->world[m_world].timerQueue.Remove(&m_node);
}

uint32_t Agent::Now() const
{
    return m_context->world[m_world].timerQueue.GetTime();
}

AgentPoint Agent::GetPosition(uint32_t t) const
{
    // An agent without a valid point has nothing to extrapolate, and clamping would turn the
    // invalid point into one inside the world.
    if (!AgentPointIsValid(m_point))
        return m_point;
    // Velocities are per second and times in ms: from x 100 at 300 per second, 500 ms give 100 +
    // 300 * 0.001 * 500 = 250. The signed difference also works for a t before m_t0, and the
    // result is held within the world's rectangle.
    const float dt = float(int32_t(t - m_t0));
    const float* d = m_context->worldDims;
    AgentPoint p = m_point;
    p.x = std::fmin(std::fmax(m_point.x + m_vx * 0.001f * dt, d[0]), d[2]);
    p.y = std::fmin(std::fmax(m_point.y + m_vy * 0.001f * dt, d[1]), d[3]);
    p.reserved = 0;
    return p;
}

AgentPoint Agent::GetPoint(uint32_t t) const
{
    // From the stop time on, the stored end is returned exactly. The stop time is rounded down, so
    // the line alone would fall short: 100 units at 288 per second take 347.2 ms, and at 347 ms
    // the line has only reached 99.936.
    if (IsMoving() && !AgentTimeBefore(t, m_timeStopMovement) && AgentPointIsValid(m_segmentPoint))
        return m_segmentPoint;
    return GetPosition(t);
}

float Agent::GetFacingAngle(uint32_t t)
{
    // Infinity marks an angle not yet derived from the facing vector; SetFacing sets it and the
    // first reader pays for the atan2.
    if (m_facingAngle == INFINITY)
        m_facingAngle = std::atan2(m_dy, m_dx);
    const float a0 = m_facingAngle;
    if (!IsRotating())
        return a0;
    // Turns the shorter way. An infinite target stays infinite through the wrap, so its sign alone
    // gives the direction.
    const float delta = AgentobjWrap(m_rotationTarget - a0);
    const float rate = delta >= 0 ? m_rotationRate : -m_rotationRate;
    // From angle 0 at 2 radians per second, 250 ms after m_t0 the result is 0.5. There is no stop
    // at the target here, which is why callers pass a time no later than m_timeRotationEnd.
    const float angle = a0 + float(int32_t(t - m_t0)) * rate * 0.001f;
    return AgentobjWrap(std::fmod(angle, AGENTOBJ_TWO_PI));
}

void Agent::GetFacing(float* dx, float* dy)
{
    if (IsRotating()) {
        const uint32_t now = Now();
        const float angle =
            GetFacingAngle(AgentTimeBefore(now, m_timeRotationEnd) ? now : m_timeRotationEnd);
        *dx = std::cos(angle);
        *dy = std::sin(angle);
        return;
    }
    *dx = m_dx;
    *dy = m_dy;
}

// Makes now the new start of movement and rotation. Without this a new velocity or rate would also
// apply to the time already passed. Both share m_t0, so neither can be brought forward alone.
void Agent::UpdatePosition()
{
    const uint32_t now = Now();
    if (IsMoving())
        m_point = GetPoint(now);
    if (IsRotating()) {
        const float angle =
            GetFacingAngle(AgentTimeBefore(now, m_timeRotationEnd) ? now : m_timeRotationEnd);
        m_facingAngle = angle;
        m_dx = std::cos(angle);
        m_dy = std::sin(angle);
    }
    // Must come last, as GetPoint and GetFacingAngle above still measure from the old m_t0.
    m_t0 = now;
}

// Ends the order that the cookie stands for. Only the predicted twin reports it, so one order does
// not give two notifications, but the cookie is cleared in either world.
void Agent::PostEnd(uint32_t code, uint32_t* cookie, uint32_t other)
{
    if (m_world == WORLD_ASYNC)
        m_context->notifyQueue.Post(code, this, other, *cookie);
    *cookie = 0;
}

void Agent::Bounds(float bounds[4]) const
{
    // Converts the cells the agent occupies into world coordinates, in the order low x, low y,
    // high x, high y. The result is only as current as the last UpdateCells.
    const CellRect& r = m_cellRect[0];
    bounds[0] = r.x0 * CELL_SIZE;
    bounds[1] = r.y0 * CELL_SIZE;
    bounds[2] = r.x1 * CELL_SIZE;
    bounds[3] = r.y1 * CELL_SIZE;
}

// Gives the squared distance at which two agents touch. With bounding radii of 12 each, a spacing
// of 10 and team radii of 5 and 8: agents of different definitions touch at 24, of the same
// definition at 34, and members of one team at 2 * 5 = 10. The small team distance does not apply
// when one of them has the other as its target, and a token of 0 is no team.
float Agent::ContactDistSq(const Agent* other) const
{
    float r;
    if (m_agentDef == other->m_agentDef) {
        if (m_teamToken && m_teamToken == other->m_teamToken && m_targetAgent != other->m_id &&
            other->m_targetAgent != m_id)
            r = 2 * std::fmin(m_teamRadius, other->m_teamRadius);
        else
            r = m_boundingRadius + other->m_boundingRadius + m_context->def[m_agentDef].spacing;
    } else {
        r = m_boundingRadius + other->m_boundingRadius;
    }
    return r * r;
}

void Agent::MoveTo(const AgentPoint& targetIn, uint32_t targetAgent, uint32_t plane)
{
    ASSERT_MSG(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    // SetMaxSpeed passes m_targetPoint itself, so the value is copied before the members are
    // written.
    const AgentPoint target = targetIn;
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    // The largest unsigned value means that the agent keeps its plane.
    if (plane != uint32_t(-1))
        m_point.plane = plane;
    m_segmentPoint = m_targetPoint = target;
    m_targetAgent = targetAgent;
    StartSegment(target, false, true);
    // StartSegment has just set m_t0 to the present, so the tests below all work with one time and
    // one point. The cells come first because both tests search within their rectangles.
    const uint32_t t = m_t0;
    const AgentPoint p = m_point;
    UpdateCells(t, p);
    CheckObstacle(t, p);
    PredictContacts(t, p, true, false);
    UpdateOthers(t, p, true, false);
    Reschedule(t);
}

// Gives the agent a new straight segment from where it is now to the given point. Facing is set
// only for MoveTo, so an agent keeps facing the way it was sent while it walks round something.
// The callers still have to update cells and events, which this does not do.
void Agent::StartSegment(const AgentPoint& endIn, bool detour, bool setFacing)
{
    const AgentPoint end = endIn;
    ASSERT_MSG(AgentPointIsValid(end) && AgentPointIsValid(m_point), "valid points");
    UpdatePosition();
    if (AgentMapIsWalkable(m_context, m_point))
        m_lastWalkable = m_point;
    // A new segment ends a rotation unless the flag allows turning while moving.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        m_rotationRate = m_rotationTarget = 0, m_timeRotationEnd = 0;
    if (detour) {
        m_flags |= INTERNAL_FLAG_DETOUR;
    } else {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        // The count restarts with every direct segment, so the limit applies to detours begun
        // before one of them has been walked to its end.
        m_detourCount = 0;
    }
    const float dx = end.x - m_point.x, dy = end.y - m_point.y;
    const float d2 = dx * dx + dy * dy;
    // Within one unit the agent is put on the end point and stops 1 ms later. The arrival thus
    // still goes through Fire, which reports it, and the division by the distance is avoided.
    if (d2 <= 1.0f) {
        m_point = m_segmentPoint = end;
        m_vx = m_vy = 0;
        m_timeStopMovement = AgentTimeNz(m_t0 + 1);
        return;
    }
    m_segmentPoint = end;
    const float speed = m_maxSpeed * m_moveSpeed;
    if (!(speed > 0)) {
        // Without speed the agent stands where it is; a new maximum speed
        // takes the move up again.
        m_vx = m_vy = 0;
        m_timeStopMovement = 0;
        AgentTrackOnMovement(this);
        return;
    }
    const float dist = std::sqrt(d2);
    // 500 units at 200 per second take 2500 ms. Rounding down may end the segment a fraction
    // early; GetPoint makes up for it by returning the end itself.
    m_timeStopMovement = AgentTimeNz(m_t0 + AgentSatFloorMs(dist * 1000.0f / speed));
    m_vx = dx / dist * speed;
    m_vy = dy / dist * speed;
    if (setFacing)
        SetFacing(m_vx, m_vy, m_facingRule);
    AgentTrackOnMovement(this);
}

void Agent::Fire()
{
    const uint32_t a = Now();
    // Reschedule measures the least spacing of the next geometric event from here.
    m_fired = true;
    m_timeFired = a;
    AgentPoint p = GetPoint(a);
    const bool endOfSegment = IsMoving() && !AgentTimeBefore(a, m_timeStopMovement);
    if (endOfSegment) {
        if (m_flags & INTERNAL_FLAG_DETOUR) {
            StartSegment(m_targetPoint, false, false);
        } else {
            // Copied before StopAt, which invalidates m_targetPoint.
            const AgentPoint target = AgentPointIsValid(m_targetPoint) ? m_targetPoint : p;
            StopAt(target);
            PostEnd(NOTIFY_MOVE_ARRIVED, &m_moveCookie, 0);
        }
        // StartSegment and StopAt may have moved the agent, and the tests below must start from
        // the new point.
        p = m_point;
    }
    if (IsRotating() && !AgentTimeBefore(a, m_timeRotationEnd)) {
        // Read first, since the lines below clear the end time and move m_t0. A rotation with a
        // target ends on it exactly, without the rounding of the time; an endless one ends at the
        // angle it has reached.
        const float angle =
            std::isinf(m_rotationTarget) ? GetFacingAngle(m_timeRotationEnd) : m_rotationTarget;
        m_timeRotationEnd = 0;
        UpdatePosition();
        m_facingAngle = angle;
        m_dx = std::cos(angle);
        m_dy = std::sin(angle);
        m_rotationRate = m_rotationTarget = 0;
        PostEnd(NOTIFY_ROTATE_ARRIVED, &m_rotateCookie, 0);
    }
    bool cellsChanged = false;
    if ((m_timeCellEvent && !AgentTimeBefore(a, m_timeCellEvent)) || endOfSegment)
        cellsChanged = UpdateCells(a, p);
    bool obstacleHit = false;
    // New cells also mean new bounds for the obstacle test, so its earlier answer no longer holds.
    if ((m_timeObstacleEvent && !AgentTimeBefore(a, m_timeObstacleEvent)) || endOfSegment ||
        cellsChanged)
        obstacleHit = CheckObstacle(a, p);
    bool changed = obstacleHit;
    // If only the cells changed, the pending contact time stays valid and the search can merely
    // find an earlier one. After a segment's end or an obstacle the velocity may differ, and the
    // old time is discarded.
    if ((m_timeRadiusEvent && !AgentTimeBefore(a, m_timeRadiusEvent)) || endOfSegment)
        changed |= PredictContacts(a, p, true, false);
    else if (cellsChanged)
        changed |= PredictContacts(a, p, obstacleHit, false);
    else if (obstacleHit)
        changed |= PredictContacts(a, p, true, false);
    // The neighbours predicted their contacts from this agent's old motion. When just the cells
    // changed, an invisible agent has nothing to tell them, which is what the second argument
    // decides.
    if (endOfSegment)
        UpdateOthers(a, p, true, false);
    else if (cellsChanged)
        UpdateOthers(a, p, changed, false);
    else if (changed)
        UpdateOthers(a, p, true, false);
    Reschedule(a);
}

void Agent::Reschedule(uint32_t t)
{
    // The ends of a segment and of a rotation come when they are due: the
    // server's orders make them. The events of cells, obstacles and contacts
    // come of the agent's own geometry, and at most once a frame's worth of
    // time after the agent last fired, however the server moves it.
    // (A clock set back to before the last firing waits for nothing.)
    const uint32_t sinceFired = t - m_timeFired;
    const uint32_t spacing =
        m_fired && sinceFired < AGENT_EVENT_SPACING_MS ? AGENT_EVENT_SPACING_MS - sinceFired : 0;
    // The first two entries of the array are exempt from the spacing, so their order matters.
    const uint32_t ends = 2;
    const uint32_t times[] = {m_timeStopMovement, m_timeRotationEnd, m_timeCellEvent,
                              m_timeObstacleEvent, m_timeRadiusEvent};
    bool any = false;
    uint32_t best = 0;
    for (uint32_t i = 0; i < arrsize(times); ++i) {
        const uint32_t time = times[i];
        if (!time)
            continue;
        // An event already past is due now. "Past" is the test Fire makes, so
        // that a time half the clock's range away (a server's rotation end,
        // say) is not due here and still ahead there.
        uint32_t delay = AgentTimeBefore(t, time) ? time - t : 0;
        if (i >= ends)
            delay = std::max(delay, spacing);
        // An event further away than this makes the agent fire early; Fire then finds nothing due
        // and schedules the rest of the time.
        if (delay > AGENT_MAX_DELAY_MS)
            delay = AGENT_MAX_DELAY_MS;
        if (!any || delay < best) {
            best = delay;
            any = true;
        }
    }
    CAgentTimerQueue& queue = m_context->world[m_world].timerQueue;
    // Without any pending time the agent leaves the queue until an order or a neighbour schedules
    // it again.
    if (!any)
        queue.Remove(&m_node);
    else
        queue.Reposition(&m_node, t + best);
}

// Finds when the current velocity brings the agent to an obstacle. If that is now, it stops or
// takes a detour and tests again with the new velocity. The result is true when there was such a
// contact, which tells Fire to redo the contacts with other agents.
bool Agent::CheckObstacle(uint32_t t, const AgentPoint& pIn)
{
    const AgentPoint p = pIn;
    bool hit = false;
    for (;;) {
        if ((m_vx == 0 && m_vy == 0) || !(m_flags & AGENT_FLAG_COLLIDE)) {
            m_timeObstacleEvent = 0;
            return hit;
        }
        float bounds[4], centre[2], obstacleRadius = 0;
        Bounds(bounds);
        const float time =
            AgentMapTestMove(p, m_vx, m_vy, m_boundingRadius, bounds, centre, &obstacleRadius);
        // Written as a negation so that infinity and NaN both count as no obstacle.
        if (!(time <= AGENTOBJ_OBSTACLE_HORIZON_S)) {
            m_timeObstacleEvent = 0;
            return hit;
        }
        // 0.0126 s gives an event in 13 ms, while 0.0004 s rounds to 0 and is handled at once.
        const uint32_t ms = AgentSatRoundMs(time * 1000.0f);
        if (ms > 0) {
            m_timeObstacleEvent = AgentTimeNz(t + ms);
            return hit;
        }
        hit = true;
        const float reach = m_boundingRadius + obstacleRadius;
        const float tx = m_targetPoint.x - centre[0], ty = m_targetPoint.y - centre[1];
        // With a reach of 30 and the target 20 from the obstacle's centre, 400 < 900 and the
        // target cannot be reached. The flag makes the agent try a detour even then.
        if (!(m_flags & AGENT_FLAG_DETOUR_ALWAYS) && tx * tx + ty * ty < reach * reach) {
            // The target lies against the obstacle: the move gets no nearer.
            PostEnd(NOTIFY_MOVE_STOPPED, &m_moveCookie, 0);
            StopAt(p);
            continue;
        }
        AgentPoint detour;
        // The attempt counts even when ComputeDetour then finds no point.
        if (m_detourCount++ >= AGENT_MAX_DETOURS ||
            !ComputeDetour(p, centre[0], centre[1], reach * reach, &detour)) {
            m_timeObstacleEvent = 0;
            return true;
        }
        // The start stays at p, but the direction is new, so the time of the next cell crossing
        // has to be computed again.
        StartSegment(detour, true, false);
        UpdateCells(t, p);
    }
}

bool Agent::ComputeDetour(const AgentPoint& p, float cx, float cy, float reachSq, AgentPoint* out)
{
    if (!AgentPointIsValid(m_targetPoint) || (m_targetPoint.x == p.x && m_targetPoint.y == p.y))
        return false;
    const float tcx = m_targetPoint.x - cx, tcy = m_targetPoint.y - cy;
    // The target lies within reach of the obstacle, so no way round leads to it.
    if (reachSq > tcx * tcx + tcy * tcy)
        return false;
    const float lx = m_targetPoint.x - p.x, ly = m_targetPoint.y - p.y;
    const float len = std::sqrt(lx * lx + ly * ly);
    const float nx = ly / len, ny = -lx / len;
    // Signed distance of the obstacle's centre from the line to the target; the sign tells the
    // side, and the detour goes to the other. From (0,0) to (100,0) with the centre at (30,5) and
    // a reach of 20 it is -5. The offset is then 20 + 10 - 5 = 25 and the detour point (0,-25),
    // which lies 30 below the centre: the reach plus the clearance.
    const float distFromLine = nx * (cx - p.x) + ny * (cy - p.y);
    const float offset = std::sqrt(reachSq) + AGENTOBJ_DETOUR_CLEARANCE - std::fabs(distFromLine);
    float sx = distFromLine >= 0 ? -m_vy : m_vy;
    float sy = distFromLine >= 0 ? m_vx : -m_vx;
    // The sidestep is at right angles to the velocity, so a standing agent has no direction for
    // it.
    if (sx == 0 && sy == 0)
        return false;
    AgentobjNormalize(&sx, &sy);
    const AgentPoint detour = {p.x + offset * sx, p.y + offset * sy, p.plane, 0};
    if (!AgentInDims(m_context, detour.x, detour.y) || !AgentMapIsWalkable(m_context, detour) ||
        !DetourPathCheck(p, detour) || !AgentMapPathDirOnPlane(p, detour))
        return false;
    *out = detour;
    return true;
}

bool Agent::DetourPathCheck(const AgentPoint& from, const AgentPoint& to)
{
    AgentWorld& world = m_context->world[m_world];
    const uint32_t t = Now();
    const float ax = to.x - from.x, ay = to.y - from.y;
    const float alen = std::sqrt(ax * ax + ay * ay);
    // PredictContacts can be in the middle of its own walk over contactBits when it asks for a
    // detour, so this query needs a separate bit array.
    world.cellMap.Query(&world.detourBits, 0, m_cellRect[0]);
    for (int id = BitArrayFindSet(world.detourBits, 0); id >= 0;
         id = BitArrayFindSet(world.detourBits, unsigned(id) + 1)) {
        const Agent* other = AgentFind(m_context, m_world, uint32_t(id));
        if (uint32_t(id) == m_id || !other || !AgentPointIsValid(other->m_point))
            continue;
        const AgentPoint q = AgentExtrapolate(other, t);
        const float bx = q.x - from.x, by = q.y - from.y;
        const float bb = bx * bx + by * by;
        if (!(alen > 0 && bb > 0))
            continue;
        // A cosine above 0.5 means less than 60 degrees off the detour's direction. Only agents
        // that lie there and already touch this one block the way; contacts further on are left to
        // the prediction after the detour has begun.
        const float cosine = (ax * bx + ay * by) / (alen * std::sqrt(bb));
        if (cosine > 0.5f && ContactDistSq(other) >= bb)
            return false;
    }
    // Tries the detour at the speed the agent would really have, since the free time and not the
    // free distance is compared.
    const float speed = m_maxSpeed * m_moveSpeed;
    const float vx = alen > 0 ? ax / alen * speed : 0, vy = alen > 0 ? ay / alen * speed : 0;
    float bounds[4], centre[2], radius = 0;
    Bounds(bounds);
    return AgentMapTestMove(from, vx, vy, m_boundingRadius, bounds, centre, &radius) >=
           AGENTOBJ_MIN_FREE_S;
}

// Looks for the first agent that this one will run into and stores the time, or acts at once on
// one it already touches. Without recalculate a pending time is kept unless an earlier one turns
// up; with forced, agents moving apart are examined too. The result is true if the agent stopped
// or turned aside.
bool Agent::PredictContacts(uint32_t t, const AgentPoint& pIn, bool recalculate, bool forced)
{
    const AgentPoint p = pIn;
    bool haveBest = false;
    uint32_t best = 0;
    if (!recalculate && m_timeRadiusEvent) {
        if (int32_t(m_timeRadiusEvent - t) > 0) {
            haveBest = true;
            best = m_timeRadiusEvent - t;
        }
    }
    AgentWorld& world = m_context->world[m_world];
    bool changed = false;
    bool restart = true;
    // A stop or a detour changes the velocity and perhaps the cells, so the search starts over. It
    // ends because a pass that restarts either stops the agent, after which no contact counts, or
    // uses up one of the limited detours.
    while (restart) {
        restart = false;
        world.cellMap.Query(&world.contactBits, 0, m_cellRect[1]);
        for (int id = BitArrayFindSet(world.contactBits, 0); id >= 0 && !restart;
             id = BitArrayFindSet(world.contactBits, unsigned(id) + 1)) {
            if (uint32_t(id) == m_id)
                continue;
            Agent* other = AgentFind(m_context, m_world, uint32_t(id));
            if (!other || (other->m_flags & AGENT_FLAG_INVISIBLE) ||
                !AgentPointIsValid(other->m_point))
                continue;
            if (!IsMoving() || (m_vx == 0 && m_vy == 0) || !(m_flags & AGENT_FLAG_COLLIDE) ||
                !(other->m_flags & AGENT_FLAG_COLLIDE))
                continue;
            const AgentPoint q = AgentExtrapolate(other, t);
            const float dx = q.x - p.x, dy = q.y - p.y;
            const float wx = other->m_vx - m_vx, wy = other->m_vy - m_vy;
            const float dd = dx * dx + dy * dy, ww = wx * wx + wy * wy, dw = dx * wx + dy * wy;
            // A positive dw means the distance grows. Two agents on the same point give no
            // direction to judge by.
            if (!(dw <= 0 || forced) || dd == 0)
                continue;
            const float vlen = std::sqrt(m_vx * m_vx + m_vy * m_vy);
            // Only agents less than 60 degrees off the heading count. One that comes from behind
            // finds the contact in its own prediction.
            if (!((m_vx * dx + m_vy * dy) / (vlen * std::sqrt(dd)) > 0.5f))
                continue;
            const float r = other->ContactDistSq(this);
            if (r >= dd) {
                // Touching now.
                restart = true;
                changed = true;
                // The time found so far was computed with the velocity that is about to change.
                haveBest = false;
                if (other->m_id == m_targetAgent) {
                    PostEnd(NOTIFY_MOVE_ARRIVED, &m_moveCookie, other->m_id);
                    StopAt(p);
                    continue;
                }
                AgentPoint detour;
                // Past the limit, or without a usable point, the agent stops and reports it
                // instead.
                if (!AgentPointSame(m_point, m_targetPoint) &&
                    m_detourCount++ < AGENT_MAX_DETOURS && ComputeDetour(p, q.x, q.y, r, &detour)) {
                    StartSegment(detour, true, false);
                    CheckObstacle(t, p);
                    UpdateCells(t, p);
                    continue;
                }
                PostEnd(NOTIFY_MOVE_STOPPED, &m_moveCookie, 0);
                StopAt(p);
                continue;
            }
            const float time = AgentobjContactTime(dd, ww, dw, r);
            if (time == INFINITY)
                continue;
            if (!haveBest || time * 1000.0f < float(best)) {
                best = AgentobjHorizonMs(time);
                haveBest = true;
            }
        }
    }
    m_timeRadiusEvent = haveBest ? AgentTimeNz(t + best) : 0;
    return changed;
}

// Does the reverse of PredictContacts: this agent has changed, and each moving neighbour gets an
// earlier contact event if it needs one. The neighbour is not stopped or turned here; it runs its
// own test when it fires.
void Agent::UpdateOthers(uint32_t t, const AgentPoint& pIn, bool always, bool forced)
{
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !always)
        return;
    const AgentPoint p = pIn;
    AgentWorld& world = m_context->world[m_world];
    // Link 1 holds the area in which an agent looks for contacts, link 0 the area in which it can
    // be found. The search therefore uses this agent's link 0 cells among the others' link 1
    // cells, while PredictContacts does it the other way round.
    world.cellMap.Query(&world.othersBits, 1, m_cellRect[0]);
    for (int id = BitArrayFindSet(world.othersBits, 0); id >= 0;
         id = BitArrayFindSet(world.othersBits, unsigned(id) + 1)) {
        if (uint32_t(id) == m_id)
            continue;
        Agent* other = AgentFind(m_context, m_world, uint32_t(id));
        if (!other || !AgentPointIsValid(other->m_point) || !other->IsMoving() ||
            !(m_flags & AGENT_FLAG_COLLIDE) || !(other->m_flags & AGENT_FLAG_COLLIDE))
            continue;
        const AgentPoint q = AgentExtrapolate(other, t);
        const float dx = p.x - q.x, dy = p.y - q.y;
        if (dx == 0 && dy == 0)
            continue;
        const float wx = m_vx - other->m_vx, wy = m_vy - other->m_vy;
        const float dd = dx * dx + dy * dy, ww = wx * wx + wy * wy, dw = dx * wx + dy * wy;
        if (!(dw <= 0 || forced))
            continue;
        const float r = ContactDistSq(other);
        // A contact that exists already becomes an event 1 ms from now.
        const float time = r >= dd ? 0 : AgentobjContactTime(dd, ww, dw, r);
        if (time == INFINITY)
            continue;
        const uint32_t event = AgentTimeNz(t + AgentobjHorizonMs(time));
        // Events are only moved forward. One that has become too early costs a firing that
        // computes the right time, but one left too late would miss the contact.
        if (!other->m_timeRadiusEvent || AgentTimeBefore(event, other->m_timeRadiusEvent)) {
            other->m_timeRadiusEvent = event;
            other->Reschedule(t);
        }
    }
}

// Enters the agent in the cells its body covers at p and computes when the next cell is crossed.
// An agent that is not in the world gets empty rectangles, which is how Remove takes it out of the
// map. An invisible one is left out of link 0, where others look, but stays in link 1.
bool Agent::UpdateCells(uint32_t t, const AgentPoint& p)
{
    CAgentCellMap& cells = m_context->world[m_world].cellMap;
    const CellRect& dims = cells.GetDims();
    const float r0 = m_context->def[m_agentDef].spacing / 2 + m_boundingRadius;
    const float r1 = r0;
    const bool placed = AgentPointIsValid(p) && IsInWorld();
    const bool invisible = (m_flags & AGENT_FLAG_INVISIBLE) != 0;
    const CellRect empty = {0, 0, 0, 0};
    const CellRect rect0 = placed && !invisible ? CellMapCellRect(p.x, p.y, r0) : empty;
    const CellRect rect1 = placed ? CellMapCellRect(p.x, p.y, r1) : empty;
    bool changed = cells.Move(0, m_id, &m_cellRect[0], rect0);
    // Move stands before the || so that it runs even if link 0 has changed already.
    changed = cells.Move(1, m_id, &m_cellRect[1], rect1) || changed;
    m_timeCellEvent = 0;
    if (!placed || (m_vx == 0 && m_vy == 0))
        return changed;
    uint32_t best = 0;
    for (unsigned axis = 0; axis < 2; ++axis) {
        const float v = axis ? m_vy : m_vx;
        if (v == 0)
            continue;
        const float pos = axis ? p.y : p.x;
        const int mapLo = axis ? dims.y0 : dims.x0, mapHi = axis ? dims.y1 : dims.x1;
        float dist = INFINITY;
        for (unsigned link = invisible ? 1 : 0; link < CELL_LINKS; ++link) {
            const CellRect& rect = m_cellRect[link];
            if (rect.IsEmpty())
                continue;
            const float r = link ? r1 : r0;
            const int lo = axis ? rect.y0 : rect.x0, hi = axis ? rect.y1 : rect.x1;
            float d;
            // Distance to the next change of the rectangle, normally at the leading side. Were
            // cells 100 wide, a body at 250 with radius 20 and hi 3 would have 300 - 270 = 30 to
            // go, and at 60 per second the event comes in 500 ms.
            if (v > 0 ? hi < mapHi : lo > mapLo)
                d = v > 0 ? hi * CELL_SIZE - (pos + r) : (pos - r) - lo * CELL_SIZE;
            else
                // No cell lies beyond the map's edge, however far the body
                // reaches past it: the rectangle changes only when its
                // trailing side leaves a cell.
                d = v > 0 ? (lo + 1) * CELL_SIZE - (pos - r) : (pos + r) - (hi - 1) * CELL_SIZE;
            dist = std::fmin(dist, d);
        }
        if (dist == INFINITY)
            continue;
        // Rounding can put the side slightly past the border already; the negative distance then
        // counts as 0 and the event comes after 1 ms.
        const uint32_t ms = AgentobjHorizonMs(std::fmax(dist, 0.0f) / std::fabs(v));
        if (!best || ms < best)
            best = ms;
    }
    if (best)
        m_timeCellEvent = AgentTimeNz(t + best);
    return changed;
}

// Stores the values for the next segment; the running one keeps its velocity. The stale flag stays
// set until MoveTo clears it.
void Agent::SetMoveSpeed(float moveSpeed, uint32_t facing)
{
    ASSERT_MSG(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_MSG(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    ASSERT_MSG(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    ASSERT_MSG(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    m_moveSpeed = moveSpeed;
    m_facingRule = facing;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void Agent::SetMaxSpeed(float maxSpeed)
{
    ASSERT_MSG(maxSpeed >= 0, "maxSpeed >= 0");
    UpdatePosition();
    m_maxSpeed = maxSpeed;
    // StopAt invalidates the target, so an agent at rest only stores the new value. One with a
    // target sets out again straight towards it, which also gives up a detour in progress.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, uint32_t(-1));
}

// Turns a direction into a facing by rule. For (1,0), with y pointing up, rule 1 gives (1,0), 4
// the opposite, 7 the right (0,-1) and 8 the left (0,1). Rule 2 gives (2,-1), about 27 degrees to
// the right, 5 gives (-1,-1), and 3 and 6 mirror these two. The mixed rules are brought to length
// 1; the others keep the length of the input, which is a velocity when a move starts.
void Agent::SetFacing(float dx, float dy, uint32_t rule)
{
    float fx, fy;
    switch (rule) {
        case 1:
            fx = dx, fy = dy;
            break;
        case 2:
            fx = 2 * dx + dy, fy = 2 * dy - dx;
            AgentobjNormalize(&fx, &fy);
            break;
        case 3:
            fx = 2 * dx - dy, fy = 2 * dy + dx;
            AgentobjNormalize(&fx, &fy);
            break;
        case 4:
            fx = -dx, fy = -dy;
            break;
        case 5:
            fx = -dx + dy, fy = -dy - dx;
            AgentobjNormalize(&fx, &fy);
            break;
        case 6:
            fx = -dx - dy, fy = -dy + dx;
            AgentobjNormalize(&fx, &fy);
            break;
        case 7:
            fx = dy, fy = -dx;
            break;
        case 8:
            fx = -dy, fy = dx;
            break;
        default:
            return;
    }
    m_dx = fx;
    m_dy = fy;
    m_facingAngle = INFINITY;
}

// Starts a turn to the angle at a rate in radians per second; a moving agent ignores it unless its
// flag allows turning on the way. From 3.0 to -3.0 at rate 2 the difference wraps to about 0.283,
// which takes 141 ms.
void Agent::RotateTo(float angle, float rate)
{
    ASSERT_MSG(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    // The angle reached so far belongs to the rotation that runs.
    UpdatePosition();
    const float a0 = GetFacingAngle(m_t0);
    m_rotationTarget = angle;
    m_rotationRate = rate;
    uint32_t end;
    // An infinite angle has no arrival time, so the turn runs for the longest delay the queue is
    // given.
    if (std::isinf(angle))
        end = m_t0 + AGENT_MAX_DELAY_MS;
    else
        end = m_t0 + std::min(AGENT_MAX_DELAY_MS,
                              AgentSatFloorMs(std::fabs(AgentobjWrap(angle - a0)) * 1000.0f / rate));
    m_timeRotationEnd = AgentTimeNz(end);
    Reschedule(m_t0);
}

void Agent::StopRotation()
{
    if (!IsInWorld())
        return;
    PostEnd(NOTIFY_ROTATE_STOPPED, &m_rotateCookie, 0);
    // The facing reached so far has to be stored before the rate is cleared. The queue keeps the
    // old due time, which does no harm: a firing with nothing due only schedules again.
    UpdatePosition();
    m_rotationRate = m_rotationTarget = 0;
    m_timeRotationEnd = 0;
}

void Agent::Stop()
{
    if (!IsInWorld())
        return;
    PostEnd(NOTIFY_MOVE_STOPPED, &m_moveCookie, 0);
    UpdatePosition();
    // The point was just brought up to now, so the agent stops where it is and not where its
    // segment began.
    StopAt(m_point);
    ASSERT_MSG(m_t0 == Now(), "time == context->world[m_world].timerQueue.GetTime()");
    UpdateOthers(m_t0, m_point, true, false);
}

void Agent::StopAt(const AgentPoint& pointIn)
{
    // Stop passes m_point itself, which UpdatePosition may overwrite on the next line.
    const AgentPoint point = pointIn;
    UpdatePosition();
    m_vx = m_vy = 0;
    m_point = point;
    // The invalid target is what keeps SetMaxSpeed from starting the finished move again.
    m_segmentPoint = m_targetPoint = AGENT_INVALID_POSITION;
    m_targetAgent = 0;
    if (AgentPointIsValid(m_point) && AgentMapIsWalkable(m_context, m_point))
        m_lastWalkable = m_point;
    // The contact event is left standing; when it comes, PredictContacts finds no movement and
    // clears it.
    m_timeCellEvent = m_timeObstacleEvent = m_timeStopMovement = 0;
    AgentTrackOnMovement(this);
}

// Places the agent at a point and rebuilds its cells and contact events. A running move ends
// without a notification from here. SetFlags and Remove use it as well, for the rebuilding alone.
void Agent::Teleport(const AgentPoint& pointIn)
{
    const AgentPoint point = pointIn;
    if (IsMoving()) {
        StopAt(point);
    } else {
        m_point = point;
        if (AgentPointIsValid(m_point) && AgentMapIsWalkable(m_context, m_point))
            m_lastWalkable = m_point;
        AgentTrackOnMovement(this);
    }
    const uint32_t t = Now();
    const AgentPoint p = m_point;
    UpdateCells(t, p);
    m_timeObstacleEvent = 0;
    PredictContacts(t, p, true, true);
    // Forced, because after a jump neighbours that are moving away from the new point have to be
    // examined too.
    UpdateOthers(t, p, true, true);
    Reschedule(t);
}

void Agent::SetFlags(uint32_t flags)
{
    ASSERT_MSG(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    // Internal bits are taken from the agent and the rest from the caller, so a message cannot
    // change the in-world or destroying state.
    const uint32_t next = (flags & ~INTERNAL_FLAG_MASK) | (m_flags & INTERNAL_FLAG_MASK);
    const bool invisibleChanged = ((next ^ m_flags) & AGENT_FLAG_INVISIBLE) != 0;
    m_flags = next;
    if (invisibleChanged) {
        ASSERT_MSG(!IsMoving(), "!IsMoving()");
        // Staying in place but entering the cells again is what makes the agent appear in link 0
        // or vanish from it.
        Teleport(m_point);
    }
}

void Agent::SetTeamToken(uint32_t token)
{
    m_teamToken = token;
    if (m_world == WORLD_ASYNC)
        m_context->notifyQueue.Post(NOTIFY_TEAM_TOKEN, this, 0, token);
}

void Agent::Remove()
{
    if (IsDestroying())
        return;
    // The position is taken while the movement data still stand, as Teleport ends the move.
    const AgentPoint at = AgentPointIsValid(m_point) ? GetPoint(Now()) : m_point;
    // Cleared before Teleport, so that UpdateCells treats the agent as not placed and empties its
    // rectangles. The destroying flag makes a second call do nothing.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    Teleport(at);
    if (m_world == WORLD_SYNC)
        m_context->notifyQueue.Post(NOTIFY_DESTROY, this, 0, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
}
