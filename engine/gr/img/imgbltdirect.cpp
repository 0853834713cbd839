// Direct converters for frequent pairs of formats, which give exactly what
// the two passes through "ARGB 8888" give without the intermediate image,
// and the partial writes that replace only the alpha or only the colour of
// DXT blocks.

#include <cstring>

#include "engine/gr/img/imgblend.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/imgrtl.h"

extern const uint8_t g_imgBltDirectAnchor;
const uint8_t g_imgBltDirectAnchor = 0;

namespace {

// ---- Pixel sources ------------------------------------------------------

// "P 8" to "RGB 888": the palette entry without its alpha.
void P8ToRgb888(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t* sourcePalette, int32_t sourcePitch,
                const ImgDims* dims)
{
    uint32_t palette[256];
    memcpy(palette, sourcePalette, sizeof(palette));
    ImgBlendForEachRun<3, 1>(dest, destPitch, source, sourcePitch, dims,
                             [&](uint8_t* d, const uint8_t* s, uint32_t n) {
                                 for (uint32_t i = 0; i < n; ++i, d += 3)
                                     ImgConvStore<3>(d, palette[s[i]]);
                             });
}

// "L 8" to "RGB 565": the grey narrowed into each field.
void L8ToRgb565(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachRun<2, 1>(dest, destPitch, source, sourcePitch, dims,
                             [](uint8_t* d, const uint8_t* s, uint32_t n) {
                                 for (uint32_t i = 0; i < n; ++i, d += 2) {
                                     const uint32_t l5 = g_imgPrecTable[IMG_PREC_DN_5_8 + s[i]];
                                     const uint32_t l6 = g_imgPrecTable[IMG_PREC_DN_6_8 + s[i]];
                                     ImgConvStore<2>(d, (l5 << 11) | (l6 << 5) | l5);
                                 }
                             });
}

// "A 8" to "ARGB 4444": white with the alpha narrowed.
void A8ToArgb4444(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                  const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachRun<2, 1>(
        dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i, d += 2)
                ImgConvStore<2>(d, (g_imgPrecTable[IMG_PREC_DN_4_8 + s[i]] << 12) | 0xFFF);
        });
}

// ---- DXT sources --------------------------------------------------------

