/*
 * Applies the server's inventory messages to the client's inventories and answers the queries that
 * windows make about them. An operation looks up the inventory, bag and item its ids name, refuses
 * what does not fit, changes the records and broadcasts the change to the UI. Put and Take do most
 * of the placing: they keep an item's holder, slot and state bit in agreement with the bag's slots
 * and count, and carry changes of equip slots 0 and 1 into the active weapon set. An inventory
 * must exist before its bags, and a bag before items go in. Bags and sets only point at items; the
 * context owns them.
 */
#include "game/item/itemcliinv.h"

#include "base/rtl/rtlcore.h"
#include "game/item/itemcliint.h"

#include <algorithm>
#include <cstring>

namespace {

ItemCliContext* Context()
{
    return ItemCliGetContext();
}

// Equip slots 0 and 1 are the pair a weapon set mirrors, weapon and off hand, so a change in
// either has to reach SyncActiveSet.
bool IsEquipWeaponSlot(const ItemCliBag* bag, uint32_t slot)
{
    return bag->bagType == ITEM_BAG_EQUIP && slot <= 1;
}

// The bag may be absent, and its slot count comes from the server's message, so a slot past its
// end reads as empty instead of running off the vector.
ItemCliItem* EquipItem(const ItemCliInventory* inventory, uint32_t slot)
{
    const ItemCliBag* bag = inventory->bagEquip;
    return bag && slot < bag->slots.size() ? bag->slots[slot] : nullptr;
}

// Decides whether an equipped item shows. A held item hides slots 0 and 1, and a two-handed weapon
// in slot 0 hides slot 1 as well. The other slots show whenever the item has its inventory bit, so
// that bit must be set before this is asked.
bool IsVisible(const ItemCliInventory* inventory, const ItemCliItem* item, uint32_t slot)
{
    if (!item->IsInInventory())
        return false;
    if (slot == 0)
        return !inventory->heldItem;
    if (slot == 1) {
        if (inventory->heldItem)
            return false;
        const ItemCliItem* weapon = EquipItem(inventory, 0);
        return !(weapon && (weapon->data.flags & ITEM_FLAG_TWO_HANDED));
    }
    return true;
}

// Announces equip slot 0 or 1 again.
void AnnounceSlot(const ItemCliInventory* inventory, uint32_t slot)
{
    if (const ItemCliItem* item = EquipItem(inventory, slot))
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_EQUIPPED, {inventory->inventoryId, item->itemId, slot,
                                                     IsVisible(inventory, item, slot)});
    // A held item of type 6 is announced after the slot's own item, so the last message the UI
    // gets for slot 0 names the held item as the visible one.
    if (slot == 0 && inventory->heldItem && inventory->heldItem->data.type == 6)
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_EQUIPPED,
                         {inventory->inventoryId, inventory->heldItem->itemId, 0, 1});
}

// Bit n of the mask stands for weapon set n: joining set 2 turns mask 1 into 5, leaving it turns 5
// back into 1. A null item is the empty side of a set and needs no message.
void SetMaskBit(ItemCliInventory* inventory, ItemCliItem* item, unsigned set, bool on)
{
    if (!item)
        return;
    if (on)
        item->setMask |= uint8_t(1u << set);
    else
        item->setMask &= uint8_t(~(1u << set));
    ItemCliBroadcast(ITEM_UI_MSG_SET_MASK, {inventory->inventoryId, item->itemId, item->setMask});
}

// The one place that changes a set's pointers, so that the items' masks follow them. Only the side
// that differs is touched: the old item loses the set's bit before the new one gains it. The set
// message goes out even when neither side changed. Inventories marked other keep no sets.
void SetSet(ItemCliInventory* inventory, unsigned set, ItemCliItem* weapon, ItemCliItem* offHand)
{
    if (inventory->other)
        return;
    ItemCliWeaponSet& pair = inventory->sets[set];
    if (pair.weapon != weapon) {
        SetMaskBit(inventory, pair.weapon, set, false);
        SetMaskBit(inventory, weapon, set, true);
        pair.weapon = weapon;
    }
    if (pair.offHand != offHand) {
        SetMaskBit(inventory, pair.offHand, set, false);
        SetMaskBit(inventory, offHand, set, true);
        pair.offHand = offHand;
    }
    ItemCliBroadcast(ITEM_UI_MSG_SET_CHANGED, {inventory->inventoryId, set});
}

// Copies what equip slots 0 and 1 hold now into the active set. It must run after the slot itself
// has been written, because it reads the bag again through EquipItem.
void SyncActiveSet(ItemCliInventory* inventory)
{
    SetSet(inventory, inventory->activeSet, EquipItem(inventory, 0), EquipItem(inventory, 1));
}

// Takes the item out of each weapon set its mask names, leaving the other hand of those sets
// alone. The item's type tells which side it sits on; types whose equip slot is above 1, including
// the 9 for not equippable, cannot be in a set. With mask 5, sets 0 and 2 are cleared on that
// side.
void DropFromSets(ItemCliInventory* inventory, ItemCliItem* item)
{
    const uint32_t slot = ItemTypeGetEquipSlot(item->data.type);
    if (slot > 1)
        return;
    item->setMask &= ITEM_EQUIP_SET_MASK;
    for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(item->setMask & (1u << set)))
            continue;
        // A copy, since SetSet rewrites the stored pair while the other side is still being passed
        // along.
        const ItemCliWeaponSet pair = inventory->sets[set];
        if (slot == 1)
            SetSet(inventory, set, pair.weapon, nullptr);
        else
            SetSet(inventory, set, nullptr, pair.offHand);
    }
}

