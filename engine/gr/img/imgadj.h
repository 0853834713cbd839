// Colour adjustment: one affine colour matrix (brightness, contrast,
// per-channel scale, hue, saturation and value, alone or combined) applied
// in place to every level of an image. The work per pixel format is done by
// adjusters registered by format before main; DXT1 to DXT5 change only the
// two endpoint colours of each block.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Row k gives output channel k from channels 0, 1 and 2 of a pixel (blue,
// green and red of the packed colour formats) on the scale 0 to 255:
// out(k) = m[k][0] c0 + m[k][1] c1 + m[k][2] c2 + m[k][3]. Alpha is never an
// input or an output.
struct ImgAdjMatrix
{
    float m[3][4];
};

// The same matrix in 16.16 fixed point, as the adjusters see it. The values
// are held in 64 bits, so that a coefficient beyond the 32-bit range keeps
// its size (up to 2^31 in float terms) and every sum is taken without
// overflow.
struct ImgAdjFixed
{
    int64_t m[3][4];
};

// The largest magnitude of a fixed-point value: with it, three products with
// 255 and an offset stay within 64 bits.
const int64_t IMG_ADJ_FIXED_LIMIT = int64_t(1) << 47;

// Building a matrix: each call appends one operation after what the matrix
// already does.
void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix);
// matrix becomes next x matrix: first the old matrix, then next.
void ImgAdjMatrixConcat(const ImgAdjMatrix* next, ImgAdjMatrix* matrix);
// v -> contrast (v - 128) + 128 + 256 brightness(k), channel by channel.
void ImgAdjMatrixBrightnessContrast3(float brightness0, float brightness1, float brightness2,
                                     float contrast, ImgAdjMatrix* matrix);
void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* matrix);
void ImgAdjMatrixScale(float scale0, float scale1, float scale2, ImgAdjMatrix* matrix);
// Turns the colour plane about the grey axis by hue (radians), scales it by
// saturation and the grey component by value.
void ImgAdjMatrixHsv(float hue, float saturation, float value, ImgAdjMatrix* matrix);

// Each float times 65,536, truncated toward zero (held within
// +-IMG_ADJ_FIXED_LIMIT; a value of no meaning counts as 0).
void ImgAdjMatrixToFixed(ImgAdjFixed* fixed, const ImgAdjMatrix* matrix);

// Applies the matrix to the first levels levels of an image (level table as
// image memory lays it out; dims of level 0). The format must carry colour
// or luminance, not be paletted, and have an adjuster.
void ImgAdjApply(uint8_t* const* levels, uint32_t format, const ImgDims& dims, uint32_t levelCount,
                 const ImgAdjMatrix* matrix);

// One registration; the object links itself into the registry by its format
// when constructed and unlinks itself when destroyed.
class CImgAdjuster
{
  public:
    explicit CImgAdjuster(uint32_t format);
    virtual ~CImgAdjuster();
    CImgAdjuster(const CImgAdjuster&) = delete;
    CImgAdjuster& operator=(const CImgAdjuster&) = delete;

    // Adjusts one level in place: dims.x x dims.y packed pixels, or the
    // level's blocks, row after row without gaps.
    virtual void Adjust(uint8_t* pixels, const ImgDims& dims, const ImgAdjFixed& matrix) const = 0;

    uint32_t m_format;
    CHashLink m_hashLink;
};

// The adjuster registered for a format, or null.
const CImgAdjuster* ImgAdjFind(uint32_t format);
