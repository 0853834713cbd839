#include "engine/gr/img/imgblend.h"

#include <cstring>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

// The blit refers to this file's anchor; this file refers to the other files
// whose converters lay one image over another or write into blocks, so that
// a static library keeps them all.
extern const uint8_t g_imgBlendAnchor;
extern const uint8_t g_imgBltDirectAnchor;
extern const uint8_t g_imgBlendOverAnchor;
const uint8_t g_imgBlendAnchor = 0;

void ImgBlendCheckTables()
{
    for (uint32_t alpha = 0; alpha < 8; ++alpha)
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf);
            ASSERT(g_alphaBlendTable[0xf - alpha][value] ==
                   value - g_alphaBlendTable[alpha][value]);
        }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT(g_alphaExpandTable[alpha] == 0x11000000 * alpha);
}

uint32_t ImgBlendSaturatingSum(uint32_t a, uint32_t b)
{
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        sum |= (c > 255 ? 255 : c) << shift;
    }
    return sum;
}

ImgBlendCodec ImgBlendFindCodec(uint32_t format)
{
    ImgBlendCodec codec;
    codec.widen = ImgBltFindConverter(GR_FORMAT_ARGB8888, format, 0);
    codec.narrow = ImgBltFindConverter(format, GR_FORMAT_ARGB8888, 0);
    ASSERT(codec.widen);
    ASSERT(codec.narrow);
    return codec;
}

void ImgBlendWidenRun(const ImgBlendCodec& codec, uint32_t* argb, const uint8_t* pixels,
                      const uint32_t* palette, uint32_t count)
{
    const ImgDims dims = {count, 1};
    codec.widen->Convert(reinterpret_cast<uint8_t*>(argb), nullptr, nullptr, int32_t(4 * count),
                         pixels, palette, 0, &dims);
}

void ImgBlendNarrowRun(const ImgBlendCodec& codec, uint8_t* pixels, const uint32_t* palette,
                       const uint8_t* inverse, const uint32_t* argb, uint32_t count)
{
    const ImgDims dims = {count, 1};
    codec.narrow->Convert(pixels, palette, inverse, 0, reinterpret_cast<const uint8_t*>(argb),
                          nullptr, int32_t(4 * count), &dims);
}

void ImgBlendArgb8888(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                      const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                      const ImgDims* dims)
{
    ImgBlendForEachRun<4, 4>(dest, destPitch, source, sourcePitch, dims,
                             [](uint8_t* d, const uint8_t* s, uint32_t count) {
                                 for (uint32_t i = 0; i < count; ++i, d += 4, s += 4)
                                     ImgConvStore<4>(
                                         d, ImgBlendPixel(ImgConvLoad<4>(s), ImgConvLoad<4>(d)));
                             });
}

namespace {

[[gnu::used]] const void* const s_blendFiles[] = {&g_imgBltDirectAnchor, &g_imgBlendOverAnchor};

// Checks the tables once, during static initialisation.
struct CBlendTableCheck
{
    CBlendTableCheck() { ImgBlendCheckTables(); }
};
const CBlendTableCheck s_blendTableCheck;

// Blends of one format that widen both pixels, combine them and narrow the
// result back.
template <unsigned BYTES, class COMBINE>
void BlendWidened(uint32_t format, uint8_t* dest, const uint32_t* destPalette,
                  const uint8_t* destInverse, int32_t destPitch, const uint8_t* source,
                  const uint32_t* sourcePalette, int32_t sourcePitch, const ImgDims* dims,
                  COMBINE combine)
{
    const ImgBlendCodec codec = ImgBlendFindCodec(format);
    ImgBlendForEachRun<BYTES, BYTES>(
        dest, destPitch, source, sourcePitch, dims, [&](uint8_t* d, const uint8_t* s, uint32_t n) {
            uint32_t over[IMG_BLEND_RUN], under[IMG_BLEND_RUN];
            ImgBlendWidenRun(codec, over, s, sourcePalette, n);
            ImgBlendWidenRun(codec, under, d, destPalette, n);
            for (uint32_t i = 0; i < n; ++i)
                under[i] = combine(over[i], under[i]);
            ImgBlendNarrowRun(codec, d, destPalette, destInverse, under, n);
        });
}

// "ARGB 4444", "AL 88" (the blended grey's luminance is the grey itself) and
// "AL 44": the blend rule on the widened pixels.
template <uint32_t FORMAT, unsigned BYTES>
void BlendByRule(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                 const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    BlendWidened<BYTES>(FORMAT, dest, nullptr, nullptr, destPitch, source, nullptr, sourcePitch,
                        dims, ImgBlendPixel);
}

// Per-pixel blends of one byte or one 16-bit word.
template <unsigned BYTES, uint32_t (*BLEND)(uint32_t source, uint32_t dest)>
void BlendEach(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
               const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachRun<BYTES, BYTES>(
        dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i, d += BYTES, s += BYTES)
                ImgConvStore<BYTES>(d, BLEND(ImgConvLoad<BYTES>(s), ImgConvLoad<BYTES>(d)));
        });
}

