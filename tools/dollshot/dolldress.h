// The placeholder character of the doll tools: a doll frame under a parent
// showing the player composite that wears the two placeholder item models
// (item composites 7 and 8), turnable, in front of its turning background.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Registers the two item composites and creates the dressed doll (child
// code 1) at the place in the parent's client area; the doll's frame id.
uint32_t DollshotCreateDressed(uint32_t parent, FramePoint pos, FramePoint size);
