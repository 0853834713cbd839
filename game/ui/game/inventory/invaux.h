// The auxiliary window: the items waiting in the auxiliary bag (bag slot 6)
// with a button that accepts them all. It closes itself once the last
// waiting item has left the bag.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const uint32_t INV_AUX_BAG_SLOT = 6;
// Children: the accept button, then the slot of position i as i + 1.
const uint32_t INV_AUX_CHILD_ACCEPT = 0;
const uint32_t INV_AUX_CHILD_FIRST_SLOT = 1;
// The slots' display flags.
const uint32_t INV_AUX_SLOT_DISPLAY = 0x800;

// The lower-left corner of position i in a window of client height
// `height`: rows of four slots from the top.
FramePoint InvAuxSlotPosition(unsigned index, float height);

int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, void* msg, void* out);
