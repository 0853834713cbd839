/*
 * Copies images within one pixel format and converts them between "ARGB 8888" and the other
 * formats. Static CImgConverterProc objects at the end tie each destination format, source format
 * and flag value to a function, and those functions share one signature. Each entry either keeps
 * the format or has "ARGB 8888" on one side, so two other formats have no direct entry here.
 * Per-pixel conversions run a widening or narrowing function through ForEachPixel; block formats
 * go through 4 x 4 pixel arrays and the DXT coder. The entries exist only once this file's static
 * objects are constructed, an order C++ leaves open relative to other source files.
 */
#include "engine/gr/img/imgconv.h"

#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/imgrtl.h"

// A namespace-scope const has internal linkage by default; declaring it extern first gives it
// external linkage, so other source files can refer to it.
extern const uint8_t g_imgConvAnchor;
const uint8_t g_imgConvAnchor = 0;

namespace {

// The six helpers below index g_imgPrecTable without a range check. The Up ones need a field
// already masked to its width (Up4 takes 0 to 15, Up5 0 to 31, Up6 0 to 63), the Dn ones a value
// from 0 to 255; anything larger would read another section of the table or past it.
inline uint32_t Up4(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_UP_8_4 + v];
}
inline uint32_t Up5(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_UP_8_5 + v];
}
inline uint32_t Up6(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_UP_8_6 + v];
}
inline uint32_t Dn4(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_DN_4_8 + v];
}
inline uint32_t Dn5(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_DN_5_8 + v];
}
inline uint32_t Dn6(uint32_t v)
{
    return g_imgPrecTable[IMG_PREC_DN_6_8 + v];
}

// The multiplication repeats l in the three colour bytes: l = 0x80 gives 0x808080. It needs l to
// be at most 255, or the carry would spill into the next byte and finally into alpha.
inline uint32_t Grey(uint32_t a, uint32_t l)
{
    return (a << 24) | (l * 0x010101u);
}

// ---- Same-format copies -------------------------------------------------

// Moves rows of rowBytes; one move when both images are packed tightly.
void CopyRows(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
              uint32_t rows, uint32_t rowBytes)
{
    if (!rows || !rowBytes)
        return;
    // Both pitches must match, since bytes between rows of either image would otherwise be moved
    // along with the pixels. The count is widened to size_t before the product so that it does not
    // wrap at 32 bits.
    if (destPitch == int32_t(rowBytes) && sourcePitch == int32_t(rowBytes)) {
        MemCopy(dest, source, size_t(rows) * rowBytes);
        return;
    }
    // The row number is made signed and 64 bits wide before the product. Multiplied as uint32_t, a
    // negative pitch would turn into a huge positive offset; this way an image may also be stored
    // bottom-up, with the pointer at its first row.
    for (uint32_t y = 0; y < rows; ++y)
        MemCopy(dest + int64_t(y) * destPitch, source + int64_t(y) * sourcePitch, rowBytes);
}

// The unnamed parameters only keep the signature that the converter table expects. BYTES is the
// size of a pixel, and values are moved without being interpreted.
template <unsigned BYTES>
void CopyPixels(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    CopyRows(dest, destPitch, source, sourcePitch, dims->y, dims->x * BYTES);
}

// Here a pitch is the distance between rows of blocks, not rows of pixels. Partial blocks count as
// whole ones: a 5 x 5 image with 8-byte blocks copies 2 rows of 8 * 8 / 4 = 16 bytes.
template <unsigned BLOCK_BYTES>
void CopyBlocks(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    CopyRows(dest, destPitch, source, sourcePitch, (dims->y + 3) / 4,
             ((dims->x + 3) & ~3u) * BLOCK_BYTES / 4);
}

// ---- Per-pixel conversions ----------------------------------------------

