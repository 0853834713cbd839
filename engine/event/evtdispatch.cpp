// Handler tables, dispatch and the per-event processing that every event of
// a context goes through before its handlers see it.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps a handler list per event id and takes events through checking, built-in processing,
// optional recording and finally their handlers. EventDispatchQueue pops a context's queue into
// EventDispatchOne, which checks size and clock order, updates the context's clock, timers and
// flags, then calls EventDispatch. The table here holds the exact data size by id; EVENT_SIZE_VAR
// sends the check to EventMinBytes instead. A cursor node keeps the place of a walk, so handlers
// may add, remove or dispatch during it.
const unsigned s_sizeof[EVENT_IDS] = {
    4,  4,  4,  12, EVENT_SIZE_VAR, 4,  0,  16, 0, 0, 4, 4, 28, 8,  8,  EVENT_SIZE_VAR,
    0,  EVENT_SIZE_VAR, 12, 12, EVENT_SIZE_VAR, 0, 12, EVENT_SIZE_VAR, 4, 12, 12, 0, 24, 24, 0,
    24, 24, 24, 8, EVENT_SIZE_VAR, 0, 8, 0, 8, 4, 8,
};

void EventHandlerAdd(EventHandlerList* table, unsigned id, EventHandler handler, int priority)
{
    ASSERT_MSG(id < EVENTS, "id < EVENTS");
    ASSERT_MSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERT(handler);
    EventHandlerNode* node = MEM_NEW(EventHandlerNode);
    node->m_cursor = 0;
    node->m_handler = handler;
    node->m_priority = priority;
    // After every handler of equal or higher priority.
    EventHandlerList& list = table[id];
    // Cursors of running dispatches are stepped over whatever their priority. With priorities 5,
    // 3, 1 in the list, a new 3 stops at the 1 and goes before it. A handler added by a running
    // one at the same or a lower priority lands behind the cursor, so the current event can still
    // reach it.
    EventHandlerNode* before = list.Head();
    while (before && (before->m_cursor || before->m_priority >= priority))
        before = list.Next(before);
    list.Link(node, LIST_LINK_BEFORE, before);
}

void EventHandlerRemove(EventHandlerList* table, unsigned id, EventHandler handler)
{
    ASSERT_MSG(id < EVENTS, "id < EVENTS");
    ASSERT_MSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERT(handler);
    EventHandlerList& list = table[id];
    // Takes out the first match and returns at once, as the walk can't step on from a freed node.
    // A handler added twice needs two removals; one not in the list is ignored.
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (!node->m_cursor && node->m_handler == handler) {
            list.Unlink(node);
            MEM_DELETE(node);
            return;
        }
    }
}

void EventHandlerFreeAll(EventHandlerList* table)
{
    // Must not run from inside a handler: the cursor of a running dispatch lives on the stack and
    // would be deleted like a heap node.
    for (unsigned id = 0; id < EVENTS; ++id) {
        while (EventHandlerNode* node = table[id].Head()) {
            table[id].Unlink(node);
            MEM_DELETE(node);
        }
    }
}

void EventDispatch(EventHandlerList* table, uint32_t flags, unsigned id, unsigned bytes,
                   const void* data, void* out)
{
    ASSERT_MSG(id < EVENTS, "id < arrsize(m_handler)");
    uint32_t stop = 0;
    EventHdr header = {flags, id, bytes, &stop, out};

    // The cursor walks behind the handler being called; a cursor met ahead
    // is that of a dispatch of the same id further up the call stack.
    EventHandlerList& list = table[id];
    EventHandlerNode cursor;
    cursor.m_cursor = 1;
    list.LinkHead(&cursor);
    while (EventHandlerNode* node = list.Next(&cursor)) {
        // The cursor passes the node before the call, so a handler may remove itself: the node
        // isn't touched again afterwards. If A dispatches the same id while A and B are listed,
        // the inner walk calls A, meets the outer cursor and ends, and B gets the outer event
        // alone.
        list.Link(&cursor, LIST_LINK_AFTER, node);
        if (node->m_cursor)
            break;
        node->m_handler(&header, data);
        if (stop)
            break;
    }
    // The cursor is a local, so it must leave the list on every way out of the loop.
    list.Unlink(&cursor);
}