// "ARGB 1555": a source pixel with its alpha bit replaces the destination.
uint32_t BlendArgb1555(uint32_t s, uint32_t d)
{
    return s & 0x8000 ? s : d;
}

// "AL 8": the source byte is its own weight; no maximum is taken.
uint32_t BlendAl8(uint32_t s, uint32_t d)
{
    const uint32_t w = ImgBlendWeight(s);
    return g_alphaBlendTable[w][s] + g_alphaBlendTable[15 - w][d];
}

// "A 8": the larger alpha.
uint32_t BlendA8(uint32_t s, uint32_t d)
{
    return s > d ? s : d;
}

// "P 8": the source colour where it is mostly opaque, else the destination's
// own colour, looked up again through the destination's inverse palette.
void BlendP8(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
             int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
             int32_t sourcePitch, const ImgDims* dims)
{
    BlendWidened<1>(
        GR_FORMAT_P8, dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch,
        dims, [](uint32_t over, uint32_t under) { return ImgArgbA(over) >= 128 ? over : under; });
}

// "DXT1" over "DXT1". A source texel is transparent only as index 3 of a
// three-colour block. Four-colour source blocks are copied and wholly
// transparent ones skipped; mixed blocks are decoded, merged and coded
// again. KEEP_ALPHA draws only the colour of the opaque source texels.
template <bool KEEP_ALPHA>
void BlendDxt1(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
               const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ImgBlendForEachBlock(
        dest, destPitch, 8, source, sourcePitch, 8, dims,
        [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
            uint32_t over[2], under[2];
            memcpy(over, s, 8);
            memcpy(under, d, 8);
            const bool opaque = ImgDxtIsFourColour(over[0]);
            if (!opaque && over[1] == 0xFFFFFFFF)
                return;
            if (opaque && !KEEP_ALPHA) {
                memcpy(d, over, 8);
                return;
            }
            uint32_t top[16], px[16], words[4], count;
            ImgDxtDecodeBlock(top, over, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            ImgDxtDecodeBlock(px, under, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (uint32_t i = 0; i < 16; ++i) {
                if (!ImgArgbA(top[i]))
                    continue;
                px[i] = KEEP_ALPHA ? (px[i] & 0xFF000000) | (top[i] & 0x00FFFFFF) : top[i];
            }
            ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            ASSERT(count == 2);
            memcpy(d, words, 8);
        });
}

#define TL_BLEND(name, format, flags, proc)                                                        \
    const CImgConverterProc s_blend##name(format, format, flags, proc)

TL_BLEND(Argb8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND, ImgBlendArgb8888);
TL_BLEND(Xrgb8888, GR_FORMAT_XRGB8888, GR_BLT_BLEND, ImgBlendArgb8888);
TL_BLEND(Argb4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND, (BlendByRule<GR_FORMAT_ARGB4444, 2>));
TL_BLEND(Argb1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND, (BlendEach<2, BlendArgb1555>));
TL_BLEND(Al88, GR_FORMAT_AL88, GR_BLT_BLEND, (BlendByRule<GR_FORMAT_AL88, 2>));
TL_BLEND(Al44, GR_FORMAT_AL44, GR_BLT_BLEND, (BlendByRule<GR_FORMAT_AL44, 1>));
TL_BLEND(Al8, GR_FORMAT_AL8, GR_BLT_BLEND, (BlendEach<1, BlendAl8>));
TL_BLEND(A8, GR_FORMAT_A8, GR_BLT_BLEND, (BlendEach<1, BlendA8>));
TL_BLEND(P8, GR_FORMAT_P8, GR_BLT_BLEND, BlendP8);
TL_BLEND(Dxt1, GR_FORMAT_DXT1, GR_BLT_BLEND, BlendDxt1<false>);
TL_BLEND(Dxt1KeepAlpha, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, BlendDxt1<true>);

#undef TL_BLEND

} // namespace
