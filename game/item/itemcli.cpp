/*
 * Keeps a table of items by id in a property context, fills it from definitions and answers
 * queries about it. ItemCliDefine enters the basic record; ItemCliStoreDetails adds modifiers,
 * value and texts and marks the item detailed, and until then many getters answer with a "none"
 * value. Changes to a known item go through ItemCliNotifyChanged to the agent refresh hook, the UI
 * and the composites. Bags and inventories hold plain pointers to items, so ItemCliRemoveItem must
 * unlink an item before erasing it. Definitions and details that fail a check are logged by
 * ItemCliDrop and change nothing.
 */
#include "game/item/itemcli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/composite/composite.h"
#include "game/item/itemassign.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/item/itemclireset.h"
#include "game/item/itemfile.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {

const unsigned ITEMCLI_LOGGED_DROPS = 64;
// Drops and warnings share this count, and it is atomic because any thread may log. Nothing here
// sets it back, not even ItemCliReset.
std::atomic<unsigned> s_itemcliDrops{0};
ItemCliAgentRefreshProc s_agentRefresh = nullptr;
ItemCliUiObserver s_uiObserver = nullptr;

// Runs as the property slot's create callback and also directly from ItemCliGetContext when the
// slot is still empty. Either way the item agent definition is registered along with the new
// context.
void* ItemCliCreate()
{
    ItemCliAgentRegister();
    return MEM_NEW(ItemCliContext);
}

void ItemCliDestroy(void* value)
{
    // The timers, the file table, the books and the markets are the
    // thread's own and go with it.
    ItemCliContext* context = static_cast<ItemCliContext*>(value);
    MEM_DELETE(context);
}

// The constructor of the static object below hooks create and destroy into the property system
// during static initialization, before main runs.
struct CItemCliRegister
{
    CItemCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_ITEM, ItemCliCreate);
        PropRegisterDestroy(PROP_SLOT_ITEM, ItemCliDestroy);
    }
} s_itemCliRegister;

// One row per item type. The slot is the equipment slot, with 9 also being the answer for types
// beyond the table; compatBits 6 to 8 say which component kinds the type accepts, and bit 9 adds a
// condition in strict checks.
struct ItemTypeRow
{
    uint8_t slot;
    uint32_t nameText;
    uint32_t groupBits;
    uint32_t compatBits;
};

// Indexed directly by item type, so the order of the rows is the data. A row missing at the end
// would be zero-filled and claim equipment slot 0 instead of 9.
const ItemTypeRow s_itemTypes[ITEM_TYPES] = {
    {2, 37284, 0x2, 0},         {0, 100298, 0, 1024},       {0, 37285, 0x2000000, 489},
    {9, 100298, 0, 0},          {5, 37287, 0x2, 386},       {0, 37288, 0x2200000, 489},
    {0, 100298, 0x800, 1024},   {2, 37289, 0x2, 386},       {9, 37290, 0x1000000, 0},
    {9, 37291, 0x1080000, 0},   {9, 37292, 0x1080000, 0},   {9, 37293, 0x80000, 0},
    {1, 37294, 0, 849},         {6, 37295, 0x2, 386},       {9, 100298, 0, 0},
    {0, 37297, 0x2200000, 489}, {4, 37308, 0x2, 386},       {9, 37309, 0, 0},
    {9, 37310, 0x1080000, 0},   {3, 37311, 0x2, 386},       {9, 37312, 0x80000, 0},
    {9, 37313, 0, 0},           {0, 37314, 0x2000000, 869}, {9, 100298, 0, 0},
    {1, 37316, 0, 849},         {2, 100298, 0, 1024},       {0, 37317, 0x2200000, 485},
    {0, 37318, 0x2000000, 489}, {0, 37319, 0, 1024},        {9, 37320, 0x1000000, 0},
    {9, 37322, 0x80000, 0},     {9, 37379, 0x1080000, 0},   {0, 37380, 0x2200000, 489},
    {9, 100298, 0x1000000, 0},  {9, 37381, 0x1000000, 0},   {0, 37382, 0x2200000, 489},
    {0, 37383, 0x2000000, 489}, {9, 37395, 0, 1024},        {9, 37384, 0, 1024},
    {9, 37403, 0, 1024},        {9, 37397, 0, 1024},        {9, 56061, 0, 1024},
    {0, 57908, 0, 1024},        {9, 69414, 0x1000000, 0},   {7, 89031, 0x2, 2},
    {8, 89032, 0x2, 2},
};

