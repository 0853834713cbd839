// The crafting element cache.
#include "game/ui/game/vendor/vnelementcache.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"

#include <vector>

namespace {

// Only a starting size, with one slot more for node 0; the node vector grows past it when more
// materials are added.
const unsigned VNELEMENT_RESERVE = 18;
const unsigned VNELEMENT_LIST_CAPACITY = 54;

// next is an index into the node vector, not a pointer, so the links survive when the vector grows
// and moves its storage.
struct CVnElementNode
{
    uint32_t itemId, quantity, next;
};
// total is the sum of the quantities linked under first; VnelementLink and VnelementUnlink change
// both together.
struct CVnElementHead
{
    uint32_t total, first;
};
struct CVnElementTable
{
    CVnElementHead heads[VN_ELEMENT_CACHE_ELEMENTS] = {};
    std::vector<CVnElementNode> nodes;
    // Indexes of removed nodes, taken by VnElementCacheAdd before it grows the vector.
    std::vector<uint32_t> freeList;
};

CVnElementTable* s_elementTable;

CVnElementTable* VnelementGet()
{
    ASSERT_MSG(s_elementTable, "s_elementTable");
    return s_elementTable;
}

// The material's element, or VN_ELEMENT_CACHE_ELEMENTS when the item is no
// material or its element is outside the table (logged).
uint32_t VnelementOf(uint32_t itemId)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data || data->type != VN_ELEMENT_ITEM_TYPE_MATERIAL)
        return VN_ELEMENT_CACHE_ELEMENTS;
    const uint32_t element = ItemCliGetElement(itemId);
    if (element >= VN_ELEMENT_CACHE_ELEMENTS)
        LOG_AT(2, "Element cache: item %u has element %u, beyond the table; left out", itemId,
               element);
    return element;
}

void VnelementLink(CVnElementTable* t, uint32_t element, uint32_t index)
{
    CVnElementHead& head = t->heads[element];
    const uint32_t quantity = t->nodes[index].quantity;
    uint32_t* link = &head.first;
    // Stops at the first larger stack, so equal stacks keep their order of arrival: into 5, 10, 20
    // a new 10 goes after the old 10. link may point into the node vector, so nothing may be
    // appended to it during the walk.
    while (*link && t->nodes[*link].quantity <= quantity)
        link = &t->nodes[*link].next;
    t->nodes[index].next = *link;
    *link = index;
    head.total += quantity;
}

// Unlinks the item's node; its index, or 0 when it was not indexed.
uint32_t VnelementUnlink(CVnElementTable* t, uint32_t element, uint32_t itemId)
{
    CVnElementHead& head = t->heads[element];
    // link is the place that holds the index, the head's or the previous node's, so removing the
    // first node needs no case of its own.
    for (uint32_t* link = &head.first; *link; link = &t->nodes[*link].next) {
        const uint32_t index = *link;
        if (t->nodes[index].itemId != itemId)
            continue;
        *link = t->nodes[index].next;
        // Subtracts the quantity the node was linked with; a caller must unlink before it writes a
        // new one.
        head.total -= t->nodes[index].quantity;
        return index;
    }
    return 0;
}

} // namespace

void VnElementCacheCreate()
{
    ASSERT_MSG(!s_elementTable, "!s_elementTable");
    s_elementTable = MEM_NEW(CVnElementTable);
    s_elementTable->nodes.reserve(VNELEMENT_RESERVE + 1);
    s_elementTable->nodes.push_back({0, 0, 0}); // node 0 ends the lists
    const uint32_t inventory = ItemCliGetInventoryId();
    if (!inventory)
        return;
    uint32_t ids[VNELEMENT_LIST_CAPACITY];
    unsigned count = 0;
    ItemCliEnumInventoryItems(inventory, VNELEMENT_LIST_CAPACITY, ids, &count);
    // Add works on s_elementTable, which is why the table and its node 0 exist before this loop.
    for (unsigned i = 0; i < count && i < VNELEMENT_LIST_CAPACITY; ++i)
        VnElementCacheAdd(ids[i]);
}

void VnElementCacheDestroy()
{
    MEM_DELETE(VnelementGet());
    s_elementTable = nullptr;
}

bool VnElementCacheExists()
{
    return s_elementTable != nullptr;
}

uint32_t VnElementCacheGetTotal(uint32_t element)
{
    CVnElementTable* t = VnelementGet();
    return element < VN_ELEMENT_CACHE_ELEMENTS ? t->heads[element].total : 0;
}

// The item is not looked up first: a second Add of the same item would link a second node and
// count its quantity twice.
int VnElementCacheAdd(uint32_t itemId)
{
    CVnElementTable* t = VnelementGet();
    const uint32_t element = VnelementOf(itemId);
    if (element >= VN_ELEMENT_CACHE_ELEMENTS)
        return 0;
    uint32_t index;
    if (!t->freeList.empty()) {
        index = t->freeList.back();
        t->freeList.pop_back();
    } else {
        index = uint32_t(t->nodes.size());
        t->nodes.push_back({});
    }
    t->nodes[index] = {itemId, ItemCliGetQuantity(itemId), 0};
    VnelementLink(t, element, index);
    return 1;
}

int VnElementCacheUpdate(uint32_t itemId)
{
    CVnElementTable* t = VnelementGet();
    if (!ItemCliIsInInventory(itemId))
        return 0;
    const uint32_t element = VnelementOf(itemId);
    if (element >= VN_ELEMENT_CACHE_ELEMENTS)
        return 0;
    const uint32_t quantity = ItemCliGetQuantity(itemId);
    for (uint32_t i = t->heads[element].first; i; i = t->nodes[i].next) {
        if (t->nodes[i].itemId != itemId)
            continue;
        if (t->nodes[i].quantity == quantity)
            return 0;
        // Unlink, change, relink, in this order, keeps the total right: with a total of 30 and a
        // stack going from 10 to 25, it drops to 20 and rises to 45. The node keeps its index i.
        VnelementUnlink(t, element, itemId);
        t->nodes[i].quantity = quantity;
        VnelementLink(t, element, i);
        return 1;
    }
    return 0;
}

int VnElementCacheRemove(uint32_t itemId)
{
    CVnElementTable* t = VnelementGet();
    // The item may be gone from the item client already: every element is
    // searched.
    for (uint32_t element = 0; element < VN_ELEMENT_CACHE_ELEMENTS; ++element) {
        // Node 0 is no item's node, so index 0 can stand for "not found".
        if (const uint32_t index = VnelementUnlink(t, element, itemId)) {
            t->nodes[index] = {0, 0, 0};
            t->freeList.push_back(index);
            return 1;
        }
    }
    return 0;
}

uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor)
{
    CVnElementTable* t = VnelementGet();
    if (!cursor || *cursor < 0 || element >= VN_ELEMENT_CACHE_ELEMENTS)
        return 0;
    // Past the start the cursor is the index of the node to answer next, so the list must not
    // change during a walk.
    const uint32_t index = *cursor == 0 ? t->heads[element].first : uint32_t(*cursor);
    if (!index) {
        *cursor = -1;
        return 0;
    }
    // The cursor moves on before the item is answered. With nodes 3 and 5 linked, the calls answer
    // node 3 (cursor 5), node 5 (cursor -1), then 0.
    const uint32_t next = t->nodes[index].next;
    *cursor = next ? int32_t(next) : -1;
    return t->nodes[index].itemId;
}
