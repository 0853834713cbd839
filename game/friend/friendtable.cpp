// The friend table and its notifications.
#include "game/friend/friendtable.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/friend/friendignore.h"
#include "game/friend/friendui.h"
#include "game/comm/commcli.h"
#include "game/net/cli/gcapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Friend-list results are posted on this channel.
const int32_t FRIEND_COMM_TYPE = 7;
// The server's friend types; others stand for "leave the category".
const uint32_t FRIEND_TYPES = 3;
// Marks a server type of 3 or more: an update carrying it refreshes a known record without moving
// it to another category, and makes no new one.
const uint32_t FRIEND_CATEGORY_KEEP = 5;

// Owns the records through m_array; the three maps hold plain pointers to the same records, keyed
// by copies of their names and GUID. A change to a name or GUID therefore has to move the map
// entry too, which the FriendtableSet functions do.
class CFriendTable
{
  public:
    ~CFriendTable()
    {
        Clear();
        ASSERT(m_friendTable.empty() && m_characterTable.empty() && m_guidTable.empty());
    }
    // Tells no receiver: record pointers and ids handed out earlier are simply no longer valid.
    void Clear()
    {
        for (FriendRecord* record : m_array)
            delete record;
        m_array.assign(1, nullptr); // id 0 is never used
        m_freeId.clear();
        std::memset(m_categoryCount, 0, sizeof(m_categoryCount));
        m_characterTable.clear();
        m_friendTable.clear();
        m_guidTable.clear();
        m_ownStatus = FRIEND_STATUS_UNKNOWN;
    }

    // Indexed by record id; a removed record leaves a null slot behind.
    std::vector<FriendRecord*> m_array{1, nullptr};
    // Ids of the null slots, used again last in, first out, so an id kept after its record's
    // removal may later name another record.
    std::vector<uint32_t> m_freeId;
    unsigned m_categoryCount[FRIEND_CATEGORIES] = {};
    // A multimap because several friends may be recorded under one character name, while a friend
    // name belongs to one record.
    std::unordered_multimap<std::u16string, FriendRecord*> m_characterTable;
    std::unordered_map<std::u16string, FriendRecord*> m_friendTable;
    // Holds records with a non-zero GUID only.
    std::unordered_map<std::string, FriendRecord*> m_guidTable;
    uint32_t m_ownStatus = FRIEND_STATUS_UNKNOWN;
};

CFriendTable s_friendTable;
FriendUiObserver s_friendObserver;
bool s_friendHandlerSet;

void FriendtableRemoveAndReport(uint32_t id);

// A zero GUID means that the record has no id to name it by to the server; FriendRemove and
// FriendSetCategory then take their local path.
bool FriendtableGuidIsZero(const uint8_t guid[16])
{
    for (unsigned i = 0; i < 16; ++i)
        if (guid[i])
            return false;
    return true;
}

// The length is given explicitly because a GUID may contain zero bytes, which would otherwise end
// the string early.
std::string FriendtableGuidKey(const uint8_t guid[16])
{
    return std::string(reinterpret_cast<const char*>(guid), 16);
}

// Frames are told first, then the observer. The data often lies on the caller's stack, so a
// receiver that needs it later has to copy it.
void FriendtableBroadcast(uint32_t msgId, const void* data)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(data), nullptr);
    if (s_friendObserver)
        s_friendObserver(msgId, data);
}

// The record already holds its new values when this is called, so the old category and status have
// to be saved by the caller beforehand.
void FriendtableBroadcastChanged(const FriendRecord* record, uint32_t oldCategory,
                                 uint32_t oldStatus)
{
    const FriendUiChanged changed = {record, oldCategory, oldStatus};
    FriendtableBroadcast(FRIEND_UI_MSG_CHANGED, &changed);
}

FriendRecord* FriendtableFind(const char16_t* friendName)
{
    if (!friendName)
        return nullptr;
    auto it = s_friendTable.m_friendTable.find(friendName);
    return it == s_friendTable.m_friendTable.end() ? nullptr : it->second;
}