// An item with details, or null (details are needed by most getters).
const ItemCliItem* FindDetailed(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && item->IsDetailed() ? item : nullptr;
}

void FreeTexts(ItemCliItem* item)
{
    item->description.clear();
    item->baseName.clear();
    item->name.clear();
    item->singularName.clear();
}

void RebuildTexts(ItemCliItem* item)
{
    ItemCliRebuildTexts(item);
}

// The content files a book item's pages show, and the book's own picture.
void EnterBookFiles(const ItemCliItem* item)
{
    // The fallback ITEM_BOOKS is itself out of range, so a missing modifier 647 and a bad book
    // index leave through the same test.
    const uint32_t book = item->GetModifierValue18(647, ITEM_BOOKS);
    if (book >= ITEM_BOOKS)
        return;
    const ConstItemBook* row = ConstItemGetBook(book);
    std::vector<uint32_t> files;
    // Page definitions are four words: page item file, position, flags, file.
    for (const uint32_t* page = row->listStart; page && page + 4 <= row->listEnd; page += 4) {
        // A page with file 0 adds nothing, and the loop condition ignores an incomplete group of
        // words at the end of the list.
        if (page[3])
            files.push_back(page[3]);
    }
    if (row->value3)
        files.push_back(row->value3);
    // The files are entered under the item's id, the same key ItemCliDefine uses for the item's
    // own file.
    if (!files.empty())
        ItemCliFileTableAdd(item->itemId, uint32_t(files.size()), files.data());
}

} // namespace

// The first lines only, so a flood cannot fill the log.
static void ItemcliLogV(const char* suffix, const char* format, va_list args)
{
    // fetch_add returns the count before the increment, so the counts 0 to 63 pass and the 65th
    // message is the first one left out.
    if (s_itemcliDrops.fetch_add(1) >= ITEMCLI_LOGGED_DROPS)
        return;
    char line[256];
    // vsnprintf cuts a longer message at 255 characters and still terminates it.
    std::vsnprintf(line, sizeof(line), format, args);
    LogMsg(2, "Item: %s%s", line, suffix);
}

// The result is false every time, so a failing check can log and leave in one statement: return
// ItemCliDrop(...).
bool ItemCliDrop(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ItemcliLogV("; message dropped", format, args);
    va_end(args);
    return false;
}

void ItemCliWarn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ItemcliLogV("", format, args);
    va_end(args);
}

// Sends the values to the frames first and to the UI observer second. With no values the frames
// get a null record, while the observer still gets the zeroed record with a count of 0.
void ItemCliBroadcast(uint32_t msgId, std::initializer_list<uint32_t> values)
{
    uint32_t record[8] = {};
    unsigned index = 0;
    for (uint32_t value : values)
        record[index++] = value;
    FrameBroadcastMessage(msgId, index ? record : nullptr, nullptr);
    if (s_uiObserver)
        s_uiObserver(msgId, record, index);
}

void ItemCliSetUiObserver(ItemCliUiObserver observer)
{
    s_uiObserver = observer;
}

void ItemCliSetAgentRefreshProc(ItemCliAgentRefreshProc proc)
{
    s_agentRefresh = proc;
}

// Reads bits 8 to 17 of the first word with this id: a low part of 0x1234 gives 0x12. An 18-bit
// value can't equal ~0u, so that serves as the mark for "not found" and a stored 0 is still told
// apart from a missing modifier.
uint32_t ItemCliItem::GetModifierValue(uint32_t id, uint32_t fallback) const
{
    const uint32_t value = GetModifierValue18(id, ~0u);
    return value == ~0u ? fallback : (value >> 8) & 0x3FF;
}

// Returns the low 18 bits of the first word with this id; later words with the same id are not
// seen. The search ends at the terminator that ItemCliStoreDetails appends, and an item without
// details has an empty list and yields the fallback.
uint32_t ItemCliItem::GetModifierValue18(uint32_t id, uint32_t fallback) const
{
    for (uint32_t word : modifiers) {
        if (word == ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeGetId(word) == id)
            return word & 0x3FFFF;
    }
    return fallback;
}

