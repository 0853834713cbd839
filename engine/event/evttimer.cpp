// Event timers: one-shot callbacks on a context's clock, fired once per step
// just before event 2, on the context's own thread. Because they run on the
// context clock, a played-back run fires them at the same points.
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"

// The header every timer handler receives.
static const EventHdr s_timerHdr = {0, EVENT_TIMER, sizeof(EventTimerData), nullptr, nullptr};

void EventTimerAdd(EventTimerQueue* queue, uint32_t clock, uint32_t delay, EventHandler handler,
                   uint32_t param)
{
    ASSERT(handler);
    EventTimer* timer = MEM_NEW(EventTimer);
    timer->m_handler = handler;
    timer->m_param = param;
    timer->m_start = clock;
    timer->m_link.m_value = clock + delay;
    queue->Insert(timer);
}

bool EventTimerRemove(EventTimerQueue* queue, EventHandler handler, uint32_t param)
{
    // In storage order; the first match goes.
    for (unsigned i = 0; i < queue->Count(); ++i) {
        EventTimer* timer = queue->At(i);
        if (timer->m_handler == handler && timer->m_param == param) {
            queue->RemoveAt(i);
            MEM_DELETE(timer);
            return true;
        }
    }
    return false;
}

void EventTimersFire(EventTimerQueue* queue, uint32_t clock)
{
    // Handlers may set timers due at once: they fire in this same loop.
    while (EventTimer* timer = queue->Top()) {
        if (int32_t(timer->m_link.m_value - clock) > 0)
            break;
        queue->RemoveAt(0);
        uint32_t elapsed = clock - timer->m_start;
        EventTimerData data = {timer->m_param, float(elapsed) / 1000.0f};
        EventHandler handler = timer->m_handler;
        MEM_DELETE(timer);
        ASSERT(handler);
        handler(&s_timerHdr, &data);
    }
}

void EventTimersFreeAll(EventTimerQueue* queue)
{
    while (EventTimer* timer = queue->Top()) {
        queue->RemoveAt(0);
        MEM_DELETE(timer);
    }
}

void EventTimerSet(float seconds, EventHandler handler, uint32_t param)
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    ASSERT(handler);
    // Milliseconds truncated toward zero; the low 32 bits count.
    int64_t delay = int64_t(seconds * 1000.0f);
    EventTimerAdd(&context->m_timers, context->m_clock, uint32_t(uint64_t(delay)), handler, param);
}

void EventTimerKill(EventHandler handler, uint32_t param)
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    EventTimerRemove(&context->m_timers, handler, param);
}
