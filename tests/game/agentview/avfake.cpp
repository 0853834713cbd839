/*
 * Plants test content directly in the item client's context and the composite placeholders, shared
 * state that holds it until AvFakeReset.
 */
#include "tests/game/agentview/avfake.h"

#include "game/composite/composite.h"
#include "game/item/itemcli.h"

void AvFakeItem(uint32_t itemId, uint8_t type, uint32_t modifier587, uint32_t modifier598)
{
    // An earlier item of the same id is wiped first; modifier 598 keeps only its low 18 bits, so
    // 0x40001 is stored as 1.
    ItemCliItem& item = ItemCliGetContext()->items[itemId];
    item = {};
    item.itemId = itemId;
    item.data.type = type;
    item.state = ITEM_STATE_DETAILED;
    item.modifiers = {ItemCodeMake(587, modifier587), (598u << 20) | (modifier598 & 0x3FFFF),
                      ITEM_CODE_TERMINATOR};
}

void AvFakeCreatureModel(uint32_t classIndex, uint32_t modelFile)
{
    // The all-classes value fills one shared field and leaves earlier per-class entries in place.
    CompositePlaceholders* p = CompositeGetPlaceholders();
    if (classIndex == AV_FAKE_ALL_CLASSES)
        p->monsterModelFile = modelFile;
    else
        p->classModelFile[classIndex] = modelFile;
}

void AvFakeScalePercent(uint32_t agent, uint32_t percent)
{
    CompositeGetPlaceholders()->agentScalePercent[agent] = percent;
}

void AvFakeItemClassFlags(uint32_t itemId, uint32_t flags)
{
    CompositeGetPlaceholders()->itemClassFlags[itemId] = flags;
}

void AvFakeReset()
{
    *CompositeGetPlaceholders() = CompositePlaceholders();
    // Drops every item in the context, not just those AvFakeItem made.
    ItemCliGetContext()->items.clear();
}
