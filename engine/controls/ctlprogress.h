// Two value controls. The progress bar shows a value out of a maximum as a
// filled bar (vertical bars fill from the bottom) with an optional coded or
// automatic caption, and can run the value at a set rate. The slider picks an
// integer in a range by dragging its thumb, clicking the track (the thumb
// walks there) or with the arrow keys.
#pragma once

#include "engine/controls/ctlbase.h"

// Progress bar.
const uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000; // caption "25%"
const uint32_t CTL_PROGRESS_STYLE_OF_MAX = 0x4000;  // caption "50 / 200"
const uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

enum : uint32_t
{
    CTLPROGRESS_MSG_GET_CURRENT = 70,
    CTLPROGRESS_MSG_GET_MAX = 71,
    CTLPROGRESS_MSG_SET_CURRENT = 72,
    CTLPROGRESS_MSG_SET_RATE = 73, // msg: const float*
    CTLPROGRESS_MSG_SET_MAX = 74,
    CTLPROGRESS_MSG_SET_PERCENT = 75,
    CTLPROGRESS_MSG_SET_CODED = 76,
    CTLPROGRESS_MSG_DRAW_TEXT = 77,  // hook; msg: FrameTextRec
    CTLPROGRESS_MSG_DRAW_BAR = 78,   // hook; msg: CtlProgressBarRec
    CTLPROGRESS_MSG_INVALIDATE = 79, // msg: the parts that changed; sent by the bar itself too
};

const uint32_t CTLPROGRESS_NOTIFY_ARRIVED = 6; // a running value reached 0 or the maximum
// Parts of the bar in message 79: what changed.
const uint32_t CTLPROGRESS_PART_VALUE = 0x1;
const uint32_t CTLPROGRESS_PART_MAX = 0x2;
const uint32_t CTLPROGRESS_PART_BAR = 0x3;
const uint32_t CTLPROGRESS_PART_TEXT = 0x4;

struct CtlProgressBarRec
{
    uint32_t layerMask;
    FrameRect bar;
    FrameRect client;
    uint32_t current, maximum;
    const char16_t* text; // null without a caption
};

int32_t CtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlProgressGetCurrent(uint32_t frameId);
uint32_t CtlProgressGetMax(uint32_t frameId);
void CtlProgressSetCurrent(uint32_t frameId, uint32_t current);
// Increments per second; negative runs towards 0, 0 stops.
void CtlProgressSetIncrementsPerSecond(uint32_t frameId, float incrementsPerSecond);
void CtlProgressSetMax(uint32_t frameId, uint32_t maximum);
void CtlProgressSetPercent(uint32_t frameId, uint32_t percent);
void CtlProgressSetCoded(uint32_t frameId, const char16_t* codedText);
void CtlProgressInvalidate(uint32_t frameId, uint32_t parts);
bool CtlProgressRectIsVertical(const FrameRect& rect);
// A vertical rectangle as the horizontal working rectangle {y1, -x2, y2, -x1}.
void CtlProgressRotateRect(FrameRect* rect);
// Gives each model the quarter turn that maps the working rectangle back.
void CtlProgressRotateModels(unsigned count, const HGrModel* models);

// Slider.
const uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;

enum : uint32_t
{
    CTLSLIDER_MSG_SET_RANGE = 70, // msg: const CtlSliderRange*
    CTLSLIDER_MSG_SET_VALUE = 71,
    CTLSLIDER_MSG_GET_VALUE = 72,
    CTLSLIDER_MSG_GET_METRICS = 73, // hook; out: CtlSliderMetrics
};

const uint32_t CTLSLIDER_NOTIFY_PRESSED = 6;
const uint32_t CTLSLIDER_NOTIFY_CHANGED = 7; // value: the new value
const uint32_t CTLSLIDER_NOTIFY_ENDED = 8;   // value: the final value

struct CtlSliderRange
{
    int32_t min, max;
};

struct CtlSliderMetrics
{
    float trackThickness, thumbHeight, thumbWidth;
};

// Create parameter: an optional const CtlSliderRange*.
int32_t CtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max);
void CtlSliderSetValue(uint32_t frameId, int32_t value);
int32_t CtlSliderGetValue(uint32_t frameId);
