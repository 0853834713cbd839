#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exeapi.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// A hand-driven clock source.
uint32_t s_tick;
uint64_t s_counter;
bool s_counterOk = true;

uint32_t FakeTick()
{
    return s_tick;
}
uint64_t FakeSystemTime()
{
    return 116444736000000000ull;
}
bool FakeCounter(uint64_t* count)
{
    *count = s_counter;
    return s_counterOk;
}
bool FakeFrequency(uint64_t* frequency)
{
    *frequency = 1000000; // microseconds
    return true;
}
// Replaces the system clocks of the operation table while a test runs.
class ExeTimeTest : public testing::Test {
protected:
    void UseFakeClock()
    {
        m_override.reset();
        ExeApi api = ExeApiGet();
        api.timeGetMs = FakeTick;
        api.timeGetSystemTime = FakeSystemTime;
        api.perfCounterGet = FakeCounter;
        api.perfFrequencyGet = FakeFrequency;
        m_override = std::make_unique<CExeApiOverride>(api);
        ExeTimeResetOffset();
    }
    void TearDown() override
    {
        m_override.reset();
        ExeTimeResetOffset();
    }
    std::unique_ptr<CExeApiOverride> m_override;
};

} // namespace

TEST_F(ExeTimeTest, FirstReadingLiesJustBelowAWrap)
{
    struct Case {
        uint32_t tick;
        uint32_t first;
    } cases[] = {
        {0x12340000u, 0xffff0001u},  // bit 7 clear: just below 2^32, forced odd
        {0x00001234u, 0xffff1235u},  // offset even before the OR 1
        {0x000012b4u, 0x7fff12b5u},  // bit 7 set: just below 2^31
        {0xfffffff1u, 0x7ffffff2u},  // bit 7 set, offset even before the OR 1
    };
    for (const Case& c : cases) {
        s_tick = c.tick;
        UseFakeClock();
        EXPECT_EQ(ExeTimeGetMs(), c.first) << std::hex << c.tick;
    }
}

TEST_F(ExeTimeTest, ClockWrapsAndComparesBySignedDifference)
{
    s_tick = 0x0000f000u; // starts at 0xfffff001, 4095 ms before the wrap
    UseFakeClock();
    uint32_t before = ExeTimeGetMs();
    EXPECT_EQ(before, 0xfffff001u);
    s_tick += 5000;
    uint32_t after = ExeTimeGetMs();
    EXPECT_LT(after, before); // the raw count wrapped...
    EXPECT_EQ(ExeTimeDiff(after, before), 5000); // ...the difference did not
    EXPECT_LT(ExeTimeDiff(before, after), 0);
}

TEST_F(ExeTimeTest, SystemClockIsNearTheRealTime)
{
    uint64_t t = ExeTimeGetSystemTime();
    // After 2020-01-01 and before 2100-01-01.
    EXPECT_GT(t, 132223104000000000ull);
    EXPECT_LT(t, 157469184000000000ull);
    uint32_t a = ExeTimeGetMs();
    uint32_t b = ExeTimeGetMs();
    EXPECT_GE(ExeTimeDiff(b, a), 0);
}

TEST_F(ExeTimeTest, StopwatchFollowsTheCounterAndNeverRunsBackwards)
{
    s_tick = 0x00005000u;
    s_counter = 1000000000;
    UseFakeClock();

    ExePerfTimer timer;
    ExePerfTimerStart(&timer);
    uint32_t start = ExeTimeGetMs();
    EXPECT_EQ(ExePerfTimerGetMs(&timer), start);

    // Counter and clock agree: the counter's finer value is used.
    s_counter += 20500; // 20.5 ms
    s_tick += 20;
    EXPECT_EQ(ExePerfTimerGetMs(&timer), start + 20);

    // After more than a second the base moves forward but the value stays.
    s_counter += 1500000;
    s_tick += 1500;
    uint32_t v = ExePerfTimerGetMs(&timer);
    EXPECT_EQ(v, start + 1520);
    EXPECT_EQ(timer.base, start + 1000);
    s_counter += 1000;
    s_tick += 1;
    EXPECT_EQ(ExePerfTimerGetMs(&timer), start + 1521);

    // The counter jumps back by a minute and the clock lags a little behind
    // the last value: the stopwatch holds its last value.
    s_counter -= 60000000;
    uint32_t last = timer.last;
    s_tick -= 3;
    uint32_t held = ExePerfTimerGetMs(&timer);
    EXPECT_EQ(held, last);
    // Then it follows the clock again.
    s_tick += 50;
    s_counter += 50000;
    EXPECT_GE(ExeTimeDiff(ExePerfTimerGetMs(&timer), held), 0);

    // A jump of the counter far ahead re-synchronises on the clock.
    s_counter += 3600000000ull;
    s_tick += 10;
    uint32_t now = ExeTimeGetMs();
    EXPECT_EQ(ExePerfTimerGetMs(&timer), now);
}

TEST_F(ExeTimeTest, FailedCounterIsAnAssertion)
{
    s_counterOk = false;
    UseFakeClock();
    ExePerfTimer timer;
    EXPECT_EXIT(ExePerfTimerStart(&timer), testing::ExitedWithCode(1), "result");
    s_counterOk = true;
}