EventContext* EventContextGetCurrent()
{
    return static_cast<EventContext*>(PropContextGetSlot(PROP_SLOT_EVENT));
}

void EventSetHandler(unsigned id, EventHandler handler, int priority)
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    EventHandlerAdd(context->m_handler, id, handler, priority);
}

void EventClearHandler(unsigned id, EventHandler handler)
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    EventHandlerRemove(context->m_handler, id, handler);
}

// The head that a variable-size event's data begins with.
static unsigned EventMinBytes(unsigned id)
{
    switch (id) {
        case EVENT_START:
            return 16;
        case EVENT_IME_CAND_REFRESH:
        case EVENT_IME_CAND_SHOW:
            return 32;
        case EVENT_IME_READING:
            return 16;
        case EVENT_IME_COMPOSITION:
            return 36;
        case EVENT_MESSAGE:
            return 12;
        default:
            return 0;
    }
}

bool EventCheckDataSize(unsigned id, unsigned bytes)
{
    // The id is checked first because it indexes the table. Fixed sizes must match exactly,
    // variable ones must hold at least their head: a composition event passes with 36 bytes and
    // fails with 35.
    if (id >= EVENT_IDS)
        return false;
    if (s_sizeof[id] != EVENT_SIZE_VAR)
        return bytes == s_sizeof[id];
    return bytes >= EventMinBytes(id);
}

bool EventCheckData(unsigned id, unsigned bytes, const void* data)
{
    if (!EventCheckDataSize(id, bytes))
        return false;
    // The start and message events carry the count of the bytes behind
    // their head in the head's last word.
    if (id == EVENT_START || id == EVENT_MESSAGE) {
        // The size check above guarantees bytes >= head, so the read stays inside the data and the
        // subtraction can't wrap. A start event of 20 bytes has a head of 16 and must carry a
        // count of 4.
        unsigned head = EventMinBytes(id);
        uint32_t count;
        std::memcpy(&count, static_cast<const uint8_t*>(data) + head - 4, sizeof(count));
        if (count != bytes - head)
            return false;
    }
    return true;
}

