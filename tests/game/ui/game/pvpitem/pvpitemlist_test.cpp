// The PvP item and upgrade lists: the page, slot and fit tables, which rows
// a list takes, the two sort rules, the server indexes the window checks,
// and the lists themselves over the constant tables and the account's
// unlocks.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/account/accountunlock.h"
#include "game/item/itemcli.h"
#include "game/ui/game/pvpitem/pvpitem.h"
#include "tests/game/ui/uitest.h"

#include <algorithm>
#include <vector>

namespace {

// A decoded account record: the message id, then the fields.
std::vector<uint32_t> PvplistTestRec(uint32_t id, std::initializer_list<uint32_t> fields)
{
    std::vector<uint32_t> record = {id};
    record.insert(record.end(), fields);
    record.resize(1 + 3 + 128);
    return record;
}

void PvplistTestUnlock(uint32_t unlock)
{
    AccountCliRecvPvpSet(PvplistTestRec(0x19, {unlock, 1, 0}).data(), nullptr);
}

// The rows an upgrade list of the kind takes for a profession and an item
// type, in table order.
std::vector<uint32_t> PvplistTestUpgradeRows(uint32_t kind, uint32_t profession, uint32_t type)
{
    std::vector<uint32_t> rows;
    for (uint32_t row = 1; row < ITEM_PVP_UNLOCK_COUNT; ++row)
        if (PvpUnlockRowListed(row, kind, profession, type))
            rows.push_back(row);
    return rows;
}

} // namespace