// Creates the context on first use and stores it in the slot, so later calls in the same property
// context find the same items.
ItemCliContext* ItemCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_ITEM);
    if (!context) {
        context = ItemCliCreate();
        PropContextSetSlot(PROP_SLOT_ITEM, context);
    }
    return static_cast<ItemCliContext*>(context);
}

// The pointer leads into the context's table and dies with the entry. Look the item up again after
// ItemCliRemoveItem, ItemCliReset or a replacing ItemCliDefine.
ItemCliItem* ItemCliFindItem(uint32_t itemId)
{
    ItemCliContext* context = ItemCliGetContext();
    auto found = context->items.find(itemId);
    return found == context->items.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// Item type table

uint32_t ItemTypeGetEquipMask(uint32_t type)
{
    // A type without an equipment slot gets mask 0 and so matches no slot; a valid slot 2 gives 1
    // << 2 = 4.
    const uint32_t slot = ItemTypeGetEquipSlot(type);
    return slot >= ITEM_EQUIP_SLOTS ? 0 : 1u << slot;
}

uint32_t ItemTypeGetEquipSlot(uint32_t type)
{
    return type < ITEM_TYPES ? s_itemTypes[type].slot : 9;
}

// The type must be below ITEM_TYPES. Unlike ItemTypeGetEquipSlot, there is no fallback for other
// values.
uint32_t ItemTypeGetNameText(uint32_t type)
{
    ASSERT_MSG(type < ITEM_TYPES, "type < ITEM_TYPES");
    return s_itemTypes[type].nameText;
}

uint32_t ItemCliGetTypeSlot(uint32_t type)
{
    return ItemTypeGetEquipSlot(type);
}

bool ItemTypeInGroup(uint32_t target, uint32_t type)
{
    // Tested before the range check, so a type matches itself even when it lies outside the table.
    if (target == type)
        return true;
    if (type >= ITEM_TYPES)
        return false;
    int bit;
    switch (target) {
        case 0:
            bit = 1;
            break;
        case 37:
            bit = 5;
            break;
        case 38:
            bit = 3;
            break;
        case 39:
            bit = 4;
            break;
        case 40:
            bit = 0;
            break;
        case 41:
            bit = 2;
            break;
        default:
            return false;
    }
    return (s_itemTypes[type].groupBits >> bit) & 1;
}

bool ItemTypeAcceptsComponent(uint32_t componentFlags, uint32_t type, uint32_t baseFlags,
                              bool strict)
{
    if (type >= ITEM_TYPES)
        return false;
    // Exactly one of the three kind flags must be set: a component with none or with two of them
    // matches no branch and is refused.
    const uint32_t kinds = componentFlags & (0x10000 | 0x100000 | 0x4000000);
    const uint32_t compat = s_itemTypes[type].compatBits;
    unsigned bit;
    if (kinds == 0x4000000) {
        if (!(baseFlags & 0x8000000))
            return false;
        bit = 6;
    } else if (kinds == 0x10000) {
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
            return false;
        bit = 7;
    } else if (kinds == 0x100000) {
        // Type 12 has compatBits 849 = 512 + 256 + 64 + 16 + 1. Bit 8 accepts this kind, but bit 9
        // (0x200) is set too, so a strict check also wants flag 0x400 on the base. Bit 7 is clear,
        // so the same type refuses kind 0x10000.
        if ((strict && (compat & 0x200) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
            return false;
        bit = 8;
    } else {
        return false;
    }
    return (compat >> bit) & 1;
}

// ---------------------------------------------------------------------------
// Item queries

bool ItemCliValidate(uint32_t itemId)
{
    return ItemCliFindItem(itemId) != nullptr;
}

const ItemCliData* ItemCliGetData(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? item->quantity : 0;
}

// ITEM_FORMULAS, one past the last index, means "no formula"; 0 is a real formula.
uint32_t ItemCliGetFormula(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? item->formula : ITEM_FORMULAS;
}

uint32_t ItemCliGetFormulaParam(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && item->formula != ITEM_FORMULAS ? item->formulaParam : 0;
}

uint32_t ItemCliGetWeaponSetMask(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? item->setMask : 0;
}

uint32_t ItemCliGetKind(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->kind : ITEM_KIND_NONE;
}

uint32_t ItemCliGetSlot(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? item->slot : 0;
}

bool ItemCliIsInInventory(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && item->IsInInventory();
}

bool ItemCliHasCustomName(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item && !item->customName.empty();
}

// Needs no details: ItemCliDefine sets the quantity to 1, so an undetailed item can pass. A
// quantity of 0 passes as well.
bool ItemCliIsPlainSingle(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item && item->quantity <= 1 && item->customName.empty() &&
           !(item->data.flags & ITEM_FLAG_NOT_PLAIN);
}

bool ItemCliIsEquippable(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    // Type 0 is refused here although its table row names slot 2, so ItemCliGetEquipMask can be
    // nonzero for an item this method rejects.
    if (!item || (item->holder && item->holder->bagSlot == 6) || item->data.type == 0)
        return false;
    return ItemTypeGetEquipSlot(item->data.type) < ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetEquipMask(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? ItemTypeGetEquipMask(item->data.type) : 0;
}

// Tells where the item is worn now, not where its type could go: outside an equipment bag the
// answer is ITEM_EQUIP_SLOT_NONE.
uint32_t ItemCliGetEquipSlot(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (item && item->holder && item->holder->bagType == ITEM_BAG_EQUIP)
        return item->slot;
    return ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliGetContainer(uint32_t itemId)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item)
        return 0;
    // An item lying in a bag belongs to that bag's inventory. One without a holder may itself be
    // an opened bag, and then the inventory of that bag counts.
    const ItemCliBag* bag = item->holder ? item->holder : item->openedBag;
    return bag && bag->inventory ? bag->inventory->inventoryId : 0;
}

// Both outputs are written on every path; an item that is not an opened bag yields
// ITEM_BAG_SLOT_NONE and 0.
void ItemCliGetBagLocation(uint32_t itemId, uint32_t* bagSlot, uint32_t* count)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (item && item->data.type == ITEM_TYPE_BAG && item->openedBag) {
        *bagSlot = item->openedBag->bagSlot;
        *count = item->openedBag->count;
        return;
    }
    *bagSlot = ITEM_BAG_SLOT_NONE;
    *count = 0;
}

uint32_t ItemCliGetElement(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue(592, ITEM_ELEMENTS) : ITEM_ELEMENTS;
}

// Answers for type 8 items alone; ITEM_TYPES means there is no target type. It reads the first
// modifier 603, whereas ItemCliCanApplyComponent tries each of them.
uint32_t ItemCliGetUpgradeType(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    if (!item || item->data.type != 8)
        return ITEM_TYPES;
    return item->GetModifierValue(603, ITEM_TYPES);
}

uint32_t ItemCliGetModifier587(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue(587, 14) : 14;
}

uint32_t ItemCliGetModifier606(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue(606, 10) : 10;
}

uint32_t ItemCliGetModifier598(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue18(598, 0) : 0;
}

uint32_t ItemCliGetColor(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue18(614, 0) : 0;
}

uint32_t ItemCliGetUnlockCost(uint32_t itemId)
{
    // Modifier 614 holds the unlock cost of the upgrades a service offers.
    return ItemCliGetColor(itemId);
}

uint32_t ItemCliGetDye(uint32_t itemId, uint32_t* components)
{
    ASSERT_MSG(components, "components");
    const ItemCliItem* item = FindDetailed(itemId);
    const uint32_t value = item ? item->GetModifierValue18(590, ~0u) : ~0u;
    *components = value == ~0u ? 0 : value;
    return value == ~0u ? 14 : value;
}

// Row 0 doubles as "none": it is returned for a missing flag, a row out of range and a row without
// an item key.
uint32_t ItemCliGetPvpItem(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    if (!item || !(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    const uint32_t row = item->GetModifierValue18(630, 0);
    if (row >= ITEM_PVP_ITEM_COUNT)
        return 0;
    const ConstItemPvpItem* pvp = ConstItemPvpGetItem(row);
    return pvp && pvp->itemKey ? row : 0;
}

uint32_t ItemCliGetBookIndex(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue18(647, ITEM_BOOKS) : ITEM_BOOKS;
}

uint32_t ItemCliGetBookValue(uint32_t itemId)
{
    const ItemCliItem* item = FindDetailed(itemId);
    return item ? item->GetModifierValue18(648, 0) : 0;
}

// An item's value is either plain or flagged, depending on one item flag, so for a detailed item
// exactly one of the two public getters succeeds. On failure the output is set to 0.
static bool GetValue(uint32_t itemId, uint32_t* value, bool flagged)
{
    const ItemCliItem* item = FindDetailed(itemId);
    if (item && bool(item->data.flags & ITEM_FLAG_FLAGGED_VALUE) == flagged) {
        *value = item->value;
        return true;
    }
    *value = 0;
    return false;
}

bool ItemCliGetPlainValue(uint32_t itemId, uint32_t* value)
{
    return GetValue(itemId, value, false);
}

bool ItemCliGetFlaggedValue(uint32_t itemId, uint32_t* value)
{
    return GetValue(itemId, value, true);
}

bool ItemCliCanApplyComponent(uint32_t baseItemId, uint32_t componentItemId)
{
    const ItemCliItem* base = FindDetailed(baseItemId);
    const ItemCliItem* component = FindDetailed(componentItemId);
    if (!base || !component || component->data.type != 8)
        return false;
    // A component of kind ITEM_KIND_NONE fits a base of any kind; otherwise the two kinds must be
    // equal.
    if (component->kind != ITEM_KIND_NONE && component->kind != base->kind)
        return false;
    if (!ItemTypeAcceptsComponent(component->data.flags, base->data.type, base->data.flags, true))
        return false;
    // One matching modifier 603 is enough. Its bits 8 to 17 hold the target type, so a component
    // with several such words fits several types, and one with none fits nothing.
    for (uint32_t word : component->modifiers) {
        if (word != ITEM_CODE_TERMINATOR && ItemCodeGetId(word) == 603 &&
            ItemTypeInGroup((word >> 8) & 0x3FF, base->data.type))
            return true;
    }
    return false;
}

bool ItemCliValidateKind(uint32_t value)
{
    return value < 5;
}

// The quantity is the caller's, not the item's. The pointer belongs to the item's own string, so
// use it before the item's texts are rebuilt or the item is removed.
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t quantity)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item)
        return u"";
    // Name flag 2 asks for the general name even for a single item.
    if ((nameFlags & 2) || quantity > 1)
        return item->name.c_str();
    return item->singularName.empty() ? item->name.c_str() : item->singularName.c_str();
}

// Returns the description, not a name; the last two parameters are ignored.
const char16_t* ItemCliGetName2(uint32_t itemId, uint32_t, uint32_t)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    return item ? item->description.c_str() : u"";
}

