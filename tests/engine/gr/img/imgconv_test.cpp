/*
 * Checks pixel conversions against fixed values, round trips and neighbouring memory. The tests
 * reach the converters through Convert, which looks one up by its pair of formats and runs it on a
 * rectangle. Widen and Narrow send a single pixel through it to and from ARGB8888, and Decode
 * sends one 4 x 4 block. The later tests call Convert directly to control pitches, palettes and
 * partial blocks. Buffers are local to each test, so the tests do not depend on their order.
 */
#include "engine/gr/img/imgblt.h"
#include "imgfile_testutil.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using imgtest::Argb;

// Runs the registered converter on a rectangle with tight pitches.
void Convert(uint32_t destFormat, uint32_t sourceFormat, void* dest, int32_t destPitch,
             const void* source, int32_t sourcePitch, ImgDims dims,
             const uint32_t* sourcePalette = nullptr, const uint8_t* inverse = nullptr)
{
    // ASSERT_NE needs a function returning void, so helpers with a result wrap this one. On
    // failure it leaves only Convert; the caller carries on with whatever its output buffer
    // already held.
    const CImgConverter* c = ImgBltFindConverter(destFormat, sourceFormat, 0);
    ASSERT_NE(c, nullptr) << destFormat << " from " << sourceFormat;
    // Pitches are in bytes. For block formats a source or destination pitch spans one row of
    // blocks, not one row of pixels.
    c->Convert(static_cast<uint8_t*>(dest), nullptr, inverse, destPitch,
               static_cast<const uint8_t*>(source), sourcePalette, sourcePitch, &dims);
}

// The converter reads the first bytes of value in memory, so this relies on little-endian order:
// the three-byte 0xABCDEF is read as EF, CD, AB.
uint32_t Widen(uint32_t format, uint32_t bytes, uint32_t value)
{
    uint32_t out = 0;
    Convert(GR_FORMAT_ARGB8888, format, &out, 4, &value, int32_t(bytes), {1, 1});
    return out;
}

// out starts at zero because formats under four bytes fill only its low part, and callers compare
// the whole word.
uint32_t Narrow(uint32_t format, uint32_t bytes, uint32_t argb)
{
    uint32_t out = 0;
    Convert(format, GR_FORMAT_ARGB8888, &out, int32_t(bytes), &argb, 4, {1, 1});
    return out;
}

uint32_t FloatBits(float f)
{
    // Copying the bytes gives the bit pattern without breaking the aliasing rules, and works for
    // NaN too.
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// Decodes one block of a format into 4 x 4 ARGB pixels.
void Decode(uint32_t format, const uint32_t* block, uint32_t out[16])
{
    // Four pixel rows are a single row of blocks, so a source pitch of 16 serves both 8-byte and
    // 16-byte blocks.
    Convert(GR_FORMAT_ARGB8888, format, out, 16, block, 16, {4, 4});
}

} // namespace

