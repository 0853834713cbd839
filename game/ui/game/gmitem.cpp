// Item functions shared by the game windows.
#include "game/ui/game/gmitem.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/uiurl.h"

namespace {

// The hero record of the player's hero that is the agent, or null.
const CharCliHeroActive* GmItemFindHero(uint32_t agentId)
{
    // The cursor has to start at 0 and is advanced by CharCliHeroEnum; a null hero ends the walk.
    unsigned cursor = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor))
        if (hero->agent == agentId)
            return hero;
    return nullptr;
}

void GmItemCheckMask(uint32_t equipMask)
{
    // A bit beyond the nine positions, such as 0x200, trips the assertion in both mask tests.
    ASSERT_MSG(equipMask == (equipMask & EQUIP_MASK_ALL),
               "equipMask == (equipMask & EQUIP_MASK_ALL)");
}

} // namespace

int32_t GmItemElementImage(uint32_t element)
{
    // Only 0 to 40 get past this; the element is unsigned, so one comparison covers the whole
    // range.
    if (element >= GM_ITEM_ELEMENT_IMAGES)
        return -1;
    // Elements 38 and 40 show each other's pictures.
    return element == 38 ? 40 : element == 40 ? 38 : int32_t(element);
}

bool GmItemEquipMaskIsEquipment(uint32_t equipMask)
{
    GmItemCheckMask(equipMask);
    // This and the weapon test do not exclude each other: mask 0x5 has bit 0 and bit 2 set, so
    // both answer true.
    return (equipMask & EQUIP_MASK_EQUIPMENT) != 0;
}

bool GmItemEquipMaskIsWeapon(uint32_t equipMask)
{
    GmItemCheckMask(equipMask);
    return (equipMask & EQUIP_MASK_WEAPONS) != 0;
}

uint32_t GmItemGetInventoryAgent(uint32_t inventoryId)
{
    ASSERT_MSG(inventoryId, "inventoryId");
    // The player's own inventory is matched first, because the walk below compares only the
    // inventories of heroes.
    if (inventoryId == ItemCliGetInventoryId())
        return CharCliAgentGetControlled();
    unsigned cursor = 0;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor))
        if (hero->inventory == inventoryId)
            return hero->agent;
    return 0;
}

uint32_t GmItemGetAgentInventory(uint32_t agentId)
{
    ASSERT_MSG(agentId, "agentId");
    // The inverse of GmItemGetInventoryAgent, with the controlled agent again handled ahead of the
    // hero lookup.
    if (agentId == CharCliAgentGetControlled())
        return ItemCliGetInventoryId();
    const CharCliHeroActive* hero = GmItemFindHero(agentId);
    return hero ? hero->inventory : 0;
}

bool GmItemApplyToAgent(uint32_t sourceItemId, uint32_t targetAgentId)
{
    // Zero ids are a caller's mistake and assert, while ids that have merely gone stale are logged
    // and refused below.
    ASSERT_MSG(sourceItemId, "sourceItemId");
    ASSERT_MSG(targetAgentId, "targetAgentId");
    // The item and the agent may have gone since the drag began.
    if (!ItemCliValidate(sourceItemId)) {
        LOG_AT(1, "Item %u applied to agent %u is gone; nothing is sent", sourceItemId,
               targetAgentId);
        return false;
    }
    const bool controlled = targetAgentId == CharCliAgentGetControlled();
    if (!controlled && !GmItemFindHero(targetAgentId)) {
        LOG_AT(1, "Item %u applied to agent %u, which is neither the player nor a hero",
               sourceItemId, targetAgentId);
        return false;
    }
    // Played only after the checks have passed, so a refused request stays silent.
    UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
    if (controlled)
        CharMsgSend2e(sourceItemId);
    else
        CharMsgSend2f(targetAgentId, sourceItemId);
    return true;
}

