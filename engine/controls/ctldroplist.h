// The drop list: a one-line selector that shows the selected item's text and
// opens a pop-up list of every item below itself (above it when there is no
// room below), with keyboard moves, type-ahead search and optional sorting.
#pragma once

#include <cstdint>

#include "engine/controls/ctlbase.h"

// Pop-up rows wrap their text.
const uint32_t CTL_DROPLIST_STYLE_WRAP = 0x2000;

// Child code of the pop-up list.
const uint32_t CTL_LIST = 0;

enum : uint32_t
{
    CTL_DROPLIST_MSG_ADD_ITEM = 70,              // msg: CtlDropListItemRec
    CTL_DROPLIST_MSG_ADD_ITEM_UNSELECTABLE = 71, // msg: CtlDropListItemRec
    CTL_DROPLIST_MSG_CLEAR = 72,
    CTL_DROPLIST_MSG_CLOSE = 73,
    CTL_DROPLIST_MSG_GET_COUNT = 74,     // out: uint32_t
    CTL_DROPLIST_MSG_GET_POPUP = 75,     // sent to itself; out: CtlDropListPopupRec
    CTL_DROPLIST_MSG_GET_SELECTION = 76, // out: uint32_t
    CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77, // msg: CtlDropListTextRec
    CTL_DROPLIST_MSG_GET_ITEM_DATA = 78, // msg: CtlDropListDataRec
    CTL_DROPLIST_MSG_OPEN = 79,
    CTL_DROPLIST_MSG_SET_WIDTH = 80, // msg: const float*
    CTL_DROPLIST_MSG_SET_SELECTION = 81,
    CTL_DROPLIST_MSG_SET_SORT_FUNC = 82,
    CTL_DROPLIST_MSG_SET_ITEM_DATA = 83, // msg: CtlDropListDataRec
    CTL_DROPLIST_MSG_DRAW_TEXT = 84,     // sent to itself; msg: FrameTextRec
};

enum : uint32_t
{
    CTL_DROPLIST_NOTIFY_SELECTION = 6, // param: the new index
    CTL_DROPLIST_NOTIFY_CLOSED = 7,
    CTL_DROPLIST_NOTIFY_OPENED = 8,
};

// True when item A belongs after item B.
typedef int (*CtlDropListSortFunc)(const char16_t* textA, uint32_t valueA, const char16_t* textB,
                                   uint32_t valueB);

struct CtlDropListItemRec
{
    const char16_t* text;
    uint32_t value;
};

struct CtlDropListTextRec
{
    uint32_t index;
    uint32_t chars;
    char16_t* buffer;
};

struct CtlDropListDataRec
{
    uint32_t index;
    uint32_t value;
};

// The answer of message 75; a null procedure takes the default pop-up.
struct CtlDropListPopupRec
{
    FrameProc proc;
    float xOffset, widthExtra, yOffsetBelow, yOffsetAbove;
};

// Create parameter: null, or coded strings one after the other, each
// terminated, ended by an empty string.
int32_t CtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlDropListAddItem(uint32_t frameId, const char16_t* text, uint32_t value);
void CtlDropListAddItemUnselectable(uint32_t frameId, const char16_t* text, uint32_t value);
void CtlDropListClear(uint32_t frameId);
void CtlDropListClose(uint32_t frameId);
uint32_t CtlDropListGetCount(uint32_t frameId);
uint32_t CtlDropListGetSelection(uint32_t frameId);
void CtlDropListGetItemText(uint32_t frameId, uint32_t index, uint32_t chars, char16_t* buffer);
uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index);
void CtlDropListOpen(uint32_t frameId);
void CtlDropListSetWidth(uint32_t frameId, float width);
void CtlDropListSetSelection(uint32_t frameId, uint32_t index);
void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func);
void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t value);
bool CtlDropListIsOpen(uint32_t frameId);
