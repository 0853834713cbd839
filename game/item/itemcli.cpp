#include "game/item/itemcli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

namespace {

void* ItemCliCreate()
{
    return MEM_NEW(ItemCliContext);
}

void ItemCliDestroy(void* value)
{
    ItemCliContext* context = static_cast<ItemCliContext*>(value);
    MEM_DELETE(context);
}

struct CItemCliRegister
{
    CItemCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_ITEM, ItemCliCreate);
        PropRegisterDestroy(PROP_SLOT_ITEM, ItemCliDestroy);
    }
} s_itemCliRegister;

const ItemCliItem* ItemCliFind(uint32_t itemId)
{
    const ItemCliContext* context = ItemCliGetContext();
    auto found = context->items.find(itemId);
    return found == context->items.end() ? nullptr : &found->second;
}

} // namespace

ItemCliContext* ItemCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_ITEM);
    if (!context) {
        context = ItemCliCreate();
        PropContextSetSlot(PROP_SLOT_ITEM, context);
    }
    return static_cast<ItemCliContext*>(context);
}

bool ItemCliValidate(uint32_t itemId)
{
    return ItemCliFind(itemId) != nullptr;
}

const ItemCliData* ItemCliGetData(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? &item->data : nullptr;
}

const char16_t* ItemCliGetName(uint32_t itemId, uint32_t, uint32_t)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? item->name.c_str() : u"";
}

const char16_t* ItemCliGetName2(uint32_t itemId, uint32_t, uint32_t)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? item->name2.c_str() : u"";
}

uint32_t ItemCliGetQuantity(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? item->quantity : 0;
}

uint32_t ItemCliGetModifier598(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? item->attribute598 : 0;
}

uint32_t ItemCliGetModifier587(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFind(itemId);
    return item ? item->attribute587 : 14;
}

uint32_t ItemCliGetEquipped(uint32_t inventoryId, unsigned slot, bool* visible)
{
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    const ItemCliContext* context = ItemCliGetContext();
    auto found = context->equipment.find(inventoryId);
    ItemCliEquipSlot equipped;
    if (found != context->equipment.end() && slot < found->second.size())
        equipped = found->second[slot];
    if (visible)
        *visible = equipped.itemId && equipped.visible;
    return equipped.itemId;
}

uint32_t ItemCliGetInventoryId()
{
    return ItemCliGetContext()->inventoryId;
}

void ItemCliCostumeAuraRelease(uint32_t itemId, uint32_t flag, uint32_t agentId)
{
    ItemCliGetContext()->auraReleases.push_back({itemId, flag, agentId});
}
