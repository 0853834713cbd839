// The seconds counter of the screens: counts upwards; a negative value is a
// countdown. Its text is minutes and seconds of the whole seconds.
#pragma once

#include <cstdint>

struct UiTimer
{
    float value;
};

void UiTimerSet(UiTimer* timer, int32_t seconds);
// Advances by dt seconds; changed tells whether the whole second changed.
void UiTimerAdvance(UiTimer* timer, float dt, bool* changed);
// The whole seconds (rounded down).
int32_t UiTimerGetSeconds(const UiTimer& timer);
// Coded text 1130 with the minutes and seconds of the whole seconds' magnitude
// ("%02i" each); the result lives in the thread's text buffer.
const uint32_t UI_TIMER_TEXT = 1130;
const char16_t* UiTimerFormat(const UiTimer& timer);
