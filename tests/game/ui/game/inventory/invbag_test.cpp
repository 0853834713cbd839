// The inventory bag control: its grid (also continuing the lower bags' last
// row), its positions kept in step with the item client, and the requests
// its slots' drops and double clicks turn into.
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invbags.h"
#include "game/ui/game/inventory/invtrash.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frparts.h"

#include "game/item/itemclimsg.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/game/inventory/invtest.h"

#include <utility>

namespace {

const uint32_t INVBAG_T_AGENT = 33;
// Usable items: a weapon and a kit.
const uint32_t INVBAG_T_USABLE_WEAPON = 80;
const uint32_t INVBAG_T_USABLE_KIT = 81;
const uint32_t INVBAG_T_USABLE_BAD_TOOL = 82;

struct CInvbagHeard
{
    uint32_t msgId;
    uint32_t words[4];
    bool operator==(const CInvbagHeard&) const = default;
};
std::vector<CInvbagHeard>& InvbagHeard()
{
    static std::vector<CInvbagHeard> s_heard;
    return s_heard;
}

// Keeps the moves and equips the bag broadcasts, and answers for the
// equipment panel with its selected agent.
int32_t InvbagListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == INV_UI_MSG_SELECTED_AGENT) {
        *static_cast<uint32_t*>(msg) = INVBAG_T_AGENT;
        return 0;
    }
    if (hdr->msgId == GM_MSG_MOVE_ITEM || hdr->msgId == GM_MSG_ITEM_ON_AGENT) {
        CInvbagHeard heard = {hdr->msgId, {}};
        std::memcpy(heard.words, msg,
                    hdr->msgId == GM_MSG_MOVE_ITEM ? sizeof(GmMsgMoveItemRec)
                                                   : sizeof(GmMsgItemAgentRec));
        InvbagHeard().push_back(heard);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

std::pair<float, float> InvbagXY(FramePoint p)
{
    return {p.x, p.y};
}

} // namespace

class InvBagTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        InvbagHeard().clear();
        m_heard = FrameCreate(0, 0, 905, InvbagListenerProc, nullptr, u"BagListener");
        FrameRegisterMessage(m_heard, INV_UI_MSG_SELECTED_AGENT);
        FrameRegisterMessage(m_heard, GM_MSG_MOVE_ITEM);
        FrameRegisterMessage(m_heard, GM_MSG_ITEM_ON_AGENT);
    }
    void TearDown() override
    {
        FrameDestroy(m_heard);
        InvTest::TearDown();
    }

    uint32_t MakeBag(uint32_t bagSlot, uint32_t styles = 0)
    {
        const uint32_t bag = FrameCreate(m_parent, styles, 1, InvBagProc, &bagSlot, u"Bag");
        FrameSetRect(bag, FramePoint{0, 0}, FramePoint{211, 206});
        Step();
        return bag;
    }
    static uint32_t SlotAt(uint32_t bag, uint32_t position)
    {
        return FrameGetChild(bag, position + INV_BAG_CHILD_FIRST_SLOT);
    }
    void DoubleClick(uint32_t frame)
    {
        FrameOnMouseDown(At(frame, 1));
        FrameOnMouseUp(At(frame, 0));
        FrameOnMouseDown(At(frame, 1, 0, 0, 0, 1));
        FrameOnMouseUp(At(frame, 0));
        Step();
    }

    uint32_t m_heard = 0;
};

