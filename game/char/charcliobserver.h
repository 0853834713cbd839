// The observer's team ranking: while the local client watches a match it
// follows a focus (an agent or a map marker) and ranks the teams present by
// how much of their activity is near it, every 5 seconds and whenever the
// focus changes. UI 0x1000010c {count, team tokens, most interesting first}.
#pragma once

#include <cstdint>

const uint32_t CHAR_OBSERVER_PERIOD_MS = 5000;
const uint32_t PT_UI_MSG_OBSERVED_TEAMS = 0x1000010C;

// Recomputes the ranking now (nothing without a focus).
void CharCliObserverRank();
uint32_t CharCliObserverGetFocusAgent();
uint32_t CharCliObserverGetFocusMarker();
// The teams seen so far, in token order.
unsigned CharCliObserverGetTeams(uint32_t* tokens, unsigned max);
// Whether the 5-second recomputation is armed, and its target time.
bool CharCliObserverIsArmed(uint32_t* targetMs);
