// The element slot: one compact cell of the material storage showing a
// crafting material kind (an item element) with the quantity stored, the
// stored stack as a drag source.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Control messages.
enum : uint32_t
{
    INV_ELEMENT_SLOT_MSG_SET_BACKGROUND = 70, // msg: the background index
    INV_ELEMENT_SLOT_MSG_SET_HIGHLIGHT = 71,  // msg: 0 or 1
    INV_ELEMENT_SLOT_MSG_SET_ITEM = 72,       // msg: the item id (0 none)
};
// Notifications to the parent: a click (param: const FramePoint* in the
// parent) and the end of a drag from the cell.
const uint32_t INV_ELEMENT_SLOT_NOTIFY_CLICK = 6;
const uint32_t INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED = 9;
// Child: the quantity text.
const uint32_t INV_ELEMENT_SLOT_CHILD_COUNT = 0;

// The quantity's colour.
const uint32_t INV_ELEMENT_SLOT_COLOR_HIGHLIGHT = 0xffffffff;
uint32_t InvElementSlotColor(bool highlighted, uint32_t quantity);

// Create parameter: the element.
int32_t InvElementSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