TEST_F(InvBagTest, GridContinuesTheLowerBagsLastRow)
{
    const uint32_t cont = INV_BAG_STYLE_CONTINUOUS;
    // Twelve positions after twelve, five columns: three in the partial
    // row from column 2, then rows of five and four.
    const InvBagGrid grid = InvBagGetGrid(cont, 205, 12, 12);
    EXPECT_EQ(grid.columns, 5u);
    EXPECT_EQ(grid.start, 2u);
    EXPECT_EQ(grid.rows, 2u);
    EXPECT_EQ(InvbagXY(InvBagMeasure(cont, 205, 12, 12)), (std::pair<float, float>{211, 100}));
    const float h = 100;
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(cont, grid, h, 0)), (std::pair<float, float>{4 + 82, h}));
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(cont, grid, h, 2)),
              (std::pair<float, float>{4 + 164, h}));
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(cont, grid, h, 3)), (std::pair<float, float>{4, h - 50}));
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(cont, grid, h, 11)),
              (std::pair<float, float>{4 + 123, h - 100}));
    // All positions in the partial row: a height of 1.
    EXPECT_EQ(InvBagMeasure(cont, 205, 12, 3).y, 1);
    // A bag of its own: a border, the first row 4 below the top.
    const InvBagGrid own = InvBagGetGrid(0, 500, 12, 20);
    EXPECT_EQ(own.start, 0u);
    EXPECT_EQ(InvbagXY(InvBagMeasure(0, 500, 12, 20)), (std::pair<float, float>{211, 206}));
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(0, own, 206, 0)),
              (std::pair<float, float>{4, 206 - 4 - 48}));
    EXPECT_EQ(InvbagXY(InvBagSlotPosition(cont, InvBagGetGrid(cont, 205, 10, 5), 50, 0)),
              (std::pair<float, float>{4, 50 - 2 - 48}));
    // The width sets the columns, never fewer than five.
    EXPECT_EQ(InvBagGetGrid(INV_BAG_STYLE_WIDTH_COLUMNS, 300, 0, 20).columns, 7u);
    EXPECT_EQ(InvBagGetGrid(INV_BAG_STYLE_WIDTH_COLUMNS, 100, 0, 20).columns, 5u);
    // The lower bags' positions: bag slot 0 holds 20, bag slot 1 five.
    EXPECT_EQ(InvBagPositionsBefore(0), 0u);
    EXPECT_EQ(InvBagPositionsBefore(2), 25u);
}

TEST_F(InvBagTest, PositionsFollowTheItemClientAndBadPositionsAreDropped)
{
    const uint32_t bag = MakeBag(0);
    ASSERT_TRUE(SlotAt(bag, 19));
    EXPECT_FALSE(SlotAt(bag, 20));
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 0)), INVSLOT_T_SWORD);
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 1)), INVSLOT_T_ARROWS);
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 19)), 0u);
    ASSERT_TRUE(ItemCliItemMove(1, INVSLOT_T_SWORD, 10, 19));
    Step();
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 0)), 0u);
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 19)), INVSLOT_T_SWORD);
    // Records of another bag slot, or a position beyond the bag, change
    // nothing.
    uint32_t placed[4] = {1, INVSLOT_T_ARROWS, 0, 20};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_PLACED, placed, nullptr);
    uint32_t left[4] = {1, INVSLOT_T_ARROWS, 1, 1};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, left, nullptr);
    left[3] = 0xFFFFFFFF;
    left[2] = 0;
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, left, nullptr);
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 1)), INVSLOT_T_ARROWS);
    // A resize rebuilds the slots and tells the parent.
    InvslotTold().clear();
    ASSERT_TRUE(ItemCliBagResize(1, 10, 25));
    Step();
    EXPECT_TRUE(SlotAt(bag, 24));
    EXPECT_EQ(InvSlotGetItem(SlotAt(bag, 19)), INVSLOT_T_SWORD);
    // The bag's removal ends its control.
    const uint32_t second = MakeBag(1);
    EXPECT_EQ(InvSlotGetItem(SlotAt(second, 0)), INVSLOT_T_IN_BAG1);
    ASSERT_TRUE(ItemCliBagRemove(1, 11));
    Step();
    EXPECT_FALSE(FrameIsValid(second));
}

TEST_F(InvBagTest, DropsMoveAndSplitOnlyStacks)
{
    ItemCliSetQuantity(INVSLOT_T_ARROWS, 20);
    const uint32_t bag = MakeBag(0);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_ARROWS, SlotAt(bag, 15), EVENT_MOD_SHIFT);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, SlotAt(bag, 16), EVENT_MOD_SHIFT);
    DragTo(INV_DRAG_BAG, INVSLOT_T_BAG_FREE, SlotAt(bag, 17));
    // Control message 70: into the first free position.
    InvBagMoveRec in = {INVSLOT_T_IN_BAG1, 0};
    FrameSendMessage(bag, INV_BAG_MSG_MOVE_IN, &in, nullptr);
    EXPECT_EQ(InvbagHeard(), (std::vector<CInvbagHeard>{
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_ARROWS, 0, 15, 1}},
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_SWORD, 0, 16, 0}},
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_BAG_FREE, 0, 17, 0}},
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_IN_BAG1, 0, 255, 0}},
                             }));
}