TEST(ImgConv, WideningEveryFormat)
{
    struct Case
    {
        uint32_t format, bytes, value, argb;
    };
    // Short channels widen by repeating their top bits below: five-bit 16 gives 128 + 4 = 132,
    // six-bit 32 gives 128 + 2 = 130, and four-bit 8 gives 0x88. VU88 holds signed bytes offset by
    // 128, so 0x80 becomes 0 and 0x7F becomes 255, with blue set to 255. R32F truncates, so 0.5
    // gives 127.
    const Case cases[] = {
        {GR_FORMAT_XRGB8888, 4, 0x00123456, 0xFF123456},
        {GR_FORMAT_ARGB4444, 2, 0x8F0A, Argb(0x88, 0xFF, 0x00, 0xAA)},
        {GR_FORMAT_ARGB1555, 2, 0x8000 | (16 << 10) | (1 << 5) | 31, Argb(255, 132, 8, 255)},
        {GR_FORMAT_ARGB1555, 2, 0x7FFF, Argb(0, 255, 255, 255)},
        {GR_FORMAT_RGB888, 3, 0xABCDEF, 0xFFABCDEF},
        {GR_FORMAT_RGB565, 2, 0xFFFF, 0xFFFFFFFF},
        {GR_FORMAT_RGB565, 2, (16 << 11) | (32 << 5) | 1, Argb(255, 132, 130, 8)},
        {GR_FORMAT_RGB555, 2, 0x8000 | (1 << 10), Argb(255, 8, 0, 0)},
        {GR_FORMAT_AL88, 2, 0x4080, Argb(0x40, 0x80, 0x80, 0x80)},
        {GR_FORMAT_AL44, 1, 0x3C, Argb(0x33, 0xCC, 0xCC, 0xCC)},
        {GR_FORMAT_AL8, 1, 0x9A, 0x9A9A9A9A},
        {GR_FORMAT_L8, 1, 0x9A, 0xFF9A9A9A},
        {GR_FORMAT_A8, 1, 0x9A, 0x9AFFFFFF},
        {GR_FORMAT_VU88, 2, 0x7F80, Argb(255, 0, 255, 255)},
        {GR_FORMAT_VU88, 2, 0x0000, Argb(255, 128, 128, 255)},
        {GR_FORMAT_R32F, 4, FloatBits(1.0f), 0xFFFFFFFF},
        {GR_FORMAT_R32F, 4, FloatBits(0.0f), 0xFF000000},
        {GR_FORMAT_R32F, 4, FloatBits(0.5f), 0xFF7F7F7F},
        // Outside 0.0 to 1.0 the value is clamped (never an assertion).
        {GR_FORMAT_R32F, 4, FloatBits(-0.25f), 0xFF000000},
        {GR_FORMAT_R32F, 4, FloatBits(2.0f), 0xFFFFFFFF},
        {GR_FORMAT_R32F, 4, FloatBits(1e30f), 0xFFFFFFFF},
        {GR_FORMAT_R32F, 4, FloatBits(std::nanf("")), 0xFF000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Widen(c.format, c.bytes, c.value), c.argb)
            << "format " << c.format << " value " << std::hex << c.value;

    uint32_t palette[256] = {};
    palette[7] = 0x12345678;
    uint8_t index = 7;
    uint32_t out = 0;
    // The palette entry must arrive unchanged, including its alpha of 0x12.
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_P8, &out, 4, &index, 1, {1, 1}, palette);
    EXPECT_EQ(out, 0x12345678u);
}

TEST(ImgConv, NarrowingEveryFormat)
{
    struct Case
    {
        uint32_t format, bytes, argb, value;
    };
    // Colour channels narrow by dropping low bits: 0x80FF8040 gives 31, 32 and 8, which pack to
    // 0xFC08. One-bit alpha is set from 128 upwards. The three L8 results for pure red, green and
    // blue add up to 255, so white stays 255.
    const Case cases[] = {
        {GR_FORMAT_XRGB8888, 4, 0x12345678, 0x12345678},
        {GR_FORMAT_ARGB4444, 2, Argb(0x88, 0xFF, 0x00, 0xAA), 0x8F0A},
        {GR_FORMAT_ARGB1555, 2, Argb(128, 255, 255, 255), 0xFFFF},
        {GR_FORMAT_ARGB1555, 2, Argb(127, 255, 255, 255), 0x7FFF},
        {GR_FORMAT_RGB888, 3, 0x80ABCDEF, 0xABCDEF},
        {GR_FORMAT_RGB565, 2, 0x80FF8040, 0xFC08},
        {GR_FORMAT_RGB555, 2, 0xFFFFFFFF, 0x7FFF},
        {GR_FORMAT_AL88, 2, Argb(0x40, 0x80, 0x80, 0x80), 0x4080},
        {GR_FORMAT_AL44, 1, Argb(0x33, 0xCC, 0xCC, 0xCC), 0x3C},
        {GR_FORMAT_AL8, 1, Argb(0x00, 0x9A, 0x9A, 0x9A), 0x9A},
        {GR_FORMAT_L8, 1, 0xFFFFFFFF, 255},
        {GR_FORMAT_L8, 1, 0xFFFF0000, 56},
        {GR_FORMAT_L8, 1, 0xFF00FF00, 181},
        {GR_FORMAT_L8, 1, 0xFF0000FF, 18},
        {GR_FORMAT_A8, 1, 0x9A123456, 0x9A},
        {GR_FORMAT_VU88, 2, Argb(255, 0, 255, 255), 0x7F80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(c.format, c.bytes, c.argb), c.value)
            << "format " << c.format << " argb " << std::hex << c.argb;

    // Into "P 8" through the inverse table; alpha below 128 takes its last byte.
    std::vector<uint8_t> inverse(IMG_PAL_INVERSE_BYTES, 1);
    // 0xFC08 is the first pixel's RGB565 value, which serves as the index into the table. The
    // other entries hold 1, so a wrong index shows up in the result.
    inverse[0xFC08] = 9;
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = 200;
    // The two pixels differ only in alpha, 128 against 127, which puts them on either side of the
    // threshold.
    const uint32_t px[2] = {0x80FF8040, 0x7FFF8040};
    uint8_t out[2] = {};
    Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, out, 2, px, 8, {2, 1}, nullptr, inverse.data());
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 200);
}

