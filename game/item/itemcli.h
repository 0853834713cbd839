// The item client: the client's copy of the items the game server has told
// it about, and the controlled character's inventory and equipment. Its
// state lives in a context record in slot 16 of the thread's property
// context. Until the item client handles its messages, tests fill the
// context; nothing else writes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Item flags.
const uint32_t ITEM_FLAG_COMPOSITE = 0x4; // worn as a composite part
const uint32_t ITEM_FLAG_NO_NAME_PLATE = 0x8;
const uint32_t ITEM_FLAG_NO_GLOW = 0x2000;

const unsigned ITEM_EQUIP_SLOTS = 9;

// The data block of an item.
struct ItemCliData
{
    uint32_t fileId = 0; // content file id of the item's model or icon
    uint8_t type = 0;
    uint8_t byte1 = 0;  // colour byte
    uint16_t word1 = 0; // dye word
    uint32_t unitValue = 0;
    uint32_t flags = 0;
};

struct ItemCliItem
{
    ItemCliData data;
    std::u16string name;  // the display name
    std::u16string name2; // the second name text
    uint32_t quantity = 1;
    uint32_t attribute598 = 0;
    uint32_t attribute587 = 14;
};

struct ItemCliEquipSlot
{
    uint32_t itemId = 0;
    bool visible = false;
};

// A costume aura switched off on an agent.
struct ItemCliAuraRelease
{
    uint32_t itemId = 0;
    uint32_t flag = 0;
    uint32_t agentId = 0;
};

struct ItemCliContext
{
    std::map<uint32_t, ItemCliItem> items; // by item id
    // Equipment by inventory id.
    std::map<uint32_t, std::vector<ItemCliEquipSlot>> equipment;
    uint32_t inventoryId = 0; // the controlled character's
    std::vector<ItemCliAuraRelease> auraReleases;
};

// The current thread's context, created on first use.
ItemCliContext* ItemCliGetContext();

// True for a live item.
bool ItemCliValidate(uint32_t itemId);
// The item's data block, or null for an id that names no live item.
const ItemCliData* ItemCliGetData(uint32_t itemId);
// The item's name texts (empty for an unknown item).
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t quantity);
const char16_t* ItemCliGetName2(uint32_t itemId, uint32_t nameFlags, uint32_t quantity);
// The stack quantity (0 for an unknown item).
uint32_t ItemCliGetQuantity(uint32_t itemId);
// The item's modifiers 598 (default 0) and 587 (default 14).
uint32_t ItemCliGetModifier598(uint32_t itemId);
uint32_t ItemCliGetModifier587(uint32_t itemId);
// The item in an equipment slot (below ITEM_EQUIP_SLOTS) of an inventory, 0
// when the slot is empty or the inventory has no equipment, and whether it
// shows.
uint32_t ItemCliGetEquipped(uint32_t inventoryId, unsigned slot, bool* visible);
// The controlled character's inventory id.
uint32_t ItemCliGetInventoryId();
// Switches off the aura that a costume item showed on an agent.
void ItemCliCostumeAuraRelease(uint32_t itemId, uint32_t flag, uint32_t agentId);