FriendRecord* FriendtableFindGuid(const uint8_t guid[16])
{
    if (FriendtableGuidIsZero(guid))
        return nullptr;
    auto it = s_friendTable.m_guidTable.find(FriendtableGuidKey(guid));
    return it == s_friendTable.m_guidTable.end() ? nullptr : it->second;
}

// Looks the entry up by the record's current name and then by pointer, since others may share the
// name. It has to run before characterName is overwritten, or the old entry would stay behind.
void FriendtableUnlinkCharacter(FriendRecord* record)
{
    auto range = s_friendTable.m_characterTable.equal_range(record->characterName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == record) {
            // The erase invalidates the iterator, so the loop must not go on.
            s_friendTable.m_characterTable.erase(it);
            return;
        }
}

void FriendtableSetCharacterName(FriendRecord* record, const char16_t* name)
{
    // A missing or empty name keeps the old one. The comparison stops one short of the buffer size
    // because a stored name gives its last place to the terminator.
    if (!name || !name[0] || !StrCmp(record->characterName, name, FRIEND_NAME_CHARS - 1))
        return;
    FriendtableUnlinkCharacter(record);
    StrCopy(record->characterName, name, FRIEND_NAME_CHARS);
    s_friendTable.m_characterTable.emplace(record->characterName, record);
}

void FriendtableSetGuid(FriendRecord* record, const uint8_t guid[16])
{
    ASSERT_MSG(!FriendtableGuidIsZero(guid), "!guid.IsZero()");
    if (!std::memcmp(record->guid, guid, 16))
        return;
    // The old key is read from the record, so it has to be erased before the new GUID is copied
    // in.
    if (!FriendtableGuidIsZero(record->guid))
        s_friendTable.m_guidTable.erase(FriendtableGuidKey(record->guid));
    std::memcpy(record->guid, guid, 16);
    s_friendTable.m_guidTable[FriendtableGuidKey(guid)] = record;
}

void FriendtableSetFriendName(FriendRecord* record, const char16_t* name)
{
    ASSERT(name);
    if (!StrCmp(record->friendName, name, FRIEND_NAME_CHARS - 1))
        return;
    // A record that held the new name already gives way.
    if (FriendRecord* other = FriendtableFind(name); other && other != record)
        FriendTableRemove(other->id);
    // The map is still keyed by the old name here; erasing after the copy would miss that entry.
    s_friendTable.m_friendTable.erase(record->friendName);
    StrCopy(record->friendName, name, FRIEND_NAME_CHARS);
    s_friendTable.m_friendTable[record->friendName] = record;
}

// Moves the record between the category counts as well. Assigning category directly would leave
// the counts wrong, and FriendIgnoreAdd checks its limit against them.
void FriendtableSetCategory(FriendRecord* record, uint32_t category)
{
    ASSERT(category < FRIEND_CATEGORIES);
    --s_friendTable.m_categoryCount[record->category];
    ++s_friendTable.m_categoryCount[category];
    record->category = category;
}

// Folds the categories the server has no type for into one value: 1 stays 1, while 3 and 4 both
// become 3.
uint32_t FriendtableType(uint32_t category)
{
    return category < FRIEND_TYPES ? category : FRIEND_TYPES;
}

// Reads a name field of a notification (20 characters, terminated here).
void FriendtableReadName(char16_t* dest, const uint8_t* bytes, unsigned count, unsigned offset)
{
    dest[0] = 0;
    // Less than one whole character leaves the name empty. The test also keeps count - offset
    // below from wrapping.
    if (count < offset + 2)
        return;
    // A short message gives a short name: 30 bytes with the field at 24 give 3 characters and a
    // terminator at index 3. A full field loses its last character to the terminator.
    const unsigned chars = std::min<unsigned>((count - offset) / 2, FRIEND_NAME_CHARS);
    std::memcpy(dest, bytes + offset, chars * 2);
    dest[chars < FRIEND_NAME_CHARS ? chars : FRIEND_NAME_CHARS - 1] = 0;
}