template <unsigned DB, unsigned SB, class F>
inline void ForEachPixel(uint8_t* dest, int32_t destPitch, const uint8_t* source,
                         int32_t sourcePitch, const ImgDims* dims, F f)
{
    // DB and SB are the bytes of a destination and a source pixel. Each row's address is worked
    // out afresh from its number, so padding after the last pixel is neither read nor written. f
    // receives the packed source value and returns the packed destination value.
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = dest + int64_t(y) * destPitch;
        const uint8_t* s = source + int64_t(y) * sourcePitch;
        for (uint32_t x = 0; x < dims->x; ++x, d += DB, s += SB)
            ImgConvStore<DB>(d, f(ImgConvLoad<SB>(s)));
    }
}

// Widening of a packed value to "ARGB 8888".
uint32_t WidenXrgb8888(uint32_t v)
{
    // The top byte of the source carries no alpha, so whatever it holds is overwritten with 255.
    return v | 0xFF000000;
}
// The one alpha bit becomes 0 or 255. Masking after the shift keeps it out of red's table index:
// 0xFC00 gives alpha 255 and (0xFC00 >> 10) & 0x1F = 31 for red.
uint32_t WidenArgb1555(uint32_t v)
{
    return ImgArgbMake(v & 0x8000 ? 255 : 0, Up5((v >> 10) & 0x1F), Up5((v >> 5) & 0x1F),
                       Up5(v & 0x1F));
}
uint32_t WidenRgb888(uint32_t v)
{
    return v | 0xFF000000;
}
// Red is shifted without a mask, so v must have nothing above bit 15. For example 0xF81F splits
// into red 31, green 0 and blue 31.
uint32_t WidenRgb565(uint32_t v)
{
    return ImgArgbMake(255, Up5(v >> 11), Up6((v >> 5) & 0x3F), Up5(v & 0x1F));
}
// Bit 15 is ignored and the result is opaque, unlike WidenArgb1555.
uint32_t WidenRgb555(uint32_t v)
{
    return ImgArgbMake(255, Up5((v >> 10) & 0x1F), Up5((v >> 5) & 0x1F), Up5(v & 0x1F));
}
// The pixel arrives as the bit pattern of a float and leaves as an opaque grey. memcpy
// reinterprets the bits without breaking the aliasing rules.
uint32_t WidenR32f(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    // Values outside 0.0 to 1.0 (and NaN) are clamped, never an assertion.
    uint32_t v;
    // The test is negated on purpose: comparisons with NaN are false, so NaN ends up here with
    // zero and the negative values. Written as value <= 0.0f it would fall through to the
    // conversion to an integer.
    if (!(value > 0.0f))
        v = 0;
    else if (value >= 1.0f)
        v = 255;
    else
        v = MathFloorToUnsigned(value * 255.0f) & 0xFF;
    return Grey(255, v);
}
// Alpha is the high byte and luminance the low one: 0x80FF becomes 0x80FFFFFF.
uint32_t WidenAl88(uint32_t v)
{
    return Grey(v >> 8, v & 0xFF);
}
uint32_t WidenAl44(uint32_t v)
{
    return Grey(Up4(v >> 4), Up4(v & 0xF));
}
// The single byte serves as both alpha and grey: 0x40 becomes 0x40404040.
uint32_t WidenAl8(uint32_t v)
{
    return Grey(v, v);
}
uint32_t WidenL8(uint32_t v)
{
    return Grey(255, v);
}
// The colour is white, so only alpha carries information: 0x40 becomes 0x40FFFFFF.
uint32_t WidenA8(uint32_t v)
{
    return (v << 24) | 0x00FFFFFF;
}
// The two components are signed bytes; adding 128 modulo 256 moves -128..127 to 0..255. The low
// byte goes to red and the high one to green: 0x7F80 gives red 0 and green 255, while 0 gives 128
// in both. Blue is fixed at 255. NarrowVu88 undoes this.
uint32_t WidenVu88(uint32_t v)
{
    return ImgArgbMake(255, ((v & 0xFF) + 128) & 0xFF, ((v >> 8) + 128) & 0xFF, 255);
}

