// The agent worlds: every moving entity of the current map (characters,
// gadgets, items on the ground, cinematic actors) is an agent, a disc that
// stands or moves in the map's plane. Each agent exists twice: in
// WORLD_SYNC, which only the game server's agent messages change, and in
// WORLD_ASYNC, the client's predicted copy, which advances every frame and
// follows WORLD_SYNC through the movement track. The public operations
// address an agent by id and act on its WORLD_ASYNC twin unless noted.
//
// Units: map units (floats), milliseconds of a 32-bit world clock that wraps
// (two times compare by the sign of their difference; a computed time of 0
// is stored as 1), speeds in units per second, angles in radians.
#pragma once

#include "base/rtl/priq.h"

#include <cstdint>

struct MsgConn;

const unsigned WORLD_SYNC = 0;
const unsigned WORLD_ASYNC = 1;
const unsigned AGENT_WORLDS = 2;

// Agent definitions 1 to 8; 0 is not used.
const unsigned AGENT_MAX_DEF_COUNT = 9;
const unsigned ZV_AGENTDEF_CHAR = 1;
const unsigned ZV_AGENTDEF_GADGET = 2;
const float AGENT_DEFAULT_SPACING = 56.0f;

// The largest agent id the client accepts by default (AgentSetIdLimit). Every
// per-agent table of the client is indexed by agent id and stays within it.
const uint32_t AGENT_ID_LIMIT_DEFAULT = 65535;

const float AGENT_MIN_MOVE_SPEED = 0.01f;
const float AGENT_MAX_MOVE_SPEED = 1.0f;
// The fastest an agent moves (maximum speed, and the length of a created
// agent's velocity), in units per second: two cells a second, ten times a
// running character. A server's value beyond it is logged and its message
// dropped.
const float AGENT_MAX_SPEED = 4096.0f;
// The widest agent body: with the spacing of its definition it stays within
// the world's margin around the map. A wider one is logged and dropped.
const float AGENT_MAX_BOUNDING_RADIUS = 992.0f;
const float AGENT_PI = 3.1415927f;
const float AGENT_MIN_ROTATION_RATE = 0.03141593f;
const float AGENT_MAX_ROTATION_RATE = 62.831856f;

// Facing rules (0 to 15): how a new segment turns the facing. 0 and 9 to 15
// keep it; 1 the direction of travel; 2/3 turned by -/+26.57 degrees; 4
// backwards; 5/6 turned by -/+135 degrees; 7/8 turned by -/+90 degrees. The
// track accepts any server movement made with rule 9.
const uint32_t AGENT_FACING_MASK = 15;

// Agent flags (the low 16 bits are the server's; the internal bits are kept
// apart from them).
const uint32_t AGENT_FLAG_COLLIDE = 0x1;
const uint32_t AGENT_FLAG_INVISIBLE = 0x2;
const uint32_t AGENT_FLAG_PERSISTENT_ROTATION = 0x4;
const uint32_t AGENT_FLAG_DETOUR_ALWAYS = 0x8;

// A point of an agent: map units, the path map's plane (walkable layer) and
// a reserved word (0). Both coordinates +infinity: no point.
struct AgentPoint
{
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;
};
extern const AgentPoint AGENT_INVALID_POSITION;
bool AgentPointIsValid(const AgentPoint& point);

// Notification codes.
const uint32_t NOTIFY_CREATE = 0;         // WORLD_SYNC twin created; param: creation parameter
const uint32_t NOTIFY_DESTROY = 1;        // WORLD_SYNC twin removed
const uint32_t NOTIFY_SERVER_EVENT = 2;   // server event; param: its value; other: the agent
const uint32_t NOTIFY_TEAM_TOKEN = 3;     // param: the new token
const uint32_t NOTIFY_MOVE_STOPPED = 4;   // param: move cookie
const uint32_t NOTIFY_MOVE_ARRIVED = 5;   // param: move cookie; other: the target agent reached
const uint32_t NOTIFY_ROTATE_STOPPED = 6; // param: rotate cookie
const uint32_t NOTIFY_ROTATE_ARRIVED = 7; // param: rotate cookie

// What a notification function receives (the address of `code`).
struct AgentNotify
{
    uint32_t code;
    uint32_t targetAgent;
    uint32_t targetDef;
    void* targetOwner;
    uint32_t otherAgent; // 0 for none
    uint32_t otherDef;
    void* otherOwner;
    uint32_t param;
};
typedef void (*AgentNotifyProc)(const AgentNotify* notify);

