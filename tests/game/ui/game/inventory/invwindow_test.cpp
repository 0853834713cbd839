// The inventory window in the game view: opened with the bag
// row, the trash can, the equipment panel and the remembered bag; the bag
// keys, buttons and control messages; the item client's bag swaps and
// removals; and the aggregate window's hold on the basic bags.
#include "game/ui/game/inventory/invwindow.h"

#include "game/pref/pref.h"
#include "game/ui/game/inventory/invequip.h"
#include "game/ui/game/inventory/invtrash.h"
#include "tests/game/ui/game/inventory/invtest.h"
#include "tests/game/ui/game/inventory/invwindowtest.h"

namespace {

const uint32_t INVWINDOW_T_NONE = 21;

} // namespace

class InvWindowTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        AddAgents();
        InvwindowtestPlayPlayer();
        PrefSetValue(INV_WINDOW_PREF_LAST_BAG, 1);
        // The inventory and the aggregate window start closed.
        for (unsigned pref : {62u, 64u})
            PrefSetWindowVisible(pref, false);
        Create();
    }

    void TearDown() override
    {
        InvTest::TearDown();
        CharCliReset();
    }

    uint32_t Window() { return Dialog(GM_DLG_INVENTORY); }
    uint32_t OpenBag() { return FrameAsk<uint32_t>(Window(), INV_WINDOW_MSG_GET_OPEN_BAG); }
    void Send(uint32_t msgId, uint32_t slot)
    {
        FrameSendMessage(Window(), msgId, &slot, nullptr);
        Step();
    }
    uint32_t Button(uint32_t bagSlot)
    {
        return FrameGetChild(FrameGetChild(Window(), INV_WINDOW_CHILD_BAGS), bagSlot);
    }
};

TEST_F(InvWindowTest, TheWindowOpensWithItsPartsAndTheRememberedBag)
{
    DialogToggle(m_view, GM_DLG_INVENTORY);
    Step();
    const uint32_t window = Window();
    ASSERT_TRUE(window);
    const uint32_t bags = FrameGetChild(window, INV_WINDOW_CHILD_BAGS);
    ASSERT_TRUE(bags);
    EXPECT_TRUE(FrameGetChild(bags, INV_BAGS_CHILD_TRASH));
    EXPECT_EQ(InvSlotGetItem(FrameGetChild(bags, 1)), uint32_t(INVSLOT_T_BAG_FULL));
    EXPECT_EQ(InvSlotGetItem(FrameGetChild(bags, 4)), uint32_t(INVSLOT_T_BAG_FOUR));
    EXPECT_EQ(InvSlotGetItem(FrameGetChild(bags, 2)), 0u);
    const uint32_t panel = FrameGetChild(window, INV_WINDOW_CHILD_EQUIPMENT);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(FrameGetChild(window, INV_WINDOW_CHILD_DIVIDER));
    EXPECT_TRUE(FrameGetChild(window, INV_WINDOW_CHILD_ROSTER));
    // The remembered bag (slot 0) is open above the row, and the window
    // is as tall as its content.
    EXPECT_EQ(OpenBag(), 0u);
    const uint32_t bag = FrameGetChild(window, 0);
    ASSERT_TRUE(bag);
    const FrameRect bagRect = FrameGetVisibleRect(bag);
    const FrameRect rowRect = FrameGetVisibleRect(bags);
    const FrameRect panelRect = FrameGetVisibleRect(panel);
    EXPECT_GT(bagRect.bottom, rowRect.top);
    EXPECT_GT(rowRect.bottom, panelRect.top);
    EXPECT_GE(FrameGetVisibleRect(window).top, bagRect.top);
    DialogToggle(m_view, GM_DLG_INVENTORY);
    Step();
    EXPECT_FALSE(Window());
}

