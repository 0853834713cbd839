// Agent-driven music: nothing plays until the agent music module exists.
#pragma once

#include <cstdint>

inline void AvMusicInit() {}
inline void AvMusicShutdown() {}
inline void AvMusicUpdate(float) {}
inline void AvMusicSelectTheme(uint32_t, uint32_t) {}
// A blow between the player's side and another: the combat music goes on.
inline void AvMusicResetCombatClock() {}
