// The engine button: push button, check box or radio button with a coded or
// plain caption, an optional image, a mnemonic from the caption, default and
// cancel keys and a flashing caption. Subclasses supply the art through draw
// element 1 (the box), message 79 (the caption) and message 80 (box metrics).
#pragma once

#include "engine/controls/ctlbase.h"

const uint32_t CTLBTN_STYLE_CANCEL = 0x2000;  // Escape clicks it
const uint32_t CTLBTN_STYLE_DEFAULT = 0x4000; // Enter clicks it (with precedence), Space too
const uint32_t CTLBTN_STYLE_CHECKBOX = 0x8000;
const uint32_t CTLBTN_STYLE_ON_PRESS = 0x10000; // clicks when the left button goes down
const uint32_t CTLBTN_STYLE_NO_BOX = 0x20000;
const uint32_t CTLBTN_STYLE_RADIO = 0x40000;
const uint32_t CTLBTN_STYLE_RADIO_FIRST = 0x80000; // first radio button of a group
const uint32_t CTLBTN_STYLE_WIDTH_MASK = 0x300000; // minimum width: 1, 3, 4.5, 6 times the height
const uint32_t CTLBTN_STYLE_WIDTH_3 = 0x100000;    // at least 3 times as wide as high
const uint32_t CTLBTN_STYLE_WIDTH_4_5 = 0x200000;  // at least 4.5 times
const uint32_t CTLBTN_STYLE_WIDTH_6 = 0x300000;    // at least 6 times
const uint32_t CTLBTN_STYLE_ENTER_KEYS = 0x400000;

enum : uint32_t
{
    CTLBTN_MSG_CLICK = 70,
    CTLBTN_MSG_SET_CHECKED = 71,
    CTLBTN_MSG_GET_CHECKED = 72,
    CTLBTN_MSG_IS_PUSHED = 73,
    CTLBTN_MSG_SET_IMAGE_INDEX = 74,
    CTLBTN_MSG_SET_IMAGE_LIST = 75,
    CTLBTN_MSG_SET_CODED = 76,
    CTLBTN_MSG_SET_FLASH = 77,
    CTLBTN_MSG_SET_TEXT = 78,
    CTLBTN_MSG_DRAW_CAPTION =
        79,                  // msg: FrameTextRec (renderFlags: layout value; color: flash-hidden)
    CTLBTN_MSG_GET_BOX = 80, // out: CtlBtnBoxMetrics
};

// Notifications to the parent.
const uint32_t CTLBTN_NOTIFY_CLICKED = 6;
const uint32_t CTLBTN_NOTIFY_CHECKED = 7;
const uint32_t CTLBTN_NOTIFY_UNCHECKED = 8;

const uint32_t CTLBTN_DRAW_BOX = 1; // draw element of the box (layer 4)

struct CtlBtnBoxMetrics
{
    float height, width, gap;
};

// Create parameter: an optional coded caption.
int32_t CtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

int32_t CtlBtnClick(uint32_t frameId);
void CtlBtnSetChecked(uint32_t frameId, bool checked);
bool CtlBtnGetChecked(uint32_t frameId);
bool CtlBtnIsPushed(uint32_t frameId);
void CtlBtnSetImageIndex(uint32_t frameId, unsigned index);
void CtlBtnSetImageList(uint32_t frameId, HFrameImageList imageList);
void CtlBtnSetCoded(uint32_t frameId, const char16_t* codedText);
// Null stops the flashing.
void CtlBtnSetFlash(uint32_t frameId, const float* period);
void CtlBtnSetText(uint32_t frameId, const char16_t* text);
