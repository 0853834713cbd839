/*
 * Routes socket events, which arrive as messages on the client's event context, to the handler of
 * the protocol that owns the connection. A connect event creates a GcSrvConn, data and closing
 * events find it again by id, and a separate release event frees it. After each server event the
 * transaction list is stepped, since the connection state it waits on may have changed. While
 * recording, events are rewritten so that a replay can run without sockets or keys. GcSrvInit must
 * run first on the context's thread, and GcSrvShutdown frees whatever is left.
 */
#include "game/net/cli/gcsrv.h"

#include "base/os/win32/exe/exeio.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "engine/event/evtrec.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gctrans.h"
#include "net/msg/msgconn.h"

#include <algorithm>
#include <cstring>

namespace {

// One live connection. The handler is chosen at connect time and kept, so a later
// GcSrvSetAuthHandler affects new connections only. m_userSlot is storage for the handler, passed
// by address on each call. In a replay m_socket and m_record are null.
struct GcSrvConn
{
    uint32_t m_id;
    ExeSocket* m_socket;
    GcConn* m_record;
    void* m_userSlot;
    GcSrvConnHandler m_handler;
};

TArray<GcSrvConn*> s_gcsrvConns;
GcSrvConnHandler s_authHandler;
MsgQueue* s_queue;

// While a recording run handles received bytes: their plain form, as the
// message connections decode them.
bool s_gcsrvCapturing;
TArray<uint8_t> s_gcsrvPlain;

// The tap stays attached for the connection's life, so the flag limits what is collected to bytes
// decoded inside a GC_EVENT_DATA call.
void GcsrvTap(void*, const void* data, unsigned bytes)
{
    if (s_gcsrvCapturing)
        s_gcsrvPlain.Append(static_cast<const uint8_t*>(data), bytes);
}

// Returns the index, or -1 for an id that is not listed, which the callers treat as an event to
// ignore. The index holds only until the array changes.
int FindConn(uint32_t id)
{
    for (unsigned i = 0; i < s_gcsrvConns.Count(); ++i)
        if (s_gcsrvConns[i]->m_id == id)
            return int(i);
    return -1;
}

// The log-in handler may still be null here, which CallHandler copes with. An unknown kind is
// fatal.
GcSrvConnHandler GcsrvHandlerOf(unsigned protocol)
{
    switch (protocol) {
        case GC_CONN_KIND_GAME:
            return GcGameOnConnEvent;
        case GC_CONN_KIND_AUTH:
            return s_authHandler;
            DEFAULT_FATAL(protocol);
    }
}

// A missing handler answers 0, the same as a refusal, so a connection that nobody handles is shut
// down when it connects.
int CallHandler(GcSrvConnHandler handler, unsigned code, ExeSocket* socket, unsigned bytes,
                const void* data, void** userSlot)
{
    return handler ? handler(code, socket, bytes, data, userSlot) : 0;
}

void HandleServerEvent(const EventHdr* header, const void* data)
{
    if (header->bytes < 12)
        return;
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    const uint32_t key = head[0];
    const uint32_t code = head[1];
    // The stated size is limited to what really arrived: with 112 bytes in the event and a stated
    // 200, bytes becomes 112 - 12 = 100.
    const unsigned bytes = head[2] <= header->bytes - 12 ? head[2] : header->bytes - 12;
    const uint8_t* payload = static_cast<const uint8_t*>(data) + 12;
    switch (code) {
        case GC_EVENT_CONNECT_FAILED: {
            if (bytes < 4)
                return;
            uint32_t kind;
            std::memcpy(&kind, payload, 4);
            // A failed connect has no GcSrvConn, so the handler gets a temporary slot. Anything
            // stored in it is lost on return.
            void* slot = nullptr;
            CallHandler(GcsrvHandlerOf(kind), GC_SRV_CONNECT_FAILED, nullptr, 0, nullptr, &slot);
            return;
        }
        case GC_EVENT_CONNECTED: {
            if (bytes < sizeof(GcConnConnected))
                return;
            GcConnConnected connected;
            std::memcpy(&connected, payload, sizeof(connected));
            const bool playback = EventContextIsPlayback();
            // Takes the reference that m_record holds until the release event or GcSrvShutdown. A
            // replay has no such record to take.
            GcConn* record = playback ? nullptr : GcConnAcquire(connected.id);
            if (!playback && !record) {
                // Closed before this event was handled: the connect failed,
                // and a replay sees it so.
                EventRecordReplaceMessage(GC_EVENT_CONNECT_FAILED, &connected.kind,
                                          sizeof(connected.kind));
                void* slot = nullptr;
                CallHandler(GcsrvHandlerOf(connected.kind), GC_SRV_CONNECT_FAILED, nullptr, 0,
                            nullptr, &slot);
                return;
            }
            if (!playback) {
                // A replay has no socket and makes no key exchange: the
                // recording keeps neither the pointers nor the key seed.
                GcConnConnected kept = connected;
                kept.socket = nullptr;
                kept.record = nullptr;
                std::memset(kept.random, 0, sizeof(kept.random));
                EventRecordReplaceMessage(GC_EVENT_CONNECTED, &kept, sizeof(kept));
            }
            GcSrvConn* conn = MEM_NEW(GcSrvConn);
            conn->m_id = connected.id;
            conn->m_socket = playback ? nullptr : connected.socket;
            conn->m_record = record;
            conn->m_userSlot = nullptr;
            conn->m_handler = GcsrvHandlerOf(connected.kind);
            s_gcsrvConns.Push(conn);
            // A refusal only shuts the socket down. The connection stays listed and is freed by
            // the release event or by GcSrvShutdown, so it must not be deleted here.
            if (!CallHandler(conn->m_handler, GC_SRV_CONNECTED, conn->m_socket, sizeof(connected),
                             &connected, &conn->m_userSlot) &&
                conn->m_socket)
                ExeSocketShutdown(conn->m_socket, true);
            return;
        }
        case GC_EVENT_CLOSED: {
            int index = FindConn(key);
            if (index < 0)
                return;
            GcSrvConn* conn = s_gcsrvConns[unsigned(index)];
            CallHandler(conn->m_handler, GC_SRV_CLOSING, conn->m_socket, 0, nullptr,
                        &conn->m_userSlot);
            // Freeing is put off to an event of its own. Until that is handled the connection
            // stays listed, so events for this key that come before it still find a valid object
            // and its handler.
            EventPostMessage(EventContextGetActive(), key, GC_EVENT_RELEASE, nullptr, 0);
            return;
        }
        case GC_EVENT_RELEASE: {
            int index = FindConn(key);
            if (index < 0)
                return;
            GcSrvConn* conn = s_gcsrvConns[unsigned(index)];
            CallHandler(conn->m_handler, GC_SRV_CLOSED, conn->m_socket, 0, nullptr,
                        &conn->m_userSlot);
            if (conn->m_record)
                GcConnRelease(conn->m_record);
            s_gcsrvConns.RemoveAt(unsigned(index));
            MEM_DELETE(conn);
            return;
        }
        case GC_EVENT_DATA: {
            // A recording keeps what the connection decoded of the bytes
            // (their plain form), which is what a replay's connection takes.
            const bool capture = EventRecordIsActive();
            // Emptied for each data event, so the recording gets only what this event's bytes
            // decoded to. The plain size may differ from the received size.
            s_gcsrvPlain.Clear();
            s_gcsrvCapturing = capture;
            int index = FindConn(key);
            if (index >= 0) {
                GcSrvConn* conn = s_gcsrvConns[unsigned(index)];
                if (!CallHandler(conn->m_handler, GC_SRV_DATA, conn->m_socket, bytes, payload,
                                 &conn->m_userSlot)) {
                    if (conn->m_socket)
                        ExeSocketShutdown(conn->m_socket, true);
                    else if (EventContextIsPlayback() && bytes)
                        // The replay's connection takes no more of the
                        // recording's stream: the session fails here, on
                        // the message before this line, not at some later
                        // step.
                        LogMsg(2, "Replay: connection %u cannot decode what the live run received",
                               unsigned(key));
                }
            }
            s_gcsrvCapturing = false;
            // Done even when the key is unknown or the handler refused. With nothing decoded, the
            // recorded event simply has an empty payload.
            if (capture)
                EventRecordReplaceMessage(GC_EVENT_DATA, s_gcsrvPlain.Ptr(), s_gcsrvPlain.Count());
            return;
        }
        case GC_EVENT_LOOKUP_DONE:
            return; // the transactions step below
        default:
            return; // another module's message
    }
}

// The event is handled first, so that the transactions see the connection state it leaves behind.
void OnServerEvent(const EventHdr* header, const void* data)
{
    HandleServerEvent(header, data);
    // Every server event may have moved the oldest transaction on.
    if (header->bytes >= 8) {
        uint32_t code;
        std::memcpy(&code, static_cast<const uint8_t*>(data) + 4, sizeof(code));
        // Relies on the server event codes being consecutive, from GC_EVENT_CONNECT_FAILED as the
        // lowest to GC_EVENT_LOOKUP_DONE as the highest. A new code outside that range would not
        // step the transactions.
        if (code >= GC_EVENT_CONNECT_FAILED && code <= GC_EVENT_LOOKUP_DONE)
            GcTransactionReap();
    }
}

// Sends what has gathered in the queue once its waiting time has run out, which lets small
// messages go out together.
void OnUpdate(const EventHdr*, const void*)
{
    if (s_queue && MsgQueueGetWaitSeconds(s_queue) <= 0.0f)
        MsgQueueFlush(s_queue);
}

} // namespace

