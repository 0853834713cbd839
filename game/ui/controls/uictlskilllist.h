// The skill list shows skills of one character as entries in collapsible
// groups, with a sort menu and a view menu at its foot and, unless the frame
// has style 0x1000, a card of the selected skill. The owner fills it with
// entries {skill id, entry flags}; the list groups them by the grouping of
// the sort menu, orders groups and entries, keeps the groups' open states in
// the skill list context (uictlskillctx.h) and reports selection and drag
// requests to the owner. Grouping and view mode are preferences shared by
// every skill list.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlskillctx.h"

#include <cstdint>

int32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillListMenuProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The shared highlight for a hover and a selected state.
int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out);

const uint32_t GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;
// Group and entry frame style: the entries are never shown selected.
const uint32_t GM_CTL_SKILL_GROUP_STYLE_NO_SELECT = 0x1000;

struct GmCtlSkillEntry
{
    uint32_t skillId;
    uint32_t flags; // GM_CTL_SKILL_FLAG_* (uictlskillcard.h)
};

enum : uint32_t
{
    GM_CTL_SKILL_LIST_MSG_CLEAR = 70,
    GM_CTL_SKILL_LIST_MSG_ADD = 71,            // msg: const GmCtlSkillEntry*
    GM_CTL_SKILL_LIST_MSG_REMOVE = 72,         // msg: skill id
    GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73,       // out: uint32_t
    GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74,  // out: GmCtlSkillEntry
    GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT = 75, // msg: skill id; out: uint32_t
    GM_CTL_SKILL_LIST_MSG_SELECT = 76,         // msg: skill id
    GM_CTL_SKILL_LIST_MSG_SET_AGENT = 77,      // msg: agent id
    GM_CTL_SKILL_LIST_MSG_SET_FLAGS = 78,      // msg: flags
    GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79,  // msg: pref type 0 to 5
    GM_CTL_SKILL_LIST_MSG_SET_TEXT = 80,       // msg: coded text
};
enum : uint32_t
{
    GM_CTL_SKILL_LIST_CHILD_VIEW = 0,
    GM_CTL_SKILL_LIST_CHILD_OPTION_MENU = 1,
    GM_CTL_SKILL_LIST_CHILD_SORT_MENU = 2,
    GM_CTL_SKILL_LIST_CHILD_VIEW_MENU = 3,
    GM_CTL_SKILL_LIST_CHILD_CARD = 4,
    GM_CTL_SKILL_LIST_CHILD_TEXT = 5,
};
// Notifications to the owner.
const uint32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6;  // data: FramePoint*, preset 56 x 56
const uint32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW = 7; // data: uint32_t*, preset 0
const uint32_t GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8;  // param: const GmCtlSkillEntry*

// Preference values of the grouping and the view mode.
const unsigned GM_CTL_SKILL_LIST_PREF_SORT_METHOD = 17;
const unsigned GM_CTL_SKILL_LIST_PREF_VIEW_MODE = 18;
const uint32_t UI_MSG_SKILL_LIST_OPTION = 0x1000018F;
// The maps that show the option menu.
bool GmCtlSkillListHasOptionMenu(uint32_t mapId);

// The value pairs of the three skill list enumerations (16 rarity filter,
// 17 sort method, 18 view mode); any other gets none.
bool SkillListPrefEnumValues(unsigned enumeration, const PrefMapping** table, unsigned* count);

