// The match overlay of game maps with competing teams: until the match HUD
// has its own module, a titled stand-in frame over the game view.
#pragma once

#include <cstdint>

// Child code of the overlay (not one of the directly mapped HUD codes).
const uint32_t GM_CONTROL_MATCH = 271;

// Creates the overlay when the map has one (a game map with teams); the
// frame, or 0.
uint32_t GmMatchCreate(uint32_t view);
