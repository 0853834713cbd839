// The material storage bag: every position of bag slot 5 belongs to one
// crafting material kind (an item element). It shows a cell per element
// kept in storage with the stored quantity; a material dropped anywhere on
// it goes to its element's position.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Frame style: no titled-panel look.
const uint32_t INV_ELEMENT_BAG_STYLE_NO_PANEL = 0x1000;
// The cell of the element with display position p has child code p + 1.
const uint32_t INV_ELEMENT_BAG_CHILD_FIRST_CELL = 1;
// Control message 70: msg const InvBagMoveRec*: store the item.
const uint32_t INV_ELEMENT_BAG_MSG_STORE = 70;
// Notification to the parent: a drag from a cell ended.
const uint32_t INV_ELEMENT_BAG_NOTIFY_DRAG_ENDED = 6;
// The drop code of a material over the bag.
const int32_t INV_ELEMENT_BAG_DROP = 3;

// Cells: 60 x 16, three a row 70 apart, rows 20 apart.
const float INV_ELEMENT_CELL_W = 60;
const float INV_ELEMENT_CELL_H = 16;
const unsigned INV_ELEMENT_COLUMNS = 3;

// The element's display position in storage, or ITEM_ELEMENTS when the
// element is none, not kept in storage or without a position.
uint32_t InvElementBagPosition(uint32_t element);
// The element an item would be stored as (ITEM_ELEMENTS: it is no material
// the storage keeps).
uint32_t InvElementBagElementOf(uint32_t item);
// The lower-left corner of the cell with display position `p` in a bag of
// height `height`, and the bag's measured size for `cells` cells.
FramePoint InvElementBagCellPosition(unsigned p, float height);
FramePoint InvElementBagMeasure(unsigned cells);

// Create parameter: the bag slot (the storage passes 5).
int32_t InvElementBagProc(const FrameMsgHdr* hdr, void* msg, void* out);
