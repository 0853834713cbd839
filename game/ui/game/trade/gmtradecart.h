// The trade cart: the items one side offers in a player trade, in seven
// item slots filled from the first without gaps, with a one-line summary
// naming them below. The player's cart takes items dragged from the
// inventory (drag kinds 5 and 6) and gives them back when they are dragged
// out (kind 7) or Alt-clicked; it tells its parent of every change the
// player makes, and the trade window sends the requests. The partner's
// cart is disabled: the window fills it and it shows dimmed.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Frame style of a cart created disabled (the partner's offer).
const uint32_t TRADE_CART_STYLE_DISABLED = 0x1000;
const unsigned TRADE_CART_SLOTS = 7;

// Control messages.
enum : uint32_t
{
    TRADE_CART_MSG_ADD = 70,         // msg: const TradeCartItem*, not by the player
    TRADE_CART_MSG_CONFIRM = 71,     // the player's last change stands
    TRADE_CART_MSG_CLEAR = 72,       // every item out, the parent told of each
    TRADE_CART_MSG_REJECT_LAST = 73, // the last used slot emptied, the parent not told
    TRADE_CART_MSG_SET_DISABLED = 74, // msg: the flag as a value
    TRADE_CART_MSG_SET_LOCKED = 75,   // msg: the flag as a value; locked: no removals
    TRADE_CART_MSG_GET_COUNT = 76,    // out: uint32_t, the used slots
    TRADE_CART_MSG_CAN_DROP = 77,     // msg: const FrameDragRec*; out: uint32_t, 1 allowed
};
// Notifications to the parent (data: const TradeCartItem*): the player
// added an item, an item left the cart.
const uint32_t TRADE_CART_NOTIFY_ADDED = 6;
const uint32_t TRADE_CART_NOTIFY_REMOVED = 7;

// Children.
const uint32_t TRADE_CART_CHILD_SUMMARY = 0;
const uint32_t TRADE_CART_CHILD_LIST = 1; // the slots, codes 0 to 6
const uint32_t TRADE_CART_CHILD_SPLIT = 2; // the quantity dialog

// Drag kinds: items of the inventory windows, an item of a cart.
const uint32_t TRADE_CART_DRAG_ITEM = 5;
const uint32_t TRADE_CART_DRAG_BAG_ITEM = 6;
const uint32_t TRADE_CART_DRAG_CART_ITEM = 7;
// Drop results: accepted; taken away (the cart item leaves the cart).
const int32_t TRADE_CART_DROP_ACCEPT = 3;
const int32_t TRADE_CART_DROP_TAKE_AWAY = 5;

// A slot measures 52 x 64.
const float TRADE_CART_SLOT_WIDTH = 52;
const float TRADE_CART_SLOT_HEIGHT = 64;

struct TradeCartItem
{
    uint32_t itemId;
    uint32_t quantity;
};

int32_t TradeCartProc(const FrameMsgHdr* hdr, void* msg, void* out);
// One slot; its base is the item image (messages 70 to 75 of the image).
int32_t TradeCartSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The slot frame holding the nth item (0 when the cart has no such slot).
uint32_t TradeCartGetSlot(uint32_t cart, unsigned slot);
// The item and quantity in a slot ({0, 0} when empty).
TradeCartItem TradeCartGetItem(uint32_t cart, unsigned slot);