// Places an item that has no place yet into a slot within the bag's size; callers check both. The
// slot, state bit and holder are written before the broadcasts because IsVisible and AnnounceSlot
// read them.
void Put(ItemCliInventory* inventory, ItemCliItem* item, ItemCliBag* bag, uint32_t slot)
{
    // Counts only a slot that was empty, so count stays the number of filled slots.
    if (!bag->slots[slot])
        ++bag->count;
    bag->slots[slot] = item;
    item->state |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->holder = bag;
    item->slot = uint8_t(slot);
    if (bag->bagType == ITEM_BAG_EQUIP) {
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_EQUIPPED, {inventory->inventoryId, item->itemId, slot,
                                                     IsVisible(inventory, item, slot)});
        // The other hand's visibility can depend on this one: a two-handed weapon arriving in slot
        // 0 hides the off hand, so slot 1 is announced again with its new visibility.
        if (slot <= 1)
            AnnounceSlot(inventory, 1 - slot);
    } else if (bag->bagType >= 1 && bag->bagType <= 5) {
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_PLACED,
                         {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
    if (IsEquipWeaponSlot(bag, slot))
        SyncActiveSet(inventory);
}

// The reverse of Put; the item must have a holder. Weapon sets other than the active one still
// point at the item afterwards, which is why ItemCliItemTake follows with DropFromSets.
void Take(ItemCliInventory* inventory, ItemCliItem* item)
{
    // Bag and slot are kept aside because the item's own fields are cleared before the messages
    // that name its old place.
    ItemCliBag* bag = item->holder;
    const uint32_t slot = item->slot;
    bag->slots[slot] = nullptr;
    --bag->count;
    item->state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->holder = nullptr;
    item->slot = 0;
    if (bag->bagType == ITEM_BAG_EQUIP) {
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_UNEQUIPPED, {inventory->inventoryId, item->itemId, slot});
        if (slot <= 1)
            AnnounceSlot(inventory, 1 - slot);
    }
    if (bag->bagType >= 1 && bag->bagType <= 5)
        ItemCliBroadcast(ITEM_UI_MSG_ITEM_LEFT,
                         {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    // The slot is already empty here, so the active set loses the item too.
    if (IsEquipWeaponSlot(bag, slot))
        SyncActiveSet(inventory);
}

// The item sits in a slot of a bag of this inventory.
bool InInventory(const ItemCliInventory* inventory, const ItemCliItem* item)
{
    // Stricter than the state bit alone: a bag item that is open as a bag carries the bit and may
    // have no holder. The slot must also point back at the item, so that Take can clear it without
    // disturbing another item.
    const ItemCliBag* bag = item->holder;
    return item->IsInInventory() && bag && bag->inventory == inventory &&
           item->slot < bag->slots.size() && bag->slots[item->slot] == item;
}

// Empties a bag record for reuse. Its items live on without a place, and no UI message is sent.
// The inventory's own pointers to the bag are not touched here; callers clear them or discard the
// inventory.
void ReleaseBag(ItemCliBag* bag)
{
    for (ItemCliItem* item : bag->slots) {
        if (item) {
            item->state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            item->holder = nullptr;
            item->slot = 0;
        }
    }
    // Checked against this bag because the item may have come to open another one since.
    if (bag->item && bag->item->openedBag == bag)
        bag->item->openedBag = nullptr;
    *bag = ItemCliBag();
}

// Releases any bag with the id, then takes a free one.
ItemCliBag* TakeBag(uint32_t bagId)
{
    ItemCliContext* context = Context();
    ItemCliBag* free = nullptr;
    // Runs through the whole list even once a free record is found, because the bag holding the id
    // may come later and must still be released.
    for (auto& bag : context->bags) {
        if (!bag->released && bag->bagId == bagId) {
            if (bag->inventory) {
                ItemCliInventory* inventory = bag->inventory;
                if (inventory->bagEquip == bag.get())
                    inventory->bagEquip = nullptr;
                if (bag->bagSlot < ITEM_BAG_SLOTS && inventory->bag[bag->bagSlot] == bag.get())
                    inventory->bag[bag->bagSlot] = nullptr;
                // The test for zero keeps the unsigned count from wrapping round.
                if (bag->bagType == ITEM_BAG_STORAGE && inventory->storageBags)
                    --inventory->storageBags;
            }
            ReleaseBag(bag.get());
        }
        if (bag->released && !free)
            free = bag.get();
    }
    if (!free) {
        // Bags are held by pointer, so growing the list does not move the ones that inventories
        // and items point at.
        context->bags.push_back(std::make_unique<ItemCliBag>());
        free = context->bags.back().get();
    }
    free->released = false;
    free->bagId = bagId;
    return free;
}

// Announces the bag before its items, so the UI has the bag slot when items are placed in it. The
// item id is 0 when no item opens the bag.
void AnnounceBasicBag(const ItemCliInventory* inventory, const ItemCliBag* bag)
{
    ItemCliBroadcast(ITEM_UI_MSG_BAG_ATTACHED,
                     {inventory->inventoryId, bag->bagSlot, bag->item ? bag->item->itemId : 0});
    for (uint32_t slot = 0; slot < bag->slots.size(); ++slot) {
        if (const ItemCliItem* item = bag->slots[slot])
            ItemCliBroadcast(ITEM_UI_MSG_ITEM_PLACED,
                             {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
}

// For queries that make sense only once the own inventory exists; it asserts otherwise. Callers
// that may run earlier read the context's pointer themselves.
ItemCliInventory* Own()
{
    ItemCliInventory* own = Context()->ownInventory;
    ASSERT_MSG(own, "ownInventory");
    return own;
}

// A bag slot of -1 means no bag and is answered before Own is reached, so it needs no inventory.
// Other values must lie within the inventory's bag slots, which may still be empty and give null.
const ItemCliBag* OwnBag(int bagSlot)
{
    if (bagSlot == -1)
        return nullptr;
    ASSERT_MSG(bagSlot >= 0, "bagSlot >= 0");
    ASSERT_MSG(bagSlot < int(ITEM_BAG_SLOTS), "bagSlot < ITEM_BAG_SLOTS");
    return Own()->bag[bagSlot];
}

bool IsBasicSlot(uint32_t slot)
{
    return slot <= ITEM_BAG_SLOT_BASIC_LAST;
}

// Looks up the inventory, bag and item a message names; null and a log line
// when it names nothing.
ItemCliInventory* NeedInventory(uint32_t inventoryId, const char* what)
{
    ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        ItemCliDrop("%s: unknown inventory %u", what, inventoryId);
    return inventory;
}

ItemCliItem* NeedItem(uint32_t itemId, const char* what)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item)
        ItemCliDrop("%s: unknown item 0x%x", what, itemId);
    return item;
}

ItemCliBag* NeedBag(const ItemCliInventory* inventory, uint32_t bagId, const char* what)
{
    ItemCliBag* bag = ItemCliFindBag(inventory, bagId);
    if (!bag)
        ItemCliDrop("%s: unknown bag %u in inventory %u", what, bagId, inventory->inventoryId);
    return bag;
}

// Cuts every link between the inventory and the bags and items that outlive it, but leaves the
// record in the map for the caller to erase.
void DeleteInventoryRecord(ItemCliInventory* inventory)
{
    ItemCliContext* context = Context();
    if (context->ownInventory == inventory)
        context->ownInventory = nullptr;
    for (ItemCliBag*& bag : inventory->bag) {
        if (bag)
            ReleaseBag(bag);
        bag = nullptr;
    }
    if (inventory->bagEquip)
        ReleaseBag(inventory->bagEquip);
    // Bags of the inventory that sit in no slot go too.
    for (auto& bag : context->bags) {
        if (!bag->released && bag->inventory == inventory)
            ReleaseBag(bag.get());
    }
    // The items stay in the context's table after the inventory goes, so masks naming its sets
    // have to be cleared.
    for (ItemCliWeaponSet& set : inventory->sets) {
        for (ItemCliItem* item : {set.weapon, set.offHand}) {
            if (item)
                item->setMask = 0;
        }
    }
}

} // namespace

ItemCliInventory* ItemCliFindInventory(uint32_t inventoryId)
{
    ItemCliContext* context = Context();
    auto found = context->inventories.find(inventoryId);
    return found == context->inventories.end() ? nullptr : found->second.get();
}

// Both id and inventory must match. A bag taken off by ItemCliBagRemove belongs to no inventory
// and is not found through its former one, though its record is still live.
ItemCliBag* ItemCliFindBag(const ItemCliInventory* inventory, uint32_t bagId)
{
    for (auto& bag : Context()->bags) {
        if (!bag->released && bag->bagId == bagId && bag->inventory == inventory)
            return bag.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Own inventory queries

bool ItemCliHasOwnInventory()
{
    return Context()->ownInventory != nullptr;
}

uint32_t ItemCliGetInventoryId()
{
    const ItemCliInventory* own = Context()->ownInventory;
    return own ? own->inventoryId : 0;
}

// Gold is asked for by windows a server message may open before the
// character's inventory has arrived (a trade offered at once): none is
// carried or stored until then.
uint32_t ItemCliGetGold()
{
    const ItemCliInventory* own = Context()->ownInventory;
    return own ? own->gold : 0;
}

uint32_t ItemCliGetGoldStorage()
{
    const ItemCliInventory* own = Context()->ownInventory;
    return own ? own->goldStorage : 0;
}

// Unlike the gold queries this one goes through Own, so it may be asked only once the own
// inventory has arrived.
uint32_t ItemCliGetStorageBagCount()
{
    return Own()->storageBags;
}

uint32_t ItemCliGetActiveWeaponSet()
{
    return Own()->activeSet;
}

// Writes the weapon's id to pair[0] and the off hand's to pair[1], 0 for an empty side. An off
// hand recorded next to a two-handed weapon is answered as 0 while the set keeps it.
void ItemCliGetWeaponSet(unsigned set, uint32_t pair[2])
{
    ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    const ItemCliWeaponSet& entry = Own()->sets[set];
    pair[0] = entry.weapon ? entry.weapon->itemId : 0;
    const bool twoHanded = entry.weapon && (entry.weapon->data.flags & ITEM_FLAG_TWO_HANDED);
    pair[1] = entry.offHand && !twoHanded ? entry.offHand->itemId : 0;
}

uint32_t ItemCliBagGetId(int bagSlot)
{
    const ItemCliBag* bag = OwnBag(bagSlot);
    return bag ? bag->bagId : 0;
}

uint32_t ItemCliBagGetItemCount(int bagSlot)
{
    const ItemCliBag* bag = OwnBag(bagSlot);
    return bag ? bag->count : 0;
}

uint32_t ItemCliBagGetSlotCount(int bagSlot)
{
    const ItemCliBag* bag = OwnBag(bagSlot);
    return bag ? uint32_t(bag->slots.size()) : 0;
}

uint32_t ItemCliBagGetItem(int bagSlot)
{
    const ItemCliBag* bag = OwnBag(bagSlot);
    return bag && bag->item ? bag->item->itemId : 0;
}

// Gives one entry per slot, so the index is the slot number and empty slots read 0: items 7 and 9
// in slots 0 and 2 of a three-slot bag give 7, 0, 9. Without a bag the vector is left as it was.
void ItemCliBagEnumItems(int bagSlot, std::vector<uint32_t>* ids)
{
    const ItemCliBag* bag = OwnBag(bagSlot);
    if (!bag)
        return;
    ids->assign(bag->slots.size(), 0);
    for (size_t slot = 0; slot < bag->slots.size(); ++slot)
        (*ids)[slot] = bag->slots[slot] ? bag->slots[slot]->itemId : 0;
}

// An item in the equipment bag also answers ITEM_BAG_SLOT_NONE, since that bag is created without
// a bag slot.
uint32_t ItemCliGetBagSlotOf(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && item->holder ? item->holder->bagSlot : ITEM_BAG_SLOT_NONE;
}

// The next item of the own basic bags after the previous one (from the
// start when 0) that the test accepts; 0 when none.
template <typename Test>
static uint32_t FindInBasicBags(uint32_t previousItemId, Test test)
{
    const ItemCliInventory* own = Own();
    uint32_t firstBag = 0;
    uint32_t firstSlot = 0;
    // Resumes just past the previous item: from bag slot 1, slot 3 the search goes on at slot 4 of
    // that bag, then at slot 0 of the next. If the previous item has since left the own basic bags
    // there is no place to resume from, and the walk ends with 0.
    if (previousItemId) {
        const ItemCliItem* previous = ItemCliFindItem(previousItemId);
        if (!previous || !previous->holder || previous->holder->inventory != own ||
            previous->holder->bagType != ITEM_BAG_BASIC)
            return 0;
        firstBag = previous->holder->bagSlot;
        firstSlot = previous->slot + 1u;
    }
    for (uint32_t bagSlot = firstBag; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        const ItemCliBag* bag = own->bag[bagSlot];
        if (!bag || bag->bagType != ITEM_BAG_BASIC)
            continue;
        // The starting slot applies to the first bag only; later bags are read from their
        // beginning.
        for (size_t slot = bagSlot == firstBag ? firstSlot : 0; slot < bag->slots.size(); ++slot) {
            const ItemCliItem* item = bag->slots[slot];
            if (item && test(*item))
                return item->itemId;
        }
    }
    return 0;
}

// Matches the value from the item's detail message, not the unit value in its data block. Needs an
// own inventory.
uint32_t ItemCliFindByValue(uint32_t value, uint32_t previousItemId)
{
    return FindInBasicBags(previousItemId,
                           [value](const ItemCliItem& item) { return item.value == value; });
}

uint32_t ItemCliFindInventoryItem(uint32_t fileId, uint32_t previousItemId)
{
    // Asked first because the search goes through Own, which asserts when there is no own
    // inventory.
    if (!ItemCliHasOwnInventory())
        return 0;
    return FindInBasicBags(previousItemId,
                           [fileId](const ItemCliItem& item) { return item.data.fileId == fileId; });
}

uint32_t ItemCliFirstFreeBasicBag()
{
    const ItemCliInventory* own = Own();
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        const ItemCliBag* bag = own->bag[bagSlot];
        // Compares filled slots with the bag's size, so a full bag and one of size 0 are both
        // passed over.
        if (bag && bag->count < bag->slots.size())
            return bagSlot;
    }
    return ITEM_BAG_SLOT_NONE;
}

// ---------------------------------------------------------------------------
// Queries on any inventory

uint32_t ItemCliGetEquipped(uint32_t inventoryId, unsigned slot, bool* visible)
{
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    const ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    const ItemCliItem* item = inventory ? EquipItem(inventory, slot) : nullptr;
    if (visible)
        *visible = item && IsVisible(inventory, item, slot);
    return item ? item->itemId : 0;
}

// Collects the items of the basic bag slots in order, then the equipment. The ids array must have
// room for capacity entries; items beyond that are left out, and count tells how many were
// written.
void ItemCliEnumInventoryItems(uint32_t inventoryId, unsigned capacity, uint32_t* ids,
                               unsigned* count)
{
    *count = 0;
    const ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        return;
    auto add = [&](const ItemCliBag* bag) {
        if (!bag)
            return;
        for (const ItemCliItem* item : bag->slots) {
            if (item && *count < capacity)
                ids[(*count)++] = item->itemId;
        }
    };
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot)
        add(inventory->bag[bagSlot]);
    add(inventory->bagEquip);
}

bool ItemCliGetEquipSpec(uint32_t inventoryId, ItemCliEquipSpec* spec)
{
    const ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    if (inventory && inventory->hasEquipSpec && inventory->equipSpecValid) {
        *spec = inventory->equipSpec;
        return true;
    }
    // The caller's record is zeroed on failure, so it holds no stale entries even if the result is
    // ignored.
    std::memset(spec, 0, sizeof(*spec));
    return false;
}

bool ItemCliHasEquipSpec(uint32_t inventoryId)
{
    const ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    return inventory && inventory->hasEquipSpec && inventory->equipSpecValid;
}

// ---------------------------------------------------------------------------
// Operations driven by the server

bool ItemCliInventoryCreate(uint32_t inventoryId, bool other)
{
    ItemCliContext* context = Context();
    if (ItemCliFindInventory(inventoryId))
        return ItemCliDrop("inventory %u exists already", inventoryId);
    auto inventory = std::make_unique<ItemCliInventory>();
    inventory->inventoryId = inventoryId;
    inventory->other = other;
    // The address is taken before the record moves into the map; moving the owning pointer does
    // not move the inventory itself.
    if (!other)
        context->ownInventory = inventory.get();
    context->inventories[inventoryId] = std::move(inventory);
    return true;
}

bool ItemCliInventoryDelete(uint32_t inventoryId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "delete inventory");
    if (!inventory)
        return false;
    DeleteInventoryRecord(inventory);
    Context()->inventories.erase(inventoryId);
    return true;
}

// The records are unlinked first and the map cleared afterwards, since erasing entries inside the
// loop would break the iteration. The bags go last, as unlinking still walks them.
void ItemCliInventoryResetAll()
{
    ItemCliContext* context = Context();
    for (auto& entry : context->inventories)
        DeleteInventoryRecord(entry.second.get());
    context->inventories.clear();
    context->ownInventory = nullptr;
    context->bags.clear();
}

// Creates a bag, or replaces the inventory's bag with the same id. The refusals all come before
// TakeBag, so a refused message leaves the old bag and its contents as they were. A replacement
// starts with empty slots: items of the old bag lose their place.
bool ItemCliBagCreate(uint32_t inventoryId, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                      uint32_t size, uint32_t bagItemId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "create bag");
    if (!inventory)
        return false;
    // Basic and storage bags take the slot the message names, two kinds have fixed slots 6 and 5,
    // and the others, such as the equipment bag, have none.
    uint32_t slot = ITEM_BAG_SLOT_NONE;
    if (kind == ITEM_BAG_BASIC || kind == ITEM_BAG_STORAGE)
        slot = bagSlot;
    else if (kind == ITEM_BAG_SLOT6)
        slot = 6;
    else if (kind == ITEM_BAG_SLOT5)
        slot = 5;
    if (kind == ITEM_BAG_BASIC && !IsBasicSlot(slot))
        return ItemCliDrop("basic bag %u in bag slot %u", bagId, slot);
    if (kind == ITEM_BAG_STORAGE && (slot < 7 || slot >= ITEM_BAG_SLOTS))
        return ItemCliDrop("storage bag %u in bag slot %u", bagId, slot);
    // A bag replaced under its own id frees its place first.
    ItemCliBag* old = ItemCliFindBag(inventory, bagId);
    const bool equipTaken =
        kind == ITEM_BAG_EQUIP && inventory->bagEquip && inventory->bagEquip != old;
    const bool slotTaken =
        slot < ITEM_BAG_SLOTS && inventory->bag[slot] && inventory->bag[slot] != old;
    if (equipTaken || slotTaken)
        return ItemCliDrop("bag %u: its place in inventory %u is taken", bagId, inventoryId);
    // The limits apply only when the inventory has no bag with this id, since replacing one adds
    // no bag. The total for the client also counts bags that were removed from their inventory but
    // whose records are still live.
    if (!old) {
        unsigned own = 0, all = 0;
        for (const auto& live : Context()->bags)
            if (!live->released) {
                ++all;
                own += live->inventory == inventory;
            }
        if (own >= ITEM_INVENTORY_BAGS_MAX || all >= ITEM_BAGS_MAX)
            return ItemCliDrop("new bags of inventory %u: it holds %u bags and the client %u",
                               inventoryId, own, all);
    }
    ItemCliBag* bag = TakeBag(bagId);
    bag->bagType = kind;
    bag->bagSlot = slot;
    bag->slots.assign(size, nullptr);
    bag->count = 0;
    bag->inventory = inventory;
    // The bag need not have an item. When it has one, the item counts as in the inventory while it
    // is open, even though it sits in no slot.
    if (ItemCliItem* item = ItemCliFindItem(bagItemId)) {
        bag->item = item;
        item->state |= ITEM_FLAG_INTERNAL_INVENTORY;
        item->openedBag = bag;
    }
    if (kind == ITEM_BAG_EQUIP)
        inventory->bagEquip = bag;
    else if (slot < ITEM_BAG_SLOTS)
        inventory->bag[slot] = bag;
    if (kind == ITEM_BAG_STORAGE)
        ++inventory->storageBags;
    if (kind == ITEM_BAG_BASIC)
        AnnounceBasicBag(inventory, bag);
    return true;
}

