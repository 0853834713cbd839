// The agent module's own records: the context of property slot 2, the agent
// objects, the timer queues, the notification queue, the cell maps and the
// movement track.
#pragma once

#include "engine/agent/agent.h"

#include "base/rtl/bitarray.h"
#include "base/rtl/priq.h"

#include <vector>

struct AgentContext;
class Agent;

// Internal flag bits (mask 0x3F0000 survives SetFlags).
const uint32_t INTERNAL_FLAG_DESTROYING = 0x10000;
const uint32_t INTERNAL_FLAG_IN_WORLD = 0x20000;
const uint32_t INTERNAL_FLAG_DETOUR = 0x40000;
const uint32_t INTERNAL_FLAG_MOVEMENT_STALE = 0x80000;
const uint32_t INTERNAL_FLAG_MASK = 0x3F0000;

const unsigned AGENT_MAX_DETOURS = 6;
// The longest time difference the module schedules.
const uint32_t AGENT_MAX_DELAY_MS = 0x1FFFFFFF;
// Event horizon of cell crossings and contacts.
const float AGENT_EVENT_HORIZON_MS = 60000.0f;
const float AGENT_WORLD_MARGIN = 1024.0f;
// The least time between two firings of an agent for the events of its own
// geometry (cells, obstacles, contacts): about a frame at 60 frames a second.
const uint32_t AGENT_EVENT_SPACING_MS = 16;

// ---------------------------------------------------------------------------
// Time and conversions

// t + delta, 0 stored as 1.
inline uint32_t AgentTimeNz(uint32_t t)
{
    return t ? t : 1;
}
// a before b on the wrapping clock.
inline bool AgentTimeBefore(uint32_t a, uint32_t b)
{
    return int32_t(a - b) < 0;
}
// Float to integer conversions that never overflow: NaN gives 0, values
// beyond the range give its end.
uint32_t AgentSatFloorMs(float ms);
uint32_t AgentSatRoundMs(float ms);
uint32_t AgentSatCeilMs(float ms);
int32_t AgentSatFloorInt(float value);

bool AgentPointSame(const AgentPoint& a, const AgentPoint& b); // x, y and plane
bool AgentInDims(const AgentContext* context, float x, float y);

// Logs a bad value from the server (rate-limited by the log's repeat filter).
#define AGENT_LOG_BAD(...) LOG_AT(2, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Timer queue (one per world; its time is the world's clock)

class CAgentTimerQueue
{
  public:
    CAgentTimerQueue();
    // Fires the due timers in time order; the delay until the next queued
    // timer, or -1 when none.
    int Advance(uint32_t elapsedMs);
    uint32_t Insert(CAgentTimerNode* node);
    void Reposition(CAgentTimerNode* node, uint32_t target);
    void Remove(CAgentTimerNode* node);
    void SetTime(uint32_t time);
    uint32_t GetTime() const { return m_time; }
    unsigned Count() const { return m_heap.Count(); }
    bool Owns(const CAgentTimerNode* node) const { return node->m_priority.m_queue == &m_heap; }

    bool m_advancing = false;
    bool m_errorRepsAtTime = false;
    bool m_timeSet = false;
    // Timers fired since the queue was made: the work its clock has done.
    uint64_t m_fireCount = 0;

  private:
    TPriorityQueue<CAgentTimerNode, CPriqPair> m_heap;
    uint32_t m_time = 0;
};

// ---------------------------------------------------------------------------
// Notifications

struct AgentNotifyEntry
{
    AgentNotifyProc func;
    void* owner;
};

struct AgentNotifyEvent
{
    AgentNotifyProc func;
    AgentNotify notify;
};

class CAgentNotifyQueue
{
  public:
    void Register(uint32_t agent, AgentNotifyProc func, void* owner);
    void Unregister(uint32_t agent);
    // other 0 for none.
    void Post(uint32_t code, const Agent* target, uint32_t other, uint32_t param);
    void Flush();
    bool IsEmpty() const { return m_buffers[0].empty() && m_buffers[1].empty(); }
    void Reset();

  private:
    void Process(unsigned buffer);

    std::vector<AgentNotifyEntry> m_registry;
    std::vector<AgentNotifyEvent> m_buffers[2];
    unsigned m_receiving = 0;
    bool m_flushing = false;
};

// ---------------------------------------------------------------------------
// Cell map

const float CELL_SIZE = 2048.0f;
const unsigned CELL_LINKS = 2;

