// The item client: the client's copy of every item the game server has told
// it about (items in the player's and heroes' inventories, items lying in the
// world, merchants' items, items shown in windows), with the inventories that
// place them. Its state lives in a context record in slot 16 of the thread's
// property context; everything runs on the client's event thread, and the UI
// hears of changes through UI messages.
#pragma once

#include "game/const/constitem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Item flags (the flags word of the data block).
const uint32_t ITEM_FLAG_COMPOSITE = 0x4; // worn as a composite part
const uint32_t ITEM_FLAG_NO_NAME_PLATE = 0x8;
const uint32_t ITEM_FLAG_FLAGGED_VALUE = 0x40; // m_value is read as the flagged value
const uint32_t ITEM_FLAG_NOT_PLAIN = 0x80;
const uint32_t ITEM_FLAG_NO_GLOW = 0x2000; // cleared when the item is taken
const uint32_t ITEM_FLAG_TWO_HANDED = 0x200000;
const uint32_t ITEM_FLAG_PVP = 0x10000000;

// Internal state bits of an item.
const uint32_t ITEM_STATE_ASSIGNED = 0x1;
const uint32_t ITEM_STATE_DETAILED = 0x2;
const uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4;

const unsigned ITEM_EQUIP_SLOTS = 9;
const unsigned ITEM_TYPES = 46;
const uint8_t ITEM_TYPE_BAG = 3;
const uint8_t ITEM_TYPE_BOOK = 43;
const uint8_t ITEM_KIND_NONE = 11;
const unsigned ITEM_DYE_MIX_MAX = 4;
const unsigned ITEM_UPGRADE_SLOTS = 3;
const unsigned ITEM_UPGRADE_SLOTS_MAX = 4;
// Item ids at or above this are refused: the server never names that many
// items, and the table is keyed, never sized, by the id.
const uint32_t ITEM_ID_LIMIT = 1u << 20;

// Modifier words: bits 31-30 form (3 only in the terminator), 29-20 id, 19
// last word of a group, 18 not described, 17-8 first argument, 7-0 second.
const uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
const unsigned ITEM_MODIFIERS_MAX = 64;
inline uint32_t ItemCodeGetId(uint32_t word)
{
    return (word >> 20) & 0x3FF;
}
inline uint32_t ItemCodeMake(uint32_t id, uint32_t arg1, uint32_t arg2 = 0)
{
    return ((id & 0x3FF) << 20) | ((arg1 & 0x3FF) << 8) | (arg2 & 0xFF);
}

// The data block of an item.
struct ItemCliData
{
    uint32_t fileId = 0; // content file id of the item's model or icon
    uint8_t type = 0;
    uint8_t byte1 = 0;
    uint16_t word1 = 0;
    uint32_t unitValue = 0; // value of one unit
    uint32_t flags = 0;
};

struct ItemCliBag;
struct ItemCliInventory;

// One live item. The context owns it; windows hold item ids.
struct ItemCliItem
{
    uint32_t itemId = 0;
    uint32_t agentId = 0;            // the agent showing it in the world
    ItemCliBag* openedBag = nullptr; // the bag this bag item opens
    ItemCliBag* holder = nullptr;    // the bag whose slot holds it
    std::vector<uint32_t> modifiers; // ends with ITEM_CODE_TERMINATOR, or empty
    std::u16string customName;       // a player's name the item carries
    ItemCliData data;
    uint32_t value = 0;         // the detail message's value
    std::u16string description; // coded texts
    std::u16string baseName;
    std::u16string name;         // for the current quantity
    std::u16string singularName; // for quantity 1
    uint32_t state = 0;          // ITEM_STATE_*
    uint32_t goldValue = 0;      // survives a redefinition
    uint16_t formula = ITEM_FORMULAS;
    uint8_t formulaParam = 0;
    uint16_t quantity = 1;
    uint8_t setMask = 0; // weapon sets holding the item (bits 0 to 3)
    uint8_t kind = ITEM_KIND_NONE;
    uint8_t slot = 0; // index of the slot in holder

    bool IsDetailed() const { return state & ITEM_STATE_DETAILED; }
    bool IsInInventory() const { return state & ITEM_FLAG_INTERNAL_INVENTORY; }
    // Bits 17-8 (GetModifierValue) or 17-0 (GetModifierValue18) of the first
    // word with the id, else the default.
    uint32_t GetModifierValue(uint32_t id, uint32_t fallback) const;
    uint32_t GetModifierValue18(uint32_t id, uint32_t fallback) const;
};

struct ItemCliContext
{
    // The live items by item id (ids below ITEM_ID_LIMIT).
    std::unordered_map<uint32_t, ItemCliItem> items;
    // All bags of all inventories; a bag stays until its id is reused or the
    // context is reset.
    std::vector<std::unique_ptr<ItemCliBag>> bags;
    std::unordered_map<uint32_t, std::unique_ptr<ItemCliInventory>> inventories;
    ItemCliInventory* ownInventory = nullptr;
    bool fresh = true; // set on create and reset
};

// The current thread's context, created on first use.
ItemCliContext* ItemCliGetContext();
// The live item with the id, or null.
ItemCliItem* ItemCliFindItem(uint32_t itemId);