TEST(PvpItemTables, PagesSlotsAndDefaultTypes)
{
    const uint32_t slots[PVP_ITEM_PAGES] = {0, 0, 1, 4, 2, 6, 3, 5};
    for (unsigned page = 0; page < PVP_ITEM_PAGES; ++page)
        EXPECT_EQ(PvpItemPageSlot(page), slots[page]) << page;
    struct Case
    {
        unsigned page;
        uint32_t type;
        bool has;
    } cases[] = {
        {0, 5, true},  {0, 35, true},  {0, 2, false}, {1, 2, true},   {1, 36, true}, {2, 12, true},
        {2, 39, true}, {3, 16, true},  {4, 7, true},  {5, 13, true},  {6, 19, true}, {7, 4, true},
        {7, 0, false}, {3, 19, false}, {8, 4, false}, {2, 46, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemPageHasType(c.page, c.type), c.has) << c.page << " " << c.type;
    const uint32_t types[] = {46, 46, 7, 19, 16, 4, 13, 46, 46, 46};
    for (uint32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ(PvpItemSlotDefaultType(slot), types[slot]) << slot;
}

TEST(PvpItemTables, UpgradeFitTable)
{
    struct Case
    {
        uint32_t item, upgrade;
        bool fits;
    } cases[] = {
        // Weapons of the first group: their own type or 37, 38, 40.
        {5, 5, true},
        {5, 37, true},
        {36, 38, true},
        {2, 40, true},
        {5, 41, false},
        {5, 0, false},
        // Armour: its own type or 0.
        {16, 0, true},
        {4, 4, true},
        {19, 37, false},
        {7, 16, false},
        // Off-hands: their own type or 39, 40.
        {12, 39, true},
        {24, 40, true},
        {12, 37, false},
        // The third group: 37, 40, 41.
        {22, 41, true},
        {26, 37, true},
        {26, 38, false},
        // No type takes every upgrade; any other type only its own.
        {46, 41, true},
        {46, 0, true},
        {28, 28, true},
        {28, 37, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PvpItemUpgradeFits(c.item, c.upgrade), c.fits) << c.item << " " << c.upgrade;
}

TEST(PvpItemTables, ItemRowsFollowKindProfessionSlotAndPage)
{
    unsigned listed = 0;
    for (unsigned page = 0; page < PVP_ITEM_PAGES; ++page) {
        for (uint32_t row = 0; row < ITEM_PVP_ITEM_COUNT; ++row) {
            const ConstItemPvpItem& r = *ConstItemPvpGetItem(row);
            const bool expected = row && r.itemKey && PvpItemRowKindMask(r) &&
                                  (r.profession == 11 || r.profession == 6) &&
                                  ItemTypeGetEquipSlot(r.kind) == PvpItemPageSlot(page) &&
                                  PvpItemPageHasType(page, r.kind);
            ASSERT_EQ(PvpItemRowListed(row, page, 6, PvpItemPageSlot(page)), expected) << row;
            listed += expected;
            // Another slot than the page's takes none of its rows.
            EXPECT_FALSE(PvpItemRowListed(row, page, 6, 8));
        }
    }
    EXPECT_GT(listed, 8u);
    EXPECT_FALSE(PvpItemRowListed(ITEM_PVP_ITEM_COUNT, 0, 6, 0));
}

TEST(PvpItemTables, UpgradeRowsFollowKindFlagsProfessionAndFit)
{
    // Item type 46 takes every listed upgrade of the kind and profession.
    for (uint32_t kind :
         {PVP_ITEM_KIND_UPGRADE_1, PVP_ITEM_KIND_UPGRADE_2, PVP_ITEM_KIND_UPGRADE_3}) {
        const std::vector<uint32_t> all = PvplistTestUpgradeRows(kind, 3, PVP_ITEM_TYPE_NONE);
        ASSERT_FALSE(all.empty());
        for (uint32_t row = 1; row < ITEM_PVP_UNLOCK_COUNT; ++row) {
            const ConstItemPvpUnlock& r = *ConstItemPvpGetUnlock(row);
            const bool expected = r.key && !(r.flags & PVP_UNLOCK_FLAG_UNLISTED) &&
                                  (PvpUnlockRowKindMask(r) & kind) &&
                                  (r.profession == 11 || r.profession == 3);
            EXPECT_EQ(std::ranges::count(all, row) == 1, expected) << row;
        }
        // A weapon type takes a part of them, each fitting.
        const std::vector<uint32_t> sword = PvplistTestUpgradeRows(kind, 3, 5);
        EXPECT_LT(sword.size(), all.size());
        for (uint32_t row : sword)
            EXPECT_TRUE(PvpItemUpgradeFits(5, PvpUnlockRowType(*ConstItemPvpGetUnlock(row))));
    }
}

TEST(PvpItemTables, SortRules)
{
    // Item list: entry 0, then met requirements, then by row.
    std::vector<PvpItemSortKey> items = {{9, false}, {4, true}, {0, false}, {2, false}, {7, true}};
    std::ranges::sort(items, [](const auto& a, const auto& b) { return PvpItemSortAfter(b, a); });
    std::vector<uint32_t> rows;
    for (const auto& k : items)
        rows.push_back(k.row);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 4, 7, 2, 9}));
    // Upgrade list: entry 0, then unlocked, then by sort key.
    std::vector<PvpUpgradeSortKey> upgrades = {
        {3, false, 1}, {5, true, 40}, {8, true, 10}, {0, false, 0}, {6, false, 0}};
    std::ranges::sort(upgrades,
                      [](const auto& a, const auto& b) { return PvpUpgradeSortAfter(b, a); });
    rows.clear();
    for (const auto& k : upgrades)
        rows.push_back(k.row);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 8, 5, 6, 3}));
}

TEST(PvpItemTables, ServerIndexesBeyondTheTablesAreRefused)
{
    EXPECT_TRUE(PvpItemIndexValid(0, "test"));
    EXPECT_TRUE(PvpItemIndexValid(ITEM_PVP_ITEM_COUNT - 1, "test"));
    EXPECT_FALSE(PvpItemIndexValid(ITEM_PVP_ITEM_COUNT, "test"));
    EXPECT_FALSE(PvpItemIndexValid(0xFFFFFFFF, "test"));
    EXPECT_TRUE(PvpUnlockIndexValid(ITEM_PVP_UNLOCK_COUNT - 1, "test"));
    EXPECT_FALSE(PvpUnlockIndexValid(ITEM_PVP_UNLOCK_COUNT, "test"));
}

class PvpItemListTest : public UiTest
{
  protected:
    void TearDown() override
    {
        if (m_list)
            FrameDestroy(m_list);
        Step();
        *AccountCliGetUnlocks() = AccountCliUnlocks();
        UiTest::TearDown();
    }

