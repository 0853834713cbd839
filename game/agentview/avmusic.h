// Agent-driven music: rates the threat around the camera once a second and
// switches the music engine between calm and combat.
#pragma once

#include <cstdint>

const uint32_t AV_MUSIC_THEMES = 23;

void AvMusicInit();
void AvMusicShutdown();
void AvMusicUpdate(float seconds);
// Sets the music state and track of a theme row (0..22); other rows are
// ignored. The value is not used.
void AvMusicSelectTheme(uint32_t theme, uint32_t value);
// A blow between the player's side and another: the combat clock restarts.
void AvMusicResetCombatClock();

// State for the tools and tests.
bool AvMusicInCombat();
float AvMusicGetThreat();
