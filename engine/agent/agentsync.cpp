// The predicted world's clock rate and the movement track. The clock runs
// at 31/32, 32/32 or 33/32 of real time to work off a small offset from the
// server's clock and slows to a stop while the server's time messages stay
// away. The track keeps a short history of movements per agent: predicted
// twins of server-moved agents steer towards where the server's twin was,
// and the server's movements of the agent the player moves are compared with
// the player's own.
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "net/msg/msgconn.h"

#include <cmath>

namespace {

const uint32_t RATE_DENOM = 32;
// Between these two limits the rate falls in whole 32nds. The literals in AgentSyncClockAdvance
// come from them (40000 = 1250 * 32, 2000 = 3250 - 1250), so they have to change together.
const uint32_t AGENTSYNC_SILENCE_SLOW_MS = 1250;
const uint32_t AGENTSYNC_SILENCE_STOP_MS = 3250;
const int32_t AGENTSYNC_OFFSET_AHEAD_MS = 250;
const int32_t AGENTSYNC_OFFSET_BEHIND_MS = -50;
const int32_t TOLERANCE_TIME = 250;
const uint32_t AGENTSYNC_ENTRY_REFRESH_MS = 2500;
// Lies between the refresh and the block reuse times: at 3333 ms an unchanged movement is past
// 2500 and gets a new entry, in a newer block or the current one, before its old block can be
// recycled at 5000.
const uint32_t AGENTSYNC_RECORD_AGAIN_MS = 3333;
const uint32_t AGENTSYNC_BLOCK_REUSE_MS = 5000;
const float AGENTSYNC_STEER_DIST = 25.0f;
const float AGENTSYNC_MATCH_TOLERANCE = 100.0f;
const float AGENTSYNC_MATCH_PATH = 300.0f;

// The pointer goes into a vector that AgentTrackAddAgent may resize, so it must not be kept across
// an add. Ids past the end give null.
AgentTrackState* AgentsyncState(AgentContext* context, uint32_t id)
{
    std::vector<AgentTrackState>& states = context->track.m_states;
    return id < states.size() ? &states[id] : nullptr;
}

void AgentsyncSend(AgentContext* context, uint32_t id)
{
    if (context->track.m_conn)
        MsgConnSend(context->track.m_conn, sizeof(id), &id);
}

// Hands out the next slot of the head block for the caller to fill. When the head is full, the
// block at the tail is recycled or a new one is put in front, so the list runs from newest to
// oldest.
AgentHistoryEntry* AgentsyncAllocEntry(AgentContext* context, uint32_t t)
{
    AgentTrack& track = context->track;
    if (!track.m_blocks || track.m_blocks->count == AGENT_HISTORY_BLOCK_ENTRIES) {
        AgentHistoryBlock* oldest = track.m_blocks;
        AgentHistoryBlock* beforeOldest = nullptr;
        // beforeOldest stays null with no block or just one, so a lone full block is not recycled
        // while its entries are the current ones.
        while (oldest && oldest->next) {
            beforeOldest = oldest;
            oldest = oldest->next;
        }
        // The last entry written stands for the age of the whole block. The signed difference
        // keeps the test right when the millisecond counter wraps.
        if (beforeOldest && oldest->count &&
            int32_t(t - oldest->entries[oldest->count - 1].time) >=
                int32_t(AGENTSYNC_BLOCK_REUSE_MS)) {
            // Reuse the oldest block: nothing may point into it any more.
            auto inBlock = [oldest](const AgentHistoryEntry* e) {
                return e >= oldest->entries && e < oldest->entries + AGENT_HISTORY_BLOCK_ENTRIES;
            };
            for (AgentTrackState& state : track.m_states)
                if (inBlock(state.history))
                    state.history = nullptr;
            // Older links from newer blocks, and from within this block, would otherwise lead into
            // slots that are about to be overwritten with other agents' movements.
            for (AgentHistoryBlock* b = track.m_blocks; b; b = b->next)
                for (unsigned i = 0; i < b->count; ++i)
                    if (inBlock(b->entries[i].older))
                        b->entries[i].older = nullptr;
            // Without this cut the list would become a ring once the recycled block is put in
            // front, and every walk to its end would hang.
            beforeOldest->next = nullptr;
            oldest->next = track.m_blocks;
            oldest->count = 0;
            track.m_blocks = oldest;
        } else {
            AgentHistoryBlock* block = MEM_NEW(AgentHistoryBlock);
            block->next = track.m_blocks;
            block->count = 0;
            track.m_blocks = block;
        }
    }
    return &track.m_blocks->entries[track.m_blocks->count++];
}

// Adds a history entry when the movement differs from the newest one or that entry is over 2500 ms
// old. An entry holds just the start of a leg; its end is the next newer entry's point, or
// endPoint and endTime for the newest.
void AgentsyncRecord(AgentContext* context, AgentTrackState* state, Agent* agent)
{
    if (!AgentPointIsValid(agent->m_point))
        return;
    const uint32_t t = agent->Now();
    const AgentPoint pt = agent->GetPoint(t);
    const bool moving = agent->IsMoving();
    const AgentPoint end = moving ? agent->m_segmentPoint : pt;
    const uint32_t endTime = moving ? agent->m_timeStopMovement : t;
    // Valid only until the allocation below, which may recycle the block it points into.
    const AgentHistoryEntry* newest = state->history;
    if (!newest || int32_t(t - newest->time) > int32_t(AGENTSYNC_ENTRY_REFRESH_MS) ||
        !AgentPointSame(end, state->endPoint) || agent->m_vx != newest->vx ||
        agent->m_vy != newest->vy || agent->m_maxSpeed != newest->maxSpeed ||
        agent->m_moveSpeed != newest->moveSpeed || agent->m_facingRule != newest->facing) {
        AgentHistoryEntry* entry = AgentsyncAllocEntry(context, t);
        // The allocation may have cleared the state's history.
        *entry = {t,
                  state->history,
                  pt,
                  agent->m_vx,
                  agent->m_vy,
                  agent->m_maxSpeed,
                  agent->m_moveSpeed,
                  agent->m_facingRule};
        state->history = entry;
        state->endPoint = end;
        state->endTime = endTime;
    } else if (!moving) {
        // A standing agent with nothing changed gets no new entry, but its end time moves up to
        // now, so the history does not count as ended while the agent is still being reported.
        state->endPoint = end;
        state->endTime = endTime;
    }
}

// The entry's position at time o, or the next point itself at the next time.
AgentPoint AgentsyncEntryAt(const AgentHistoryEntry* e, uint32_t o, const AgentPoint& nextPoint,
                            uint32_t nextTime)
{
    // The stored point is returned as it is, which avoids rounding drift at the joint and keeps
    // that point's own plane. Otherwise velocity is per second and time in ms: vx 300 after 500 ms
    // gives 150 units.
    if (o == nextTime && AgentPointIsValid(nextPoint))
        return nextPoint;
    const float dt = float(int32_t(o - e->time)) * 0.001f;
    return AgentPoint{e->point.x + e->vx * dt, e->point.y + e->vy * dt, e->point.plane, 0};
}

bool AgentsyncZero(const AgentHistoryEntry* e)
{
    return e->vx == 0 && e->vy == 0;
}

// Squared and flat, without regard to the plane; limits compared with it must be squared too.
float AgentsyncDistSq(const AgentPoint& a, const AgentPoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The history entry to follow at time t for the predicted point p with
// velocity (vx, vy): the point h there and the next point n (invalid when
// none); null when the history has ended.
const AgentHistoryEntry* AgentsyncFindHistoryPoint(AgentTrackState* state, uint32_t t,
                                                   const AgentPoint& p, float vx, float vy,
                                                   AgentPoint* h, AgentPoint* n)
{
    *n = AGENT_INVALID_POSITION;
    // The caller must have checked that history is not null, since it is dereferenced below
    // without a test.
    AgentHistoryEntry* e = state->history;
    // More than 250 ms past the end of the last leg there is nothing left to follow, so the agent
    // belongs at the end point.
    if (int32_t(t - state->endTime) > TOLERANCE_TIME) {
        *h = AgentPointIsValid(state->endPoint) ? state->endPoint : e->point;
        return nullptr;
    }
    AgentPoint nextPoint = state->endPoint;
    uint32_t nextTime = state->endTime;
    // Skips legs that start more than 250 ms after t. If even the oldest one does, its start is
    // the place to wait, and n stays invalid so that no move is begun.
    while (int32_t(e->time - t) > TOLERANCE_TIME) {
        if (!e->older) {
            *h = e->point;
            return e;
        }
        nextPoint = e->point;
        nextTime = e->time;
        e = e->older;
    }
    const float limit = AGENTSYNC_STEER_DIST * AGENTSYNC_STEER_DIST;
    // While best still equals the limit, no leg has come closer than 25 units and the choice made
    // by time alone stands.
    float best = limit;
    AgentHistoryEntry* chosen = nullptr;
    for (; e; e = e->older) {
        // o is t held within the leg's own time span, so that a position is not extrapolated past
        // either end.
        uint32_t o = t;
        if (AgentTimeBefore(t, e->time))
            o = e->time;
        else if (nextTime && AgentTimeBefore(nextTime, t))
            o = nextTime;
        // The choice by time: the first leg is taken whatever its distance, then older ones as
        // long as o is not before t. With t = 1000 and entries at 1200, 900 and 700, the second
        // one wins, as the third ends at 900.
        if (best == limit && (!chosen || !AgentTimeBefore(o, t))) {
            chosen = e;
            *h = AgentPointIsValid(nextPoint) ? AgentsyncEntryAt(e, o, nextPoint, nextTime)
                                              : e->point;
            *n = AgentsyncZero(e) ? AGENT_INVALID_POSITION : nextPoint;
        }
        if (AgentsyncZero(e)) {
            const float d = AgentsyncDistSq(p, e->point);
            if (d <= best) {
                chosen = e;
                *h = e->point;
                *n = AGENT_INVALID_POSITION;
                best = d;
            }
        } else if (nextTime && AgentPointIsValid(nextPoint)) {
            // Projects p onto the leg and turns the fraction into a time, so an agent slightly
            // early or late on the right path is matched where it is. On a leg from 1000 to 2000,
            // s = 0.9 gives 1900; with t = 1400 that is held to 1650. Legs shorter than one unit
            // keep s = 0.
            float s = 0;
            if (AgentsyncDistSq(e->point, nextPoint) >= 1.0f)
                MathDistSqPointSegmentT(CVec2{p.x, p.y}, CVec2{e->point.x, e->point.y},
                                        CVec2{nextPoint.x, nextPoint.y}, &s);
            const float span = float(int32_t(nextTime - e->time));
            int32_t offset = int32_t(std::lround(s * span));
            uint32_t tm = e->time + uint32_t(offset);
            if (AgentTimeBefore(tm, t - TOLERANCE_TIME))
                tm = t - TOLERANCE_TIME;
            else if (AgentTimeBefore(t + TOLERANCE_TIME, tm))
                tm = t + TOLERANCE_TIME;
            // Holding the time near t may have pushed it off this leg; then the leg is no
            // candidate.
            if (!AgentTimeBefore(tm, e->time) && !AgentTimeBefore(nextTime, tm)) {
                const AgentPoint q = AgentsyncEntryAt(e, tm, nextPoint, nextTime);
                const float d = AgentsyncDistSq(p, q);
                if (d <= best) {
                    chosen = e;
                    *h = q;
                    *n = nextPoint;
                    best = d;
                }
            }
        }
        // A standing agent is content with the first near match. Otherwise the search ends after
        // the first leg that began more than 250 ms before t, as older ones lie outside the
        // tolerance.
        if ((vx == 0 && vy == 0 && best != limit) || int32_t(t - e->time) > TOLERANCE_TIME)
            break;
        nextPoint = e->point;
        nextTime = e->time;
    }
    // Entries before the followed one are unlinked, so a later search cannot steer the agent back
    // to them. They stay in their blocks until those are recycled or freed.
    if (chosen)
        chosen->older = nullptr;
    return chosen;
}

// Tests the straight-line distance to the leg first and asks the map for the path distance just
// for points that pass, since a point can be near in a straight line and still far to walk.
bool AgentsyncSegmentTest(const AgentPoint& sp, const AgentPoint& a, const AgentPoint& b,
                          float tolerance)
{
    // A leg without length has no direction to project on, so the plain distance decides.
    if (a.x == b.x && a.y == b.y)
        return AgentsyncDistSq(sp, a) < tolerance * tolerance;
    float s = 0;
    const float d2 =
        MathDistSqPointSegmentT(CVec2{sp.x, sp.y}, CVec2{a.x, a.y}, CVec2{b.x, b.y}, &s);
    if (!(d2 < tolerance * tolerance))
        return false;
    // Near the end b itself is used, because it carries its own plane; a point in between is given
    // the plane of a.
    const AgentPoint closest =
        s >= 0.99f ? b : AgentPoint{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.plane, 0};
    return AgentMapPathDistance(sp, closest, tolerance, false) <= tolerance;
}

// Whether the server's movement of a client-controlled agent agrees with the
// player's recorded movement.
bool AgentsyncMatches(AgentContext* context, AgentTrackState* state, Agent* s)
{
    // These cases count as agreement without a comparison, and the recorded history is left uncut.
    if ((s->IsMoving() && s->m_facingRule == 9) || !AgentPointIsValid(s->m_point))
        return true;
    const AgentPoint sp = s->m_point;
    AgentHistoryEntry* match = nullptr;
    AgentPoint segmentEnd = state->endPoint;
    // Compares places, not times, so the server may lag behind the player. The walk does not stop
    // at the first hit: the oldest matching leg wins, and the cut below keeps it and everything
    // newer.
    for (AgentHistoryEntry* e = state->history; e; e = e->older) {
        if (AgentPointIsValid(segmentEnd) &&
            AgentsyncSegmentTest(sp, e->point, segmentEnd, AGENTSYNC_MATCH_TOLERANCE))
            match = e;
        segmentEnd = e->point;
    }
    if (match) {
        match->older = nullptr;
        return true;
    }
    // No recorded leg fits, so the present positions of both twins decide. They must be within 300
    // units by path, and the server's agent must accept the first point of the path to the
    // predicted one.
    Agent* c = AgentFind(context, WORLD_ASYNC, s->m_id);
    if (!c || !AgentPointIsValid(c->m_point))
        return false;
    const AgentPoint ps = s->GetPoint(s->Now());
    const AgentPoint pc = c->GetPoint(c->Now());
    if (AgentMapPathDistance(ps, pc, AGENTSYNC_MATCH_PATH, true) > AGENTSYNC_MATCH_PATH)
        return false;
    AgentPoint first;
    if (!AgentMapFindPathFirst(ps, pc, AGENTSYNC_MATCH_PATH, &first))
        return false;
    return s->DetourPathCheck(ps, first);
}

} // namespace

// Replaces the elapsed real time in *elapsedMs with the time the predicted world is to advance.
void AgentSyncClockAdvance(AgentContext* context, uint32_t* elapsedMs)
{
    AgentTrack& track = context->track;
    const uint32_t elapsed = *elapsedMs;
    // Stops at the maximum instead of wrapping, since a wrap to a small value would look like a
    // server that has come back and restart the clock.
    context->serverSilence = context->serverSilence > UINT32_MAX - elapsed
                                 ? UINT32_MAX
                                 : context->serverSilence + elapsed;
    const uint32_t silence = context->serverSilence;
    uint32_t rate;
    if (silence >= AGENTSYNC_SILENCE_STOP_MS)
        rate = 0;
    else if (silence < AGENTSYNC_SILENCE_SLOW_MS)
        rate = context->clockOffset > AGENTSYNC_OFFSET_AHEAD_MS    ? RATE_DENOM + 1
               : context->clockOffset < AGENTSYNC_OFFSET_BEHIND_MS ? RATE_DENOM - 1
                                                                   : RATE_DENOM;
    else
        rate = RATE_DENOM - (silence * RATE_DENOM - 40000) / 2000;
    ASSERT_MSG(rate <= RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
    // The part lost in the division is carried to the next call. At 31/32 two steps of 16 ms give
    // 496 / 32 = 15 with 16 left, then 512 / 32 = 16. The 64-bit product cannot overflow.
    const uint64_t scaled = uint64_t(rate) * elapsed + track.m_rateRemainder;
    *elapsedMs = uint32_t(scaled / RATE_DENOM);
    track.m_rateRemainder = uint32_t(scaled % RATE_DENOM);
    // Sent on crossing the limit, not on each call, which is why m_prevSilence is updated only
    // afterwards.
    if (silence >= AGENTSYNC_SILENCE_SLOW_MS && track.m_prevSilence < AGENTSYNC_SILENCE_SLOW_MS)
        AgentsyncSend(context, AGENT_MSG_SERVER_SILENT);
    else if (silence < AGENTSYNC_SILENCE_SLOW_MS &&
             track.m_prevSilence >= AGENTSYNC_SILENCE_SLOW_MS)
        AgentsyncSend(context, AGENT_MSG_SERVER_BACK);
    track.m_prevSilence = silence;
}

void AgentTrackAddAgent(AgentContext* context, uint32_t id)
{
    AgentTrack& track = context->track;
    if (track.m_states.size() <= id)
        track.m_states.resize(size_t(id) + 1,
                              AgentTrackState{0, nullptr, AGENT_INVALID_POSITION, 0});
    ++track.m_agentCount;
    // Id 0 stands for none. A new agent that gets the old id must not be taken for the one the
    // player moved last, or a resync would leave its facing alone.
    if (id == track.m_lastControlled)
        track.m_lastControlled = 0;
}

void AgentTrackRemoveAgent(AgentContext* context, uint32_t id)
{
    AgentTrack& track = context->track;
    ASSERT_MSG(track.m_agentCount, "m_agentCount");
    if (id < track.m_states.size())
        track.m_states[id] = AgentTrackState{0, nullptr, AGENT_INVALID_POSITION, 0};
    // With the last agent gone, the clock's carried remainder and the silence memory are reset
    // too, so that the next agents start afresh.
    if (--track.m_agentCount)
        return;
    track.m_rateRemainder = 0;
    track.m_lastControlled = 0;
    track.m_prevSilence = 0;
    AgentTrackFree(context);
}

// The blocks and the states go together, because each state's history points into a block.
void AgentTrackFree(AgentContext* context)
{
    AgentTrack& track = context->track;
    while (AgentHistoryBlock* block = track.m_blocks) {
        track.m_blocks = block->next;
        MEM_DELETE(block);
    }
    track.m_states.clear();
    track.m_states.shrink_to_fit();
}

// Before the switch the history holds the server's movements, afterwards the player's. It is
// dropped so that the two are not compared as one path; an agent already controlled keeps its
// history.
void AgentTrackMarkControlled(AgentContext* context, uint32_t id)
{
    AgentTrackState* state = AgentsyncState(context, id);
    ASSERT_MSG(state, "state");
    if (state->clientControlled)
        return;
    context->track.m_lastControlled = id;
    state->clientControlled = 1;
    state->history = nullptr;
}

// Leaves m_lastControlled as it is, since AgentResyncAllIn reads it right after this call. For an
// agent that is not controlled nothing happens, and its history stays.
void AgentTrackClearState(AgentContext* context, uint32_t id)
{
    AgentTrackState* state = AgentsyncState(context, id);
    if (!state || !state->clientControlled)
        return;
    state->clientControlled = 0;
    state->history = nullptr;
}

// Sorts movements by who leads the agent. Without client control the server's are recorded and the
// predicted twin's ignored; under client control the predicted ones are recorded and the server's
// checked against them.
void AgentTrackOnMovement(Agent* agent)
{
    AgentContext* context = agent->m_context;
    AgentTrackState* state = AgentsyncState(context, agent->m_id);
    if (!state)
        return;
    if (!state->clientControlled) {
        if (agent->m_world == WORLD_SYNC)
            AgentsyncRecord(context, state, agent);
        return;
    }
    if (agent->m_world == WORLD_ASYNC) {
        AgentsyncRecord(context, state, agent);
        return;
    }
    if (AgentsyncMatches(context, state, agent))
        return;
    // The prediction failed: the server's world wins.
    state->clientControlled = 0;
    state->history = nullptr;
    AgentsyncRecord(context, state, agent);
    AgentResyncAllIn(context);
}

void AgentTrackUpdate(AgentContext* context)
{
    // Time of the predicted world, although the entries of agents without client control were
    // stamped by the server's world; the 250 ms tolerance absorbs small differences.
    const uint32_t t = context->world[WORLD_ASYNC].timerQueue.GetTime();
    std::vector<AgentTrackState>& states = context->track.m_states;
    for (uint32_t id = 0; id < states.size(); ++id) {
        if (!states[id].history)
            continue;
        if (!states[id].clientControlled) {
            Agent* c = AgentFind(context, WORLD_ASYNC, id);
            if (!c || c->IsDestroying())
                continue;
            if (c->IsInWorld()) {
                const AgentPoint p = c->GetPoint(t);
                AgentPoint h, n;
                const AgentHistoryEntry* entry =
                    AgentsyncFindHistoryPoint(&states[id], t, p, c->m_vx, c->m_vy, &h, &n);
                const bool haveNext = entry && AgentPointIsValid(n);
                // Within 25 units by path the agent is not moved by force and merely heads for the
                // next point. A move it is already making is not started again.
                if (AgentMapPathDistance(h, p, AGENTSYNC_STEER_DIST, false) <=
                    AGENTSYNC_STEER_DIST) {
                    if (haveNext && !AgentPointSame(n, p) && !AgentPointSame(n, c->m_targetPoint)) {
                        c->SetMoveSpeed(entry->moveSpeed, entry->facing);
                        c->MoveTo(n, 0, uint32_t(-1));
                    }
                } else {
                    // Copied out before the teleport, so nothing after it reads through entry. The
                    // zeros for a null entry go unused, because haveNext is false then.
                    const float moveSpeed = entry ? entry->moveSpeed : 0;
                    const uint32_t facing = entry ? entry->facing : 0;
                    c->Teleport(h);
                    if (haveNext && !AgentPointSame(n, h)) {
                        c->SetMoveSpeed(moveSpeed, facing);
                        c->MoveTo(n, 0, uint32_t(-1));
                    }
                }
            }
        }
        // A steering move may have changed the states array's owner state.
        AgentTrackState& state = states[id];
        // Movements without a change trigger no recording, so the twin that leads the agent is
        // recorded again here before its newest entry grows too old.
        if (state.history &&
            int32_t(t - state.history->time) > int32_t(AGENTSYNC_RECORD_AGAIN_MS)) {
            Agent* followed =
                AgentFind(context, state.clientControlled ? WORLD_ASYNC : WORLD_SYNC, id);
            if (followed && !followed->IsDestroying())
                AgentsyncRecord(context, &state, followed);
        }
    }
}

// Puts every predicted agent back on its server twin and ends client control. Each one needs such
// a twin. The agent controlled last keeps its facing, as it is synced without the full flag.
void AgentResyncAllIn(AgentContext* context)
{
    std::vector<Agent*>& array = context->world[WORLD_ASYNC].agentArray;
    for (uint32_t id = 0; id < array.size(); ++id) {
        Agent* c = array[id];
        if (!c || c->IsDestroying())
            continue;
        Agent* s = AgentFind(context, WORLD_SYNC, id);
        ASSERT_MSG(s, "syncPtr");
        AgentTrackClearState(context, id);
        c->SyncFrom(s, id != context->track.m_lastControlled);
    }
}

// Called on the predicted twin with the server's as s. It works at the predicted world's time tc,
// which may differ from the server's ts.
void Agent::SyncFrom(Agent* s, bool full)
{
    if (!IsInWorld() || !s->IsInWorld())
        return;
    const uint32_t tc = Now();
    const uint32_t ts = s->Now();
    if (IsMoving())
        Stop();
    AgentPoint sp;
    // If the server's move is over by tc, the agent belongs at the end of the segment; otherwise
    // its position at tc is asked for.
    if (s->IsMoving() && !AgentTimeBefore(tc, s->m_timeStopMovement))
        sp = s->m_segmentPoint;
    else
        sp = s->GetPosition(tc);
    if (!AgentPointIsValid(sp))
        return;
    Teleport(sp);
    // The move is resumed only if tc lies from ts up to its stop time, both included. Outside that
    // span the agent just stands at the teleported place.
    if (s->IsMoving() && !AgentTimeBefore(tc, ts) && !AgentTimeBefore(s->m_timeStopMovement, tc) &&
        AgentPointIsValid(s->m_targetPoint)) {
        SetMoveSpeed(s->m_moveSpeed, s->m_facingRule);
        MoveTo(s->m_targetPoint, s->m_targetAgent, uint32_t(-1));
    }
    if (!full)
        return;
    // A turn still running is ended and its notification posted before the new facing is written,
    // or its old rate and end time would go on acting on the new angle.
    if (IsRotating()) {
        PostEnd(NOTIFY_ROTATE_STOPPED, &m_rotateCookie, 0);
        UpdatePosition();
        m_rotationRate = m_rotationTarget = 0;
        m_timeRotationEnd = 0;
    }
    // For a turn that finished before tc the angle is read at the turn's end, not at the later
    // time.
    const bool ended = s->IsRotating() && AgentTimeBefore(s->m_timeRotationEnd, tc);
    const float angle = s->GetFacingAngle(ended ? s->m_timeRotationEnd : tc);
    m_facingAngle = angle;
    // The direction vector has to be set along with the angle, as it is its cosine and sine.
    m_dx = std::cos(angle);
    m_dy = std::sin(angle);
    if (s->IsRotating() && !AgentTimeBefore(tc, ts) && !AgentTimeBefore(s->m_timeRotationEnd, tc))
        RotateTo(s->m_rotationTarget, s->m_rotationRate);
}
