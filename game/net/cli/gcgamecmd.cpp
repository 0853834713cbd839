/*
 * Runs the client's side of the game server connection: it registers the channel's message tables,
 * starts a connect for a play transaction, and handles the base messages until the connection
 * closes. GcGameConnect stores the transaction, GcGameOnConnEvent creates the message connection,
 * and the handshake callback completes the transaction and hands the connection to the agents.
 * GcGameLeave ends it from the client's side. The module follows one current connection, s_conn,
 * and tells events of older ones apart by comparing each socket's slot with it.
 */
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"

#include "base/rtl/rtllog.h"
#include "engine/agent/agentmsg.h"
#include "engine/event/event.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemclimsg.h"
#include "game/trade/tradecli.h"
#include "net/msg/msgconn.h"

#include <cstring>

namespace {

MsgConn* s_conn;
// Why the connection ended. The first non-zero value stays until GcGameConnect resets it.
uint32_t s_status;
uint32_t s_connId;
// The play transaction still waiting for its result; zero means that none is pending.
uint32_t s_transId;
bool s_entered;
// Set while a leave message is still owed to the server, so it goes out at most once and only
// after a successful handshake.
bool s_leaveNotice;
bool s_leaveTimer;
uint32_t s_latency[GC_LATENCY_HISTORY];
unsigned s_latencyCount;

void (*s_completeTransaction)(uint32_t, uint32_t);
void (*s_attachAgents)(MsgConn*);
unsigned (*s_frameMs)();

// Keeps the earliest cause: if the server sent a reason and then closed the socket, the later
// GC_GAME_STATUS_FAILED does not replace that reason.
void SetStatus(uint32_t status)
{
    if (!s_status)
        s_status = status;
}

void Post(uint32_t code, const void* data, unsigned bytes)
{
    if (EventContext* context = EventContextGetActive())
        EventPostMessage(context, 0, code, data, bytes);
}

void OnLeaveTimer(const EventHdr*, const void*)
{
    // Cleared first because the timer has already fired, so ForgetConnection has nothing left to
    // kill.
    s_leaveTimer = false;
    GcConnCloseKind(GC_CONN_KIND_GAME);
}

// The module lets its current connection go: the connection record stays
// with the socket's events, the entered state, the leave timer and the
// agents' attachment go.
void ForgetConnection()
{
    s_conn = nullptr;
    s_connId = 0;
    s_entered = false;
    s_leaveNotice = false;
    // A timer left running would close every game connection when it fires, including one opened
    // since. s_transId and s_status are not touched here; the callers deal with them.
    if (s_leaveTimer) {
        s_leaveTimer = false;
        EventTimerKill(OnLeaveTimer, 0);
    }
    if (s_attachAgents)
        s_attachAgents(nullptr);
}

int OnReason(const void* record, void*)
{
    GcGameMsgReason msg;
    std::memcpy(&msg, record, sizeof(msg));
    SetStatus(msg.reason);
    return 1;
}

int OnTransResult(const void* record, void*)
{
    GcGameMsgTransResult msg;
    std::memcpy(&msg, record, sizeof(msg));
    if (s_completeTransaction)
        s_completeTransaction(msg.transCode, msg.result);
    return 1;
}

int OnText(const void* record, void*)
{
    GcGameMsgText msg;
    std::memcpy(&msg, record, sizeof(msg));
    GcServerTextEvent event = {};
    event.value1 = msg.value1;
    event.value2 = msg.value2;
    std::memcpy(event.text1, msg.text1, sizeof(msg.text1));
    std::memcpy(event.text2, msg.text2, sizeof(msg.text2));
    Post(GC_EVENT_SERVER_TEXT, &event, sizeof(event));
    return 1;
}

int OnPing(const void*, void*)
{
    unsigned frameMs = s_frameMs ? s_frameMs() : 0;
    // A frame time of 16 ms answers 1000 / 16 = 62. With no frame-time procedure, or a time of 0,
    // the answer is 40, which also avoids dividing by zero.
    GcGameMsgFps answer = {GC_GAME_MSG_FPS, frameMs ? 1000 / frameMs : 40};
    if (s_conn) {
        MsgConnSend(s_conn, sizeof(answer), &answer);
        MsgConnFlush(s_conn);
    }
    return 1;
}

int OnLatency(const void* record, void*)
{
    GcGameMsgLatency msg;
    std::memcpy(&msg, record, sizeof(msg));
    // Samples over the limit stay out of the history but are still posted below. The newest comes
    // first: 25 arriving at {30, 40} gives {25, 30, 40}, and a full history drops its oldest.
    if (msg.ms <= GC_LATENCY_MAX_MS) {
        std::memmove(s_latency + 1, s_latency, sizeof(s_latency) - sizeof(s_latency[0]));
        s_latency[0] = msg.ms;
        if (s_latencyCount < GC_LATENCY_HISTORY)
            ++s_latencyCount;
    }
    Post(GC_EVENT_LATENCY_SAMPLE, &msg.ms, sizeof(msg.ms));
    return 1;
}

// The order must match GC_GAME_RECV_DEFS, because registration pairs the two by index. The
// assertions check only the counts, so swapped entries would still compile and send messages to
// the wrong handler.
const MsgDispatchProc HANDLERS[] = {OnReason, OnTransResult, OnText, OnPing, OnLatency};
static_assert(arrsize(HANDLERS) == 5);

// Code 0 means success. The transaction gets its result either way, but only success switches the
// connection to the shared queue, marks it entered and attaches the agents. After a failure,
// s_transId stays set until the closed event clears it.
int GcgamecmdOnHandshake(void*, unsigned code)
{
    const uint32_t transId = s_transId;
    if (transId && s_completeTransaction)
        s_completeTransaction(transId, code);
    if (!transId || code)
        return 0;
    s_transId = 0;
    MsgConnSetNoDelay(s_conn, 0);
    MsgConnSetQueue(s_conn, GcSrvGetQueue());
    s_entered = true;
    s_leaveNotice = true;
    if (s_attachAgents)
        s_attachAgents(s_conn);
    return 1;
}

} // namespace

