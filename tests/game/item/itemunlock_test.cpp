// Account unlocks through the account channel's handlers: flags, skills and
// PvP unlocks set one at a time or as a full list, with the edge cases of
// server input (ids out of range, removal of a missing entry, a full list out
// of id order) and the word pool kept compact.
#include "game/account/accountcli.h"
#include "game/account/accountunlock.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "game/const/constitem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_itemunlockUi;

void ItemunlockOnUi(uint32_t msgId, const void* param)
{
    std::vector<uint32_t> words;
    const uint32_t* p = static_cast<const uint32_t*>(param);
    if (msgId == ACCOUNT_UI_MSG_FLAG_SET)
        words.assign(p, p + 4);
    else if (msgId == ACCOUNT_UI_MSG_SKILL_SET)
        words.assign(p, p + 2);
    else if (msgId == ACCOUNT_UI_MSG_PVP_SET)
        words = {static_cast<const AccountCliPvpSet*>(param)->unlockId};
    else if (p)
        words = {p[0]};
    s_itemunlockUi.push_back({msgId, words});
}

// A decoded record: the message id, then the fields.
std::vector<uint32_t> Rec(uint32_t id, std::initializer_list<uint32_t> fields)
{
    std::vector<uint32_t> record = {id};
    record.insert(record.end(), fields);
    record.resize(1 + 3 + 128); // the largest record's area
    return record;
}

std::vector<uint32_t> Words(const uint32_t* words, uint32_t count)
{
    return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>{};
}

class ItemUnlockTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_context = EventContextInit(
            EVENT_CONTEXT_INTERACTIVE, [](const EventHdr*, const void*) {}, 0, nullptr, nullptr,
            nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        s_itemunlockUi.clear();
        AccountCliSetUiObserver(ItemunlockOnUi);
    }
    void TearDown() override
    {
        AccountCliSetUiObserver(nullptr);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }
    std::vector<uint32_t> Stored(uint32_t id)
    {
        uint32_t count = 0;
        const uint32_t* words = AccountCliUnlockGetWords(id, &count);
        return Words(words, count);
    }
    EventContext* m_context = nullptr;
};

TEST_F(ItemUnlockTest, FlagsAndSkillsSetClearAndReplace)
{
    const AccountCliUnlocks* unlocks = AccountCliGetUnlocks();
    AccountCliRecvFlagSet(Rec(0x17, {37, 1, 2, 3, 0}).data(), nullptr);
    AccountCliRecvFlagSet(Rec(0x17, {38, 0, 0, 0, 1}).data(), nullptr); // silent
    EXPECT_TRUE(BitArrayTest(unlocks->flags, 37));
    EXPECT_TRUE(BitArrayTest(unlocks->flags, 38));
    AccountCliRecvFlagClear(Rec(0x10, {37}).data(), nullptr);
    AccountCliRecvFlagClear(Rec(0x10, {200}).data(), nullptr); // not set: still announced
    EXPECT_FALSE(BitArrayTest(unlocks->flags, 37));
    AccountCliRecvFlagsReplace(Rec(0x18, {2, 0x5, 0x80000000}).data(), nullptr);
    EXPECT_EQ(Words(unlocks->flags.Ptr(), unlocks->flags.Count()),
              (std::vector<uint32_t>{0x5, 0x80000000}));

    AccountCliRecvSkillSet(Rec(0x1c, {100, 0}).data(), nullptr);
    AccountCliRecvSkillSet(Rec(0x1c, {101, 1}).data(), nullptr); // silent
    AccountCliRecvSkillSet(Rec(0x1c, {3433, 0}).data(), nullptr); // no such skill
    AccountCliRecvSkillClear(Rec(0x12, {5000}).data(), nullptr);
    const CBitArray* skills = nullptr;
    AccountCliGetUnlockState(&skills);
    EXPECT_TRUE(BitArrayTest(*skills, 100));
    EXPECT_TRUE(BitArrayTest(*skills, 101));
    EXPECT_FALSE(BitArrayTest(*skills, 3433));
    AccountCliRecvSkillClear(Rec(0x12, {100}).data(), nullptr);
    EXPECT_FALSE(BitArrayTest(*skills, 100));
    AccountCliRecvSkillsReplace(Rec(0x1d, {0}).data(), nullptr);
    EXPECT_EQ(skills->Count(), 0u);

    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {ACCOUNT_UI_MSG_FLAG_SET, {37, 1, 2, 3}},
        {ACCOUNT_UI_MSG_FLAG_CLEARED, {37}},
        {ACCOUNT_UI_MSG_FLAG_CLEARED, {200}},
        {ACCOUNT_UI_MSG_FLAGS_REPLACED, {}},
        {ACCOUNT_UI_MSG_SKILL_SET, {100, 0}},
        {ACCOUNT_UI_MSG_SKILL_CLEARED, {100}},
        {ACCOUNT_UI_MSG_SKILLS_REPLACED, {}},
    };
    EXPECT_EQ(s_itemunlockUi, expected);
}

