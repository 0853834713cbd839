// Item tooltips: the procedures that fill the game's tooltip frame for an
// item, a crafting element, a PvP item or an unlock with a title and a
// description (mark-up texts) laid out at most 400 pixels wide.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Widest a tooltip's texts are laid out, whatever the caller allows.
const float GM_TIP_ITEM_MAX_WIDTH = 400.0f;
// Gap between a title and its description.
const float GM_TIP_ITEM_GAP = 5.0f;
// Text children.
enum : uint32_t
{
    GM_TIP_ITEM_TEXT = 0,
    GM_TIP_ITEM_TITLE = 1,
    GM_TIP_ITEM_TEXT2 = 2, // the second item's text, or the stack line
    GM_TIP_ITEM_TITLE2 = 3,
};
// Coded texts of the stack line: {name, stacks, stack size} when there is
// at least one full stack, else {name, stack size}.
const uint32_t GM_TIP_ITEM_TEXT_STACKS = 1060;
const uint32_t GM_TIP_ITEM_TEXT_STACK = 1061;
// A crafting element's text: this or the next, by bit 0 of its kind.
const uint32_t GM_TIP_ITEM_TEXT_ELEMENT_BASE = 2457;
// Tooltip frame style: the description names the item's bearer.
const uint32_t GM_TIP_ITEM_STYLE_BEARER = 0x1000;

// Create parameters.
struct GmTipItemInfo
{
    uint32_t item; // an item; a PvP item kind (mode 1); an unlock (mode 2)
    uint32_t flags;
};
struct GmTipItemCompare
{
    uint32_t item;
    uint32_t item2;
    uint32_t flags;
};
struct GmTipItemValue
{
    uint32_t item;
    uint32_t value;
    uint32_t flags;
};
struct GmTipItemStack
{
    uint32_t item;
    uint32_t stackSize; // not 0
    uint32_t flags;
};

// A crafting element (create parameter: the element id as a pointer-sized
// value).
int32_t GmTipItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
// An item (mode 0), a PvP item (mode 1) or an unlock (mode 2).
int32_t GmTipItemInfoProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemInfoPvpProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemInfoUnlockProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Two items one above the other.
int32_t GmTipItemCompareProc(const FrameMsgHdr* hdr, void* msg, void* out);
// An item with the value a vendor names.
int32_t GmTipItemValueProc(const FrameMsgHdr* hdr, void* msg, void* out);
// An item with a line naming how many stacks of a size it makes.
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* msg, void* out);
