// Blending converters that lay an image over one of another kind: "ARGB
// 8888" over packed formats and over DXT blocks, "ARGB 4444" over "DXT5",
// and DXT blocks over DXT blocks. Each blends by the blend rule of
// imgblend.h; DXT destinations are decoded and coded again block by block.

#include <cstring>

#include "engine/gr/img/imgblend.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

extern const uint8_t g_imgBlendOverAnchor;
const uint8_t g_imgBlendOverAnchor = 0;

namespace {

// ---- "ARGB 8888" over a packed format ------------------------------------

// The destination is widened, blended under the source and narrowed back,
// by the registered conversions of its format ("P 8" through its palette and
// inverse table).
template <uint32_t DEST, unsigned BYTES>
void ArgbOverPacked(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                    int32_t destPitch, const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                    const ImgDims* dims)
{
    const ImgBlendCodec codec = ImgBlendFindCodec(DEST);
    ImgBlendForEachRun<BYTES, 4>(
        dest, destPitch, source, sourcePitch, dims, [&](uint8_t* d, const uint8_t* s, uint32_t n) {
            uint32_t under[IMG_BLEND_RUN];
            ImgBlendWidenRun(codec, under, d, destPalette, n);
            for (uint32_t i = 0; i < n; ++i)
                under[i] = ImgBlendPixel(ImgConvLoad<4>(s + 4 * i), under[i]);
            ImgBlendNarrowRun(codec, d, destPalette, destInverse, under, n);
        });
}

// ---- DXT coding ------------------------------------------------------------

struct DxtCoding
{
    uint32_t alphaEnc;
    uint32_t colorEnc;
    uint32_t bytes;
};

// The coding of "DXT1" to "DXTL", by format.
constexpr DxtCoding DXT_CODING[] = {
    {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, 8},                  // DXT1
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, 16},     // DXT2
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, 16},             // DXT3
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, 16}, // DXT4
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, 16},         // DXT5
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, 8},           // DXTA
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED, 16},        // DXTL
};

constexpr DxtCoding Coding(uint32_t format)
{
    return DXT_CODING[format - GR_FORMAT_DXT1];
}

// Codes 16 texels with a format's coding and stores the words over the block.
template <uint32_t FORMAT>
void StoreBlock(uint8_t* d, uint32_t px[16])
{
    constexpr DxtCoding c = Coding(FORMAT);
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorEnc);
    if (FORMAT == GR_FORMAT_DXT1)
        ASSERT(count == 2);
    memcpy(d, words, 4 * count);
}

template <uint32_t FORMAT>
void LoadBlock(uint32_t px[16], const uint8_t* s, uint32_t colorEnc)
{
    constexpr DxtCoding c = Coding(FORMAT);
    uint32_t block[4];
    memcpy(block, s, c.bytes);
    ImgDxtDecodeBlock(px, block, c.alphaEnc, colorEnc);
}

// ---- Pixels over DXT blocks ----------------------------------------------

// Every destination block is decoded; the source pixels inside the rectangle
// are laid over its texels (KEEP_ALPHA keeps each texel's alpha) and the 16
// texels are coded again. Decoding makes premultiplied colour straight and
// coding premultiplies it again, so the blend always sees straight colour.
// A source of another format than "ARGB 8888" (SOURCE_BYTES a pixel) is
// widened row by row through its registered conversion, so each pixel is
// laid over exactly as after a pass through "ARGB 8888".
template <uint32_t DEST, bool KEEP_ALPHA, uint32_t SOURCE = GR_FORMAT_ARGB8888,
          unsigned SOURCE_BYTES = 4>
void PixelsOverDxt(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                   const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendCodec codec = {};
    if constexpr (SOURCE != GR_FORMAT_ARGB8888)
        codec = ImgBlendFindCodec(SOURCE);
    ImgBlendForEachBlock(
        dest, destPitch, Coding(DEST).bytes, source, 4 * int64_t(sourcePitch), 4 * SOURCE_BYTES,
        dims, [&](uint8_t* d, const uint8_t* s, uint32_t columns, uint32_t rows) {
            uint32_t px[16], row[4];
            LoadBlock<DEST>(px, d, Coding(DEST).colorEnc);
            const uint32_t width = columns < 4 ? columns : 4;
            for (uint32_t y = 0; y < rows && y < 4; ++y) {
                const uint8_t* pixels = s + int64_t(y) * sourcePitch;
                if constexpr (SOURCE == GR_FORMAT_ARGB8888)
                    memcpy(row, pixels, 4 * width);
                else
                    ImgBlendWidenRun(codec, row, pixels, nullptr, width);
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t& under = px[4 * y + x];
                    under = KEEP_ALPHA
                                ? (under & 0xFF000000) |
                                      ImgBlendColor(ImgBlendWeight(ImgArgbA(row[x])), row[x], under)
                                : ImgBlendPixel(row[x], under);
                }
            }
            StoreBlock<DEST>(d, px);
        });
}

