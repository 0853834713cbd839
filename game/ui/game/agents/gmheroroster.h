// The hero roster: a row of agent dolls, the player's character and the
// player's own heroes of the party, padded with empty places to eight. One
// selection is shared by every roster on screen and announced, so that
// windows showing one hero's data follow it. Also the small agent doll the
// roster and the commanders show (gmagentdoll.h).
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/appearance/gmagentdoll.h"

#include <cstdint>


// Roster children: dolls of agents at this code + agent id, placeholders
// at 0..7.
const uint32_t CHILD_DOLL_AGENT_FIRST = 0x1000000;
const uint32_t CHILD_DOLL_AGENT_TERM = 0x2000000;
const unsigned POSSE_ROSTER_ENTRIES = 8;
const uint32_t POSSE_COLOR_AGENT = 0xff100060, POSSE_COLOR_SELECTED = 0xfff0d050,
               POSSE_COLOR_EMPTY = 0xff000000;
// Roster messages: the selected agent (out: uint32_t*), select an agent
// (msg: const uint32_t*).
const uint32_t POSSE_ROSTER_MSG_GET_SELECTED = 70;
const uint32_t POSSE_ROSTER_MSG_SELECT = 71;
// The roster tells its parent of a new selection (param: the agent).
const uint32_t POSSE_ROSTER_NOTIFY_SELECTED = 6;
// UI message: the shared selection changed (heroes added and removed and
// the party come by the party client's messages).
const uint32_t POSSE_UI_MSG_SELECTION = 0x100001b0;
int32_t PosseRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The doll edge and the roster width for a width and a number of entries.
struct PosseRosterSize
{
    float doll;
    float width;
};
PosseRosterSize PosseRosterMeasure(float width, unsigned entries);

// The character action menu: a button that opens a pop-up list of up to
// six actions for a named character (friends list entries).
const unsigned CHAR_ACTIONS = 6;
const unsigned CHAR_ACTION_NAME_CHARS = 20;
// The button it is built on reads the create parameter as its coded
// caption: the record starts with an empty one (no caption), so that the
// button never reads the action mask and the name as text.
struct CharActionCreate
{
    char16_t caption = 0;
    uint32_t actionMask; // bits 0..5
    char16_t name[CHAR_ACTION_NAME_CHARS + 1];
};
// The parent learns the chosen action (param).
const uint32_t CHAR_ACTION_NOTIFY_CHOSEN = 9;
const uint32_t CHAR_ACTION_CHILD_MENU = 0;
// An entry chooses itself as by a click.
const uint32_t CHAR_ACTION_ENTRY_MSG_CHOOSE = 71;
int32_t CharActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CharActionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
