// Time and date texts, in UTC.
#include "base/os/win32/ostime.h"
#include "game/const/programmer/consttime.h"
#include "tests/game/const/codedread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Gives the tests a fixed time zone and a way to build a time from calendar fields. The formatters
// turn a time back into a date and a clock reading, so without the fixed zone the expected hours
// would depend on the machine.
class ConstTime : public testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; changing the variable alone may leave the old zone in
        // use.
        tzset();
    }
    void TearDown() override { TextBufferRecycle(); }

    static uint64_t At(int year, int month, int day, int hour, int minute, int second = 0)
    {
        // The fourth field is 0 whatever the date is, so the weekday expected in Dates has to come
        // from the time value.
        const OsDate date = {year, month, day, 0, hour, minute, second};
        return OsTimeFromDate(&date);
    }
};

} // namespace

TEST_F(ConstTime, Dates)
{
    // 2024-03-05 was a Tuesday.
    CodedRead date = CodedParse(ConstTimeFormatDate(At(2024, 3, 5, 23, 59)));
    EXPECT_EQ(date.id, 1631u);
    EXPECT_EQ(date.coded[TEXT_PARAM_CODED_1], 1594u);
    EXPECT_EQ(date.numbers[TEXT_PARAM_NUMBER_2], 5u);
    // January is 1606, so March is two further on.
    EXPECT_EQ(date.coded[TEXT_PARAM_CODED_3], 1608u);
    EXPECT_EQ(date.numbers[TEXT_PARAM_NUMBER_4], 2024u);

    // Day 31 cannot be a month, so swapped parameters would show up.
    CodedRead numeric = CodedParse(ConstTimeFormatDateNumeric(At(2001, 12, 31, 0, 0), true));
    EXPECT_EQ(numeric.id, 1630u);
    EXPECT_EQ(numeric.numbers[TEXT_PARAM_NUMBER_2], 31u);
    EXPECT_EQ(numeric.numbers[TEXT_PARAM_NUMBER_3], 12u);
    EXPECT_EQ(numeric.numbers[TEXT_PARAM_NUMBER_4], 2001u);
    EXPECT_EQ(CodedParse(ConstTimeFormatDateNumeric(At(2001, 12, 31, 0, 0), false)).id, 61774u);

    EXPECT_EQ(ConstTimeGetMonthName(1, false), 1606u);
    EXPECT_EQ(ConstTimeGetMonthName(12, true), 1629u);
}

TEST_F(ConstTime, ClockTimes)
{
    // Flag 1 asks for the 24-hour clock, 2 for the text with am or pm (id 1634), and 4 for a
    // two-digit hour. On the 12-hour clock, hour 0 reads 12 and hour 13 reads 1.
    const struct
    {
        int hour, minute;
        unsigned flags;
        const char16_t* hourText;
        const char16_t* minuteText;
        uint32_t id, amPm;
    } cases[] = {
        {0, 5, 2, u"12", u"05", 1634, 1632},      {13, 5, 1 | 4, u"13", u"05", 100275, 1633},
        {13, 5, 0, u"1", u"05", 100275, 1633},    {9, 30, 4, u"09", u"30", 100275, 1632},
        {12, 0, 2 | 4, u"12", u"00", 1634, 1633}, {0, 0, 1, u"0", u"00", 100275, 1632},
    };
    for (const auto& c : cases) {
        CodedRead clock =
            CodedParse(ConstTimeFormatClockOpt(At(2020, 6, 1, c.hour, c.minute), c.flags));
        EXPECT_EQ(clock.id, c.id) << c.hour;
        EXPECT_EQ(clock.literals[TEXT_PARAM_LITERAL_1], c.hourText) << c.hour;
        EXPECT_EQ(clock.literals[TEXT_PARAM_LITERAL_2], c.minuteText) << c.hour;
        // The am or pm text is passed along even when the chosen id is the one without it; noon
        // already counts as pm.
        EXPECT_EQ(clock.coded[TEXT_PARAM_CODED_3], c.amPm) << c.hour;
    }
    // Flag 8 takes the time as is.
    EXPECT_EQ(CodedParse(ConstTimeFormatClockOpt(At(2020, 6, 1, 7, 8), 8 | 1)).literals[7], u"7");
}

TEST_F(ConstTime, Durations)
{
    CodedRead short_ = CodedParse(ConstTimeFormatDuration(59));
    EXPECT_EQ(short_.id, 31896u);
    // Below one hour the hours parameter is left out altogether and another text id is used.
    EXPECT_EQ(short_.literals.count(TEXT_PARAM_LITERAL_1), 0u);
    EXPECT_EQ(short_.literals[TEXT_PARAM_LITERAL_2], u"00");
    EXPECT_EQ(short_.literals[TEXT_PARAM_LITERAL_3], u"59");

    CodedRead hour = CodedParse(ConstTimeFormatDuration(3600));
    EXPECT_EQ(hour.id, 31895u);
    EXPECT_EQ(hour.literals[TEXT_PARAM_LITERAL_1], u"01");
    EXPECT_EQ(hour.literals[TEXT_PARAM_LITERAL_2], u"00");
    EXPECT_EQ(hour.literals[TEXT_PARAM_LITERAL_3], u"00");
    EXPECT_EQ(CodedParse(ConstTimeFormatDuration(3600000)).literals[7], u"100");
    EXPECT_EQ(CodedParse(ConstTimeFormatDuration(3661)).literals[9], u"01");

    // 7260 = 2 * 3600 + 60, so 2 hours and 1 minute, each with its own unit text.
    CodedRead hm = CodedParse(ConstTimeFormatHoursMinutes(7260));
    EXPECT_EQ(hm.id, 59835u);
    EXPECT_EQ(hm.numbers[TEXT_PARAM_NUMBER_1], 2u);
    EXPECT_EQ(hm.numbers[TEXT_PARAM_NUMBER_2], 1u);
    EXPECT_EQ(hm.coded[TEXT_PARAM_CODED_1], 1638u);
    EXPECT_EQ(hm.coded[TEXT_PARAM_CODED_2], 1637u);

    // Only the largest unit is kept: 3 days, with the 5 seconds dropped.
    CodedRead elapsed = CodedParse(ConstTimeFormatElapsed(3 * 86400 + 5));
    EXPECT_EQ(elapsed.id, 1635u);
    EXPECT_EQ(elapsed.numbers[TEXT_PARAM_NUMBER_1], 3u);
    EXPECT_EQ(elapsed.coded[TEXT_PARAM_CODED_1], 1639u);
    // Unit 6 is the last one accepted; 7 stops the process below.
    EXPECT_EQ(CodedParse(ConstTimeFormatElapsedShort({6, 2})).coded[TEXT_PARAM_CODED_1], 1642u);
}

TEST(ConstTimeDeathTest, BadArguments)
{
    // Months run from 1 to 12, while weekdays run from 0 to 6.
    EXPECT_DEATH(ConstTimeGetMonthName(0, false), "month");
    EXPECT_DEATH(ConstTimeGetMonthName(13, false), "month < arrsize\\(s_monthStr\\)");
    EXPECT_DEATH(ConstTimeGetDayName(7), "dayOfWeek < arrsize\\(s_dayStr\\)");
    EXPECT_DEATH(ConstTimeFormatElapsedShort({7, 1}), "simpleElapsedDesc.timeUnit");
    // The value 3 sets flags 1 and 2 together, and a 24-hour clock cannot be combined with am or
    // pm.
    EXPECT_DEATH(ConstTimeFormatClockOpt(0x1000000000000ull, 3), "!showAmPm \\|\\| !use24");
}
