// The seconds counter of the screens.
#include "game/ui/uitimer.h"

#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"

#include <cstdlib>

void UiTimerSet(UiTimer* timer, int32_t seconds)
{
    timer->value = float(seconds);
}

void UiTimerAdvance(UiTimer* timer, float dt, bool* changed)
{
    // The whole second is compared before and after the step: from 59.9 a dt of 0.2 gives 59 and
    // then 60, so changed is true.
    const int32_t old = UiTimerGetSeconds(*timer);
    timer->value += dt;
    *changed = UiTimerGetSeconds(*timer) != old;
}

int32_t UiTimerGetSeconds(const UiTimer& timer)
{
    return MathFloorToInt(timer.value);
}

const char16_t* UiTimerFormat(const UiTimer& timer)
{
    // Rounding down happens before the sign is dropped, so a countdown at -4.5 becomes -5 and
    // reads 00 and 05.
    const int32_t seconds = std::abs(UiTimerGetSeconds(timer));
    char16_t minutes[6];
    char16_t secs[3];
    StrPrintf(minutes, 6, u"%02i", int(seconds / 60));
    StrPrintf(secs, 3, u"%02i", int(seconds % 60));
    return TextEncode(UI_TIMER_TEXT, TEXT_PARAM_LITERAL_1, minutes, TEXT_PARAM_LITERAL_2, secs,
                      TEXT_PARAM_END);
}
