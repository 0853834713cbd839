// The stat line of the attribute and character statistics panels: a name on
// the left and a number or text on the right.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    UI_CTL_STAT_CHILD_NAME = 0,
    UI_CTL_STAT_CHILD_VALUE = 1,
};

enum : uint32_t
{
    UI_CTL_STAT_MSG_SET_NAME = 70,   // msg: coded name
    UI_CTL_STAT_MSG_SET_TEXT = 71,   // msg: coded text
    UI_CTL_STAT_MSG_SET_NUMBER = 72, // msg: the signed number itself
};

// The gap between the value and the right edge.
const float UI_CTL_STAT_VALUE_GAP = 5;

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* msg, void* out);