struct CellRect
{
    int8_t x0, y0, x1, y1;
    bool operator==(const CellRect&) const = default;
    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
};

class CAgentCellMap
{
  public:
    void SetDims(const CellRect& dims);
    const CellRect& GetDims() const { return m_dims; }
    bool ContainsPoint(float x, float y) const;
    void ClipRect(CellRect* rect) const;
    void Add(unsigned link, uint32_t agent, const CellRect& rect);
    void Remove(unsigned link, uint32_t agent, const CellRect& rect);
    bool Move(unsigned link, uint32_t agent, CellRect* stored, CellRect rect);
    // The union of the link's bit sets over the rectangle's cells.
    void Query(CBitArray* result, unsigned link, CellRect rect) const;
    void Reset();

  private:
    unsigned Index(int x, int y) const;
    std::vector<CBitArray> m_cells[CELL_LINKS];
    CellRect m_dims = {0, 0, 0, 0};
};

CellRect CellMapCellRect(float x, float y, float radius);

// ---------------------------------------------------------------------------
// Agents

struct AgentCreateParams
{
    uint32_t agent;
    uint32_t creationParam;
    uint32_t creationKey;
    uint32_t agentDef;
    uint32_t flags;
    AgentPoint point;
    float dx, dy;
    uint32_t facing;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t stopTime;
    uint32_t rotationEnd;
    uint32_t pointTime;
    uint32_t detourCount;
    float vx, vy;
    AgentPoint targetPoint;
    uint32_t targetAgent;
    AgentPoint segmentPoint;
    AgentFactoryResult factory; // the definition's answer for WORLD_SYNC's twin
};

class Agent : public CAgentTimer
{
  public:
    Agent(AgentContext* context, unsigned world, const AgentCreateParams& params);
    ~Agent() override;
    void Fire() override;

    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeRotationEnd != 0; }
    uint32_t Now() const;

    AgentPoint GetPosition(uint32_t t) const;
    AgentPoint GetPoint(uint32_t t) const;
    float GetFacingAngle(uint32_t t);
    void GetFacing(float* dx, float* dy);
    void UpdatePosition();
    void MoveTo(const AgentPoint& target, uint32_t targetAgent, uint32_t plane);
    void SetMoveSpeed(float moveSpeed, uint32_t facing);
    void SetMaxSpeed(float maxSpeed);
    void SetFacing(float dx, float dy, uint32_t rule);
    void RotateTo(float angle, float rate);
    void StopRotation();
    void Stop();
    void StopAt(const AgentPoint& point);
    void Teleport(const AgentPoint& point);
    void SetFlags(uint32_t flags);
    void SetTeamToken(uint32_t token);
    void Remove();
    void SyncFrom(Agent* sync, bool full);
    // Whether the straight walk from `from` to `to` is free of agents and
    // obstacles.
    bool DetourPathCheck(const AgentPoint& from, const AgentPoint& to);

    // The contact distance squared with another agent.
    float ContactDistSq(const Agent* other) const;

    AgentContext* m_context;
    uint32_t m_id;
    uint32_t m_creationParam;
    uint32_t m_creationKey;
    void* m_owner = nullptr;
    uint32_t m_agentDef;
    uint32_t m_flags;
    unsigned m_world;
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeRotationEnd = 0;
    uint32_t m_moveCookie = 0;
    uint32_t m_rotateCookie = 0;
    uint32_t m_t0 = 0;
    // When the agent's timer last fired (none yet: m_fired false).
    uint32_t m_timeFired = 0;
    bool m_fired = false;
    float m_maxSpeed;
    float m_moveSpeed;
    uint32_t m_detourCount = 0;
    AgentPoint m_lastWalkable;
    AgentPoint m_point;
    AgentPoint m_segmentPoint;
    uint32_t m_targetAgent = 0;
    AgentPoint m_targetPoint;
    float m_vx = 0, m_vy = 0;
    float m_facingAngle;
    float m_dx, m_dy;
    uint32_t m_facingRule;
    float m_rotationRate = 0;
    float m_rotationTarget = 0;
    float m_boundingRadius;
    uint32_t m_teamToken;
    float m_teamRadius;
    CellRect m_cellRect[CELL_LINKS] = {};

  private:
    void StartSegment(const AgentPoint& end, bool detour, bool setFacing);
    bool CheckObstacle(uint32_t t, const AgentPoint& p);
    bool ComputeDetour(const AgentPoint& p, float cx, float cy, float reachSq, AgentPoint* out);
    bool PredictContacts(uint32_t t, const AgentPoint& p, bool recalculate, bool forced);
    void UpdateOthers(uint32_t t, const AgentPoint& p, bool always, bool forced);
    bool UpdateCells(uint32_t t, const AgentPoint& p);
    void Reschedule(uint32_t t);
    void PostEnd(uint32_t code, uint32_t* cookie, uint32_t other);
    // The link-0 cell rectangle in map units.
    void Bounds(float bounds[4]) const;
};

