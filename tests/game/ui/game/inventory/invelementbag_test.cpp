// The material storage bag: which elements get a cell and where, the
// quantities its cells show, and the moves a dropped material asks for.
#include "game/ui/game/inventory/invelementbag.h"

#include "engine/controls/ctltext.h"
#include "game/const/constitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invelementslot.h"
#include "game/ui/uicolor.h"
#include "tests/game/ui/game/inventory/invtest.h"

#include <set>

namespace {

// These ids are handed to InvslotDefine in SetUp to make the test materials. The element noted
// beside each is the second argument of its ItemCodeMake(592, n), and it decides the item's cell.
const uint32_t INVELEMBAG_T_ORE = 91;    // element 3, in the backpack
const uint32_t INVELEMBAG_T_STORED = 92; // element 4, stored
const uint32_t INVELEMBAG_T_HIDDEN = 93; // element 39, not kept in storage
// The bag's id, used when an item is put into it. Messages and move requests name the bag by its
// slot, 5, instead, so the two must not be mixed up.
const uint32_t INVELEMBAG_T_BAG_ID = 15;

// The listener procedure has no fixture pointer to write to, so the moves it hears are collected
// in this static list. It outlives a single test, hence the clear in SetUp.
std::vector<GmMsgMoveItemRec>& InvelembagMoves()
{
    static std::vector<GmMsgMoveItemRec> s_moves;
    return s_moves;
}

int32_t InvelembagListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == GM_MSG_MOVE_ITEM) {
        // Copied by value, because the tests read the moves after the sender's record may be gone.
        InvelembagMoves().push_back(*static_cast<const GmMsgMoveItemRec*>(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class InvElementBagTest : public InvTest
{
  protected:
    void SetUp() override
    {
        InvTest::SetUp();
        InvelembagMoves().clear();
        InvslotDefine(INVELEMBAG_T_ORE, 11, 0, {ItemCodeMake(592, 3)});
        InvslotDefine(INVELEMBAG_T_STORED, 11, 0, {ItemCodeMake(592, 4)});
        InvslotDefine(INVELEMBAG_T_HIDDEN, 11, 0, {ItemCodeMake(592, 39)});
        ASSERT_TRUE(ItemCliItemPut(1, INVELEMBAG_T_ORE, 10, 17));
        ASSERT_TRUE(ItemCliItemPut(1, INVELEMBAG_T_HIDDEN, 10, 18));
        // The bag must exist before the stored stack can be put into it. It has a place for each
        // element number, including those without a cell.
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_SLOT5, INV_ACCOUNT_T_MATERIAL_SLOT,
                                     INVELEMBAG_T_BAG_ID, ITEM_ELEMENTS, 0));
        // Position 4 is the element number itself. The stack is in place before the window is
        // created, so its cell has to be right with no message to announce it.
        ASSERT_TRUE(ItemCliItemPut(1, INVELEMBAG_T_STORED, INVELEMBAG_T_BAG_ID, 4));
        m_listener2 = FrameCreate(0, 0, 906, InvelembagListenerProc, nullptr, u"MoveListener");
        FrameRegisterMessage(m_listener2, GM_MSG_MOVE_ITEM);
        // A local passed by address: the pointer holds good only until SetUp returns, while the
        // window lives on.
        uint32_t slot = INV_ACCOUNT_T_MATERIAL_SLOT;
        m_bag = FrameCreate(m_parent, INV_ELEMENT_BAG_STYLE_NO_PANEL, 1, InvElementBagProc, &slot,
                            u"Materials");
        FrameSetRect(m_bag, FramePoint{0, 0}, InvElementBagMeasure(38));
        Step();
    }
    void TearDown() override
    {
        // Created without a parent, so destroying the test's parent frame would not take it along.
        FrameDestroy(m_listener2);
        InvTest::TearDown();
    }

    static constexpr uint32_t INV_ACCOUNT_T_MATERIAL_SLOT = 5;

    // Goes from element to position to child code. An element that is not kept has position
    // ITEM_ELEMENTS, so ask only for kept ones.
    uint32_t Cell(uint32_t element)
    {
        return FrameGetChild(m_bag,
                             InvElementBagPosition(element) + INV_ELEMENT_BAG_CHILD_FIRST_CELL);
    }
    // The step lets pending updates reach the cell before its colour is read. A stored material
    // reads as UI_COLOR_LABEL, a missing one as UI_COLOR_DIM.
    uint32_t CountColor(uint32_t element)
    {
        Step();
        return CtlTextGetColor(FrameGetChild(Cell(element), INV_ELEMENT_SLOT_CHILD_COUNT));
    }

    uint32_t m_bag = 0;
    uint32_t m_listener2 = 0;
};

TEST_F(InvElementBagTest, KeptElementsHaveOneCellEach)
{
    // A set drops duplicates: 38 entries with a largest of 37 mean that positions 0 to 37 are each
    // used, and by one element only.
    std::set<uint32_t> positions;
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
        if (InvElementBagPosition(e) < ITEM_ELEMENTS)
            positions.insert(InvElementBagPosition(e));
    EXPECT_EQ(positions.size(), 38u);
    EXPECT_EQ(*positions.rbegin(), 37u);
    EXPECT_EQ(InvElementBagPosition(39), ITEM_ELEMENTS); // not kept in storage
    EXPECT_EQ(InvElementBagPosition(ITEM_ELEMENTS), ITEM_ELEMENTS);
    // ITEM_ELEMENTS is also the answer for an item without a cell, whether it is no material at
    // all or a material that is not kept.
    EXPECT_EQ(InvElementBagElementOf(INVSLOT_T_SWORD), ITEM_ELEMENTS);
    EXPECT_EQ(InvElementBagElementOf(INVELEMBAG_T_HIDDEN), ITEM_ELEMENTS);
    EXPECT_EQ(InvElementBagElementOf(INVELEMBAG_T_ORE), 3u);

    // 38 cells make 13 rows of three; cell p stands in column p % 3.
    const FramePoint size = InvElementBagMeasure(38);
    EXPECT_EQ(size.x, 208);
    EXPECT_EQ(size.y, 264);
    // Rows are 20 apart and run downwards as y falls. Cell 4 is in column 1, row 1: x = 4 + 70 =
    // 74, y = 244 - 20 = 224. Row 12, the last, ends up at y = 4.
    const FramePoint p0 = InvElementBagCellPosition(0, 264), p4 = InvElementBagCellPosition(4, 264);
    EXPECT_EQ(std::make_pair(p0.x, p0.y), std::make_pair(4.0f, 244.0f));
    EXPECT_EQ(std::make_pair(p4.x, p4.y), std::make_pair(74.0f, 224.0f));

    unsigned cells = 0;
    for (uint32_t code = INV_ELEMENT_BAG_CHILD_FIRST_CELL; code <= ITEM_ELEMENTS; ++code)
        cells += FrameGetChild(m_bag, code) != 0;
    EXPECT_EQ(cells, 38u);
    EXPECT_EQ(FrameMeasure(m_bag, FramePoint{1000, 1000}).y, 264);
}

TEST_F(InvElementBagTest, CellsShowWhatIsStored)
{
    EXPECT_EQ(CountColor(4), UI_COLOR_LABEL);
    EXPECT_EQ(CountColor(3), UI_COLOR_DIM);

    // The server stores the ore and takes the other stack out.
    uint32_t placed[4] = {1, INVELEMBAG_T_ORE, INV_ACCOUNT_T_MATERIAL_SLOT, 3};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_PLACED, placed, nullptr);
    uint32_t left[4] = {1, INVELEMBAG_T_STORED, INV_ACCOUNT_T_MATERIAL_SLOT, 4};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, left, nullptr);
    EXPECT_EQ(CountColor(3), UI_COLOR_LABEL);
    EXPECT_EQ(CountColor(4), UI_COLOR_DIM);

    // A position past the bag is the server's fault: logged and dropped.
    uint32_t beyond[4] = {1, INVELEMBAG_T_STORED, INV_ACCOUNT_T_MATERIAL_SLOT, 99};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_PLACED, beyond, nullptr);
    EXPECT_EQ(CountColor(4), UI_COLOR_DIM);
}