// Turns a bag item into an open basic bag. The item is taken out of its slot first, so that it is
// not both stored and open.
bool ItemCliBagAttach(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t size,
                      uint32_t itemId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "attach bag");
    ItemCliItem* item = NeedItem(itemId, "attach bag");
    if (!inventory || !item)
        return false;
    if (!IsBasicSlot(bagSlot))
        return ItemCliDrop("attach bag: bag slot %u", bagSlot);
    if (item->holder)
        ItemCliItemTake(inventoryId, itemId);
    // A bag already there under the same id is allowed, because ItemCliBagCreate replaces it.
    if (inventory->bag[bagSlot] && inventory->bag[bagSlot]->bagId != bagId)
        return ItemCliDrop("attach bag: bag slot %u is taken", bagSlot);
    return ItemCliBagCreate(inventoryId, ITEM_BAG_BASIC, bagSlot, bagId, size, itemId);
}

// Closes an open bag and puts its item into a slot of another bag. The target is checked before
// anything changes, and it cannot be the bag being closed, which would then hold its own item.
// Whatever the closed bag still holds loses its place.
bool ItemCliBagDetach(uint32_t inventoryId, uint32_t itemId, uint32_t targetBagId, uint32_t slot)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "detach bag");
    ItemCliItem* item = NeedItem(itemId, "detach bag");
    if (!inventory || !item)
        return false;
    ItemCliBag* bag = item->openedBag;
    if (!bag || bag->inventory != inventory || !IsBasicSlot(bag->bagSlot))
        return ItemCliDrop("detach bag: item 0x%x opens no basic bag", itemId);
    ItemCliBag* target = NeedBag(inventory, targetBagId, "detach bag");
    if (!target || target == bag)
        return false;
    if (slot >= target->slots.size() || target->slots[slot])
        return ItemCliDrop("detach bag: slot %u of bag %u", slot, targetBagId);
    // Kept aside because ReleaseBag resets the record, while the messages and the inventory's slot
    // still need the number.
    const uint32_t bagSlot = bag->bagSlot;
    inventory->bag[bagSlot] = nullptr;
    // The contents are announced as leaving before the bag goes, while its slots can still be
    // read.
    for (uint32_t index = 0; index < bag->slots.size(); ++index) {
        if (ItemCliItem* content = bag->slots[index])
            ItemCliBroadcast(ITEM_UI_MSG_ITEM_LEFT, {inventoryId, content->itemId, bagSlot, index});
    }
    ItemCliBroadcast(ITEM_UI_MSG_BAG_REMOVED, {inventoryId, bagSlot});
    ReleaseBag(bag);
    item->openedBag = nullptr;
    Put(inventory, item, target, slot);
    return true;
}

