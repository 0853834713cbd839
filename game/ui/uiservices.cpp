// The player's preference flags as the controls read them.
#include "game/ui/uiservices.h"

namespace {

UiPrefFlagFunc s_prefFlagFunc;

} // namespace

void UiSetPrefFlagFunc(UiPrefFlagFunc func)
{
    s_prefFlagFunc = func;
}

int UiPrefGetFlag(unsigned pref)
{
    return s_prefFlagFunc ? s_prefFlagFunc(pref) : 0;
}
