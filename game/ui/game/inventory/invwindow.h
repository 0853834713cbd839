// The inventory window: the row of bag buttons with the trash can, the
// equipment panel of the selected agent (the player's character or one of
// its heroes), a divider, the roster strip the agent is chosen from, and the
// contents of at most one open basic bag. It owns no item data: it shows
// the item client's state and changes it only through requests and the game
// view's UI messages.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children: the open bag has the code of its bag slot (0-4).
enum : uint32_t
{
    INV_WINDOW_CHILD_BAGS = 6,
    INV_WINDOW_CHILD_EQUIPMENT = 7,
    INV_WINDOW_CHILD_DIVIDER = 8,
    INV_WINDOW_CHILD_ROSTER = 9,
};

// Control messages.
enum : uint32_t
{
    INV_WINDOW_MSG_OPEN_LAST = 70,   // a bag other than slot 4 open: open slot 4 instead
    INV_WINDOW_MSG_REOPEN = 71,      // reopen the bag remembered in the preference
    INV_WINDOW_MSG_OPEN_BAG = 72,    // msg: const uint32_t*, the bag slot; opens it
    INV_WINDOW_MSG_TOGGLE_BAG = 73,  // msg: const uint32_t*, the bag slot; toggles it
    INV_WINDOW_MSG_GET_OPEN_BAG = 74, // out: uint32_t*, the open bag slot (21 none)
};

// Notifications to the parent (the game view).
enum : uint32_t
{
    INV_WINDOW_NOTIFY_BAG_OPENED = 6,     // param: the bag slot
    INV_WINDOW_NOTIFY_CLOSE_AGGREGATE = 7,
    INV_WINDOW_NOTIFY_AGGREGATE_OPEN = 8, // data: uint32_t*, set non-zero when open
    INV_WINDOW_NOTIFY_EQUIP_SETS = 9,
    INV_WINDOW_NOTIFY_PVP_ITEM = 10,
};

// The preference value holding the last opened bag slot plus one.
const unsigned INV_WINDOW_PREF_LAST_BAG = 9;
// The key actions that open the basic bags 0-3.
const uint32_t INV_WINDOW_KEY_BAG_FIRST = 178;
const uint32_t INV_WINDOW_KEY_BAG_LAST = 181;

int32_t InventoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The bag row: five bag buttons (bag slots 0-4) and the trash can.
int32_t InvBagsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Bag row control message 70: msg the open bag slot (21 none) as a value.
const uint32_t INV_BAGS_MSG_SET_OPEN = 70;
const uint32_t INV_BAGS_CHILD_TRASH = 5;
const uint32_t INV_BAGS_NOTIFY_CLICKED = 6; // param: the bag slot
const uint32_t INV_BAGS_NOTIFY_HOVER = 7;   // param: the bag slot
// The background image of button i (0-4) when its bag is not open.
uint32_t InvBagsButtonBackground(unsigned button);
