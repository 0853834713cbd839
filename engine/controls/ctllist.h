// The list control: rows of cells under fixed proportional columns, an
// optional header row, coded cell texts decoded in the player's language,
// images from an image list, per-cell user data, single selection, hover and
// click notifications, and scrolling by whole rows with a scroll bar.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

const uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
const uint32_t CTL_LIST_STYLE_SCROLL_ON_LEFT = 0x4000;
const uint32_t CTL_LIST_STYLE_NO_SELECTION = 0x8000;
const uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
const uint32_t CTL_LIST_STYLE_OWNER_CELLS = 0x20000;
const uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000;

const uint32_t CTL_LIST_INDEX_HEADER = 0;
const uint32_t CTL_LIST_INDEX_NULL = 0xffffffff;

// Cell flags.
const uint32_t CTL_LIST_CELL_NOT_SELECTABLE = 0x1;
const uint32_t CTL_LIST_CELL_WRAP = 0x2;

// The descriptor of one cell as the owner passes it.
struct CtlListItem
{
    static constexpr uint32_t FIELD_DATA = 0x1;
    static constexpr uint32_t FIELD_FLAGS = 0x2;
    static constexpr uint32_t FIELD_IMAGES = 0x4;
    static constexpr uint32_t FIELD_INDEX = 0x8;
    static constexpr uint32_t FIELD_PARAM = 0x10;
    static constexpr uint32_t FIELD_TEXT = 0x20;
    static constexpr uint32_t FIELD_STYLE = 0x40;

    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;
    uint32_t flags;
    uint32_t imageCount;
    uint32_t* images;
    uint32_t index;
    uint32_t column;
    uint32_t param;
    uint32_t textChars; // size of the text buffer (get)
    char16_t* text;     // coded string (set, insert, find) or buffer (get)
    uint32_t color;
    int32_t textStyle;
};

// The creation parameter; headerItems holds one descriptor per column and is
// needed with CTL_LIST_STYLE_HEADER.
struct CtlListCreate
{
    uint32_t columns;
    const float* widths;
    const CtlListItem* headerItems;
};

// The answer of the metrics query (message 78), zero by default.
struct CtlListMetrics
{
    FrameProc scrollProc;
    float leftBorder, bottomBorder, rightBorder, topBorder;
    float rowSpacing, columnSpacing;
};

enum : uint32_t
{
    CTL_LIST_MSG_INSERT_ROW = 70,
    CTL_LIST_MSG_CLEAR = 71,
    CTL_LIST_MSG_REMOVE_ROW = 72,
    CTL_LIST_MSG_INVALIDATE_CELL = 73,
    CTL_LIST_MSG_FIND_ROW = 74,
    CTL_LIST_MSG_HIT_TEST = 75,
    CTL_LIST_MSG_GET_ITEM = 76,
    CTL_LIST_MSG_GET_ROW_COUNT = 77,
    CTL_LIST_MSG_GET_METRICS = 78,
    CTL_LIST_MSG_GET_FIRST_ROW = 79,
    CTL_LIST_MSG_GET_SELECTION = 80,
    CTL_LIST_MSG_LEFT_RELEASE = 81, // msg: CtlListReleaseRec
    CTL_LIST_MSG_MOVE_ROW = 82,
    CTL_LIST_MSG_RIGHT_RELEASE = 83, // msg: CtlListReleaseRec
    CTL_LIST_MSG_SET_IMAGE_LIST = 84,
    CTL_LIST_MSG_SET_ITEM = 85,
    CTL_LIST_MSG_SCROLL_TO = 86,
    CTL_LIST_MSG_SET_SCROLL_PROC = 87,
    CTL_LIST_MSG_SELECT = 88,
    CTL_LIST_MSG_DRAW_TEXT = 89,
    CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90,
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,
};

enum : uint32_t
{
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,  // data: CtlListCellRec
    CTL_LIST_NOTIFY_ROW_REMOVED = 7,   // param: the row
    CTL_LIST_NOTIFY_CLICK = 8,         // data: CtlListClickRec
    CTL_LIST_NOTIFY_BUILD_CELL = 9,    // data: CtlListBuildCellRec
    CTL_LIST_NOTIFY_LEFT_RELEASE = 10, // data: CtlListReleaseRec
    CTL_LIST_NOTIFY_MEASURE_CELL = 11, // data: CtlListMeasureCellRec
    CTL_LIST_NOTIFY_DRAG_END = 12,     // 12 to 15: data CtlListDragRec
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_OVER = 15,
    CTL_LIST_NOTIFY_RIGHT_RELEASE = 16,
    CTL_LIST_NOTIFY_SELECTION = 17,   // param: the new selection
    CTL_LIST_NOTIFY_HOVER_ENTER = 18, // data: CtlListHoverRec
    CTL_LIST_NOTIFY_HOVER_LEAVE = 19,
};

// Draw element: the selection highlight, on layer 4 (no default look).
const uint32_t CTL_LIST_DRAW_SELECTION = 1;

struct CtlListCellRec
{
    uint32_t row, column;
    FramePoint point; // in parent coordinates
};

struct CtlListClickRec
{
    uint32_t row, column, param;
    FramePoint point;     // in parent coordinates
    FramePoint cellPoint; // relative to the cell
    FramePoint cellSize;
    uint32_t buttons, modifiers;
};

struct CtlListBuildCellRec
{
    uint32_t row, column;
    FrameRect rect;
    FramePoint origin;
    TArray<HGrModel>* models; // the parent appends the cell's models
};

struct CtlListMeasureCellRec
{
    uint32_t row, column;
    float width, height;
    FramePoint* size; // the parent writes the cell's size
};

struct CtlListReleaseRec
{
    uint32_t row;
    FramePoint point;
};

struct CtlListDragRec
{
    uint32_t row, param;
    FramePoint point, cellPoint;
    const void* message;
};

struct CtlListHoverRec
{
    uint32_t row, column, param;
    FramePoint point, cellPoint;
};

struct CtlListHit
{
    uint32_t row, column;
};

int32_t CtlListProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlListInsertRow(uint32_t frameId, const CtlListItem* items);
void CtlListClear(uint32_t frameId);
void CtlListRemoveRow(uint32_t frameId, uint32_t row);
void CtlListInvalidateCell(uint32_t frameId, uint32_t row, uint32_t column);
void CtlListFindRow(uint32_t frameId, CtlListItem* item);
CtlListHit CtlListHitTest(uint32_t frameId, FramePoint point);
void CtlListGetItem(uint32_t frameId, CtlListItem* item);
uint32_t CtlListGetRowCount(uint32_t frameId);
uint32_t CtlListGetFirstRow(uint32_t frameId);
uint32_t CtlListGetSelection(uint32_t frameId);
void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex);
void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList);
void CtlListSetItem(uint32_t frameId, const CtlListItem* item);
void CtlListScrollTo(uint32_t frameId, uint32_t row);
void CtlListSetScrollProc(uint32_t frameId, FrameProc proc);
void CtlListSelect(uint32_t frameId, uint32_t row);
