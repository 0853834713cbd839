// Inventories, bags, equipment and weapon sets of the item client. An
// inventory is what one character carries: up to 21 bags in bag slots plus
// the equipment bag, gold, four weapon sets, a held item and an equipment
// list (the equipment worn). The server names inventories by 16-bit ids.
#pragma once

#include "game/item/itemcli.h"

#include <cstdint>
#include <vector>

const unsigned ITEM_BAG_SLOTS = 21;
const unsigned ITEM_PLAYER_EQUIP_SETS = 4;
const uint8_t ITEM_EQUIP_SET_MASK = 15;
const unsigned ITEM_BAG_SLOT_BASIC_FIRST = 0;
const unsigned ITEM_BAG_SLOT_BASIC_LAST = 4;
const unsigned ITEM_BAG_SLOT_NONE = 21;
const unsigned ITEM_EQUIP_SLOT_NONE = 9;
// An inventory holds at most a bag per bag slot and the equipment bag; the
// client keeps at most ITEM_BAGS_MAX bags over all inventories. A new bag
// past either is dropped.
const unsigned ITEM_INVENTORY_BAGS_MAX = ITEM_BAG_SLOTS + 1;
const unsigned ITEM_BAGS_MAX = 4096;

// Bag kinds.
const uint32_t ITEM_BAG_BASIC = 1;   // basic slots 0 to 4
const uint32_t ITEM_BAG_EQUIP = 2;   // the equipment bag
const uint32_t ITEM_BAG_SLOT6 = 3;   // bag slot 6
const uint32_t ITEM_BAG_STORAGE = 4; // storage slots 7 to 20
const uint32_t ITEM_BAG_SLOT5 = 5;   // bag slot 5

struct ItemCliBag
{
    uint32_t bagType = 7;
    uint32_t bagSlot = ITEM_BAG_SLOT_NONE;
    uint32_t bagId = 0;
    ItemCliItem* item = nullptr; // the bag item that opens it
    uint32_t count = 0;          // occupied slots
    ItemCliInventory* inventory = nullptr;
    std::vector<ItemCliItem*> slots; // its size is the bag's size
    bool released = true;            // free for reuse
};

const unsigned ITEM_EQUIP_SPEC_ENTRIES = 7;
struct ItemCliEquipSpecEntry
{
    uint32_t values[7];
};
// The 200 bytes handed out whole.
struct ItemCliEquipSpec
{
    uint32_t count;
    ItemCliEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES];
};
static_assert(sizeof(ItemCliEquipSpec) == 200);

struct ItemCliWeaponSet
{
    ItemCliItem* weapon = nullptr;
    ItemCliItem* offHand = nullptr;
};

struct ItemCliInventory
{
    uint32_t inventoryId = 0;
    ItemCliBag* bag[ITEM_BAG_SLOTS] = {};
    ItemCliBag* bagEquip = nullptr;
    ItemCliItem* heldItem = nullptr;
    uint32_t storageBags = 0;
    ItemCliWeaponSet sets[ITEM_PLAYER_EQUIP_SETS];
    uint32_t activeSet = 0;
    bool hasEquipSpec = false;
    bool equipSpecValid = false;
    ItemCliEquipSpec equipSpec = {};
    bool other = false; // every inventory but the player's own
    uint32_t gold = 0;
    uint32_t goldStorage = 0;
};

ItemCliInventory* ItemCliFindInventory(uint32_t inventoryId);
// The inventory's bag with the bag id, or null.
ItemCliBag* ItemCliFindBag(const ItemCliInventory* inventory, uint32_t bagId);

// Own inventory queries (the own inventory must exist unless noted).
bool ItemCliHasOwnInventory();
uint32_t ItemCliGetInventoryId(); // 0 without an own inventory
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetActiveWeaponSet();
// {weapon, off-hand}; the off-hand is 0 behind a two-handed weapon.
void ItemCliGetWeaponSet(unsigned set, uint32_t pair[2]);
uint32_t ItemCliBagGetId(int bagSlot);
uint32_t ItemCliBagGetItemCount(int bagSlot);
uint32_t ItemCliBagGetSlotCount(int bagSlot);
uint32_t ItemCliBagGetItem(int bagSlot);
void ItemCliBagEnumItems(int bagSlot, std::vector<uint32_t>* ids);
uint32_t ItemCliGetBagSlotOf(uint32_t itemId);
uint32_t ItemCliFindByValue(uint32_t value, uint32_t previousItemId);
// The first basic bag slot whose bag has room, ITEM_BAG_SLOT_NONE when none.
uint32_t ItemCliFirstFreeBasicBag();