// ---- DXT blocks over DXT blocks ------------------------------------------

enum BlockAlpha
{
    BLOCK_MIXED,
    BLOCK_OPAQUE,
    BLOCK_TRANSPARENT
};

// Whether a 16-byte block's alpha half is wholly opaque or wholly
// transparent, read from its words alone.
BlockAlpha ClassifyAlpha(const uint32_t alpha[2], bool interpolated)
{
    if (!interpolated) {
        if (alpha[0] == 0xFFFFFFFF && alpha[1] == 0xFFFFFFFF)
            return BLOCK_OPAQUE;
        return !alpha[0] && !alpha[1] ? BLOCK_TRANSPARENT : BLOCK_MIXED;
    }
    const uint32_t a0 = alpha[0] & 0xFF, a1 = (alpha[0] >> 8) & 0xFF;
    const uint64_t codes = (alpha[0] >> 16) | (uint64_t(alpha[1]) << 16);
    const uint64_t every7 = 0xFFFFFFFFFFFFull, every1 = 0x249249249249ull;
    if ((a0 == 255 && !codes) || (a1 >= a0 && codes == every7))
        return BLOCK_OPAQUE;
    if ((!a1 && codes == every1) || (!a0 && !codes))
        return BLOCK_TRANSPARENT;
    return BLOCK_MIXED;
}

// Lays a wholly opaque source block over the destination block without
// coding, where the words alone give the result; false where the texels
// must be blended.
template <uint32_t DEST, uint32_t FLAGS>
bool CopyOpaque(uint8_t* d, const uint32_t over[4])
{
    uint32_t under[4];
    memcpy(under, d, Coding(DEST).bytes);
    if (FLAGS & GR_BLT_PRESERVE_DEST_RGB) {
        memcpy(d, over, 8);
        return true;
    }
    if (DEST == GR_FORMAT_DXT1) {
        // A colour block in three-colour order would read as transparent at
        // index 3 in "DXT1"; such blocks are blended texel by texel.
        if (!ImgDxtIsFourColour(over[2]))
            return false;
        if ((FLAGS & GR_BLT_PRESERVE_DEST_ALPHA) && !ImgDxtIsFourColour(under[0]))
            return false;
        memcpy(d, over + 2, 8);
        return true;
    }
    if (!(FLAGS & GR_BLT_PRESERVE_DEST_ALPHA)) {
        memcpy(d, over, 16);
        return true;
    }
    // Premultiplied colour holds the alpha it was stored with, so the
    // source's colour block fits a premultiplied destination only where the
    // destination is opaque too.
    if (Coding(DEST).colorEnc == IMG_DXT_COLOR_PREMULTIPLIED &&
        ClassifyAlpha(under, Coding(DEST).alphaEnc == IMG_DXT_ALPHA_INTERPOLATED) != BLOCK_OPAQUE)
        return false;
    memcpy(d + 8, over + 2, 8);
    return true;
}

// One source texel over one destination texel (straight colour; the
// source's colour is premultiplied when its format is).
template <uint32_t SOURCE, uint32_t FLAGS>
uint32_t BlendTexel(uint32_t over, uint32_t under)
{
    const uint32_t as = ImgArgbA(over), ad = ImgArgbA(under);
    const uint32_t maxAlpha = as > ad ? as : ad;
    if (FLAGS & GR_BLT_PRESERVE_DEST_RGB)
        return (maxAlpha << 24) | (under & 0x00FFFFFF);
    // An explicit 4-bit alpha n widens to 17 n, whose weight is n again.
    const uint32_t w = ImgBlendWeight(as);
    const uint32_t overPart = Coding(SOURCE).colorEnc == IMG_DXT_COLOR_PREMULTIPLIED
                                  ? over & 0x00FFFFFF
                                  : ImgBlendPart(w, over);
    const uint32_t colour = ImgBlendSaturatingSum(overPart, ImgBlendPart(15 - w, under));
    return ((FLAGS & GR_BLT_PRESERVE_DEST_ALPHA ? ad : maxAlpha) << 24) | colour;
}

