// Tab pages: a set of pages, each a child frame with a tab button above the
// pages; exactly one page is shown. The tab row shrinks its tabs to one row
// or wraps into several, and can hide itself while there is one page.
#pragma once

#include "engine/controls/ctlbase.h"

const uint32_t CTL_PAGE_STYLE_HIDE_SINGLE = 0x2000;    // no tab row with fewer than two pages
const uint32_t CTL_PAGE_STYLE_CURRENT_HEIGHT = 0x8000; // desired height: the current page's
const uint32_t CTL_PAGE_STYLE_CURRENT_WIDTH = 0x10000; // desired width: the current page's
const uint32_t CTL_PAGE_STYLE_WRAP = 0x20000;          // tabs wrap into several rows

enum : uint32_t
{
    CTLPAGE_MSG_ADD = 70, // msg: const CtlPageAddRec*; out: the page frame
    CTLPAGE_MSG_DISABLE = 71,
    CTLPAGE_MSG_ENABLE = 72,
    CTLPAGE_MSG_GET_CURRENT = 73,
    CTLPAGE_MSG_GET_PAGE_FRAME = 74,
    CTLPAGE_MSG_GET_PAGE_CODE = 75,
    CTLPAGE_MSG_IS_ENABLED = 76,
    CTLPAGE_MSG_SELECT = 77,
    CTLPAGE_MSG_GET_METRICS = 78, // hook; msg: the tab row's hidden flag; out: CtlPageMetrics
};

const uint32_t CTLPAGE_NOTIFY_SELECTED = 6; // value: the page code
const uint32_t CTLPAGE_NOTIFY_PAGE = 7;     // value: const CtlPageNotifyRec*

struct CtlPageAddRec
{
    const char16_t* caption; // coded string of the tab
    uint32_t pageStyles;
    uint32_t pageCode;
    FrameProc pageProc;
    void* pageCreateParam;
};

struct CtlPageMetrics
{
    FrameProc pageProc = nullptr; // subclass of every page, or null
    FrameProc tabProc = nullptr;  // subclass of every tab button, or null
    float leftInset = 0;
    float tabGap = 1;
    float gapBelowTabs = 0;
    float rowHeight = 20;
    float minTabWidth = 0;
};

struct CtlPageNotifyRec
{
    uint32_t pageCode;
    uint32_t notifyId;
    uintptr_t param;
};

int32_t CtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlPageAdd(uint32_t frameId, const char16_t* caption, uint32_t pageStyles,
                    uint32_t pageCode, FrameProc pageProc, void* pageCreateParam);
void CtlPageDisable(uint32_t frameId, uint32_t pageCode);
void CtlPageEnable(uint32_t frameId, uint32_t pageCode);
int32_t CtlPageGetCurrent(uint32_t frameId);
uint32_t CtlPageGetPageFrame(uint32_t frameId, uint32_t pageCode);
uint32_t CtlPageGetPageCode(uint32_t frameId, uint32_t tabCode);
bool CtlPageIsEnabled(uint32_t frameId, uint32_t pageCode);
void CtlPageSelect(uint32_t frameId, uint32_t pageCode);
