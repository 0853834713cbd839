// The experience bar ("LevelProgress", child 79 of the game view): how far
// the controlled character is between its level and the next, the level in
// its tooltip, and a dismissable hint button beside it while its preference
// flag is on (a new level turns it on again). A click selects the own
// character; with the call key held it is also announced to the party.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children.
enum : uint32_t
{
    GM_LEVEL_CHILD_TIP = 0,
    GM_LEVEL_CHILD_BAR = 1,
};
// Preference flag of the hint button, which the character client's
// CHAR_UI_MSG_ATTRIB_POINTS clears once the controlled character has no
// attribute points left.
const unsigned GM_LEVEL_PREF_TIP = 49;
// The bar tells the game view that the hint button was pressed (the view
// opens the deck builder).
const uint32_t GM_LEVEL_NOTIFY_TIP = 6;
// Coded texts: the tooltip {level}, the hint button.
const uint32_t GM_LEVEL_TEXT_TOOLTIP = 821;
const uint32_t GM_LEVEL_TEXT_TIP = 822;

int32_t LevelProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The bar's value and maximum for an experience and its level's range
// (start, next): 1 of 1 outside it.
void GmLevelProgress(uint32_t xp, uint32_t start, uint32_t next, uint32_t* value, uint32_t* max);
// The size the bar asks for: the long side stays, the short one at most
// 0.08 of it and at least 4.
void GmLevelMeasure(float width, float height, float* outWidth, float* outHeight);
