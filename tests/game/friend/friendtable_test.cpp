// The friend table: ids reused last-freed-first, the client's own
// categories, and the log-in server's friend notifications (updates,
// renames, locations, statuses) with their UI messages; short or nameless
// notifications are dropped.
#include "game/friend/friendtable.h"

#include "base/rtl/rtlstr.h"
#include "game/comm/commcli.h"
#include "game/friend/friendignore.h"
#include "game/friend/friendui.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the friend table through direct calls and through server notifications built byte by
// byte, then checks both the records and the UI messages they cause. The builders place fields at
// fixed offsets in a string, and FriendtestNotify passes it on with its exact length, so a test
// can cut the string to make a short notification. Two observers copy the messages into file-scope
// lists. SetUp empties those lists, and a test that clears one midway counts its indexes from
// there. The friend table outlives a test as well, so the fixture clears it before and after.
struct FriendtestUi
{
    uint32_t id;
    std::vector<uint32_t> words; // changed: old category and status; removed: id
    std::u16string name;         // added and changed: the friend name; renamed: the new one
};
std::vector<FriendtestUi> s_friendtestUi;
std::vector<int32_t> s_friendtestPosted; // comm types of posted texts

// The message id decides what data points to, so each cast has to match the type sent with that
// id. Names and words are copied out because the record may change or go after the call. An id
// without a branch, such as FRIEND_UI_MSG_REFUSED, is recorded without details.
void FriendtestOnUi(uint32_t msgId, const void* data)
{
    FriendtestUi ui{msgId, {}, {}};
    if (msgId == FRIEND_UI_MSG_ADDED) {
        ui.name = static_cast<const FriendRecord*>(data)->friendName;
    } else if (msgId == FRIEND_UI_MSG_CHANGED) {
        const auto* changed = static_cast<const FriendUiChanged*>(data);
        ui.name = changed->record->friendName;
        ui.words = {changed->oldCategory, changed->oldStatus};
    } else if (msgId == FRIEND_UI_MSG_REMOVED) {
        ui.words = {*static_cast<const uint32_t*>(data)};
    } else if (msgId == FRIEND_UI_MSG_RENAMED) {
        const auto* renamed = static_cast<const FriendUiRenamed*>(data);
        ui.name = renamed->newName;
        ui.words = {renamed->result};
    }
    s_friendtestUi.push_back(ui);
}

void FriendtestOnComm(uint32_t, const void* data)
{
    s_friendtestPosted.push_back(static_cast<const CommCliCodedTextRec*>(data)->commType);
}

// A name field is 40 bytes, room for 19 UTF-16 units and a terminator. The terminator is not
// copied: it comes from the zeros that resize or the builder put there. Writing a shorter name
// over a longer one would therefore leave the old tail behind.
void FriendtestPutName(std::string* out, size_t offset, const char16_t* name)
{
    if (out->size() < offset + 40)
        out->resize(offset + 40);
    std::memcpy(out->data() + offset, name, StrLen(name) * 2);
}

// Uses memcpy because the offset in the string need not be aligned for a 32-bit access. The bytes
// are in the host's order.
void FriendtestPutWord(std::string* out, size_t offset, uint32_t value)
{
    if (out->size() < offset + 4)
        out->resize(offset + 4);
    std::memcpy(out->data() + offset, &value, 4);
}

// Different seeds give GUIDs that differ in the first byte, and the fixed last byte keeps the
// result from being all zero.
void FriendtestGuid(uint8_t guid[16], uint8_t seed)
{
    std::memset(guid, 0, 16);
    guid[0] = seed;
    guid[15] = 0x5a;
}

// 38: {result, type, GUID, character name, friend name}.
std::string FriendtestUpdate(uint32_t result, uint32_t type, uint8_t seed, const char16_t* character,
                             const char16_t* friendName)
{
    std::string data;
    FriendtestPutWord(&data, 0, result);
    FriendtestPutWord(&data, 4, type);
    // The fields follow each other: the GUID from 8 to 24, the character name to 64 and the friend
    // name to 104. The new bytes are zero, so seed 0 leaves an all-zero GUID.
    data.resize(104);
    if (seed)
        FriendtestGuid(reinterpret_cast<uint8_t*>(data.data() + 8), seed);
    FriendtestPutName(&data, 24, character);
    FriendtestPutName(&data, 64, friendName);
    return data;
}

// 44: {status, GUID, friend name, character name}.
std::string FriendtestStatus(uint8_t seed, const char16_t* friendName, const char16_t* character,
                             uint32_t status)
{
    // 4 + 16 puts the friend name at 20, the character name follows at 60 and ends at 100. The
    // names are in the opposite order to the update's.
    std::string data(100, '\0');
    FriendtestPutWord(&data, 0, status);
    if (seed)
        FriendtestGuid(reinterpret_cast<uint8_t*>(data.data() + 4), seed);
    FriendtestPutName(&data, 20, friendName);
    FriendtestPutName(&data, 60, character);
    return data;
}

