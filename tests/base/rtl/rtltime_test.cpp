/*
 * Checks the conversions between seconds and the 64-bit time, the split of a duration into one
 * unit, and the two sources of the current time. In the context mode the clock belongs to the
 * property context set on the thread: it is given a start time once and then moves only through
 * TimeAdvance. The tests that use a context therefore set it first and unset or destroy it at the
 * end.
 */
#include "base/rtl/rtltime.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

TEST(Time, SecondAndMinuteCountsStartIn2001)
{
    EXPECT_EQ(TimeFromSeconds(0), 126227808000000000ull);
    EXPECT_EQ(TimeFileTimeToSeconds(126227808000000000ull), 0u);
    EXPECT_EQ(TimeFileTimeToSeconds(TimeFromSeconds(987654321)), 987654321u);
    // Truncation toward the earlier second.
    EXPECT_EQ(TimeFileTimeToSeconds(TimeFromSeconds(5) + 9999999), 5u);

    // The counts of now agree with each other.
    uint32_t seconds = TimeGetSeconds();
    // Read after the seconds, so a minute may begin in between: the unsigned difference below is
    // then 1, and otherwise 0.
    uint32_t minutes = TimeGetMinutes();
    EXPECT_GT(seconds, 600000000u); // after 2020
    EXPECT_LE(minutes - seconds / 60, 1u);
}

TEST(Time, SplitDurationPicksTheLargestUnitNotAboveIt)
{
    struct Case {
        uint32_t seconds;
        unsigned unit;
        uint32_t value;
    } cases[] = {
        {0, TIME_UNIT_SECONDS, 0},           {59, TIME_UNIT_SECONDS, 59},
        {60, TIME_UNIT_MINUTES, 1},          {3599, TIME_UNIT_MINUTES, 59},
        {86399, TIME_UNIT_HOURS, 23},        {86400, TIME_UNIT_DAYS, 1},
        {604800 * 3, TIME_UNIT_WEEKS, 3},    {2629744, TIME_UNIT_MONTHS, 1},
        {31556925, TIME_UNIT_MONTHS, 11},    {31556926, TIME_UNIT_YEARS, 1},
        {0xffffffffu, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        unsigned unit = 99;
        uint32_t value = 0;
        TimeSplitDuration(c.seconds, &unit, &value);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(value, c.value) << c.seconds;
    }
}

TEST(Time, ContextClockIsSetOnceAndAdvancedByTheContext)
{
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseContextClock();

    TimeSetContextTime(TimeFromSeconds(100), 0xfffffff0u);
    EXPECT_EQ(TimeGetMs(), 0xfffffff0u);
    EXPECT_EQ(TimeGetSeconds(), 100u);

    // The millisecond clock wraps; the real time does not.
    EXPECT_EQ(TimeAdvance(1500), 0x5ccu);
    EXPECT_EQ(TimeGetMs(), 0x5ccu);
    EXPECT_EQ(TimeGet(), TimeFromSeconds(101) + 5000000);

    // A thread without a time record of its own reads the platform clock
    // even in the context mode.
    PropContextSet(nullptr);
    int32_t diff = ExeTimeDiff(TimeGetMs(), ExeTimeGetMs());
    EXPECT_LE(diff, 0);
    EXPECT_GT(diff, -1000);

    // The context is set inside the child process only, so this thread still has none when the
    // context is destroyed.
    EXPECT_EXIT(
        {
            PropContextSet(context);
            TimeSetContextTime(TimeFromSeconds(1), 0); // set once per context
        },
        testing::ExitedWithCode(1), "!context->realTime");

    TimeUseRealClock();
    PropContextDestroy(context);
}

TEST(Time, AdvancingAClockThatWasNeverSetIsFatal)
{
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_EXIT(TimeAdvance(1), testing::ExitedWithCode(1), "context->realTime");
    // A real time of 0 marks a clock that was never set, so it is refused as a start time.
    EXPECT_EXIT(TimeSetContextTime(0, 0), testing::ExitedWithCode(1), "realTime");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
