// The trash can of the inventory window's bag row: an item dropped on it is
// destroyed once the player confirms. Runs on the event context's thread.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const int32_t INV_DROP_TRASH = 4;
// The can's art (64 x 32): at rest on the left, lit on the right.
const uint32_t INV_TRASH_ART = 0x7b120;
// Child code of the confirmation box.
const uint32_t INV_TRASH_CHILD_CONFIRM = 1;

// The drop code of a drag of `kind` carrying `item` over the trash can: any
// item, and a bag item only when its bag is not the backpack and is empty.
int32_t InvTrashDropCode(uint32_t kind, uint32_t item);

int32_t InvTrashProc(const FrameMsgHdr* hdr, void* msg, void* out);