TEST_F(InvBagTest, DoubleClickUsesBeforeEquippingAndPlacesBags)
{
    InvslotDefine(INVBAG_T_USABLE_WEAPON, 2, 0x1000000);
    InvslotDefine(INVBAG_T_USABLE_KIT, 29, 0x1000000, {ItemCodeMake(606, 1)});
    InvslotDefine(INVBAG_T_USABLE_BAD_TOOL, 29, 0x1000000, {ItemCodeMake(606, 10)});
    ASSERT_TRUE(ItemCliItemPut(1, INVBAG_T_USABLE_WEAPON, 10, 15));
    ASSERT_TRUE(ItemCliItemPut(1, INVBAG_T_USABLE_KIT, 10, 16));
    ASSERT_TRUE(ItemCliItemPut(1, INVBAG_T_USABLE_BAD_TOOL, 10, 17));
    const uint32_t bag = MakeBag(0);
    Sent();
    // A weapon: equipped on the equipment panel's agent.
    DoubleClick(SlotAt(bag, 0));
    // A usable weapon is used (nothing in the use table for its type):
    // never equipped.
    DoubleClick(SlotAt(bag, 15));
    EXPECT_EQ(InvbagHeard(), (std::vector<CInvbagHeard>{
                                 {GM_MSG_ITEM_ON_AGENT, {INVSLOT_T_SWORD, INVBAG_T_AGENT, 0, 0}}}));
    // A bag item not in use goes to the first free bag slot.
    DoubleClick(SlotAt(bag, 2));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x69, INVSLOT_T_BAG_FREE, 0})); // bag slot 0
    // A usable kit starts a kit drag from its slot; a tool kind out of
    // range from the server starts none.
    InvslotTold().clear();
    DoubleClick(SlotAt(bag, 17));
    FrameCancelDrag();
    Step();
    EXPECT_TRUE(InvslotTold().empty());
    DoubleClick(SlotAt(bag, 16));
    FrameCancelDrag();
    Step();
    EXPECT_EQ(InvslotTold(), (std::vector<CInvslotTold>{{INV_BAG_NOTIFY_DRAG_ENDED, 0, 0}}));
}

TEST_F(InvBagTest, BagButtonDropRule)
{
    ItemCliSetQuantity(INVSLOT_T_ARROWS, 20);
    Sent();
    // The bag in use in bag slot 1 (holding an item) moves to the empty
    // bag slot 2; a bag not in use is put in use there.
    InvBagsDropOnButton(INVSLOT_T_BAG_FULL, 2, false);
    InvBagsDropOnButton(INVSLOT_T_BAG_FREE, 2, false);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x72, 1, 2}));
    EXPECT_EQ(sent[1], (std::vector<uint32_t>{0x69, INVSLOT_T_BAG_FREE, 3}));
    // Onto a slot holding a bag, a bag not in use moves in as an item; a
    // stack is split only with the modifier.
    InvBagsDropOnButton(INVSLOT_T_BAG_FREE, 4, true);
    InvBagsDropOnButton(INVSLOT_T_ARROWS, 1, true);
    InvBagsDropOnButton(INVSLOT_T_ARROWS, 1, false);
    // Items that are not live and buttons beyond the row are dropped.
    InvBagsDropOnButton(999, 1, false);
    InvBagsDropOnButton(INVSLOT_T_ARROWS, 5, false);
    EXPECT_EQ(InvbagHeard(), (std::vector<CInvbagHeard>{
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_BAG_FREE, 4, 255, 0}},
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_ARROWS, 1, 255, 1}},
                                 {GM_MSG_MOVE_ITEM, {INVSLOT_T_ARROWS, 1, 255, 0}},
                             }));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InvBagTest, SplitDropAsksTheGameViewForAQuantity)
{
    Create();
    ItemCliSetQuantity(INVSLOT_T_ARROWS, 20);
    const uint32_t bag = MakeBag(0);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, SlotAt(bag, 15), EVENT_MOD_SHIFT);
    EXPECT_FALSE(FrameGetChild(m_view, 107)); // a single item: no question
    DragTo(INV_DRAG_ITEM, INVSLOT_T_ARROWS, SlotAt(bag, 16), EVENT_MOD_SHIFT);
    EXPECT_TRUE(FrameGetChild(m_view, 107));
}

