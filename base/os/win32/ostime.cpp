// Dates from system times by the civil-calendar day arithmetic, local time
// through the C library, and the performance counter of the operation table.
#include "base/os/win32/ostime.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace {

const uint64_t UNITS_PER_SECOND = 10000000ull;
const int64_t SECONDS_PER_DAY = 86400;
// Days from 1601-01-01 to 1970-01-01.
const int64_t DAYS_1601_TO_1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the year before, so a leap day falls at the end of
    // the shifted year: 2024-02-29 is worked out with y = 2023.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March. The expression gives the days before each month
    // without a table: for April, (153 * 1 + 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in a 400-year era, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, on the same calendar of 400-year eras whose years begin on 1
// March.
void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    *year = int32_t(int64_t(yoe) + era * 400 + (m <= 2));
    *month = int32_t(m);
    *day = int32_t(d);
}

bool IsLeap(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, because it indexes the table unchecked.
int32_t DaysInMonth(int32_t year, int32_t month)
{
    static const int32_t s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : s_days[month - 1];
}

uint64_t TicksToUnits(uint64_t ticks, uint64_t unitsPerSecond)
{
    // Multiplying first keeps the fraction, but the product can pass 64 bits: with a 1 GHz
    // counter, microseconds would overflow after about five hours. The quotient is rounded down.
    unsigned __int128 product = (unsigned __int128)ticks * unitsPerSecond;
    return uint64_t(product / ExeTimeGetCounterFrequency());
}

} // namespace

void OsTimeToDate(uint64_t time, OsDate* desc)
{
    ASSERT(desc);
    const uint64_t seconds = time / UNITS_PER_SECOND;
    const int64_t days = int64_t(seconds / SECONDS_PER_DAY);
    const int64_t secondOfDay = int64_t(seconds % SECONDS_PER_DAY);
    CivilFromDays(days - DAYS_1601_TO_1970, &desc->year, &desc->month, &desc->day);
    // Day 134774, 1970-01-01, gives 134775 % 7 = 4, a Thursday.
    desc->dayOfWeek = int32_t((days + 1) % 7); // 1601-01-01 was a Monday
    desc->hour = int32_t(secondOfDay / 3600);
    desc->minute = int32_t(secondOfDay / 60 % 60);
    desc->second = int32_t(secondOfDay % 60);
}

void OsTimeToLocalDate(uint64_t time, OsDate* desc)
{
    ASSERT(desc);
    // Negative for dates before 1970, hence the signed arithmetic.
    const int64_t unixSeconds =
        int64_t(time / UNITS_PER_SECOND) - DAYS_1601_TO_1970 * SECONDS_PER_DAY;
    time_t t = time_t(unixSeconds);
    tm local;
    // When the C library cannot convert the time, the caller gets the UTC date, so desc is filled
    // either way.
    if (!localtime_r(&t, &local)) {
        OsTimeToDate(time, desc);
        return;
    }
    desc->year = local.tm_year + 1900;
    desc->month = local.tm_mon + 1;
    desc->day = local.tm_mday;
    desc->dayOfWeek = local.tm_wday;
    desc->hour = local.tm_hour;
    desc->minute = local.tm_min;
    desc->second = local.tm_sec;
}

uint64_t OsTimeFromDate(const OsDate* desc)
{
    ASSERT(desc);
    // The month is tested before the day, because DaysInMonth indexes its table by month. The year
    // limit keeps the result inside 64 bits.
    if (desc->year < 1601 || desc->year > 30827 || desc->month < 1 || desc->month > 12 ||
        desc->day < 1 || desc->day > DaysInMonth(desc->year, desc->month) || desc->hour < 0 ||
        desc->hour > 23 || desc->minute < 0 || desc->minute > 59 || desc->second < 0 ||
        desc->second > 59)
        return 0;
    const int64_t days =
        DaysFromCivil(desc->year, unsigned(desc->month), unsigned(desc->day)) + DAYS_1601_TO_1970;
    const int64_t seconds =
        days * SECONDS_PER_DAY + desc->hour * 3600 + desc->minute * 60 + desc->second;
    return uint64_t(seconds) * UNITS_PER_SECOND;
}