// Queries on any inventory.
uint32_t ItemCliGetEquipped(uint32_t inventoryId, unsigned slot, bool* visible);
void ItemCliEnumInventoryItems(uint32_t inventoryId, unsigned capacity, uint32_t* ids,
                               unsigned* count);
bool ItemCliGetEquipSpec(uint32_t inventoryId, ItemCliEquipSpec* spec);
bool ItemCliHasEquipSpec(uint32_t inventoryId);

// Operations driven by the server's messages. Each answers false, with a log
// line, when the message names an inventory, bag, item or slot that does not
// fit the state, and then changes nothing.
bool ItemCliInventoryCreate(uint32_t inventoryId, bool other);
bool ItemCliInventoryDelete(uint32_t inventoryId);
bool ItemCliBagCreate(uint32_t inventoryId, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                      uint32_t size, uint32_t bagItemId);
bool ItemCliBagAttach(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t size,
                      uint32_t itemId);
bool ItemCliBagDetach(uint32_t inventoryId, uint32_t itemId, uint32_t targetBagId, uint32_t slot);
bool ItemCliBagRemove(uint32_t inventoryId, uint32_t bagId);
bool ItemCliBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t size);
bool ItemCliBagCompact(uint32_t inventoryId, uint32_t bagId);
bool ItemCliBagSwapSlots(uint32_t inventoryId, uint32_t slot1, uint32_t slot2);
bool ItemCliItemPut(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot);
bool ItemCliItemMove(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot);
bool ItemCliItemTake(uint32_t inventoryId, uint32_t itemId);
bool ItemCliItemSwap(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2);
bool ItemCliSetHeldItem(uint32_t inventoryId, uint32_t itemId);
bool ItemCliSetWeaponSet(uint32_t inventoryId, uint32_t set, uint32_t weapon, uint32_t offHand);
bool ItemCliSetActiveWeaponSet(uint32_t inventoryId, uint32_t set);
// Gold amounts are unsigned 32-bit: a change that would take one below 0 or
// past the top leaves it at that end (logged).
bool ItemCliAddGold(uint32_t inventoryId, int64_t amount);
bool ItemCliAddGoldStorage(uint32_t inventoryId, int64_t amount);
void ItemCliFillEquipSpec(uint32_t inventoryId, uint32_t count, const uint32_t* entries);
// Takes the item out of its inventory (its bag and its weapon sets).
void ItemCliInventoryDropItem(ItemCliItem* item);

// UI messages (all values 32-bit).
const uint32_t ITEM_UI_MSG_BAG_ATTACHED = 0x100000e1;    // {inventory, bag slot, bag item}
const uint32_t ITEM_UI_MSG_BAG_COMPACTED = 0x100000e2;   // {inventory, bag slot}
const uint32_t ITEM_UI_MSG_BAGS_SWAPPED = 0x100000e3;    // {inventory, slot1, slot2}
const uint32_t ITEM_UI_MSG_BAG_REMOVED = 0x100000e4;     // {inventory, bag slot}
const uint32_t ITEM_UI_MSG_BAG_RESIZED = 0x100000e5;     // {inventory, bag slot, size}
const uint32_t ITEM_UI_MSG_ACTIVE_SET = 0x100000e7;      // {inventory, set}
const uint32_t ITEM_UI_MSG_SET_CHANGED = 0x100000e9;     // {inventory, set}
const uint32_t ITEM_UI_MSG_GOLD = 0x100000ea;            // {inventory, gold}
const uint32_t ITEM_UI_MSG_GOLD_STORAGE = 0x100000eb;    // {inventory, storage gold}
const uint32_t ITEM_UI_MSG_ITEM_PLACED = 0x100000ec;     // {inventory, item, bag slot, slot}
const uint32_t ITEM_UI_MSG_ITEM_EQUIPPED = 0x100000ed;   // {inventory, item, equip slot, visible}
const uint32_t ITEM_UI_MSG_SET_MASK = 0x100000ee;        // {inventory, item, mask}
const uint32_t ITEM_UI_MSG_ITEM_LEFT = 0x100000ef;       // {inventory, item, bag slot, slot}
const uint32_t ITEM_UI_MSG_ITEM_UNEQUIPPED = 0x100000f0; // {inventory, item, equip slot}
const uint32_t ITEM_UI_MSG_EQUIP_SPEC = 0x100000f8;      // {inventory}
