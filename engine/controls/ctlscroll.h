// The scroll bar: a page of a range of integer positions with two step
// buttons, a track and a proportional thumb; held buttons and track repeat,
// the thumb drags, steps can be eased, and a range can be brought into view.
// It never moves itself on input: it notifies its parent, which sets the
// position.
#pragma once

#include "engine/controls/ctlbase.h"

const uint32_t CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;
const uint32_t CTL_SCROLL_STYLE_REVERSED = 0x4000;
const uint32_t CTL_SCROLL_STYLE_BUTTONS_ONLY = 0x8000;

enum : uint32_t
{
    CTLSCROLL_MSG_GET_METRICS = 70, // sent to itself; out: CtlScrollMetrics
    CTLSCROLL_MSG_GET_ELEMENT = 71,
    CTLSCROLL_MSG_GET_PAGE_SIZE = 72,
    CTLSCROLL_MSG_GET_POS = 73,
    CTLSCROLL_MSG_GET_RANGE = 74,      // out: CtlScrollRange
    CTLSCROLL_MSG_SMOOTH = 75,         // msg: the delta as a value
    CTLSCROLL_MSG_ENSURE_VISIBLE = 76, // msg: const CtlScrollRange*
    CTLSCROLL_MSG_SET_PAGE_SIZE = 77,
    CTLSCROLL_MSG_SET_POS = 78,
    CTLSCROLL_MSG_SET_RANGE = 79, // msg: const CtlScrollRange*
};

// Pressed elements, also the draw elements 1 to 4.
enum : uint32_t
{
    CTLSCROLL_ELEMENT_NONE = 0,
    CTLSCROLL_ELEMENT_INC_BUTTON = 1,
    CTLSCROLL_ELEMENT_DEC_BUTTON = 2,
    CTLSCROLL_ELEMENT_INC_TRACK = 3, // draw element 3 is the whole track
    CTLSCROLL_ELEMENT_DEC_TRACK = 4, // draw element 4 is the thumb
    CTLSCROLL_ELEMENT_THUMB = 5,
};

// Notifications to the parent (6 and 7, 8 and 9 swap on a reversed bar).
const uint32_t CTLSCROLL_NOTIFY_LINE_INC = 6;
const uint32_t CTLSCROLL_NOTIFY_LINE_DEC = 7;
const uint32_t CTLSCROLL_NOTIFY_PAGE_INC = 8;
const uint32_t CTLSCROLL_NOTIFY_PAGE_DEC = 9;
const uint32_t CTLSCROLL_NOTIFY_SET_POS = 10; // value: the new position

struct CtlScrollMetrics
{
    float thickness;    // 0: 12
    float buttonLength; // 0: the thickness
};

struct CtlScrollRange
{
    uint32_t min, max;
};

int32_t CtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlScrollGetElement(uint32_t frameId);
uint32_t CtlScrollGetPageSize(uint32_t frameId);
uint32_t CtlScrollGetPos(uint32_t frameId);
CtlScrollRange CtlScrollGetRange(uint32_t frameId);
bool CtlScrollIsNeeded(uint32_t frameId);
void CtlScrollSmooth(uint32_t frameId, int32_t delta);
void CtlScrollEnsureVisible(uint32_t frameId, uint32_t min, uint32_t max);
void CtlScrollSetPageSize(uint32_t frameId, uint32_t pageSize);
void CtlScrollSetPos(uint32_t frameId, uint32_t pos);
void CtlScrollSetRange(uint32_t frameId, uint32_t min, uint32_t max);