void GcSrvInit()
{
    // A repeated call keeps the existing queue, which message connections may already be using.
    if (!s_queue)
        s_queue = MsgQueueCreate(GC_FLUSH_DELAY_MS);
    EventSetHandler(EVENT_MESSAGE, OnServerEvent, 0);
    EventSetHandler(EVENT_UPDATE, OnUpdate, 0);
}

void GcSrvShutdown()
{
    while (s_gcsrvConns.Count()) {
        GcSrvConn* conn = s_gcsrvConns[s_gcsrvConns.Count() - 1];
        // Taken off the list before the handler runs, so the loop gets shorter on each pass
        // whatever the handler does, and a lookup by id no longer finds it.
        s_gcsrvConns.Truncate(s_gcsrvConns.Count() - 1);
        CallHandler(conn->m_handler, GC_SRV_CLOSED, conn->m_socket, 0, nullptr, &conn->m_userSlot);
        if (conn->m_record)
            GcConnRelease(conn->m_record);
        MEM_DELETE(conn);
    }
    // Comes after the handlers' closing calls, so anything they still queued is flushed before the
    // queue is destroyed.
    if (s_queue) {
        MsgQueueFlush(s_queue);
        MsgQueueDestroy(s_queue);
        s_queue = nullptr;
    }
    if (EventContextGetActive()) {
        EventClearHandler(EVENT_MESSAGE, OnServerEvent);
        EventClearHandler(EVENT_UPDATE, OnUpdate);
    }
}

