// Geometry of mipmap levels: how many levels an image has and how many bytes
// each takes.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Levels of the chain down to one pixel; the larger dimension is rounded to
// the nearer power of two (halfway up). Both dimensions must be nonzero.
uint32_t ImgCalcLevelCount(const ImgDims& dims);

// Bytes of one level: its dimensions (at least 1) rounded up to whole blocks.
uint32_t ImgCalcLevelSize(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                          uint32_t level);
// The same size before it is truncated to 32 bits; memory layouts use it so
// that an image too large for its sizes is never given a short block.
uint64_t ImgCalcLevelSize64(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                            uint32_t level);
uint32_t ImgCalcFormatLevelSize(uint32_t format, const ImgDims& dims, uint32_t level);

// A level's dimensions: level-0 dimensions halved level times, at least 1.
inline ImgDims ImgCalcLevelDims(const ImgDims& dims, uint32_t level)
{
    ImgDims d;
    d.x = level < 32 ? dims.x >> level : 0;
    d.y = level < 32 ? dims.y >> level : 0;
    if (!d.x)
        d.x = 1;
    if (!d.y)
        d.y = 1;
    return d;
}