// Copies the bytes because the message need not be aligned for a 32-bit read; the caller has
// already checked that they are present.
uint32_t FriendtableWord(const uint8_t* bytes, unsigned offset)
{
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// 38: {result, type, GUID, character name, friend name}. A pushed update
// may end after the character name, which then names the friend too.
void FriendtableOnUpdate(const uint8_t* bytes, unsigned count)
{
    // The fixed part is 24 bytes, and at least one character of the character name has to follow.
    if (count < 24 + 2) {
        LOG_AT(1, "Friend update of %u bytes dropped", count);
        return;
    }
    const uint32_t result = FriendtableWord(bytes, 0);
    const uint32_t type = FriendtableWord(bytes, 4);
    uint8_t guid[16];
    std::memcpy(guid, bytes + 8, 16);
    char16_t characterName[FRIEND_NAME_CHARS];
    char16_t friendName[FRIEND_NAME_CHARS];
    FriendtableReadName(characterName, bytes, count, 24);
    FriendtableReadName(friendName, bytes, count, 64);
    if (!friendName[0])
        StrCopy(friendName, characterName, FRIEND_NAME_CHARS);
    // Any non-zero result is a refusal: the player sees its text with the friend name filled in,
    // and the table stays as it was.
    if (result) {
        CommCliShowCodedText(FRIEND_COMM_TYPE,
                             TextEncode(CommCliGetCodeTextId(result), TEXT_PARAM_LITERAL_1,
                                        friendName, 0));
        FriendtableBroadcast(FRIEND_UI_MSG_REFUSED, nullptr);
        return;
    }
    // A transaction's own result names nobody: the server's update that
    // follows it carries the record.
    if (!friendName[0])
        return;
    const uint32_t category = type < FRIEND_TYPES ? type : FRIEND_CATEGORY_KEEP;
    if (FriendRecord* record = FriendtableFind(friendName)) {
        // Saved before the setters below run, so that the change message can report what the
        // record was.
        const uint32_t oldCategory = record->category;
        const uint32_t oldStatus = record->status;
        FriendtableSetCharacterName(record, characterName);
        if (!FriendtableGuidIsZero(guid))
            FriendtableSetGuid(record, guid);
        if (category == FRIEND_CATEGORY_NONE) {
            FriendtableRemoveAndReport(record->id);
            return;
        }
        // With FRIEND_CATEGORY_KEEP the names and GUID have been refreshed and the category stays,
        // but the change is still announced.
        if (category == FRIEND_CATEGORY_FRIEND || category == FRIEND_CATEGORY_IGNORED)
            FriendtableSetCategory(record, category);
        FriendtableBroadcastChanged(record, oldCategory, oldStatus);
        return;
    }
    // Nothing to remove; and a type the table has no category for names
    // nothing to make.
    if (category == FRIEND_CATEGORY_NONE || category == FRIEND_CATEGORY_KEEP)
        return;
    // The status stays unknown until a status message arrives. An empty character name makes
    // FriendTableAdd use the friend name instead.
    const FriendRecord* record =
        FriendTableAdd(category, FRIEND_STATUS_UNKNOWN, guid, friendName, characterName);
    FriendtableBroadcast(FRIEND_UI_MSG_ADDED, record);
}

// 39: {result, GUID, new friend name}.
void FriendtableOnRenamed(const uint8_t* bytes, unsigned count)
{
    // The name may be missing altogether, since the result and GUID alone make 20 bytes; it then
    // reads as empty.
    if (count < 20) {
        LOG_AT(1, "Friend rename result of %u bytes dropped", count);
        return;
    }
    const uint32_t result = FriendtableWord(bytes, 0);
    char16_t name[FRIEND_NAME_CHARS];
    FriendtableReadName(name, bytes, count, 20);
    if (!result && name[0]) {
        if (FriendRecord* record = FriendtableFindGuid(bytes + 4)) {
            FriendtableSetFriendName(record, name);
            FriendtableBroadcastChanged(record, record->category, record->status);
        }
    }
    // Sent for a failed rename too, with its result, so that whoever asked can learn the outcome.
    // The name points to this function's local buffer.
    const FriendUiRenamed renamed = {name, result};
    FriendtableBroadcast(FRIEND_UI_MSG_RENAMED, &renamed);
}

// 40: {map id, three values, friend name}, the log-in message's fields as
// sent.
void FriendtableOnLocation(const uint8_t* bytes, unsigned count)
{
    if (count < 16 + 2) {
        LOG_AT(1, "Friend location of %u bytes dropped", count);
        return;
    }
    char16_t name[FRIEND_NAME_CHARS];
    FriendtableReadName(name, bytes, count, 16);
    // A name the table does not know is ignored. Of the numbers only the map id is kept, and
    // category and status are unchanged, so the current ones serve as the old ones.
    if (FriendRecord* record = FriendtableFind(name)) {
        record->mapId = FriendtableWord(bytes, 0);
        FriendtableBroadcastChanged(record, record->category, record->status);
    }
}

// 44: {status, GUID, friend name, character name}, the log-in message's
// fields as sent.
void FriendtableOnStatus(const uint8_t* bytes, unsigned count)
{
    // Both names must be present in full: 4 bytes of status, 16 of GUID and two fields of 40 bytes
    // make 100.
    if (count < 100) {
        LOG_AT(1, "Friend status of %u bytes dropped", count);
        return;
    }
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    FriendtableReadName(friendName, bytes, count, 20);
    FriendtableReadName(characterName, bytes, count, 60);
    // Status messages update known friends and never create a record.
    FriendRecord* record = FriendtableFind(friendName);
    if (!record)
        return;
    const uint32_t oldCategory = record->category;
    const uint32_t oldStatus = record->status;
    const uint32_t status = FriendtableWord(bytes, 0);
    // Values outside the known range become FRIEND_STATUS_UNKNOWN, so the receivers never see a
    // number they have no meaning for.
    record->status = status < FRIEND_STATUSES ? status : FRIEND_STATUS_UNKNOWN;
    FriendtableSetCharacterName(record, characterName);
    if (!FriendtableGuidIsZero(bytes + 4))
        FriendtableSetGuid(record, bytes + 4);
    FriendtableBroadcastChanged(record, oldCategory, oldStatus);
}

void FriendtableOnEvent(const EventHdr* header, const void* data)
{
    FriendNotifyDispatch(header, data, FriendNotifyHandler);
}

} // namespace