// "DXT1" into a pixel format: the block's four palette entries are narrowed
// once and the texels inside the rectangle take theirs by index.
template <uint32_t DEST, unsigned BYTES>
void Dxt1ToPixels(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                  const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    const ImgBlendCodec codec = ImgBlendFindCodec(DEST);
    ImgBlendForEachBlock(
        dest, 4 * int64_t(destPitch), 4 * BYTES, source, sourcePitch, 8, dims,
        [destPitch, &codec](uint8_t* d, const uint8_t* s, uint32_t columns, uint32_t rows) {
            // Texel i of a block with this index word has index i mod 4.
            uint32_t block[2], entries[16];
            memcpy(block, s, 8);
            const uint32_t indices = block[1];
            block[1] = 0xE4E4E4E4;
            ImgDxtDecodeBlock(entries, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            uint8_t narrowed[4 * BYTES];
            ImgBlendNarrowRun(codec, narrowed, nullptr, nullptr, entries, 4);
            for (uint32_t y = 0; y < rows && y < 4; ++y)
                for (uint32_t x = 0; x < columns && x < 4; ++x) {
                    const uint32_t index = (indices >> (2 * (4 * y + x))) & 3;
                    memcpy(d + int64_t(y) * destPitch + x * BYTES, narrowed + index * BYTES, BYTES);
                }
        });
}

// Any other source into a pixel format: both registered passes, tile by
// tile through a small "ARGB 8888" buffer (four rows, as a block source
// decodes them).
template <uint32_t DEST, uint32_t SOURCE>
void ThroughTile(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                 int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                 int32_t sourcePitch, const ImgDims* dims)
{
    const uint32_t TILE_X = IMG_BLEND_RUN / 4, TILE_Y = 4;
    const CImgConverter* widen = ImgBltFindConverter(GR_FORMAT_ARGB8888, SOURCE, 0);
    const CImgConverter* narrow = ImgBltFindConverter(DEST, GR_FORMAT_ARGB8888, 0);
    ASSERT(widen && narrow);
    ImgDims block;
    ImgFmtGetBlockSize(&block, SOURCE);
    const uint32_t sourceUnit = ImgFmtGetBitCount(SOURCE) * block.x * block.y / 8;
    const uint32_t destBytes = ImgFmtGetBitCount(DEST) / 8;
    uint32_t tile[TILE_X * TILE_Y];
    for (uint32_t y = 0; y < dims->y; y += TILE_Y)
        for (uint32_t x = 0; x < dims->x; x += TILE_X) {
            const ImgDims part = {dims->x - x < TILE_X ? dims->x - x : TILE_X,
                                  dims->y - y < TILE_Y ? dims->y - y : TILE_Y};
            uint8_t* t = reinterpret_cast<uint8_t*>(tile);
            widen->Convert(t, nullptr, nullptr, 4 * TILE_X,
                           source + int64_t(y / block.y) * sourcePitch + (x / block.x) * sourceUnit,
                           sourcePalette, sourcePitch, &part);
            narrow->Convert(dest + int64_t(y) * destPitch + x * destBytes, destPalette, destInverse,
                            destPitch, t, nullptr, 4 * TILE_X, &part);
        }
}

// "DXTA" to "DXT5": the alpha block as it is under a white colour block
// (colour0 0xFFFF, colour1 0xFFFE, every index 0).
void DxtaToDxt5(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachBlock(dest, destPitch, 16, source, sourcePitch, 8, dims,
                         [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                             const uint32_t white[2] = {0xFFFEFFFF, 0};
                             memcpy(d, s, 8);
                             memcpy(d + 8, white, 8);
                         });
}

// ---- Partial writes -----------------------------------------------------

// "ARGB 8888" alpha alone into "DXT3" or "DXT5": the source's alpha block
// over bytes 0-7; the colour block stays.
template <uint32_t ALPHA_ENC>
void ArgbAlphaIntoBlocks(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                         const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                         const ImgDims* dims)
{
    ImgBlendForEachBlock(
        dest, destPitch, 16, source, 4 * int64_t(sourcePitch), 16, dims,
        [sourcePitch](uint8_t* d, const uint8_t* s, uint32_t columns, uint32_t rows) {
            uint32_t px[16], words[4], count;
            ImgConvGatherBlock<4>(px, s, sourcePitch, columns, rows, ImgConvSame);
            // Only the alpha block is wanted: no colour fit.
            ImgDxtEncodeBlock(words, &count, px, ALPHA_ENC, IMG_DXT_COLOR_NONE);
            ASSERT(count == 2);
            memcpy(d, words, 8);
        });
}

// "ARGB 8888" into "DXT1" keeping the destination's colour (KEEP_RGB) or its
// alpha: each texel joins the kept part of the decoded destination texel and
// the other part of the source pixel; the block is coded again.
template <bool KEEP_RGB>
void ArgbPartIntoDxt1(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                      const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                      const ImgDims* dims)
{
    ImgBlendForEachBlock(
        dest, destPitch, 8, source, 4 * int64_t(sourcePitch), 16, dims,
        [sourcePitch](uint8_t* d, const uint8_t* s, uint32_t columns, uint32_t rows) {
            const uint32_t kept = KEEP_RGB ? 0x00FFFFFF : 0xFF000000;
            uint32_t block[2], px[16], words[4], count, last = 0;
            memcpy(block, d, 8);
            ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    // A position outside the rectangle repeats the texel made before it.
                    if (y < rows && x < columns)
                        last = (px[4 * y + x] & kept) |
                               (ImgConvLoad<4>(s + int64_t(y) * sourcePitch + 4 * x) & ~kept);
                    px[4 * y + x] = last;
                }
            ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            ASSERT(count == 2);
            memcpy(d, words, 8);
        });
}

