/*
 * Maps a drop on a bag button to at most one request, testing the cases from the most specific to
 * the plain move. A bag already in use, a bag still unused and an equipped item each need a
 * different call, so the order of the tests decides the outcome.
 */
#include "game/ui/game/inventory/invbags.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmmsg.h"

namespace {

const uint32_t INVBAGS_POSITION_ANY = 255;

} // namespace

void InvBagsDropOnButton(uint32_t item, uint32_t bagSlot, bool split)
{
    const ItemCliItem* dropped = ItemCliFindItem(item);
    if (!dropped || bagSlot > ITEM_BAG_SLOT_BASIC_LAST || !ItemCliHasOwnInventory())
        return;
    const bool buttonHasBag = ItemCliBagGetItem(int(bagSlot)) != 0;
    if (dropped->data.type == ITEM_TYPE_BAG) {
        const ItemCliBag* opened = dropped->openedBag;
        if (opened && opened->bagSlot < ITEM_BAG_SLOTS) {
            // A bag with contents can only trade slots, and an empty button takes any bag. An
            // empty bag dropped on an occupied button goes into that button's bag as an item.
            if (opened->count > 0 || !buttonHasBag)
                ItemCliSendBagSlot(int(opened->bagSlot), int(bagSlot));
            else
                ItemCliOpenBag(item, int(bagSlot), INVBAGS_POSITION_ANY);
            return;
        }
        // With the button occupied, an unused bag falls through and moves like any other item.
        if (!buttonHasBag) {
            ItemCliEquipBag(item, bagSlot);
            return;
        }
    }
    const uint32_t equipSlot = ItemCliGetEquipSlot(item);
    if (equipSlot != ITEM_EQUIP_SLOT_NONE) {
        const uint32_t agent = GmItemGetInventoryAgent(ItemCliGetContainer(item));
        if (!agent) {
            LOG_AT(2, "Equipped item %u has no owner agent; the move is dropped", item);
            return;
        }
        GmItemMove(agent, equipSlot, int(bagSlot), INVBAGS_POSITION_ANY);
        return;
    }
    // A single item is never split, whatever the modifier says.
    GmMsgMoveItemRec rec = {item, bagSlot, INVBAGS_POSITION_ANY,
                            uint32_t(split && ItemCliGetQuantity(item) >= 2)};
    FrameBroadcastMessage(GM_MSG_MOVE_ITEM, &rec, nullptr);
}