template <uint32_t DEST, uint32_t SOURCE, uint32_t FLAGS>
void DxtOverDxt(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachBlock(
        dest, destPitch, Coding(DEST).bytes, source, sourcePitch, 16, dims,
        [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
            uint32_t over[4];
            memcpy(over, s, 16);
            const BlockAlpha kind =
                ClassifyAlpha(over, Coding(SOURCE).alphaEnc == IMG_DXT_ALPHA_INTERPOLATED);
            if (kind == BLOCK_TRANSPARENT)
                return;
            if (kind == BLOCK_OPAQUE && CopyOpaque<DEST, FLAGS>(d, over))
                return;
            uint32_t top[16], px[16];
            ImgDxtDecodeBlock(top, over, Coding(SOURCE).alphaEnc, IMG_DXT_COLOR_PLAIN);
            LoadBlock<DEST>(px, d, Coding(DEST).colorEnc);
            for (uint32_t i = 0; i < 16; ++i)
                px[i] = BlendTexel<SOURCE, FLAGS>(top[i], px[i]);
            StoreBlock<DEST>(d, px);
        });
}

const uint32_t BLEND = GR_BLT_BLEND;
const uint32_t BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
const uint32_t BLEND_KEEP_RGB = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

#define TL_OVER(name, dest, source, flags, proc)                                                   \
    const CImgConverterProc s_over##name(dest, source, flags, proc)

TL_OVER(Xrgb8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, BLEND, ImgBlendArgb8888);
TL_OVER(Argb4444, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, BLEND,
        (ArgbOverPacked<GR_FORMAT_ARGB4444, 2>));
TL_OVER(Argb1555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, BLEND,
        (ArgbOverPacked<GR_FORMAT_ARGB1555, 2>));
TL_OVER(Rgb888, GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_RGB888, 3>));
TL_OVER(Rgb565, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_RGB565, 2>));
TL_OVER(Rgb555, GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_RGB555, 2>));
TL_OVER(Al88, GR_FORMAT_AL88, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_AL88, 2>));
TL_OVER(Al44, GR_FORMAT_AL44, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_AL44, 1>));
TL_OVER(Al8, GR_FORMAT_AL8, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_AL8, 1>));
TL_OVER(L8, GR_FORMAT_L8, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_L8, 1>));
TL_OVER(A8, GR_FORMAT_A8, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_A8, 1>));
TL_OVER(P8, GR_FORMAT_P8, GR_FORMAT_ARGB8888, BLEND, (ArgbOverPacked<GR_FORMAT_P8, 1>));

#define TL_OVER_DXT(name, dest)                                                                    \
    TL_OVER(name, dest, GR_FORMAT_ARGB8888, BLEND, (PixelsOverDxt<dest, false>));                  \
    TL_OVER(name##KeepAlpha, dest, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA,                           \
            (PixelsOverDxt<dest, true>))

TL_OVER_DXT(Dxt1, GR_FORMAT_DXT1);
TL_OVER_DXT(Dxt2, GR_FORMAT_DXT2);
TL_OVER_DXT(Dxt3, GR_FORMAT_DXT3);
TL_OVER_DXT(Dxt4, GR_FORMAT_DXT4);
TL_OVER_DXT(Dxt5, GR_FORMAT_DXT5);
TL_OVER_DXT(Dxta, GR_FORMAT_DXTA);
TL_OVER_DXT(Dxtl, GR_FORMAT_DXTL);

// "ARGB 4444" over "DXT5", each nibble widened to 17 times itself.
TL_OVER(Argb4444OverDxt5, GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND,
        (PixelsOverDxt<GR_FORMAT_DXT5, false, GR_FORMAT_ARGB4444, 2>));

#define TL_DXT_OVER(name, dest, source, flags)                                                     \
    TL_OVER(name, dest, source, flags, (DxtOverDxt<dest, source, flags>))

TL_DXT_OVER(Dxt2OverDxt2, GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND);
TL_DXT_OVER(Dxt2OverDxt2KeepAlpha, GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA);
TL_DXT_OVER(Dxt3OverDxt3, GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND);
TL_DXT_OVER(Dxt3OverDxt3KeepAlpha, GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_KEEP_ALPHA);
TL_DXT_OVER(Dxt4OverDxt4, GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND);
TL_DXT_OVER(Dxt4OverDxt4KeepAlpha, GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_KEEP_ALPHA);
TL_DXT_OVER(Dxt5OverDxt5, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND);
TL_DXT_OVER(Dxt5OverDxt5KeepAlpha, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA);
TL_DXT_OVER(Dxt5OverDxt5KeepRgb, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_RGB);
TL_DXT_OVER(Dxt2OverDxt3, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND);
TL_DXT_OVER(Dxt2OverDxt3KeepAlpha, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA);
TL_DXT_OVER(Dxt2OverDxt1, GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND);
TL_DXT_OVER(Dxt3OverDxt1, GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND);
TL_DXT_OVER(Dxt5OverDxt1KeepAlpha, GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA);

#undef TL_DXT_OVER
#undef TL_OVER_DXT
#undef TL_OVER

} // namespace