void GcSrvSetAuthHandler(GcSrvConnHandler handler)
{
    s_authHandler = handler;
}

MsgConn* GcSrvCreateMsgConn(ExeSocket* socket, uint32_t channelKey,
                            int (*handshake)(void* param, unsigned code),
                            const GcConnConnected* connected)
{
    // The socket and connected are not touched on this path, which matters because a recorded
    // connect event has neither a socket nor the random bytes.
    if (EventContextIsPlayback())
        return MsgConnCreatePlain(channelKey, handshake);
    unsigned paramBytes = 0;
    const uint8_t* params = MsgDhGetParams(&paramBytes);
    // The random bytes delivered with the connect event seed the key exchange, so they must come
    // from the event of this same socket.
    MsgConn* conn = MsgConnCreate(socket, channelKey, handshake, paramBytes, params,
                                  sizeof(connected->random), connected->random);
    if (conn)
        MsgConnSetRecvTap(conn, GcsrvTap, nullptr);
    return conn;
}

MsgQueue* GcSrvGetQueue()
{
    return s_queue;
}

void GcAccountValuesSort(uint32_t* values, unsigned count)
{
    // Only the low 16 bits are compared, and equal keys keep their order: 0x00020001, 0x00090001,
    // 0x00010000 becomes 0x00010000, 0x00020001, 0x00090001.
    std::stable_sort(values, values + count,
                     [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
}
