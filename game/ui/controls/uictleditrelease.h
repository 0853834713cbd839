// An edit box that gives up the keyboard focus by itself once its input is
// done (Enter, Escape or Tab), so that a window with a single message field
// loses its typing cursor. Everything else is the game edit box's.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Class flags of the procedure's entry that keep the focus for one of the
// three edit notifications.
const uint32_t GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ENTER = 0x1;
const uint32_t GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_ESCAPE = 0x2;
const uint32_t GM_CTL_EDIT_RELEASE_FOCUS_KEEP_ON_TAB = 0x4;

int32_t GmCtlEditReleaseFocusProc(const FrameMsgHdr* hdr, void* msg, void* out);