TEST_F(InvElementBagTest, DroppedMaterialGoesToItsElement)
{
    // Over the bag, the material's cell lights up; leaving clears it.
    uint32_t ore = INVELEMBAG_T_ORE;
    FrameDragBegin(m_source, 0, 0, INV_DRAG_ITEM, &ore, sizeof(ore));
    FrameOnMouseMove(At(m_bag, 1));
    EXPECT_EQ(CountColor(3), INV_ELEMENT_SLOT_COLOR_HIGHLIGHT);
    FrameOnMouseMove(At(m_source, 1));
    EXPECT_EQ(CountColor(3), UI_COLOR_DIM);
    FrameCancelDrag();

    // Four drops, one move: the sword has no element, the hidden material has no cell, and the
    // last drag carries a bag instead of an item.
    DragTo(INV_DRAG_ITEM, INVELEMBAG_T_ORE, m_bag);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, m_bag);
    DragTo(INV_DRAG_ITEM, INVELEMBAG_T_HIDDEN, m_bag);
    DragTo(INV_DRAG_BAG, INVSLOT_T_BAG_FREE, m_bag);
    ASSERT_EQ(InvelembagMoves().size(), 1u);
    const GmMsgMoveItemRec& move = InvelembagMoves()[0];
    EXPECT_EQ(move.item, INVELEMBAG_T_ORE);
    EXPECT_EQ(move.bag, INV_ACCOUNT_T_MATERIAL_SLOT);
    // The requested slot is the element number, not the position of the cell in the window.
    EXPECT_EQ(move.slot, 3u);
    // The drop only asks. The cell stays dim until a message reports the item as placed.
    EXPECT_EQ(CountColor(3), UI_COLOR_DIM);

    // The storage window's tab hands its drop on as control message 70.
    InvBagMoveRec rec = {INVELEMBAG_T_ORE, 1};
    FrameSendMessage(m_bag, INV_ELEMENT_BAG_MSG_STORE, &rec, nullptr);
    ASSERT_EQ(InvelembagMoves().size(), 2u);
    EXPECT_EQ(InvelembagMoves()[1].slot, 3u);
}
