// The gold split dialog (form "GmGoldSplit") and the item split dialog (form
// "GmItemSplit"): each asks how much to take, reports the amount to its
// parent with notification 6 and closes itself.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create parameter of the gold split dialog (coded texts).
struct GmGoldSplitCreate
{
    const char16_t* prompt;
    const char16_t* okText;
};
// Create parameter of the item split dialog: the stack (at least two items)
// and the coded OK button text and prompt.
struct GmItemSplitCreate
{
    uint32_t itemId;
    const char16_t* okText;
    const char16_t* prompt;
};
// Where the split goes: bag slot and slot in that bag.
struct GmItemSplitTarget
{
    uint32_t targetBag;
    uint32_t targetSlot;
};
// Notification 6 of the item split dialog; data points to it.
struct GmItemSplitResult
{
    uint32_t itemId;
    uint32_t value;
};

// Child codes.
enum : uint32_t
{
    GM_GOLD_SPLIT_TXT_PROMPT = 0,
    GM_GOLD_SPLIT_GOLD_EDIT = 1,
    GM_GOLD_SPLIT_BTN_MAX = 2,
    GM_GOLD_SPLIT_BTN_OK = 3,
    GM_GOLD_SPLIT_BTN_CANCEL = 4,
};
enum : uint32_t
{
    GM_ITEM_SPLIT_TXT_PROMPT = 0,
    GM_ITEM_SPLIT_EDIT_VALUE = 1,
    GM_ITEM_SPLIT_SPINNER = 2,
    GM_ITEM_SPLIT_BTN_OK = 3,
    GM_ITEM_SPLIT_BTN_MAX = 4,
    GM_ITEM_SPLIT_BTN_CANCEL = 5,
};
// Item split control messages: 70 writes the target to a GmItemSplitTarget
// (msg), 71 stores it from one (msg).
const uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70;
const uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71;
// Notification of both dialogs to their parent with the chosen amount (the
// gold amount in param; the item split's GmItemSplitResult in data).
const uint32_t GM_SPLIT_NOTIFY_DONE = 6;

int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The edit's number as the player typed it: decimal digits only, so "010"
// is 10; false for an empty text, any other character or a value above
// 0xffffffff.
bool GmSplitParseDecimal(const char16_t* text, uint32_t* value);
// The number in an edit box: an empty edit reads 0; false for text that is
// not a decimal number.
bool GmSplitReadEdit(uint32_t editId, uint32_t* value);
// Two stacked buttons: the lower one notifies 6 (down), the upper one 7
// (up).
int32_t GmSplitSpinProc(const FrameMsgHdr* hdr, void* msg, void* out);