    void Create(uint32_t kind)
    {
        m_list = FrameCreate(0, 0, 1, PvpItemListProc, reinterpret_cast<void*>(uintptr_t(kind)),
                             u"List");
        ASSERT_TRUE(m_list);
        FrameSetRect(m_list, FramePoint{0, 0}, FramePoint{300, 400});
    }
    void Setup(const PvpListSetup& rec)
    {
        FrameSendMessage(m_list, PVP_LIST_MSG_SETUP, const_cast<PvpListSetup*>(&rec), nullptr);
        Step();
    }
    uint32_t Items() const { return CtlViewGetPage(FrameGetChild(m_list, PVP_LIST_CHILD_VIEW)); }
    std::vector<uint32_t> Order() const
    {
        std::vector<uint32_t> codes;
        for (uint32_t item = FrameGetRelative(Items(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(Items(), FRAME_REL_NEXT_SIBLING, item))
            if (FrameIsShown(item))
                codes.push_back(FrameGetCode(item));
        return codes;
    }
    PvpEntryState State(uint32_t row) const
    {
        return FrameAsk<PvpEntryState>(CtlFrameListGetItemFrameId(Items(), row),
                                       PVP_ENTRY_MSG_GET_STATE);
    }
    int32_t Selected() const { return FrameAsk<int32_t>(m_list, PVP_LIST_MSG_GET_SELECTED, -2); }

    uint32_t m_list = 0;
};

TEST_F(PvpItemListTest, UpgradeListListsUnlockedFirstAndIgnoresLockedSelection)
{
    const uint32_t kind = PVP_ITEM_KIND_UPGRADE_2;
    const std::vector<uint32_t> rows = PvplistTestUpgradeRows(kind, 4, PVP_ITEM_TYPE_NONE);
    ASSERT_GE(rows.size(), 3u);
    // The account has unlocked the last two rows of the list.
    const uint32_t a = rows[rows.size() - 1], b = rows[rows.size() - 2];
    PvplistTestUnlock(a);
    PvplistTestUnlock(b);
    Create(kind);
    Setup({1, 0, PVP_ITEM_TYPE_NONE, 4, 0});
    const std::vector<uint32_t> order = Order();
    ASSERT_EQ(order.size(), rows.size() + 1);
    EXPECT_EQ(order[0], 0u);
    // Unlocked before locked, each by sort key.
    auto key = [](uint32_t row) { return PvpUnlockRowSortKey(*ConstItemPvpGetUnlock(row)); };
    const uint32_t first = key(a) < key(b) ? a : b, second = first == a ? b : a;
    EXPECT_EQ(order[1], first);
    EXPECT_EQ(order[2], second);
    for (size_t i = 4; i < order.size(); ++i)
        EXPECT_LT(key(order[i - 1]), key(order[i]));
    // A locked upgrade is listed disabled and never selected.
    const uint32_t locked = order[3];
    EXPECT_FALSE(State(locked).unlocked);
    EXPECT_FALSE(FrameIsEnabled(CtlFrameListGetItemFrameId(Items(), locked)));
    FrameSendMessage(m_list, PVP_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(locked)),
                     nullptr);
    EXPECT_FALSE(State(locked).selected);
    FrameSendMessage(m_list, PVP_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(a)), nullptr);
    EXPECT_TRUE(State(a).selected);
    EXPECT_EQ(Selected(), int32_t(a));
}

TEST_F(PvpItemListTest, UpgradeListWithoutRowsHasNoEntryZero)
{
    Create(PVP_ITEM_KIND_UPGRADE_1);
    // Item type 28 takes only upgrades of its own type, which the table has
    // none of.
    ASSERT_TRUE(PvplistTestUpgradeRows(PVP_ITEM_KIND_UPGRADE_1, 2, 28).empty());
    Setup({1, 1, 28, 2, 0});
    EXPECT_TRUE(Order().empty());
    const uint32_t has = FrameAsk<uint32_t>(m_list, PVP_LIST_MSG_HAS_ENTRIES, 7);
    EXPECT_EQ(has, 0u);
    // A slot or profession beyond the tables changes nothing.
    Setup({1, 1, PVP_ITEM_TYPE_NONE, 11, 0});
    Setup({1, 1, PVP_ITEM_TYPE_NONE, 2, 9});
    EXPECT_TRUE(Order().empty());
}