// Unlike detaching, this keeps the bag's record with its slots and the items' holder pointers. The
// items lose their inventory bit and their weapon sets, and ItemCliItemPut or ItemCliItemMove
// later lifts them out of the ownerless bag.
bool ItemCliBagRemove(uint32_t inventoryId, uint32_t bagId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "remove bag");
    if (!inventory)
        return false;
    ItemCliBag* bag = NeedBag(inventory, bagId, "remove bag");
    if (!bag)
        return false;
    if (bag->item && bag->item->openedBag == bag)
        bag->item->openedBag = nullptr;
    bag->item = nullptr;
    for (ItemCliItem* item : bag->slots) {
        if (!item)
            continue;
        item->state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        if (item->setMask)
            DropFromSets(inventory, item);
    }
    if (inventory->bagEquip == bag)
        inventory->bagEquip = nullptr;
    else if (bag->bagSlot < ITEM_BAG_SLOTS && inventory->bag[bag->bagSlot] == bag)
        inventory->bag[bag->bagSlot] = nullptr;
    if (bag->bagType == ITEM_BAG_STORAGE && inventory->storageBags)
        --inventory->storageBags;
    // Only a basic bag's removal is announced, its items first and then the bag.
    if (bag->bagType == ITEM_BAG_BASIC) {
        for (uint32_t slot = 0; slot < bag->slots.size(); ++slot) {
            if (ItemCliItem* item = bag->slots[slot])
                ItemCliBroadcast(ITEM_UI_MSG_ITEM_LEFT,
                                 {inventoryId, item->itemId, bag->bagSlot, slot});
        }
        ItemCliBroadcast(ITEM_UI_MSG_BAG_REMOVED, {inventoryId, bag->bagSlot});
    }
    // The bag leaves the inventory; its items keep no place in it.
    bag->inventory = nullptr;
    return true;
}

