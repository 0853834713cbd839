// Mipmap generation: builds the missing lower levels of a chain from the
// last level present by halving with a per-format box filter. The filters
// register themselves by format before main and are only read afterwards.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// One shrink filter a format; a static object of a derived class registers
// itself by its format when it is constructed.
class CMipShrink
{
  public:
    explicit CMipShrink(uint32_t format);
    virtual ~CMipShrink();
    CMipShrink(const CMipShrink&) = delete;
    CMipShrink& operator=(const CMipShrink&) = delete;

    // Each halves a level into the next: both dimensions, the width only or
    // the height only. The pointers are the first texel (block) of the two
    // levels or rectangles, nextDims the destination's dimensions; a stride
    // of 0 means the level's default stride.
    virtual void ShrinkXY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims,
                          const uint8_t* source, int32_t sourceStride) const = 0;
    virtual void ShrinkX(uint8_t* dest, int32_t destStride, const ImgDims* nextDims,
                         const uint8_t* source, int32_t sourceStride) const = 0;
    virtual void ShrinkY(uint8_t* dest, int32_t destStride, const ImgDims* nextDims,
                         const uint8_t* source, int32_t sourceStride) const = 0;

    uint32_t m_format;
};

// The registered filter of a format, or null.
const CMipShrink* ImgMipFindShrink(uint32_t format);

// Produces levels levelsProvided to levelsRequested - 1 of the chain bits
// (level 0 of dimensions dims) from level levelsProvided - 1. strides is null
// or gives each level's row stride (0 for the default).
void ImgMipGenerate(uint8_t* const* bits, uint32_t format, const ImgDims& dims,
                    const int32_t* strides, uint32_t levelsProvided, uint32_t levelsRequested);
