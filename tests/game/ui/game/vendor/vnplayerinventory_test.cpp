// The crafting element cache's order and totals, and the player-inventory
// panel's selection as bags are deselected and items filtered or clicked.
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/pref/pref.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnelementcache.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/uitest.h"

#include <vector>

namespace {

// Selections the panel notified: the item id, 0 for none.
std::vector<uint32_t>& VnplayerinvSelections()
{
    static std::vector<uint32_t> s_sel;
    return s_sel;
}

// Items the panel notified as activated.
std::vector<uint32_t>& VnplayerinvActivations()
{
    static std::vector<uint32_t> s_act;
    return s_act;
}

int32_t VnplayerinvParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == VN_INV_NOTIFY_SELECTION)
            VnplayerinvSelections().push_back(
                rec->param ? *reinterpret_cast<const uint32_t*>(rec->param) : 0);
        else if (rec->notifyId == VN_INV_NOTIFY_ACTIVATED)
            VnplayerinvActivations().push_back(uint32_t(rec->param));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool VnplayerinvHideOdd(uint32_t item, uint32_t)
{
    return item % 2 != 0;
}

} // namespace

class VnPlayerInventoryTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        VnplayerinvSelections().clear();
        VnplayerinvActivations().clear();
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 1, 11, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        m_parent = FrameCreate(0, 0, 500, VnplayerinvParentProc, nullptr, u"Parent");
    }
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        if (VnElementCacheExists())
            VnElementCacheDestroy();
        ItemCliReset();
        UiTest::TearDown();
    }
    static void Put(uint32_t id, uint32_t bag, uint32_t slot, uint8_t type = 0,
                    uint32_t quantity = 1, uint32_t element = 0)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = type;
        ItemCliDetails details;
        details.quantity = quantity;
        details.baseName = TextEncodeId(UI_TEXT_EMPTY);
        if (type == VN_ELEMENT_ITEM_TYPE_MATERIAL)
            details.modifiers = {ItemCodeMake(592, element)};
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        ASSERT_TRUE(ItemCliItemPut(1, id, bag, slot));
    }
    uint32_t m_parent = 0;
};

TEST_F(VnPlayerInventoryTest, ElementCacheKeepsStacksInOrder)
{
    Put(100, 10, 0, VN_ELEMENT_ITEM_TYPE_MATERIAL, 5, 3);
    Put(101, 10, 1, VN_ELEMENT_ITEM_TYPE_MATERIAL, 5, 3);
    Put(102, 10, 2, VN_ELEMENT_ITEM_TYPE_MATERIAL, 8, 3);
    Put(103, 10, 3, VN_ELEMENT_ITEM_TYPE_MATERIAL, 2, 41); // beyond the table
    Put(104, 11, 0, 0, 9);                                  // no material
    VnElementCacheCreate();
    auto walk = [] {
        std::vector<uint32_t> ids;
        int32_t cursor = 0;
        while (const uint32_t id = VnElementCacheNext(3, &cursor))
            ids.push_back(id);
        EXPECT_EQ(cursor, -1);
        return ids;
    };
    EXPECT_EQ(walk(), (std::vector<uint32_t>{100, 101, 102}));
    EXPECT_EQ(VnElementCacheGetTotal(3), 18u);
    EXPECT_GE(Logged("element 41"), 1u);
    ItemCliSetQuantity(100, 9);
    EXPECT_EQ(VnElementCacheUpdate(100), 1);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{101, 102, 100}));
    EXPECT_EQ(VnElementCacheGetTotal(3), 22u);
    EXPECT_EQ(VnElementCacheRemove(101), 1);
    EXPECT_EQ(VnElementCacheRemove(104), 0);
    EXPECT_EQ(VnElementCacheAdd(101), 1); // the freed node is used again
    EXPECT_EQ(walk(), (std::vector<uint32_t>{101, 102, 100}));
}

// The selection follows the bags: deselecting the bag of the selected item
// moves it forward, then backward, then clears it; an item the filter hides
// is never chosen, and the panel does not find equipped items.
TEST_F(VnPlayerInventoryTest, SelectionMovesWithTheBags)
{
    PrefSetFlag(61, 1);
    PrefSetFlag(62, 1);
    Put(200, 10, 0);
    Put(201, 10, 1); // hidden
    Put(202, 11, 0);
    VnPlayerInventoryCreate rec = {0, VnplayerinvHideOdd, 0, VnItemProc};
    const uint32_t panel =
        FrameCreate(m_parent, 0, 1, VnPlayerInventoryProc, &rec, u"PlayerInventory");
    ASSERT_TRUE(panel);
    EXPECT_EQ(VnplayerinvSelections(), (std::vector<uint32_t>{200}));
    const uint32_t shown =
        FrameAsk<uint32_t>(panel, VN_INV_MSG_IS_SHOWN, 1, reinterpret_cast<void*>(uintptr_t(201)));
    EXPECT_EQ(shown, 0u);
    EXPECT_TRUE(VnPlayerInventoryGetEntry(panel, 202));

    const uint32_t bags = FrameGetChild(panel, VN_INV_CHILD_BAG_SELECT);
    CtlBtnClick(FrameGetChild(bags, 0)); // bag 0 off: forward to 202
    CtlBtnClick(FrameGetChild(bags, 0)); // bag 0 on again: the selection stays
    EXPECT_EQ(VnplayerinvSelections(), (std::vector<uint32_t>{200, 202}));
    CtlBtnClick(FrameGetChild(bags, 1)); // bag 1 off: backward to 200
    CtlBtnClick(FrameGetChild(bags, 0)); // nothing left
    EXPECT_EQ(VnplayerinvSelections(), (std::vector<uint32_t>{200, 202, 200, 0}));

    // An equipped item is listed but not found by the bag queries.
    Put(203, 9, 0);
    const uint32_t equipped[] = {1, 203, 0, 1};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_EQUIPPED, const_cast<uint32_t*>(equipped), nullptr);
    EXPECT_FALSE(VnPlayerInventoryGetEntry(panel, 203));
}

// An entry's click reaches the panel through its bag's list and the list of
// bags: a click selects the entry, a double click selects and activates it.
TEST_F(VnPlayerInventoryTest, EntryClicksSelectAndActivate)
{
    PrefSetFlag(61, 1);
    PrefSetFlag(62, 1);
    Put(200, 10, 0);
    Put(202, 11, 0);
    VnPlayerInventoryCreate rec = {0, nullptr, 0, VnItemProc};
    const uint32_t panel =
        FrameCreate(m_parent, 0, 1, VnPlayerInventoryProc, &rec, u"PlayerInventory");
    ASSERT_TRUE(panel);
    const uint32_t second = VnPlayerInventoryGetEntry(panel, 202);
    const uint32_t first = VnPlayerInventoryGetEntry(panel, 200);
    ASSERT_TRUE(second && first);

    FrameNotifyParent(second, VN_ITEM_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(VnplayerinvSelections(), (std::vector<uint32_t>{200, 202}));
    EXPECT_TRUE(VnplayerinvActivations().empty());
    FrameNotifyParent(first, VN_ITEM_NOTIFY_DOUBLE_CLICKED, 0, 0);
    EXPECT_EQ(VnplayerinvSelections(), (std::vector<uint32_t>{200, 202, 200}));
    EXPECT_EQ(VnplayerinvActivations(), (std::vector<uint32_t>{200}));
}