bool ItemCliBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t size)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "resize bag");
    ItemCliBag* bag = inventory ? NeedBag(inventory, bagId, "resize bag") : nullptr;
    if (!bag)
        return false;
    // Items past the new size leave the bag; the items themselves stay.
    for (size_t slot = size; slot < bag->slots.size(); ++slot) {
        if (ItemCliItem* item = bag->slots[slot]) {
            item->holder = nullptr;
            item->state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            --bag->count;
        }
    }
    bag->slots.resize(size, nullptr);
    ItemCliBroadcast(ITEM_UI_MSG_BAG_RESIZED, {inventoryId, bag->bagSlot, size});
    return true;
}

// Moves the items to the front in their present order: A, empty, B becomes A, B, empty, with B's
// slot now 1. The count does not change, as no item enters or leaves.
bool ItemCliBagCompact(uint32_t inventoryId, uint32_t bagId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "compact bag");
    ItemCliBag* bag = inventory ? NeedBag(inventory, bagId, "compact bag") : nullptr;
    if (!bag)
        return false;
    size_t next = 0;
    for (size_t slot = 0; slot < bag->slots.size(); ++slot) {
        if (ItemCliItem* item = bag->slots[slot]) {
            // The old slot is cleared before the new one is written. For an item already in place
            // both are the same slot, and the other order would erase it.
            bag->slots[slot] = nullptr;
            bag->slots[next] = item;
            item->slot = uint8_t(next++);
        }
    }
    if (bag->bagType == ITEM_BAG_BASIC)
        ItemCliBroadcast(ITEM_UI_MSG_BAG_COMPACTED, {inventoryId, bag->bagSlot});
    return true;
}

