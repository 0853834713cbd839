// Times and durations as coded strings: dates, numeric dates, clock times,
// h:mm:ss durations and elapsed-time texts. Times are 64-bit system times
// (100-nanosecond units since 1601); results live in the calling thread's
// text buffer.
#pragma once

#include <cstdint>

// ConstTimeFormatClockOpt flags.
const unsigned CONST_TIME_24_HOUR = 0x1;
const unsigned CONST_TIME_AM_PM = 0x2;
const unsigned CONST_TIME_TWO_DIGIT_HOUR = 0x4;
const unsigned CONST_TIME_UNCONVERTED = 0x8; // the time as is, not local time

struct ConstElapsed
{
    uint32_t timeUnit; // 0 second .. 6 year
    uint32_t count;
};

const char16_t* ConstTimeFormatDate(uint64_t time);
const char16_t* ConstTimeFormatDateNumeric(uint64_t time, bool flag);
const char16_t* ConstTimeFormatClockOpt(uint64_t time, unsigned flags);
const char16_t* ConstTimeFormatDuration(uint32_t seconds);
const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
const char16_t* ConstTimeFormatElapsedShort(const ConstElapsed& simpleElapsedDesc);
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
uint32_t ConstTimeGetMonthName(unsigned month, bool second);
uint32_t ConstTimeGetDayName(unsigned dayOfWeek);
