// Row converters: same-format copies, every format to "ARGB 8888" and
// "ARGB 8888" to every format but "R 32F". They register themselves with the
// converter registry (imgblt.h); the helpers below are shared with the other
// converters of the library.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"

// Luminance of an 8-bit colour; a grey (v, v, v) gives v.
inline uint32_t ImgConvLuminance(uint32_t r, uint32_t g, uint32_t b)
{
    return (14443 * r + 46649 * g + 4701 * b) >> 16;
}

// An "ARGB 4444" value widened to "ARGB 8888", each nibble n to 17 n.
inline uint32_t ImgConvWidenArgb4444(uint32_t v)
{
    const uint32_t up = IMG_PREC_UP_8_4;
    return ImgArgbMake(g_imgPrecTable[up + (v >> 12)], g_imgPrecTable[up + ((v >> 8) & 0xF)],
                       g_imgPrecTable[up + ((v >> 4) & 0xF)], g_imgPrecTable[up + (v & 0xF)]);
}

// Loads and stores a pixel of 1 to 4 bytes, little-endian, at any alignment.
template <unsigned BYTES>
inline uint32_t ImgConvLoad(const uint8_t* p)
{
    uint32_t v = 0;
    memcpy(&v, p, BYTES);
    return v;
}

template <unsigned BYTES>
inline void ImgConvStore(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, BYTES);
}

// The 16 pixels of the 4 x 4 block at source (row by row), each widened to
// "ARGB 8888"; a position outside columns x rows repeats the pixel gathered
// just before it (the first position always lies inside).
template <unsigned BYTES, class WIDEN>
void ImgConvGatherBlock(uint32_t pixels[16], const uint8_t* source, int32_t sourcePitch,
                        uint32_t columns, uint32_t rows, WIDEN widen)
{
    uint32_t last = 0;
    for (uint32_t y = 0; y < 4; ++y) {
        const uint8_t* row = source + int64_t(y) * sourcePitch;
        for (uint32_t x = 0; x < 4; ++x) {
            if (y < rows && x < columns)
                last = widen(ImgConvLoad<BYTES>(row + BYTES * x));
            pixels[y * 4 + x] = last;
        }
    }
}

inline uint32_t ImgConvSame(uint32_t c)
{
    return c;
}

// Writes the texels of a decoded block that lie inside columns x rows.
void ImgConvScatterBlock(uint8_t* dest, int32_t destPitch, const uint32_t pixels[16],
                         uint32_t columns, uint32_t rows);
