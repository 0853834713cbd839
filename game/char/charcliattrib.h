// The character client's attributes: per character the ranks the server
// reports, the points available, a second summary value and the attributes
// shown for it, with the player's raises and lowerings applied at once as
// predictions until the server acknowledges them.
#pragma once

#include <cstdint>

// Raise cost of an attribute that cannot be raised.
const int32_t CHAR_ATTRIB_NO_RAISE = -1;

// UI messages.
const uint32_t CHAR_UI_MSG_ATTRIB_HIDDEN = 0x1000002d; // CharCliAttribUiValue {agent, attribute}
const uint32_t CHAR_UI_MSG_ATTRIB_POINTS = 0x1000002e; // CharCliAttribUiValue {agent, points}
const uint32_t CHAR_UI_MSG_ATTRIB_LEVEL = 0x1000002f;  // CharCliAttribUiValue {agent, value}
const uint32_t CHAR_UI_MSG_ATTRIB_ENTRY = 0x10000030;  // CharCliAttribUiEntry

// One attribute of a character.
struct CharCliAttrib
{
    uint32_t attrib;
    uint32_t baseValue; // ranks bought
    uint32_t level;     // the rank with bonuses
    uint32_t refund;    // points lowering one rank gives back
    int32_t raiseCost;  // points raising one rank takes; CHAR_ATTRIB_NO_RAISE
};

struct CharCliAttribUiValue
{
    uint32_t agent;
    uint32_t value;
};

struct CharCliAttribUiEntry
{
    uint32_t agent;
    const CharCliAttrib* entry;
};

// Queries: null or 0 for a character the server gave no attributes; an
// attribute of 51 or more is a broken contract.
// The next shown attribute in list order (start *cursor at 0), null at the
// end.
const CharCliAttrib* CharCliAttribEnumShown(uint32_t agent, unsigned* cursor);
const CharCliAttrib* CharCliAttribGet(uint32_t agent, unsigned attrib);
uint32_t CharCliAttribGetPointsAvail(uint32_t agent);
uint32_t CharCliAttribGetLevel(uint32_t agent);

// Requests: raise or lower one rank (nothing when it is not possible), and
// set all at once (at most 16 pairs are sent; no local change).
void CharCliAttribIncrease(uint32_t agent, unsigned attrib);
void CharCliAttribDecrease(uint32_t agent, unsigned attrib);
void CharCliAttribSetAll(uint32_t agent, unsigned count, const uint32_t* attributes,
                         const uint32_t* values);