// Groupings.
struct GmCtlSkillGroup
{
    uint32_t code;
    uint32_t key;
    const char16_t* title; // coded, in the text context's buffers
};
typedef GmCtlSkillGroup (*SkillListGroupFunc)(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByAttribute(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByChapter(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByCost(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByElite(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByProfession(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByRecharge(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByType(unsigned skillId, uint32_t agentId);
GmCtlSkillGroup SkillListGroupByActivation(unsigned skillId, uint32_t agentId);
SkillListGroupFunc SkillListGetStrategy(unsigned sortMethod);
// Order of groups (key, then title) and of entries (decoded name): non-zero
// when a belongs after b.
int SkillListCompareGroups(uint32_t groupA, uint32_t groupB);
int SkillListCompareEntries(uint32_t entryA, uint32_t entryB);

// Groups.
struct GmCtlSkillGroupCreate
{
    uint32_t key;
    const char16_t* title; // coded text or null
    int (*compare)(uint32_t, uint32_t);
};
enum : uint32_t
{
    GM_CTL_SKILL_GROUP_MSG_CLEAR_SELECTION = 70,
    GM_CTL_SKILL_GROUP_MSG_SELECT_FIRST = 71,
    GM_CTL_SKILL_GROUP_MSG_ADD = 72,          // msg: const GmCtlSkillEntry*
    GM_CTL_SKILL_GROUP_MSG_REMOVE = 73,       // msg: skill id
    GM_CTL_SKILL_GROUP_MSG_IS_EMPTY = 74,     // out: uint32_t
    GM_CTL_SKILL_GROUP_MSG_GET_TITLE = 75,    // out: TArray<char16_t>
    GM_CTL_SKILL_GROUP_MSG_GET_SELECTION = 76, // out: GmCtlSkillEntry
    GM_CTL_SKILL_GROUP_MSG_GET_COUNT = 77,    // msg: skill id; out: uint32_t
    GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES = 78,  // msg: TArray<GmCtlSkillEntry>*
    GM_CTL_SKILL_GROUP_MSG_GET_KEY = 79,      // out: uint32_t
    GM_CTL_SKILL_GROUP_MSG_SELECT = 80,       // msg: skill id
    GM_CTL_SKILL_GROUP_MSG_SET_AGENT = 81,    // msg: agent id
    GM_CTL_SKILL_GROUP_MSG_SET_VIEW = 82,     // msg: view mode
    GM_CTL_SKILL_GROUP_MSG_SET_OPEN = 83,     // msg: boolean
};
enum : uint32_t
{
    GM_CTL_SKILL_GROUP_CHILD_HEADER = 0,
    GM_CTL_SKILL_GROUP_CHILD_ENTRIES = 1,
};
// Group notifications to the list.
enum : uint32_t
{
    GM_CTL_SKILL_GROUP_NOTIFY_SELECTED = 7,
    GM_CTL_SKILL_GROUP_NOTIFY_CLEARED = 8,
    GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE = 9,
    GM_CTL_SKILL_GROUP_NOTIFY_DRAG_ALLOW = 10,
    GM_CTL_SKILL_GROUP_NOTIFY_TOGGLED = 11,
    GM_CTL_SKILL_GROUP_NOTIFY_RESORT = 12,
    GM_CTL_SKILL_GROUP_NOTIFY_SELECTION = 13,
};

// Entries: item code skill + copy x 65536.
inline uint32_t GmCtlSkillEntryCode(unsigned skillId, unsigned copy)
{
    return skillId + copy * 65536u;
}
enum : uint32_t
{
    GM_CTL_SKILL_ENTRY_MSG_DESELECT = 70,
    GM_CTL_SKILL_ENTRY_MSG_SELECT = 71,
    GM_CTL_SKILL_ENTRY_MSG_GET_NAME = 72, // out: TArray<char16_t>
    GM_CTL_SKILL_ENTRY_MSG_GET_DATA = 73, // out: GmCtlSkillEntry
    GM_CTL_SKILL_ENTRY_MSG_SET_AGENT = 74,
    GM_CTL_SKILL_ENTRY_MSG_SET_VIEW = 75,
};
enum : uint32_t
{
    GM_CTL_SKILL_ENTRY_CHILD_SELECTION = 0,
    GM_CTL_SKILL_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SKILL_ENTRY_CHILD_NAME = 6,
    GM_CTL_SKILL_ENTRY_CHILD_TAG = 7,
};
const uint32_t GM_CTL_SKILL_ENTRY_NOTIFY_DRAGGING = 7;
const uint32_t GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE = 8;
const uint32_t GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_ALLOW = 9;
const uint32_t GM_CTL_SKILL_ENTRY_NOTIFY_NAMED = 10;
// The name colour of a detailed row (0: the text's default).
uint32_t GmCtlSkillEntryNameColor(unsigned skillId);

// Starts a skill drag from the frame for the mouse record of message 34:
// asks the parent with the two notifications (permission, then size) and
// begins the drag with the skill's picture. The entries' and the card's.
struct GmCtlSkillDragAsk
{
    uint32_t notifyDragging; // 0: none
    uint32_t notifyAllow;
    uint32_t notifySize;
};
void GmCtlSkillDragStart(uint32_t frameId, const FrameMouseRec& mouse, const GmCtlSkillEntry& entry,
                         uint32_t agentId, const GmCtlSkillDragAsk& ask, bool withLook);

// Selection frame.
const uint32_t GM_CTL_SELECTION_MSG_SET_HOVER = 70;
const uint32_t GM_CTL_SELECTION_MSG_SET_SELECTED = 71;

// Menus.
enum : uint32_t
{
    GM_CTL_SKILL_LIST_MENU_MSG_RARITY = 70,
    GM_CTL_SKILL_LIST_MENU_MSG_ON_OFF = 71,
    GM_CTL_SKILL_LIST_MENU_MSG_SORT = 72,
    GM_CTL_SKILL_LIST_MENU_MSG_VIEW = 73,
    GM_CTL_SKILL_LIST_MENU_MSG_OPTION = 74,
};
// A menu's choice, by the menu's kind; param: the chosen value.
enum : uint32_t
{
    GM_CTL_SKILL_LIST_MENU_NOTIFY_RARITY = 6,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_ON_OFF = 7,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT = 8,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW = 9,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_OPTION = 9,
};
