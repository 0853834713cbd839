// The message dialog: the engine's message box with an optional icon, a
// scrolling mark-up text, one or two rows of buttons chosen by its styles and
// an optional check box, on an opaque backdrop (what stands behind never
// shows through its text). It reports the pressed button to its parent and
// then closes itself. UI thread only.
#pragma once

#include <cstdint>

#include "engine/controls/ctlbase.h"

const uint32_t DLG_MSG_STYLE_BTN_2 = 0x1000;     // with 0x8000 or 0x14000: also button 2
const uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000; // a check box
const uint32_t DLG_MSG_STYLE_BTN_4 = 0x4000;     // with 0x10000: buttons 6 and 4
const uint32_t DLG_MSG_STYLE_BTN_5 = 0x8000;
const uint32_t DLG_MSG_STYLE_BTN_6 = 0x10000;
const uint32_t DLG_MSG_STYLE_ICON_2 = 0x20000; // icon image 2
const uint32_t DLG_MSG_STYLE_ICON_1 = 0x40000; // icon image 1
const uint32_t DLG_MSG_STYLE_ICON_0 = 0x80000; // icon image 0
const uint32_t DLG_MSG_STYLE_KEEP_OPEN = 0x100000;
const uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

// The backdrop under the whole box, content layer 0 (a look's art goes
// over it).
const uint32_t DLG_MSG_BACKDROP_COLOR = 0xFF182028;
const unsigned DLG_MSG_BACKDROP_LAYER = 0;

// Child codes.
enum : uint32_t
{
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_TEXT = 1,
    DLG_MSG_CHILD_BTN_2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN_4 = 4,
    DLG_MSG_CHILD_BTN_5 = 5,
    DLG_MSG_CHILD_BTN_6 = 6,
};

enum : uint32_t
{
    DLG_MSG_MSG_GET_PROCS = 70,   // sent to itself; out: DlgMsgProcsRec
    DLG_MSG_MSG_IS_CHECKED = 71,  // out: uint32_t
    DLG_MSG_MSG_SET_TEXT = 72,    // msg: coded string
    DLG_MSG_MSG_SET_BTN_2 = 73,   // msg: coded caption
    DLG_MSG_MSG_SET_CHECKED = 74, // msg: the state
    DLG_MSG_MSG_SET_CHECK = 75,   // msg: coded caption
    DLG_MSG_MSG_SET_BTN_4 = 76,
    DLG_MSG_MSG_SET_BTN_5 = 77,
    DLG_MSG_MSG_SET_BTN_6 = 78,
    DLG_MSG_MSG_SET_ICON = 79, // msg: the icon's image record (its message 72)
};

// Notifications to the parent.
enum : uint32_t
{
    DLG_MSG_NOTIFY_ANCHOR = 6, // param: the anchor id
    DLG_MSG_NOTIFY_BTN_2 = 7,
    DLG_MSG_NOTIFY_CHECK = 8, // param: 1 checked, 0 unchecked
    DLG_MSG_NOTIFY_BTN_4 = 9,
    DLG_MSG_NOTIFY_BTN_5 = 10,
    DLG_MSG_NOTIFY_BTN_6 = 11,
};

// The answer of message 70: a subclass for every button and one for the
// text area (null for none), and how far the look's art reaches past the
// box's rectangle {left, bottom, right, top}: the backdrop fills under it.
struct DlgMsgProcsRec
{
    FrameProc buttonProc;
    FrameProc textProc;
    FrameRect backdropOutset{0, 0, 0, 0};
};

// Create parameter: an optional coded message text.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out);

bool DlgMsgIsChecked(uint32_t frameId);
void DlgMsgSetText(uint32_t frameId, const char16_t* codedText);
void DlgMsgSetButtonCaption(uint32_t frameId, uint32_t childCode, const char16_t* codedText);
void DlgMsgSetChecked(uint32_t frameId, bool checked);
// The process-wide image list the dialogs take their icons from (images 0,
// 1 and 2); the dialog keeps its own reference, released when the event
// context quits or by DlgMsgReleaseImageList.
void DlgMsgSetImageList(HFrameImageList imageList);
void DlgMsgReleaseImageList();