int GmItemMoveToBag(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBag,
                    uint32_t targetSlot)
{
    ASSERT_MSG(sourceItemId, "sourceItemId");
    ASSERT_MSG(quantity, "quantity");
    ASSERT_MSG(targetBag < ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");
    if (!ItemCliValidate(sourceItemId)) {
        LOG_AT(1, "Item %u moved to bag slot %u is gone; nothing is sent", sourceItemId, targetBag);
        return 0;
    }
    uint32_t bagSlot = 0, bagCount = 0;
    ItemCliGetBagLocation(sourceItemId, &bagSlot, &bagCount);
    // A bag slot other than ITEM_BAG_SLOT_NONE means that the item is itself a bag standing in one
    // of the bag slots.
    const bool placedBag = bagSlot != ITEM_BAG_SLOT_NONE;
    // A placed bag that still holds items stays where it is.
    if (placedBag && bagCount)
        return 0;
    const uint32_t equipSlot = ItemCliGetEquipSlot(sourceItemId);
    const uint32_t total = ItemCliGetQuantity(sourceItemId);
    // An item that is not worn is moved by the item client. The placed bag is tested first, so for
    // it the quantity plays no part; otherwise a quantity of 5 from a stack of 20 is split off,
    // and 20 of 20 moves the item whole.
    if (equipSlot == ITEM_EQUIP_SLOT_NONE) {
        if (placedBag)
            ItemCliOpenBag(sourceItemId, int(targetBag), targetSlot);
        else if (quantity != total)
            ItemCliMoveQuantity(sourceItemId, quantity, int(targetBag), targetSlot);
        else
            ItemCliMoveItem(sourceItemId, int(targetBag), targetSlot);
        return 0;
    }
    // The request that takes an item off names only the equipment slot and carries no quantity, so
    // a worn item can only move whole.
    ASSERT_MSG(quantity == total, "quantity == sourceQuantityTotal");
    const uint32_t inventoryId = ItemCliGetContainer(sourceItemId);
    ASSERT_MSG(inventoryId, "inventoryId");
    // The container of a worn item is the inventory of its wearer, which leads back to the agent
    // that has to take it off.
    const uint32_t sourceAgentId = GmItemGetInventoryAgent(inventoryId);
    if (!sourceAgentId) {
        // The hero wearing it has just left the party.
        LOG_AT(1, "Item %u is worn by no agent of the player; nothing is sent", sourceItemId);
        return 0;
    }
    // GmItemMove's result is dropped, as the answer here is 0 whether or not a request was sent.
    GmItemMove(sourceAgentId, equipSlot, int(targetBag), targetSlot);
    return 0;
}

bool GmItemMove(uint32_t sourceAgentId, uint32_t equipSlot, int targetBag, uint32_t targetSlot)
{
    ASSERT_MSG(sourceAgentId, "sourceAgentId");
    const bool controlled = sourceAgentId == CharCliAgentGetControlled();
    // The agent is checked again here because other callers can come in directly, without the
    // lookup in GmItemMoveToBag.
    if (!controlled && !GmItemFindHero(sourceAgentId)) {
        LOG_AT(1, "Equipment slot %u of agent %u moved, which is neither the player nor a hero",
               equipSlot, sourceAgentId);
        return false;
    }
    UiPlaySoundFile(GM_ITEM_SOUND_MOVE);
    // A negative index stands for no bag and is sent as id 0, without asking ItemCliBagGetId.
    const uint32_t bag = targetBag < 0 ? 0 : ItemCliBagGetId(targetBag);
    if (controlled)
        CharMsgSendItemMove(equipSlot, bag, targetSlot);
    else
        CharMsgSendHeroItemMove(sourceAgentId, equipSlot, bag, targetSlot);
    return true;
}

const char16_t* GmItemNamedText(uint32_t textId, uint32_t item)
{
    const char16_t* name = ItemCliGetName(item, 0, ItemCliGetQuantity(item));
    // The name is embedded as a coded parameter, so it has to pass validation first; a null or
    // invalid name falls back to the plain text.
    return name && TextValidateCoded(name)
               ? TextEncode(textId, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END)
               : TextEncodeId(textId);
}
