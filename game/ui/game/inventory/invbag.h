// The inventory bag control: the contents of one bag slot of the player's
// inventory as a grid of slot controls, kept in step with the item client's
// UI messages. It turns its slots' notifications into item requests: moving
// and splitting stacks, equipping by double click, putting bags in use, and
// starting the use of tools, dyes and upgrade components.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

// Frame styles.
const uint32_t INV_BAG_STYLE_NO_HEADER = 0x1000;
const uint32_t INV_BAG_STYLE_WIDTH_COLUMNS = 0x2000; // the column count follows the width
const uint32_t INV_BAG_STYLE_CONTINUOUS = 0x4000;    // continues the lower bags' last row

// The slot of position i has child code i + INV_BAG_CHILD_FIRST_SLOT.
const uint32_t INV_BAG_CHILD_FIRST_SLOT = 2;

// Slot display flags of a position: with an ordinary item or empty, and
// with an item that may be neither sold nor salvaged.
const uint32_t INV_BAG_SLOT_DISPLAY = 0xa05;
const uint32_t INV_BAG_SLOT_DISPLAY_BOUND = 0xa25;

// Grid metrics: a slot is 39 x 48 on a pitch of 41 x 50.
const float INV_BAG_PITCH_X = 41;
const float INV_BAG_PITCH_Y = 50;
const float INV_BAG_SLOT_W = 39;
const float INV_BAG_SLOT_H = 48;
const unsigned INV_BAG_COLUMNS_MIN = 5;

// Control message 70: msg const InvBagMoveRec*: move the item into this bag
// (its first free position).
const uint32_t INV_BAG_MSG_MOVE_IN = 70;
struct InvBagMoveRec
{
    uint32_t item;
    uint32_t split;
};

// Notifications to the parent.
const uint32_t INV_BAG_NOTIFY_DRAG_ENDED = 6;
const uint32_t INV_BAG_NOTIFY_RESIZED = 7;

// The UI message asking the equipment panel for its selected agent: msg
// uint32_t* (the answer; left 0 without a panel).
const uint32_t INV_UI_MSG_SELECTED_AGENT = 0x1000019c;

// The grid of one bag: columns, the column its first position takes, and
// the rows below a partial first row.
struct InvBagGrid
{
    unsigned columns;
    unsigned start;
    unsigned rows; // full or last rows after the partial one
};
// `positionsBefore`: the positions of the bags in lower bag slots (read
// only with INV_BAG_STYLE_CONTINUOUS).
InvBagGrid InvBagGetGrid(uint32_t styles, float width, unsigned positionsBefore,
                         unsigned positions);
FramePoint InvBagMeasure(uint32_t styles, float width, unsigned positionsBefore,
                         unsigned positions);
// The lower-left corner of position i in a bag of height `height`.
FramePoint InvBagSlotPosition(uint32_t styles, const InvBagGrid& grid, float height,
                              unsigned index);

// The positions of the bags in bag slots below `bagSlot` (basic bags and
// the auxiliary inventory; storage panes count from the first pane).
unsigned InvBagPositionsBefore(uint32_t bagSlot);

// The items of a bag slot of the player's own inventory, one per position
// (0 empty; none without the bag).
void InvBagReadItems(uint32_t bagSlot, std::vector<uint32_t>* items);
// An item client record (it begins with the inventory) is of the player's
// own inventory and its word `index` is the bag slot `bagSlot`.
bool InvBagRecordIsMine(const uint32_t* rec, unsigned index, uint32_t bagSlot);

int32_t InvBagProc(const FrameMsgHdr* hdr, void* msg, void* out);
