// The cursors the HUD's drag sources show: art by its file id, the hand and
// the plain arrow, and the accept or refuse cursor while a drag is over a
// target. Main thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The cursor of the frame from the art file with this id.
void GmCursorArt(uint32_t frameId, uint32_t fileId, GrPos hotSpot);
// The cursor of the frame from the cursor file with this id.
void GmCursorFile(uint32_t frameId, uint32_t fileId);

// The hand over a thing that can be taken, and the plain arrow.
void GmCursorHand(uint32_t frameId);
void GmCursorPlain(uint32_t frameId);

// During a drag from the frame: the accept cursor over a target that takes
// the dragged thing, else the refuse cursor with its file.
void GmCursorDragMove(uint32_t frameId, bool accepted);