void ItemCliCostumeAuraRelease(uint32_t, uint32_t, uint32_t) {}

// ---------------------------------------------------------------------------
// Item records

void ItemCliNotifyChanged(ItemCliItem* item)
{
    if (item->agentId && s_agentRefresh)
        s_agentRefresh(item->agentId);
    // Sent for every item, with or without an agent. Item id 0 is kept from the composites only.
    ItemCliBroadcast(ITEM_UI_MSG_ITEM_CHANGED, {item->itemId});
    if (item->itemId)
        CompositeRefreshItem(item->itemId);
}

// Removes the item and each pointer to it held by bags and inventories. An agent showing the item
// keeps its view until the agent is destroyed; ItemAgentNotify copes with the item being gone by
// then.
void ItemCliRemoveItem(uint32_t itemId)
{
    ItemCliContext* context = ItemCliGetContext();
    auto found = context->items.find(itemId);
    if (found == context->items.end())
        return;
    // Must come while the item is still in the table: ItemCliUnassign looks it up by id and would
    // otherwise return early, leaving the timer running and the agent's view with its owner.
    ItemCliUnassign(itemId);
    ItemCliItem& item = found->second;
    // A bag that still refers to the item forgets it.
    if (item.openedBag)
        item.openedBag->item = nullptr;
    // The slot must really point back to this item. Otherwise the count would drop for a slot that
    // is empty or holds another item.
    if (item.holder && item.slot < item.holder->slots.size() &&
        item.holder->slots[item.slot] == &item) {
        item.holder->slots[item.slot] = nullptr;
        --item.holder->count;
    }
    // The item has no link to the inventories whose held item or weapon sets name it, so each
    // inventory is searched.
    for (auto& entry : context->inventories) {
        ItemCliInventory* inventory = entry.second.get();
        if (inventory->heldItem == &item)
            inventory->heldItem = nullptr;
        for (ItemCliWeaponSet& set : inventory->sets) {
            if (set.weapon == &item)
                set.weapon = nullptr;
            if (set.offHand == &item)
                set.offHand = nullptr;
        }
    }
    context->items.erase(found);
}

