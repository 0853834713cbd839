// The announcement window: one announcement text of the game server in a
// scrolling mark-up text. A new announcement replaces the open window.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The window's child: the scrolling view whose page is the text.
const uint32_t ANNOUNCEMENT_CHILD_VIEW = 0;

// Create parameter: the coded text (required).
int32_t AnnouncementProc(const FrameMsgHdr* hdr, void* msg, void* out);
