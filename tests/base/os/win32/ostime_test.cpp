/*
 * Checks time values that count 100 ns units from the start of 1601, and their conversion to and
 * from calendar dates. Fixed dates are converted both ways, and a long sweep is compared with
 * gmtime_r. Other tests cover local time, packed day and minute values and time patterns. The last
 * test replaces the counter functions with fakes, so its tick counts and frequency are known
 * exactly.
 */
#include "base/os/win32/ostime.h"
#include "base/os/win32/exe/exeapi.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

const uint64_t UNITS_PER_SECOND = 10000000ull;
// The 134774 days from 1601 to 1970, times 86400 seconds, times the units in a second.
const uint64_t EPOCH_1970 = 116444736000000000ull;

OsDate Date(int y, int mo, int d, int h, int mi, int s)
{
    // The zero is the day of the week, which the conversion to a time ignores.
    return OsDate{y, mo, d, 0, h, mi, s};
}

} // namespace

TEST(OsTime, DatesConvertBothWaysAcrossTheCalendar)
{
    struct Case
    {
        uint64_t time;
        OsDate date;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0}},
        {EPOCH_1970, {1970, 1, 1, 4, 0, 0, 0}},
        {126227808000000000ull, {2001, 1, 1, 1, 0, 0, 0}},
        {EPOCH_1970 + 951782400ull * UNITS_PER_SECOND, {2000, 2, 29, 2, 0, 0, 0}},
        {EPOCH_1970 + 4102444799ull * UNITS_PER_SECOND, {2099, 12, 31, 4, 23, 59, 59}},
        {94354848000000000ull, {1900, 1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        OsDate date;
        // 1234 units are 123.4 microseconds, too little to change the second.
        OsTimeToDate(c.time + 1234, &date); // parts of a second are dropped
        EXPECT_EQ(date.year, c.date.year);
        EXPECT_EQ(date.month, c.date.month);
        EXPECT_EQ(date.day, c.date.day);
        EXPECT_EQ(date.dayOfWeek, c.date.dayOfWeek) << c.date.year;
        EXPECT_EQ(date.hour, c.date.hour);
        EXPECT_EQ(date.minute, c.date.minute);
        EXPECT_EQ(date.second, c.date.second);
        date.dayOfWeek = 6; // ignored
        EXPECT_EQ(OsTimeFromDate(&date), c.time);
    }

    // Against the C library over many seconds of many years.
    for (int64_t unix = -5000000000; unix < 40000000000; unix += 987654321) {
        // Runs from about 1811 to beyond 3200 in steps of roughly 31 years, with an odd step so
        // that the time of day varies too.
        time_t t = time_t(unix);
        tm utc;
        ASSERT_TRUE(gmtime_r(&t, &utc));
        OsDate date;
        // A negative unix value wraps when cast, but the sum wraps back. For -5000000000 it comes
        // to 66444736000000000, a date before 1970.
        OsTimeToDate(EPOCH_1970 + uint64_t(unix) * UNITS_PER_SECOND, &date);
        ASSERT_EQ(date.year, utc.tm_year + 1900);
        ASSERT_EQ(date.month, utc.tm_mon + 1);
        ASSERT_EQ(date.day, utc.tm_mday);
        ASSERT_EQ(date.dayOfWeek, utc.tm_wday);
        ASSERT_EQ(date.hour * 3600 + date.minute * 60 + date.second,
                  utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec);
    }
}

TEST(OsTime, InvalidDatesGiveZero)
{
    // Covers a year on either side of the range, days their month lacks, and a month, hour and
    // minute just past the limit. Zero is also the valid time of 1 January 1601, so callers cannot
    // tell that date from an error.
    for (OsDate date :
         {Date(1600, 12, 31, 0, 0, 0), Date(2001, 2, 29, 0, 0, 0), Date(2000, 13, 1, 0, 0, 0),
          Date(2000, 4, 31, 0, 0, 0), Date(2000, 1, 1, 24, 0, 0), Date(2000, 1, 1, 0, 60, 0),
          Date(2000, 1, 0, 0, 0, 0), Date(30828, 1, 1, 0, 0, 0)})
        EXPECT_EQ(OsTimeFromDate(&date), 0u) << date.year << "-" << date.month << "-" << date.day;
}

