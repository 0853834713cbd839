// Settable content behind the composite and item headers for the character
// views' tests: items of a type with their modifiers 587 and 598, the
// model a creature composite shows, an agent's scale and an item's
// material flags. Everything set is forgotten by AvFakeReset.
#pragma once

#include <cstdint>

// An item the item client knows, of an item type.
void AvFakeItem(uint32_t itemId, uint8_t type, uint32_t modifier587 = 14, uint32_t modifier598 = 0);
// The model file every creature composite of the class shows (all classes
// when classIndex is AV_FAKE_ALL_CLASSES).
const uint32_t AV_FAKE_ALL_CLASSES = 0xFFFFFFFF;
void AvFakeCreatureModel(uint32_t classIndex, uint32_t modelFile);
// The scale percentage of an agent's creature composite.
void AvFakeScalePercent(uint32_t agent, uint32_t percent);
// The material class flags a composite slot holding the item reports.
void AvFakeItemClassFlags(uint32_t itemId, uint32_t flags);
void AvFakeReset();
