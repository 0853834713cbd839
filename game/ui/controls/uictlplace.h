// The placement editor of the interface layout options: one editor per
// movable window, created as that window's sibling, sits exactly over it,
// draws its outline, handles and title, follows drags of its own frame and
// nudges of the arrow keys, and saves the window's place in its window
// preference. The layout page destroys and shows the editors with two
// broadcasts.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create record.
struct UiCtlPlaceCreate
{
    uint32_t targetCode; // the edited window's child code under the editor's parent
    uint32_t windowPref; // its window preference (below PREF_WINDOWS)
};

// Parts: 0 none, 4 to 11 the handles (as the frame system's hit test
// numbers them), 12 the whole window (move).
const uint32_t UI_CTL_PLACE_PART_NONE = 0;
const uint32_t UI_CTL_PLACE_PART_FIRST_HANDLE = 4;
const uint32_t UI_CTL_PLACE_PART_LAST_HANDLE = 11;
const uint32_t UI_CTL_PLACE_PART_MOVE = 12;
// Half the side of a handle's box.
const float UI_CTL_PLACE_HANDLE_SIZE = 4;

// Broadcasts of the layout page: destroy every editor; show (msg 1) or hide
// (msg 0) them.
const uint32_t UI_MSG_PLACE_DESTROY = 0x10000174;
const uint32_t UI_MSG_PLACE_SHOW = 0x10000175;

// Outline colours: with the key focus, while a part is hot, else.
const uint32_t UI_CTL_PLACE_COLOR_FOCUS = 0xFFFFFF00;
const uint32_t UI_CTL_PLACE_COLOR_HOT = 0xFFFFFFFF;
const uint32_t UI_CTL_PLACE_COLOR = 0xFFC8C8C8;

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The box of a part of the rect: a handle's point widened by
// UI_CTL_PLACE_HANDLE_SIZE, the rect itself for UI_CTL_PLACE_PART_MOVE, an
// empty rect for other parts.
FrameRect UiCtlPlaceGetHandleRect(const FrameRect& rect, uint32_t part);
