// Time and date texts.
#include "game/const/programmer/consttime.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/text/text.h"

// Month names indexed by month 1..12: the date texts' and a second set.
static const uint32_t s_monthStr[13] = {
    TEXT_STRING_NONE, 1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617};
// Same layout as s_monthStr, placeholder at 0 included, so one range check in
// ConstTimeGetMonthName covers both tables.
static const uint32_t s_monthStrB[13] = {
    TEXT_STRING_NONE, 1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629};
// Indexed from 0 with no placeholder, unlike the months, so 6 is the last valid index.
static const uint32_t s_dayStr[7] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// Indexed by time unit, 0 second to 6 year. The order must match ConstElapsed::timeUnit and the
// TIME_UNIT_ constants.
static const uint32_t s_unitStrs[7] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};

static const uint32_t TIME_TEXT_DATE = 1631;
static const uint32_t TIME_TEXT_DATE_NUMERIC = 1630;
static const uint32_t TIME_TEXT_DATE_NUMERIC_B = 61774;
static const uint32_t TIME_TEXT_AM = 1632;
static const uint32_t TIME_TEXT_PM = 1633;
static const uint32_t TIME_TEXT_CLOCK_AM_PM = 1634;
static const uint32_t TIME_TEXT_CLOCK = 100275;
static const uint32_t TIME_TEXT_ELAPSED = 1635;
static const uint32_t TIME_TEXT_DURATION_HOURS = 31895;
static const uint32_t TIME_TEXT_DURATION = 31896;
static const uint32_t TIME_TEXT_HOURS_MINUTES = 59835;

uint32_t ConstTimeGetMonthName(unsigned month, bool second)
{
    // Month 0 would pass the upper bound and return the TEXT_STRING_NONE placeholder, so it is
    // rejected separately.
    ASSERT_MSG(month, "month");
    ASSERT_MSG(month < arrsize(s_monthStr), "month < arrsize(s_monthStr)");
    return second ? s_monthStrB[month] : s_monthStr[month];
}

uint32_t ConstTimeGetDayName(unsigned dayOfWeek)
{
    ASSERT_MSG(dayOfWeek < arrsize(s_dayStr), "dayOfWeek < arrsize(s_dayStr)");
    return s_dayStr[dayOfWeek];
}

// The weekday and month names are encoded first because the date template takes them as coded
// parameters, while day and year go in as plain numbers.
const char16_t* ConstTimeFormatDate(uint64_t time)
{
    OsDate date;
    OsTimeToLocalDate(time, &date);
    const char16_t* day = TextEncodeId(ConstTimeGetDayName(unsigned(date.dayOfWeek)));
    const char16_t* month = TextEncodeId(ConstTimeGetMonthName(unsigned(date.month), false));
    return TextEncode(TIME_TEXT_DATE, TEXT_PARAM_CODED_1, day, TEXT_PARAM_NUMBER_2,
                      uint32_t(date.day), TEXT_PARAM_CODED_3, month, TEXT_PARAM_NUMBER_4,
                      uint32_t(date.year), TEXT_PARAM_END);
}

// The flag only selects the template. Both receive day, month and year in slots 2, 3 and 4, so a
// change to the slots affects both texts.
const char16_t* ConstTimeFormatDateNumeric(uint64_t time, bool flag)
{
    OsDate date;
    OsTimeToLocalDate(time, &date);
    return TextEncode(flag ? TIME_TEXT_DATE_NUMERIC : TIME_TEXT_DATE_NUMERIC_B, TEXT_PARAM_NUMBER_2,
                      uint32_t(date.day), TEXT_PARAM_NUMBER_3, uint32_t(date.month),
                      TEXT_PARAM_NUMBER_4, uint32_t(date.year), TEXT_PARAM_END);
}