// The point of another agent at a time, extrapolated along its velocity and
// clamped into the world.
AgentPoint AgentExtrapolate(const Agent* agent, uint32_t t);

// ---------------------------------------------------------------------------
// Movement track and clock rate

struct AgentHistoryEntry
{
    uint32_t time;
    AgentHistoryEntry* older;
    AgentPoint point;
    float vx, vy;
    float maxSpeed;
    float moveSpeed;
    uint32_t facing;
};

const unsigned AGENT_HISTORY_BLOCK_ENTRIES = 256;
struct AgentHistoryBlock
{
    AgentHistoryBlock* next; // older block
    unsigned count;
    AgentHistoryEntry entries[AGENT_HISTORY_BLOCK_ENTRIES];
};

struct AgentTrackState
{
    uint32_t clientControlled;
    AgentHistoryEntry* history;
    AgentPoint endPoint;
    uint32_t endTime;
};

struct AgentTrack
{
    unsigned m_agentCount = 0;
    uint32_t m_rateRemainder = 0;
    AgentHistoryBlock* m_blocks = nullptr; // newest first
    uint32_t m_lastControlled = 0;
    uint32_t m_prevSilence = 0;
    MsgConn* m_conn = nullptr;
    std::vector<AgentTrackState> m_states;
};

void AgentTrackAddAgent(AgentContext* context, uint32_t id);
void AgentTrackRemoveAgent(AgentContext* context, uint32_t id);
void AgentTrackMarkControlled(AgentContext* context, uint32_t id);
void AgentTrackClearState(AgentContext* context, uint32_t id);
void AgentTrackOnMovement(Agent* agent);
void AgentTrackUpdate(AgentContext* context);
void AgentTrackFree(AgentContext* context);
// The clock-rate step: scales the frame's elapsed milliseconds.
void AgentSyncClockAdvance(AgentContext* context, uint32_t* elapsedMs);
void AgentResyncAllIn(AgentContext* context);

// ---------------------------------------------------------------------------
// Map queries (an open plane while no map exists)

float AgentMapTestMove(const AgentPoint& p, float vx, float vy, float radius, const float bounds[4],
                       float centre[2], float* obstacleRadius);
bool AgentMapIsWalkable(const AgentContext* context, const AgentPoint& p);
float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, bool straight);
bool AgentMapPathDirOnPlane(const AgentPoint& from, const AgentPoint& to);
bool AgentMapFindPathFirst(const AgentPoint& from, const AgentPoint& to, float limit,
                           AgentPoint* first);

// ---------------------------------------------------------------------------
// Context

struct AgentDefEntry
{
    AgentClassFactoryProc classFactoryFunc;
    uint32_t reserved;
    float spacing;
};

struct AgentWorld
{
    std::vector<Agent*> agentArray;
    CAgentCellMap cellMap;
    CAgentTimerQueue timerQueue;
    // Scratch sets of the cell queries: the collision prediction, the detour
    // check and the update of other agents' contact times (one per world, as
    // a movement of one world may move the other world's agents).
    CBitArray contactBits;
    CBitArray detourBits;
    CBitArray othersBits;
};

struct AgentContext
{
    unsigned apiClearing = 0;
    AgentDefEntry def[AGENT_MAX_DEF_COUNT] = {};
    CAgentNotifyQueue notifyQueue;
    AgentWorld world[AGENT_WORLDS];
    float worldDims[4] = {0, 0, 0, 0};
    int32_t clockOffset = 0;
    uint32_t serverSilence = 0;
    bool suppressSyncWarning = false;
    AgentTrack track;
};

AgentContext* AgentContextGet();
CAgentTimerQueue* AgentTimerQueueOf(AgentContext* context, const CAgentTimerNode* node);
Agent* AgentFind(AgentContext* context, unsigned world, uint32_t id);
// The WORLD_ASYNC twin of a live agent; a missing one is fatal.
Agent* AgentRequire(AgentContext* context, uint32_t id);
