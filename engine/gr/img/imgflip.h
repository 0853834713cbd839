// Mirroring every level of an image in place, horizontally, vertically or
// both, for plain pixel formats and DXT blocks. Whole levels are flipped by
// routines registered by (key, flipX, flipY) before main: the key is the bit
// count of a plain format (8, 16, 24, 32) or the block kind of a DXT format
// (0 to 3).
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Block kinds: the parts a DXT block is made of.
const uint32_t IMG_FLIP_KIND_COLOR = 0;        // "DXT1": a colour block
const uint32_t IMG_FLIP_KIND_EXPLICIT = 1;     // "DXT2", "DXT3": explicit alpha, colour
const uint32_t IMG_FLIP_KIND_INTERPOLATED = 2; // "DXT4", "DXT5", "DXTL": interpolated alpha, colour
const uint32_t IMG_FLIP_KIND_ALPHA = 3;        // "DXTA": interpolated alpha alone
const uint32_t DXT_BLOCK_CX = 4;
const uint32_t DXT_BLOCK_CY = 4;

// One registration; the object links itself into the registry when
// constructed and unlinks itself when destroyed.
class CImgFlipper
{
  public:
    CImgFlipper(uint32_t key, uint32_t flipX, uint32_t flipY);
    virtual ~CImgFlipper();
    CImgFlipper(const CImgFlipper&) = delete;
    CImgFlipper& operator=(const CImgFlipper&) = delete;

    // Flips one level of dims pixels whose rows (rows of blocks) are stride
    // bytes apart. A block routine needs each flipped dimension to be a
    // multiple of 4.
    virtual void Flip(uint8_t* bits, const ImgDims& dims, uint32_t stride) const = 0;

    uint32_t m_key;
    uint32_t m_flipX;
    uint32_t m_flipY;
    CHashLink m_hashLink;
};

// The registered flipper, or null.
const CImgFlipper* ImgFlipFind(uint32_t key, uint32_t flipX, uint32_t flipY);

// Flips levels 0 to levelCount - 1 of an image (level n is max(1, width >>
// n) by max(1, height >> n) pixels, rows packed as image memory lays them
// out). Does nothing when neither flip is asked. A DXT level that is not a
// whole number of blocks in a flipped direction is flipped inside its block
// when it fits in one, else through "ARGB 8888" (and so coded again).
// "DXTN" cannot be flipped.
void ImgFlip(uint8_t* const* levels, uint32_t format, uint32_t width, uint32_t height,
             uint32_t levelCount, uint32_t flipX, uint32_t flipY);