// The widening function is a template argument, so each format gets its own function with the
// common signature and no call through a pointer per pixel is required.
template <unsigned SB, uint32_t (*WIDEN)(uint32_t)>
void WidenToArgb(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                 const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ForEachPixel<4, SB>(dest, destPitch, source, sourcePitch, dims, WIDEN);
}

void WidenP8(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
             const uint8_t* source, const uint32_t* sourcePalette, int32_t sourcePitch,
             const ImgDims* dims)
{
    // All IMG_PAL_ENTRIES colours are read, whichever indices the image uses, so sourcePalette
    // must point to a full palette. With a local copy, writes through dest cannot change the
    // colours during the loop.
    uint32_t palette[IMG_PAL_ENTRIES];
    MemCopy(palette, sourcePalette, sizeof(palette));
    ForEachPixel<4, 1>(dest, destPitch, source, sourcePitch, dims,
                       [&](uint32_t i) { return palette[i]; });
}

// Narrowing of an "ARGB 8888" value.
uint32_t NarrowXrgb8888(uint32_t c)
{
    // Alpha stays in the unused top byte; WidenXrgb8888 overwrites it on the way back.
    return c;
}
uint32_t NarrowArgb4444(uint32_t c)
{
    return (Dn4(ImgArgbA(c)) << 12) | (Dn4(ImgArgbR(c)) << 8) | (Dn4(ImgArgbG(c)) << 4) |
           Dn4(ImgArgbB(c));
}
// Bit 31, the top bit of alpha, lands in bit 15, so alpha 127 becomes 0 and alpha 128 becomes 1.
uint32_t NarrowArgb1555(uint32_t c)
{
    return ((c >> 16) & 0x8000) | (Dn5(ImgArgbR(c)) << 10) | (Dn5(ImgArgbG(c)) << 5) |
           Dn5(ImgArgbB(c));
}
uint32_t NarrowRgb888(uint32_t c)
{
    return c & 0xFFFFFF;
}
// NarrowP8 also uses this value as an index into the inverse palette, so the bit layout here must
// agree with the way that table is built.
uint32_t NarrowRgb565(uint32_t c)
{
    return (Dn5(ImgArgbR(c)) << 11) | (Dn6(ImgArgbG(c)) << 5) | Dn5(ImgArgbB(c));
}
uint32_t NarrowRgb555(uint32_t c)
{
    return (Dn5(ImgArgbR(c)) << 10) | (Dn5(ImgArgbG(c)) << 5) | Dn5(ImgArgbB(c));
}
// Luminance is taken from the colour alone; it is not scaled by alpha.
uint32_t NarrowAl88(uint32_t c)
{
    return (ImgArgbA(c) << 8) | ImgConvLuminance(ImgArgbR(c), ImgArgbG(c), ImgArgbB(c));
}
uint32_t NarrowAl44(uint32_t c)
{
    return (Dn4(ImgArgbA(c)) << 4) | Dn4(ImgConvLuminance(ImgArgbR(c), ImgArgbG(c), ImgArgbB(c)));
}
uint32_t NarrowL8(uint32_t c)
{
    return ImgConvLuminance(ImgArgbR(c), ImgArgbG(c), ImgArgbB(c));
}
uint32_t NarrowA8(uint32_t c)
{
    return ImgArgbA(c);
}
// The subtraction may wrap below zero, and the mask then leaves the right two's complement byte: 0
// becomes 0x80 (-128), 128 becomes 0 and 255 becomes 0x7F. Blue and alpha are dropped.
uint32_t NarrowVu88(uint32_t c)
{
    return ((ImgArgbR(c) - 128) & 0xFF) | (((ImgArgbG(c) - 128) & 0xFF) << 8);
}

template <unsigned DB, uint32_t (*NARROW)(uint32_t)>
void NarrowFromArgb(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                    const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                    const ImgDims* dims)
{
    ForEachPixel<DB, 4>(dest, destPitch, source, sourcePitch, dims, NARROW);
}

