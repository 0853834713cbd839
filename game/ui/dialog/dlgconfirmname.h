// The confirm-by-name dialog pieces: a dialog whose accept button is
// enabled only while the player has typed a given name (in any letter case
// and spacing). Children: 0 the question, 1 the edit box, 2 accept, 3
// cancel. Accept notifies the parent DLG_CONFIRM_NAME_NOTIFY_ACCEPT with the
// name, cancel DLG_CONFIRM_NAME_NOTIFY_CANCEL; both close the dialog.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    DLG_CONFIRM_NAME_TEXT = 0,
    DLG_CONFIRM_NAME_EDIT = 1,
    DLG_CONFIRM_NAME_ACCEPT = 2,
    DLG_CONFIRM_NAME_CANCEL = 3,
};
const uint32_t DLG_CONFIRM_NAME_NOTIFY_ACCEPT = 6;
const uint32_t DLG_CONFIRM_NAME_NOTIFY_CANCEL = 7;

// Whether the typed text, normalised (white space collapsed and trimmed,
// each word capitalised), is the name.
bool DlgConfirmNameMatches(const char16_t* typed, const char16_t* name);
// Handles a child notification of the dialog; true when it was one of the
// dialog's own.
bool DlgConfirmNameProc(uint32_t dialog, const char16_t* name, const FrameNotifyRec& rec);
// Lays the children out (place) or measures them; returns the size.
FramePoint DlgConfirmNameLayout(uint32_t dialog, FramePoint size, bool place);