TEST_F(InvWindowTest, BagKeysButtonsAndMessagesOpenAndToggle)
{
    DialogToggle(m_view, GM_DLG_INVENTORY);
    Step();
    ASSERT_TRUE(Window());
    // The key of the open bag leaves it open; the key of a slot without a
    // bag does nothing.
    Press(INV_WINDOW_KEY_BAG_FIRST);
    Step();
    EXPECT_EQ(OpenBag(), 0u);
    Press(INV_WINDOW_KEY_BAG_FIRST + 2);
    Step();
    EXPECT_EQ(OpenBag(), 0u);
    Press(INV_WINDOW_KEY_BAG_FIRST + 1);
    Step();
    EXPECT_EQ(OpenBag(), 1u);
    EXPECT_EQ(PrefGetValue(INV_WINDOW_PREF_LAST_BAG), 2u);
    EXPECT_FALSE(FrameGetChild(Window(), 0));
    // Clicking the open bag's button leaves it open.
    FrameOnMouseDown(At(Button(1), 1));
    FrameOnMouseUp(At(Button(1), 0));
    Step();
    EXPECT_EQ(OpenBag(), 1u);
    FrameOnMouseDown(At(Button(4), 1));
    FrameOnMouseUp(At(Button(4), 0));
    Step();
    EXPECT_EQ(OpenBag(), 4u);
    // 73 toggles; 72 opens; neither goes past the basic bags.
    Send(INV_WINDOW_MSG_TOGGLE_BAG, 4);
    EXPECT_EQ(OpenBag(), INVWINDOW_T_NONE);
    Send(INV_WINDOW_MSG_OPEN_BAG, 1);
    Send(INV_WINDOW_MSG_OPEN_BAG, 1);
    EXPECT_EQ(OpenBag(), 1u);
    Send(INV_WINDOW_MSG_OPEN_BAG, 7);
    Send(INV_WINDOW_MSG_TOGGLE_BAG, 0xffffffff);
    EXPECT_EQ(OpenBag(), 1u);
    // 70 turns any other open bag into slot 4.
    FrameSendMessage(Window(), INV_WINDOW_MSG_OPEN_LAST, nullptr, nullptr);
    EXPECT_EQ(OpenBag(), 4u);
}

TEST_F(InvWindowTest, SwappingOrEmptyingTheOpenBagsSlotClosesIt)
{
    DialogToggle(m_view, GM_DLG_INVENTORY);
    Step();
    ASSERT_EQ(OpenBag(), 0u);
    uint32_t other[3] = {1, 1, 4};
    FrameBroadcastMessage(ITEM_UI_MSG_BAGS_SWAPPED, other, nullptr);
    Step();
    EXPECT_EQ(OpenBag(), 0u);
    EXPECT_EQ(InvSlotGetItem(Button(1)), uint32_t(INVSLOT_T_BAG_FOUR));
    uint32_t swapped[3] = {1, 4, 0};
    FrameBroadcastMessage(ITEM_UI_MSG_BAGS_SWAPPED, swapped, nullptr);
    Step();
    EXPECT_EQ(OpenBag(), INVWINDOW_T_NONE);
    EXPECT_FALSE(FrameGetChild(Window(), 0));
    Send(INV_WINDOW_MSG_OPEN_BAG, 1);
    ASSERT_EQ(OpenBag(), 1u);
    uint32_t removed[2] = {1, 1};
    FrameBroadcastMessage(ITEM_UI_MSG_BAG_REMOVED, removed, nullptr);
    Step();
    EXPECT_EQ(OpenBag(), INVWINDOW_T_NONE);
    EXPECT_EQ(InvSlotGetItem(Button(1)), 0u);
}

TEST_F(InvWindowTest, WhileTheAggregateIsOpenOnlyTheLastBagShows)
{
    DialogShow(m_view, GM_DLG_INV_AGGREGATE, 1);
    Step();
    ASSERT_TRUE(Dialog(GM_DLG_INV_AGGREGATE));
    DialogShow(m_view, GM_DLG_INVENTORY, 1);
    Step();
    EXPECT_EQ(OpenBag(), 4u);
    Send(INV_WINDOW_MSG_OPEN_BAG, 1);
    Send(INV_WINDOW_MSG_TOGGLE_BAG, 4);
    EXPECT_EQ(OpenBag(), 4u);
    // A bag key closes the aggregate window and opens its bag.
    Press(INV_WINDOW_KEY_BAG_FIRST + 1);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_INV_AGGREGATE));
    EXPECT_EQ(OpenBag(), 1u);
}