// Enters or redefines an item. The checks run before anything is touched, so a refused definition
// leaves the old item intact. With replace the old entry is removed first and the item starts
// anew; without it the entry is reused and keeps its agent and, if in an inventory, its place.
bool ItemCliDefine(const ItemCliDefinition& def, const ItemCliDetails* details, bool replace)
{
    if (def.itemId >= ITEM_ID_LIMIT)
        return ItemCliDrop("item id 0x%x is beyond the item table", def.itemId);
    if (def.type >= ITEM_TYPES)
        return ItemCliDrop("item 0x%x of type %u", def.itemId, def.type);
    // The top bit is a marker, not part of the id: 0x80000123 means file 0x123, to be entered in
    // the file table below.
    const uint32_t fileId = def.fileId & 0x7FFFFFFF;
    if (!fileId)
        return ItemCliDrop("FileId=0, type=%u (item 0x%x)", def.type, def.itemId);
    if (details && details->modifiers.size() > ITEM_MODIFIERS_MAX)
        return ItemCliDrop("item 0x%x with %zu modifiers", def.itemId, details->modifiers.size());
    if (details && !TextValidateCoded(details->baseName.c_str()))
        return ItemCliDrop("item 0x%x whose name is not a coded text", def.itemId);
    // A new definition of a known item changes what the composites that
    // wear it show.
    const bool known = ItemCliFindItem(def.itemId) != nullptr;
    if (replace) {
        ItemCliRemoveItem(def.itemId);
        ItemCliMarketDropItem(def.itemId);
    }
    ItemCliContext* context = ItemCliGetContext();
    ItemCliItem* item = ItemCliFindItem(def.itemId);
    // Taken after the removal above, so it is false for a replaced item while known is still true.
    const bool existed = item != nullptr;
    if (!item) {
        item = &context->items[def.itemId];
        item->itemId = def.itemId;
    } else {
        // Has to precede the state mask below, since ItemCliUnassign does nothing once the
        // assigned bit is gone and the timer would stay.
        ItemCliUnassign(def.itemId);
        FreeTexts(item);
        item->modifiers.clear();
        item->customName.clear();
    }
    item->data.type = def.type;
    item->data.byte1 = def.byte1;
    item->data.word1 = def.word1;
    item->data.unitValue = def.unitValue;
    item->data.flags = def.flags;
    item->data.fileId = fileId;
    item->quantity = 1;
    // Sent shifted by one so that 0 can mean "none": 1 is stored as formula 0, and 0 as
    // ITEM_FORMULAS.
    item->formula = def.formulaPlusOne ? uint16_t(def.formulaPlusOne - 1) : ITEM_FORMULAS;
    item->formulaParam = def.formulaPlusOne ? def.formulaParam : 0;
    item->kind = ITEM_KIND_NONE;
    // Keeps just the inventory bit. The detailed bit falls, so the item counts as undetailed until
    // ItemCliStoreDetails runs again.
    item->state &= ITEM_FLAG_INTERNAL_INVENTORY;
    if (!item->IsInInventory()) {
        item->holder = nullptr;
        item->slot = 0;
        item->setMask = 0;
    }
    if ((def.fileId & 0x80000000) && !(def.flags & ITEM_FLAG_COMPOSITE))
        ItemCliFileTableAdd(def.itemId, 1, &fileId);
    // The result can be ignored: the item exists, and the modifier count and the name have passed
    // the same checks above.
    if (details)
        ItemCliStoreDetails(def.itemId, *details);
    // An entry changed in place is announced in full. A replaced one refreshes the composites
    // alone, and a first definition announces nothing.
    if (existed)
        ItemCliNotifyChanged(item);
    else if (known && def.itemId)
        CompositeRefreshItem(def.itemId);
    return true;
}

