// Character objects: one per character agent. They follow the agent's
// notifications, make and remove its view, and for the controlled character
// turn walking by keys, goal clicks and turning into moves of the predicted
// agent and facing messages to the server. Two timers of the agent world
// (movement 250 ms, facing 100 ms) drive the periodic work.
#include "game/char/cli/charcliint.h"

#include "game/agentview/agentview.h"
#include "game/char/chardata.h"
#include "game/mission/missioncli.h"

#include "engine/map/mapquery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Moves a character in answer to agent notifications, player input and its own timers.
// WalkDirection and WalkToGoal ask the map for a path, send the agent to the first knot and leave
// the rest in m_path; an arrival carrying the current m_moveSequence makes NextMove take the next
// one. A stop, or an arrival with nothing left, hands over to the movement timer, whose AutoFace
// turns the standing character to m_aim. Both timers share one queue entry: ArmTimer sets a bit
// and a time, and Fire takes the due bits and runs their work, which may arm them again.
const float CHARCLIBASE_INFINITY = std::numeric_limits<float>::infinity();
// 120 degrees, in radians. Rotate scales it by the input, AutoFace by the size of the remaining
// angle.
const float CHARCLIBASE_TURN_RATE = 2.0f * AGENT_PI / 3.0f;
const unsigned CHARCLIBASE_TIMER_MOVEMENT = 0;
const unsigned CHARCLIBASE_TIMER_FACING = 1;
const uint32_t CHARCLIBASE_MOVEMENT_MS = 250;
const uint32_t CHARCLIBASE_FACING_MS = 100;
const uint32_t CHARCLIBASE_TURN_WINDOW_MS = 2000;
// One knot goes straight to the agent, so up to 8 are left for m_path; raising this needs room
// there.
const unsigned CHARCLIBASE_PATH_MAX = 9;
const float CHARCLIBASE_GOAL_SEARCH = 10000.0f;
const uint32_t CHARCLIBASE_FLAG_ROSTER = 0x40;

float CharclibaseSpeedFactor(uint32_t moveType)
{
    if (moveType >= 4 && moveType <= 6)
        return 0.66f;
    if (moveType == 7 || moveType == 8)
        return 0.75f;
    return 1.0f;
}

// Brings a finite angle into -pi..pi by whole turns, so 1.5 pi becomes -0.5 pi, the shorter way
// round.
float CharclibaseWrap(float angle)
{
    while (angle > AGENT_PI)
        angle -= 2 * AGENT_PI;
    while (angle < -AGENT_PI)
        angle += 2 * AGENT_PI;
    return angle;
}

float CharclibaseFacingAngle(uint32_t agent)
{
    float dx = 1, dy = 0;
    AgentGetFacing(agent, &dx, &dy);
    return std::atan2(dy, dx);
}

// The clamped share of the speed that a walk keeps towards a knot.
float CharclibaseDirShare(const AgentPoint& from, const AgentPoint& to, const float dir[2])
{
    // The direction is expected to have length 1, making dot the cosine of the angle to the knot.
    // A knot straight ahead gives 1, one 60 degrees off 0.51, one at 90 degrees or behind 0.33. A
    // zero distance counts as straight ahead.
    const float vx = to.x - from.x, vy = to.y - from.y;
    const float length = std::hypot(vx, vy);
    const float dot = length > 0 ? (vx * dir[0] + vy * dir[1]) / length : 1.0f;
    return std::clamp(dot + 0.01f, 0.33f, 1.0f);
}

PathPoint CharclibasePathPoint(const AgentPoint& p)
{
    return {p.x, p.y, p.plane, nullptr};
}

// Drops the leading knots within 1 unit of the point on its plane; the
// number of knots left.
unsigned CharclibaseDropNear(const AgentPoint& from, PathPoint* knots, unsigned count)
{
    // Stops at the first knot that is farther off or on another plane; near knots after it are
    // kept. A result of 0 means the path has nowhere left to go.
    unsigned first = 0;
    while (first < count && knots[first].map == from.plane &&
           std::hypot(knots[first].x - from.x, knots[first].y - from.y) <= 1.0f)
        ++first;
    std::copy(knots + first, knots + count, knots);
    return count - first;
}

} // namespace