// Slot1 must hold a bag, while slot2 may be empty, which makes the swap a plain move.
bool ItemCliBagSwapSlots(uint32_t inventoryId, uint32_t slot1, uint32_t slot2)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "swap bags");
    if (!inventory || slot1 == slot2)
        return false;
    if (!IsBasicSlot(slot1) || !IsBasicSlot(slot2) || !inventory->bag[slot1])
        return ItemCliDrop("swap bags: bag slots %u and %u", slot1, slot2);
    std::swap(inventory->bag[slot1], inventory->bag[slot2]);
    // Each bag carries its own bag slot number, used in later messages, so it has to follow the
    // swap.
    inventory->bag[slot2]->bagSlot = slot2;
    if (inventory->bag[slot1])
        inventory->bag[slot1]->bagSlot = slot1;
    ItemCliBroadcast(ITEM_UI_MSG_BAGS_SWAPPED, {inventoryId, slot1, slot2});
    return true;
}

bool ItemCliItemPut(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "put item");
    ItemCliItem* item = NeedItem(itemId, "put item");
    if (!inventory || !item)
        return false;
    ItemCliBag* bag = NeedBag(inventory, bagId, "put item");
    if (!bag)
        return false;
    if (slot >= bag->slots.size())
        return ItemCliDrop("put item: slot %u beyond bag %u", slot, bagId);
    // Put is for items without a place; one that sits in a bag of some inventory has to go through
    // ItemCliItemMove. A bag item cannot go into the bag it opens.
    if (bag->slots[slot] || item->openedBag == bag || (item->holder && item->holder->inventory))
        return ItemCliDrop("put item 0x%x: slot %u of bag %u is taken or the item is placed",
                           itemId, slot, bagId);
    // An item left in a removed bag comes out of it first.
    if (ItemCliBag* old = item->holder) {
        old->slots[item->slot] = nullptr;
        --old->count;
        item->holder = nullptr;
    }
    Put(inventory, item, bag, slot);
    return true;
}

