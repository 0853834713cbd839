// The start menu's items and rules: which of its 17 items are listed and
// usable now, the key action of each, and the desktop icons that keep their
// places in the window preferences. The rules also gate the game view's key
// actions and the party window's party-search button.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

const uint32_t START_MENU_ITEMS = 17;
const uint32_t START_MENU_NO_KEY = 117;

// Window record flags of a desktop icon.
const uint32_t START_MENU_ICON_STORED = 0x1;
const uint32_t START_MENU_ICON_NONE = 0x2;
const uint32_t START_MENU_ICON_LEFT = 0x4;
const uint32_t START_MENU_ICON_TOP = 0x8;
const uint32_t START_MENU_ICON_RIGHT = 0x10;
const uint32_t START_MENU_ICON_BOTTOM = 0x20;

// Notifications of a desktop icon to its parent.
const uint32_t START_MENU_NOTIFY_CLICKED = 6;
const uint32_t START_MENU_NOTIFY_REMOVE = 9;
const uint32_t START_MENU_NOTIFY_HOVER = 10;
const uint32_t START_MENU_NOTIFY_MOVED = 11;
// The bar's: a row dropped at {item, x, y}, an item to activate.
const uint32_t START_MENU_BAR_NOTIFY_DROP = 9;
const uint32_t START_MENU_BAR_NOTIFY_ACTIVATE = 10;
// The bar's toggle message.
const uint32_t START_MENU_BAR_MSG_TOGGLE = 81;
// An icon's highlight (msg: the value itself), as its row's.
const uint32_t START_MENU_ICON_MSG_HIGHLIGHT = 82;
// Drag kinds: a row dragged out of the popup, a desktop icon moved (data:
// the item); drop results: on the bar (remove the icon), elsewhere (place it).
const uint32_t START_MENU_DRAG_ITEM = 9;
const uint32_t START_MENU_DRAG_ICON = 10;
const uint32_t START_MENU_DRAG_RESULT_REMOVE = 9;
const uint32_t START_MENU_DRAG_RESULT_PLACE = 10;
// The icons' size, and the offset of the cursor in a dragged one.
const float START_MENU_ICON_SIZE = 24;
const float START_MENU_ICON_HALF = 12;
// The icon art: four images an item (normal, hot, pushed, pushed and hot)
// of 24 x 24 in a 256 x 256 file; the bar's four faces of 128 x 27 in a
// 128 x 128 file; the popup's sliced border.
const uint32_t START_MENU_ICON_ART = 143781;
const unsigned START_MENU_ICON_IMAGES = 72;
const uint32_t START_MENU_BAR_ART = 143780;
const uint32_t START_MENU_POPUP_ART = 143778;
// The first of an item's four icon images.
unsigned StartMenuGetIconImage(uint32_t item);

// The record of a row dropped out of the bar, and of an icon moved: the
// point in the parent's coordinates.
struct StartMenuDropRec
{
    uint32_t item;
    float x, y;
};

unsigned StartMenuGetWindowId(uint32_t item);
const char16_t* StartMenuGetText(uint32_t item);
bool StartMenuItemIsShown(uint32_t item);
bool StartMenuItemIsEnabled(uint32_t item);
bool StartMenuItemIsAvailable(uint32_t item);
// The key action and the first key bound to it (START_MENU_NO_KEY: none).
void StartMenuGetKey(uint32_t item, uint32_t* action, uint32_t* key);
bool StartMenuHasIcon(uint32_t item);
// The next item, in item order, of the key action; *position counts the
// matches returned so far. START_MENU_ITEMS when none is left.
uint32_t StartMenuFindByKeyAction(uint32_t action, unsigned* position);

// Desktop icons: created from the item's window record, dropped at a point
// (anchored to the nearest edges, the record stored) and removed (the
// record says no icon).
void StartMenuCreateIcon(uint32_t item, uint32_t parent, uint32_t code);
void StartMenuDropIcon(uint32_t item, uint32_t parent, uint32_t code, FramePoint point);
void StartMenuRemoveIcon(uint32_t item, uint32_t parent, uint32_t code);
// The icon of the game view's child 114 + item.
void StartMenuCreateIcon(uint32_t view, uint32_t item);
void StartMenuBarToggle(uint32_t bar);

// A desktop icon, and the icon inside a row (style START_MENU_ICON_STYLE_ROW);
// create parameter: pointer to the item. START_MENU_ICON_STYLE_NO_TIP: no
// tooltip (the icon that follows the cursor in a drag).
const uint32_t START_MENU_ICON_STYLE_ROW = 0x1000000;
const uint32_t START_MENU_ICON_STYLE_NO_TIP = 0x800000;
int32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Starts a drag of the item's icon from the frame (kind START_MENU_DRAG_ITEM
// or START_MENU_DRAG_ICON); the drag's end calls StartMenuIconDragEnd.
void StartMenuIconDragBegin(uint32_t source, uint32_t item, uint32_t kind);
// The drag picture: image `image` of the icons copied onto a quad of `dims`,
// moved back by `offset` (a new model; the caller closes it). Only while an
// icon control exists.
HGrModel StartMenuIconBuildDragModel(unsigned image, FramePoint dims, FramePoint offset);
void StartMenuIconDragEnd(uint32_t source);

// The bar (a game button; message START_MENU_BAR_MSG_TOGGLE opens or closes
// its popup), the popup, its rows and its separators.
int32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StartMenuPopupProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StartMenuRowProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StartMenuSeparatorProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Popup messages: a press (chooses the row there) and a hover (highlights it)
// at a point of the popup (msg: const FramePoint*; null none).
const uint32_t SMPOPUP_MSG_PRESS_AT = 70;
const uint32_t SMPOPUP_MSG_HOVER_AT = 71;
// The item of the row under a point of the popup; START_MENU_ITEMS over a
// separator or empty space.
uint32_t StartMenuPopupItemAt(uint32_t popup, FramePoint point);