// Skips the first word, then reads a code and a payload size. The size is cut to what actually
// arrived: a 40-byte event that claims 100 bytes of payload passes on 28. Events under 12 bytes
// are dropped, which also keeps that subtraction from wrapping.
void FriendNotifyDispatch(const EventHdr* header, const void* data, FriendNotifyProc handler)
{
    if (header->bytes < 12)
        return;
    const uint8_t* words = static_cast<const uint8_t*>(data);
    uint32_t code;
    uint32_t size;
    std::memcpy(&code, words + 4, 4);
    std::memcpy(&size, words + 8, 4);
    handler(code, words + 12, std::min(size, header->bytes - 12));
}

// May be called repeatedly: the table is emptied each time, but the handler is registered once.
void FriendInit()
{
    FriendClear();
    if (!s_friendHandlerSet)
        EventSetHandler(EVENT_MESSAGE, FriendtableOnEvent, 1); // before the chat modules read the table
    s_friendHandlerSet = true;
}

void FriendShutdown()
{
    s_friendTable.m_ownStatus = 0;
    GcApiSetOnlineStatus(0);
    // The handler goes before the records are freed, so no notification can reach the table
    // afterwards.
    if (s_friendHandlerSet)
        EventClearHandler(EVENT_MESSAGE, FriendtableOnEvent);
    s_friendHandlerSet = false;
    FriendClear();
}

void FriendClear()
{
    s_friendTable.Clear();
}

