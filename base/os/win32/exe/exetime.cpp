#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtlcore.h"

#include <atomic>

// Constant-initialised (0 = not fixed yet), so that static initialisers of
// any module may read the clock before this file's own initialiser has run.
static std::atomic<uint32_t> s_offset{0};

// The first reading is 0x7fff0000 or 0xffff0000 plus the low 16 bits of the
// system count (plus one when the offset came out even): the clock wraps
// within about 65 seconds of the start.
static uint32_t ExeTimeCalcOffset(uint32_t tick)
{
    uint32_t high = (tick & 0x80) ? 0 : 0x80000000u;
    return ((high | 0x7fff0000u | (tick & 0xffffu)) - tick) | 1u;
}

static uint32_t ExeTimeFixOffset()
{
    uint32_t offset = s_offset.load(std::memory_order_acquire);
    if (offset)
        return offset;
    // Offsets are odd, so 0 always means "not fixed yet"; the first thread
    // to fix it wins.
    uint32_t computed = ExeTimeCalcOffset(ExeApiGet().timeGetMs());
    if (s_offset.compare_exchange_strong(offset, computed))
        return computed;
    return offset;
}

static const uint32_t s_offsetAtStart = ExeTimeFixOffset();

void ExeTimeResetOffset()
{
    (void)s_offsetAtStart;
    s_offset.store(0, std::memory_order_release);
    ExeTimeFixOffset();
}

uint32_t ExeTimeGetMs()
{
    uint32_t offset = ExeTimeFixOffset();
    return ExeApiGet().timeGetMs() + offset;
}

uint64_t ExeTimeGetSystemTime()
{
    return ExeApiGet().timeGetSystemTime();
}

uint64_t ExeTimeGetCounter()
{
    uint64_t count = 0;
    bool result = ExeApiGet().perfCounterGet(&count);
    ASSERT(result);
    return count;
}

uint64_t ExeTimeGetCounterFrequency()
{
    uint64_t frequency = 0;
    bool result = ExeApiGet().perfFrequencyGet(&frequency) && frequency;
    ASSERT(result);
    return frequency;
}

void ExePerfTimerStart(ExePerfTimer* timer)
{
    ASSERT(timer);
    timer->frequency = ExeTimeGetCounterFrequency();
    timer->startCount = ExeTimeGetCounter();
    timer->base = ExeTimeGetMs();
    timer->last = timer->base;
}

uint32_t ExePerfTimerGetMs(ExePerfTimer* timer)
{
    ASSERT(timer);
    uint64_t count = ExeTimeGetCounter();
    uint32_t now = ExeTimeGetMs();

    uint32_t elapsed = uint32_t((count - timer->startCount) * 1000u / timer->frequency);
    uint32_t drift = now - timer->base;
    if (elapsed - drift <= 100 || drift - elapsed <= 100) {
        uint32_t result = timer->base + elapsed;
        timer->last = result;
        // Keep the counter difference small: move the start a second on.
        if (elapsed > 1000 && drift > 1000) {
            timer->startCount += timer->frequency;
            timer->base += 1000;
        }
        return result;
    }

    // The counter and the clock disagree: follow the clock, but never run
    // backwards.
    uint32_t result = now;
    uint32_t ahead = timer->last - now;
    if (ahead < 0x7fffffffu)
        result = timer->last;
    timer->startCount = count;
    timer->base = result;
    timer->last = result;
    return result;
}