// What a definition's factory returns for a new agent: its notification
// function (required), the owner object the notifications carry (may be
// null) and the visibility radii and masks (unused: leave them 0).
struct AgentFactoryResult
{
    AgentNotifyProc notifyFunc;
    void* owner;
    float visibilityRadius[2];
    uint32_t visibilityMask[2];
};
// Called once for every agent created in WORLD_SYNC; serverData is 0. A
// factory that leaves notifyFunc null refuses the agent: the server's
// creation is dropped (logged) and nothing of it is kept.
typedef void (*AgentClassFactoryProc)(uint32_t agentId, uint32_t creationKey, uint32_t serverData,
                                      AgentFactoryResult* result);

// A timer of another module in WORLD_SYNC's timer queue: it runs on the
// server's clock. Fire must move the timer to a later target
// (AgentTimerReset) or out of the queue (AgentTimerCancel).
// Its heap link holds the target time and the order word: among timers due
// together, the smaller word fires first.
class CAgentTimer;
struct CAgentTimerNode
{
    TPriority<CPriqPair> m_priority;
    CAgentTimer* m_owner = nullptr;
};

class CAgentTimer
{
  public:
    explicit CAgentTimer(uint32_t order = 0);
    CAgentTimer(const CAgentTimer&) = delete;
    CAgentTimer& operator=(const CAgentTimer&) = delete;
    // Leaves the queue.
    virtual ~CAgentTimer();
    virtual void Fire() = 0;

    bool IsLinked() const;
    uint32_t GetTargetMs() const;

    CAgentTimerNode m_node;
};

// Definitions and the map.
void AgentRegisterDef(unsigned agentDef, AgentClassFactoryProc classFactoryFunc);
// The map's world rectangle, before any agent of the map exists: agent
// positions lie within it grown by 1024 units on every side.
void AgentSetWorldRect(float x0, float y0, float x1, float y1);
// The rectangle agent positions lie within (x0, y0, x1, y1).
void AgentGetWorldDims(float dims[4]);
// Ids above the limit are refused at creation (logged).
void AgentSetIdLimit(uint32_t limit);
uint32_t AgentGetIdLimit();

// The game server's connection, or null when there is none.
void AgentSetConnection(MsgConn* conn);
MsgConn* AgentGetConnection();

// The frame step (elapsedMs non-negative as a signed value); returns -1.
int AgentAdvanceTime(uint32_t elapsedMs);
// Removes every agent of both worlds (advance: run the frame step with 0 ms
// before and after, which delivers the removals).
void AgentClearAll(bool advance);
// The WORLD_SYNC clock.
uint32_t AgentGetTime();
// The WORLD_ASYNC clock.
uint32_t AgentGetPredictedTime();

bool AgentIsValid(uint32_t agentId);
// From the WORLD_SYNC twin: false (0, null) when there is none.
bool AgentGetUserData(uint32_t agentId, unsigned* agentDef, void** owner);
AgentPoint AgentGetPoint(uint32_t agentId);
void AgentGetPos(uint32_t agentId, float* x, float* y);
void AgentGetFacing(uint32_t agentId, float* dx, float* dy);
void AgentGetVelocity(uint32_t agentId, float* vx, float* vy);
uint32_t AgentGetTeamToken(uint32_t agentId);

// The controlled character's commands (the agent becomes client-controlled).
void AgentMoveTo(uint32_t agentId, const AgentPoint& target, float moveSpeed, uint32_t facing,
                 uint32_t cookie);
void AgentStop(uint32_t agentId, uint32_t cookie);
// targetAngle in [-pi, pi], or +/-infinity for an endless turn; rate > 0
// (clamped into [pi/100, 20 pi]).
void AgentRotateTo(uint32_t agentId, float targetAngle, float rotationRate, uint32_t cookie);
void AgentStopRotation(uint32_t agentId, uint32_t cookie);
void AgentSetFacing(uint32_t agentId, float dx, float dy, uint32_t facing);
void AgentTrackClear(uint32_t agentId);
void AgentResyncAll();
void AgentSuppressSyncWarning();

// Schedules a timer: in its own queue when queued, else in WORLD_SYNC's. The
// target must not lie before the queue's time.
void AgentTimerReset(CAgentTimer* timer, uint32_t targetMs);
void AgentTimerCancel(CAgentTimer* timer);