// "DXTA" alpha into "DXT5": the 8 bytes as they are.
void DxtaAlphaIntoDxt5(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                       const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                       const ImgDims* dims)
{
    ImgBlendForEachBlock(dest, destPitch, 16, source, sourcePitch, 8, dims,
                         [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) { memcpy(d, s, 8); });
}

// "DXTA" alpha into "DXT3": each block goes through the "DXT5" to "DXT3"
// converter together with the destination's own colour block, which that
// converter carries over unchanged while it quantises the alpha to 4 bits.
void DxtaAlphaIntoDxt3(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                       const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                       const ImgDims* dims)
{
    const CImgConverter* toDxt3 = ImgBltFindConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0);
    ASSERT(toDxt3);
    ImgBlendForEachBlock(dest, destPitch, 16, source, sourcePitch, 8, dims,
                         [toDxt3](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
                             uint8_t joined[16];
                             memcpy(joined, s, 8);
                             memcpy(joined + 8, d + 8, 8);
                             const ImgDims one = {4, 4};
                             toDxt3->Convert(d, nullptr, nullptr, 16, joined, nullptr, 16, &one);
                         });
}

#define TL_DIRECT(name, dest, source, flags, proc)                                                 \
    const CImgConverterProc s_direct##name(dest, source, flags, proc)

TL_DIRECT(P8ToRgb888, GR_FORMAT_RGB888, GR_FORMAT_P8, 0, P8ToRgb888);
TL_DIRECT(L8ToRgb565, GR_FORMAT_RGB565, GR_FORMAT_L8, 0, L8ToRgb565);
TL_DIRECT(A8ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0, A8ToArgb4444);
TL_DIRECT(Dxt1ToRgb565, GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0, (Dxt1ToPixels<GR_FORMAT_RGB565, 2>));
TL_DIRECT(Dxt1ToL8, GR_FORMAT_L8, GR_FORMAT_DXT1, 0, (Dxt1ToPixels<GR_FORMAT_L8, 1>));
TL_DIRECT(Dxt1ToA8, GR_FORMAT_A8, GR_FORMAT_DXT1, 0, (Dxt1ToPixels<GR_FORMAT_A8, 1>));
TL_DIRECT(Dxt1ToArgb1555, GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0,
          (Dxt1ToPixels<GR_FORMAT_ARGB1555, 2>));
TL_DIRECT(Dxt2ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0,
          (ThroughTile<GR_FORMAT_ARGB4444, GR_FORMAT_DXT2>));
TL_DIRECT(Dxt3ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0,
          (ThroughTile<GR_FORMAT_ARGB4444, GR_FORMAT_DXT3>));
TL_DIRECT(Dxt4ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0,
          (ThroughTile<GR_FORMAT_ARGB4444, GR_FORMAT_DXT4>));
TL_DIRECT(Dxt5ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0,
          (ThroughTile<GR_FORMAT_ARGB4444, GR_FORMAT_DXT5>));
TL_DIRECT(DxtaToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0,
          (ThroughTile<GR_FORMAT_ARGB4444, GR_FORMAT_DXTA>));
TL_DIRECT(DxtlToRgb565, GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0,
          (ThroughTile<GR_FORMAT_RGB565, GR_FORMAT_DXTL>));
TL_DIRECT(DxtaToDxt5, GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, DxtaToDxt5);

TL_DIRECT(ArgbAlphaIntoDxt3, GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB,
          ArgbAlphaIntoBlocks<IMG_DXT_ALPHA_EXPLICIT>);
TL_DIRECT(ArgbAlphaIntoDxt5, GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB,
          ArgbAlphaIntoBlocks<IMG_DXT_ALPHA_INTERPOLATED>);
TL_DIRECT(ArgbAlphaIntoDxt1, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB,
          ArgbPartIntoDxt1<true>);
TL_DIRECT(ArgbColourIntoDxt1, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA,
          ArgbPartIntoDxt1<false>);
TL_DIRECT(DxtaAlphaIntoDxt5, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB,
          DxtaAlphaIntoDxt5);
TL_DIRECT(DxtaAlphaIntoDxt3, GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB,
          DxtaAlphaIntoDxt3);

#undef TL_DIRECT

} // namespace
