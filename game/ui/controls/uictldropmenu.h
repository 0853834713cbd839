// Drop menus: a button that opens a popup list of entries. The owner fills
// the list when the menu reports it open; choosing an entry closes the list
// and reports the entry's value to the menu's parent. The button toggles:
// pressing it opens the list, pressing it again closes it.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The menu's create parameter (required): its button.
struct UiCtlDropMenuCreate
{
    FrameProc buttonProc;
    void* buttonCreateParam;
};

// An entry's create parameter; the default entry shows an optional icon and
// an optional coded text line.
struct UiCtlDropMenuEntryCreate
{
    FrameProc proc; // null: UiCtlDropMenuEntryProc
    FrameProc iconProc;
    void* iconCreateParam;
    const char16_t* codedText;
};

// The record of messages 70 and 71.
struct UiCtlDropMenuEntry
{
    uint32_t value; // reported when the entry is chosen
    UiCtlDropMenuEntryCreate create;
};

enum : uint32_t
{
    UI_CTL_DROP_MENU_MSG_ADD = 70,          // msg: const UiCtlDropMenuEntry*; the list is open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED = 71, // the same, and the entry is disabled
    UI_CTL_DROP_MENU_MSG_ADD_ITEM = 72,     // out: const FrameProc* (null: a divider line)
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73,   // out: uint32_t, the button's frame id
    UI_CTL_DROP_MENU_MSG_REFILL = 74,       // an open list is cleared and reported open again
    UI_CTL_DROP_MENU_MSG_SET_BUTTON = 75,   // msg: the button's checked state as a value
};

// Notifications to the menu's parent.
const uint32_t UI_CTL_DROP_MENU_NOTIFY_OPENED = 6; // add the entries now
const uint32_t UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 7; // param: the entry's value

const uint32_t UI_CTL_DROP_MENU_CHILD_BUTTON = 0;
const uint32_t UI_CTL_DROP_MENU_CHILD_LIST = 1;

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

void UiCtlDropMenuAdd(uint32_t menuId, const UiCtlDropMenuEntry& entry, bool enabled);
// A list item of the given procedure (null: a divider line).
void UiCtlDropMenuAddItem(uint32_t menuId, FrameProc proc);
uint32_t UiCtlDropMenuGetButton(uint32_t menuId);
void UiCtlDropMenuRefill(uint32_t menuId);
