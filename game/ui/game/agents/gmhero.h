// The hero commander registry: which of the seven commander slots belongs to
// which of the player's heroes, and each hero's place among the player's
// heroes of the party, so that a commander window, its saved placement and
// its keys stay with one hero while heroes join and leave. Kept in the
// game-UI context; driven by the game view's party messages.
#pragma once

#include "game/ui/game/gmcontext.h"

#include <cstdint>

// Broadcast with the hero's agent id when its roster index moved down.
const uint32_t GM_UI_MSG_HERO_ROSTER_MOVED = 0x10000184;
// Window preferences of the commander windows: slots 0..2, then 3..6.
const uint32_t GM_PREF_WINDOW_HERO_COMMANDER_A = 51;
const uint32_t GM_PREF_WINDOW_HERO_COMMANDER_B = 91;

// The hero's record, or null.
GmHeroCommander* HeroCommanderGetSlot(uint32_t heroId);
// The record of the slot's hero; null for a free slot or one out of range.
GmHeroCommander* HeroCommanderGetSlotRecord(uint32_t slot);
// The record of the next occupied slot at or after *index, moving the index
// past it; null when no slot is left.
GmHeroCommander* HeroCommanderEnum(unsigned* index);
// Gives the hero a slot (the lowest free one) and its place in the party.
// A hero missing from the party or one too many gets none (logged): null.
GmHeroCommander* HeroCommanderAddHero(uint32_t heroId);
// Frees the hero's slot; the later heroes move up one place.
void HeroCommanderRemoveHero(uint32_t heroId);
// Makes the slots match the party's hero list.
void HeroCommanderRefresh();
