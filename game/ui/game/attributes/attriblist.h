// The attribute list of one agent (the player's character or a hero): a
// row per attribute with the buttons that lower and raise its rank, the
// rank and the name, each with a tooltip that explains it.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charcliattrib.h"

#include <cstdint>

// List message 70: show the attributes of the agent (msg: the agent id).
const uint32_t ATTRIB_LIST_MSG_SET_AGENT = 70;
// List style: no game tooltip subclass.
const uint32_t ATTRIB_LIST_STYLE_NO_TIPS = 0x1000;
// The list's scrolling view is its child 0; the rows are coded by attribute.
const uint32_t ATTRIB_LIST_CHILD_VIEW = 0;

// Children of a row.
enum : uint32_t
{
    ATTRIB_ROW_CHILD_DEC = 0,
    ATTRIB_ROW_CHILD_INC = 1,
    ATTRIB_ROW_CHILD_LEVEL = 2,
    ATTRIB_ROW_CHILD_NAME = 3,
};

// The rank's colours against the base rank, and the button captions'.
const uint32_t ATTRIB_RANK_COLOR_BELOW = 0xFFE65046;
const uint32_t ATTRIB_RANK_COLOR_ABOVE = 0xFF4BB3F6;

int32_t AttribListProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The rows' scrolling list (0 without one).
uint32_t AttribListGetRows(uint32_t list);

// What a button shows: whether it is shown and enabled, and its caption.
enum : unsigned
{
    ATTRIB_BUTTON_DECREASE = 0,
    ATTRIB_BUTTON_INCREASE = 1,
};
struct AttribButtonView
{
    bool shown;
    bool enabled;
    uint32_t caption;
};
// The map the agent stands on, as the buttons see it.
struct AttribButtonMap
{
    bool explorable; // an explorable area, not an outpost
    bool stateBit0;  // the mission client's state bit 0 (lowering allowed)
    bool noRaise;    // the map's mission row carries flag 0x40000
};
AttribButtonView AttribButtonEvaluate(unsigned direction, const CharCliAttrib* entry,
                                      uint32_t points, const AttribButtonMap& map);
// The map the player is on.
AttribButtonMap AttribButtonCurrentMap();
// The rank's colour.
uint32_t AttribRankColor(const CharCliAttrib& entry);
