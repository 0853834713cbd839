// The agent views' suspension and preferences.
#include "game/agentview/avui.h"

#include "base/rtl/rtllog.h"

namespace {

const unsigned AVUI_PREFS = 1;
int s_suspended;
uint32_t s_prefs[AVUI_PREFS];

} // namespace

void AvSuspend()
{
    ++s_suspended;
}

void AvResume()
{
    if (s_suspended > 0)
        --s_suspended;
}

bool AvIsSuspended()
{
    return s_suspended > 0;
}

void AvResetAll() {}

void AvClearAll() {}

void AvSetPref(unsigned pref, uint32_t value)
{
    if (pref >= AVUI_PREFS) {
        LogMsg(1, "Agent view preference %u unknown", pref);
        return;
    }
    s_prefs[pref] = value;
}

uint32_t AvGetPref(unsigned pref)
{
    return pref < AVUI_PREFS ? s_prefs[pref] : 0;
}