// Finds the palette index by table lookup instead of a search. destInverse needs an entry for each
// "RGB 565" value and one at IMG_PAL_INVERSE_TRANSPARENT, which stands for pixels with alpha below
// 128 whatever their colour. Colours that share a 565 value get the same index.
void NarrowP8(uint8_t* dest, const uint32_t*, const uint8_t* destInverse, int32_t destPitch,
              const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    ForEachPixel<1, 4>(dest, destPitch, source, sourcePitch, dims, [&](uint32_t c) {
        return uint32_t(
            destInverse[ImgArgbA(c) >= 128 ? NarrowRgb565(c) : IMG_PAL_INVERSE_TRANSPARENT]);
    });
}

// ---- DXT blocks ---------------------------------------------------------

struct ImgconvDxtCoding
{
    // The two modes are handed to the DXT block coder; blockBytes is the stored size of one 4 x 4
    // block.
    uint32_t alphaEnc, colorEnc, blockBytes;
};

// How each block format is decoded and encoded.
ImgconvDxtCoding ImgconvCoding(uint32_t format)
{
    switch (format) {
        case GR_FORMAT_DXT1:
            return {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, 8};
        case GR_FORMAT_DXT2:
            return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, 16};
        case GR_FORMAT_DXT3:
            return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, 16};
        case GR_FORMAT_DXT4:
            return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, 16};
        case GR_FORMAT_DXT5:
        // "DXTN" is stored just as "DXT5" is; what differs is the channel swap that DecodeToArgb
        // and EncodeFromArgb make around the coder.
        case GR_FORMAT_DXTN:
            return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, 16};
        case GR_FORMAT_DXTA:
            return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, 8};
        case GR_FORMAT_DXTL:
            return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED, 16};
            DEFAULT_FATAL(format);
    }
}

// One row of blocks in the source yields up to four rows of pixels, hence the factor 4 on the
// destination side only. A 5 x 5 image takes 2 x 2 blocks, and the last one supplies a single
// pixel.
template <uint32_t FORMAT>
void DecodeToArgb(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                  const uint8_t* source, const uint32_t*, int32_t sourcePitch, const ImgDims* dims)
{
    const ImgconvDxtCoding c = ImgconvCoding(FORMAT);
    for (uint32_t by = 0; by * 4 < dims->y; ++by) {
        const uint8_t* s = source + int64_t(by) * sourcePitch;
        uint8_t* d = dest + int64_t(by) * 4 * destPitch;
        const uint32_t rows = dims->y - by * 4;
        for (uint32_t bx = 0; bx * 4 < dims->x; ++bx, s += c.blockBytes, d += 16) {
            // block has room for 16 bytes; formats with 8-byte blocks fill only the first two
            // words. Copying into it also means that the source needs no alignment.
            uint32_t block[4], px[16];
            memcpy(block, s, c.blockBytes);
            ImgDxtDecodeBlock(px, block, c.alphaEnc, c.colorEnc);
            for (uint32_t& p : px) {
                // "DXTA" has no colour, so it is made white, as WidenA8 does. "DXTN" keeps its red
                // in alpha: it is moved back and alpha made opaque, so 0x40802010 becomes
                // 0xFF402010.
                if (FORMAT == GR_FORMAT_DXTA)
                    p |= 0x00FFFFFF;
                else if (FORMAT == GR_FORMAT_DXTN)
                    p = 0xFF000000 | (ImgArgbA(p) << 16) | (p & 0xFFFF);
            }
            // The counts are what is left of the image and may exceed 4; ImgConvScatterBlock
            // limits them.
            ImgConvScatterBlock(d, destPitch, px, dims->x - bx * 4, rows);
        }
    }
}

