// Party search, the minion roster and the battle guide: the search window
// ("PartySearch") with its party list by category, the hero and henchman
// lists and the own advertisement's description; the window of the party's
// team agents ("PartyMinions"); the battle guide of the battle outposts
// ("PartyBattle").
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/party/ptutil.h"

#include <cstdint>

// The search window's lists (its pages).
enum : uint32_t
{
    PT_SEARCH_LIST_PARTIES = 0,
    PT_SEARCH_LIST_HEROES = 1,
    PT_SEARCH_LIST_HENCHMEN = 2,
    PT_SEARCH_LISTS = 3,
};
// Children of the search window.
enum : uint32_t
{
    PT_SEARCH_CHILD_ACCEPT = 0,
    PT_SEARCH_CHILD_ADD_HERO = 1,
    PT_SEARCH_CHILD_ADD_HENCHMAN = 2,
    PT_SEARCH_CHILD_DECLINE = 3,
    PT_SEARCH_CHILD_CLOSE = 4,
    PT_SEARCH_CHILD_JOIN = 5,
    PT_SEARCH_CHILD_REMOVE = 6,
    PT_SEARCH_CHILD_WITHDRAW = 7,
    PT_SEARCH_CHILD_WHISPER = 8,
    PT_SEARCH_CHILD_LEADER_NAME = 9,
    PT_SEARCH_CHILD_OTHER_DISTRICTS = 10,
    PT_SEARCH_CHILD_ADVERTISE = 11,
    PT_SEARCH_CHILD_DESCRIPTION = 12,
    PT_SEARCH_CHILD_PAGES = 13,
    PT_SEARCH_CHILD_STATUS = 14,
};
const unsigned PT_SEARCH_BUTTONS = 9;
// The preference flag of the "other districts" box: the list shows the
// parties of the other districts too.
const unsigned PT_SEARCH_PREF_OTHER_DISTRICTS = 43;
// The button mask bit of each button child, in bit order.
extern const uint32_t PT_SEARCH_BUTTON_CHILD[PT_SEARCH_BUTTONS];
// Control messages of the search window.
const uint32_t PT_SEARCH_MSG_GET_MASKS = 70; // out: uint32_t[2] {shown, enabled}
const uint32_t PT_SEARCH_MSG_GET_SELECTION = 71; // out: uint32_t[PT_SEARCH_LISTS + 1] {.., active}

// Pages: 70 the selection (out uint32_t), 71 the own party size (value), 72
// refresh the sections (party list).
enum : uint32_t
{
    PT_SEARCH_PAGE_MSG_SELECTION = 70,
    PT_SEARCH_PAGE_MSG_OWN_SIZE = 71,
    PT_SEARCH_PAGE_MSG_REFRESH = 72,
};
const uint32_t PT_SEARCH_NOTIFY_ACTIVATED = 6;
const uint32_t PT_SEARCH_NOTIFY_SELECTED = 7;

// Party list children.
enum : uint32_t
{
    PT_SEARCH_LIST_CHILD_HEADER = 0,
    PT_SEARCH_LIST_CHILD_VIEW = 1,
};

// Category section messages and children.
enum : uint32_t
{
    PT_CATEGORY_MSG_ADD = 70,
    PT_CATEGORY_MSG_ADD_QUIET = 71,
    PT_CATEGORY_MSG_MARK_OWN = 72,
    PT_CATEGORY_MSG_OWN_SIZE = 73,
    PT_CATEGORY_MSG_SORT = 74,
    PT_CATEGORY_MSG_COUNT = 75,
    PT_CATEGORY_MSG_REMOVE = 76,
    PT_CATEGORY_MSG_SELECT_FIRST = 77,
    PT_CATEGORY_MSG_REQUEST = 78,
    PT_CATEGORY_MSG_SELECT = 79,
    PT_CATEGORY_MSG_REFRESH_ALL = 80,
    PT_CATEGORY_MSG_FILTER = 81,
    PT_CATEGORY_MSG_UPDATE = 82,
    PT_CATEGORY_MSG_GET_TITLE = 83, // out: the coded title (TArray-free: const char16_t**)
    PT_CATEGORY_MSG_GET_TOTAL = 84, // out: uint32_t
};
enum : uint32_t
{
    PT_CATEGORY_CHILD_HEADER = 0,
    PT_CATEGORY_CHILD_LIST = 1,
};
// The request record of message 78 and of the entries' message 75.
struct PtSearchRequestRec
{
    uint32_t searchId;
    uint32_t unused;
    uint32_t value;
    uint32_t mask;
};
// The update record of message 82.
struct PtSearchUpdateRec
{
    uint32_t searchId;
    uint32_t bits;
};

