// The system clocks behind the platform clock and the stopwatch.
#include "base/os/win32/exe/w9x/w9x.h"

#include <ctime>

// Seconds from 1601-01-01 to 1970-01-01.
static const uint64_t SECONDS_1601_TO_1970 = 11644473600ull;

// Counts from an arbitrary start and is not moved when the wall clock is set, so only differences
// between readings mean something.
static uint64_t MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

uint32_t W9xTimeGetMs()
{
    // The cut to 32 bits makes the count wrap after about 49.7 days.
    return uint32_t(MonotonicNs() / 1000000ull);
}

uint64_t W9xTimeGetSystemTime()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // In units of 100 ns: one second after the start of 1970 gives 116444736010000000.
    return (uint64_t(now.tv_sec) + SECONDS_1601_TO_1970) * 10000000ull +
           uint64_t(now.tv_nsec) / 100u;
}

bool W9xPerfCounterGet(uint64_t* count)
{
    *count = MonotonicNs();
    return true;
}

bool W9xPerfFrequencyGet(uint64_t* frequency)
{
    *frequency = 1000000000ull;
    return true;
}