// The mirror of DecodeToArgb: here the source advances four rows for each row of blocks, and the
// destination pitch spans one row of blocks.
template <uint32_t FORMAT>
void EncodeFromArgb(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                    const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                    const ImgDims* dims)
{
    const ImgconvDxtCoding c = ImgconvCoding(FORMAT);
    for (uint32_t by = 0; by * 4 < dims->y; ++by) {
        const uint8_t* s = source + int64_t(by) * 4 * sourcePitch;
        uint8_t* d = dest + int64_t(by) * destPitch;
        const uint32_t rows = dims->y - by * 4;
        for (uint32_t bx = 0; bx * 4 < dims->x; ++bx, s += 16) {
            uint32_t px[16], words[4], count;
            ImgConvGatherBlock<4>(px, s, sourcePitch, dims->x - bx * 4, rows, ImgConvSame);
            // This must match the swap in DecodeToArgb: 0xFF402010 becomes 0x40802010. The
            // source's own alpha is lost.
            if (FORMAT == GR_FORMAT_DXTN) {
                // Alpha carries red; red is set to the middle value.
                for (uint32_t& p : px)
                    p = (ImgArgbR(p) << 24) | 0x800000 | (p & 0xFFFF);
            }
            // The encoder reports the size of the block in 32-bit words, and d advances by that,
            // not by c.blockBytes. The two have to agree, or the blocks would not lie where
            // DecodeToArgb looks for them.
            ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorEnc);
            memcpy(d, words, count * 4);
            d += count * 4;
        }
    }
}

// ---- Partial writes -----------------------------------------------------

// "ARGB 8888" into "ARGB 8888" taking only the source's alpha (the
// destination's colour kept) or only its colour (the destination's alpha
// kept): a mask written into a picture's alpha.
template <uint32_t TAKEN>
void ArgbPartIntoArgb(uint8_t* dest, const uint32_t*, const uint8_t*, int32_t destPitch,
                      const uint8_t* source, const uint32_t*, int32_t sourcePitch,
                      const ImgDims* dims)
{
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = dest + int64_t(y) * destPitch;
        const uint8_t* s = source + int64_t(y) * sourcePitch;
        // The destination is read as well as written, so it must already hold valid pixels. With
        // TAKEN 0xFF000000, source 0xAABBCCDD over 0x11223344 leaves 0xAA223344.
        for (uint32_t x = 0; x < dims->x; ++x, d += 4, s += 4)
            ImgConvStore<4>(d, (ImgConvLoad<4>(d) & ~TAKEN) | (ImgConvLoad<4>(s) & TAKEN));
    }
}

// ---- Registrations ------------------------------------------------------

#define TL_CONVERTER(name, dest, source, flags, proc)                                              \
    const CImgConverterProc s_conv##name(dest, source, flags, proc)

// The destination format comes first, then the source. One pair of formats may appear several
// times with different flags, so the flags are part of what tells entries apart.
TL_CONVERTER(CopyArgb8888, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, CopyPixels<4>);
// The flag names the part to keep while the mask names the part to take, so they are
// complementary: keeping the destination's RGB means taking alpha.
TL_CONVERTER(AlphaIntoArgb8888, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB,
             ArgbPartIntoArgb<0xFF000000u>);
TL_CONVERTER(ColourIntoArgb8888, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888,
             GR_BLT_PRESERVE_DEST_ALPHA, ArgbPartIntoArgb<0x00FFFFFFu>);