// Makes the record and enters it in the array, the counts and the maps, without telling the UI;
// callers broadcast for themselves. The names must not point into an existing record of the same
// friend name, because that record is deleted before they are copied.
const FriendRecord* FriendTableAdd(uint32_t category, uint32_t status, const uint8_t guid[16],
                                   const char16_t* friendName, const char16_t* characterName)
{
    ASSERT(category < FRIEND_CATEGORIES);
    ASSERT(friendName && friendName[0]);
    if (FriendRecord* old = FriendtableFind(friendName))
        FriendTableRemove(old->id);
    FriendRecord* record = new FriendRecord{};
    StrCopy(record->friendName, friendName, FRIEND_NAME_CHARS);
    StrCopy(record->characterName,
            characterName && characterName[0] ? characterName : friendName, FRIEND_NAME_CHARS);
    if (guid)
        std::memcpy(record->guid, guid, 16);
    record->category = category;
    record->status = status;
    // With ids 1 to 3 in use, removing 2 makes the next record 2 and the one after it 4.
    if (!s_friendTable.m_freeId.empty()) {
        record->id = s_friendTable.m_freeId.back();
        s_friendTable.m_freeId.pop_back();
    } else {
        record->id = uint32_t(s_friendTable.m_array.size());
        s_friendTable.m_array.push_back(nullptr);
    }
    s_friendTable.m_array[record->id] = record;
    ++s_friendTable.m_categoryCount[category];
    s_friendTable.m_friendTable[record->friendName] = record;
    s_friendTable.m_characterTable.emplace(record->characterName, record);
    // Records without a GUID stay out of the map, where they would all share one key.
    if (!FriendtableGuidIsZero(record->guid))
        s_friendTable.m_guidTable[FriendtableGuidKey(record->guid)] = record;
    return record;
}

// The id must name a live record. Sends no message; FriendtableRemoveAndReport adds that. The map
// entries are found through the record's own names and GUID, so the delete has to come last.
void FriendTableRemove(uint32_t id)
{
    FriendRecord* record = const_cast<FriendRecord*>(FriendGetByIndex(id));
    s_friendTable.m_freeId.push_back(id);
    s_friendTable.m_array[id] = nullptr;
    --s_friendTable.m_categoryCount[record->category];
    s_friendTable.m_friendTable.erase(record->friendName);
    FriendtableUnlinkCharacter(record);
    if (!FriendtableGuidIsZero(record->guid))
        s_friendTable.m_guidTable.erase(FriendtableGuidKey(record->guid));
    delete record;
}

namespace {

// The message carries the id alone, since the record is gone by then; the pointer refers to this
// function's own copy.
void FriendtableRemoveAndReport(uint32_t id)
{
    FriendTableRemove(id);
    FriendtableBroadcast(FRIEND_UI_MSG_REMOVED, &id);
}

} // namespace

// Only the two local categories return a record. For the others a request goes to the server and
// null is returned even when it was sent; the record appears later through FriendtableOnUpdate.
const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category)
{
    if (!characterName || !characterName[0] || !friendName || !friendName[0]) {
        LOG_AT(1, "Friend request without a name refused");
        return nullptr;
    }
    if (category == FRIEND_CATEGORY_LOCAL_A || category == FRIEND_CATEGORY_LOCAL_B) {
        // An existing record is returned as it is, whatever its category.
        if (const FriendRecord* record = FriendtableFind(friendName))
            return record;
        const FriendRecord* record = FriendTableAdd(category, 1, nullptr, friendName, characterName);
        FriendtableBroadcast(FRIEND_UI_MSG_ADDED, record);
        return record;
    }
    GcApiFriendRequest(FriendtableType(category), characterName, friendName);
    return nullptr;
}

// A record with a GUID stays in the table until the server's update with FRIEND_CATEGORY_NONE
// removes it.
void FriendRemove(uint32_t id)
{
    const FriendRecord* record = FriendGetByIndex(id);
    if (FriendtableGuidIsZero(record->guid)) {
        FriendtableRemoveAndReport(id);
        return;
    }
    GcApiFriendRequestById(FRIEND_CATEGORY_NONE, record->guid);
}

