// The quest log: the floating window "Quest" with the character's quests and
// the mission's objectives sorted into titled, collapsible groups, the
// details of the selected entry with its task lines, and abandoning a quest
// in an outpost after a confirmation. Every entry is named by a quest tag.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclichallenge.h"
#include "game/char/charclitext.h"

#include <cstdint>
#include <string>
#include <vector>

// Tag types.
const uint32_t QUEST_TYPE_CHALLENGE = 0; // id: the quest id
const uint32_t QUEST_TYPE_MISSION = 1;   // the mission's objectives; id unused
const uint32_t QUEST_TYPE_NONE = 2;

struct QuestTag
{
    uint32_t questType;
    uint32_t id;
};
inline bool operator==(const QuestTag& a, const QuestTag& b)
{
    return a.questType == b.questType && a.id == b.id;
}
const QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, uint32_t(-1)};
const QuestTag QUEST_TAG_MISSION = {QUEST_TYPE_MISSION, uint32_t(-1)};

// Quest flags of the character client's record, as the log reads them.
const uint32_t QUEST_FLAG_SHOWN_WRAPPED = 0x02; // the name shows inside text 1121
const uint32_t QUEST_FLAG_GUIDE = 0x04;
const uint32_t QUEST_FLAG_NO_ABANDON = 0x08;
const uint32_t QUEST_FLAG_MISSION_GROUP = 0x10; // also hides the abandon button
const uint32_t QUEST_FLAG_FIXED_GROUP = 0x20;
const uint32_t QUEST_FLAG_NAMED_GROUP = 0x40;
// Quest ids the list can give an entry code.
const uint32_t QUEST_ID_LIMIT = 0x7fffffff;
const uint32_t QUEST_ENTRY_CODE_FIRST = 0x80000000;

// The height children are measured against (texts assert past 2^21).
const float QUEST_MEASURE_HEIGHT = 65536;

// Window children.
enum : uint32_t
{
    QUEST_CHILD_ABANDON = 0,
    QUEST_CHILD_CONFIRM = 1,
    QUEST_CHILD_LIST = 3,
    QUEST_CHILD_LIST_TITLE = 4,
    QUEST_CHILD_DETAIL_TITLE = 5,
    QUEST_CHILD_DETAIL = 6,
};
// Quest list messages (also sent through its scroll host).
enum : uint32_t
{
    QUEST_LIST_MSG_ADD = 70,          // msg: const QuestTag*
    QUEST_LIST_MSG_GET_SELECTED = 71, // out: QuestTag ({2, -1} when none)
    QUEST_LIST_MSG_REMOVE = 72,       // msg: const QuestTag*
    QUEST_LIST_MSG_SELECT = 73,       // msg: const QuestTag* (type 2 clears)
};
const uint32_t QUEST_LIST_NOTIFY_NONE = 6;     // param: const QuestTag* deselected
const uint32_t QUEST_LIST_NOTIFY_SELECTED = 7; // param: const QuestTag*
// The list's groups and their messages.
const uint32_t QUEST_LIST_CHILD_GROUPS = 0;
enum : uint32_t
{
    QUEST_GROUP_CHILD_HEADER = 0,
    QUEST_GROUP_CHILD_ENTRIES = 1,
};
enum : uint32_t
{
    QUEST_GROUP_MSG_DESELECT = 70,
    QUEST_GROUP_MSG_SELECT = 71,
    QUEST_GROUP_MSG_ADD = 72,           // msg: const QuestTag*
    QUEST_GROUP_MSG_IS_EMPTY = 73,      // out: uint32_t
    QUEST_GROUP_MSG_GET_TITLE = 74,     // out: std::u16string decoded title
    QUEST_GROUP_MSG_GET_SELECTED = 75,  // out: QuestTag
    QUEST_GROUP_MSG_GET_CLASS = 76,     // out: uint32_t
    QUEST_GROUP_MSG_REMOVE = 77,        // msg: const QuestTag*
    QUEST_GROUP_MSG_SELECT_ENTRY = 78,  // msg: const QuestTag*
};
// Entry messages.
enum : uint32_t
{
    QUEST_ENTRY_MSG_DESELECT = 70,
    QUEST_ENTRY_MSG_SELECT = 71,
    QUEST_ENTRY_MSG_IS_GUIDE = 72,   // out: uint32_t
    QUEST_ENTRY_MSG_GET_NAME = 73,   // out: std::u16string decoded name
    QUEST_ENTRY_MSG_GET_TAG = 74,    // out: QuestTag
    QUEST_ENTRY_MSG_REFRESH = 75,
};
// The entry's notification that its name is decoded (the list sorts again).
const uint32_t QUEST_ENTRY_NOTIFY_NAME_READY = 8;
enum : uint32_t
{
    QUEST_ENTRY_CHILD_SELECTION = 0,
    QUEST_ENTRY_CHILD_NAME = 1,
};
// Detail children and messages.
enum : uint32_t
{
    QUEST_DETAIL_CHILD_TASKS = 0,
    QUEST_DETAIL_CHILD_DESC = 1,
    QUEST_DETAIL_CHILD_PLACE = 2,
};
const uint32_t QUEST_DETAIL_MSG_GET_TAG = 70; // out: QuestTag
const uint32_t QUEST_MISSION_DETAIL_CHILD_VIEW = 0;
// Task lines.
const uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
enum : uint32_t
{
    QUEST_TASK_CHILD_BULLET = 0,
    QUEST_TASK_CHILD_TEXT = 1,
};
enum : uint32_t
{
    QUEST_TASK_MSG_SET_DONE = 70, // msg: the flag as a value
    QUEST_TASK_MSG_SET_TEXT = 71, // msg: coded text (not empty)
    QUEST_TASK_MSG_GET_DONE = 72, // out: uint32_t
};
struct QuestTaskCreate
{
    const char16_t* codedText;
    uint32_t completed;
};
// Confirmation box messages.
const uint32_t QUEST_CONFIRM_MSG_GET_TAG = 80; // out: QuestTag
const uint32_t QUEST_CONFIRM_MSG_SET_TAG = 81; // msg: const QuestTag*

