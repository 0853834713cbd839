// Blending a source pixel over a destination pixel by the source's alpha:
// the 4-bit weight table and the blend rule shared by every blending
// converter of the image library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

// g_alphaBlendTable[a][v] is v weighted by a / 15: rows 0 to 7 are
// (v * a + 8) / 15, rows 8 to 15 are v less the entry of row 15 - a, so the
// entries of rows a and 15 - a always add up to v.
struct ImgAlphaBlendTable
{
    uint32_t m_rows[16][256];
    constexpr const uint32_t* operator[](uint32_t a) const { return m_rows[a]; }
};

constexpr ImgAlphaBlendTable ImgBlendBuildTable()
{
    ImgAlphaBlendTable t{};
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t v = 0; v < 256; ++v) {
            t.m_rows[a][v] = (v * a + 8) / 15;
            t.m_rows[15 - a][v] = v - t.m_rows[a][v];
        }
    return t;
}

// Built into the program as read-only data; checked against its rules
// before main.
inline constexpr ImgAlphaBlendTable g_alphaBlendTable = ImgBlendBuildTable();

// The start-up check of g_alphaBlendTable and g_alphaExpandTable.
void ImgBlendCheckTables();

// The 4-bit weight (0 to 15) that stands for an 8-bit source alpha.
inline uint32_t ImgBlendWeight(uint32_t alpha)
{
    return (15 * alpha + 128) / 255;
}

// The red, green and blue of c weighted by w / 15, as one 24-bit value.
inline uint32_t ImgBlendPart(uint32_t w, uint32_t c)
{
    const uint32_t* row = g_alphaBlendTable[w];
    return (row[ImgArgbR(c)] << 16) | (row[ImgArgbG(c)] << 8) | row[ImgArgbB(c)];
}

// The colour of source laid over dest with weight w, no alpha: the two
// parts of each channel add up to a value between the two inputs, so no
// channel carries into the next.
inline uint32_t ImgBlendColor(uint32_t w, uint32_t source, uint32_t dest)
{
    // Rows 0 and 15 of the table are 0 and the value itself.
    if (w == 0)
        return dest & 0x00FFFFFF;
    if (w == 15)
        return source & 0x00FFFFFF;
    return ImgBlendPart(w, source) + ImgBlendPart(15 - w, dest);
}

// The blend rule: colour by the source alpha's weight, alpha the larger of
// the two.
inline uint32_t ImgBlendPixel(uint32_t source, uint32_t dest)
{
    const uint32_t as = ImgArgbA(source), ad = ImgArgbA(dest);
    return ((as > ad ? as : ad) << 24) | ImgBlendColor(ImgBlendWeight(as), source, dest);
}

// Adds two 24-bit colours channel by channel, each channel capped at 255.
// Neither operand may carry bits above bit 23.
uint32_t ImgBlendSaturatingSum(uint32_t a, uint32_t b);

// The same-format blend of "ARGB 8888" (and "XRGB 8888", whose top byte
// stands for alpha): the blend rule per pixel. A converter routine (see
// CImgConverter::Convert).
void ImgBlendArgb8888(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                      int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                      int32_t sourcePitch, const ImgDims* dims);

// Pixels are widened and narrowed in runs of at most this many through the
// registered converters to and from "ARGB 8888", so that every blend sees a
// pixel exactly as the conversions of the blit do.
const uint32_t IMG_BLEND_RUN = 256;

// The registered conversions of one format to and from "ARGB 8888", found
// once for a whole rectangle.
struct ImgBlendCodec
{
    const CImgConverter* widen;
    const CImgConverter* narrow;
};
ImgBlendCodec ImgBlendFindCodec(uint32_t format);

// Widens count pixels (palette only for "P 8") into argb.
void ImgBlendWidenRun(const ImgBlendCodec& codec, uint32_t* argb, const uint8_t* pixels,
                      const uint32_t* palette, uint32_t count);
// Narrows count "ARGB 8888" pixels (palette and inverse only for "P 8").
void ImgBlendNarrowRun(const ImgBlendCodec& codec, uint8_t* pixels, const uint32_t* palette,
                       const uint8_t* inverse, const uint32_t* argb, uint32_t count);

// Calls f(dest, source, count) for the runs of every row of a rectangle of
// pixels: DEST_BYTES and SOURCE_BYTES a pixel, at most IMG_BLEND_RUN pixels a
// run.
template <unsigned DEST_BYTES, unsigned SOURCE_BYTES, class F>
void ImgBlendForEachRun(uint8_t* dest, int32_t destPitch, const uint8_t* source,
                        int32_t sourcePitch, const ImgDims* dims, F f)
{
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = dest + int64_t(y) * destPitch;
        const uint8_t* s = source + int64_t(y) * sourcePitch;
        for (uint32_t done = 0; done < dims->x;) {
            const uint32_t count = dims->x - done < IMG_BLEND_RUN ? dims->x - done : IMG_BLEND_RUN;
            f(d + size_t(done) * DEST_BYTES, s + size_t(done) * SOURCE_BYTES, count);
            done += count;
        }
    }
}

// Calls f(dest, source, columns, rows) for every 4 x 4 block of a rectangle:
// destStep and sourceStep bytes from one block of a row to the next,
// destRow and sourceRow bytes from one row of blocks to the next; columns
// and rows are what is left of the rectangle from the block on (more than 4
// where it goes on).
template <class F>
void ImgBlendForEachBlock(uint8_t* dest, int64_t destRow, uint32_t destStep, const uint8_t* source,
                          int64_t sourceRow, uint32_t sourceStep, const ImgDims* dims, F f)
{
    const uint32_t blockColumns = (dims->x + 3) / 4, blockRows = (dims->y + 3) / 4;
    for (uint32_t j = 0; j < blockRows; ++j)
        for (uint32_t i = 0; i < blockColumns; ++i)
            f(dest + j * destRow + size_t(i) * destStep,
              source + j * sourceRow + size_t(i) * sourceStep, dims->x - 4 * i, dims->y - 4 * j);
}
