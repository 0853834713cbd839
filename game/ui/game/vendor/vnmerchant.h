// The merchant pages of the vendor window: goods at fixed prices the
// client computes from the item's value, no quote. The buy page lists the
// merchant's goods with a quantity spinner; the sell page lists the
// player's inventory and sells a chosen quantity, asking first before it
// sells something valuable or in use. A page's buy or sell button stays
// disabled while its request is out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    VN_BUY_BTN_BUY = 0,
    VN_BUY_BTN_EXIT = 1,
    VN_BUY_LIST = 2,
    VN_BUY_GOLD = 3,
    VN_BUY_DETAIL = 4,
    VN_BUY_TXT_HELP = 5,
    VN_BUY_TXT_GOLD = 6,
    VN_BUY_ERROR = 7,
};
enum : uint32_t
{
    VN_SELL_BTN_EXIT = 0,
    VN_SELL_BTN_SELL = 1,
    VN_SELL_DETAIL = 2,
    VN_SELL_INVENTORY = 3,
    VN_SELL_TXT_HELP = 4,
    VN_SELL_ERROR = 5,
    VN_SELL_CONFIRM = 6,
};
// Entry children.
const uint32_t VN_MERCHANT_ITEM_GOLD = 4;
const uint32_t VN_BUY_ITEM_QUANTITY = 5;
const uint32_t VN_SELL_ITEM_TXT_QUANTITY = 5;
const uint32_t VN_SELL_ITEM_QUANTITY = 6;
// Entry message: the chosen quantity (out uint32_t).
const uint32_t VN_MERCHANT_ITEM_MSG_GET_QUANTITY = 77;
// Entry notifications: the price factor query (param: float*), whether the
// total can be afforded (param: 0 or 1).
const uint32_t VN_MERCHANT_NOTIFY_FACTOR = 10;
const uint32_t VN_MERCHANT_NOTIFY_AFFORD = 9;
// The confirmation box's agreement.
const uint32_t VN_SELL_CONFIRM_NOTIFY_YES = 11;

// The most gold a character carries.
const uint64_t VN_CHARACTER_GOLD_MAX = 100000;
// Spinner limits of stackable and other goods.
const uint32_t VN_BUY_LIMIT_STACKABLE = 250;
const uint32_t VN_BUY_LIMIT_SINGLE = 10;

// The unit price of a merchant's goods: the value times the factor times
// two, rounded; false (no price) for a negative or non-finite factor.
bool VnBuyUnitPrice(uint32_t value, float factor, uint64_t* price);
// The unit price the merchant pays: the value rounded.
uint64_t VnSellUnitPrice(uint32_t value);
// The largest quantity the spinner offers for a unit price, the carried
// gold and whether the goods stack.
uint32_t VnBuyMaxQuantity(uint64_t unitPrice, uint32_t gold, bool stackable);
// Whether a total can be paid from the carried gold (never above what a
// character can carry).
bool VnBuyAffordable(uint64_t total, uint32_t gold);
// Whether selling the item asks first: customised, equipped, in a weapon
// set or of item data flags 0x20010.
bool VnSellNeedsConfirm(uint32_t itemId);

int32_t VnBuyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnSellProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnBuyItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnSellItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Whether a page's request is out (out uint32_t).
const uint32_t VN_MERCHANT_MSG_IS_ISSUED = 90;