int32_t QuestProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestChallengeDetailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestMissionDetailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestNoDetailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestTaskProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t QuestConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Whether the character's quest list holds the quest (every server-fed id
// is checked so before the client's getters, which insist on one).
bool QuestIsListed(uint32_t questId);

// The group an entry belongs to: its class (0 the mission's, 1 the fixed
// one, 2 and 3 named groups), its code in the list and its coded title.
struct QuestGroupKey
{
    uint32_t groupClass;
    uint32_t code;
    std::u16string title;
};
// False (logged) for a tag the log cannot hold: an unknown type, a quest id
// at or above QUEST_ID_LIMIT, a quest the character does not have.
bool QuestGroupKeyOf(const QuestTag& tag, QuestGroupKey* out);
// An entry's code inside its group: 0 for the mission entry, the quest id
// moved past QUEST_ENTRY_CODE_FIRST for a quest; false as above.
bool QuestEntryCodeOf(const QuestTag& tag, uint32_t* code);
QuestTag QuestTagOfEntryCode(uint32_t code);

// The task segments of a decoded objectives text: "{s}" opens a task, "{sc}"
// a completed one; text before the first token is an open task too.
struct QuestTaskSegment
{
    std::u16string text;
    bool completed;
};
void QuestSplitTasks(const char16_t* decoded, std::vector<QuestTaskSegment>* out);

// The abandon button for the selected tag.
struct QuestAbandonState
{
    bool shown;
    bool enabled;
    uint32_t tipText; // 0: none
};
QuestAbandonState QuestAbandonStateOf(const QuestTag& selected);

// The coded place line of a quest (empty: no line).
std::u16string QuestPlaceLine(const char16_t* thirdText, uint32_t mapId);

// Whether the group of that coded title is expanded (a group seen for the
// first time is), and keeping its state for the rest of the run.
bool QuestGroupIsExpanded(const std::u16string& title);
void QuestGroupSetExpanded(const std::u16string& title, bool expanded);