TEST_F(InvBagTest, TrashAsksThenDestroys)
{
    // A bag in use that holds items, and the backpack, stay out of it.
    ASSERT_TRUE(ItemCliBagAttach(1, 0, 10, 20, INVSLOT_T_BAG_FREE));
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_ITEM, INVSLOT_T_ARROWS), INV_DROP_TRASH);
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_BAG, INVSLOT_T_BAG_FOUR), INV_DROP_TRASH);
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_BAG, INVSLOT_T_BAG_FULL), 0);
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_BAG, INVSLOT_T_BAG_FREE), 0);
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_KIT, INVSLOT_T_KIT), 0);
    EXPECT_EQ(InvTrashDropCode(INV_DRAG_ITEM, 999), 0);

    const uint32_t trash = FrameCreate(m_parent, 0, 5, InvTrashProc, nullptr, u"Trash");
    FrameSetRect(trash, FramePoint{0, 0}, FramePoint{39, 48});
    Sent();
    DragTo(INV_DRAG_ITEM, INVSLOT_T_ARROWS, trash);
    const uint32_t box = FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_TRUE(Sent().empty()); // nothing is destroyed before the answer
    // The question stands whole in the middle of the screen, not hung from
    // the can at the window's edge.
    Step();
    const FrameRect r = FrameGetVisibleRect(box);
    const FramePoint screen = FrameGetScreenSize();
    EXPECT_GT(r.right - r.left, 100);
    EXPECT_NEAR((r.left + r.right) / 2, screen.x / 2, 1);
    EXPECT_NEAR((r.bottom + r.top) / 2, screen.y / 2, 1);
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_BTN_5)); // the player confirms
    Step();
    EXPECT_FALSE(FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x67, INVSLOT_T_ARROWS}));

    // An item the server sent without its name is asked about all the same.
    ItemCliDefinition unnamed;
    unnamed.itemId = 90;
    unnamed.fileId = 0x190;
    unnamed.type = 2;
    ASSERT_TRUE(ItemCliDefine(unnamed, nullptr, false));
    DragTo(INV_DRAG_ITEM, unnamed.itemId, trash);
    const uint32_t again = FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM);
    ASSERT_TRUE(again);
    CtlBtnClick(FrameGetChild(again, DLG_MSG_CHILD_BTN_5));
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x67, unnamed.itemId}}));
}

TEST_F(InvBagTest, TrashDrawsItsArtAndLightsForWhatItTakes)
{
    ASSERT_TRUE(ItemCliBagAttach(1, 0, 10, 20, INVSLOT_T_BAG_FREE));
    const uint32_t trash = FrameCreate(m_parent, 0, 5, InvTrashProc, nullptr, u"Trash");
    FrameSetRect(trash, FramePoint{0, 0}, FramePoint{39, 48});
    // The layer the can draws on: one model, the art, and no default
    // background anywhere else.
    auto art = [&] {
        Step();
        std::vector<HGrModel> models;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            unsigned count = 0;
            const HGrModel* layerModels = FrContentGetLayer(FrameLookup(trash), layer, &count);
            models.insert(models.end(), layerModels, layerModels + count);
        }
        return models;
    };
    const std::vector<HGrModel> rest = art();
    ASSERT_EQ(rest.size(), 1u);

    // Held over it: an item lights it, a bag that still holds items does
    // not; leaving puts the can back at rest.
    const struct
    {
        uint32_t kind, item;
        bool lit;
    } holds[] = {{INV_DRAG_BAG, INVSLOT_T_BAG_FREE, false}, {INV_DRAG_ITEM, INVSLOT_T_ARROWS, true}};
    for (const auto& h : holds) {
        uint32_t item = h.item;
        FrameDragBegin(m_source, 0, 0, h.kind, &item, sizeof(item));
        FrameOnMouseMove(At(trash, 1));
        const std::vector<HGrModel> held = art();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0] != rest[0], h.lit) << h.item;
        FrameOnMouseMove(At(m_source, 1));
        const std::vector<HGrModel> left = art();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0] != held[0], h.lit) << h.item;
        FrameOnMouseUp(At(m_source, 0));
        Step();
    }
}
