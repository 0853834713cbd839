// The game server's base messages on channel 0 (the game modules add their
// own tables to the same channel): leaving, frame-rate answers, the server's
// disconnect reason, log-in transaction results, server texts and latency.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

// Client to server.
const unsigned GC_GAME_MSG_LEAVE = 8;
const unsigned GC_GAME_MSG_FPS = 9;
// Server to client.
const unsigned GC_GAME_MSG_TRANS_RESULT = 10;
const unsigned GC_GAME_MSG_REASON = 11;
const unsigned GC_GAME_MSG_PING = 12;
const unsigned GC_GAME_MSG_LATENCY = 13;
const unsigned GC_GAME_MSG_TEXT = 14;

const unsigned GC_GAME_TEXT_CHARS = 256; // at most 255 characters each

struct GcGameMsgFps
{
    uint32_t id;
    uint32_t fps;
};

struct GcGameMsgTransResult
{
    uint32_t id;
    uint32_t transCode;
    uint32_t result;
};

struct GcGameMsgReason
{
    uint32_t id;
    uint32_t reason;
};

struct GcGameMsgLatency
{
    uint32_t id;
    uint32_t ms;
};

struct GcGameMsgText
{
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    char16_t text1[GC_GAME_TEXT_CHARS];
    char16_t text2[GC_GAME_TEXT_CHARS];
};

// The definitions of the base messages, shared by the client and the test
// realm's game server (which registers them the other way round).
extern const MsgSendRow GC_GAME_SEND_ROWS[2];
extern const unsigned GC_GAME_SEND_ROW_COUNT;
struct GcGameRecvDef
{
    const uint32_t* cmds;
    unsigned count;
};
extern const GcGameRecvDef GC_GAME_RECV_DEFS[5];
extern const unsigned GC_GAME_RECV_DEF_COUNT;