TEST_F(ItemUnlockTest, SingleUnlocksOverwriteInPlaceOrAppendAndStaySorted)
{
    AccountCliUnlocks* unlocks = AccountCliGetUnlocks();
    AccountCliRecvPvpSet(Rec(0x19, {20, 1, 2, 0xA, 0xB}).data(), nullptr);
    AccountCliRecvPvpSet(Rec(0x19, {5, 1, 1, 0xC}).data(), nullptr);
    EXPECT_EQ(unlocks->live.pool.Count(), 3u);
    // Same count: the words are replaced in place.
    AccountCliRecvPvpSet(Rec(0x19, {20, 1, 2, 0xD, 0xE}).data(), nullptr);
    EXPECT_EQ(unlocks->live.pool.Count(), 3u);
    EXPECT_EQ(Stored(20), (std::vector<uint32_t>{0xD, 0xE}));
    // Another count: appended; the pool compacts once the unreferenced words
    // outgrow the referenced ones.
    AccountCliRecvPvpSet(Rec(0x19, {20, 1, 3, 1, 2, 3}).data(), nullptr);
    EXPECT_EQ(unlocks->live.pool.Count(), 6u);
    for (uint32_t round = 0; round < 50; ++round)
        AccountCliRecvPvpSet(Rec(0x19, {20, 1, 1 + round % 2, round, round}).data(), nullptr);
    EXPECT_LE(unlocks->live.pool.Count(), 2u * (1 + 2));
    EXPECT_EQ(Stored(5), (std::vector<uint32_t>{0xC}));
    EXPECT_EQ(Stored(20), (std::vector<uint32_t>{49, 49}));
    EXPECT_EQ(unlocks->live.entries[0].id, 5u);
    EXPECT_EQ(unlocks->live.entries[1].id, 20u);

    // Ids beyond the table are ignored; removing a missing unlock does
    // nothing; a removal is announced.
    AccountCliRecvPvpSet(Rec(0x19, {ITEM_PVP_UNLOCK_COUNT, 0, 1, 7}).data(), nullptr);
    AccountCliRecvPvpRemove(Rec(0x11, {6}).data(), nullptr);
    AccountCliRecvPvpRemove(Rec(0x11, {0xFFFF}).data(), nullptr);
    EXPECT_TRUE(s_itemunlockUi.empty());
    AccountCliRecvPvpRemove(Rec(0x11, {5}).data(), nullptr);
    EXPECT_TRUE(Stored(5).empty());
    EXPECT_FALSE(BitArrayTest(unlocks->live.ids, 5));
    EXPECT_EQ(Stored(20), (std::vector<uint32_t>{49, 49}));
    ASSERT_EQ(s_itemunlockUi.size(), 1u);
    EXPECT_EQ(s_itemunlockUi[0].first, ACCOUNT_UI_MSG_PVP_REMOVED);
    EXPECT_EQ(s_itemunlockUi[0].second, std::vector<uint32_t>{5});
}

