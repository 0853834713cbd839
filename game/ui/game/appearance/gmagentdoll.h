// The agent doll: one agent as a small figure wearing its equipment (the
// character doll renderer as child 1), with an optional animated band that
// shows while it is highlighted, selection and highlight borders, a name
// tooltip, and drop targets for an item to equip and for gold. The hero
// roster and other windows create it.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles.
const uint32_t AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000; // the renderer's background
const uint32_t AGENT_DOLL_STYLE_HIGHLIGHT = 0x2000;         // a highlight as child 0
const uint32_t AGENT_DOLL_STYLE_TOOLTIP = 0x4000;           // the agent's name as tooltip

// Children.
const uint32_t AGENT_DOLL_CHILD_HIGHLIGHT = 0;
const uint32_t AGENT_DOLL_CHILD_RENDERER = 1;
const uint32_t AGENT_DOLL_CHILD_BORDERS = 2;

// Messages 70 to 83 are the renderer's; the doll's own start here.
const uint32_t DOLL_MSG_EX = 84;
enum : uint32_t
{
    AGENT_DOLL_MSG_SET_AGENT = 84,        // msg: the agent id as a value
    AGENT_DOLL_MSG_SET_BACKGROUND = 85,   // msg: const GmDollColor* (style 0x1000)
    AGENT_DOLL_MSG_SELECT_BORDER = 86,    // msg: the flag as a value
    AGENT_DOLL_MSG_HIGHLIGHT_BORDER = 87, // msg: the flag as a value
    AGENT_DOLL_MSG_ROTATE = 88,           // msg: const GmDollRotate*
    AGENT_DOLL_MSG_SET_CAPE = 89,         // msg: const GmDollOverride* or null
    AGENT_DOLL_MSG_VIEW = 90,             // msg: const AgentDollView*
    AGENT_DOLL_MSG_GET_AGENT = 91,        // out: uint32_t, the doll's agent
    AGENT_DOLL_MSG_GET_BACKGROUND = 92,   // out: GmDollColor, the colour last set
    AGENT_DOLL_MSG_SHOW_LOOK = 93,        // msg: const AgentDollLook*; a doll without an agent
};
// Notifications to the parent: a click on the figure (value: the mouse
// record) and the pointer entering or leaving it (value: non-zero inside).
const uint32_t AGENT_DOLL_NOTIFY_CLICKED = 8;
const uint32_t AGENT_DOLL_NOTIFY_HOVER = 9;

// A stored look: a player appearance and five pieces, each {piece | dye
// kind << 16} with its dye, as the character client keeps them for an
// agent or a hero.
const unsigned AGENT_DOLL_LOOK_PIECES = 5;
struct AgentDollLook
{
    uint32_t appearance;
    const uint32_t* pieces; // AGENT_DOLL_LOOK_PIECES words, or null
    const uint32_t* dyes;   // as many dyes, or null
};

struct AgentDollView
{
    uint32_t kind;
    uint32_t flag;
};

// Drop results the doll answers while something is dragged over it.
const int32_t AGENT_DOLL_DROP_GOLD = 5;
const int32_t AGENT_DOLL_DROP_EQUIP = 6;
// The record of GM_MSG_ITEM_ON_AGENT (gmmsg.h) that a doll broadcasts when an
// item is dropped on it to be equipped: {item, agent}.
struct AgentDollEquipRec
{
    uint32_t item;
    uint32_t agent;
};

// Border overlay messages.
const uint32_t AGENT_DOLL_BORDER_MSG_SELECT = 70;
const uint32_t AGENT_DOLL_BORDER_MSG_HIGHLIGHT = 71;

int32_t AgentDollProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AgentDollOverlayProc(const FrameMsgHdr* hdr, void* msg, void* out);
void AgentDollSetAgent(uint32_t frameId, uint32_t agent);
// The doll's agent (0 none or for a frame that is no doll).
uint32_t AgentDollGetAgent(uint32_t frameId);
// Shows a look on a doll that has no agent (a hero that is not in the
// world): its nine equipment slots cleared, then the appearance and pieces.
void AgentDollShowLook(uint32_t frameId, uint32_t appearance, const uint32_t* pieces,
                       const uint32_t* dyes);
