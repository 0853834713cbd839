// Frames by name, for tools that drive the program from outside (a scripted
// session asks where a button is instead of naming fixed coordinates).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The shown frames whose name is `name` (compared without case): their
// count, and in *frameId the first one in depth order (0 when none).
unsigned FrameFindShownByName(const char16_t* name, uint32_t* frameId);