void GcGameChannelRegister()
{
    // The base messages and the agents' tables.
    const unsigned baseSend = sizeof(GC_GAME_SEND_ROWS) / sizeof(GC_GAME_SEND_ROWS[0]);
    const unsigned baseRecv = sizeof(GC_GAME_RECV_DEFS) / sizeof(GC_GAME_RECV_DEFS[0]);
    static_assert(baseRecv == arrsize(HANDLERS));
    MsgSendRow send[baseSend + AGENT_SEND_ROW_COUNT];
    // Base rows come first, so the agents' rows start at index 2 here and at index 5 in the
    // receive table.
    for (unsigned i = 0; i < baseSend; ++i)
        send[i] = GC_GAME_SEND_ROWS[i];
    for (unsigned i = 0; i < AGENT_SEND_ROW_COUNT; ++i)
        send[baseSend + i] = AGENT_SEND_ROWS[i];
    MsgRecvRow recv[baseRecv + AGENT_RECV_ROW_COUNT];
    for (unsigned i = 0; i < baseRecv; ++i)
        recv[i] = {GC_GAME_RECV_DEFS[i].cmds, GC_GAME_RECV_DEFS[i].count, HANDLERS[i]};
    for (unsigned i = 0; i < AGENT_RECV_ROW_COUNT; ++i)
        recv[baseRecv + i] = AGENT_RECV_ROWS[i];
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, send, arrsize(send), recv, arrsize(recv));
    // The client-state modules' tables: the character client's, then the
    // other modules'.
    CharCliRegisterTables();
    CharMsgModulesRegister();
    AccountCliRegisterTables();
    CommCliRegisterTables();
    ItemCliRegisterTables();
    GuildCliRegisterTables();
    TradeCliRegisterTables();
}

void GcGameChannelUnregister()
{
    MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
}

void GcGameConnect(uint32_t transactionCode, const ExeAddr* address, unsigned connectBytes,
                   const void* connectData)
{
    ASSERT_MSG(!s_transId, "!s_transId");
    if (s_conn) {
        // The last game server's connection is still open (left, waiting
        // for the server to close it): close it now and let it go, so that
        // its closing events and its leave timer cannot end the new one.
        ForgetConnection();
        // Must come before the new connect, since it marks every listed game record as closing.
        // ForgetConnection has already cleared s_conn, so the old socket's events no longer match
        // it.
        GcConnCloseKind(GC_CONN_KIND_GAME);
    }
    s_transId = transactionCode;
    // A status left from the last connection would make GC_SRV_CONNECTED refuse the new one.
    s_status = GC_GAME_STATUS_NONE;
    GcConnConnectGame(GC_CONN_KIND_GAME, address, connectData, connectBytes);
}

