// The ideograph classes. The program carries no per-ideograph
// classification: every ideograph has the neutral class.
#include "base/services/charcjk.h"

uint8_t CharCjkClass(char16_t ch)
{
    if (ch < CHAR_CJK_FIRST || ch > CHAR_CJK_LAST)
        return 0;
    return CHAR_CJK_CLASS_NEUTRAL;
}
