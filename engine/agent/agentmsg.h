// The agent messages of the game channel: the game server's 18 messages that
// drive WORLD_SYNC (time, creation, removal and every change of an agent's
// movement) and the client's 2 reports on the server's silence.
//
// The tables are shared by the client and the test realm's game server,
// which registers them the other way round. A bad value from the server is
// logged (rate-limited) and the message dropped; the handler still answers
// that it handled it, so the connection stays up.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

// Client to server (bare ids).
const unsigned AGENT_MSG_SERVER_SILENT = 10; // no server time for 1250 ms
const unsigned AGENT_MSG_SERVER_BACK = 11;   // server time arrives again

// Server to client.
const unsigned AGENT_MSG_TIME = 30;
const unsigned AGENT_MSG_SET_TIME = 31;
const unsigned AGENT_MSG_CREATE = 32;
const unsigned AGENT_MSG_REMOVE = 33;
const unsigned AGENT_MSG_EVENT = 34;
const unsigned AGENT_MSG_CHECK = 35;
const unsigned AGENT_MSG_KEY = 36;
const unsigned AGENT_MSG_FACING = 37;
const unsigned AGENT_MSG_FLAGS = 38;
const unsigned AGENT_MSG_MAX_SPEED = 39;
const unsigned AGENT_MSG_STOP = 40;
const unsigned AGENT_MSG_MOVE = 41;
const unsigned AGENT_MSG_MOVE_AGENT = 42;
const unsigned AGENT_MSG_MOVE_SPEED = 43;
const unsigned AGENT_MSG_TELEPORT = 44;
const unsigned AGENT_MSG_STOP_ROTATION = 45;
const unsigned AGENT_MSG_ROTATE = 46;
const unsigned AGENT_MSG_TEAM = 47;

// Decoded records: the id word, then the fields in order. Float fields sent
// as 4-byte integers carry the float's bit pattern (read with bit_cast).
struct AgentMsgTime
{
    uint32_t id;
    uint32_t ms; // elapsed (30) or the time (31)
};

struct AgentMsgCreate
{
    uint32_t id;
    uint32_t agent;
    uint32_t creationKey;
    uint32_t agentDef;
    uint32_t flags;
    float x, y;
    uint32_t plane;
    float dx, dy;
    uint32_t facing;
    float maxSpeed;
    float moveSpeed;
    uint32_t boundingRadiusBits;
    uint32_t teamToken;
    uint32_t teamRadiusBits;
    uint32_t stopTime;
    uint32_t rotationEnd;
    uint32_t pointTime;
    uint32_t detourCount;
    float vx, vy;
    float targetX, targetY;
    uint32_t targetPlane;
    uint32_t targetAgent;
    float segmentX, segmentY;
    uint32_t segmentPlane;
};
static_assert(sizeof(AgentMsgCreate) == 116);

struct AgentMsgAgent // 33, 40, 45
{
    uint32_t id;
    uint32_t agent;
};

struct AgentMsgValue // 34, 35, 36, 47
{
    uint32_t id;
    uint32_t agent;
    uint32_t value;
};

struct AgentMsgFacing
{
    uint32_t id;
    uint32_t agent;
    float dx, dy;
    uint32_t facing;
};

struct AgentMsgFlags
{
    uint32_t id;
    uint32_t agent;
    uint32_t flags;
};

struct AgentMsgMaxSpeed
{
    uint32_t id;
    uint32_t agent;
    float maxSpeed;
};

struct AgentMsgMove // 41, and 42 with the target agent
{
    uint32_t id;
    uint32_t agent;
    float x, y;
    uint32_t targetPlane;
    uint32_t currentPlane;
    uint32_t targetAgent;
};

struct AgentMsgMoveSpeed
{
    uint32_t id;
    uint32_t agent;
    float moveSpeed;
    uint32_t facing;
};

struct AgentMsgTeleport
{
    uint32_t id;
    uint32_t agent;
    float x, y;
    uint32_t plane;
};

struct AgentMsgRotate
{
    uint32_t id;
    uint32_t agent;
    uint32_t angleBits;
    uint32_t rateBits;
};

const unsigned AGENT_SEND_ROW_COUNT = 2;
const unsigned AGENT_RECV_ROW_COUNT = 18;
// Ids 10 and 11.
extern const MsgSendRow AGENT_SEND_ROWS[AGENT_SEND_ROW_COUNT];
// Ids 30 to 47 in order, with the client's handlers.
extern const MsgRecvRow AGENT_RECV_ROWS[AGENT_RECV_ROW_COUNT];