// Changes nothing here: the new name is entered when FriendtableOnRenamed receives a successful
// result.
void FriendRename(uint32_t id, const char16_t* newName)
{
    const FriendRecord* record = FriendGetByIndex(id);
    if (record->category != FRIEND_CATEGORY_FRIEND && record->category != FRIEND_CATEGORY_IGNORED)
        return;
    if (!newName || !newName[0])
        return;
    GcApiFriendName(record->guid, newName);
}

void FriendSetCategory(uint32_t id, uint32_t category)
{
    FriendRecord* record = const_cast<FriendRecord*>(FriendGetByIndex(id));
    // The location is forgotten at once, without waiting for the server's answer.
    if (category == FRIEND_CATEGORY_IGNORED)
        record->mapId = 0;
    if (FriendtableGuidIsZero(record->guid)) {
        // The request reads the names from the record, so it has to come before the removal that
        // frees them. The server's update then creates the record afresh.
        GcApiFriendRequest(FriendtableType(category), record->characterName, record->friendName);
        FriendtableRemoveAndReport(id);
        return;
    }
    GcApiFriendRequestById(FriendtableType(category), record->guid);
}

// Start with *index at 0 and pass it on unchanged; null ends the walk. Empty slots are skipped,
// and the returned record may be removed before the next call.
const FriendRecord* FriendEnum(unsigned* index)
{
    while (*index < s_friendTable.m_array.size()) {
        const FriendRecord* record = s_friendTable.m_array[(*index)++];
        if (record)
            return record;
    }
    return nullptr;
}

// Asserts on id 0, on a removed record's id and on one beyond the array, so callers need an id
// that is still live.
const FriendRecord* FriendGetByIndex(uint32_t id)
{
    ASSERT_MSG(id < s_friendTable.m_array.size(), "friendId < m_array.Count()");
    const FriendRecord* data = s_friendTable.m_array[id];
    ASSERT_MSG(data, "data");
    return data;
}

const FriendRecord* FriendFindByFriendName(const char16_t* name)
{
    return FriendtableFind(name);
}

// When several records share the name, any one of them may be returned.
const FriendRecord* FriendFindByCharacterName(const char16_t* name)
{
    if (!name)
        return nullptr;
    auto it = s_friendTable.m_characterTable.find(name);
    return it == s_friendTable.m_characterTable.end() ? nullptr : it->second;
}

const FriendRecord* FriendFindByGuid(const uint8_t guid[16])
{
    return FriendtableFindGuid(guid);
}

unsigned FriendGetCategoryCount(uint32_t category)
{
    ASSERT(category < FRIEND_CATEGORIES);
    return s_friendTable.m_categoryCount[category];
}

// Has to look at each record of that name, because a friend and an ignored record can share it.
bool FriendIsIgnored(const char16_t* characterName)
{
    if (!characterName)
        return false;
    auto range = s_friendTable.m_characterTable.equal_range(characterName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->category == FRIEND_CATEGORY_IGNORED)
            return true;
    return false;
}

void FriendNotifyHandler(uint32_t code, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (code) {
        case FRIEND_NOTIFY_UPDATE:
            FriendtableOnUpdate(p, bytes);
            break;
        case FRIEND_NOTIFY_RENAMED:
            FriendtableOnRenamed(p, bytes);
            break;
        case FRIEND_NOTIFY_LOCATION:
            FriendtableOnLocation(p, bytes);
            break;
        case FRIEND_NOTIFY_STATUS:
            FriendtableOnStatus(p, bytes);
            break;
        default:
            break;
    }
}

// There is one observer at a time: a new one replaces the old, and null turns the calls off.
void FriendSetUiObserver(FriendUiObserver observer)
{
    s_friendObserver = observer;
}

void FriendSetPlayerStatus(uint32_t status)
{
    if (status >= FRIEND_STATUSES) {
        LOG_AT(1, "Friend status %u is not one the server knows; sent as online", status);
        status = 1;
    }
    s_friendTable.m_ownStatus = status;
    GcApiSetOnlineStatus(status);
}

// The value last set on this client, not one confirmed by the server; FriendClear resets it to
// FRIEND_STATUS_UNKNOWN.
uint32_t FriendGetPlayerStatus()
{
    return s_friendTable.m_ownStatus;
}
