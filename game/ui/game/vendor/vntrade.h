// The trader pages of the vendor window: goods at prices the server quotes
// per request. The buy page lists the trader's goods, the sell page the
// player's items the trader takes; the player asks a quote for one item and
// confirms the purchase or sale at exactly that price. Each page keeps at
// most one quote or transaction of its kind outstanding and withdraws an
// open quote when the player turns away from it.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum VnTradeState : uint32_t
{
    STATE_IDLE = 0,
    STATE_REQUESTING_QUOTE = 1,
    STATE_HAVE_QUOTE = 2,
    STATE_TRANSACTING = 3,
};

// Trader buy page children.
enum : uint32_t
{
    VN_TRADE_BUY_QUOTE_BG = 0,
    VN_TRADE_BUY_BTN_BUY = 1,
    VN_TRADE_BUY_BTN_EXIT = 2,
    VN_TRADE_BUY_PROF_FIRST = 3, // "profBtn0" .. "profBtn10": 3 .. 13
    VN_TRADE_BUY_BTN_QUOTE = 14,
    VN_TRADE_BUY_ERROR = 15,
    VN_TRADE_BUY_GOLD = 16,
    VN_TRADE_BUY_DETAIL = 17,
    VN_TRADE_BUY_LIST = 18,
    VN_TRADE_BUY_TXT_GOLD = 19,
    VN_TRADE_BUY_TXT_HELP = 20,
    VN_TRADE_BUY_TXT_HELP_QUOTE = 21,
};
// Trader sell page children.
enum : uint32_t
{
    VN_TRADE_SELL_QUOTE_BG = 0,
    VN_TRADE_SELL_BTN_EXIT = 1,
    VN_TRADE_SELL_BTN_QUOTE = 2,
    VN_TRADE_SELL_BTN_SELL = 3,
    VN_TRADE_SELL_ERROR = 4,
    VN_TRADE_SELL_DETAIL = 5,
    VN_TRADE_SELL_INVENTORY = 6,
    VN_TRADE_SELL_TXT_HELP = 7,
    VN_TRADE_SELL_TXT_HELP_QUOTE = 8,
};
// Trader entry children and messages.
enum : uint32_t
{
    VN_TRADE_ITEM_GOLD = 4,
    VN_TRADE_ITEM_GOLD_LABEL = 5,
    VN_TRADE_ITEM_GOLD_UNKNOWN = 6,
    VN_TRADE_ITEM_QUANTITY = 7,
};
const uint32_t VN_TRADE_ITEM_MSG_SET_PRICE = 77;
const uint32_t VN_TRADE_ITEM_MSG_SET_STACK = 78;
// A page's state (for tests and tools): out uint32_t.
const uint32_t VN_TRADE_MSG_GET_STATE = 90;

// The most ids of one price-list request.
const unsigned VN_TRADE_BATCH_MAX = 16;
// The trader kind whose buy page filters by profession.
const uint32_t VN_TRADER_KIND_PROFESSION = 257;
const uint32_t VN_TRADER_KIND_HELP = 14;

int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnTradeSellProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The sell page's inventory filter: true hides the item from a trader of
// the kind.
bool VnTradeSellFilter(uint32_t itemId, uint32_t traderKind);
// Whether a buy-list item of the kind byte shows under a profession filter.
bool VnTradeProfessionShows(uint32_t kindByte, uint32_t profession);
// The stack text of the sell entry: the number of sales the stack makes
// and whether it makes none.
uint32_t VnTradeStackCount(uint32_t quantity, uint32_t stackSize);
