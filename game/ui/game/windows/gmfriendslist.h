// The friends window: the player's friend records in five collapsible
// groups, the own online status, add boxes for friends and ignored players,
// and the actions on an entry (message, move between lists, remove,
// rename). It follows every change the friend table broadcasts; while the
// log-in link is down it shows the re-authentication panel instead.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

struct FriendRecord;

const unsigned FRIENDS_GROUPS = 5;
// The add boxes' limits.
const unsigned FRIENDS_MAX_FRIENDS = 100;
const unsigned FRIENDS_MAX_IGNORED = 20;

// Children of the window: the list, or the re-authentication panel.
const uint32_t FRIENDS_CHILD_CONTENT = 0;
const uint32_t FRIENDS_CHILD_REAUTH = 1;
// Children of the content: the status row, then group n at n + 2.
const uint32_t FRIENDS_CONTENT_CHILD_STATUS = 1;
const uint32_t FRIENDS_CONTENT_CHILD_GROUP_FIRST = 2;
// Children of a group: its header, its add boxes, its entries at
// FRIENDS_GROUP_CHILD_ENTRY_FIRST + record index, the rename dialog.
enum : uint32_t
{
    FRIENDS_GROUP_CHILD_HEADER = 4,
    FRIENDS_GROUP_CHILD_ADD_FRIEND = 1,
    FRIENDS_GROUP_CHILD_ADD_IGNORED = 2,
    FRIENDS_GROUP_CHILD_RENAME = 5,
    FRIENDS_GROUP_CHILD_ENTRY_FIRST = 0x100,
};
// Children of the status row.
const uint32_t FRIENDS_STATUS_CHILD_NAME = 0;
const uint32_t FRIENDS_STATUS_CHILD_LABEL = 1;
const uint32_t FRIENDS_STATUS_CHILD_LIST = 2;
// Children of the rename dialog.
enum : uint32_t
{
    FRIENDS_RENAME_CHILD_OK = 0,
    FRIENDS_RENAME_CHILD_CANCEL = 1,
    FRIENDS_RENAME_CHILD_NEW_NAME = 5,
    FRIENDS_RENAME_CHILD_WARNING = 6,
};

// An entry's actions (bits of a group's action mask).
enum : uint32_t
{
    FRIENDS_ACTION_MESSAGE = 0,
    FRIENDS_ACTION_TO_FRIENDS = 1,
    FRIENDS_ACTION_REMOVE = 2,
    FRIENDS_ACTION_TO_IGNORED = 3,
    FRIENDS_ACTION_REMOVE_IGNORED = 4,
    FRIENDS_ACTION_RENAME = 5,
};
// Group messages from the content: a record shown, the add box allowed, a
// record gone, the add request answered.
const uint32_t FRIENDS_GROUP_MSG_ADD = 70;          // msg: const FriendRecord*
const uint32_t FRIENDS_GROUP_MSG_ALLOW_ADD = 71;    // msg: non-null where the box takes a name
const uint32_t FRIENDS_GROUP_MSG_REMOVE = 72;       // msg: the record's id as a value
const uint32_t FRIENDS_GROUP_MSG_ADD_ANSWERED = 73; // msg: non-null to clear the box
// Group messages: an entry's action (msg: const uint32_t[2] {record index,
// action}).
const uint32_t FRIENDS_GROUP_MSG_ACTION = 74;
// A name typed into a group's add box; param: the category it goes to,
// data: the name (const char16_t*).
const uint32_t FRIENDS_GROUP_NOTIFY_ADD = 6;

// The group a record shows in, FRIENDS_GROUPS for none.
unsigned FriendsGetGroup(const FriendRecord& record);
// The category a name typed into a group's add box goes to.
uint32_t FriendsGetGroupCategory(unsigned group);
// Whether the group's add box takes another name.
bool FriendsAddAllowed(unsigned group);
// The expanded groups, one bit per group; kept for the program's life.
uint32_t FriendsGetExpanded();
void FriendsSetExpanded(uint32_t bits);

// A new friend name checked as the rename dialog checks it: the positions
// the chat checks and the word filter change (1 marked), and the warning
// text to show (0 none).
struct FriendsNameCheck
{
    std::vector<uint32_t> marks; // empty when nothing is marked
    uint32_t warning;
};
FriendsNameCheck FriendsCheckName(const char16_t* typed);

int32_t FriendsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FriendsListContentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FriendsListStatusRowProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FriendsListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FriendsListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FriendsListRenameProc(const FrameMsgHdr* hdr, void* msg, void* out);
