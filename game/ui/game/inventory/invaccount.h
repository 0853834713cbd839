// The account storage window: the account's storage panes as tab pages
// (one bag control each), the material storage page, the stored gold and
// the Deposit and Withdraw buttons that move gold between the character
// and the storage. The game view opens it when the server opens the
// storage.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create parameter: the record of the character client's UI message that
// opens the storage.
struct InvAccountCreate
{
    uint32_t agent;    // not read here
    uint32_t material; // the material storage page is shown
    uint32_t extra;    // the account has the extra pane
};

// Children.
enum : uint32_t
{
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_DIALOG = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_DIALOG = 5,
};

// Pages: 0-13 the storage panes (bag slots 7-20), 14 the material page.
const unsigned INV_ACCOUNT_PANES = 14;
const unsigned INV_ACCOUNT_PAGE_MATERIAL = 14;
const uint32_t INV_ACCOUNT_BAG_SLOT_FIRST = 7;
const uint32_t INV_ACCOUNT_BAG_SLOT_MATERIAL = 5;
// The preference value that keeps the last selected page.
const unsigned INV_ACCOUNT_PREF_PAGE = 20;
// The account feature counting the extra storage panes bought.
const uint32_t INV_ACCOUNT_FEATURE_PANES = 100;

// The usable panes: four, the bought ones (at most nine) and the extra
// pane. Panes at or past it are locked.
unsigned InvAccountUsablePanes(uint32_t boughtPanes, bool extraPane);
// The row (1-15) of the tab table that page `page` shows.
unsigned InvAccountTabRow(unsigned page, unsigned usable, bool extraPane);
struct InvAccountTab
{
    uint32_t icon;
    uint32_t tooltip; // text id
};
InvAccountTab InvAccountGetTab(unsigned row);
// The drop code of a drag of `kind` carrying `item` over the tab of page
// `page`: item drags go into the tab's pane, the material tab takes
// materials only.
const int32_t INV_ACCOUNT_DROP_TAB = 5;
int32_t InvAccountTabDropCode(uint32_t page, uint32_t kind, uint32_t item);
// The art of the tab icons: 18 icons of 32 x 32 in a 256 x 256 sheet.
const uint32_t INV_ACCOUNT_ART_TABS = 175141;
const unsigned INV_ACCOUNT_TAB_ICONS = 18;

// The window (registered as "InvAccountProc") and the subclass of its tab
// buttons.
int32_t InvAccountProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t InvAccountTabProc(const FrameMsgHdr* hdr, void* msg, void* out);
