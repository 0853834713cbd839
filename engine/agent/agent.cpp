// The agent context (property slot 2) and the module's public operations.
#include "engine/agent/agentint.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"

#include <cmath>

namespace {

// One value for the whole process, unlike the rest of the module's state, which lives in the
// AgentContext of the current property context.
uint32_t s_idLimit = AGENT_ID_LIMIT_DEFAULT;

// Serves both as the registered creator of the property slot and as the fallback in
// AgentContextGet. The reserve only sets capacity: the arrays stay empty, so AgentFind still
// returns null for every id until an agent is entered.
void* AgentCreateSlot()
{
    AgentContext* context = MEM_NEW(AgentContext);
    for (AgentWorld& world : context->world)
        world.agentArray.reserve(64);
    return context;
}

void AgentDestroySlot(void* value)
{
    AgentContext* context = static_cast<AgentContext*>(value);
    // Agents are deleted by AgentClearAll before the context goes; what is
    // left is only unlinked.
    AgentTrackFree(context);
    MEM_DELETE(context);
}

// The static instance registers the slot's two callbacks during static initialisation, so property
// contexts made after that can create and destroy the agent context by themselves.
struct CAgentRegister
{
    CAgentRegister()
    {
        PropRegisterCreate(PROP_SLOT_AGENT, AgentCreateSlot);
        PropRegisterDestroy(PROP_SLOT_AGENT, AgentDestroySlot);
    }
} s_agentRegister;

// The agent's plane travels in the path point's map field, and AgentMapFindPathFirst reads it back
// from there. The fourth field of AgentPoint is not carried over.
PathPoint AgentPathPoint(const AgentPoint& p)
{
    return PathPoint{p.x, p.y, p.plane, nullptr};
}

// The synchronised clock goes first and gets elapsedMs by address, so the asynchronous queue
// advances by whatever value that call leaves in it, not necessarily by the time the caller
// passed. Tracking is updated between the two, before any asynchronous timer of this step is due.
void AgentFrameStep(AgentContext* context, uint32_t elapsedMs)
{
    AgentSyncClockAdvance(context, &elapsedMs);
    AgentTrackUpdate(context);
    context->world[WORLD_ASYNC].timerQueue.Advance(elapsedMs);
}

} // namespace

const AgentPoint AGENT_INVALID_POSITION = {INFINITY, INFINITY, 0, 0};

// Only a point with both coordinates at positive infinity is invalid. The plane is not looked at,
// and one infinite coordinate alone does not make a point invalid.
bool AgentPointIsValid(const AgentPoint& point)
{
    return !(point.x == INFINITY && point.y == INFINITY);
}

// The comparison is exact, without tolerance, and leaves out the fourth field. Two invalid
// positions on the same plane compare equal, since infinity equals infinity.
bool AgentPointSame(const AgentPoint& a, const AgentPoint& b)
{
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

// All four edges belong to the world. A NaN coordinate fails the comparisons and so counts as
// outside.
bool AgentInDims(const AgentContext* context, float x, float y)
{
    const float* d = context->worldDims;
    return x >= d[0] && y >= d[1] && x <= d[2] && y <= d[3];
}

// ---------------------------------------------------------------------------
// Saturating conversions

namespace {

// Milliseconds in [0, AGENT_MAX_DELAY_MS] of a float, rounded by `round`.
template <class F>
uint32_t AgentSatMs(float ms, F round)
{
    // Written as a negated test so that NaN ends here too, along with zero and negative times.
    if (!(ms > 0))
        return 0;
    // The limit is tested before the cast, because converting a float beyond the integer's range
    // is undefined behaviour.
    if (ms >= float(AGENT_MAX_DELAY_MS))
        return AGENT_MAX_DELAY_MS;
    return uint32_t(round(ms));
}

} // namespace

uint32_t AgentSatFloorMs(float ms)
{
    return AgentSatMs(ms, [](float v) { return std::floor(v); });
}

uint32_t AgentSatRoundMs(float ms)
{
    return AgentSatMs(ms + 0.5f, [](float v) { return std::floor(v); });
}

// A positive delay never becomes zero: 0.2 ms gives 1.
uint32_t AgentSatCeilMs(float ms)
{
    return AgentSatMs(ms, [](float v) { return std::ceil(v); });
}

// Rounds towards negative infinity, so -1.5 gives -2, where a plain cast would give -1. NaN gives
// 0.
int32_t AgentSatFloorInt(float value)
{
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // As a float this constant is 2147483648, so whatever passes both tests fits an int32_t after
    // the floor.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    return int32_t(std::floor(value));
}

// ---------------------------------------------------------------------------
// Map queries: the current map's path data, or an open plane without a map.

float AgentMapTestMove(const AgentPoint& p, float vx, float vy, float radius, const float bounds[4],
                       float centre[2], float* obstacleRadius)
{
    // Without a map, or without movement, nothing can be hit. All outputs are still written, with
    // infinity standing for no obstacle.
    if (!MapIsCreated() || (vx == 0 && vy == 0)) {
        centre[0] = centre[1] = INFINITY;
        *obstacleRadius = 0;
        return INFINITY;
    }
    const float start[2] = {p.x, p.y}, move[2] = {vx, vy};
    return MapTestMove(start, move, radius, bounds, centre, obstacleRadius);
}

bool AgentMapIsWalkable(const AgentContext* context, const AgentPoint& p)
{
    // The world rectangle decides only when there is no map; with one, the map's answer is used
    // alone.
    if (!MapIsCreated())
        return AgentInDims(context, p.x, p.y);
    return MapIsWalkable(AgentPathPoint(p));
}

float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, bool straight)
{
    // The limit has no effect here: from (0, 0) to (3, 4) the result is 5 even with a limit of 4.
    if (!MapIsCreated())
        return std::hypot(b.x - a.x, b.y - a.y);
    return MapQueryPathDistance(AgentPathPoint(a), AgentPathPoint(b), limit, straight);
}

