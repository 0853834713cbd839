// The frame list keeps item frames as its children, addressed by child code:
// it creates and destroys them, keeps them in order (optionally sorted by a
// caller's compare function), stacks them from the top down or hands
// arranging and measuring to the caller, and passes the items' notifications
// up. The selectable frame list adds one selection, kept by item code.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctlbase.h"

const uint32_t CTLFRAMELIST_STYLE_KEEP_HIDDEN = 0x2000;   // hidden items keep their place
const uint32_t CTLFRAMELIST_STYLE_FIT_WIDTH = 0x4000;     // measured width: the widest item
const uint32_t CTLFRAMELIST_STYLE_SELECT_MOVES = 0x8000;  // a removed selection goes to a neighbour
const uint32_t CTLFRAMELIST_STYLE_SELECT_FIRST = 0x10000; // the first item added is selected

// Relations of the neighbour and move messages.
enum : uint32_t
{
    CTLFRAMELIST_AFTER = 0,
    CTLFRAMELIST_BEFORE = 1,
    CTLFRAMELIST_FIRST = 2,
    CTLFRAMELIST_LAST = 3,
};

enum : uint32_t
{
    CTLFRAMELIST_MSG_CLEAR = 70,
    CTLFRAMELIST_MSG_ADD_ITEM = 71, // msg: const CtlFrameListItemRec*; out: frame id
    CTLFRAMELIST_MSG_REMOVE_ITEM = 72,
    CTLFRAMELIST_MSG_GET_RELATIVE = 73, // msg: CtlFrameListRelativeRec*
    CTLFRAMELIST_MSG_GET_RELATIVE_SHOWN = 74,
    CTLFRAMELIST_MSG_GET_ITEM_FRAME = 75,
    CTLFRAMELIST_MSG_GET_ITEM_RECT = 76, // out: FrameRect
    CTLFRAMELIST_MSG_IS_EMPTY = 77,
    CTLFRAMELIST_MSG_IS_ITEM_SHOWN = 78,
    CTLFRAMELIST_MSG_MOVE_ITEM = 79, // msg: const CtlFrameListMoveRec*
    CTLFRAMELIST_MSG_SORT = 80,
    CTLFRAMELIST_MSG_SORT_ITEM = 81,
    CTLFRAMELIST_MSG_SET_ARRANGE = 82,
    CTLFRAMELIST_MSG_SET_LAYOUT = 83,
    CTLFRAMELIST_MSG_SET_SORT = 84,
    CTLFRAMELIST_MSG_SHOW_ITEM = 85, // msg: const CtlFrameListShowRec*
    CTLFRAMELIST_MSG_CLEAR_SELECTION = 86,
    CTLFRAMELIST_MSG_GET_SELECTION = 87, // out: CtlFrameListSelection
    CTLFRAMELIST_MSG_SELECT = 88,
};

// Notifications to the list's parent: an item's own notification (value: a
// pointer to a copy of its FrameNotifyRec), and the selectable list's.
const uint32_t CTLFRAMELIST_NOTIFY_ITEM = 6;
const uint32_t CTLFRAMELIST_NOTIFY_SELECTION_CLEARED = 7; // value: the old code
const uint32_t CTLFRAMELIST_NOTIFY_SELECTED = 8;          // value: the code

// The item's own notification that the list passed on in rec; null for the
// list's other notifications.
inline const FrameNotifyRec* CtlFrameListItemNotify(const FrameNotifyRec& rec)
{
    if (rec.notifyId != CTLFRAMELIST_NOTIFY_ITEM || !rec.param)
        return nullptr;
    return reinterpret_cast<const FrameNotifyRec*>(rec.param);
}

// The notifications by which an item asks the selectable list to select it,
// and, while it is the selected one, to move the selection on to the next
// shown item (the one before it at the end; with CTLFRAMELIST_STYLE_SELECT_MOVES,
// else the selection is cleared).
const uint32_t CTLFRAMELIST_ITEM_NOTIFY_MOVE_ON = 6;
const uint32_t CTLFRAMELIST_ITEM_NOTIFY_SELECT = 7;
// Messages the selectable list sends to its items.
const uint32_t CTLFRAMELIST_ITEM_DESELECT = 70;
const uint32_t CTLFRAMELIST_ITEM_SELECT = 71;

typedef void (*CtlFrameListArrangeFunc)(const TArray<uint32_t>& items, const float* arrangeRec);
typedef void (*CtlFrameListMeasureFunc)(const TArray<uint32_t>& items, FrameMeasureRec* rec);
// Non-zero when item a belongs after item b.
typedef int (*CtlFrameListSortFunc)(uint32_t itemA, uint32_t itemB);

struct CtlFrameListItemRec
{
    uint32_t styles;
    uint32_t childCode;
    FrameProc proc;
    void* createParam;
};

struct CtlFrameListRelativeRec
{
    uint32_t relation;
    uint32_t siblingCode;
    uint32_t* frameOut; // may be null
    uint32_t* codeOut;  // may be null
};

struct CtlFrameListMoveRec
{
    uint32_t code, relation, siblingCode;
};

struct CtlFrameListShowRec
{
    uint32_t code, shown;
};

struct CtlFrameListSelection
{
    uint32_t hasSelection;
    uint32_t code;
};

int32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlFrameListSelProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlFrameListClear(uint32_t frameId);
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam);
void CtlFrameListRemoveItem(uint32_t frameId, uint32_t childCode);
// The neighbour's frame id (0 for none); its code goes to codeOut when given.
uint32_t CtlFrameListGetRelativeItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                     uint32_t* codeOut);
uint32_t CtlFrameListGetRelativeShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                          uint32_t* codeOut);
uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t childCode);
FrameRect CtlFrameListGetItemRect(uint32_t frameId, uint32_t childCode);
bool CtlFrameListIsEmpty(uint32_t frameId);
bool CtlFrameListIsItemShown(uint32_t frameId, uint32_t childCode);
void CtlFrameListMoveItem(uint32_t frameId, uint32_t childCode, uint32_t relation,
                          uint32_t siblingCode);
void CtlFrameListSort(uint32_t frameId);
void CtlFrameListSortItem(uint32_t frameId, uint32_t childCode);
void CtlFrameListSetArrangeHandler(uint32_t frameId, CtlFrameListArrangeFunc func);
void CtlFrameListSetLayout(uint32_t frameId, CtlFrameListMeasureFunc func);
void CtlFrameListSetSortHandler(uint32_t frameId, CtlFrameListSortFunc func);
void CtlFrameListShowItem(uint32_t frameId, uint32_t childCode, bool shown);
void CtlFrameListClearSelection(uint32_t frameId);
// True with a selection; its code goes to selectedCode.
bool CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode);
void CtlFrameListSelect(uint32_t frameId, uint32_t childCode);
