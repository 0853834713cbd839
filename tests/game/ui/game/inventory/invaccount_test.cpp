// The account storage window in the game view: its usable, locked and
// placeholder panes, the tab table, the gold buttons' enabling and the gold
// moves they request.
#include "game/ui/game/inventory/invaccount.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "game/account/accountcliint.h"
#include "game/account/accountclireset.h"
#include "game/pref/pref.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invelementbag.h"
#include "game/char/cli/charcliapi.h"
#include "tests/game/ui/game/inventory/invtest.h"

namespace {

const uint32_t INVACCOUNT_T_MATERIAL = 90; // element 3
const uint32_t INVACCOUNT_T_STORAGE_BAG_ID = 100;

} // namespace

class InvAccountTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        AccountCliReset();
        PrefSetValue(PREF_VALUE_STORAGE_BAG_PAGE, 0);
        InvslotDefine(INVACCOUNT_T_MATERIAL, 11, 0, {ItemCodeMake(592, 3)});
        ASSERT_TRUE(ItemCliItemPut(1, INVACCOUNT_T_MATERIAL, 10, 19));
        Create();
    }
    void TearDown() override
    {
        AccountCliReset();
        InvTest::TearDown();
    }

    static void AddStorageBags(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_STORAGE, INV_ACCOUNT_BAG_SLOT_FIRST + i,
                                         INVACCOUNT_T_STORAGE_BAG_ID + i, 20, 0));
    }
    static void SetBoughtPanes(uint32_t count)
    {
        AccountCliGetContext()->features.Push(
            AccountCliFeature{INV_ACCOUNT_FEATURE_PANES, count, 0});
    }
    static void SetGold(int32_t character, int32_t storage)
    {
        ASSERT_TRUE(ItemCliAddGold(1, character - int32_t(ItemCliGetGold())));
        ASSERT_TRUE(ItemCliAddGoldStorage(1, storage - int32_t(ItemCliGetGoldStorage())));
    }

    // The server opens the storage: the character client's UI message.
    uint32_t Open(uint32_t material, uint32_t extra)
    {
        uint32_t rec[3] = {AGENT, material, extra};
        FrameBroadcastMessage(CHAR_UI_MSG_OFFER_STORAGE, rec, nullptr);
        Step();
        return Dialog(GM_DLG_INV_ACCOUNT);
    }
    static uint32_t Pages(uint32_t window)
    {
        return FrameGetChild(window, INV_ACCOUNT_CHILD_PAGES);
    }
    // Per page 0-14: '+' usable bag, '-' locked bag, 'p' placeholder, '.'
    // absent.
    static std::string Panes(uint32_t window)
    {
        std::string shown;
        const uint32_t pages = Pages(window);
        for (uint32_t i = 0; i <= INV_ACCOUNT_PAGE_MATERIAL; ++i) {
            const uint32_t page = CtlPageGetPageFrame(pages, i);
            if (!page)
                shown += '.';
            else if (!FrameGetChild(page, INV_BAG_CHILD_FIRST_SLOT) &&
                     i != INV_ACCOUNT_PAGE_MATERIAL)
                shown += 'p';
            else
                shown += CtlPageIsEnabled(pages, i) ? '+' : '-';
        }
        return shown;
    }
    void Click(uint32_t window, uint32_t code)
    {
        CtlBtnClick(FrameGetChild(window, code));
        Step();
    }
};