void FriendtestNotify(uint32_t code, const std::string& data)
{
    FriendNotifyHandler(code, data.data(), unsigned(data.size()));
}

class FriendTableTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        // Cleared before the observers are set, so that messages about records left by an earlier
        // test do not land in this test's lists.
        FriendClear();
        s_friendtestUi.clear();
        s_friendtestPosted.clear();
        FriendSetUiObserver(FriendtestOnUi);
        CommCliSetUiObserver(FriendtestOnComm);
    }
    void TearDown() override
    {
        // Taken away before FriendClear, so that clearing the table reports nothing to the lists.
        FriendSetUiObserver(nullptr);
        CommCliSetUiObserver(nullptr);
        FriendClear();
        m_env.TearDown();
    }

    CUiPrefEnv m_env;
};

} // namespace

TEST_F(FriendTableTest, FreedIdsAreReusedLastFreedFirst)
{
    // Six adds into an empty table receive the ids 1 to 6 in order.
    for (char16_t c = u'A'; c <= u'F'; ++c) {
        const char16_t name[] = {c, u'x', 0};
        EXPECT_EQ(FriendAdd(name, name, FRIEND_CATEGORY_LOCAL_A)->id, uint32_t(c - u'A' + 1));
    }
    FriendRemove(3);
    FriendRemove(5);
    // 3 was freed before 5, so 5 is handed out first and 3 next. With no freed id left, the third
    // add continues after 6 with 7.
    EXPECT_EQ(FriendAdd(u"Gx", u"Gx", FRIEND_CATEGORY_LOCAL_A)->id, 5u);
    EXPECT_EQ(FriendAdd(u"Hx", u"Hx", FRIEND_CATEGORY_LOCAL_B)->id, 3u);
    EXPECT_EQ(FriendAdd(u"Ix", u"Ix", FRIEND_CATEGORY_LOCAL_A)->id, 7u);
    // Six records less the two removed, plus Gx and Ix, make 6; Hx is alone in the other category.
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL_A), 6u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL_B), 1u);

    unsigned index = 0, seen = 0;
    while (FriendEnum(&index))
        ++seen;
    EXPECT_EQ(seen, 7u);
    // The six adds filled entries 0 to 5, so entry 6 is the first removal, that of id 3.
    EXPECT_EQ(s_friendtestUi[6].id, FRIEND_UI_MSG_REMOVED);
    EXPECT_EQ(s_friendtestUi[6].words, std::vector<uint32_t>{3});
}

TEST_F(FriendTableTest, ClientOnlyRecordsAreKeptOnceAndNeverAskTheServer)
{
    const FriendRecord* first = FriendAdd(u"Char One", u"Pal", FRIEND_CATEGORY_LOCAL_B);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 1u);
    // Drops the message of the first add, so that the empty list below speaks for the second add
    // alone.
    s_friendtestUi.clear();
    // The same friend name again: the record as it is, and no broadcast.
    EXPECT_EQ(FriendAdd(u"Other", u"Pal", FRIEND_CATEGORY_LOCAL_B), first);
    EXPECT_TRUE(s_friendtestUi.empty());
    // The second add's character name was ignored: the existing record wins over the new
    // arguments.
    EXPECT_EQ(std::u16string(first->characterName), u"Char One");
    // A client-only record cannot be renamed (it has no server record).
    FriendRename(first->id, u"New");
    EXPECT_EQ(std::u16string(first->friendName), u"Pal");
    EXPECT_EQ(FriendFindByCharacterName(u"Char One"), first);
    // An empty character name gives null, even though a record for the friend name exists.
    EXPECT_EQ(FriendAdd(u"", u"Pal", FRIEND_CATEGORY_LOCAL_A), nullptr);
}