TL_CONVERTER(CopyXrgb8888, GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 0, CopyPixels<4>);
// The floats are copied bit for bit; the clamping to 0.0 to 1.0 happens only in WidenR32f.
TL_CONVERTER(CopyR32f, GR_FORMAT_R32F, GR_FORMAT_R32F, 0, CopyPixels<4>);
TL_CONVERTER(CopyArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, 0, CopyPixels<2>);
TL_CONVERTER(CopyArgb1555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0, CopyPixels<2>);
TL_CONVERTER(CopyRgb565, GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0, CopyPixels<2>);
TL_CONVERTER(CopyRgb555, GR_FORMAT_RGB555, GR_FORMAT_RGB555, 0, CopyPixels<2>);
TL_CONVERTER(CopyAl88, GR_FORMAT_AL88, GR_FORMAT_AL88, 0, CopyPixels<2>);
TL_CONVERTER(CopyVu88, GR_FORMAT_VU88, GR_FORMAT_VU88, 0, CopyPixels<2>);
// The entries with GR_BLT_BLEND use the same functions as the plain copies: the source replaces
// the destination, with no mixing.
TL_CONVERTER(BlendRgb565, GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_BLEND, CopyPixels<2>);
TL_CONVERTER(BlendRgb555, GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_BLEND, CopyPixels<2>);
TL_CONVERTER(BlendVu88, GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_BLEND, CopyPixels<2>);
TL_CONVERTER(CopyRgb888, GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0, CopyPixels<3>);
TL_CONVERTER(BlendRgb888, GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_BLEND, CopyPixels<3>);
TL_CONVERTER(CopyAl44, GR_FORMAT_AL44, GR_FORMAT_AL44, 0, CopyPixels<1>);
TL_CONVERTER(CopyAl8, GR_FORMAT_AL8, GR_FORMAT_AL8, 0, CopyPixels<1>);
TL_CONVERTER(CopyL8, GR_FORMAT_L8, GR_FORMAT_L8, 0, CopyPixels<1>);
TL_CONVERTER(CopyA8, GR_FORMAT_A8, GR_FORMAT_A8, 0, CopyPixels<1>);
// Only the indices are copied. Neither palette is consulted, so the result shows the same colours
// only under an equal palette.
TL_CONVERTER(CopyP8, GR_FORMAT_P8, GR_FORMAT_P8, 0, CopyPixels<1>);
TL_CONVERTER(BlendL8, GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_BLEND, CopyPixels<1>);
// The argument of CopyBlocks must equal blockBytes in ImgconvCoding: 8 for "DXT1" and "DXTA", 16
// for the rest.
TL_CONVERTER(CopyDxt1, GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0, CopyBlocks<8>);
TL_CONVERTER(CopyDxta, GR_FORMAT_DXTA, GR_FORMAT_DXTA, 0, CopyBlocks<8>);
TL_CONVERTER(BlendDxta, GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND, CopyBlocks<8>);
TL_CONVERTER(CopyDxt2, GR_FORMAT_DXT2, GR_FORMAT_DXT2, 0, CopyBlocks<16>);
TL_CONVERTER(CopyDxt3, GR_FORMAT_DXT3, GR_FORMAT_DXT3, 0, CopyBlocks<16>);
TL_CONVERTER(CopyDxt4, GR_FORMAT_DXT4, GR_FORMAT_DXT4, 0, CopyBlocks<16>);
TL_CONVERTER(CopyDxt5, GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0, CopyBlocks<16>);
TL_CONVERTER(CopyDxtl, GR_FORMAT_DXTL, GR_FORMAT_DXTL, 0, CopyBlocks<16>);
TL_CONVERTER(CopyDxtn, GR_FORMAT_DXTN, GR_FORMAT_DXTN, 0, CopyBlocks<16>);
TL_CONVERTER(BlendDxtl, GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND, CopyBlocks<16>);

// The extra parentheses are needed because the preprocessor would otherwise split the template
// arguments at their comma and see too many macro arguments.
TL_CONVERTER(FromXrgb8888, GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0,
             (WidenToArgb<4, WidenXrgb8888>));
TL_CONVERTER(FromArgb4444, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0,
             (WidenToArgb<2, ImgConvWidenArgb4444>));
TL_CONVERTER(FromArgb1555, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0,
             (WidenToArgb<2, WidenArgb1555>));
