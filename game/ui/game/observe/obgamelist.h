// The observer browser's game list: a scrolling list of collapsible
// categories, each over the entries of its observable games, and a card
// below that shows the selected game (teams, tabards, the map, the running
// time).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

struct MissionCliObservedGame;

// Game list messages.
enum : uint32_t
{
    OB_GAME_LIST_MSG_ADD = 70,       // msg: const MissionCliObservedGame*
    OB_GAME_LIST_MSG_CLEAR = 71,     //
    OB_GAME_LIST_MSG_COLLECT = 72,   // msg: selection; out: std::vector<uint32_t>*
    OB_GAME_LIST_MSG_REMOVE = 73,    // msg: the game key
    OB_GAME_LIST_MSG_SELECTION = 74, // out: uint32_t, the selected key or 0
};
// Which categories a key collection looks at.
const uint32_t OB_KEYS_COLLAPSED = 1;
const uint32_t OB_KEYS_EXPANDED = 2;
const uint32_t OB_KEYS_ALL = 3;

// Notifications of the list to its parent.
const uint32_t OB_GAME_LIST_NOTIFY_TOGGLED = 6;   // a category was collapsed or expanded
const uint32_t OB_GAME_LIST_NOTIFY_ACTIVATED = 7; // an entry was double-clicked
const uint32_t OB_GAME_LIST_NOTIFY_SELECTED = 8;  // param: the key (0: none)

// Children of the list: the scrolling view over the categories, the card.
const uint32_t OB_GAME_LIST_CHILD_VIEW = 0;
const uint32_t OB_GAME_LIST_CHILD_CARD = 1;

// Children of a category: the header and the entry list.
const uint32_t OB_CATEGORY_CHILD_HEADER = 0;
const uint32_t OB_CATEGORY_CHILD_ENTRIES = 1;

// Children of the card.
enum : uint32_t
{
    OB_CARD_TEAM_1 = 0,
    OB_CARD_TEAM_2 = 1,
    OB_CARD_VERSUS = 2,
    OB_CARD_MISSION = 3,
    OB_CARD_TIME = 4,
    OB_CARD_TABARD_1 = 5,
    OB_CARD_TABARD_2 = 6,
    OB_CARD_PICTURE = 7,
};
// Card message: show a game by key (0 hides the card's children).
const uint32_t OB_CARD_MSG_SHOW = 71;

// Children of an entry.
enum : uint32_t
{
    OB_ENTRY_ICON = 0,
    OB_ENTRY_SELECT = 1,
    OB_ENTRY_EVENT = 2,
    OB_ENTRY_TITLE = 3,
};

// The game list's procedure and its parts.
int32_t ObGameListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ObGameEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ObGameCardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The category list inside the view (0 without one).
uint32_t ObGameListCategories(uint32_t list);

// The observe table's game with the key, or null.
const MissionCliObservedGame* ObGameFind(uint32_t key);
// The game's type and event index as the server sent them.
uint32_t ObGameType(const MissionCliObservedGame& game);
uint32_t ObGameEvent(const MissionCliObservedGame& game);
// A category's name (coded): the event's text for categories 10 to 12, the
// game type's name for the others.
const char16_t* ObGameCategoryName(uint32_t category, const MissionCliObservedGame& game);
// An entry's title (coded) and icon (OB_ENTRY_NO_ICON: none).
const char16_t* ObGameEntryTitle(const MissionCliObservedGame& game);
const int32_t OB_ENTRY_NO_ICON = -1;
int32_t ObGameEntryIcon(const MissionCliObservedGame& game);