// Fills in the second half of an item and replaces earlier details. It sends no change notice;
// ItemCliDefine does that for an entry it reuses, and other callers must see to it themselves.
bool ItemCliStoreDetails(uint32_t itemId, const ItemCliDetails& details)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item)
        return ItemCliDrop("details of unknown item 0x%x", itemId);
    if (details.modifiers.size() > ITEM_MODIFIERS_MAX)
        return ItemCliDrop("item 0x%x with %zu modifiers", itemId, details.modifiers.size());
    if (!TextValidateCoded(details.baseName.c_str()))
        return ItemCliDrop("item 0x%x whose name is not a coded text", itemId);
    item->value = details.value;
    item->quantity = uint16_t(details.quantity);
    item->modifiers = details.modifiers;
    // The server's list never carries the terminator; one that does is cut
    // there.
    for (size_t i = 0; i < item->modifiers.size(); ++i) {
        if (item->modifiers[i] == ITEM_CODE_TERMINATOR) {
            item->modifiers.resize(i);
            break;
        }
    }
    // Added after the limit was checked, so the list can hold ITEM_MODIFIERS_MAX + 1 words. An
    // empty list still gets its terminator.
    item->modifiers.push_back(ITEM_CODE_TERMINATOR);
    item->baseName = details.baseName;
    // The rebuild gets nothing but the item, so the new quantity, modifiers and base name must be
    // stored before it.
    RebuildTexts(item);
    item->state |= ITEM_STATE_DETAILED;
    // Reads modifier 647 from the list stored above, so it can't move ahead of it.
    if (item->data.type == ITEM_TYPE_BOOK)
        EnterBookFiles(item);
    return true;
}

