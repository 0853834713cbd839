// Reading the alpha of one texel of a "DXT5" level at a texture coordinate,
// from the one 3-bit code of that texel, without decoding the level.
#pragma once

#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgfmt.h"

// bits is the level's first block, dims the level's dimensions and uv a
// coordinate in the unit square; the texel at or below it is read (1.0 is
// the last texel), with no filtering and no wrapping.
uint32_t ImgSampleAlpha(const uint8_t* bits, uint32_t format, const ImgDims& dims, const CVec2& uv);
