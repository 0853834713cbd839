// Unpacking one of two 7-bit masks carried in one alpha channel: the lower
// half of the range (0 to 127) or the upper (128 to 255), stretched to the
// full range in place, in every level of an "ARGB 8888" or "DXT5" texture.
// The operations are registered by (format, half) before main.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// One registration; low is 1 for the lower mask, 0 for the upper. The
// object links itself into the registry when constructed and unlinks itself
// when destroyed.
class CImgUnpack
{
  public:
    CImgUnpack(uint32_t format, uint32_t low);
    virtual ~CImgUnpack();
    CImgUnpack(const CImgUnpack&) = delete;
    CImgUnpack& operator=(const CImgUnpack&) = delete;

    // Rewrites the alpha of one level of dims in place.
    virtual void Unpack(uint8_t* bits, const ImgDims& dims) const = 0;

    uint32_t m_format;
    uint32_t m_low;
    CHashLink m_hashLink;
};

// The registered operation, or null.
const CImgUnpack* ImgUnpackFind(uint32_t format, uint32_t low);

// The new alpha of a: with low 1, 2a below 128 and 255 from 128 on; with
// low 0, 0 below 128 and 2(a - 128) from 128 on.
uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t low);

// Unpacks levels 0 to levelCount - 1 (level 0 of dims, each next level
// halved down to 1); R, G and B and the colour blocks never change.
void ImgUnpack(uint8_t* const* levels, uint32_t format, const ImgDims& dims, uint32_t levelCount,
               uint32_t low);
