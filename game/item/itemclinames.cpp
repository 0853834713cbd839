/*
 * Gives callers an item's texts, either from the item's cache, built with the full request flags,
 * or freshly composed when the caller asks for other flags, a quantity or a value. Both paths rest
 * on ItemNamesCompose, which fills the name builder's request from the item's record. Texts handed
 * out for an item are first copied into one result per thread, so a later call on that thread can
 * overwrite what an earlier one returned. Gold, element and PvP names go straight to the builder
 * and leave that result alone.
 */
#include "game/item/itemclinames.h"

#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemname.h"

#include <string>

namespace {

const uint32_t ITEMNAMES_TEXT_SEPARATOR = 2;
const uint32_t ITEMNAMES_TEXT_CUSTOM_NAME = 2503;
const uint32_t ITEMNAMES_TEXT_EXTRA = 77462;
const uint32_t ITEMNAMES_FLAG_EXTRA_LINE = 0x40000000;

struct ItemNamesResult
{
    std::u16string name, description;
};

// Per-thread storage keeps the returned c_str pointers alive after the call that made them.
ItemNamesResult& ItemNamesOut()
{
    thread_local ItemNamesResult out;
    return out;
}

// The request points into the item's own strings and modifier list, and the result points into the
// builder's storage, so copy the result before composing again. A quantity of 0 stands for the
// item's own quantity.
ItemNameResult ItemNamesCompose(const ItemCliItem& item, uint32_t nameFlags, uint32_t quantity,
                                uint32_t value)
{
    ItemNameRequest request;
    request.baseName = item.baseName.c_str();
    request.quantity = quantity ? quantity : item.quantity;
    request.type = item.data.type;
    request.value = value;
    request.requestFlags = nameFlags;
    request.itemFlags = item.data.flags;
    request.unitValue = item.data.unitValue;
    request.goldValue = item.goldValue;
    request.modifierCount = uint32_t(item.modifiers.size());
    request.modifiers = item.modifiers.data();
    return ItemNameCompose(request);
}

// The joined text is built in a separate buffer because the old description is one of its inputs.
// An empty description gets no separator, so the text never starts with one.
void ItemNamesAppendLine(std::u16string* description, const char16_t* line)
{
    CTextBuffer buffer;
    if (!description->empty()) {
        TextBufferAppendCoded(&buffer, description->c_str());
        TextBufferAppendId(&buffer, ITEMNAMES_TEXT_SEPARATOR);
    }
    TextBufferAppendCoded(&buffer, line);
    *description = buffer.Ptr();
}

// The custom-name and extra lines the name flags ask for.
void ItemNamesAppendExtras(const ItemCliItem& item, uint32_t nameFlags,
                           std::u16string* description)
{
    // These lines are added on each request and are not part of the cached description, so the
    // cached and the composed path both end here.
    if ((nameFlags & ITEM_NAME_REQ_CUSTOM_NAME) && !item.customName.empty())
        ItemNamesAppendLine(description, TextEncode(ITEMNAMES_TEXT_CUSTOM_NAME, TEXT_PARAM_LITERAL_1,
                                                    item.customName.c_str(), TEXT_PARAM_END));
    if ((nameFlags & ITEM_NAME_REQ_EXTRA_LINE) && (item.data.flags & ITEMNAMES_FLAG_EXTRA_LINE))
        ItemNamesAppendLine(description, TextEncodeId(ITEMNAMES_TEXT_EXTRA));
}

} // namespace

// An item without a base name keeps the cached texts it has.
void ItemCliRebuildTexts(ItemCliItem* item)
{
    if (item->baseName.empty())
        return;
    const ItemNameResult result = ItemNamesCompose(*item, ITEM_NAME_REQ_ALL, 0, 0);
    item->name = result.name;
    item->singularName = result.singularName;
    item->description = result.description;
}

const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                                      uint32_t value, const char16_t** name,
                                      const char16_t** description)
{
    ItemNamesResult& out = ItemNamesOut();
    out.name.clear();
    out.description.clear();
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (item && item->IsDetailed() && !item->baseName.empty()) {
        // The cache was built with the full flags and no value, so it answers requests that have
        // these bits set. Bit 0x02 is not tested: 0xFD and 0xFF both use the cache, while 0xFC, a
        // nonzero quantity or a nonzero value composes afresh.
        if ((nameFlags & 0xFD) == 0xFD && !quantity && !value) {
            out.name = (nameFlags & ITEM_NAME_REQ_QUANTITY_NAME) ? item->name : item->singularName;
            out.description = item->description;
        } else {
            const ItemNameResult result = ItemNamesCompose(*item, nameFlags, quantity, value);
            out.name = (nameFlags & ITEM_NAME_REQ_QUANTITY_NAME) ? result.name : result.singularName;
            out.description = result.description;
        }
        ItemNamesAppendExtras(*item, nameFlags, &out.description);
    }
    // Both out pointers are optional. The return value is the name again, empty but not null when
    // no detailed item was found.
    if (name)
        *name = out.name.c_str();
    if (description)
        *description = out.description.c_str();
    return out.name.c_str();
}

const char16_t* ItemCliGetDescriptionText(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                                          const char16_t** name, const char16_t** description)
{
    return ItemCliGetDescription(itemId, nameFlags, quantity, 0, name, description);
}

// Clears and fills the description alone, so a name returned earlier by ItemCliGetDescription on
// this thread stays valid.
const char16_t* ItemCliGetItemInfo(uint32_t itemId, uint32_t nameFlags, uint32_t value)
{
    ItemNamesResult& out = ItemNamesOut();
    out.description.clear();
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (item && item->IsDetailed() && !item->baseName.empty()) {
        // Bits 0x02, 0x08 and 0x10 are not tested here: 0xE5 takes the cached description, while
        // 0xE1 or a nonzero value composes a new one.
        if ((nameFlags & 0xE5) == 0xE5 && !value)
            out.description = item->description;
        else
            out.description = ItemNamesCompose(*item, nameFlags, 0, value).description;
        ItemNamesAppendExtras(*item, nameFlags, &out.description);
    }
    return out.description.c_str();
}

const char16_t* ItemCliFormatGold(uint32_t amount, bool shortForm)
{
    return ItemNameFormatGold(amount, shortForm);
}

const char16_t* ItemCliGetElementName(uint32_t element)
{
    return ItemNameElementName(element);
}

bool ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                           const char16_t** description)
{
    return ItemNamePvpItem(pvpIndex, nameFlags, name, description);
}

bool ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t modifierCount,
                             const uint32_t* modifiers, const char16_t** name,
                             const char16_t** description)
{
    return ItemNamePvpUnlock(unlockIndex, nameFlags, modifierCount, modifiers, name, description);
}

void ItemCliPvpItemGetAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value)
{
    ItemNamePvpItemAttribute(pvpIndex, attribute, value);
}