TEST(OsTime, LocalDatesFollowTheTimeZone)
{
    OsDate date;
    {
        CEnvOverride tz("TZ", "UTC-3"); // three hours east of UTC
        // The C library reads TZ again here. The call after the block does the same once the old
        // value is back, so later tests get their own zone.
        tzset();
        OsTimeToLocalDate(EPOCH_1970, &date);
    }
    tzset();
    EXPECT_EQ(date.year, 1970);
    EXPECT_EQ(date.hour, 3);
}

TEST(OsTime, DayMinuteTimes)
{
    EXPECT_EQ(TimeFromDayMinute(0), 94354848000000000ull);
    // The low 16 bits count days from 1 January 1900 and the high 16 bits count minutes, so this
    // is 01:30 on 2 January.
    EXPECT_EQ(TimeFromDayMinute(1 | 90u << 16),
              94354848000000000ull + (86400ull + 90 * 60) * UNITS_PER_SECOND);
}

TEST(OsTime, TimeFormatFlags)
{
    // In these three patterns 4 goes with a two digit hour, 1 with the 24 hour H and 2 with the tt
    // mark.
    EXPECT_EQ(OsTimeFormatFlagsFromPattern("HH:mm:ss"), 5u);
    EXPECT_EQ(OsTimeFormatFlagsFromPattern("h:mm:ss tt"), 2u);
    EXPECT_EQ(OsTimeFormatFlagsFromPattern("hh:mm tt"), 6u);

    struct Case
    {
        const char* format;
        const char* pattern;
    };
    // Specifiers without a leading zero, %l and %k, become a single letter. Both cases of the
    // am/pm mark become tt, and other text is carried over, including characters beyond ASCII.
    for (const Case& c : {Case{"%H:%M:%S", "HH:mm:ss"}, Case{"%I:%M:%S %p", "hh:mm:ss tt"},
                          Case{"%l.%M %P", "h.mm tt"}, Case{"%r", "hh:mm:ss tt"},
                          Case{"%T 100%%", "HH:mm:ss 100%"}, Case{"%k时%M分", "H时mm分"}}) {
        char pattern[80];
        OsTimePatternFromStrftime(pattern, sizeof(pattern), c.format);
        EXPECT_STREQ(pattern, c.pattern);
    }

    CEnvOverride all("LC_ALL", "C");
    EXPECT_EQ(OsGetTimeFormatFlags(), 5u); // "%H:%M:%S"
}

namespace {

uint64_t s_ostimeCounter;
bool s_frequencyFails;

bool OstimeFakeCounter(uint64_t* count)
{
    *count = s_ostimeCounter;
    return true;
}

bool OstimeFakeFrequency(uint64_t* frequency)
{
    *frequency = 3000000;
    return !s_frequencyFails;
}

} // namespace

TEST(OsTime, PerformanceCounterConversionsKeepEveryBit)
{
    // Works on a copy of the table, so entries other than the two counters keep their functions.
    ExeApi api = ExeApiGet();
    api.perfCounterGet = OstimeFakeCounter;
    api.perfFrequencyGet = OstimeFakeFrequency;
    CExeApiOverride over(api);
    s_ostimeCounter = 42;
    EXPECT_EQ(OsPerfCounterGet(), 42u);
    EXPECT_EQ(OsPerfCounterToUs(3000000), 1000000u);
    // 4500 ticks at 3000 per millisecond are 1.5, and the fraction is dropped.
    EXPECT_EQ(OsPerfCounterToMs(4500), 1u);
    // Five days of ticks: more than 32 bits of microseconds, and a product
    // above 64 bits.
    const uint64_t fiveDays = 5ull * 86400 * 3000000;
    EXPECT_EQ(OsPerfCounterToUs(fiveDays), 5ull * 86400 * 1000000);
    // The product needs 128 bits here, although the quotient, about 6.1e18, fits in 64 again.
    EXPECT_EQ(OsPerfCounterToUs(~0ull), uint64_t((unsigned __int128)~0ull * 1000000 / 3000000));
    // Conversions have already succeeded, so the death below shows that the frequency is asked for
    // again. The flag is shared by the whole file and has to be cleared afterwards.
    s_frequencyFails = true;
    EXPECT_DEATH(OsPerfCounterToMs(1), "result");
    s_frequencyFails = false;
}
