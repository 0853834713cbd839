// The game-UI context: what the game view's windows keep from one map to the
// next while the player stays logged in to the same account (hero commander
// slots, the map window's zoom, the deck builder's states, the battle
// guide's choices, the party search tab), and the lifetime of the contexts of
// the windows that keep their own (tournaments, guild, help guide, observer,
// person list). One per client context: created with the UI context,
// destroyed with it, and reset when another account logs in.
#pragma once

#include "base/rtl/array.h"
#include "game/ui/game/gmapi.h"

#include <cstdint>

// The heroes a player commands at most, each through its own slot.
const unsigned GM_HERO_SLOTS = 7;
// Tabs of the party search.
const uint32_t GM_PARTY_SEARCH_LISTS = 3;

// A hero commander slot's owner (hero commander registry, gmhero.h).
struct GmHeroCommander
{
    uint32_t rosterIndex; // among the local player's heroes of the party; ~0u unknown
    uint32_t slotIndex;   // 0..GM_HERO_SLOTS - 1
    uint32_t heroId;      // sort key
};

struct GmContext
{
    uint32_t ownDeckState;
    uint32_t heroDeckStates[GM_HERO_SLOTS];    // in the character client's hero order
    TArray<GmHeroCommander> commanders;        // sorted ascending by hero id
    uint32_t heroCommanderSlot[GM_HERO_SLOTS]; // hero id per slot; 0 free
    float mapZoom;                             // the map window keeps it within 1.0 ... 3.5
    uint32_t battleType;                       // the battle guide's party battle type
    TArray<char16_t> guideNameType15;          // zero-terminated
    TArray<char16_t> guideNameType4;           // zero-terminated
    uint32_t partySearchTab;                   // < GM_PARTY_SEARCH_LISTS
};

void GmContextCreate();
void GmContextDestroy();
// Forgets what belonged to the previous account (the windows' contexts too).
void GmContextReset();
// Asserts that the context exists.
GmContext* GmContextGet();
// Whether the context exists (for code that may run before the UI starts).
bool GmContextExists();

// The camera's program-wide settings as the game-UI API stored them: the
// field of view in radians (75 degrees until set) and the rotation speed
// (1 until set; at least 0.001).
float GmCamGetFov();
float GmCamGetRotationSpeed();