// Can be called repeatedly: the two flags prevent a second leave message and a second timer. With
// a connection open, the server gets GC_GAME_LEAVE_SECONDS to close it before OnLeaveTimer does.
void GcGameLeave()
{
    SetStatus(GC_GAME_STATUS_LEFT);
    if (s_leaveNotice) {
        s_leaveNotice = false;
        const uint32_t leave = GC_GAME_MSG_LEAVE;
        MsgConnSend(s_conn, sizeof(leave), &leave);
        MsgConnFlush(s_conn);
    }
    if (!s_conn) {
        // Connects still pending are closed without a connection event, so
        // the play transaction ends here.
        GcConnCloseKind(GC_CONN_KIND_GAME);
        if (s_transId && s_completeTransaction)
            s_completeTransaction(s_transId, s_status);
        s_transId = 0;
        return;
    }
    if (!s_leaveTimer) {
        s_leaveTimer = true;
        EventTimerSet(GC_GAME_LEAVE_SECONDS, OnLeaveTimer, 0);
    }
}

MsgConn* GcApiGetGameConnection()
{
    return s_conn;
}

bool GcGameIsConnectPending()
{
    return s_transId != 0;
}

uint32_t GcGameGetStatus()
{
    return s_status;
}

// Copies the newest samples first and returns the number copied, which is never above max.
unsigned GcGameGetLatencyHistory(uint32_t* samples, unsigned max)
{
    unsigned n = s_latencyCount < max ? s_latencyCount : max;
    std::memcpy(samples, s_latency, n * sizeof(uint32_t));
    return n;
}

int GcGameOnConnEvent(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                      void** userSlot)
{
    // Each connection keeps its own message connection in its slot: the
    // events of one this module has let go of touch only that one.
    MsgConn* own = static_cast<MsgConn*>(*userSlot);
    switch (code) {
        case GC_SRV_CONNECT_FAILED:
            SetStatus(GC_GAME_STATUS_CONNECT_FAILED);
            if (s_transId && s_completeTransaction)
                s_completeTransaction(s_transId, GC_GAME_STATUS_CONNECT_FAILED);
            s_transId = 0;
            return 1;
        case GC_SRV_CONNECTED: {
            // Refuses a socket that connected after the client left or another failure was
            // recorded, and a second one while a connection is current.
            if (s_status || s_conn)
                return 0;
            GcConnConnected connected;
            std::memcpy(&connected, data, sizeof(connected));
            (void)bytes;
            s_connId = connected.id;
            s_conn = GcSrvCreateMsgConn(socket, MSG_CHANNEL_GAME, GcgamecmdOnHandshake, &connected);
            if (!s_conn) {
                SetStatus(GC_GAME_STATUS_CONNECT_FAILED);
                return 0;
            }
            *userSlot = s_conn;
            return 1;
        }
        case GC_SRV_CLOSING:
            if (own != s_conn)
                return 1;
            SetStatus(GC_GAME_STATUS_FAILED);
            // Only an entered game posts this event; before that, the outcome is reported through
            // the transaction.
            if (s_entered)
                Post(GC_EVENT_GAME_CLOSED, &s_status, sizeof(s_status));
            return 1;
        case GC_SRV_CLOSED:
            *userSlot = nullptr;
            // A connection already let go is destroyed alone, leaving the current connection, its
            // transaction and its timer untouched.
            if (own != s_conn) {
                if (own)
                    MsgConnDestroy(own, 0, 0);
                return 1;
            }
            MsgConnDestroy(s_conn, 0, 0);
            s_transId = 0;
            ForgetConnection();
            return 1;
        case GC_SRV_DATA: {
            uint8_t param[8] = {};
            return s_conn && own == s_conn ? MsgConnReceive(s_conn, data, bytes, param) : 0;
        }
            DEFAULT_FATAL(code);
    }
}

// The procedures set here and below are optional; each is tested for null before it is called.
void GcGameSetTransactionProc(void (*complete)(uint32_t, uint32_t))
{
    s_completeTransaction = complete;
}

void GcGameSetAgentConnectionProc(void (*attach)(MsgConn*))
{
    s_attachAgents = attach;
}

void GcGameSetFrameTimeProc(unsigned (*frameMs)())
{
    s_frameMs = frameMs;
}