// Search party entry messages, styles and children.
enum : uint32_t
{
    PT_SEARCH_ENTRY_MSG_DESELECT = 70,
    PT_SEARCH_ENTRY_MSG_SELECT = 71,
    PT_SEARCH_ENTRY_MSG_SIZE = 72,
    PT_SEARCH_ENTRY_MSG_SET_UNAVAILABLE = 73, // hero and henchman entries
    PT_SEARCH_ENTRY_MSG_REFRESH = 74,
    PT_SEARCH_ENTRY_MSG_REQUEST = 75,
    PT_SEARCH_ENTRY_MSG_PARTIAL = 76,
    PT_SEARCH_ENTRY_MSG_GET_STATE = 77, // out: uint32_t[2] {request flags, selection bits}
};
// Notifications of every entry to its list: a left press and a double
// click (param: the entry's code).
const uint32_t PT_SEARCH_ENTRY_NOTIFY_PRESS = 7;
const uint32_t PT_SEARCH_ENTRY_NOTIFY_DOUBLE = 8;
const uint32_t PT_SEARCH_ENTRY_STYLE_TIP = 0x1000;
const uint32_t PT_SEARCH_REQUEST_IN = 0x1;
const uint32_t PT_SEARCH_REQUEST_OUT = 0x2;
enum : uint32_t
{
    PT_SEARCH_ENTRY_CHILD_IMAGE = 0,
    PT_SEARCH_ENTRY_CHILD_NAME = 1,
    PT_SEARCH_ENTRY_CHILD_REQUEST = 2,
    PT_SEARCH_ENTRY_CHILD_SIZE = 3,
    PT_SEARCH_ENTRY_CHILD_DISTRICT = 4,
    PT_SEARCH_ENTRY_CHILD_MESSAGE = 5,
    PT_SEARCH_ENTRY_CHILD_HIGHLIGHT = 6,
};
enum : uint32_t
{
    PT_MEMBER_ENTRY_CHILD_NAME = 0,
    PT_MEMBER_ENTRY_CHILD_IN_PARTY = 1,
    PT_MEMBER_ENTRY_CHILD_HIGHLIGHT = 2,
};
const uint32_t PT_MEMBER_ENTRY_FLAG_IN_PARTY = 0x1;
const uint32_t PT_MEMBER_ENTRY_FLAG_SELECTED = 0x2;

// Description control messages and children.
enum : uint32_t
{
    PT_DESC_MSG_GET_TEXT = 70, // msg: max chars; out: char16_t buffer
    PT_DESC_MSG_GET_LENGTH = 71,
    PT_DESC_MSG_GET_CATEGORY = 72,
    PT_DESC_MSG_REREAD = 73, // msg: the clear flag
};
enum : uint32_t
{
    PT_DESC_CHILD_EDIT = 0,
    PT_DESC_CHILD_CATEGORY = 1,
};
const uint32_t PT_DESC_NOTIFY_ENTER = 6;    // Enter in the edit box
const uint32_t PT_DESC_NOTIFY_CATEGORY = 7; // param: the category picked
const unsigned PT_SEARCH_DESC_CHARS = 32;

// The search party entry's coded texts, for its tests and its tooltip form.
const char16_t* PtSearchSizeText(uint32_t searchId, bool tipForm);
const char16_t* PtSearchDistrictText(uint32_t searchId, bool tipForm);
const char16_t* PtSearchMessageText(uint32_t searchId, bool tipForm);
// Whether the category filter hides the party.
bool PtSearchIsFiltered(uint32_t searchId);
// The parties fit: the own size plus the party's member count within the
// map's party limit.
bool PtSearchPartiesFit(unsigned ownSize, uint32_t searchId);

// Minion roster: children, messages.
enum : uint32_t
{
    PT_MINION_CHILD_LIST_1 = 1,
    PT_MINION_CHILD_LIST_2 = 2,
    PT_MINION_CHILD_HEADER_1 = 4,
    PT_MINION_CHILD_HEADER_2 = 5,
};
enum : uint32_t
{
    PT_MINION_MSG_SELECTION = 70, // out: uint32_t[3]
    PT_MINION_MSG_TAKE_CHANGED = 71,
};
const uint32_t PT_MINION_STYLE_SHOWN_ONLY = 0x1000;
const uint32_t PT_MINION_STYLE_NO_CHILDREN = 0x8000;
// A close request, for the owner to answer; param: the veto word.
const uint32_t PT_MINION_NOTIFY_CLOSE = 6;

// Battle guide children.
enum : uint32_t
{
    PT_BATTLE_CHILD_ENTER = 0,
    PT_BATTLE_CHILD_LEAVE = 1,
    PT_BATTLE_CHILD_TOURNAMENT = 2,
    PT_BATTLE_CHILD_CONFIRM = 3,
    PT_BATTLE_CHILD_NAME = 4,
    PT_BATTLE_CHILD_LIST = 5,
    PT_BATTLE_CHILD_NAME_TEXT = 6,
};
const uint32_t PT_BATTLE_TYPE_NONE = 11;
// Notifications of a battle entry to its list: a left click selects it, a
// double click then enters it too.
const uint32_t PT_BATTLE_ENTRY_NOTIFY_SELECT = 7;
const uint32_t PT_BATTLE_ENTRY_NOTIFY_ENTER = 8;
// The sort code of a battle type (0 with a warning for a type without one).
uint32_t PtBattleSortCode(uint32_t type);
// The title and description text ids of a battle type in an outpost of the
// map type (4 or 15); false when the type is not shown there.
bool PtBattleTexts(uint32_t type, uint32_t mapType, uint32_t* title, uint32_t* desc);

int32_t PartySearchProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchPartyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchHeroListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchHenchmanListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchHeroProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchHenchmanProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartySearchDescProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyMinionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyMinionRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyBattleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyBattleEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
