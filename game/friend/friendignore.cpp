// The ignore list as the friend table's ignored records made on this client.
#include "game/friend/friendignore.h"

#include "base/rtl/rtlstr.h"
#include "game/friend/friendtable.h"

namespace {

const FriendRecord* FriendignoreFind(const char16_t* name)
{
    unsigned index = 0;
    while (const FriendRecord* record = FriendEnum(&index))
        if (record->category == FRIEND_CATEGORY_IGNORED && name &&
            !StrCmp(record->characterName, name, FRIEND_NAME_CHARS))
            return record;
    return nullptr;
}

} // namespace

bool FriendIgnoreAdd(const char16_t* name)
{
    if (!name || !*name || FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) >= FRIEND_IGNORE_MAX ||
        FriendIsIgnored(name))
        return false;
    // Without a GUID the record counts as local. A record whose friend name equals this name,
    // whatever its category, is replaced.
    return FriendTableAdd(FRIEND_CATEGORY_IGNORED, FRIEND_STATUS_UNKNOWN, nullptr, name, name);
}

// Does nothing when no ignored record carries the name.
void FriendIgnoreRemove(const char16_t* name)
{
    if (const FriendRecord* record = FriendignoreFind(name))
        FriendTableRemove(record->id);
}

void FriendIgnoreClear()
{
    unsigned index = 0;
    // FriendEnum has already moved index past the record it returns, and a removal merely empties
    // the slot, so removing while enumerating skips nothing.
    while (const FriendRecord* record = FriendEnum(&index))
        if (record->category == FRIEND_CATEGORY_IGNORED)
            FriendTableRemove(record->id);
}
