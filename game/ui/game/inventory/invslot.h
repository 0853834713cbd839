// The inventory slot control: one cell showing one item (a bag position, a
// bag button, an equipment slot, a slot of the auxiliary inventory). It
// draws through the item image control it subclasses and carries the drag
// and drop of items: it starts drags, answers drag-over queries with a drop
// code, performs drops by drag kind and reports clicks, double clicks, drops
// and hovers to its parent, which turns them into requests.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

struct ItemCliItem;

// Drag kinds of the item windows.
enum : uint32_t
{
    INV_DRAG_PAGE = 1,       // data InvSlotPageRec: a page dragged out of a book
    INV_DRAG_ITEM = 5,       // data: the item id
    INV_DRAG_BAG = 6,        // a bag item
    INV_DRAG_COMPONENT = 11, // an upgrade component
    INV_DRAG_DYE = 12,
    INV_DRAG_KIT = 13,
    INV_DRAG_SALVAGE = 14, // a salvage kit
    INV_DRAG_TOOL15 = 15,
};

// Tool kinds of kits run below this; the item client's default means none.
const uint32_t ITEM_TOOLS = 10;

// Drop codes a slot answers.
enum : int32_t
{
    INV_DROP_NONE = 0,
    INV_DROP_UPGRADE = 2,
    INV_DROP_MOVE = 3,
    INV_DROP_EQUIP = 6,
    INV_DROP_DYE = 7,
    INV_DROP_OPEN_BAG = 8, // the hover opens the bag
    INV_DROP_SALVAGE = 11,
    INV_DROP_SALVAGE_MATERIALS = 12,
    INV_DROP_KIT = 13,
};

// Display flags (message 80).
const uint32_t INV_SLOT_SHOW_ACCEPT_EMPTY_BAG = 0x1;
const uint32_t INV_SLOT_SHOW_ACCEPT_FULL_BAG = 0x2;
const uint32_t INV_SLOT_SHOW_ACCEPT_ITEM = 0x4;
const uint32_t INV_SLOT_SHOW_NO_BACKGROUND = 0x8;
const uint32_t INV_SLOT_SHOW_IMAGE_0x20 = 0x20;
const uint32_t INV_SLOT_SHOW_IMAGE_0x40 = 0x40;
const uint32_t INV_SLOT_SHOW_IMAGE_0x80 = 0x80;
const uint32_t INV_SLOT_SHOW_LOCKED = 0x100;
const uint32_t INV_SLOT_SHOW_NO_EQUIPPED_ONTO = 0x200;
const uint32_t INV_SLOT_SHOW_HIGHLIGHT = 0x400;
const uint32_t INV_SLOT_SHOW_IMAGE_0x800 = 0x800;
const uint32_t INV_SLOT_SHOW_DRAGGED = 0x1000;

// Background indexes.
const uint32_t INV_SLOT_BACKGROUND_DEFAULT = 15;

enum : uint32_t
{
    INV_SLOT_MSG_BEGIN_TOOL_DRAG = 77, // msg: const InvSlotToolDragRec*
    INV_SLOT_MSG_SET_BACKGROUND = 78,  // msg: the image index
    INV_SLOT_MSG_SET_EQUIP_MASK = 79,  // msg: the mask
    INV_SLOT_MSG_SET_DISPLAY = 80,     // msg: the display flags
    INV_SLOT_MSG_SET_KEY = 81,         // msg: the key code
    INV_SLOT_MSG_SET_ITEM = 82,        // msg: the item id (0 empty)
    INV_SLOT_MSG_SET_IN_TRADE = 83,    // msg: 0 or 1
};

// Notifications to the parent: FrameNotifyRec::param carries the value.
enum : uint32_t
{
    INV_SLOT_NOTIFY_PAGE = 6,        // param: const InvSlotPageRec*
    INV_SLOT_NOTIFY_CLICK = 7,       // param: const FramePoint* in the parent
    INV_SLOT_NOTIFY_DOUBLE = 8,      // param: const FramePoint* in the parent
    INV_SLOT_NOTIFY_HOVER = 9,       // param: the slot's item
    INV_SLOT_NOTIFY_DROP = 10,       // param: const InvSlotDropRec*
    INV_SLOT_NOTIFY_EQUIP = 11,      // param: the item
    INV_SLOT_NOTIFY_DRAG_ENDED = 12, // param: 0
};

struct InvSlotToolDragRec
{
    HGrTexture texture; // duplicated by the slot; null: none
    uint32_t kind;
};
struct InvSlotPageRec
{
    uint32_t bookItem;
    uint32_t page;
};
struct InvSlotDropRec
{
    uint32_t item;
    uint32_t split; // the split modifier was held
};

// The UI messages the slot control sends (it follows the item client's
// ITEM_UI_MSG_ITEM_LEFT).
const uint32_t INV_UI_MSG_SALVAGE = 0x10000100; // InvSlotSalvageRec
const uint32_t INV_UI_MSG_DYE = 0x10000190;     // InvSlotDyeRec
const uint32_t INV_UI_MSG_UPGRADE = 0x100001a1; // InvSlotUpgradeRec

struct InvSlotSalvageRec
{
    uint32_t target;
    uint32_t kit;
};
struct InvSlotDyeRec
{
    uint32_t dye;
    uint32_t target;
};
struct InvSlotUpgradeRec
{
    uint32_t reserved;
    uint32_t kind; // 0 to 3 by the component's flags
    uint32_t target;
    uint32_t component;
};

// The drop code of a drag of `kind` carrying item `dragged` over a slot
// showing `shown` (0 empty) with the given display flags and equip mask.
int32_t InvSlotDropCode(uint32_t kind, uint32_t dragged, uint32_t shown, uint32_t display,
                        uint32_t equipMask);
// The salvage kit's code over an item (0 refused, 11 or 12).
int32_t InvSlotSalvageCode(uint32_t kit, uint32_t shown);
// The item image flags for the slot's display state.
uint32_t InvSlotImageFlags(uint32_t display, bool highlighted, bool inTrade, uint32_t background,
                           bool hasItem);

// The cursors of an item cell (the inventory slots, the material storage
// cells): the item cursor over a cell that holds an item, the frame's own
// without one; while an item drag is over it, the accepting or the refusing
// drag cursor.
void InvSlotItemCursor(uint32_t frameId, bool hasItem);
void InvSlotDragCursor(uint32_t frameId, bool accepted);
// Makes the picture that follows the pointer while the item is dragged out
// of a cell (its image with its count) and answers the drag kind it starts:
// a bag drags as INV_DRAG_BAG, any other item as INV_DRAG_ITEM.
uint32_t InvSlotDragPicture(const ItemCliItem& item);

int32_t InvSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The item the slot shows (0 none, or not a slot).
uint32_t InvSlotGetItem(uint32_t frameId);
