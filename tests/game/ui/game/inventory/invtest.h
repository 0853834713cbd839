// Shared fixture of the inventory controls' tests: the player's inventory
// in the item client's real state (bags, a weapon, an equipped shield, a
// stack, bag items, components, a dye, kits and salvage targets), a parent
// frame that records the slot and bag notifications, and a drag source.
#pragma once

#include "engine/event/evtinput.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/appearance/gmdye.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/inventory/invslot.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <vector>

// Items of the fixture's inventory 1 (bag 10 in bag slot 0, 20 positions).
enum : uint32_t
{
    INVSLOT_T_SWORD = 5,       // type 2: a weapon
    INVSLOT_T_SHIELD = 6,      // type 24: equipment, equipped
    INVSLOT_T_ARROWS = 7,      // type 11: a stack of 20
    INVSLOT_T_BAG_FREE = 50,   // a bag item not in use
    INVSLOT_T_BAG_FULL = 51,   // the bag in use in bag slot 1, holding item 8
    INVSLOT_T_BAG_FOUR = 54,   // the bag in use in bag slot 4 (empty)
    INVSLOT_T_IN_BAG1 = 8,     // lies in bag slot 1
    INVSLOT_T_COMPONENT = 60,  // an upgrade component for weapons
    INVSLOT_T_LIMITED = 61,    // a component with the limited flag
    INVSLOT_T_DYE = 62,        // type 10
    INVSLOT_T_KIT = 63,        // a tool of kind 1
    INVSLOT_T_SALVAGE = 64,    // a salvage kit of kind 2
    INVSLOT_T_SALVAGE3 = 65,   // an expert salvage kit (kind 3)
    INVSLOT_T_BAD_TOOL = 66,   // a tool kind of 12 from the server
    INVSLOT_T_RARE = 70,       // salvageable (data flag 0x10000), rare (0x20000)
    INVSLOT_T_PLAIN = 71,      // salvageable, not rare
    INVSLOT_T_NO_SALVAGE = 72, // data flag 0x10000000
    INVSLOT_T_CRAFTED = 73,    // a crafted item without salvage flags
};

inline void InvslotDefine(uint32_t id, uint8_t type, uint32_t flags,
                          std::vector<uint32_t> modifiers = {}, uint16_t formulaPlusOne = 0)
{
    ItemCliDefinition def;
    def.itemId = id;
    def.fileId = 0x100 + id;
    def.type = type;
    def.flags = flags;
    def.formulaPlusOne = formulaPlusOne;
    ItemCliDetails details;
    details.modifiers = std::move(modifiers);
    details.baseName = u"\u148b";
    ASSERT_TRUE(ItemCliDefine(def, &details, false));
}

struct CInvslotTold
{
    uint32_t notify;
    uintptr_t value; // the item; the dropped item for drops
    uint32_t split;
    bool operator==(const CInvslotTold&) const = default;
};
inline std::vector<CInvslotTold>& InvslotTold()
{
    static std::vector<CInvslotTold> s_told;
    return s_told;
}

