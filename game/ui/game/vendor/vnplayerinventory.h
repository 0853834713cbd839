// The player-inventory panel of the vendor's sell pages: the carried gold,
// the bag selector and, per selected bag kind (the equipped items, the five
// bag slots), a heading and a list of item entries made with the page's
// entry procedure; a page's filter hides the items it does not take. The
// panel keeps one selection, always in a selected bag kind.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Answers true to hide the item.
typedef bool (*VnInventoryFilter)(uint32_t itemId, uint32_t arg);

struct VnPlayerInventoryCreate
{
    uint32_t bagSelectStyles;
    VnInventoryFilter filter; // null: every item shown
    uint32_t filterArg;
    FrameProc entryProc;
};

enum : uint32_t
{
    VN_INV_CHILD_BAG_SELECT = 0,
    VN_INV_CHILD_GOLD = 1,
    VN_INV_CHILD_LIST = 2,
    VN_INV_CHILD_TXT_GOLD = 3,
};
enum : uint32_t
{
    VN_INV_MSG_GET_ENTRY = 70,    // msg: item id; out: uint32_t entry frame (bags only)
    VN_INV_MSG_IS_SHOWN = 71,     // msg: item id; out: uint32_t
    VN_INV_MSG_GET_SELECTED = 72, // out: uint32_t item id (0 none)
};
const uint32_t VN_INV_NOTIFY_ACTIVATED = 6; // param: item id
const uint32_t VN_INV_NOTIFY_ADDED = 7;     // param: item id
const uint32_t VN_INV_NOTIFY_SELECTION = 8; // param: const uint32_t* item id, or 0
int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t VnPlayerInventoryGetEntry(uint32_t panel, uint32_t itemId);
