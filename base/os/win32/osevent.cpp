// All events share one lock and one condition variable: setting any event
// wakes every waiter, and each waiter looks again at the events it waits for.
// The program has a handful of events and waiters, and this keeps waiting
// for several events at once simple and exact.
#include "base/os/win32/osevent.h"
#include "base/rtl/rtlcore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

struct OsEvent
{
    bool m_manualReset;
    bool m_set;
};

namespace {

std::mutex& EventLock()
{
    static std::mutex s_lock;
    return s_lock;
}

// Never destroyed: the layer's threads may still wait on it while the
// process runs its exit-time procedures, which stop them.
std::condition_variable& EventChanged()
{
    alignas(std::condition_variable) static unsigned char s_storage[sizeof(
        std::condition_variable)];
    static std::condition_variable* s_changed = new (s_storage) std::condition_variable;
    return *s_changed;
}

// Index of the first set event, consuming it when it resets itself; -1 when
// none is set. Called with the event lock held.
int TakeSetEvent(OsEvent* const* events, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        OsEvent* event = events[i];
        if (event->m_set) {
            if (!event->m_manualReset)
                event->m_set = false;
            return int(i);
        }
    }
    return -1;
}

} // namespace

OsEvent* OsEventCreate(bool manualReset, bool initiallySet)
{
    OsEvent* event = MEM_NEW(OsEvent);
    event->m_manualReset = manualReset;
    event->m_set = initiallySet;
    return event;
}

void OsEventClose(OsEvent* event)
{
    MEM_DELETE(event);
}

void OsEventSet(OsEvent* event)
{
    ASSERT(event);
    {
        std::lock_guard<std::mutex> lock(EventLock());
        event->m_set = true;
    }
    EventChanged().notify_all();
}

void OsEventReset(OsEvent* event)
{
    ASSERT(event);
    std::lock_guard<std::mutex> lock(EventLock());
    event->m_set = false;
}

bool OsEventWait(OsEvent* event, unsigned ms)
{
    return OsEventWaitAny(&event, 1, ms) == 0;
}

int OsEventWaitAny(OsEvent* const* events, unsigned count, unsigned ms)
{
    ASSERT(events && count);
    for (unsigned i = 0; i < count; ++i)
        ASSERT(events[i]);

    std::unique_lock<std::mutex> lock(EventLock());
    int index = TakeSetEvent(events, count);
    if (index >= 0 || ms == 0)
        return index;

    if (ms == OS_WAIT_INFINITE) {
        EventChanged().wait(lock, [&] { return (index = TakeSetEvent(events, count)) >= 0; });
        return index;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    EventChanged().wait_until(lock, deadline,
                              [&] { return (index = TakeSetEvent(events, count)) >= 0; });
    return index;
}
