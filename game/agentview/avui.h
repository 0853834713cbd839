// What the UI asks of the agent views: suspending them while the interface
// is hidden, resetting and clearing them with the map, and the shadow
// preference.
#pragma once

#include <cstdint>

void AvSuspend();
void AvResume();
bool AvIsSuspended();
void AvResetAll();
void AvClearAll();
// Preference 0: shadow quality.
void AvSetPref(unsigned pref, uint32_t value);
uint32_t AvGetPref(unsigned pref);
