// The inventory slot control: its drop codes per drag kind against the
// item client's real state, and its drags, drops and notifications through
// the frame system's drag and drop.
#include "game/ui/game/inventory/invslot.h"

#include "tests/game/ui/game/inventory/invtest.h"

class InvSlotTest : public InvTest
{
};

TEST_F(InvSlotTest, DropCodesByDragKind)
{
    const uint32_t accepts = INV_SLOT_SHOW_ACCEPT_ITEM;
    const uint32_t bags = INV_SLOT_SHOW_ACCEPT_EMPTY_BAG;
    const uint32_t fullBags = INV_SLOT_SHOW_ACCEPT_FULL_BAG;
    ASSERT_TRUE(ItemCliCanApplyComponent(INVSLOT_T_SWORD, INVSLOT_T_COMPONENT));
    ASSERT_TRUE(GmItemIsDyeable(INVSLOT_T_SWORD));
    struct Case
    {
        uint32_t kind, dragged, shown, display, mask;
        int32_t code;
    };
    const Case cases[] = {
        // A page: only an empty slot takes it.
        {INV_DRAG_PAGE, 0, 0, accepts, 0, INV_DROP_MOVE},
        {INV_DRAG_PAGE, 0, INVSLOT_T_ARROWS, accepts, 0, INV_DROP_NONE},
        // Items: equipping wins where the mask fits, unless the slot is locked.
        {INV_DRAG_ITEM, INVSLOT_T_SWORD, 0, accepts, EQUIP_MASK_WEAPONS, INV_DROP_EQUIP},
        {INV_DRAG_ITEM, INVSLOT_T_SWORD, 0, accepts | INV_SLOT_SHOW_LOCKED, EQUIP_MASK_WEAPONS,
         INV_DROP_MOVE},
        {INV_DRAG_ITEM, INVSLOT_T_SWORD, 0, INV_SLOT_SHOW_LOCKED, EQUIP_MASK_WEAPONS,
         INV_DROP_NONE},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, 0, accepts, EQUIP_MASK_WEAPONS, INV_DROP_MOVE},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, 0, 0, 0, INV_DROP_NONE},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, INVSLOT_T_ARROWS, accepts, 0, INV_DROP_NONE},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, INVSLOT_T_SWORD, accepts, 0, INV_DROP_MOVE},
        // An equipped item is refused on an occupied slot with 0x200 only.
        {INV_DRAG_ITEM, INVSLOT_T_SHIELD, INVSLOT_T_SWORD, accepts | INV_SLOT_SHOW_NO_EQUIPPED_ONTO,
         0, INV_DROP_NONE},
        {INV_DRAG_ITEM, INVSLOT_T_SHIELD, 0, accepts | INV_SLOT_SHOW_NO_EQUIPPED_ONTO, 0,
         INV_DROP_MOVE},
        // A bag in use under the drag opens on hover; bag slot 4 takes
        // only equipment.
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, INVSLOT_T_BAG_FULL, accepts, 0, INV_DROP_MOVE},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, INVSLOT_T_BAG_FULL, 0, 0, INV_DROP_OPEN_BAG},
        {INV_DRAG_ITEM, INVSLOT_T_ARROWS, INVSLOT_T_BAG_FOUR, accepts, 0, INV_DROP_NONE},
        {INV_DRAG_ITEM, INVSLOT_T_SWORD, INVSLOT_T_BAG_FOUR, accepts, 0, INV_DROP_MOVE},
        // Bag items by whether their bag holds items.
        {INV_DRAG_BAG, INVSLOT_T_BAG_FREE, 0, bags, 0, INV_DROP_MOVE},
        {INV_DRAG_BAG, INVSLOT_T_BAG_FREE, 0, fullBags, 0, INV_DROP_NONE},
        {INV_DRAG_BAG, INVSLOT_T_BAG_FULL, 0, bags, 0, INV_DROP_NONE},
        {INV_DRAG_BAG, INVSLOT_T_BAG_FULL, 0, fullBags, 0, INV_DROP_MOVE},
        {INV_DRAG_BAG, INVSLOT_T_BAG_FOUR, INVSLOT_T_BAG_FOUR, bags, 0, INV_DROP_OPEN_BAG},
        {INV_DRAG_BAG, INVSLOT_T_BAG_FREE, INVSLOT_T_BAG_FOUR, bags, 0, INV_DROP_NONE},
        // Components: the limited one only onto an item that takes it.
        {INV_DRAG_COMPONENT, INVSLOT_T_COMPONENT, INVSLOT_T_SWORD, 0, 0, INV_DROP_UPGRADE},
        {INV_DRAG_COMPONENT, INVSLOT_T_COMPONENT, INVSLOT_T_ARROWS, 0, 0, INV_DROP_NONE},
        {INV_DRAG_COMPONENT, INVSLOT_T_COMPONENT, 0, 0, 0, INV_DROP_NONE},
        // Dyes onto dyeable items; kits onto any other item.
        {INV_DRAG_DYE, INVSLOT_T_DYE, INVSLOT_T_SWORD, 0, 0, INV_DROP_DYE},
        {INV_DRAG_DYE, INVSLOT_T_DYE, INVSLOT_T_DYE, 0, 0, INV_DROP_NONE},
        {INV_DRAG_DYE, INVSLOT_T_DYE, 0, 0, 0, INV_DROP_NONE},
        {INV_DRAG_KIT, INVSLOT_T_KIT, INVSLOT_T_SWORD, 0, 0, INV_DROP_KIT},
        {INV_DRAG_KIT, INVSLOT_T_KIT, INVSLOT_T_KIT, 0, 0, INV_DROP_NONE},
        {INV_DRAG_KIT, INVSLOT_T_KIT, 0, 0, 0, INV_DROP_NONE},
        // Salvage kits.
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_PLAIN, 0, 0, INV_DROP_SALVAGE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_RARE, 0, 0, INV_DROP_SALVAGE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE3, INVSLOT_T_PLAIN, 0, 0, INV_DROP_SALVAGE_MATERIALS},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_CRAFTED, 0, 0, INV_DROP_SALVAGE_MATERIALS},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_SWORD, 0, 0, INV_DROP_NONE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_NO_SALVAGE, 0, 0, INV_DROP_NONE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_KIT, 0, 0, INV_DROP_NONE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_BAG_FREE, 0, 0, INV_DROP_NONE},
        {INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, INVSLOT_T_BAG_FULL, 0, 0, INV_DROP_OPEN_BAG},
        // A tool kind of 10 or more from the server is refused, not trusted.
        {INV_DRAG_SALVAGE, INVSLOT_T_BAD_TOOL, INVSLOT_T_PLAIN, 0, 0, INV_DROP_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvSlotDropCode(c.kind, c.dragged, c.shown, c.display, c.mask), c.code)
            << "kind " << c.kind << " item " << c.dragged << " over " << c.shown << " display "
            << c.display;
}

