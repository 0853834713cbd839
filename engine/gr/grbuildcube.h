// Single-colour cube textures.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>

// A 4 x 4 cube texture of one colour (0xAARRGGBB) on every face.
HGrTextureCube GrBuildColorTextureCube(uint32_t color, HGrTextureCube existing);