TEST_F(FriendTableTest, ServerUpdatesMakeChangeAndRemoveRecords)
{
    // Removal of a friend the table does not know: nothing.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 0, 1, u"Ann Char", u"Ann"));
    EXPECT_EQ(FriendFindByFriendName(u"Ann"), nullptr);
    // A type with no category for an unknown name: nothing either.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 9, 1, u"Ann Char", u"Ann"));
    EXPECT_EQ(FriendFindByFriendName(u"Ann"), nullptr);
    EXPECT_TRUE(s_friendtestUi.empty());

    // The type selects what happens: 1 files the name under friends, 2 under ignored, 0 removes
    // it, and 9 stands for a type without a category.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 1, 1, u"Ann Char", u"Ann"));
    const FriendRecord* ann = FriendFindByFriendName(u"Ann");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->category, FRIEND_CATEGORY_FRIEND);
    // An update carries no status, so a new record's status is not known until a status
    // notification comes.
    EXPECT_EQ(ann->status, FRIEND_STATUS_UNKNOWN);
    uint8_t guid[16];
    FriendtestGuid(guid, 1);
    EXPECT_EQ(FriendFindByGuid(guid), ann);
    EXPECT_FALSE(FriendIsIgnored(u"Ann Char"));

    // Ignored: the category moves, the UI hears the old values.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 2, 1, u"Ann Alt", u"Ann"));
    // The record is changed in place: ann, found before the move, still points to it.
    EXPECT_EQ(ann->category, FRIEND_CATEGORY_IGNORED);
    EXPECT_TRUE(FriendIsIgnored(u"Ann Alt"));
    // The update also replaced the character name, so the old one no longer finds the record.
    EXPECT_EQ(FriendFindByCharacterName(u"Ann Char"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 0u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 1u);
    // An unknown type for a known name leaves the category.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 9, 1, u"Ann Alt", u"Ann"));
    EXPECT_EQ(ann->category, FRIEND_CATEGORY_IGNORED);

    // Copied before the removal, because ann must not be read once its record is gone.
    const uint32_t id = ann->id;
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 0, 1, u"Ann Alt", u"Ann"));
    EXPECT_EQ(FriendFindByFriendName(u"Ann"), nullptr);
    EXPECT_EQ(FriendFindByGuid(guid), nullptr);

    // Types 1, 2, 9 and 0 for the known friend sent one message each. The two early updates for an
    // unknown name sent none.
    ASSERT_EQ(s_friendtestUi.size(), 4u);
    EXPECT_EQ(s_friendtestUi[0].id, FRIEND_UI_MSG_ADDED);
    EXPECT_EQ(s_friendtestUi[1].id, FRIEND_UI_MSG_CHANGED);
    EXPECT_EQ(s_friendtestUi[1].words,
              (std::vector<uint32_t>{FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN}));
    // Type 9 left the category alone, but the UI still hears of a change.
    EXPECT_EQ(s_friendtestUi[2].id, FRIEND_UI_MSG_CHANGED);
    EXPECT_EQ(s_friendtestUi[3].id, FRIEND_UI_MSG_REMOVED);
    EXPECT_EQ(s_friendtestUi[3].words, std::vector<uint32_t>{id});

    // A refused request is posted on the friend channel.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(36, 1, 0, u"", u"Nobody"));
    // The result 36 is not 0, so the update counts as refused and makes no record, although its
    // type 1 would otherwise add a friend.
    EXPECT_EQ(FriendFindByFriendName(u"Nobody"), nullptr);
    EXPECT_EQ(s_friendtestUi.back().id, FRIEND_UI_MSG_REFUSED);
    EXPECT_EQ(s_friendtestPosted, std::vector<int32_t>{7});
}

TEST_F(FriendTableTest, AnUpdateWithOneNameNamesTheFriendByIt)
{
    // The log-in server's pushed update ends after the character name.
    std::string data = FriendtestUpdate(0, 1, 2, u"Bo", u"");
    // 64 is where the character name ends (24 + 40), so the friend name field is missing
    // altogether and not just empty.
    data.resize(64);
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, data);
    const FriendRecord* bo = FriendFindByFriendName(u"Bo");
    ASSERT_TRUE(bo);
    EXPECT_EQ(std::u16string(bo->characterName), u"Bo");
}

