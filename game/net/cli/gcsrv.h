// Server events on the client's event context: the socket events of
// gcconn.h are routed to the protocol that owns the connection (the game
// connection here, the log-in connection through its handler). The game
// connection: the hand-off from the log-in server to a game server, the
// message connection over it, the game channel's base messages and the
// controlled leave.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <cstdint>

struct ExeSocket;
struct GcConnConnected;
struct MsgConn;
struct MsgQueue;

// Codes of a protocol's connection handler.
const unsigned GC_SRV_CONNECT_FAILED = 0;
const unsigned GC_SRV_CONNECTED = 1; // data: GcConnConnected
const unsigned GC_SRV_CLOSING = 2;
const unsigned GC_SRV_CLOSED = 3;
const unsigned GC_SRV_DATA = 4; // data: the received bytes

// (code, socket, bytes, data, user slot) -> non-zero on success.
typedef int (*GcSrvConnHandler)(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                                void** userSlot);

// Game connection status (GcGameGetStatus); other values are the server's
// reason (message 11).
const uint32_t GC_GAME_STATUS_NONE = 0;
const uint32_t GC_GAME_STATUS_LEFT = 1;
const uint32_t GC_GAME_STATUS_CONNECT_FAILED = 5;
const uint32_t GC_GAME_STATUS_FAILED = 7;

// Message codes posted to the client context (event 35, sender id 0).
const uint32_t GC_EVENT_GAME_CLOSED = 31;     // 32-bit status, after the game was entered
const uint32_t GC_EVENT_SERVER_TEXT = 46;     // GcServerTextEvent
const uint32_t GC_EVENT_LATENCY_SAMPLE = 162; // 32-bit sample

const unsigned GC_SERVER_TEXT_CHARS = 512;
struct GcServerTextEvent
{
    uint32_t value1;
    uint32_t value2;
    char16_t text1[GC_SERVER_TEXT_CHARS];
    char16_t text2[GC_SERVER_TEXT_CHARS];
};

const unsigned GC_LATENCY_HISTORY = 10;
const uint32_t GC_LATENCY_MAX_MS = 5000;
const float GC_GAME_LEAVE_SECONDS = 4.0f;
const unsigned GC_GAME_CONNECT_BYTES = 64;
const unsigned GC_FLUSH_DELAY_MS = 16;

// Installs the server-event handler (and the flush of the send queue on
// every update) in the calling thread's context.
void GcSrvInit();
// At network shut-down, after every socket was shut down: every remaining
// connection gets code 3 and is freed.
void GcSrvShutdown();
// The log-in protocol's handler (kind 3).
void GcSrvSetAuthHandler(GcSrvConnHandler handler);
// The message connection of a connected server connection (code 1). Live:
// the key exchange with the server, whose received bytes a recording run
// records in their plain form (what the cipher hid, never a key). In a
// replay: a connection that takes those plain bytes (MsgConnCreatePlain),
// with no key exchange and nothing sent. Null as MsgConnCreate.
MsgConn* GcSrvCreateMsgConn(ExeSocket* socket, uint32_t channelKey,
                            int (*handshake)(void* param, unsigned code),
                            const GcConnConnected* connected);
// The network client's send queue (16 ms by default).
MsgQueue* GcSrvGetQueue();

void GcGameChannelRegister();
void GcGameChannelUnregister();
// Starts the game connection of a play transaction; connectData (64 bytes)
// is the hand-off record from the log-in server.
void GcGameConnect(uint32_t transactionCode, const ExeAddr* address, unsigned connectBytes,
                   const void* connectData);
void GcGameLeave();
MsgConn* GcApiGetGameConnection();
bool GcGameIsConnectPending();
uint32_t GcGameGetStatus();
// The latency history, newest first; returns the number of samples.
unsigned GcGameGetLatencyHistory(uint32_t* samples, unsigned max);
int GcGameOnConnEvent(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                      void** userSlot);

// What the game connection needs of other modules, until they exist: the
// play transaction's completion (the transactions of the log-in client),
// the agents' connection and the frame time of the graphics counters.
void GcGameSetTransactionProc(void (*complete)(uint32_t transactionCode, uint32_t result));
void GcGameSetAgentConnectionProc(void (*attach)(MsgConn* conn));
void GcGameSetFrameTimeProc(unsigned (*frameMs)());

// Sorts (16-bit key, 16-bit value) pairs, key in the low half, by key.
void GcAccountValuesSort(uint32_t* values, unsigned count);
