// The auxiliary window (the items waiting in bag slot 6, accepted all at
// once) and the aggregate window (the basic bags in one list, separate or
// as one grid).
#include "game/ui/game/inventory/invaggregate.h"
#include "game/ui/game/inventory/invaux.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "game/pref/pref.h"
#include "game/ui/game/inventory/invbag.h"
#include "tests/game/ui/game/inventory/invtest.h"

namespace {

const uint32_t INVAUX_T_BAG = 16;
const uint32_t INVAUX_T_WAITING[] = {90, 91, 92};

} // namespace

class InvAuxTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_SLOT6, INV_AUX_BAG_SLOT, INVAUX_T_BAG, 3, 0));
        uint32_t position = 0;
        for (uint32_t item : INVAUX_T_WAITING) {
            InvslotDefine(item, 11, 0);
            ASSERT_TRUE(ItemCliItemPut(1, item, INVAUX_T_BAG, position++));
        }
    }

    uint32_t Shown(uint32_t aux, uint32_t position)
    {
        return InvSlotGetItem(FrameGetChild(aux, position + INV_AUX_CHILD_FIRST_SLOT));
    }
};

TEST_F(InvAuxTest, AcceptAllThenClosesOnTheLastRemoval)
{
    const uint32_t aux = FrameCreate(m_parent, 0, 1, InvAuxiliaryProc, nullptr, u"Aux");
    FrameSetRect(aux, FramePoint{0, 0}, FramePoint{164, 200});
    Step();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Shown(aux, i), INVAUX_T_WAITING[i]);
    // Rows of four from the top: the fourth slot would end the first row.
    EXPECT_EQ(FrameGetVisibleRect(FrameGetChild(aux, 3)).left -
                  FrameGetVisibleRect(FrameGetChild(aux, 1)).left,
              82);
    EXPECT_EQ(InvAuxSlotPosition(3, 200).x, 123);
    EXPECT_EQ(InvAuxSlotPosition(4, 200).y, 200 - 48 - 50);

    Sent();
    FrameNotifyParent(FrameGetChild(aux, INV_AUX_CHILD_ACCEPT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x71, INVAUX_T_BAG}));

    // The server takes them one by one; an item leaving another bag, or
    // another inventory's auxiliary bag, changes nothing.
    ASSERT_TRUE(ItemCliItemTake(1, INVAUX_T_WAITING[1]));
    ASSERT_TRUE(ItemCliItemTake(1, INVSLOT_T_SWORD));
    const uint32_t other[] = {2, INVAUX_T_WAITING[0], INV_AUX_BAG_SLOT, 0};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, const_cast<uint32_t*>(other), nullptr);
    Step();
    ASSERT_TRUE(FrameIsValid(aux));
    EXPECT_EQ(Shown(aux, 0), INVAUX_T_WAITING[0]);
    EXPECT_EQ(Shown(aux, 1), 0u);
    ASSERT_TRUE(ItemCliItemTake(1, INVAUX_T_WAITING[0]));
    EXPECT_TRUE(FrameIsValid(aux));
    ASSERT_TRUE(ItemCliItemTake(1, INVAUX_T_WAITING[2]));
    EXPECT_FALSE(FrameIsValid(aux));
}

TEST_F(InvAuxTest, AcceptAllSendsNothingOnceNothingWaits)
{
    for (uint32_t item : INVAUX_T_WAITING)
        ASSERT_TRUE(ItemCliItemTake(1, item));
    const uint32_t aux = FrameCreate(m_parent, 0, 1, InvAuxiliaryProc, nullptr, u"Aux");
    Step();
    Sent();
    FrameNotifyParent(FrameGetChild(aux, INV_AUX_CHILD_ACCEPT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(aux);
}

class InvAggregateTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, 0);
        // Four bags: 20 and 5 positions, then 2 that start a row and 3 that
        // fit beside them.
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 2, 12, 2, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 3, 13, 3, 0));
        m_window = FrameCreate(m_parent, 0, 1, InvAggregateProc, nullptr, u"Aggregate");
        FrameSetRect(m_window, FramePoint{0, 0}, FramePoint{211, 700});
        Step();
    }
    void TearDown() override
    {
        PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, 0);
        InvTest::TearDown();
    }

    uint32_t Bag(uint32_t bagSlot)
    {
        return CtlFrameListGetItemFrameId(InvAggregateGetList(m_window), bagSlot);
    }
    FrameRect SlotRect(uint32_t bagSlot, uint32_t position)
    {
        return FrameGetVisibleRect(
            FrameGetChild(Bag(bagSlot), position + INV_BAG_CHILD_FIRST_SLOT));
    }
    float ListHeight() { return FrameMeasure(InvAggregateGetList(m_window), FramePoint{211, 0}).y; }

    uint32_t m_window = 0;
};

TEST_F(InvAggregateTest, MeasureOfBothModes)
{
    const float separate[] = {206, 56, 56, 56};
    const float continuous[] = {200, 50, 50, 1};
    EXPECT_EQ(InvAggregateMeasure(false, separate, 4), 206 + 56 * 3 + 4 * 3);
    EXPECT_EQ(InvAggregateMeasure(true, continuous, 4), 300);
    EXPECT_EQ(InvAggregateMeasure(false, separate, 0), 0);
    EXPECT_EQ(InvAggregateItemHeight(true, 1.0001f), 0);
    EXPECT_EQ(InvAggregateItemHeight(true, 50), 50);
    EXPECT_EQ(InvAggregateItemHeight(false, 1), 1);
}

TEST_F(InvAggregateTest, RebuildsFourBagsInEitherMode)
{
    for (uint32_t bagSlot = 0; bagSlot < 4; ++bagSlot)
        ASSERT_TRUE(Bag(bagSlot)) << bagSlot;
    EXPECT_FALSE(Bag(4)); // the equipment-only bag stays out
    EXPECT_EQ(ListHeight(), 206 + 56 * 3 + 4 * 3);
    // Separate bags: bag 3 starts a row of its own, below bag 2.
    EXPECT_EQ(SlotRect(3, 0).left, SlotRect(2, 0).left);
    EXPECT_LT(SlotRect(3, 0).top, SlotRect(2, 0).bottom);

    // One grid: bag 3 continues bag 2's row and takes no height.
    PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, 1);
    const uint32_t changed[2] = {INV_AGGREGATE_PREF_CONTINUOUS, 1};
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, const_cast<uint32_t*>(changed), nullptr);
    Step();
    ASSERT_TRUE(Bag(3));
    EXPECT_EQ(ListHeight(), 300);
    EXPECT_EQ(SlotRect(3, 0).bottom, SlotRect(2, 0).bottom);
    EXPECT_EQ(SlotRect(3, 0).left - SlotRect(2, 0).left, 82);

    // A bag taken away, and a bag that changed size, rebuild the list.
    ASSERT_TRUE(ItemCliBagRemove(1, 12));
    Step();
    EXPECT_FALSE(Bag(2));
    ASSERT_TRUE(Bag(3));
    ASSERT_TRUE(ItemCliBagResize(1, 13, 12));
    Step();
    EXPECT_EQ(ListHeight(), 200 + 50 + 150);
    EXPECT_EQ(SlotRect(3, 11).bottom, SlotRect(0, 0).bottom - 50 * 7);
}
