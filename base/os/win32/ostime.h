// System time as dates, the user's time format, the performance counter in
// microseconds and milliseconds, and the packed day-and-minute time of
// network records.
//
// System time: 100-nanosecond units since 1601-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

// A broken-down date, seven 32-bit integers in this order.
struct OsDate
{
    int32_t year;
    int32_t month;     // 1-12
    int32_t day;       // 1-31
    int32_t dayOfWeek; // 0 Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// The date of a system time in UTC, and in the user's local time.
void OsTimeToDate(uint64_t time, OsDate* desc);
void OsTimeToLocalDate(uint64_t time, OsDate* desc);
// The system time of a UTC date (the day of the week is ignored); 0 when the
// date is not valid (years 1601 to 30827, each field in its range).
uint64_t OsTimeFromDate(const OsDate* desc);

// Packed day-and-minute time: the day number since 1900-01-01 in the low 16
// bits, the minute of the day in the high 16 bits.
uint64_t TimeFromDayMinute(uint32_t dayMinute);

// Time-format flags.
const unsigned OS_TIME_FORMAT_24_HOUR = 0x1;
const unsigned OS_TIME_FORMAT_AM_PM = 0x2;
const unsigned OS_TIME_FORMAT_LEADING_ZERO = 0x4;

// The flags of the user's time format (the LC_TIME locale).
unsigned OsGetTimeFormatFlags();
// The flags of a time pattern in the system's pattern language ("HH:mm:ss",
// "h:mm:ss tt"): leading zero when it holds "hh" in any case; 24-hour when
// it holds "H", else the marker when it holds "t".
unsigned OsTimeFormatFlagsFromPattern(const char* pattern);
// Converts a strftime time format (%H %k %I %l %M %S %p %P %T %R %r) into
// that pattern language; other text is copied.
void OsTimePatternFromStrftime(char* pattern, unsigned chars, const char* format);

// The performance counter, and counts turned into microseconds and
// milliseconds (the full 64-bit quotient, without overflow in between).
uint64_t OsPerfCounterGet();
uint64_t OsPerfCounterToUs(uint64_t ticks);
uint64_t OsPerfCounterToMs(uint64_t ticks);