TEST_F(InvSlotTest, ImageFlagsFollowTheDisplayFlags)
{
    struct Case
    {
        uint32_t display;
        bool highlighted, inTrade;
        uint32_t background;
        bool hasItem;
        uint32_t image;
    };
    const Case cases[] = {
        {0xa05, false, false, 15, false, 0x20},
        {0xa25, false, false, 15, true, 0x60},
        {0xa05, true, false, 15, true, 0x820},
        {0x400 | 0x80 | 0x40, false, false, 15, true, 0x980},
        {0x1000 | 0x8, false, false, 15, true, 0x1000}, // dragged: no background bits
        {0x8, false, true, 15, true, 0x1000},           // in trade likewise
        {0x8, false, false, 13, true, 0x6},
        {0, false, false, 16, true, 0x3},
        {0, false, false, 4, false, 0x1},
        {0, false, false, 4, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvSlotImageFlags(c.display, c.highlighted, c.inTrade, c.background, c.hasItem),
                  c.image)
            << std::hex << c.display;
}

TEST_F(InvSlotTest, PressAndMoveThreeUnitsStartsTheDragUnlessLocked)
{
    const uint32_t slot = MakeSlot(2, INVSLOT_T_ARROWS, 0xa05);
    const uint32_t locked = MakeSlot(3, INVSLOT_T_SWORD, 0xa05 | INV_SLOT_SHOW_LOCKED);
    // Two units: no drag, so the release is a click.
    FrameOnMouseDown(At(slot, 1));
    FrameOnMouseMove(At(slot, 1, 2, 0));
    FrameOnMouseUp(At(slot, 0, 2, 0));
    Step();
    // Three units: a drag, dropped on its own slot, where nothing happens
    // but the drag's end.
    FrameOnMouseDown(At(slot, 1));
    FrameOnMouseMove(At(slot, 1, 3, 0));
    FrameOnMouseMove(At(slot, 1));
    FrameOnMouseUp(At(slot, 0));
    Step();
    // A locked slot starts no drag.
    FrameOnMouseDown(At(locked, 1));
    FrameOnMouseMove(At(locked, 1, 10, 0));
    FrameOnMouseUp(At(locked, 0));
    Step();
    EXPECT_EQ(InvslotTold(), (std::vector<CInvslotTold>{{INV_SLOT_NOTIFY_CLICK, 0, 0},
                                                        {INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0},
                                                        {INV_SLOT_NOTIFY_CLICK, 0, 0}}));
}

TEST_F(InvSlotTest, DropsTellTheParentOrBroadcast)
{
    Listen(INV_UI_MSG_DYE);
    Listen(INV_UI_MSG_UPGRADE);
    Listen(INV_UI_MSG_SALVAGE);
    const uint32_t empty = MakeSlot(2, 0, 0xa05);
    const uint32_t weapon = MakeSlot(3, 0, 0xa05, EQUIP_MASK_WEAPONS);
    const uint32_t sword = MakeSlot(4, INVSLOT_T_SWORD, 0xa05);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_ARROWS, empty, EVENT_MOD_SHIFT);
    DragTo(INV_DRAG_ITEM, INVSLOT_T_SWORD, weapon);
    DragTo(INV_DRAG_BAG, INVSLOT_T_BAG_FREE, empty);
    DragTo(INV_DRAG_DYE, INVSLOT_T_DYE, sword);
    DragTo(INV_DRAG_COMPONENT, INVSLOT_T_COMPONENT, sword);
    DragTo(INV_DRAG_SALVAGE, INVSLOT_T_SALVAGE, sword); // refused: nothing
    EXPECT_EQ(InvslotTold(),
              (std::vector<CInvslotTold>{{INV_SLOT_NOTIFY_DROP, INVSLOT_T_ARROWS, 1},
                                         {INV_SLOT_NOTIFY_EQUIP, INVSLOT_T_SWORD, 0},
                                         {INV_SLOT_NOTIFY_DROP, INVSLOT_T_BAG_FREE, 0}}));
    EXPECT_EQ(Heard(INV_UI_MSG_DYE), 1u);
    EXPECT_EQ(Heard(INV_UI_MSG_UPGRADE), 1u);
    EXPECT_EQ(Heard(INV_UI_MSG_SALVAGE), 0u);
}

TEST_F(InvSlotTest, ToolDragEndsWhenItsItemLeavesTheBag)
{
    const uint32_t kit = MakeSlot(2, INVSLOT_T_KIT, 0xa05);
    uint32_t removed[4] = {1, INVSLOT_T_KIT, 0, 6};
    // Without a drag the removal changes nothing here.
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, removed, nullptr);
    const InvSlotToolDragRec tool = {nullptr, INV_DRAG_KIT};
    FrameSendMessage(kit, INV_SLOT_MSG_BEGIN_TOOL_DRAG, const_cast<InvSlotToolDragRec*>(&tool),
                     nullptr);
    Step();
    EXPECT_TRUE(InvslotTold().empty());
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, removed, nullptr);
    Step();
    EXPECT_EQ(InvslotTold(), (std::vector<CInvslotTold>{{INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0}}));
}
