// The item client's names and descriptions, composed by the item name
// builder from an item's record.
#pragma once

#include <cstdint>

struct ItemCliItem;

// Rebuilds the item's cached name, singular name and description (request
// flags 255); the item client runs it when details, the quantity or the gold
// value change.
void ItemCliRebuildTexts(ItemCliItem* item);
// The item's name and description for the name flags and a quantity (0: the
// item's own), with the custom-name and extra lines the flags ask for. Empty
// texts for an id that names no detailed item. The texts stay valid until
// the next call on this thread.
const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                                      uint32_t value, const char16_t** name,
                                      const char16_t** description);
const char16_t* ItemCliGetDescriptionText(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                                          const char16_t** name, const char16_t** description);
// The description alone.
const char16_t* ItemCliGetItemInfo(uint32_t itemId, uint32_t nameFlags, uint32_t value);
const char16_t* ItemCliFormatGold(uint32_t amount, bool shortForm);
// Empty for an element beyond the table.
const char16_t* ItemCliGetElementName(uint32_t element);
bool ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                           const char16_t** description);
bool ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t modifierCount,
                             const uint32_t* modifiers, const char16_t** name,
                             const char16_t** description);
void ItemCliPvpItemGetAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value);