TEST_F(InvAccountTest, UsablePanesAndTabRows)
{
    struct Case
    {
        uint32_t bought;
        bool extra;
        unsigned usable;
    };
    for (const Case& c : {Case{0, false, 4}, Case{3, false, 7}, Case{9, false, 13},
                          Case{40, false, 13}, Case{0, true, 5}, Case{9, true, 14}})
        EXPECT_EQ(InvAccountUsablePanes(c.bought, c.extra), c.usable) << c.bought;

    // Without the extra pane every page shows its own row; with it the
    // last usable page shows row 14 and the later ones move up a row.
    std::vector<unsigned> plain, extra;
    for (unsigned page = 0; page <= INV_ACCOUNT_PAGE_MATERIAL; ++page) {
        plain.push_back(InvAccountTabRow(page, 4, false));
        extra.push_back(InvAccountTabRow(page, 5, true));
    }
    EXPECT_EQ(plain, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(extra, (std::vector<unsigned>{1, 2, 3, 4, 14, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}));
    EXPECT_EQ(InvAccountGetTab(14).icon, 16u);
    EXPECT_EQ(InvAccountGetTab(15).tooltip, 18435u);
}

TEST_F(InvAccountTest, FiveBagsShowUsableLockedAndPlaceholderPanes)
{
    AddStorageBags(5);
    const uint32_t window = Open(0, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(Panes(window), "++++-ppppppppp.");

    // The extra pane unlocks the fifth bag; the material page comes last
    // and shows the material storage's cells.
    ASSERT_TRUE(
        ItemCliBagCreate(1, ITEM_BAG_SLOT5, INV_ACCOUNT_BAG_SLOT_MATERIAL, 15, ITEM_ELEMENTS, 0));
    const uint32_t again = Open(1, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(Panes(again), "+++++ppppppppp+");
    EXPECT_TRUE(FrameGetChild(CtlPageGetPageFrame(Pages(again), INV_ACCOUNT_PAGE_MATERIAL),
                              INV_ELEMENT_BAG_CHILD_FIRST_CELL));

    // Bought panes count too; the tab of a locked pane keeps its place.
    SetBoughtPanes(1);
    EXPECT_EQ(Panes(Open(0, 0)), "+++++ppppppppp.");
}

TEST_F(InvAccountTest, StorageWithoutBagsShowsPlaceholders)
{
    const uint32_t window = Open(0, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(Panes(window), "pppppppppppppp.");
}

TEST_F(InvAccountTest, RemembersTheSelectedPage)
{
    AddStorageBags(3);
    PrefSetValue(PREF_VALUE_STORAGE_BAG_PAGE, INV_ACCOUNT_PAGE_MATERIAL);
    uint32_t window = Open(1, 0);
    EXPECT_EQ(CtlPageGetCurrent(Pages(window)), int32_t(INV_ACCOUNT_PAGE_MATERIAL));
    CtlBtnClick(FrameGetChild(Pages(window), ~2u));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_STORAGE_BAG_PAGE), 2u);
    window = Open(1, 0);
    EXPECT_EQ(CtlPageGetCurrent(Pages(window)), 2);
}

TEST_F(InvAccountTest, GoldButtonsFollowBothPurses)
{
    AddStorageBags(1);
    struct Case
    {
        int32_t character, storage;
        bool deposit, withdraw;
    };
    const uint32_t window = Open(0, 0);
    const Case cases[] = {
        {0, 0, false, false},      {100000, 0, true, false},      {100000, 5, true, false},
        {0, 1000000, false, true}, {99999, 1000000, false, true}, {100000, 1000000, false, false},
        {1, 999999, true, true},
    };
    for (const Case& c : cases) {
        SetGold(c.character, c.storage); // each change is broadcast
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT)), c.deposit)
            << c.character << " " << c.storage;
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW)), c.withdraw)
            << c.character << " " << c.storage;
    }
    // A window opened on full purses starts with the right states.
    SetGold(100000, 0);
    const uint32_t again = Open(0, 0);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, INV_ACCOUNT_CHILD_DEPOSIT)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(again, INV_ACCOUNT_CHILD_WITHDRAW)));
}

TEST_F(InvAccountTest, OneGoldMovesAtOnceMoreAsksTheAmount)
{
    AddStorageBags(1);
    SetGold(1, 999999);
    uint32_t window = Open(0, 0);
    m_channel.Sent();
    // The storage has room for one: deposited without a dialog.
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG));
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x7a, 0, 1000000}}));

    SetGold(99999, 20);
    Click(window, INV_ACCOUNT_CHILD_WITHDRAW);
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG));
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x7a, 100000, 19}}));

    // More than one: the amount dialog asks, and its amount moves.
    SetGold(500, 20);
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    const uint32_t dialog = FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(m_channel.Sent(), GmChanTest::Records{});
    FrameNotifyParent(dialog, GM_SPLIT_NOTIFY_DONE, 200, 0);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x7a, 300, 220}}));

    Click(window, INV_ACCOUNT_CHILD_WITHDRAW);
    const uint32_t withdraw = FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG);
    ASSERT_TRUE(withdraw);
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG));
    FrameNotifyParent(withdraw, GM_SPLIT_NOTIFY_DONE, 20, 0);
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x7a, 520, 0}}));

    // An amount the purses no longer allow is refused, not sent.
    FrameNotifyParent(withdraw, GM_SPLIT_NOTIFY_DONE, 21, 0);
    EXPECT_EQ(m_channel.Sent(), GmChanTest::Records{});
}

TEST_F(InvAccountTest, TabsTakeItemsIntoTheirPane)
{
    struct Case
    {
        uint32_t page, kind, item;
        int32_t code;
    };
    const Case cases[] = {
        {1, INV_DRAG_ITEM, INVSLOT_T_SWORD, INV_ACCOUNT_DROP_TAB},
        {1, INV_DRAG_BAG, INVSLOT_T_BAG_FREE, 0},
        {1, INV_DRAG_ITEM, 999, 0}, // not an item the client knows
        {INV_ACCOUNT_PAGE_MATERIAL, INV_DRAG_ITEM, INVACCOUNT_T_MATERIAL, INV_ACCOUNT_DROP_TAB},
        {INV_ACCOUNT_PAGE_MATERIAL, INV_DRAG_ITEM, INVSLOT_T_SWORD, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvAccountTabDropCode(c.page, c.kind, c.item), c.code) << c.page << " " << c.item;

    // A drop on the second pane's tab moves the item into that bag.
    AddStorageBags(2);
    const uint32_t window = Open(1, 0);
    Listen(GM_MSG_MOVE_ITEM);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, FrameGetChild(Pages(window), ~1u));
    EXPECT_EQ(Heard(GM_MSG_MOVE_ITEM), 1u);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD,
           FrameGetChild(Pages(window), ~INV_ACCOUNT_PAGE_MATERIAL));
    EXPECT_EQ(Heard(GM_MSG_MOVE_ITEM), 1u);
}
