// The scrolling view: a page (the content frame) clipped to the view, with an
// optional header above it and scroll bars that appear only when the page
// outgrows the view. Bar steps and the wheel scroll smoothly; control
// messages the view does not know go to the page.
#pragma once

#include "engine/controls/ctlscroll.h"

const uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000;
const uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;

// Child codes of the view's elements.
const uint32_t CTL_VIEW_CODE_CLIP = 0; // the page is child 0 of the clip
const uint32_t CTL_VIEW_CODE_HEADER = 1;
const uint32_t CTL_VIEW_CODE_HSCROLL = 2;
const uint32_t CTL_VIEW_CODE_VSCROLL = 3;

// The view's own messages count down from the top, so that every other
// control message can go to the page.
enum : uint32_t
{
    CTLVIEW_MSG_GET_HEADER = 0x7fffffff,
    CTLVIEW_MSG_QUERY_HSCROLL = 0x7ffffffe, // out: CtlViewScrollData
    CTLVIEW_MSG_GET_SKIN = 0x7ffffffd,      // sent to itself; out: FrameProc
    CTLVIEW_MSG_GET_PAGE = 0x7ffffffc,
    CTLVIEW_MSG_QUERY_VSCROLL = 0x7ffffffb,
    CTLVIEW_MSG_SHOW_BARS = 0x7ffffffa,
    CTLVIEW_MSG_SCROLL_TO_RECT = 0x7ffffff9, // msg: const FrameRect*
    CTLVIEW_MSG_SET_HEADER = 0x7ffffff8,     // msg: const CtlViewCreateRec*
    CTLVIEW_MSG_SET_HPOS = 0x7ffffff7,
    CTLVIEW_MSG_SET_LINE_STEP = 0x7ffffff6,
    CTLVIEW_MSG_SET_PAGE = 0x7ffffff5, // msg: const CtlViewCreateRec*
    CTLVIEW_MSG_SET_VPOS = 0x7ffffff4,
    CTLVIEW_MSG_SHOW_HEADER = 0x7ffffff3,
};

// Notification after a layout that changed the page's size.
const uint32_t CTLVIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;

// The creation record of the view (its page), of a page and of a header.
struct CtlViewCreateRec
{
    uint32_t styles;
    FrameProc proc;
    void* createParam;
};

// One bar's state; all zero without the bar.
struct CtlViewScrollData
{
    uint32_t pageSize, rangeMin, rangeMax, pos;
};

struct CtlViewPageSizeRec
{
    float width, height;
    CtlViewScrollData horizontal, vertical;
};

int32_t CtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlViewClipProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlViewGetHeader(uint32_t frameId);
uint32_t CtlViewGetPage(uint32_t frameId);
void CtlViewQueryElement2(uint32_t frameId, CtlViewScrollData* out);
void CtlViewQueryElement3(uint32_t frameId, CtlViewScrollData* out);
void CtlViewShowScrollBars(uint32_t frameId, bool show);
void CtlViewScrollToRect(uint32_t frameId, const FrameRect& rect);
void CtlViewSetHeader(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam);
void CtlViewSetElement2Pos(uint32_t frameId, uint32_t pos);
void CtlViewSetLineStep(uint32_t frameId, uint32_t step);
void CtlViewSetPage(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam);
void CtlViewSetElement3Pos(uint32_t frameId, uint32_t pos);
void CtlViewShowHeader(uint32_t frameId, bool show);