const char16_t* ConstTimeFormatClockOpt(uint64_t time, unsigned flags)
{
    const bool use24 = flags & CONST_TIME_24_HOUR;
    const bool showAmPm = flags & CONST_TIME_AM_PM;
    // A 24-hour clock with a day-half marker would read like 15:05 PM, so the two flags exclude
    // each other.
    ASSERT_MSG(!showAmPm || !use24, "!showAmPm || !use24");
    OsDate date;
    if (flags & CONST_TIME_UNCONVERTED)
        OsTimeToDate(time, &date);
    else
        OsTimeToLocalDate(time, &date);
    unsigned hour = unsigned(date.hour);
    // Folds 0..23 onto 12, 1..11: hour 0 gives 0 and becomes 12, 12 also becomes 12, and 15
    // becomes 3.
    if (!use24) {
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    char16_t hourText[8];
    char16_t minuteText[8];
    StrPrintf(hourText, arrsize(hourText), (flags & CONST_TIME_TWO_DIGIT_HOUR) ? u"%02u" : u"%u",
              hour);
    StrPrintf(minuteText, arrsize(minuteText), u"%02u", unsigned(date.minute));
    // Uses date.hour because `hour` may already be folded: 15 has become 3 there and would pick
    // AM. The marker is passed to the plain clock template too.
    const char16_t* amPm = TextEncodeId(date.hour < 12 ? TIME_TEXT_AM : TIME_TEXT_PM);
    return TextEncode(showAmPm ? TIME_TEXT_CLOCK_AM_PM : TIME_TEXT_CLOCK, TEXT_PARAM_LITERAL_1,
                      hourText, TEXT_PARAM_LITERAL_2, minuteText, TEXT_PARAM_CODED_3, amPm,
                      TEXT_PARAM_END);
}

// Splits into zero-padded parts: 3725 seconds give 01, 02 and 05. Below one hour the other
// template is used and the hour is left out, so 125 seconds give 02 and 05.
const char16_t* ConstTimeFormatDuration(uint32_t seconds)
{
    const uint32_t hours = seconds / 3600;
    char16_t hourText[4]; // at most three digits
    char16_t minuteText[3];
    char16_t secondText[3];
    StrPrintf(hourText, arrsize(hourText), u"%02u", hours);
    StrPrintf(minuteText, arrsize(minuteText), u"%02u", seconds / 60 % 60);
    StrPrintf(secondText, arrsize(secondText), u"%02u", seconds % 60);
    if (hours)
        return TextEncode(TIME_TEXT_DURATION_HOURS, TEXT_PARAM_LITERAL_1, hourText,
                          TEXT_PARAM_LITERAL_2, minuteText, TEXT_PARAM_LITERAL_3, secondText,
                          TEXT_PARAM_END);
    // Minutes and seconds keep slots 2 and 3 as in the hours template; slot 1 is simply not
    // supplied.
    return TextEncode(TIME_TEXT_DURATION, TEXT_PARAM_LITERAL_2, minuteText, TEXT_PARAM_LITERAL_3,
                      secondText, TEXT_PARAM_END);
}

// Leftover seconds are dropped, not rounded: 5459 seconds give 1 hour and 30 minutes. Both parts
// are passed even when zero, so 59 seconds give 0 and 0.
const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds)
{
    const char16_t* hourWord = TextEncodeId(s_unitStrs[TIME_UNIT_HOURS]);
    const char16_t* minuteWord = TextEncodeId(s_unitStrs[TIME_UNIT_MINUTES]);
    return TextEncode(TIME_TEXT_HOURS_MINUTES, TEXT_PARAM_NUMBER_1, seconds / 3600,
                      TEXT_PARAM_CODED_1, hourWord, TEXT_PARAM_NUMBER_2, seconds / 60 % 60,
                      TEXT_PARAM_CODED_2, minuteWord, TEXT_PARAM_END);
}

// Takes a unit and count already chosen by the caller; ConstTimeFormatElapsed is the variant that
// starts from seconds.
const char16_t* ConstTimeFormatElapsedShort(const ConstElapsed& simpleElapsedDesc)
{
    ASSERT_MSG(simpleElapsedDesc.timeUnit < arrsize(s_unitStrs),
               "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    const char16_t* unit = TextEncodeId(s_unitStrs[simpleElapsedDesc.timeUnit]);
    return TextEncode(TIME_TEXT_ELAPSED, TEXT_PARAM_NUMBER_1, simpleElapsedDesc.count,
                      TEXT_PARAM_CODED_1, unit, TEXT_PARAM_END);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds)
{
    unsigned unit;
    uint32_t count;
    // Reduces the seconds to a single unit with its count. The unit indexes s_unitStrs in the next
    // call, which asserts its range.
    TimeSplitDuration(seconds, &unit, &count);
    return ConstTimeFormatElapsedShort({unit, count});
}