// Queries the path along the vector between the points and accepts it only if each point returned,
// at most four, lies on the starting plane. The target's own plane is not consulted, and an empty
// result counts as failure.
bool AgentMapPathDirOnPlane(const AgentPoint& from, const AgentPoint& to)
{
    if (!MapIsCreated())
        return true;
    const float direction[2] = {to.x - from.x, to.y - from.y};
    PathPoint points[4];
    unsigned count = 0;
    MapQueryPathDir(AgentPathPoint(from), direction, 1, 4, &count, points);
    if (!count)
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (points[i].map != from.plane)
            return false;
    return true;
}

// Gives the first point of a path towards the target. When no path is found, *first is left
// untouched, so callers must check the result before reading it.
bool AgentMapFindPathFirst(const AgentPoint& from, const AgentPoint& to, float limit,
                           AgentPoint* first)
{
    if (!MapIsCreated()) {
        *first = to;
        return true;
    }
    PathPoint points[4];
    unsigned count = 0;
    MapFindPath(AgentPathPoint(from), AgentPathPoint(to), limit, 4, &count, points);
    if (!count)
        return false;
    *first = AgentPoint{points[0].x, points[0].y, points[0].map, 0};
    return true;
}

// ---------------------------------------------------------------------------
// Context

AgentContext* AgentContextGet()
{
    // The context belongs to the current property context, so switching that switches every agent,
    // clock and definition. If the slot is still empty, the context is made on first use.
    AgentContext* context = static_cast<AgentContext*>(PropContextGetSlot(PROP_SLOT_AGENT));
    if (!context) {
        context = static_cast<AgentContext*>(AgentCreateSlot());
        PropContextSetSlot(PROP_SLOT_AGENT, context);
    }
    return context;
}

// Ids are direct indices into the world's array. A gap holds null, and an id past the end gives
// null as well; the world index itself is not checked.
Agent* AgentFind(AgentContext* context, unsigned world, uint32_t id)
{
    const std::vector<Agent*>& array = context->world[world].agentArray;
    return id < array.size() ? array[id] : nullptr;
}

// For operations that need an existing agent. It looks in the asynchronous world only, and it also
// finds agents already being destroyed, which AgentIsValid rejects.
Agent* AgentRequire(AgentContext* context, uint32_t id)
{
    Agent* agent = AgentFind(context, WORLD_ASYNC, id);
    ASSERT_MSG(agent, "ptr");
    return agent;
}

