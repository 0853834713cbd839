/*
 * Answers time queries from one of two sources, picked by an atomic mode: the platform clock, or a
 * record held in the current property context. A static initialiser registers the callbacks that
 * create and free that record. On a given context TimeSetContextTime has to run before TimeAdvance
 * or any context-mode read, because those assert a nonzero real time.
 */
#include "base/rtl/rtltime.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

#include <atomic>

// Written by the event system, read everywhere.
static std::atomic<unsigned> s_timeMode{TIME_MODE_REAL};

static void* TimeCreateSlot()
{
    return TimeContextCreate();
}

static void TimeDestroySlot(void* value)
{
    TimeContextDestroy(static_cast<TimeContext*>(value));
}

static bool TimeStaticInit()
{
    PropRegisterCreate(PROP_SLOT_TIME, TimeCreateSlot);
    PropRegisterDestroy(PROP_SLOT_TIME, TimeDestroySlot);
    return true;
}

static const bool s_timeInit = TimeStaticInit();

TimeContext* TimeContextCreate()
{
    (void)s_timeInit;
    // The zero fill matters: a real time of 0 marks the record as unset, which TimeSetContextTime
    // asserts before filling it.
    return static_cast<TimeContext*>(MEM_ALLOC_ZERO(sizeof(TimeContext)));
}

void TimeContextDestroy(TimeContext* context)
{
    MEM_FREE(context);
}

// The time record the clocks read in the context mode, or null.
static TimeContext* TimeGetModeContext()
{
    // Both other modes fail this test and so read the platform clocks. The relaxed load orders no
    // other memory.
    if (s_timeMode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT)
        return nullptr;
    // With an empty slot the null goes back to the callers, which then use the platform clock.
    TimeContext* context = static_cast<TimeContext*>(PropContextGetSlot(PROP_SLOT_TIME));
    if (context)
        ASSERT_MSG(context->realTime, "context->realTime");
    return context;
}

// The thread's own context's time record with its real time set.
static TimeContext* TimeGetOwnContext()
{
    PropContext* prop = PropContextGet();
    TimeContext* context = nullptr;
    // The shared no-context value is refused here, so that setting or advancing time needs a real
    // context.
    if (prop && prop != PropNoContext())
        context = static_cast<TimeContext*>(prop->m_slots[PROP_SLOT_TIME]);
    ASSERT(context);
    return context;
}

uint32_t TimeGetMs()
{
    if (TimeContext* context = TimeGetModeContext())
        return context->msClock;
    return ExeTimeGetMs();
}

uint32_t TimeGetRealMs()
{
    return ExeTimeGetMs();
}

uint64_t TimeGet()
{
    if (TimeContext* context = TimeGetModeContext())
        return context->realTime;
    return ExeTimeGetSystemTime();
}

uint32_t TimeFileTimeToSeconds(uint64_t systemTime)
{
    // Partial seconds are dropped: 25,000,000 units past the epoch give 2. A time before 2001
    // wraps round, as the subtraction is unsigned.
    return uint32_t((systemTime - TIME_EPOCH_2001) / TIME_UNITS_PER_SECOND);
}

uint64_t TimeFromSeconds(uint32_t seconds)
{
    return uint64_t(seconds) * TIME_UNITS_PER_SECOND + TIME_EPOCH_2001;
}

uint32_t TimeGetSeconds()
{
    return TimeFileTimeToSeconds(TimeGet());
}

uint32_t TimeGetMinutes()
{
    // One minute is 600,000,000 units, and 210379680 is the 2001 epoch counted in such minutes.
    return uint32_t(TimeGet() / 600000000ull - 210379680ull);
}

void TimeSplitDuration(uint32_t seconds, unsigned* unit, uint32_t* value)
{
    static const uint32_t s_unitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    unsigned u = arrsize(s_unitSeconds) - 1;
    // Searches down from years: 90 seconds stops at minutes with value 1. The test on u ends the
    // search at seconds, so a duration of 0 gives 0 seconds.
    while (u && seconds < s_unitSeconds[u])
        --u;
    *unit = u;
    *value = seconds / s_unitSeconds[u];
}

void TimeUseRealClock()
{
    s_timeMode = TIME_MODE_REAL_AGAIN;
}

void TimeUseContextClock()
{
    s_timeMode = TIME_MODE_CONTEXT;
}

void TimeSetContextTime(uint64_t realTime, uint32_t msClock)
{
    ASSERT(realTime);
    TimeContext* context = TimeGetOwnContext();
    ASSERT_MSG(!context->realTime, "!context->realTime");
    context->realTime = realTime;
    context->msClock = msClock;
}

uint32_t TimeAdvance(uint32_t ms)
{
    TimeContext* context = TimeGetOwnContext();
    ASSERT_MSG(context->realTime, "context->realTime");
    // Widened before multiplying, since 1,000,000 ms is already 10,000,000,000 units, beyond 32
    // bits.
    context->realTime += uint64_t(ms) * 10000u;
    context->msClock += ms;
    return context->msClock;
}
