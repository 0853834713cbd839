// The item name builder: composes an item's display name (stack count,
// prefix and suffix) and its description (up to three groups of coloured
// lines) as coded strings from the base name, type, flags and modifier list.
// Every table lookup a modifier word drives is checked: a word whose
// argument names no row is skipped.
#pragma once

#include <cstdint>

// Request flags (the item client's name flags).
const uint32_t ITEM_NAME_REQ_COLORS = 0x1;
const uint32_t ITEM_NAME_REQ_QUANTITY_NAME = 0x2; // read by the item client
const uint32_t ITEM_NAME_REQ_CUSTOM_NAME = 0x4;   // read by the item client
const uint32_t ITEM_NAME_REQ_GOLD_VALUE = 0x8;
const uint32_t ITEM_NAME_REQ_EXTRA_LINE = 0x10; // read by the item client
const uint32_t ITEM_NAME_REQ_TYPE_FOOTER = 0x20;
const uint32_t ITEM_NAME_REQ_TYPE_HEADER = 0x40;
const uint32_t ITEM_NAME_REQ_PRICE = 0x80;
const uint32_t ITEM_NAME_REQ_SKIP_PARTS = 0x100;
const uint32_t ITEM_NAME_REQ_200 = 0x200;
const uint32_t ITEM_NAME_REQ_ALWAYS_COUNT = 0x400;
const uint32_t ITEM_NAME_REQ_ALL = 0xFF; // what the item client caches

const unsigned ITEM_NAME_TYPES = 46;
// The word that ends a modifier list.
const uint32_t ITEM_CODE_TERMINATOR_WORD = 0xC0000000;

// The item type table.
uint32_t ItemNameTypeEquipSlot(uint32_t type); // 9 when not equippable or type >= 46
uint32_t ItemNameTypeNameText(uint32_t type);  // 100298 for none or type >= 46

struct ItemNameRequest
{
    const char16_t* baseName = nullptr; // coded text, must be set
    uint32_t quantity = 1;
    uint32_t type = 0;
    uint32_t value = 0; // the request value (read by modifier 573)
    uint32_t requestFlags = 0;
    uint32_t itemFlags = 0;
    uint32_t unitValue = 0;
    uint32_t goldValue = 0;
    uint32_t modifierCount = 0; // words, a terminator may end them
    const uint32_t* modifiers = nullptr;
};

// The composed texts; an empty string for a text not made (no description).
struct ItemNameResult
{
    const char16_t* name;         // for the quantity (type 20: the unit value)
    const char16_t* singularName; // for quantity 1
    const char16_t* description;  // empty when the item shows no lines
};

// Composes the texts. The results stay valid until the next compose on this
// thread.
ItemNameResult ItemNameCompose(const ItemNameRequest& request);

// Coded text for an amount of gold (thread text buffer).
const char16_t* ItemNameFormatGold(uint32_t amount, bool shortForm);
// The attribute's name; for level 1 to 3 with its level text. Null when the
// attribute names no row.
const char16_t* ItemNameAttributeLevel(uint32_t attribute, uint32_t level);
// Coded text of an element's name; empty for an element beyond the table.
const char16_t* ItemNameElementName(uint32_t element);
// The target name text id, 100298 when none.
uint32_t ItemNameTargetText(uint32_t value);

// PvP item and unlock rows named from the constant tables; false (and empty
// texts) for a row index out of the table.
bool ItemNamePvpItem(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                     const char16_t** description);
bool ItemNamePvpUnlock(uint32_t unlockIndex, uint32_t nameFlags, uint32_t modifierCount,
                       const uint32_t* modifiers, const char16_t** name,
                       const char16_t** description);
// The first modifier 633's arguments, else the last modifier 1's, else 51
// and 0.
void ItemNamePvpItemAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value);