// Item type table.
uint32_t ItemTypeGetEquipMask(uint32_t type);
uint32_t ItemTypeGetEquipSlot(uint32_t type); // 9 when not equippable
uint32_t ItemTypeGetNameText(uint32_t type);  // type below ITEM_TYPES
bool ItemTypeInGroup(uint32_t target, uint32_t type);
bool ItemTypeAcceptsComponent(uint32_t componentFlags, uint32_t type, uint32_t baseFlags,
                              bool strict);

// Item queries. An id naming no live item, or an item without details where
// details are needed, answers the default noted.
bool ItemCliValidate(uint32_t itemId);
const ItemCliData* ItemCliGetData(uint32_t itemId); // null when not live
uint32_t ItemCliGetQuantity(uint32_t itemId);       // 0 when not live
uint32_t ItemCliGetFormula(uint32_t itemId);
uint32_t ItemCliGetFormulaParam(uint32_t itemId);
uint32_t ItemCliGetWeaponSetMask(uint32_t itemId);
uint32_t ItemCliGetKind(uint32_t itemId);
uint32_t ItemCliGetSlot(uint32_t itemId);
bool ItemCliIsInInventory(uint32_t itemId);
bool ItemCliHasCustomName(uint32_t itemId);
bool ItemCliIsPlainSingle(uint32_t itemId);
bool ItemCliIsEquippable(uint32_t itemId);
uint32_t ItemCliGetEquipMask(uint32_t itemId);
uint32_t ItemCliGetEquipSlot(uint32_t itemId); // 9 when not in the equipment bag
uint32_t ItemCliGetContainer(uint32_t itemId); // inventory id, 0 when none
void ItemCliGetBagLocation(uint32_t itemId, uint32_t* bagSlot, uint32_t* count);
uint32_t ItemCliGetElement(uint32_t itemId);     // default ITEM_ELEMENTS
uint32_t ItemCliGetUpgradeType(uint32_t itemId); // ITEM_TYPES when none
uint32_t ItemCliGetModifier587(uint32_t itemId); // default 14
uint32_t ItemCliGetModifier606(uint32_t itemId); // default 10
uint32_t ItemCliGetModifier598(uint32_t itemId); // default 0
uint32_t ItemCliGetColor(uint32_t itemId);
// The reward points that unlock the item for the account (modifier 614), 0
// when unlocked or not for unlocking.
uint32_t ItemCliGetUnlockCost(uint32_t itemId);
uint32_t ItemCliGetDye(uint32_t itemId, uint32_t* components); // 14 when none
uint32_t ItemCliGetPvpItem(uint32_t itemId);
uint32_t ItemCliGetBookIndex(uint32_t itemId); // ITEM_BOOKS when none
uint32_t ItemCliGetBookValue(uint32_t itemId);
// The first item of the own basic bags after the previous one (from the
// start when 0) whose content file id is the one given; 0 when none or
// without an own inventory.
uint32_t ItemCliFindInventoryItem(uint32_t fileId, uint32_t previousItemId);
bool ItemCliGetPlainValue(uint32_t itemId, uint32_t* value);
bool ItemCliGetFlaggedValue(uint32_t itemId, uint32_t* value);
bool ItemCliCanApplyComponent(uint32_t baseItemId, uint32_t componentItemId);
bool ItemCliValidateKind(uint32_t value);
uint32_t ItemCliGetTypeSlot(uint32_t type);

// Names: the cached texts for quantity 0 and the usual flags; the item's
// name texts otherwise (empty for an unknown item).
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t quantity);
const char16_t* ItemCliGetName2(uint32_t itemId, uint32_t nameFlags, uint32_t quantity);

// Switches off the aura that a costume item showed on an agent.
void ItemCliCostumeAuraRelease(uint32_t itemId, uint32_t flag, uint32_t agentId);

// Item records from the server's messages. A definition with file id 0, an
// item type at or above ITEM_TYPES or an id at or above ITEM_ID_LIMIT is
// dropped with a log line and answers false.
struct ItemCliDefinition
{
    uint32_t itemId = 0;
    uint32_t fileId = 0; // bit 31: the file is wanted
    uint8_t type = 0;
    uint8_t byte1 = 0;
    uint16_t word1 = 0;
    uint16_t formulaPlusOne = 0;
    uint8_t formulaParam = 0;
    uint32_t flags = 0;
    uint32_t unitValue = 0;
};
struct ItemCliDetails
{
    uint32_t value = 0;
    uint32_t quantity = 1;
    std::u16string baseName;
    std::vector<uint32_t> modifiers; // without the terminator
};
bool ItemCliDefine(const ItemCliDefinition& def, const ItemCliDetails* details, bool replace);
bool ItemCliStoreDetails(uint32_t itemId, const ItemCliDetails& details);
void ItemCliSetQuantity(uint32_t itemId, uint32_t quantity);
void ItemCliSetCustomName(uint32_t itemId, const char16_t* name);
void ItemCliSetGoldValue(uint32_t itemId, uint32_t value);
void ItemCliSetKind(uint32_t itemId, uint8_t kind);
// Frees the item (not taking it from its bag).
void ItemCliRemoveItem(uint32_t itemId);
// Agent view refresh, UI 0x10000104 and the composites' refresh.
void ItemCliNotifyChanged(ItemCliItem* item);

// Sees every UI message the item client broadcasts (tests, tools).
using ItemCliUiObserver = void (*)(uint32_t msgId, const uint32_t* values, unsigned count);
void ItemCliSetUiObserver(ItemCliUiObserver observer);

// UI messages.
const uint32_t ITEM_UI_MSG_ITEM_CHANGED = 0x10000104; // {item}