bool ItemCliItemMove(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "move item");
    ItemCliItem* item = NeedItem(itemId, "move item");
    if (!inventory || !item)
        return false;
    ItemCliBag* bag = NeedBag(inventory, bagId, "move item");
    if (!bag)
        return false;
    // The target slot may already hold this very item; it is then taken out and put back.
    if (slot >= bag->slots.size() || (bag->slots[slot] && bag->slots[slot] != item) ||
        item->openedBag == bag)
        return ItemCliDrop("move item 0x%x: slot %u of bag %u", itemId, slot, bagId);
    // The holder's own inventory is used, so the messages for the old place name the inventory the
    // item leaves. A removed bag has none, and the target inventory stands in.
    if (item->holder)
        Take(item->holder->inventory ? item->holder->inventory : inventory, item);
    Put(inventory, item, bag, slot);
    // An item in storage cannot stay in a weapon set.
    if (bag->bagType == ITEM_BAG_STORAGE)
        DropFromSets(inventory, item);
    return true;
}

bool ItemCliItemTake(uint32_t inventoryId, uint32_t itemId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "remove item");
    // Looked up without NeedItem, so an unknown item answers false with no log line.
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!inventory || !item)
        return false;
    if (!InInventory(inventory, item))
        return ItemCliDrop("remove item: item 0x%x is not in inventory %u", itemId, inventoryId);
    Take(inventory, item);
    // Take has already cleared the active set if the item was in equip slot 0 or 1; this clears
    // the sets whose bits remain.
    if (item->setMask)
        DropFromSets(inventory, item);
    return true;
}

// Finds the inventory through the item's holder, so the caller need not know it. An item without a
// holder, or in a bag that belongs to no inventory, is left alone.
void ItemCliInventoryDropItem(ItemCliItem* item)
{
    ItemCliBag* bag = item->holder ? item->holder : item->openedBag;
    if (bag && bag->inventory && item->holder)
        ItemCliItemTake(bag->inventory->inventoryId, item->itemId);
}