// Needs details, unlike the setters below. A quantity of 0 is stored like any other and doesn't
// remove the item.
void ItemCliSetQuantity(uint32_t itemId, uint32_t quantity)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item || !item->IsDetailed()) {
        ItemCliDrop("quantity of unknown or undetailed item 0x%x", itemId);
        return;
    }
    item->quantity = uint16_t(quantity);
    RebuildTexts(item);
    ItemCliNotifyChanged(item);
}

void ItemCliSetCustomName(uint32_t itemId, const char16_t* name)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item) {
        ItemCliDrop("custom name of unknown item 0x%x", itemId);
        return;
    }
    // Null clears the custom name. The name is kept on an undetailed item too, but
    // ItemCliHasCustomName denies it until details arrive.
    item->customName = name ? name : u"";
    ItemCliNotifyChanged(item);
}

void ItemCliSetGoldValue(uint32_t itemId, uint32_t value)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item) {
        ItemCliDrop("gold value of unknown item 0x%x", itemId);
        return;
    }
    item->goldValue = value;
    // Without details there is no base name to build from; ItemCliStoreDetails builds the texts
    // later.
    if (item->IsDetailed())
        RebuildTexts(item);
    ItemCliNotifyChanged(item);
}

// Sends no change notice. ItemCliGetKind shows the kind once the item is detailed, and a new
// definition sets it back to ITEM_KIND_NONE.
void ItemCliSetKind(uint32_t itemId, uint8_t kind)
{
    ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item) {
        ItemCliDrop("kind of unknown item 0x%x", itemId);
        return;
    }
    item->kind = kind;
}

// Empties the context but keeps the context object itself, so pointers to it stay valid while
// pointers to items do not.
void ItemCliReset()
{
    ItemCliContext* context = ItemCliGetContext();
    ItemCliInventoryResetAll();
    // Timers know their item by id alone. One that survived the reset could later fire on a new
    // item with the same id and end its assignment early.
    ItemCliAssignReset();
    context->items.clear();
    ItemCliFileTableReset();
    ItemCliMarketClear();
    context->fresh = true;
}