CharCliChar::CharCliChar(uint32_t agent, uint32_t classId)
    : m_agent(agent), m_class(classId),
      m_type(((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE) ? CHAR_TYPE_PLAYER : 0)
{
    // An invalid m_path[0] means that no knot is left, so the path must be marked empty before the
    // first notification.
    ClearPath();
}

CharCliChar::~CharCliChar() = default;

uint32_t CharCliChar::AgentTimeNow()
{
    // Turns a clock of 0 into 1, so callers never store 0 as a time.
    const uint32_t now = AgentGetTime();
    return now ? now : 1;
}

void CharCliChar::Notify(const AgentNotify* notify)
{
    CharCliChar* c = static_cast<CharCliChar*>(notify->targetOwner);
    ASSERT_MSG(c, "targetChar");
    ASSERT_MSG(notify->code == NOTIFY_CREATE || notify->targetAgent == c->m_agent,
               "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == "
               "targetChar->m_agent)");
    switch (notify->code) {
        case NOTIFY_CREATE:
            c->OnCreate();
            break;
        case NOTIFY_DESTROY:
            c->OnDestroy();
            break;
        case NOTIFY_TEAM_TOKEN:
            AvCharSetRelation(c->m_agent, CharCliAgentGetRelation(c->m_agent));
            break;
        case NOTIFY_MOVE_ARRIVED:
            // Going on needs the number of the latest move and another knot. Failing either, the
            // arrival is handled like a stop.
            if (notify->param == c->m_moveSequence && AgentPointIsValid(c->m_path[0])) {
                c->NextMove();
                break;
            }
            [[fallthrough]];
        case NOTIFY_MOVE_STOPPED:
            c->ClearPath();
            c->ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
            break;
        default:
            break;
    }
}

void CharCliChar::OnCreate()
{
    CharCliContext* context = CharCliContextGet();
    context->chars.push_back(this);
    // The aim starts as the current facing, so AutoFace finds nothing to turn until a new aim is
    // set.
    AgentGetFacing(m_agent, &m_aim[0], &m_aim[1]);
    if (IsPlayer()) {
        const uint32_t player = PlayerId();
        if (CharCliPlayer* rec = CharCliPlayerAt(context, player, 0))
            rec->agent = m_agent;
        AvCreatePlayerChar(m_agent, m_class, player);
        const uint32_t local = CharCliLocalPlayer(context);
        // A player number of 0 never matches, even when the local player is 0 too. A differing
        // team is logged but does not prevent control.
        if (player && player == local) {
            if (context->playerTeamToken != AgentGetTeamToken(m_agent))
                CHAR_LOG_BAD("Controlled character %u of team 0x%x, the player's is 0x%x", m_agent,
                             AgentGetTeamToken(m_agent), context->playerTeamToken);
            m_flags |= FLAG_CONTROLLED;
            context->playerControlledChar = this;
            CharCliClearLastSent(context);
            AvSetControlledAgent(m_agent);
        }
    } else {
        const CharCliClassRec* rec = CharCliClassFind(context, m_class);
        const uint32_t word = rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;
        // Moves bits 0x10 and 0x20 of the class word to 0x08 and 0x10 of m_flags; a word of 0x30
        // gives 0x18. OnDestroy reads 0x08 again. A class without a record counts as a word of 0.
        m_flags |= (word >> 1) & 0x18;
        if (word & 0x1000)
            m_flags |= FLAG_NO_TURN;
        if (MissionCliIsExplorable() && CharCliAgentHasDisplay(m_agent))
            m_flags |= CHARCLIBASE_FLAG_ROSTER;
        AvCreateChar(m_agent, m_class);
    }
}

void CharCliChar::OnDestroy()
{
    CharCliContext* context = CharCliContextGet();
    // Cleared before the object is freed, since the context would otherwise keep a dangling
    // pointer.
    if (context->playerControlledChar == this) {
        context->playerControlledChar = nullptr;
        CharCliClearLastSent(context);
    }
    // A non-player's record is kept when the agent has a display, or when flag 0x08 is set and the
    // mission is not explorable.
    if (!IsPlayer() && !CharCliAgentHasDisplay(m_agent) &&
        !((m_flags & 0x08) && !MissionCliIsExplorable()) && m_agent < context->agentRecs.size())
        context->agentRecs[m_agent] = {};
    if (IsPlayer()) {
        const uint32_t player = PlayerId();
        // Cleared only while the entry still names this agent, so another agent entered for the
        // same player is not lost.
        if (player < context->players.size() && context->players[player].agent == m_agent)
            context->players[player].agent = 0;
    }
    AvRemoveChar(m_agent);
    context->chars.erase(std::remove(context->chars.begin(), context->chars.end(), this),
                         context->chars.end());
    // Must come last, because the object is gone afterwards; Notify does not touch it after
    // OnDestroy either.
    MEM_DELETE(this);
}

void CharCliChar::ClearPath()
{
    for (AgentPoint& p : m_path)
        p = AGENT_INVALID_POSITION;
}

bool CharCliChar::Moving() const
{
    float vx = 0, vy = 0;
    AgentGetVelocity(m_agent, &vx, &vy);
    return vx != 0 || vy != 0;
}

// False means the map gave no usable knot, and no member was changed. A character that may not
// walk has its track cleared instead and still gets true.
bool CharCliChar::WalkDirection(const AgentPoint& from, const float direction[2],
                                const float move[2], uint32_t moveType)
{
    if ((m_status & (CHAR_STATUS_IMMOBILE | CHAR_STATUS_DEAD)) || (m_flags & FLAG_HALTED)) {
        AgentTrackClear(m_agent);
    } else {
        PathPoint knots[CHARCLIBASE_PATH_MAX];
        unsigned count = 0;
        MapQueryPathDir(CharclibasePathPoint(from), move, 0, CHARCLIBASE_PATH_MAX, &count, knots);
        count = CharclibaseDropNear(from, knots, count);
        if (!count)
            return false;
        const float ddx = direction[0] - m_moveDir[0], ddy = direction[1] - m_moveDir[1];
        // The facing is set again when the direction differs by a length of about 0.017, roughly
        // one degree for unit vectors, or when the type differs. Smaller changes keep the old
        // m_moveDir, which the speed below also uses.
        if (ddx * ddx + ddy * ddy >= 0.0003f || moveType != m_moveType) {
            m_moveDir[0] = direction[0];
            m_moveDir[1] = direction[1];
            m_moveType = moveType;
            AgentSetFacing(m_agent, direction[0], direction[1], moveType);
        }
        m_speedFactor = CharclibaseSpeedFactor(moveType);
        const AgentPoint first = {knots[0].x, knots[0].y, knots[0].map, 0};
        const float speed = m_speedFactor * CharclibaseDirShare(from, first, m_moveDir);
        // A new number makes a late arrival of the earlier move fail the test in Notify.
        ++m_moveSequence;
        // Mode 0 keeps FacingStep from turning the aim along the velocity.
        m_moveMode = 0;
        AgentMoveTo(m_agent, first, speed, m_moveType, m_moveSequence);
        // Emptied first because the new path may be shorter than the old one, whose last knots
        // would otherwise remain.
        ClearPath();
        for (unsigned i = 1; i < count; ++i) {
            ASSERT_MSG(i - 1 < PATH_KNOTS, "index < arrsize(m_path)");
            m_path[i - 1] = {knots[i].x, knots[i].y, knots[i].map, 0};
        }
    }
    CharCliContext* context = CharCliContextGet();
    ASSERT_MSG(this == context->playerControlledChar, "this == context->playerControlledChar");
    CharCliClearLastSent(context);
    return true;
}

// The aim is set and the timers are armed before the path is looked for, so this has happened even
// when false is returned. A goal within 1 unit starts no move and still returns true.
bool CharCliChar::WalkToGoal(const AgentPoint& goal)
{
    const AgentPoint from = AgentGetPoint(m_agent);
    const float dx = goal.x - from.x, dy = goal.y - from.y;
    const float distance = std::hypot(dx, dy);
    if (distance > 0) {
        m_aim[0] = dx / distance;
        m_aim[1] = dy / distance;
        ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
    }
    m_lastTurnTime = AgentTimeNow();
    ArmTimer(CHARCLIBASE_TIMER_FACING, CHARCLIBASE_FACING_MS);
    if ((m_status & CHAR_STATUS_IMMOBILE) || (m_flags & FLAG_HALTED)) {
        AgentTrackClear(m_agent);
    } else if (distance > 1.0f) {
        PathPoint knots[CHARCLIBASE_PATH_MAX];
        unsigned count = 0;
        MapFindPath(CharclibasePathPoint(from), CharclibasePathPoint(goal), CHARCLIBASE_GOAL_SEARCH,
                    CHARCLIBASE_PATH_MAX, &count, knots);
        count = CharclibaseDropNear(from, knots, count);
        if (!count)
            return false;
        ++m_moveSequence;
        // A zero direction marks a goal walk for NextMove, which then uses move type 1 and no
        // reduction for the angle to the knot.
        m_moveDir[0] = m_moveDir[1] = 0;
        m_speedFactor = 1.0f;
        m_moveType = 1;
        m_moveMode = 1;
        AgentMoveTo(m_agent, {knots[0].x, knots[0].y, knots[0].map, 0}, 1.0f, 1, m_moveSequence);
        ClearPath();
        for (unsigned i = 1; i < count; ++i)
            m_path[i - 1] = {knots[i].x, knots[i].y, knots[i].map, 0};
    }
    CharCliContext* context = CharCliContextGet();
    ASSERT_MSG(this == context->playerControlledChar, "this == context->playerControlledChar");
    CharCliClearLastSent(context);
    return true;
}

// Expects a valid m_path[0], which Notify checks before the call.
void CharCliChar::NextMove()
{
    const AgentPoint next = m_path[0];
    float speed = m_speedFactor;
    const bool directional = m_moveDir[0] != 0 || m_moveDir[1] != 0;
    // Worked out anew for the knot ahead, since the path may bend away from the walking direction.
    if (directional)
        speed *= CharclibaseDirShare(AgentGetPoint(m_agent), next, m_moveDir);
    ++m_moveSequence;
    AgentMoveTo(m_agent, next, speed, directional ? m_moveType : 1, m_moveSequence);
    // Shifts the remaining knots down; the invalid last slot makes the path end after the final
    // one.
    std::copy(m_path + 1, m_path + PATH_KNOTS, m_path);
    m_path[PATH_KNOTS - 1] = AGENT_INVALID_POSITION;
}

void CharCliChar::Stop()
{
    AgentTrackClear(m_agent);
    // Dropping the knots as well keeps a late arrival from starting the next one.
    ClearPath();
    m_lastTurnTime = AgentTimeNow();
    ArmTimer(CHARCLIBASE_TIMER_FACING, CHARCLIBASE_FACING_MS);
    if (IsControlled())
        CharCliBroadcastValue(GM_MSG_TARGET_LOST, m_agent);
}

// The length does not matter to AutoFace, which takes the angle; (0, 0) switches its turning off.
void CharCliChar::SetAim(float x, float y)
{
    m_aim[0] = x;
    m_aim[1] = y;
    ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
}

void CharCliChar::SetAutoFacing(bool on)
{
    if (!on) {
        m_flags &= ~FLAG_AUTO_FACING;
        return;
    }
    m_flags |= FLAG_AUTO_FACING;
    // During a cinematic the flag is kept but no timer is started here; a later SetAim or the end
    // of a walk can arm it.
    if (!AvIsCinematic())
        ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
}

void CharCliChar::SetStatus(uint32_t flags)
{
    const uint32_t changed = flags ^ m_status;
    m_status = flags;
    if (changed & CHAR_STATUS_DEAD) {
        if (flags & CHAR_STATUS_DEAD) {
            AgentStop(m_agent, ++m_moveSequence);
            AgentStopRotation(m_agent, 0);
            // The held turn is forgotten too, since AutoFace would otherwise keep waiting for its
            // release after a revival.
            m_rotationInput = 0;
        } else {
            ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
        }
    }
    // The bit must be newly set: becoming immobile stops the agent, while leaving that state does
    // not start it again.
    if ((changed & flags) & CHAR_STATUS_IMMOBILE)
        AgentStop(m_agent, ++m_moveSequence);
}

void CharCliChar::SendFacing(float target, float rate)
{
    // Exact comparison also works for the infinite targets of Rotate, so a turn held at the same
    // input is not sent again.
    if (m_facingSent && m_lastFacingSent[0] == target && m_lastFacingSent[1] == rate)
        return;
    m_facingSent = true;
    m_lastFacingSent[0] = target;
    m_lastFacingSent[1] = rate;
    CharMsgSendFacing(target, rate);
}

void CharCliChar::Rotate(float input)
{
    // A refused input is also forgotten, since a leftover value would make AutoFace wait.
    if (IsDead() || (m_flags & FLAG_HALTED) || !IsControlled() || (m_flags & FLAG_NO_TURN)) {
        m_rotationInput = 0;
        return;
    }
    m_rotationInput = input;
    float target, rate;
    if (input == 0) {
        AgentStopRotation(m_agent, 0);
        target = CharclibaseFacingAngle(m_agent);
        rate = 1.0f;
    } else {
        // An infinite target is never reached, so the turn has no end angle of its own. An input
        // of 0.5 gives a rate of 60 degrees.
        target = input > 0 ? CHARCLIBASE_INFINITY : -CHARCLIBASE_INFINITY;
        rate = std::fabs(input) * CHARCLIBASE_TURN_RATE;
        AgentRotateTo(m_agent, target, rate, 0);
    }
    m_lastTurnTime = AgentTimeNow();
    if (!Moving())
        SendFacing(target, rate);
}

void CharCliChar::ArmTimer(unsigned timer, uint32_t ms)
{
    const uint32_t bit = 1u << timer;
    // An armed timer keeps its time; otherwise repeated SetAim calls could push it back again and
    // again.
    if (m_timerFlags & bit)
        return;
    if (IsDead() || !IsControlled())
        return;
    // Halting blocks the movement timer alone; the facing timer may still be armed.
    if (timer == CHARCLIBASE_TIMER_MOVEMENT && (m_flags & FLAG_HALTED))
        return;
    m_timerFlags |= bit;
    uint32_t at = AgentGetTime() + ms;
    m_timerTimes[timer] = at ? at : 1;
    CharTimerSetEarliest(this, m_timerFlags, 2, m_timerTimes);
}

void CharCliChar::Fire()
{
    ASSERT_MSG(IsLinked(), "IsLinked()");
    const uint32_t fired = GetTargetMs();
    // Both timers' work may arm timers again, so the bits are taken first.
    bool movement = false, facing = false;
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t bit = 1u << i;
        // The signed difference survives the wrap of the clock: a time of 5 against 0xFFFFFFFB is
        // 10 ahead, so it is not yet due.
        if ((m_timerFlags & bit) && int32_t(m_timerTimes[i] - fired) <= 0) {
            m_timerFlags &= ~bit;
            (i == CHARCLIBASE_TIMER_MOVEMENT ? movement : facing) = true;
        }
    }
    // Out of the queue until the work arms it again.
    CharTimerSetEarliest(this, 0, 0, nullptr);
    if (movement)
        AutoFace();
    if (facing)
        FacingStep();
    // Needed for a timer that was not due: it left the queue together with the other one, and
    // ArmTimer returns early for a bit that is still set.
    CharTimerSetEarliest(this, m_timerFlags, 2, m_timerTimes);
    ASSERT_MSG(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0,
               "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CharCliChar::AutoFace()
{
    if ((m_flags & FLAG_NO_TURN) || (m_aim[0] == 0 && m_aim[1] == 0) ||
        !(m_flags & FLAG_AUTO_FACING))
        return;
    if (IsDead() || (m_flags & FLAG_HALTED))
        return;
    // Tries again in 250 ms, so the turn to the aim waits until the character stands and no turn
    // is held.
    if (m_rotationInput != 0 || Moving()) {
        ArmTimer(CHARCLIBASE_TIMER_MOVEMENT, CHARCLIBASE_MOVEMENT_MS);
        return;
    }
    const float target = std::atan2(m_aim[1], m_aim[0]);
    const float diff = CharclibaseWrap(target - CharclibaseFacingAngle(m_agent));
    float t = std::fabs(diff) / CHARCLIBASE_TURN_RATE;
    // Example: 60 degrees off gives 0.5 and the full rate; 15 degrees gives 0.125, doubled to
    // 0.25, a rate of 30 degrees. Below 6 degrees the doubled share is under 0.1 and no turn is
    // made.
    t = t >= 0.5f ? 1.0f : t * 2;
    if (t < 0.1f)
        return;
    const float rate = CHARCLIBASE_TURN_RATE * t;
    AgentRotateTo(m_agent, target, rate, 0);
    SendFacing(target, rate);
}

void CharCliChar::FacingStep()
{
    const uint32_t now = AgentTimeNow();
    // During a goal walk the aim follows the velocity and the window restarts, so the timer goes
    // on as long as the character moves.
    if (!IsDead() && m_moveMode == 1) {
        float vx = 0, vy = 0;
        AgentGetVelocity(m_agent, &vx, &vy);
        if (vx != 0 || vy != 0) {
            const float length = std::hypot(vx, vy);
            SetAim(vx / length, vy / length);
            m_lastTurnTime = now;
        }
    }
    // After the last turn or movement the timer repeats for 2000 ms in steps of 100, then lapses
    // until it is armed anew.
    if (int32_t(now - m_lastTurnTime) < int32_t(CHARCLIBASE_TURN_WINDOW_MS))
        ArmTimer(CHARCLIBASE_TIMER_FACING, CHARCLIBASE_FACING_MS);
}