TEST_F(ItemUnlockTest, FullListOutOfOrderIsSortedAtCommit)
{
    AccountCliRecvPvpSet(Rec(0x19, {300, 1, 1, 0x99}).data(), nullptr);
    AccountCliRecvPvpStage(Rec(0x1a, {7, 2, 0x70, 0x71}).data(), nullptr);
    AccountCliRecvPvpStage(Rec(0x1a, {3, 1, 0x30}).data(), nullptr);
    AccountCliRecvPvpStage(Rec(0x1a, {200, 0}).data(), nullptr);
    AccountCliRecvPvpStage(Rec(0x1a, {3, 1, 0x31}).data(), nullptr); // sent again: the last holds
    AccountCliRecvPvpStage(Rec(0x1a, {999, 1, 0x1}).data(), nullptr); // beyond the table
    EXPECT_FALSE(AccountCliPvpUnlocksReady());
    EXPECT_EQ(Stored(300), std::vector<uint32_t>{0x99});
    AccountCliRecvPvpCommit(Rec(0x1b, {}).data(), nullptr);

    EXPECT_TRUE(AccountCliPvpUnlocksReady());
    EXPECT_EQ(Stored(3), std::vector<uint32_t>{0x31});
    EXPECT_EQ(Stored(7), (std::vector<uint32_t>{0x70, 0x71}));
    uint32_t count = 5;
    EXPECT_TRUE(AccountCliUnlockGetWords(200, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Stored(300).empty());
    const AccountCliUnlocks* unlocks = AccountCliGetUnlocks();
    EXPECT_EQ(unlocks->live.pool.Count(), 3u); // compacted
    EXPECT_EQ(unlocks->staging.entries.Count(), 0u);
    const CBitArray* ids = nullptr;
    AccountCliGetPvpUnlocks(&ids);
    EXPECT_TRUE(BitArrayTest(*ids, 3) && BitArrayTest(*ids, 7) && BitArrayTest(*ids, 200));
    EXPECT_FALSE(BitArrayTest(*ids, 300));
    ASSERT_EQ(s_itemunlockUi.size(), 1u); // the set of 300 was silent
    EXPECT_EQ(s_itemunlockUi[0].first, ACCOUNT_UI_MSG_PVP_COMMITTED);

    // A reset drops what was staged since, not the live set.
    AccountCliRecvPvpStage(Rec(0x1a, {9, 1, 0x90}).data(), nullptr);
    AccountCliReset();
    AccountCliRecvPvpCommit(Rec(0x1b, {}).data(), nullptr);
    EXPECT_TRUE(Stored(3).empty());
    EXPECT_TRUE(Stored(9).empty());
}

// Every unlock staged over and over, with word counts that change: the
// staging keeps one entry per unlock and a pool within twice the words in
// use, and the commit keeps the last arrival of each.
TEST_F(ItemUnlockTest, StagingKeepsOneEntryPerUnlock)
{
    for (uint32_t round = 0; round < 20; ++round)
        for (uint32_t id = 0; id < ITEM_PVP_UNLOCK_COUNT; ++id) {
            std::vector<uint32_t> rec = Rec(0x1a, {id, round % 3});
            for (uint32_t w = 0; w < round % 3; ++w)
                rec[3 + w] = round * 1000 + id;
            AccountCliRecvPvpStage(rec.data(), nullptr);
        }
    const AccountCliUnlocks* unlocks = AccountCliGetUnlocks();
    EXPECT_EQ(unlocks->staging.entries.Count(), ITEM_PVP_UNLOCK_COUNT);
    // The last round staged one word per unlock.
    EXPECT_LE(unlocks->staging.pool.Count(), 2 * ITEM_PVP_UNLOCK_COUNT);
    AccountCliRecvPvpCommit(Rec(0x1b, {}).data(), nullptr);
    EXPECT_EQ(Stored(0), std::vector<uint32_t>{19000});
    EXPECT_EQ(Stored(ITEM_PVP_UNLOCK_COUNT - 1),
              std::vector<uint32_t>{19000 + ITEM_PVP_UNLOCK_COUNT - 1});
}

TEST_F(ItemUnlockTest, NamesUseStoredWordsOrTheTableRow)
{
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(1);
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ASSERT_TRUE(AccountCliUnlockGetName(1, 1, &name, &description));
    const std::u16string lockedDescription = description;
    EXPECT_NE(std::u16string(name), u"");
    // Unlocked with words of its own, the description follows them.
    AccountCliRecvPvpSet(Rec(0x19, {1, 0, 1, (580u << 20) | (7u << 8)}).data(), nullptr);
    ASSERT_TRUE(AccountCliUnlockGetName(1, 1, &name, &description));
    if (row->count != 1 || row->list[0] != ((580u << 20) | (7u << 8))) {
        EXPECT_NE(std::u16string(description), lockedDescription);
    }
    EXPECT_FALSE(AccountCliUnlockGetName(ITEM_PVP_UNLOCK_COUNT, 1, &name, &description));
    EXPECT_EQ(std::u16string(name), u"");
    ASSERT_EQ(s_itemunlockUi.size(), 1u);
    EXPECT_EQ(s_itemunlockUi[0].first, ACCOUNT_UI_MSG_PVP_SET);
}

} // namespace
