// Time as the game modules read it. In the context-clock mode (set by the
// event system while event contexts exist) the clocks come from the current
// property context's time record (slot 1), which the event system advances
// step by step; otherwise they are the platform clocks.
//
// System time: 100-nanosecond units since 1601-01-01 00:00:00 UTC. Second and
// minute counts start at 2001-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

const uint64_t TIME_EPOCH_2001 = 126227808000000000ull;
const uint64_t TIME_UNITS_PER_SECOND = 10000000ull;

// Property-context slot 1.
struct TimeContext {
    uint64_t realTime; // system time; 0 until set
    uint32_t msClock;
};

TimeContext* TimeContextCreate();
void TimeContextDestroy(TimeContext* context);

// Time modes.
const unsigned TIME_MODE_REAL = 0;
const unsigned TIME_MODE_CONTEXT = 1;
const unsigned TIME_MODE_REAL_AGAIN = 2;

uint32_t TimeGetMs();
uint32_t TimeGetRealMs();
uint64_t TimeGet();
uint32_t TimeGetSeconds(); // since 2001-01-01
uint32_t TimeGetMinutes(); // since 2001-01-01
uint32_t TimeFileTimeToSeconds(uint64_t systemTime);
uint64_t TimeFromSeconds(uint32_t seconds);

// Duration units of TimeSplitDuration.
enum ETimeUnit {
    TIME_UNIT_SECONDS,
    TIME_UNIT_MINUTES,
    TIME_UNIT_HOURS,
    TIME_UNIT_DAYS,
    TIME_UNIT_WEEKS,
    TIME_UNIT_MONTHS,
    TIME_UNIT_YEARS,
};

// The largest unit not above the duration, and the duration in it (truncated).
void TimeSplitDuration(uint32_t seconds, unsigned* unit, uint32_t* value);

void TimeUseRealClock();
void TimeUseContextClock();

// Sets the current context's time record, once per context.
void TimeSetContextTime(uint64_t realTime, uint32_t msClock);
// Advances the current context's clocks; returns the new millisecond clock.
uint32_t TimeAdvance(uint32_t ms);
