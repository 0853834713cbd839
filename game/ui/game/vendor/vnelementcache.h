// The crafting element cache: while a crafter page is open, the crafting
// materials the character carries, grouped by element and kept in
// ascending stack size within each element, with the total quantity of
// each element.
#pragma once

#include <cstdint>

const uint32_t VN_ELEMENT_CACHE_ELEMENTS = 41;
const uint32_t VN_ELEMENT_ITEM_TYPE_MATERIAL = 11;

void VnElementCacheCreate();
void VnElementCacheDestroy();
bool VnElementCacheExists();
uint32_t VnElementCacheGetTotal(uint32_t element);
// 1 when the item is a material and was indexed, else 0. A material of an
// element outside the table is logged and left out.
int VnElementCacheAdd(uint32_t itemId);
// Re-sorts a material whose quantity changed; 1 when something changed.
int VnElementCacheUpdate(uint32_t itemId);
// 1 when the item was indexed.
int VnElementCacheRemove(uint32_t itemId);
// Walks an element's items in ascending quantity: start with cursor 0; after
// the last item the cursor is -1, and a call with -1 answers 0.
uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor);
