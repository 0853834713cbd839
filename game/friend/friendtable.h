// The friend table: the player's friends, ignored players and the two lists
// kept only by this client, keyed by friend name, character name and user
// GUID. The lists live on the log-in server: changes go out as log-in
// transactions and come back, with every friend's status, as the network
// client's notifications (event 35). One process-wide table; everything
// runs on the thread of the client's event context.
#pragma once

#include <cstdint>

const unsigned FRIEND_CATEGORIES = 5;
const uint32_t FRIEND_CATEGORY_NONE = 0; // the server's "removed"
const uint32_t FRIEND_CATEGORY_FRIEND = 1;
const uint32_t FRIEND_CATEGORY_IGNORED = 2;
const uint32_t FRIEND_CATEGORY_LOCAL_A = 3; // kept by this client only
const uint32_t FRIEND_CATEGORY_LOCAL_B = 4; // kept by this client only

// Statuses as the server reports them (0 offline to 3); 4 is not known.
const unsigned FRIEND_STATUSES = 4;
const uint32_t FRIEND_STATUS_UNKNOWN = 4;

// Name fields with their terminator.
const unsigned FRIEND_NAME_CHARS = 20;

// Notifications of the network client the table follows.
const uint32_t FRIEND_NOTIFY_UPDATE = 38;
const uint32_t FRIEND_NOTIFY_RENAMED = 39;
const uint32_t FRIEND_NOTIFY_LOCATION = 40;
const uint32_t FRIEND_NOTIFY_STATUS = 44;

// UI messages.
const uint32_t FRIEND_UI_MSG_ADDED = 0x10000085;   // const FriendRecord*
const uint32_t FRIEND_UI_MSG_REFUSED = 0x10000086; // null
const uint32_t FRIEND_UI_MSG_REMOVED = 0x10000087; // const uint32_t* (the id)
const uint32_t FRIEND_UI_MSG_RENAMED = 0x10000088; // const FriendUiRenamed*
const uint32_t FRIEND_UI_MSG_CHANGED = 0x10000089; // const FriendUiChanged*

struct FriendRecord
{
    uint32_t category;
    uint32_t status;
    uint8_t guid[16]; // zero for the client's own records
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS]; // the friend name when none was given
    uint32_t id;     // index in the table
    uint32_t mapId;  // 0 when not known
};

struct FriendUiRenamed
{
    const char16_t* newName;
    uint32_t result;
};

struct FriendUiChanged
{
    const FriendRecord* record;
    uint32_t oldCategory;
    uint32_t oldStatus;
};

// Clears the table and handles the notifications of the current event
// context from now on; FriendShutdown reports the player offline, stops
// handling them and clears the table.
void FriendInit();
void FriendShutdown();
// Removes every record; the own status becomes not known (4).
void FriendClear();

// Categories 3 and 4 make a record here at once (an existing record of the
// friend name is returned as it is); the others ask the log-in server,
// whose answer comes as a notification. Null when nothing was made here or
// the names are empty.
const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category);
void FriendRemove(uint32_t id);
// Friends and ignored players only.
void FriendRename(uint32_t id, const char16_t* newName);
void FriendSetCategory(uint32_t id, uint32_t category);

// Queries. FriendEnum returns the next record from *index on and moves
// *index past it; null at the end.
const FriendRecord* FriendEnum(unsigned* index);
const FriendRecord* FriendGetByIndex(uint32_t id);
const FriendRecord* FriendFindByFriendName(const char16_t* name);
const FriendRecord* FriendFindByCharacterName(const char16_t* name);
const FriendRecord* FriendFindByGuid(const uint8_t guid[16]);
unsigned FriendGetCategoryCount(uint32_t category);
// (FriendIsIgnored is in friendignore.h.)

// A record made on this client without asking the server (the local ignore
// list and tests); an existing record of the friend name is replaced.
const FriendRecord* FriendTableAdd(uint32_t category, uint32_t status, const uint8_t guid[16],
                                   const char16_t* friendName, const char16_t* characterName);
void FriendTableRemove(uint32_t id);

// The handler of the network client's notifications (event 35): data is
// {sender, code, byte count, bytes}. Codes it does not know are ignored.
void FriendNotifyHandler(uint32_t code, const void* data, unsigned bytes);

// Tests and tools watch the table's UI messages here.
typedef void (*FriendUiObserver)(uint32_t msgId, const void* data);
void FriendSetUiObserver(FriendUiObserver observer);

struct EventHdr;
// Hands an event-35 record {sender, code, byte count, bytes} to a
// notification handler, the byte count cut to what the record holds; a
// record too short for its header is ignored.
typedef void (*FriendNotifyProc)(uint32_t code, const void* data, unsigned bytes);
void FriendNotifyDispatch(const EventHdr* header, const void* data, FriendNotifyProc handler);