inline int32_t InvslotParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // The frame system's own notifications (creation, presses) are not
        // the slot's.
        if (rec.notifyId < INV_SLOT_NOTIFY_PAGE || rec.notifyId > INV_SLOT_NOTIFY_DRAG_ENDED)
            return 0;
        CInvslotTold told = {rec.notifyId, rec.param, 0};
        if (rec.notifyId == INV_SLOT_NOTIFY_DROP) {
            const auto* drop = reinterpret_cast<const InvSlotDropRec*>(rec.param);
            told = {rec.notifyId, drop->item, drop->split};
        } else if (rec.notifyId == INV_SLOT_NOTIFY_CLICK ||
                   rec.notifyId == INV_SLOT_NOTIFY_DOUBLE) {
            told.value = 0;
        }
        InvslotTold().push_back(told);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class InvTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        ItemCliReset();
        InvslotTold().clear();
        InvslotDefine(INVSLOT_T_SWORD, 2, 0);
        InvslotDefine(INVSLOT_T_SHIELD, 24, 0);
        InvslotDefine(INVSLOT_T_ARROWS, 11, 0);
        InvslotDefine(INVSLOT_T_IN_BAG1, 11, 0);
        InvslotDefine(INVSLOT_T_BAG_FREE, ITEM_TYPE_BAG, 0);
        InvslotDefine(INVSLOT_T_BAG_FULL, ITEM_TYPE_BAG, 0);
        InvslotDefine(INVSLOT_T_BAG_FOUR, ITEM_TYPE_BAG, 0);
        InvslotDefine(INVSLOT_T_COMPONENT, 8, 0x10000, {ItemCodeMake(603, 2)});
        InvslotDefine(INVSLOT_T_LIMITED, 8, 0x4000000, {ItemCodeMake(603, 2)});
        InvslotDefine(INVSLOT_T_DYE, 10, 0);
        InvslotDefine(INVSLOT_T_KIT, 29, 0, {ItemCodeMake(606, 1)});
        InvslotDefine(INVSLOT_T_SALVAGE, 29, 0, {ItemCodeMake(606, 2)});
        InvslotDefine(INVSLOT_T_SALVAGE3, 29, 0, {ItemCodeMake(606, 3)});
        InvslotDefine(INVSLOT_T_BAD_TOOL, 29, 0, {ItemCodeMake(606, 12)});
        InvslotDefine(INVSLOT_T_RARE, 2, 0x30000);
        InvslotDefine(INVSLOT_T_PLAIN, 2, 0x10000);
        InvslotDefine(INVSLOT_T_NO_SALVAGE, 2, 0x10010000);
        InvslotDefine(INVSLOT_T_CRAFTED, 2, 0, {}, 11);
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 20, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 1, 11, 5, INVSLOT_T_BAG_FULL));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 4, 14, 5, INVSLOT_T_BAG_FOUR));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        const uint32_t inBag[] = {INVSLOT_T_SWORD,      INVSLOT_T_ARROWS,  INVSLOT_T_BAG_FREE,
                                  INVSLOT_T_COMPONENT,  INVSLOT_T_LIMITED, INVSLOT_T_DYE,
                                  INVSLOT_T_KIT,        INVSLOT_T_SALVAGE, INVSLOT_T_SALVAGE3,
                                  INVSLOT_T_BAD_TOOL,   INVSLOT_T_RARE,    INVSLOT_T_PLAIN,
                                  INVSLOT_T_NO_SALVAGE, INVSLOT_T_CRAFTED};
        uint32_t position = 0;
        for (uint32_t item : inBag)
            ASSERT_TRUE(ItemCliItemPut(1, item, 10, position++));
        ASSERT_TRUE(ItemCliItemPut(1, INVSLOT_T_IN_BAG1, 11, 0));
        ASSERT_TRUE(ItemCliItemPut(1, INVSLOT_T_SHIELD, 9, ItemTypeGetEquipSlot(24)));
        m_parent = FrameCreate(0, 0, 903, InvslotParentProc, nullptr, u"SlotParent");
        FrameSetRect(m_parent, FramePoint{100, 100}, FramePoint{300, 200});
        m_source = FrameCreate(0, 0, 904, InvslotParentProc, nullptr, u"SlotSource");
        FrameSetRect(m_source, FramePoint{0, 0}, FramePoint{20, 20});
    }

    void TearDown() override
    {
        FrameCancelDrag();
        FrameDestroy(m_source);
        FrameDestroy(m_parent);
        ItemCliReset();
        GmMsgTest::TearDown();
    }

    uint32_t MakeSlot(uint32_t code, uint32_t item, uint32_t display, uint32_t equipMask = 0)
    {
        const uint32_t slot = FrameCreate(m_parent, 0, code, InvSlotProc, nullptr, u"Slot");
        FrameSetRect(slot, FramePoint{50.0f * float(code), 0}, FramePoint{39, 48});
        FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>(uintptr_t(item)),
                         nullptr);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_DISPLAY,
                         reinterpret_cast<void*>(uintptr_t(display)), nullptr);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_EQUIP_MASK,
                         reinterpret_cast<void*>(uintptr_t(equipMask)), nullptr);
        Step();
        return slot;
    }

    // A window position `dx`, `dy` units from the frame's centre.
    FrameMouseEvent At(uint32_t frame, uint32_t buttons, float dx = 0, float dy = 0,
                       uint32_t modifiers = 0, uint32_t flags = 0)
    {
        Step();
        const FrameRect r = FrameGetVisibleRect(frame);
        const FramePoint screen = FrameGetScreenSize();
        return FrameMouseEvent{0,
                               flags,
                               ((r.left + r.right) / 2 + dx) / screen.x,
                               ((r.bottom + r.top) / 2 + dy) / screen.y,
                               buttons,
                               modifiers};
    }

    void DragTo(uint32_t kind, uint32_t item, uint32_t target, uint32_t modifiers = 0)
    {
        FrameDragBegin(m_source, 0, 0, kind, &item, sizeof(item));
        FrameOnMouseMove(At(target, 1, 0, 0, modifiers));
        FrameOnMouseUp(At(target, 0, 0, 0, modifiers));
        Step();
    }

    uint32_t m_parent = 0;
    uint32_t m_source = 0;
};
