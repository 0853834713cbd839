// The customize page of the vendor window: a customizer binds an item to
// the character for a fixed fee. The page lists the player's customisable
// items (those customised already marked), shows the fee for the selected
// one and sends the request when the carried gold covers it. Customize
// stays disabled while its request is out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    VN_CUSTOMIZE_BTN_EXIT = 0,
    VN_CUSTOMIZE_BTN_CUSTOMIZE = 1,
    VN_CUSTOMIZE_DETAIL = 2,
    VN_CUSTOMIZE_INVENTORY = 3,
    VN_CUSTOMIZE_TXT_HELP = 4,
    VN_CUSTOMIZE_ERROR = 5,
};
// Entry children: the fee (detail), the "customised" mark (list).
const uint32_t VN_CUSTOMIZE_ITEM_GOLD = 4;
const uint32_t VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED = 5;
// Entry message: the fee (msg: the amount).
const uint32_t VN_CUSTOMIZE_ITEM_MSG_SET_FEE = 77;
// Whether the page's request is out (out uint32_t).
const uint32_t VN_CUSTOMIZE_MSG_IS_ISSUED = 90;

// The inventory filter: true hides the item (not customisable; or neither
// customised already nor a single plain item).
bool VnCustomizeFilter(uint32_t itemId, uint32_t arg);

int32_t VnCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
