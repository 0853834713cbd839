// State 4 of character creation: the body scale slider beside the model in
// the pre-game scene, and the five colour pickers of the starting equipment
// (head, torso, legs, hands, feet) with "ShowHead".
#pragma once

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frame.h"

#include <cstdint>

// Children of the body scale page.
const uint32_t CR_BODY_CHILD_LABEL = 0;
const uint32_t CR_BODY_CHILD_SLIDER = 1;
const uint32_t CR_BODY_CHILD_MARKER = 2;
// To the body scale page, from its slider: msg the thumb's model, a handle
// the page keeps (and closes).
const uint32_t CR_BODY_MSG_THUMB = 71;
const int32_t CR_BODY_SCALE_MIN = -8;
const int32_t CR_BODY_SCALE_MAX = 7;

// Colour slots of the item colour page (codes 0 to 4, labels 5 to 9).
const uint32_t CR_COLOR_LABEL_FIRST = 5;
const uint32_t CR_SLOT_CHILD_SHOW_HEAD = 0;
const uint32_t CR_SLOT_CHILD_ICON = 1;
const uint32_t CR_SLOT_CHILD_COLORS = 2;
const uint32_t CR_SLOT_MSG_COLOR = 70;       // msg: the colour id (by value)
const uint32_t CR_SLOT_MSG_ITEM = 71;        // msg: the item id (by value)
const uint32_t CR_SLOT_MSG_REDRAW = 72;      // none
const uint32_t CR_SLOT_NOTIFY_SHOW_HEAD = 6; // param: 1 shown, 0 hidden
const uint32_t CR_SLOT_NOTIFY_COLOR = 7;     // param: slot, data: swatch index

// Following the model: what the body scale page does with a new span of the
// model on the screen (normalised, -1 bottom, 1 top).
enum CrSpanAction
{
    CR_SPAN_KEEP,     // nothing moves
    CR_SPAN_RELAYOUT, // the ends are stored and the slider moves
    CR_SPAN_OFFSCREEN // the model is not wholly on the screen
};
bool CrSpanOnScreen(float low, float high);
CrSpanAction CrBodyFollow(float low, float high, float lastHigh, float sliderOpacity);

// The body scale slider's track thickness, thumb height and width on a
// screen of the width; the thumb texture's horizontal shift after the page
// has shown for the seconds.
CtlSliderMetrics CrBodySliderMetrics(float screenWidth);
float CrBodyThumbShimmer(float seconds);

// The colour slot that starts highlighted for a profession.
uint32_t CrColorSlotHighlighted(uint32_t profession);

int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrItemColorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrColorSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