bool ItemCliItemSwap(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "swap items");
    ItemCliItem* item1 = NeedItem(itemId1, "swap items");
    ItemCliItem* item2 = NeedItem(itemId2, "swap items");
    if (!inventory || !item1 || !item2)
        return false;
    if (item1 == item2 || !InInventory(inventory, item1) || !InInventory(inventory, item2))
        return ItemCliDrop("swap items 0x%x and 0x%x: not both in inventory %u", itemId1, itemId2,
                           inventoryId);
    // Both places are read before the first Take, which clears them in the item.
    ItemCliBag* bag1 = item1->holder;
    ItemCliBag* bag2 = item2->holder;
    const uint32_t slot1 = item1->slot;
    const uint32_t slot2 = item2->slot;
    // Each item is judged by the bag it is going to: one bound for storage leaves its weapon sets.
    if (bag2->bagType == ITEM_BAG_STORAGE)
        DropFromSets(inventory, item1);
    if (bag1->bagType == ITEM_BAG_STORAGE)
        DropFromSets(inventory, item2);
    // Both items come out before either goes in, so each Put finds an empty slot and the counts
    // balance: with items in slot 2 of one bag and slot 5 of another, each bag goes down by one
    // and up again.
    Take(inventory, item1);
    Take(inventory, item2);
    Put(inventory, item1, bag2, slot2);
    Put(inventory, item2, bag1, slot1);
    return true;
}

// Item id 0 clears the held item; an unknown id is refused and the present one stays.
bool ItemCliSetHeldItem(uint32_t inventoryId, uint32_t itemId)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "held item");
    if (!inventory)
        return false;
    ItemCliItem* item = nullptr;
    if (itemId && !(item = NeedItem(itemId, "held item")))
        return false;
    inventory->heldItem = item;
    // Holding or letting go changes the visibility of both hands, so both slots are announced
    // again.
    AnnounceSlot(inventory, 0);
    AnnounceSlot(inventory, 1);
    return true;
}

bool ItemCliSetWeaponSet(uint32_t inventoryId, uint32_t set, uint32_t weapon, uint32_t offHand)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "weapon set");
    if (!inventory)
        return false;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return ItemCliDrop("weapon set %u", set);
    // An id that names no live item empties that side of the set, without a log line.
    SetSet(inventory, set, ItemCliFindItem(weapon), ItemCliFindItem(offHand));
    return true;
}

bool ItemCliSetActiveWeaponSet(uint32_t inventoryId, uint32_t set)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, "active weapon set");
    if (!inventory)
        return false;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return ItemCliDrop("active weapon set %u", set);
    // An inventory marked other keeps no active set, and a repeated choice changes nothing; both
    // count as success, without a message.
    if (inventory->other || inventory->activeSet == set)
        return true;
    // Equipment is not moved here. From now on changes to equip slots 0 and 1 are recorded in this
    // set.
    inventory->activeSet = set;
    ItemCliBroadcast(ITEM_UI_MSG_ACTIVE_SET, {inventoryId, set});
    return true;
}

// Adds a signed amount to one of the inventory's gold amounts, which stays
// within 0 and the 32-bit top.
static bool AddGold(uint32_t inventoryId, int64_t amount, bool storage)
{
    ItemCliInventory* inventory = NeedInventory(inventoryId, storage ? "storage gold" : "gold");
    if (!inventory)
        return false;
    uint32_t& gold = storage ? inventory->goldStorage : inventory->gold;
    // The sum is made in signed 64 bits so that a result outside the range can be seen: 100 with a
    // change of -150 gives -50, which is logged and kept at 0.
    const int64_t next = int64_t(gold) + amount;
    const int64_t top = int64_t(UINT32_MAX);
    if (next < 0 || next > top)
        ItemCliWarn("inventory %u: %s %u changed by %lld; kept at %s", inventoryId,
                    storage ? "storage gold" : "gold", gold, static_cast<long long>(amount),
                    next < 0 ? "0" : "the top");
    gold = uint32_t(std::clamp(next, int64_t(0), top));
    // Sends the new amount, not the change.
    ItemCliBroadcast(storage ? ITEM_UI_MSG_GOLD_STORAGE : ITEM_UI_MSG_GOLD, {inventoryId, gold});
    return true;
}

bool ItemCliAddGold(uint32_t inventoryId, int64_t amount)
{
    return AddGold(inventoryId, amount, false);
}

bool ItemCliAddGoldStorage(uint32_t inventoryId, int64_t amount)
{
    return AddGold(inventoryId, amount, true);
}

// Each entry is seven words: two values, the number of upgrades, room for three upgrades, and a
// last value. Entry 2 therefore starts at word 14. The caller must supply seven words for each
// entry it counts; entries beyond the record's capacity are ignored.
void ItemCliFillEquipSpec(uint32_t inventoryId, uint32_t count, const uint32_t* entries)
{
    ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory || !inventory->hasEquipSpec)
        return;
    count = std::min(count, ITEM_EQUIP_SPEC_ENTRIES);
    inventory->equipSpec.count = count;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t* element = entries + index * 7;
        uint32_t* values = inventory->equipSpec.entries[index].values;
        // Held to 3 so that the copied upgrades stay in values 3 to 5 and do not run into value 6.
        // Upgrade values past this number are not written, so readers must go by values[2].
        const uint32_t upgrades = std::min(element[2], ITEM_UPGRADE_SLOTS);
        values[0] = element[0];
        values[1] = element[1];
        values[2] = upgrades;
        for (uint32_t n = 0; n < upgrades; ++n)
            values[3 + n] = element[3 + n];
        values[6] = element[6];
    }
    // Set only after the entries are filled, since the equip spec queries answer nothing until
    // then.
    inventory->equipSpecValid = true;
    ItemCliBroadcast(ITEM_UI_MSG_EQUIP_SPEC, {inventoryId});
}
