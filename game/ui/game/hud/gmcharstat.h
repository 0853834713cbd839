// A character statistic with its name, its value and a tooltip that
// explains it, following the character client's changes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create parameter: the statistic (below CHAR_STATS) as a pointer-sized
// value. Child 0 is the stat line.
int32_t GmCharStatProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The statistic's name and tooltip texts (text 3 for a statistic without
// one).
uint32_t GmCharStatNameText(unsigned stat);
const char16_t* GmCharStatTipText(unsigned stat);