void EventLogAt(int severity, const char* path, unsigned line, const char* format, ...)
{
    // A context whose clock is not set yet (a playback context before its
    // start record) logs on the platform clock.
    PropContext* saved = PropContextGet();
    const TimeContext* time = static_cast<const TimeContext*>(PropContextGetSlot(PROP_SLOT_TIME));
    bool unclocked = saved && saved != PropNoContext() && time && !time->realTime;
    if (unclocked)
        PropContextSet(PropNoContext());
    char text[LOG_MSG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text is already formatted, so it is passed as an argument; a percent sign in it isn't
    // read as a format again.
    LogMsgAt(severity, path, line, "%s", text);
    if (unclocked)
        PropContextSet(saved);
}

// Records from a file that would break the context clock: a start record
// without a system time or after the first, and a step before the start.
static const char* EventCheckClock(EventContext* context, unsigned id, const void* data)
{
    bool started = (context->m_flags & EVENT_CONTEXT_STARTED) != 0;
    if (id == EVENT_START) {
        if (started)
            return "a second start record";
        uint64_t systemTime;
        std::memcpy(&systemTime, data, sizeof(systemTime));
        if (!systemTime)
            return "a start record without a time";
    } else if (!started && (id == EVENT_UPDATE || id == EVENT_FRAME)) {
        return "a step before the start record";
    }
    return nullptr;
}

// A refused event returns before the state hook, so it changes no tracked state and isn't
// recorded. The built-in processing comes before the handlers, which therefore see the clock and
// flags already updated.
void EventDispatchOne(EventContext* context, unsigned id, unsigned bytes, const void* data,
                      bool replayed, bool source)
{
    // Records replayed from a file may be damaged: a record whose size does
    // not fit its id never reaches the processing below or a handler.
    if (!EventCheckData(id, bytes, data)) {
        EventLogAt(2, __FILE__, __LINE__, "Event %u with %u bytes dropped", id, bytes);
        if (replayed)
            context->m_flags |= EVENT_CONTEXT_REPLAY_REFUSED;
        return;
    }
    if (const char* fault = EventCheckClock(context, id, data)) {
        EventLogAt(2, __FILE__, __LINE__, "Event %u refused: %s", id, fault);
        if (replayed)
            context->m_flags |= EVENT_CONTEXT_REPLAY_REFUSED;
        return;
    }

    const EventContextHooks& hooks = EventGetContextHooks();
    if (hooks.trackState)
        hooks.trackState(context, id, bytes, data);

    void* out = nullptr;
    switch (id) {
        case EVENT_UPDATE: {
            uint32_t elapsed;
            std::memcpy(&elapsed, data, sizeof(elapsed));
            context->m_clock = TimeAdvance(elapsed);
            break;
        }
        case EVENT_FRAME:
            // Timers fire on the clock that the last update or start set. The result is zeroed
            // after them and passed as out, so the frame handlers fill a fresh one.
            EventTimersFire(&context->m_timers, context->m_clock);
            context->m_stepResult[0] = context->m_stepResult[1] = 0;
            out = context->m_stepResult;
            break;
        case EVENT_START: {
            uint64_t systemTime;
            uint32_t startClock;
            std::memcpy(&systemTime, data, sizeof(systemTime));
            std::memcpy(&startClock, static_cast<const uint8_t*>(data) + 8, sizeof(startClock));
            TimeSetContextTime(systemTime, startClock);
            context->m_flags |= EVENT_CONTEXT_STARTED;
            context->m_clock = startClock;
            context->m_clockAtStart = startClock;
            break;
        }
        case EVENT_QUIT:
            context->m_flags |= EVENT_CONTEXT_QUIT;
            break;
        case EVENT_STEP_RESULT:
            // Compares the event's two words with the result held in the context. With 7, 9 in the
            // event and 7, 8 in the context, the diverged handlers get 7, 9, 7, 8.
            if (std::memcmp(data, context->m_stepResult, sizeof(context->m_stepResult))) {
                uint32_t results[4];
                std::memcpy(results, data, 8);
                std::memcpy(results + 2, context->m_stepResult, 8);
                EventDispatch(context->m_handler, replayed ? EVENT_HDR_REPLAYED : 0,
                              EVENT_DIVERGED, sizeof(results), results, nullptr);
            }
            break;
        default:
            break;
    }

    // Recording comes before the handlers, so an event that a handler sends through here is
    // recorded after the one that caused it.
    if (hooks.record && context->m_recordFilename[0])
        hooks.record(context, id, bytes, data, source);

    // Ids from EVENTS up to EVENT_IDS have a size but no handler list; they end here, processed
    // and recorded.
    if (id >= EVENTS)
        return;
    uint32_t flags = (replayed ? EVENT_HDR_REPLAYED : 0) | (source ? EVENT_HDR_SOURCE : 0);
    uint32_t transient = (replayed ? EVENT_CONTEXT_DISPATCH_REPLAYED : 0) |
                         (source ? EVENT_CONTEXT_DISPATCH_SOURCE : 0);
    context->m_flags |= transient;
    EventDispatch(context->m_handler, flags, id, bytes, data, out);
    context->m_flags &= ~(EVENT_CONTEXT_DISPATCH_REPLAYED | EVENT_CONTEXT_DISPATCH_SOURCE);
}

void EventDispatchQueue(EventContext* context)
{
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->m_queue);
    unsigned id, bytes;
    bool source;
    const void* data;
    // Queued events are never marked as replayed, so a refused one is logged without setting
    // EVENT_CONTEXT_REPLAY_REFUSED.
    while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data))
        EventDispatchOne(context, id, bytes, data, false, source);
    EventQueueReaderFinish(&reader);
}