// Definition 0 is reserved: AgentGetUserData reports it when there is no agent. The entry goes
// into the current context only, and registering again resets its spacing to the default.
void AgentRegisterDef(unsigned agentDef, AgentClassFactoryProc classFactoryFunc)
{
    ASSERT_MSG(agentDef, "agentDef");
    ASSERT_MSG(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < AGENT_MAX_DEF_COUNT");
    AgentDefEntry& def = AgentContextGet()->def[agentDef];
    def.classFactoryFunc = classFactoryFunc;
    def.reserved = 0;
    def.spacing = AGENT_DEFAULT_SPACING;
}

void AgentSetWorldRect(float x0, float y0, float x1, float y1)
{
    AgentContext* context = AgentContextGet();
    float* d = context->worldDims;
    d[0] = x0 - AGENT_WORLD_MARGIN;
    d[1] = y0 - AGENT_WORLD_MARGIN;
    d[2] = x1 + AGENT_WORLD_MARGIN;
    d[3] = y1 + AGENT_WORLD_MARGIN;
    // Cell bounds are stored as int8_t, so they are clamped before the cast, which could otherwise
    // wrap. An edge at 130.5 cells gives 131, is held at 127, and the world's edge is then cut to
    // 127 * CELL_SIZE.
    auto cell = [](int32_t v) { return int8_t(v < -128 ? -128 : v > 127 ? 127 : v); };
    // The upper bounds lie one cell beyond the floor: an edge at 3.2 cells gives 4, and one at
    // exactly 4 gives 5, so that the inclusive edge of the world still has a cell.
    const CellRect rect = {cell(AgentSatFloorInt(std::floor(d[0] / CELL_SIZE))),
                           cell(AgentSatFloorInt(std::floor(d[1] / CELL_SIZE))),
                           cell(AgentSatFloorInt(std::floor(d[2] / CELL_SIZE)) + 1),
                           cell(AgentSatFloorInt(std::floor(d[3] / CELL_SIZE)) + 1)};
    // A world wider than the cell map's reach is cut to it, so that every
    // position in the world lies in a cell.
    d[0] = std::fmax(d[0], rect.x0 * CELL_SIZE);
    d[1] = std::fmax(d[1], rect.y0 * CELL_SIZE);
    d[2] = std::fmin(d[2], rect.x1 * CELL_SIZE);
    d[3] = std::fmin(d[3], rect.y1 * CELL_SIZE);
    for (AgentWorld& world : context->world)
        world.cellMap.SetDims(rect);
}

// Returns the stored rectangle, with the margin added and possibly cut to the cell map, not the
// one given to AgentSetWorldRect.
void AgentGetWorldDims(float dims[4])
{
    const float* d = AgentContextGet()->worldDims;
    for (unsigned i = 0; i < 4; ++i)
        dims[i] = d[i];
}

void AgentSetIdLimit(uint32_t limit)
{
    s_idLimit = limit;
}

uint32_t AgentGetIdLimit()
{
    return s_idLimit;
}

void AgentSetConnection(MsgConn* conn)
{
    AgentContextGet()->track.m_conn = conn;
}

MsgConn* AgentGetConnection()
{
    return AgentContextGet()->track.m_conn;
}

int AgentAdvanceTime(uint32_t elapsedMs)
{
    // Catches a negative difference passed as unsigned: 5 - 8 arrives as 4294967293.
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    AgentFrameStep(AgentContextGet(), elapsedMs);
    return -1;
}

void AgentClearAll(bool advance)
{
    AgentContext* context = AgentContextGet();
    if (advance)
        AgentAdvanceTime(0);
    // A counter, not a flag, so nested clears keep it raised until the outermost one ends. It
    // stays raised through the closing frame step, so code run by that step can still tell that a
    // clear is under way.
    ++context->apiClearing;
    for (unsigned w = 0; w < AGENT_WORLDS; ++w) {
        std::vector<Agent*>& array = context->world[w].agentArray;
        // Runs from the highest id down to 0; the test before the decrement keeps the unsigned
        // index from wrapping in the body. Agents already being destroyed are skipped so that they
        // are not removed twice.
        for (size_t id = array.size(); id-- > 0;)
            if (array[id] && !array[id]->IsDestroying())
                array[id]->Remove();
    }
    if (advance)
        AgentFrameStep(context, 0);
    ASSERT_MSG(context->apiClearing, "context->apiClearing");
    --context->apiClearing;
}

uint32_t AgentGetTime()
{
    return AgentContextGet()->world[WORLD_SYNC].timerQueue.GetTime();
}

// Reads the asynchronous queue, whose step AgentFrameStep may have adjusted, so it can differ from
// AgentGetTime.
uint32_t AgentGetPredictedTime()
{
    return AgentContextGet()->world[WORLD_ASYNC].timerQueue.GetTime();
}

bool AgentIsValid(uint32_t agentId)
{
    const Agent* agent = AgentFind(AgentContextGet(), WORLD_ASYNC, agentId);
    return agent && !agent->IsDestroying();
}

// Looks in the synchronous world, unlike AgentIsValid and the getters built on AgentRequire, so
// the answers for one id can differ. Both outputs are cleared when the agent is not found.
bool AgentGetUserData(uint32_t agentId, unsigned* agentDef, void** owner)
{
    AgentContext* context = AgentContextGet();
    const Agent* agent = AgentFind(context, WORLD_SYNC, agentId);
    if (!agent) {
        *agentDef = 0;
        *owner = nullptr;
        return false;
    }
    *agentDef = agent->m_agentDef;
    *owner = agent->m_owner;
    return true;
}

AgentPoint AgentGetPoint(uint32_t agentId)
{
    AgentContext* context = AgentContextGet();
    const Agent* agent = AgentRequire(context, agentId);
    const AgentPoint point = agent->GetPoint(agent->Now());
    // An agent without a position reports infinity, which would fail the bounds check, so that
    // case is passed through to the caller.
    if (AgentPointIsValid(point))
        ASSERT_MSG(AgentInDims(context, point.x, point.y), "pos in worldDims");
    return point;
}

void AgentGetPos(uint32_t agentId, float* x, float* y)
{
    const AgentPoint point = AgentGetPoint(agentId);
    *x = point.x;
    *y = point.y;
}

void AgentGetFacing(uint32_t agentId, float* dx, float* dy)
{
    AgentRequire(AgentContextGet(), agentId)->GetFacing(dx, dy);
}

void AgentGetVelocity(uint32_t agentId, float* vx, float* vy)
{
    const Agent* agent = AgentRequire(AgentContextGet(), agentId);
    *vx = agent->m_vx;
    *vy = agent->m_vy;
}

uint32_t AgentGetTeamToken(uint32_t agentId)
{
    return AgentRequire(AgentContextGet(), agentId)->m_teamToken;
}

void AgentMoveTo(uint32_t agentId, const AgentPoint& target, float moveSpeed, uint32_t facing,
                 uint32_t cookie)
{
    AgentContext* context = AgentContextGet();
    ASSERT_MSG(AgentPointIsValid(target), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_MSG(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_MSG(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    ASSERT_MSG(target.x >= context->worldDims[0], "pos.x >= worldDims.x0");
    ASSERT_MSG(target.y >= context->worldDims[1], "pos.y >= worldDims.y0");
    ASSERT_MSG(target.x <= context->worldDims[2], "pos.x <= worldDims.x1");
    ASSERT_MSG(target.y <= context->worldDims[3], "pos.y <= worldDims.y1");
    Agent* agent = AgentRequire(context, agentId);
    AgentTrackMarkControlled(context, agentId);
    // Speed and facing rule are set only when one of them changes, and before MoveTo, so that the
    // move starts with them. Bits outside the mask are dropped here, whereas AgentSetFacing
    // asserts on them.
    if (moveSpeed != agent->m_moveSpeed || (facing & AGENT_FACING_MASK) != agent->m_facingRule)
        agent->SetMoveSpeed(moveSpeed, facing & AGENT_FACING_MASK);
    agent->m_moveCookie = cookie;
    agent->MoveTo(target, 0, uint32_t(-1));
}

void AgentStop(uint32_t agentId, uint32_t cookie)
{
    Agent* agent = AgentRequire(AgentContextGet(), agentId);
    // The cookie is stored before the stop, so anything Stop sets off already sees the new one.
    agent->m_moveCookie = cookie;
    agent->Stop();
}

// An infinite angle of either sign is accepted besides the range from -PI to PI. The rate must be
// positive and is then clamped to the allowed range. Rotation has a cookie of its own, so it does
// not disturb that of a move.
void AgentRotateTo(uint32_t agentId, float targetAngle, float rotationRate, uint32_t cookie)
{
    const bool infinity = std::isinf(targetAngle);
    ASSERT_MSG(infinity || targetAngle >= -AGENT_PI, "infinity || (targetAngle >= -PI)");
    ASSERT_MSG(infinity || targetAngle <= AGENT_PI, "infinity || (targetAngle <= PI)");
    ASSERT_MSG(rotationRate > 0, "rotationRate > 0");
    rotationRate =
        std::fmin(std::fmax(rotationRate, AGENT_MIN_ROTATION_RATE), AGENT_MAX_ROTATION_RATE);
    Agent* agent = AgentRequire(AgentContextGet(), agentId);
    agent->m_rotateCookie = cookie;
    agent->RotateTo(targetAngle, rotationRate);
}

void AgentStopRotation(uint32_t agentId, uint32_t cookie)
{
    Agent* agent = AgentRequire(AgentContextGet(), agentId);
    agent->m_rotateCookie = cookie;
    agent->StopRotation();
}

void AgentSetFacing(uint32_t agentId, float dx, float dy, uint32_t facing)
{
    ASSERT_MSG(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    AgentContext* context = AgentContextGet();
    Agent* agent = AgentRequire(context, agentId);
    AgentTrackMarkControlled(context, agentId);
    agent->SetFacing(dx, dy, facing);
}

void AgentTrackClear(uint32_t agentId)
{
    AgentTrackClearState(AgentContextGet(), agentId);
}

void AgentResyncAll()
{
    AgentResyncAllIn(AgentContextGet());
}

// Sets the flag for the current context only.
void AgentSuppressSyncWarning()
{
    AgentContextGet()->suppressSyncWarning = true;
}