TEST_F(FriendTableTest, StatusLocationAndRenameFollowTheServer)
{
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 1, 3, u"Cy Char", u"Cy"));
    const FriendRecord* cy = FriendFindByFriendName(u"Cy");
    ASSERT_TRUE(cy);
    s_friendtestUi.clear();

    // The record was made with GUID seed 3 and is found here by its friend name. The notification
    // then replaces its GUID, character name and status together.
    FriendtestNotify(FRIEND_NOTIFY_STATUS, FriendtestStatus(4, u"Cy", u"Cy Second", 2));
    EXPECT_EQ(cy->status, 2u);
    EXPECT_EQ(FriendFindByCharacterName(u"Cy Second"), cy);
    uint8_t guid[16];
    FriendtestGuid(guid, 4);
    EXPECT_EQ(FriendFindByGuid(guid), cy);
    FriendtestGuid(guid, 3);
    // The old GUID has to stop matching, or two GUIDs would lead to the same record.
    EXPECT_EQ(FriendFindByGuid(guid), nullptr);
    // A status the server does not define is stored as not known.
    FriendtestNotify(FRIEND_NOTIFY_STATUS, FriendtestStatus(0, u"Cy", u"", 7));
    EXPECT_EQ(cy->status, FRIEND_STATUS_UNKNOWN);
    // The empty character name did not overwrite the stored one. The all-zero GUID of seed 0 was
    // not taken over either: the rename below still finds the record by seed 4.
    EXPECT_EQ(std::u16string(cy->characterName), u"Cy Second");
    ASSERT_EQ(s_friendtestUi.size(), 2u);
    // The second message carries the values from before it: status 2, which the first notification
    // had set.
    EXPECT_EQ(s_friendtestUi[1].words, (std::vector<uint32_t>{FRIEND_CATEGORY_FRIEND, 2}));

    // 40: {map id, three values, friend name}.
    std::string location;
    FriendtestPutWord(&location, 0, 248);
    // The name starts after four 32-bit values. The three between the map id and the name are zero
    // from the resize.
    FriendtestPutName(&location, 16, u"Cy");
    FriendtestNotify(FRIEND_NOTIFY_LOCATION, location);
    EXPECT_EQ(cy->mapId, 248u);

    // 39: {result, GUID, new name}; the record of that GUID takes it.
    std::string renamed(60, '\0');
    // Seed 4 is the GUID the status notification gave the record; the old seed 3 would find
    // nothing.
    FriendtestGuid(reinterpret_cast<uint8_t*>(renamed.data() + 4), 4);
    FriendtestPutName(&renamed, 20, u"Cyrus");
    FriendtestNotify(FRIEND_NOTIFY_RENAMED, renamed);
    EXPECT_EQ(FriendFindByFriendName(u"Cyrus"), cy);
    EXPECT_EQ(FriendFindByFriendName(u"Cy"), nullptr);
    // A result other than 0 refuses the rename: the record stays "Cyrus", but the UI still gets
    // the message, with 31 in it.
    FriendtestPutWord(&renamed, 0, 31);
    FriendtestPutName(&renamed, 20, u"Refused");
    FriendtestNotify(FRIEND_NOTIFY_RENAMED, renamed);
    EXPECT_EQ(std::u16string(cy->friendName), u"Cyrus");
    EXPECT_EQ(s_friendtestUi.back().id, FRIEND_UI_MSG_RENAMED);
    EXPECT_EQ(s_friendtestUi.back().words, std::vector<uint32_t>{31});
}

TEST_F(FriendTableTest, ShortNotificationsAreDropped)
{
    // 20 bytes end inside the GUID, which runs from 8 to 24, so no name has arrived.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 1, 1, u"Dee", u"Dee").substr(0, 20));
    // This one has its full length and is dropped because both names are empty, which leaves
    // nothing to name the friend by.
    FriendtestNotify(FRIEND_NOTIFY_UPDATE, FriendtestUpdate(0, 1, 1, u"", u""));
    // 60 bytes hold the whole friend name but stop where the character name would begin.
    FriendtestNotify(FRIEND_NOTIFY_STATUS, FriendtestStatus(1, u"Dee", u"Dee", 1).substr(0, 60));
    FriendtestNotify(FRIEND_NOTIFY_RENAMED, std::string(8, '\0'));
    FriendtestNotify(FRIEND_NOTIFY_LOCATION, std::string(4, '\0'));
    unsigned index = 0;
    EXPECT_EQ(FriendEnum(&index), nullptr);
    // Dropping is silent: not even a refusal is sent to the UI.
    EXPECT_TRUE(s_friendtestUi.empty());
}

TEST_F(FriendTableTest, TheLocalIgnoreListIsTheTablesIgnoredRecords)
{
    EXPECT_TRUE(FriendIgnoreAdd(u"Mallory"));
    // The name is already on the list, so the second add reports false and the count below stays
    // at 1.
    EXPECT_FALSE(FriendIgnoreAdd(u"Mallory"));
    EXPECT_TRUE(FriendIsIgnored(u"Mallory"));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 1u);
    FriendIgnoreRemove(u"Mallory");
    EXPECT_FALSE(FriendIsIgnored(u"Mallory"));
    // A null name is accepted and counts as not ignored.
    EXPECT_FALSE(FriendIsIgnored(nullptr));
}

TEST_F(FriendTableTest, TheOwnStatusIsNotKnownUntilSet)
{
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    FriendSetPlayerStatus(3);
    EXPECT_EQ(FriendGetPlayerStatus(), 3u);
    // Differs from a friend's status, where an undefined value is stored as not known.
    FriendSetPlayerStatus(4); // no status the server knows: online
    EXPECT_EQ(FriendGetPlayerStatus(), 1u);
    // Clearing the table resets the player's own status along with the records.
    FriendClear();
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
}