uint64_t TimeFromDayMinute(uint32_t dayMinute)
{
    // 109207 is the number of days from 1601-01-01 to 1900-01-01. For example, 0x003C0001 is day
    // 1, minute 60: 1900-01-02 01:00. A minute above 1439 runs on into the following days.
    const uint64_t day = dayMinute & 0xFFFF;
    const uint64_t minute = dayMinute >> 16;
    return ((day + 109207) * 1440 + minute) * 600000000ull;
}

unsigned OsTimeFormatFlagsFromPattern(const char* pattern)
{
    ASSERT(pattern);
    unsigned flags = 0;
    // The search ignores case, so "HH:mm:ss" gives leading zero and 24-hour, while "h:mm:ss tt"
    // gives the AM/PM marker alone.
    if (StrStrIA(pattern, "hh"))
        flags |= OS_TIME_FORMAT_LEADING_ZERO;
    if (StrChrA(pattern, 'H'))
        flags |= OS_TIME_FORMAT_24_HOUR;
    else if (StrChrA(pattern, 't'))
        flags |= OS_TIME_FORMAT_AM_PM;
    return flags;
}

void OsTimePatternFromStrftime(char* pattern, unsigned chars, const char* format)
{
    ASSERT(pattern && chars && format);
    pattern[0] = 0;
    for (const char* p = format; *p; ++p) {
        const char* piece = nullptr;
        // Taken before p moves on, so this holds an ordinary character, or a lone "%" at the end
        // of the format.
        char literal[2] = {*p, 0};
        if (*p == '%' && p[1]) {
            switch (*++p) {
                case 'H':
                    piece = "HH";
                    break;
                case 'k':
                    piece = "H";
                    break;
                case 'I':
                    piece = "hh";
                    break;
                case 'l':
                    piece = "h";
                    break;
                case 'M':
                    piece = "mm";
                    break;
                case 'S':
                    piece = "ss";
                    break;
                case 'p':
                case 'P':
                    piece = "tt";
                    break;
                case 'T':
                    piece = "HH:mm:ss";
                    break;
                case 'R':
                    piece = "HH:mm";
                    break;
                case 'r':
                    piece = "hh:mm:ss tt";
                    break;
                case '%':
                    piece = "%";
                    break;
                default:
                    // A conversion not listed keeps its letter and loses the percent sign.
                    literal[0] = *p;
                    piece = literal;
                    break;
            }
        } else {
            piece = literal;
        }
        StrCatA(pattern, piece, chars);
    }
}

unsigned OsGetTimeFormatFlags()
{
    char pattern[80];
    // A separate locale object reads the user's setting from the environment and leaves the
    // program's own locale unchanged.
    locale_t locale = newlocale(LC_TIME_MASK, "", locale_t(0));
    if (!locale)
        locale = newlocale(LC_TIME_MASK, "C", locale_t(0));
    // The format string belongs to the locale object, so it must be converted before freelocale. A
    // locale whose format is "%r" becomes "hh:mm:ss tt" and ends as leading zero plus AM/PM.
    OsTimePatternFromStrftime(pattern, sizeof(pattern),
                              locale ? nl_langinfo_l(T_FMT, locale) : "%H:%M:%S");
    if (locale)
        freelocale(locale);
    return OsTimeFormatFlagsFromPattern(pattern);
}

uint64_t OsPerfCounterGet()
{
    return ExeTimeGetCounter();
}

uint64_t OsPerfCounterToUs(uint64_t ticks)
{
    return TicksToUnits(ticks, 1000000);
}

uint64_t OsPerfCounterToMs(uint64_t ticks)
{
    return TicksToUnits(ticks, 1000);
}
