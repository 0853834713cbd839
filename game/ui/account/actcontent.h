// The account's content page of the account editor: the campaigns and
// add-ons the account holds in two lists, the extra features the log-in
// server reports as account values, and a link to the store (or, for two
// account types, to the billing page).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the page.
enum : uint32_t
{
    ACT_ED_CONTENT_TEXT_MAJOR = 0,
    ACT_ED_CONTENT_LIST_MAJOR = 1,
    ACT_ED_CONTENT_TEXT_MINOR = 2,
    ACT_ED_CONTENT_LIST_MINOR = 3,
    ACT_ED_CONTENT_STORE = 5,
    ACT_ED_CONTENT_BILLING = 6,
};
// Notification to the editor: the player followed the store link.
const uint32_t ACT_ED_CONTENT_NOTIFY_STORE = 6;

struct ConstContentRow;
// True when a row of a content table is listed for the account territory
// and type.
bool ActEdContentRowListed(const ConstContentRow& row, uint32_t territory, uint32_t accountType);
// Adds the listed rows of a content table (0 to 3) to a list; true when it
// added any.
bool ActEdContentFill(uint32_t list, unsigned table);
// The line of account value key 1 to 134 with its value, null when the
// key has no line or the value is 0.
const char16_t* ActEdContentValueLine(uint16_t key, uint32_t value);

int32_t ActEdContentProc(const FrameMsgHdr* hdr, void* msg, void* out);
