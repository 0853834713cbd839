// The pieces of the store window that stay while the player shops: the
// category tabs, the navigation bar with its cart, checkout and exit buttons,
// and the cart summary that unrolls below the bar (a compact variant without
// buttons serves the checkout page).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t StoreTabsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreNavBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCartSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCartEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Notifications of the navigation bar to the store window.
const uint32_t STORE_NAV_NOTIFY_CHECKOUT = 70;
const uint32_t STORE_NAV_NOTIFY_EXIT = 71;
// Notifications of the cart summary to its parent.
const uint32_t STORE_SUMMARY_NOTIFY_FILLED = 70; // value 1 with entries, 0 empty
const uint32_t STORE_SUMMARY_NOTIFY_CHECKOUT = 71;
const uint32_t STORE_SUMMARY_NOTIFY_CLOSE = 72;
// Style of the compact summary (and of its entries).
const uint32_t STORE_SUMMARY_STYLE_COMPACT = 0x1000;
// Cart summary entry: 70 answers its row (out: uint32_t*), 71 shows a
// quantity (msg: the quantity).
const uint32_t STORE_ENTRY_MSG_GET_ROW = 70;
const uint32_t STORE_ENTRY_MSG_QUANTITY = 71;

// Child codes of the bar and of an entry.
enum : uint32_t {
    STORE_NAV_CART = 0,
    STORE_NAV_CHECKOUT = 1,
    STORE_NAV_EXIT = 2,
    STORE_NAV_SUMMARY = 3,
};
enum : uint32_t {
    STORE_ENTRY_REMOVE = 0,
    STORE_ENTRY_QUANTITY = 1,
    STORE_ENTRY_NAME = 2,
    STORE_ENTRY_PRICE = 3,
    STORE_ENTRY_STRIP = 4,
};

// The summary's rectangle below the bar at an unroll position 0..1 (frame
// coordinates, vertical axis up): lower-left corner and size.
void StoreNavSummaryRect(float barWidth, float position, FramePoint* pos, FramePoint* size);
// The bar's unroll position and target (tests).
bool StoreNavGetPanel(uint32_t navBar, float* position, float* target);