TL_CONVERTER(FromRgb888, GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, 0, (WidenToArgb<3, WidenRgb888>));
TL_CONVERTER(FromRgb565, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0, (WidenToArgb<2, WidenRgb565>));
TL_CONVERTER(FromRgb555, GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0, (WidenToArgb<2, WidenRgb555>));
TL_CONVERTER(FromR32f, GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0, (WidenToArgb<4, WidenR32f>));
TL_CONVERTER(FromAl88, GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0, (WidenToArgb<2, WidenAl88>));
TL_CONVERTER(FromAl44, GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0, (WidenToArgb<1, WidenAl44>));
TL_CONVERTER(FromAl8, GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0, (WidenToArgb<1, WidenAl8>));
TL_CONVERTER(FromL8, GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0, (WidenToArgb<1, WidenL8>));
TL_CONVERTER(FromA8, GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0, (WidenToArgb<1, WidenA8>));
TL_CONVERTER(FromP8, GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0, WidenP8);
TL_CONVERTER(FromVu88, GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0, (WidenToArgb<2, WidenVu88>));
TL_CONVERTER(FromDxt1, GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0, DecodeToArgb<GR_FORMAT_DXT1>);
TL_CONVERTER(FromDxt2, GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0, DecodeToArgb<GR_FORMAT_DXT2>);
TL_CONVERTER(FromDxt3, GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, 0, DecodeToArgb<GR_FORMAT_DXT3>);
TL_CONVERTER(FromDxt4, GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, 0, DecodeToArgb<GR_FORMAT_DXT4>);
TL_CONVERTER(FromDxt5, GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0, DecodeToArgb<GR_FORMAT_DXT5>);
TL_CONVERTER(FromDxta, GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0, DecodeToArgb<GR_FORMAT_DXTA>);
TL_CONVERTER(FromDxtl, GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0, DecodeToArgb<GR_FORMAT_DXTL>);
TL_CONVERTER(FromDxtn, GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0, DecodeToArgb<GR_FORMAT_DXTN>);

TL_CONVERTER(ToXrgb8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0,
             (NarrowFromArgb<4, NarrowXrgb8888>));
TL_CONVERTER(ToArgb4444, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0,
             (NarrowFromArgb<2, NarrowArgb4444>));
TL_CONVERTER(ToArgb1555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0,
             (NarrowFromArgb<2, NarrowArgb1555>));
TL_CONVERTER(ToRgb888, GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<3, NarrowRgb888>));
TL_CONVERTER(ToRgb565, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<2, NarrowRgb565>));
TL_CONVERTER(ToRgb555, GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<2, NarrowRgb555>));
TL_CONVERTER(ToAl88, GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<2, NarrowAl88>));
TL_CONVERTER(ToAl44, GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<1, NarrowAl44>));
// "AL 8" shares the luminance function with "L 8", so the stored byte comes from the colour and
// the source's alpha is not used.
TL_CONVERTER(ToAl8, GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<1, NarrowL8>));
TL_CONVERTER(ToL8, GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<1, NarrowL8>));
TL_CONVERTER(ToA8, GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<1, NarrowA8>));
TL_CONVERTER(ToP8, GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0, NarrowP8);
TL_CONVERTER(ToVu88, GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0, (NarrowFromArgb<2, NarrowVu88>));
TL_CONVERTER(ToDxt1, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXT1>);
TL_CONVERTER(ToDxt2, GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXT2>);
TL_CONVERTER(ToDxt3, GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXT3>);
TL_CONVERTER(ToDxt4, GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXT4>);
TL_CONVERTER(ToDxt5, GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXT5>);
TL_CONVERTER(ToDxta, GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXTA>);
TL_CONVERTER(ToDxtl, GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXTL>);
TL_CONVERTER(ToDxtn, GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0, EncodeFromArgb<GR_FORMAT_DXTN>);

#undef TL_CONVERTER

} // namespace

// Writes a decoded 4 x 4 block of 32-bit pixels into an image, cut off at the right and bottom
// edges. Callers may pass all the columns and rows that remain, since both are limited to 4 here.
void ImgConvScatterBlock(uint8_t* dest, int32_t destPitch, const uint32_t pixels[16],
                         uint32_t columns, uint32_t rows)
{
    if (columns > 4)
        columns = 4;
    if (rows > 4)
        rows = 4;
    // Rows in pixels are always 4 entries apart, even when fewer columns are written: with 1
    // column and 2 rows, entries 0 and 4 are copied.
    for (uint32_t y = 0; y < rows; ++y)
        memcpy(dest + int64_t(y) * destPitch, pixels + 4 * y, 4 * columns);
}