TEST(ImgConv, ChannelRoundTrips)
{
    // These formats use all 16 bits, so each value must survive exactly. RGB555 would not fit
    // here, since its top bit is lost in widening. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (uint32_t v = 0; v < 65536; ++v) {
        ASSERT_EQ(Narrow(GR_FORMAT_RGB565, 2, Widen(GR_FORMAT_RGB565, 2, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_ARGB4444, 2, Widen(GR_FORMAT_ARGB4444, 2, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_ARGB1555, 2, Widen(GR_FORMAT_ARGB1555, 2, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_VU88, 2, Widen(GR_FORMAT_VU88, 2, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_AL88, 2, Widen(GR_FORMAT_AL88, 2, v)), v);
    }
    for (uint32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(Narrow(GR_FORMAT_AL44, 1, Widen(GR_FORMAT_AL44, 1, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_L8, 1, Widen(GR_FORMAT_L8, 1, v)), v);
        ASSERT_EQ(Narrow(GR_FORMAT_A8, 1, Widen(GR_FORMAT_A8, 1, v)), v);
    }
}

TEST(ImgConv, DecodingColourBlocks)
{
    uint32_t out[16];
    // DXT1 with equal endpoints: three-colour; index 3 keeps the colour, alpha 0.
    const uint32_t dxt1[2] = {0x84108410, 0xFFFFFFF0};
    // Both endpoints are 0x8410, which widens to 132, 130, 132. The low index byte 0xF0 gives
    // pixels 0 and 1 index 0, and pixels 2 and 3 index 3.
    Decode(GR_FORMAT_DXT1, dxt1, out);
    EXPECT_EQ(out[0], Argb(255, 132, 130, 132));
    EXPECT_EQ(out[2], Argb(0, 132, 130, 132));

    // DXT3/DXT5 with endpoint 0 below endpoint 1: index 3 is the average, not black.
    const uint32_t dxt3[4] = {0xFFFFFFFF, 0x88888888, 0xF8000000, 0xFFFFFFFF};
    // Endpoint 0 is black and endpoint 1 is full red, so their average is 127.5, rounded to 128.
    // The second alpha word covers pixels 8 to 15, where 8 widens to 136.
    Decode(GR_FORMAT_DXT3, dxt3, out);
    EXPECT_EQ(out[0], Argb(255, 128, 0, 0));
    EXPECT_EQ(out[15], Argb(136, 128, 0, 0));
    const uint32_t dxt5[4] = {0x0000FF00, 0, 0xF8000000, 0xFFFFFFFF}; // alpha0 0, alpha1 255
    Decode(GR_FORMAT_DXT5, dxt5, out);
    EXPECT_EQ(out[0], Argb(0, 128, 0, 0));

    // DXT2: colours premultiplied; the decoder returns straight colours.
    const uint32_t c = (12 << 11) | (12 << 5);
    const uint32_t dxt2[4] = {0x88888888, 0x88888888, c, 0};
    // The stored red and green widen to 99 and 48. Dividing by alpha 136 gives 99 * 255 / 136 =
    // 186 and 48 * 255 / 136 = 90.
    Decode(GR_FORMAT_DXT2, dxt2, out);
    EXPECT_EQ(out[0], Argb(136, 186, 90, 0));
    const uint32_t dxt2Clear[4] = {0, 0, c, 0};
    // With alpha 0 there is nothing to divide by, so the stored 99 and 48 come back as they are.
    Decode(GR_FORMAT_DXT2, dxt2Clear, out);
    EXPECT_EQ(out[0], Argb(0, 99, 48, 0));

    // DXTL: brightness multiplied back in.
    const uint32_t dxtl[4] = {0x8080, 0, (31 << 11) | (32 << 5), 0};
    // The brightness is 0x80 = 128 and the colour widens to 255, 130, 0. Scaling by 128 / 255
    // gives 128, 65, 0, and alpha is 255.
    Decode(GR_FORMAT_DXTL, dxtl, out);
    EXPECT_EQ(out[0], Argb(255, 128, 65, 0));

    // DXTN: red from the alpha block.
    const uint32_t dxtn[4] = {0xC8C8, 0, (9 << 11) | (22 << 5) | 4, 0};
    // Red is 0xC8 = 200, not the 9 in the colour block. Green 22 widens to 89 and blue 4 to 33.
    Decode(GR_FORMAT_DXTN, dxtn, out);
    EXPECT_EQ(out[0], Argb(255, 200, 89, 33));

    // DXTA: white with the alpha.
    const uint32_t dxta[2] = {0x7777, 0};
    Decode(GR_FORMAT_DXTA, dxta, out);
    EXPECT_EQ(out[0], Argb(0x77, 255, 255, 255));
}

TEST(ImgConv, DecodingWritesOnlyInsideTheRectangle)
{
    const uint32_t block[2] = {0xFFFF0000, 0};
    uint32_t out[16];
    for (uint32_t& p : out)
        p = 0x5A5A5A5A;
    // The destination pitch is four pixels but the rectangle is two wide, so only pixels 0, 1, 4
    // and 5 may change. Index 0 decodes to opaque black, which differs from the fill value.
    Convert(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, out, 16, block, 8, {2, 2});
    for (uint32_t i = 0; i < 16; ++i) {
        bool inside = (i % 4) < 2 && i / 4 < 2;
        // Comparing the two conditions catches both a stray write outside and a missing write
        // inside.
        EXPECT_EQ(out[i] == 0x5A5A5A5Au, !inside) << i;
    }
}

TEST(ImgConv, EncodingRepeatsPixelsPastTheEdge)
{
    const uint32_t p00 = Argb(255, 200, 10, 10), p01 = Argb(255, 10, 200, 10),
                   p10 = Argb(255, 10, 10, 200), p11 = Argb(255, 90, 90, 90);
    const uint32_t small[4] = {p00, p01, p10, p11};
    // In the first two rows the second pixel repeats to the right. The two rows below hold p11
    // throughout, column 0 included, rather than a copy of the row above.
    const uint32_t full[16] = {p00, p01, p01, p01, p10, p11, p11, p11,
                               p11, p11, p11, p11, p11, p11, p11, p11};
    for (uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTL,
                            GR_FORMAT_DXTN, GR_FORMAT_DXTA, GR_FORMAT_DXT2}) {
        // Zeroing both buffers lets one 16-byte comparison serve 8-byte blocks too, as their
        // unused half stays equal.
        uint32_t a[4] = {}, b[4] = {};
        Convert(format, GR_FORMAT_ARGB8888, a, 16, small, 8, {2, 2});
        Convert(format, GR_FORMAT_ARGB8888, b, 16, full, 16, {4, 4});
        EXPECT_EQ(memcmp(a, b, 16), 0) << format;
    }
}

TEST(ImgConv, EveryFormatToAndFromArgb)
{
    // A 8 x 8 image through each format and back: exact where the format
    // holds the value, close for the block formats.
    std::mt19937 rng(11);
    // Colours change in small steps, so a block's few interpolated colours can stay close. Both
    // alphas, 255 and 128, count as opaque under the threshold of 128.
    std::vector<uint32_t> image(64);
    for (uint32_t i = 0; i < 64; ++i)
        image[i] = Argb(i < 32 ? 255 : 128, 16 * (i % 8) + 8, 200 - 16 * (i % 8), 90 + i / 8);
    for (uint32_t format = 1; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_R32F)
            continue; // nothing narrows into "R 32F"
        std::vector<uint8_t> mid(64 * 4, 0);
        std::vector<uint32_t> back(64, 0);
        ImgDims block;
        ImgFmtGetBlockSize(&block, format);
        // Bytes in one row of blocks: with 4 bits per pixel and blocks four high, 8 * 4 * 4 / 8 =
        // 16, which is two 8-byte blocks.
        const int32_t pitch = int32_t(8 * ImgFmtGetBitCount(format) * block.y / 8);
        std::vector<uint8_t> inverse;
        uint32_t palette[256];
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (rng() & 0xFFFFFF);
        // Entry 0 is the one transparent colour; the P8 check below requires that no opaque pixel
        // maps to it.
        palette[0] = 0;
        if (format == GR_FORMAT_P8) {
            uint8_t* inv = ImgPalBuildInverse(palette);
            // Keeps a copy that outlives the table, which has to go back through
            // ImgPalFreeInverse.
            inverse.assign(inv, inv + IMG_PAL_INVERSE_BYTES);
            ImgPalFreeInverse(inv);
        }
        Convert(format, GR_FORMAT_ARGB8888, mid.data(), pitch, image.data(), 32, {8, 8}, nullptr,
                inverse.empty() ? nullptr : inverse.data());
        Convert(GR_FORMAT_ARGB8888, format, back.data(), 32, mid.data(), pitch, {8, 8}, palette);
        const bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t want = image[i], got = back[i];
            if (format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888) {
                EXPECT_EQ(got & 0xFFFFFF, want & 0xFFFFFF);
            } else if (format == GR_FORMAT_A8 || format == GR_FORMAT_DXTA) {
                // A8 must keep alpha exactly, while DXTA may be off by up to 4.
                EXPECT_NEAR(double(got >> 24), double(want >> 24), compressed ? 4 : 0);
            } else if (!compressed && format != GR_FORMAT_P8) {
                // Narrowing a widened value gives it back.
                EXPECT_EQ(Narrow(format, ImgFmtGetBitCount(format) / 8, got),
                          Narrow(format, ImgFmtGetBitCount(format) / 8, want))
                    << format << " " << i;
            } else if (format == GR_FORMAT_P8) {
                // The palette colours are random, so the nearest one may be far off; only opacity
                // can be checked.
                EXPECT_EQ(got >> 24, 255u);
            } else if (format != GR_FORMAT_DXTL && format != GR_FORMAT_DXTN) {
                // Covers blue, green and red only; alpha is not compared for these block formats.
                for (unsigned k = 0; k < 24; k += 8)
                    EXPECT_NEAR(double((got >> k) & 0xFF), double((want >> k) & 0xFF), 24)
                        << format << " " << i << " " << k;
            }
        }
    }
}

TEST(ImgConv, PaddedAndTightCopiesAgree)
{
    std::vector<uint16_t> src(12 * 6), tight(5 * 4), padded(9 * 4, 0);
    // The values are distinct, the largest being 71 * 37 = 2627, so a pixel taken from the wrong
    // place is noticed.
    for (uint32_t i = 0; i < src.size(); ++i)
        src[i] = uint16_t(i * 37);
    // Tight source rectangle first (pitches equal to the row: one move).
    std::vector<uint16_t> srcTight(5 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            srcTight[y * 5 + x] = src[y * 12 + x];
    Convert(GR_FORMAT_RGB565, GR_FORMAT_RGB565, tight.data(), 10, srcTight.data(), 10, {5, 4});
    // Here both pitches exceed the 10-byte row, 24 bytes in the source and 18 in the destination,
    // so rows have to be copied one by one.
    Convert(GR_FORMAT_RGB565, GR_FORMAT_RGB565, padded.data(), 18, src.data(), 24, {5, 4});
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(tight[y * 5 + x], padded[y * 9 + x]);
    // This is the first pixel after the copied row. Its source neighbour is 5 * 37 = 185, so a
    // copy one pixel too wide would show.
    EXPECT_EQ(padded[5], 0);
}
