// The program's clocks. ExeTimeGetMs is the millisecond clock of every timer,
// time-out and time stamp: it starts within about 65 seconds of the point
// where a 32-bit count wraps, so times are only ever compared by their signed
// 32-bit difference (ExeTimeDiff). The system clocks underneath come from the
// operation table (base/os/win32/exe/exeapi.h), where tests replace them.
#pragma once

#include <cstdint>

uint32_t ExeTimeGetMs();
uint64_t ExeTimeGetSystemTime();

// Fixes the millisecond clock's offset anew from the table's clock, as at
// start-up. For tests that replace the system clock.
void ExeTimeResetOffset();

// The high-resolution counter and its counts per second; a failed reading is
// the assertion "result".
uint64_t ExeTimeGetCounter();
uint64_t ExeTimeGetCounterFrequency();

// a - b as a signed number: negative when a is earlier than b.
inline int32_t ExeTimeDiff(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}

// A stopwatch on the platform clock's scale with the counter's resolution.
struct ExePerfTimer {
    uint64_t frequency;
    uint64_t startCount;
    uint32_t base; // platform milliseconds at startCount
    uint32_t last; // the value returned last
};

void ExePerfTimerStart(ExePerfTimer* timer);
// Never returns a value below one it returned before.
uint32_t ExePerfTimerGetMs(ExePerfTimer* timer);
