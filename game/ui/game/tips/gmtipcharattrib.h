// The attribute tooltip: an attribute's name and description, its rank, or
// what lowering or raising it by one gives and costs.
#pragma once

#include "game/char/charcliattrib.h"
#include "game/ui/uitip.h"

#include <cstdint>

// The tooltip's sections.
enum : uint32_t
{
    GM_TIP_ATTRIB_ABOUT = 0, // name and description
    GM_TIP_ATTRIB_RANK = 1,
    GM_TIP_ATTRIB_LOWER = 2,
    GM_TIP_ATTRIB_RAISE = 3,
};

// The tooltip's text of the agent's attribute (below CHAR_ATTRIBS).
const char16_t* GmTipCharAttribText(uint32_t agent, unsigned attrib, uint32_t section);
// The same of an attribute's state, the agent's unspent points and whether
// the map forbids lowering (an explorable area while the mission client's
// state bit 0 is clear).
const char16_t* GmTipCharAttribCompose(const CharCliAttrib& entry, uint32_t points,
                                       bool lowerBlocked, uint32_t section);

// Sets the attribute tooltip on a frame.
void GmTipCharAttribSet(uint32_t frameId, uint32_t agent, unsigned attrib, uint32_t section,
                        float offset);
