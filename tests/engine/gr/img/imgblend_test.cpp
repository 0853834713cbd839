/*
 * Runs pixel format converters on small hand-made or seeded random images and checks the bytes or
 * decoded texels they leave behind. RunConverter looks a converter up by destination, source and
 * flags and calls it on one rectangle, while BlendOneLevel goes through ImgBlt and hands back its
 * pass count. Where a block must be copied or left alone the tests compare bytes; where colours
 * are coded again they decode the block and allow for 5:6:5 rounding. Many expected values are
 * computed from g_alphaBlendTable, so they mean something only while TablesFollowTheirRules
 * passes. The tests share no mutable state, and fixed generator seeds make a failure repeatable.
 */
#include "engine/gr/img/imgblend.h"
#include "imgfile_testutil.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using imgtest::Argb;

// Runs the registered converter for (dest, source, flags).
void RunConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, void* dest,
                  int32_t destPitch, const void* source, int32_t sourcePitch, ImgDims dims,
                  const uint32_t* destPalette = nullptr, const uint8_t* destInverse = nullptr,
                  const uint32_t* sourcePalette = nullptr)
{
    // The lookup needs an exact triple, so the tests reach one particular converter and not a
    // chain of passes that ImgBlt might choose.
    const CImgConverter* c = ImgBltFindConverter(destFormat, sourceFormat, flags);
    // A fatal assertion returns from this helper only: the null pointer is not used, but the
    // calling test runs on with its destination unchanged.
    ASSERT_NE(c, nullptr) << destFormat << " from " << sourceFormat << " flags " << flags;
    c->Convert(static_cast<uint8_t*>(dest), destPalette, destInverse, destPitch,
               static_cast<const uint8_t*>(source), sourcePalette, sourcePitch, &dims);
}

// Bytes a row of a rectangle takes (rows of blocks for DXT formats).
uint32_t RowBytes(uint32_t format, uint32_t width)
{
    // A block covers 16 texels, so it takes bits x 16 / 8 = bits x 2 bytes, and a partial block
    // counts as a whole one. At 4 bits a texel, a width of 13 gives 4 blocks of 8 bytes, 32 in
    // all.
    if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED)
        return (width + 3) / 4 * ImgFmtGetBitCount(format) * 2;
    return width * ImgFmtGetBitCount(format) / 8;
}

uint32_t Rows(uint32_t format, uint32_t height)
{
    // Pitches of DXT formats step over rows of blocks, so buffers are sized by this count and not
    // by the height: 9 texel rows take 3 block rows. The & binds tighter than the ?:, so the flag
    // test is the whole condition.
    return ImgFmtClassify(format) & IMG_FMT_COMPRESSED ? (height + 3) / 4 : height;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    // The generator comes in by reference, so successive calls go on along one sequence. Passing
    // it by value would give source and fill the same bytes.
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Blends one level through the blit; the passes it used.
uint32_t BlendOneLevel(void* dest, uint32_t destFormat, const void* source, uint32_t sourceFormat,
                       ImgDims dims)
{
    // The blit takes arrays with one pointer a level, so a single level is wrapped in arrays of
    // length one, matching the level count of 1 in the call.
    const uint8_t* sBits[1] = {static_cast<const uint8_t*>(source)};
    uint8_t* dBits[1] = {static_cast<uint8_t*>(dest)};
    uint32_t passes = 0;
    ImgBlt(dBits, nullptr, destFormat, nullptr, sBits, nullptr, sourceFormat, nullptr, dims, 1,
           GR_BLT_BLEND, &passes);
    return passes;
}

// A decoded texel against what it should be: alpha exactly, each colour
// channel within what 5:6:5 endpoints can give.
void ExpectTexel(uint32_t texel, uint32_t expect, int index)
{
    // Alpha has no tolerance, so this helper suits only blocks whose alphas the format can hold
    // exactly. The 8 for colours is about one step of a 5-bit channel, 255 / 31.
    EXPECT_EQ(ImgArgbA(texel), ImgArgbA(expect)) << index;
    EXPECT_NEAR(int(ImgArgbR(texel)), int(ImgArgbR(expect)), 8) << index;
    EXPECT_NEAR(int(ImgArgbG(texel)), int(ImgArgbG(expect)), 8) << index;
    EXPECT_NEAR(int(ImgArgbB(texel)), int(ImgArgbB(expect)), 8) << index;
}

} // namespace

TEST(ImgBlend, TablesFollowTheirRules)
{
    ImgBlendCheckTables();
    // Rows a and 15 - a are the source's and the destination's share of a blend. Because they add
    // up to v exactly, a colour blended over itself comes back unchanged at any weight: 255 splits
    // into 136 and 119 at weight 8.
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(g_alphaBlendTable[a][v] + g_alphaBlendTable[15 - a][v], v);
    // The end rows must be exactly nothing and exactly the value, or a fully clear source would
    // still tint the destination and an opaque one would not replace it.
    EXPECT_EQ(g_alphaBlendTable[0][255], 0u);
    EXPECT_EQ(g_alphaBlendTable[15][77], 77u);
}

TEST(ImgBlend, BlendRule)
{
    // 200 over 100 at alpha 128: weight 8, 107 + 47.
    EXPECT_EQ(ImgBlendWeight(128), 8u);
    EXPECT_EQ(ImgBlendPixel(Argb(128, 200, 200, 200), Argb(0, 100, 100, 100)),
              Argb(128, 154, 154, 154));
    // The result's alpha is the larger of the two and is not mixed: 255 against 9 gives 255, 0
    // against 9 gives 9, and 100 against 200 gives 200.
    EXPECT_EQ(ImgBlendPixel(Argb(255, 1, 2, 3), Argb(9, 200, 100, 50)), Argb(255, 1, 2, 3));
    EXPECT_EQ(ImgBlendPixel(Argb(0, 1, 2, 3), Argb(9, 200, 100, 50)), Argb(9, 200, 100, 50));
    EXPECT_EQ(ImgArgbA(ImgBlendPixel(Argb(100, 1, 2, 3), Argb(200, 0, 0, 0))), 200u);

    // Each channel stays between its two inputs.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t s = rng(), d = rng();
        const uint32_t r = ImgBlendPixel(s, d);
        // The shift stops at 24 because alpha has its own rule and is not weighted.
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const uint32_t a = (s >> shift) & 0xFF, b = (d >> shift) & 0xFF,
                           c = (r >> shift) & 0xFF;
            // Follows from the two shares adding up to the value, as long as a table row does not
            // fall as v grows: with a below b, the result is at least the two shares of a, which
            // is a, and at most those of b.
            ASSERT_GE(c, a < b ? a : b);
            ASSERT_LE(c, a < b ? b : a);
        }
    }
    // Each channel overflows by itself here: F0 + 20, 10 + F0 and 80 + FF all pass 255 and stop at
    // FF without a carry into the neighbour. The next line has no overflow and must be the plain
    // sum.
    EXPECT_EQ(ImgBlendSaturatingSum(0xF01080, 0x20F0FF), 0xFFFFFFu);
    EXPECT_EQ(ImgBlendSaturatingSum(0x010203, 0x102030), 0x112233u);
}

TEST(ImgBlend, SaturatingSumRejectsWideOperands)
{
    // Bit 24 is the first one above the three colour channels, so a caller has to mask alpha off
    // before adding. The other operand is 0, so the message shows which of the two was refused.
    // The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(ImgBlendSaturatingSum(0x1000000, 0), "!\\(a & ~0xffffff\\)");
    EXPECT_DEATH(ImgBlendSaturatingSum(0, 0xFF000000), "!\\(b & ~0xffffff\\)");
}

// Every direct converter gives the bytes of the two passes through "ARGB
// 8888" on random input, over rectangles with partial blocks and padded rows.
TEST(ImgBltDirect, SameAsTwoPasses)
{
    const uint32_t pairs[][2] = {
        {GR_FORMAT_RGB888, GR_FORMAT_P8},     {GR_FORMAT_RGB565, GR_FORMAT_L8},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8},   {GR_FORMAT_RGB565, GR_FORMAT_DXT1},
        {GR_FORMAT_L8, GR_FORMAT_DXT1},       {GR_FORMAT_A8, GR_FORMAT_DXT1},
        {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA},
        {GR_FORMAT_RGB565, GR_FORMAT_DXTL},
    };
    // The sizes cover rectangles smaller than a block, exactly one block, and several blocks with
    // a partial last column or row: 13 x 9 is 4 x 3 blocks whose last column is one texel wide and
    // whose last row is one texel high.
    const ImgDims sizes[] = {{1, 1}, {3, 2}, {4, 4}, {13, 9}, {70, 6}, {300, 5}};
    std::mt19937 rng(11);
    for (const auto& pair : pairs) {
        const uint32_t destFormat = pair[0], sourceFormat = pair[1];
        for (const ImgDims& dims : sizes) {
            // The extra bytes keep the pitch apart from the row size, so a converter that steps by
            // the width instead of the pitch gives different bytes from the second row on.
            const int32_t sourcePitch = int32_t(RowBytes(sourceFormat, dims.x) + 8);
            const int32_t destPitch = int32_t(RowBytes(destFormat, dims.x) + 6);
            const std::vector<uint8_t> source =
                RandomBytes(rng, size_t(sourcePitch) * Rows(sourceFormat, dims.y));
            std::vector<uint32_t> palette(256);
            for (uint32_t& e : palette)
                e = rng();
            const std::vector<uint8_t> fill =
                RandomBytes(rng, size_t(destPitch) * Rows(destFormat, dims.y));

            // Both results start from the same random fill. Bytes that neither path writes, such
            // as the row padding, then compare equal, and a stray write by one path alone shows
            // up.
            std::vector<uint8_t> direct = fill, twoPass = fill;
            RunConverter(destFormat, sourceFormat, 0, direct.data(), destPitch, source.data(),
                         sourcePitch, dims, nullptr, nullptr, palette.data());
            // The intermediate image is tightly packed at 4 bytes a pixel, so its pitch differs
            // from both padded ones. The palette goes to the first pass only, since the colours
            // are already resolved after it.
            std::vector<uint32_t> argb(size_t(dims.x) * dims.y);
            RunConverter(GR_FORMAT_ARGB8888, sourceFormat, 0, argb.data(), int32_t(4 * dims.x),
                         source.data(), sourcePitch, dims, nullptr, nullptr, palette.data());
            RunConverter(destFormat, GR_FORMAT_ARGB8888, 0, twoPass.data(), destPitch, argb.data(),
                         int32_t(4 * dims.x), dims);
            ASSERT_EQ(direct, twoPass) << "dest " << destFormat << " source " << sourceFormat << " "
                                       << dims.x << "x" << dims.y;
        }
    }
}

TEST(ImgBltDirect, DxtaIntoDxt5)
{
    const uint32_t dxta[2] = {0x12345678, 0x9ABCDEF0};
    uint8_t out[16];
    // A fill that matches neither expected half makes unwritten bytes visible.
    memset(out, 0x55, sizeof(out));
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, out, 16, dxta, 8, {4, 4});
    EXPECT_EQ(memcmp(out, dxta, 8), 0);
    // Read as little-endian words this is colour0 0xFFFF, colour1 0xFFFE and sixteen indices of 0.
    // The endpoints differ by one so that colour0 is the greater, which is four-colour order, and
    // index 0 gives pure white.
    const uint8_t white[8] = {0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out + 8, white, 8), 0);

    // Only the alpha half, keeping the colour.
    memset(out, 0x55, sizeof(out));
    // The same first half is expected as before, but the second half must now keep the 0x55 fill
    // instead of turning white.
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, out, 16, dxta, 8,
                 {4, 4});
    EXPECT_EQ(memcmp(out, dxta, 8), 0);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(out[i], 0x55);
}

TEST(ImgBltDirect, DxtaAlphaIntoDxt3)
{
    // Alphas 8, 9 and 255 by codes 0, 1 and 7 of a six-value block (8 < 9).
    const uint64_t codes = 0 | (1ull << 3) | (7ull << 6);
    // An interpolated alpha block is two endpoint bytes followed by 48 bits of codes, three a
    // texel, with texel 0 lowest. The thirteen texels not named in codes have code 0 and so alpha
    // 8.
    const uint64_t bits = 8 | (9 << 8) | (codes << 16);
    const uint32_t dxta[2] = {uint32_t(bits), uint32_t(bits >> 32)};
    uint8_t out[16];
    memset(out, 0xA5, sizeof(out));
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, out, 16, dxta, 8,
                 {4, 4});
    uint64_t nibbles;
    // Copied into one integer, texel i sits in bits 4i to 4i + 3; this relies on a little-endian
    // machine, as does splitting the source into words.
    memcpy(&nibbles, out, 8);
    // 8 and 9 lie on either side of the rounding limit between nibbles 0 and 1: 8 x 15 / 255 is
    // 0.47 and 9 x 15 / 255 is 0.53. Dropping the low four bits would give 0 for both.
    EXPECT_EQ(nibbles & 0xF, 0u);
    EXPECT_EQ((nibbles >> 4) & 0xF, 1u);
    EXPECT_EQ((nibbles >> 8) & 0xF, 15u);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(out[i], 0xA5);
}

TEST(ImgBltDirect, ArgbAlphaIntoDxt3AndDxt5KeepsColourBlocks)
{
    std::mt19937 rng(3);
    std::vector<uint32_t> src(8 * 8);
    for (uint32_t& p : src)
        p = rng();
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        const std::vector<uint8_t> before = RandomBytes(rng, 64);
        std::vector<uint8_t> dst = before;
        // Both pitches are 32 for different reasons: two 16-byte blocks in the destination, eight
        // 4-byte pixels in the source.
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, dst.data(), 32,
                     src.data(), 32, {8, 8});
        for (int block = 0; block < 4; ++block) {
            EXPECT_EQ(memcmp(dst.data() + 16 * block + 8, before.data() + 16 * block + 8, 8), 0);
            // The alpha half is the one the encoder gives these pixels.
            uint32_t px[16], words[4], count;
            // Gathers the 4 x 4 pixels under a block from the 8 x 8 image. Block 3, texel 6 lies
            // in row 4 + 1 and column 4 + 2, which is src[46].
            for (int i = 0; i < 16; ++i)
                px[i] = src[(block / 2 * 4 + i / 4) * 8 + block % 2 * 4 + i % 4];
            // The encoder fills a colour half too, but only the first 8 bytes are compared,
            // because the converter has to leave the destination's own colour there.
            ImgDxtEncodeBlock(words, &count, px,
                              format == GR_FORMAT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT
                                                       : IMG_DXT_ALPHA_INTERPOLATED,
                              IMG_DXT_COLOR_PLAIN);
            EXPECT_EQ(memcmp(dst.data() + 16 * block, words, 8), 0);
        }
    }
}

TEST(ImgBltDirect, PartsIntoDxt1)
{
    // Destination: red, opaque, with texel 5 transparent (three-colour order).
    uint32_t dst[16];
    for (uint32_t& p : dst)
        p = 0xFFFF0000;
    dst[5] = 0;
    uint32_t block[4], count;
    ImgDxtEncodeBlock(block, &count, dst, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // The encoder reports the words it wrote: two for DXT1, so block[2] and block[3] hold nothing
    // and only 8 bytes are copied below.
    ASSERT_EQ(count, 2u);

    // Source: blue, transparent in its top row.
    uint32_t src[16];
    // The top row is clear but still carries blue, so a write that should take only one of alpha
    // and colour shows if it takes the other.
    for (int i = 0; i < 16; ++i)
        src[i] = i < 4 ? 0x000000FF : 0xFF0000FF;

    uint32_t out[2], px[16];
    memcpy(out, block, 8);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, out, 8, src, 16,
                 {4, 4});
    // Alpha now comes from the source alone. Texel 5 is opaque there, so it must come back opaque
    // and red although it was transparent in the destination.
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (int i = 0; i < 16; ++i)
        ExpectTexel(px[i], i < 4 ? 0x00FF0000u : 0xFFFF0000u, i);

    // The block is restored first, or the second write would start from the alphas the first one
    // left.
    memcpy(out, block, 8);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA, out, 8, src, 16,
                 {4, 4});
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // This is a partial write and not a blend: the top row turns blue although its source alpha is
    // 0. The colour of texel 5 is left unchecked because the texel stays transparent.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ImgArgbA(px[i]), i == 5 ? 0u : 255u) << i;
        if (i != 5) {
            ExpectTexel(px[i], 0xFF0000FF, i);
        }
    }
}

TEST(ImgBlendSame, PackedFormats)
{
    // "ARGB 8888" and "XRGB 8888" by the blend rule.
    for (uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888}) {
        // The second pair has the same colour on both sides, so it must survive the weighting
        // unchanged while the alpha still becomes the larger, 200.
        uint32_t d[2] = {Argb(0, 100, 100, 100), Argb(200, 5, 6, 7)};
        const uint32_t s[2] = {Argb(128, 200, 200, 200), Argb(100, 5, 6, 7)};
        RunConverter(format, format, GR_BLT_BLEND, d, 8, s, 8, {2, 1});
        EXPECT_EQ(d[0], Argb(128, 154, 154, 154));
        EXPECT_EQ(d[1], Argb(200, 5, 6, 7));
    }
    // "ARGB 4444": widened, blended, narrowed.
    {
        uint16_t d = 0x0555;       // alpha 0, colour 0x55
        const uint16_t s = 0x8CCC; // alpha 0x88, colour 0xCC
        RunConverter(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND, &d, 2, &s, 2, {1, 1});
        const uint32_t c = g_alphaBlendTable[8][0xCC] + g_alphaBlendTable[7][0x55];
        // Narrows a byte to a nibble with rounding. Taking off c / 16 first keeps 255 in range:
        // 255 - 15 + 8 = 248 gives 15, where 255 + 8 would give 16 and spill into the next field.
        // Here c is about 149, so n is 9 and the pixel 0x8999.
        const uint32_t n = (c - c / 16 + 8) >> 4;
        EXPECT_EQ(d, uint16_t(0x8000 | n << 8 | n << 4 | n));
    }
    // "ARGB 1555": the source's alpha bit decides, bit for bit.
    {
        // The clear source pixel is full white, so a converter that let its colour bits through
        // would change 0x1234.
        uint16_t d[2] = {0x1234, 0x1234};
        const uint16_t s[2] = {0x7FFF, 0x8001};
        RunConverter(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND, d, 4, s, 4, {2, 1});
        EXPECT_EQ(d[0], 0x1234);
        EXPECT_EQ(d[1], 0x8001);
    }
    // "AL 88": grey blended, larger alpha.
    {
        uint16_t d = 0xC864;       // alpha 200, luminance 100
        const uint16_t s = 0x80C8; // alpha 128, luminance 200
        RunConverter(GR_FORMAT_AL88, GR_FORMAT_AL88, GR_BLT_BLEND, &d, 2, &s, 2, {1, 1});
        // Luminance follows the same sum as colour, 107 + 47 = 154, and alpha is the larger of 200
        // and 128.
        EXPECT_EQ(d, 0xC800 | 154);
    }
    // "AL 44": the same on nibbles.
    {
        // Alpha nibble 15 gives the source full weight, so luminance 3 disappears; the larger
        // alpha is the source's as well.
        uint8_t d = 0x03, s = 0xFC;
        RunConverter(GR_FORMAT_AL44, GR_FORMAT_AL44, GR_BLT_BLEND, &d, 1, &s, 1, {1, 1});
        EXPECT_EQ(d, 0xFC);
    }
    // "AL 8": 0 leaves the destination, 255 gives 255; no maximum.
    {
        uint8_t d[3] = {77, 77, 200};
        const uint8_t s[3] = {0, 255, 128};
        RunConverter(GR_FORMAT_AL8, GR_FORMAT_AL8, GR_BLT_BLEND, d, 3, s, 3, {3, 1});
        EXPECT_EQ(d[0], 77);
        EXPECT_EQ(d[1], 255);
        // The byte is its own weight and its own value: 128 has weight 8, so the sum is 68 + 93 =
        // 161. Taking the larger would have left 200.
        EXPECT_EQ(d[2], g_alphaBlendTable[8][128] + g_alphaBlendTable[7][200]);
    }
    // "A 8": the larger byte.
    {
        uint8_t d[2] = {90, 30};
        const uint8_t s[2] = {30, 90};
        RunConverter(GR_FORMAT_A8, GR_FORMAT_A8, GR_BLT_BLEND, d, 2, s, 2, {2, 1});
        EXPECT_EQ(d[0], 90);
        EXPECT_EQ(d[1], 90);
    }
}

TEST(ImgBlendSame, P8)
{
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = Argb(255, i, i, i);
    pal[1] = Argb(255, 255, 0, 0);
    pal[2] = Argb(100, 0, 255, 0); // mostly transparent
    // The table starts out as 0, so a colour that lands in a slot not set below comes back as
    // index 0 and fails the checks.
    std::vector<uint8_t> inverse(IMG_PAL_INVERSE_BYTES, 0);
    inverse[0xF800] = 1;                       // red
    // Grey 128 is 16, 32, 16 in 5:6:5. It leads to 44 and not to 128, to tell a fresh lookup from
    // an index that was simply left alone.
    inverse[(16 << 11) | (32 << 5) | 16] = 44; // grey 128's 5:6:5 colour, remapped
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = 2;

    // An opaque source pixel writes its colour; a transparent one lets the
    // destination's colour be looked up again.
    uint8_t d[2] = {128, 128};
    const uint8_t s[2] = {1, 2};
    RunConverter(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, d, 2, s, 2, {2, 1}, pal, inverse.data(),
                 pal);
    // Source index 2 has alpha 100, yet no green is mixed in: 44 is found only for the exact grey
    // 128. Between two paletted images the source's alpha works as a switch and not as a weight.
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 44);

    // A destination colour below alpha 128 takes the transparent entry.
    d[1] = 2;
    RunConverter(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, d + 1, 1, s + 1, 1, {1, 1}, pal,
                 inverse.data(), pal);
    EXPECT_EQ(d[1], 2);
}

TEST(ImgBlendSame, Dxt1)
{
    // Colour0 is the low half of the first word. 0xF800 is greater than 0, which makes the block
    // four-colour, where no index is transparent.
    const uint32_t under[2] = {0x0000F800, 0}; // four-colour, every texel red
    uint32_t d[2];

    // A four-colour source block (all opaque) replaces the block byte for byte.
    const uint32_t opaque[2] = {0x001F07E0, 0xE4E4E4E4};
    memcpy(d, under, 8);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, d, 8, opaque, 8, {4, 4});
    EXPECT_EQ(memcmp(d, opaque, 8), 0);

    // Three-colour with every index 3 (colour0 equal to colour1 counts as
    // three-colour): nothing changes.
    const uint32_t clear[2] = {0x07E007E0, 0xFFFFFFFF};
    // The two flag sets have separate registrations, so the skipping of clear blocks has to hold
    // in both.
    for (uint32_t flags : {GR_BLT_BLEND, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA}) {
        memcpy(d, under, 8);
        RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, flags, d, 8, clear, 8, {4, 4});
        EXPECT_EQ(memcmp(d, under, 8), 0);
    }

    // Mixed: the source's opaque texels over the destination's.
    const uint32_t mixed[2] = {0xFFFF001F, 0xFFFFFF00}; // blue (index 0) in the top row
    // Colour0 0x001F is below colour1 0xFFFF, so this is a three-colour block. The low index byte
    // is the top row with index 0, and the other twelve texels have index 3 and are clear.
    memcpy(d, under, 8);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, d, 8, mixed, 8, {4, 4});
    uint32_t px[16], before[16];
    ImgDxtDecodeBlock(px, d, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(before, under, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (int i = 0; i < 16; ++i)
        ExpectTexel(px[i], i < 4 ? 0xFF0000FFu : before[i], i);
}

TEST(ImgBlendSame, Dxt1KeepingAlpha)
{
    // Destination: red with a transparent texel 0.
    uint32_t texels[16], under[4], count;
    for (uint32_t& p : texels)
        p = 0xFFFF0000;
    // One clear texel forces the three-colour order, in which index 3 means transparent.
    texels[0] = 0;
    ImgDxtEncodeBlock(under, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);

    // A four-colour source draws every texel, index 3 included; the
    // transparent texel stays transparent.
    const uint32_t green[2] = {0x001F07E0, 0xFFFFFFFF}; // all index 3 of four colours
    uint32_t d[2], px[16], src[16];
    // Index 3 changes its meaning with the order of the endpoints: in the source it is an opaque
    // mix of one third green and two thirds blue, in the destination it is the transparent texel.
    // The indices therefore cannot be carried over as they are.
    memcpy(d, under, 8);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, d, 8,
                 green, 8, {4, 4});
    ImgDxtDecodeBlock(px, d, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(src, green, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(ImgArgbA(px[0]), 0u);
    for (int i = 1; i < 16; ++i)
        ExpectTexel(px[i], src[i], i);
}

// ---- Over packed destinations ------------------------------------------------

TEST(ImgBlendOver, SourceAlphaZeroLeavesPackedPixels)
{
    const uint32_t formats[] = {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                                GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,
                                GR_FORMAT_AL88,     GR_FORMAT_AL44,     GR_FORMAT_A8};
    std::mt19937 rng(8);
    // Alpha is 0 but the colours are random, so any that leaked into a destination pixel would
    // change its bytes.
    std::vector<uint32_t> src(300);
    for (uint32_t& p : src)
        p = rng() & 0x00FFFFFF;
    for (uint32_t format : formats) {
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> before = RandomBytes(rng, 300 * bytes);
        if (format == GR_FORMAT_RGB555)
            for (size_t i = 1; i < before.size(); i += 2)
                before[i] &= 0x7F; // bit 15 is written as 0
        std::vector<uint8_t> d = before;
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND, d.data(), int32_t(300 * bytes),
                     src.data(), 1200, {300, 1});
        EXPECT_EQ(d, before) << format;
    }
    // An opaque source gives its own colour (as the plain conversion would).
    for (uint32_t format : formats) {
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint32_t> opaque(300);
        for (uint32_t& p : opaque)
            p = rng() | 0xFF000000;
        std::vector<uint8_t> d = RandomBytes(rng, 300 * bytes), expect(300 * bytes);
        // With a single row there is no next row to step to, so a pitch of 0 will do.
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND, d.data(), 0, opaque.data(), 0,
                     {300, 1});
        RunConverter(format, GR_FORMAT_ARGB8888, 0, expect.data(), 0, opaque.data(), 0, {300, 1});
        if (format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_AL88 || format == GR_FORMAT_AL44 ||
            format == GR_FORMAT_A8 || format == GR_FORMAT_ARGB4444 || format == GR_FORMAT_ARGB1555)
            continue; // alpha is the larger of the two
        EXPECT_EQ(d, expect) << format;
    }
}

TEST(ImgBlendOver, LuminanceAndAlphaDestinations)
{
    const uint32_t s = Argb(128, 200, 100, 50);
    // The colour is blended first and reduced to luminance afterwards, with the grey destination
    // widened to three equal channels. This gives roughly 137, 83 and 57, and a luminance near 93.
    const uint32_t blendedGrey = ImgBlendColor(8, s, 0x404040);
    // The weights add up to 65793, slightly over 65536, so that a grey maps to itself after the
    // shift: white gives 255 x 65793 >> 16 = 255.
    const uint32_t l = (14443 * ImgArgbR(blendedGrey) + 46649 * ImgArgbG(blendedGrey) +
                        4701 * ImgArgbB(blendedGrey)) >>
                       16;
    uint8_t d = 0x40;
    // A destination with nothing but alpha takes the larger value: 128 over 64 gives 128, and over
    // 240 it leaves 240.
    RunConverter(GR_FORMAT_A8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &d, 1, &s, 4, {1, 1});
    EXPECT_EQ(d, 128);
    d = 0xF0;
    RunConverter(GR_FORMAT_A8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &d, 1, &s, 4, {1, 1});
    EXPECT_EQ(d, 0xF0);
    for (uint32_t format : {GR_FORMAT_AL8, GR_FORMAT_L8}) {
        d = 0x40;
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &d, 1, &s, 4, {1, 1});
        EXPECT_EQ(d, l) << format;
    }
}

TEST(ImgBlendOver, P8)
{
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = Argb(0, i, i, i); // transparent everywhere
    std::vector<uint8_t> inverse(IMG_PAL_INVERSE_BYTES, 0);
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = 99;
    inverse[0xF800] = 7;
    const uint32_t s[2] = {Argb(127, 255, 0, 0), Argb(128, 255, 0, 0)};
    uint8_t d[2] = {0, 0}; // black
    // The palette is transparent throughout, so only the source's alpha can make a pixel opaque.
    // 127 falls just short of the limit and takes the transparent entry, 128 reaches it.
    RunConverter(GR_FORMAT_P8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, d, 2, s, 8, {2, 1}, pal,
                 inverse.data());
    EXPECT_EQ(d[0], 99);
    // Alpha 128 gives weight 8: red 136 narrows to field 17.
    const uint32_t red = g_alphaBlendTable[8][255];
    // Narrows red to five bits with rounding: (136 - 4 + 4) >> 3 = 17. The slot for full red holds
    // 7, so a converter that wrote the source colour without weighting it would be caught.
    inverse[(((red - red / 32 + 4) >> 3) << 11)] = 5;
    // The first call also wrote this pixel, so it is set back to black before the blend is
    // repeated.
    d[1] = 0;
    RunConverter(GR_FORMAT_P8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, d + 1, 1, s + 1, 4, {1, 1}, pal,
                 inverse.data());
    EXPECT_EQ(d[1], 5);
}

// ---- Over DXT destinations ---------------------------------------------------

TEST(ImgBlendOver, ArgbOverDxtPartialBlock)
{
    // A solid destination block codes back to itself; a 2 x 2 rectangle
    // changes only its texels.
    const uint32_t formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5};
    for (uint32_t format : formats) {
        const bool dxt1 = format == GR_FORMAT_DXT1;
        // The decoder and encoder must be given the alpha coding that belongs to the format, or
        // the first 8 bytes are read by the wrong rule.
        const uint32_t alphaEnc =
            dxt1 ? IMG_DXT_ALPHA_1BIT
                 : (format == GR_FORMAT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT : IMG_DXT_ALPHA_INTERPOLATED);
        uint32_t px[16], block[4], count;
        for (uint32_t& p : px)
            p = 0xFF0000FF;
        ImgDxtEncodeBlock(block, &count, px, alphaEnc, IMG_DXT_COLOR_PLAIN);
        const uint32_t src[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND, block, 16, src, 8, {2, 2});
        ImgDxtDecodeBlock(px, block, alphaEnc, IMG_DXT_COLOR_PLAIN);
        for (int i = 0; i < 16; ++i) {
            // Red and blue are both exact in 5:6:5 and are the only two colours, so they can be
            // the block's endpoints. The twelve texels outside the rectangle can then be held to
            // blue although the whole block is coded again.
            const bool inside = i % 4 < 2 && i / 4 < 2;
            ExpectTexel(px[i], inside ? 0xFFFF0000u : 0xFF0000FFu, i);
        }
    }
}

TEST(ImgBlendOver, ArgbOverDxtKeepsAlpha)
{
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXT2, GR_FORMAT_DXTA}) {
        const uint32_t coding[][2] = {{IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},
                                      {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},
                                      {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED},
                                      {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},
                                      {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE}};
        // The table is indexed by distance from GR_FORMAT_DXT2, which needs the values of DXT2,
        // DXT3, DXT4, DXT5 and DXTA to follow one another in this order.
        const uint32_t alphaEnc = coding[format - GR_FORMAT_DXT2][0];
        const uint32_t colorEnc = coding[format - GR_FORMAT_DXT2][1];
        uint32_t px[16], block[4], count, before[16];
        for (int i = 0; i < 16; ++i)
            px[i] = Argb(i * 17, 0, 255, 0);
        ImgDxtEncodeBlock(block, &count, px, alphaEnc, colorEnc);
        // The kept alpha is compared with what the block decodes to and not with the input, since
        // an interpolated block may not hold all sixteen alphas exactly.
        ImgDxtDecodeBlock(before, block, alphaEnc, colorEnc);
        uint32_t src[16];
        for (uint32_t& p : src)
            p = 0xFFFF0000;
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, block,
                     16, src, 16, {4, 4});
        ImgDxtDecodeBlock(px, block, alphaEnc, colorEnc);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(ImgArgbA(px[i]), ImgArgbA(before[i])) << format << " " << i;
        // Without the flag, the opaque source makes every texel opaque.
        RunConverter(format, GR_FORMAT_ARGB8888, GR_BLT_BLEND, block, 16, src, 16, {4, 4});
        // This second blend starts from the block the first one left. The larger alpha is the
        // source's 255, so the gradient disappears.
        ImgDxtDecodeBlock(px, block, alphaEnc, colorEnc);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(ImgArgbA(px[i]), 255u) << format << " " << i;
    }
}

// "ARGB 4444" over "DXT5" in one pass gives the bytes of the two passes
// through "ARGB 8888" (widen, then blend over the blocks), over rectangles
// with partial blocks and padded rows.
TEST(ImgBlendOver, Argb4444OverDxt5SameAsTwoPasses)
{
    const ImgDims sizes[] = {{1, 1}, {2, 2}, {3, 5}, {4, 4}, {13, 9}, {70, 6}};
    std::mt19937 rng(44);
    for (const ImgDims& dims : sizes) {
        const int32_t sourcePitch = int32_t(2 * dims.x + 6);
        const int32_t destPitch = int32_t(RowBytes(GR_FORMAT_DXT5, dims.x) + 16);
        const std::vector<uint8_t> source = RandomBytes(rng, size_t(sourcePitch) * dims.y);
        const std::vector<uint8_t> fill =
            RandomBytes(rng, size_t(destPitch) * Rows(GR_FORMAT_DXT5, dims.y));

        // Both paths get the same fill, and it matters here beyond the padding: a blend reads its
        // destination, so different starting blocks would give different results.
        std::vector<uint8_t> direct = fill, twoPass = fill;
        RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_BLT_BLEND, direct.data(), destPitch,
                     source.data(), sourcePitch, dims);
        std::vector<uint32_t> argb(size_t(dims.x) * dims.y);
        RunConverter(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0, argb.data(), int32_t(4 * dims.x),
                     source.data(), sourcePitch, dims);
        RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND, twoPass.data(), destPitch,
                     argb.data(), int32_t(4 * dims.x), dims);
        ASSERT_EQ(direct, twoPass) << dims.x << "x" << dims.y;
    }

    // The blit finds it and runs one pass.
    const uint16_t s4444[16] = {};
    uint32_t block[4] = {};
    // The pass count shows that the blit took the single converter and did not widen to a
    // temporary image first.
    EXPECT_EQ(BlendOneLevel(block, GR_FORMAT_DXT5, s4444, GR_FORMAT_ARGB4444, {4, 4}), 1u);
}

// The rule on worked values: nibble alpha 8 widens to 136, weight 8; texels
// outside the rectangle keep their decoded values.
TEST(ImgBlendOver, Argb4444OverDxt5BlendsInsideTheRectangle)
{
    uint32_t px[16], block[4], count;
    for (uint32_t& p : px)
        p = Argb(100, 255, 0, 0);
    ImgDxtEncodeBlock(block, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    // 2 x 3 rectangle: half-transparent green, then clear, then
    // half-transparent red.
    const uint16_t src[3 * 2] = {0x80F0, 0x80F0, 0x0FFF, 0x0FFF, 0x8F00, 0x8F00};
    // The source pitch is 4 bytes for two 16-bit pixels. The third row is reached only if the
    // converter steps by it.
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_BLT_BLEND, block, 16, src, 4, {2, 3});
    ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    const uint32_t w = ImgBlendWeight(136);
    ASSERT_EQ(w, 8u);
    // Alpha is the larger of 100 and 136. The old red keeps 7 fifteenths, 119, and the green
    // brings in 8 fifteenths, 136.
    const uint32_t half = Argb(136, g_alphaBlendTable[15 - w][255], g_alphaBlendTable[w][255], 0);
    for (int i = 0; i < 16; ++i) {
        const uint32_t x = i % 4, y = i / 4;
        // Outside the rectangle and in the clear second row the old texel is expected, white
        // source colour notwithstanding. In the third row red over red stays 255, because the
        // shares add up, and only the alpha rises to 136.
        uint32_t expect = Argb(100, 255, 0, 0);
        if (x < 2 && y == 0)
            expect = half;
        else if (x < 2 && y == 2)
            expect = Argb(136, 255, 0, 0);
        ExpectTexel(px[i], expect, i);
    }
}

TEST(ImgBlendOver, DxtlKeepsItsColourBlockShape)
{
    // "DXTL" decodes opaque and codes the blended colour's brightness back
    // into its alpha block.
    uint32_t px[16], block[4], count;
    for (uint32_t& p : px)
        p = Argb(255, 128, 64, 0);
    ImgDxtEncodeBlock(block, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    uint32_t src[16];
    for (uint32_t& p : src)
        p = Argb(255, 0, 0, 64);
    RunConverter(GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, GR_BLT_BLEND, block, 16, src, 16, {4, 4});
    ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    // An opaque source must remove the red. The blue of 64 is dim on purpose in effect: the
    // brightness goes into the alpha block, so the decoded alpha has to read 255 and not 64.
    for (uint32_t p : px) {
        EXPECT_EQ(ImgArgbA(p), 255u);
        EXPECT_LE(ImgArgbR(p), 2u);
        EXPECT_NEAR(int(ImgArgbB(p)), 64, 3);
    }
}

namespace {

// A 16-byte block with the given alpha half and a four-colour colour half.
void Block16(uint32_t out[4], uint32_t alpha0, uint32_t alpha1, uint32_t c0, uint32_t c1,
             uint32_t indices)
{
    // The helper does not check the endpoint order. A caller gets four colours only with c0
    // greater than c1; equal or rising values make it a three-colour block.
    out[0] = alpha0;
    out[1] = alpha1;
    out[2] = c0 | (c1 << 16);
    out[3] = indices;
}

// The 48 code bits all set are sixteen codes of 7, which mean 255 when alpha0 is not above alpha1.
const uint64_t EVERY_CODE_7 = 0xFFFFFFFFFFFFull;
// The bit pattern 001 sixteen times over, so that each texel picks alpha1.
const uint64_t EVERY_CODE_1 = 0x249249249249ull;

void InterpAlpha(uint32_t out[2], uint32_t a0, uint32_t a1, uint64_t codes)
{
    // The 48 code bits do not fit beside the endpoints in 32 bits, so the block is put together as
    // 64 bits and then split, low word first.
    const uint64_t bits = a0 | (a1 << 8) | (codes << 16);
    out[0] = uint32_t(bits);
    out[1] = uint32_t(bits >> 32);
}

struct Member
{
    uint32_t dest, source, flags;
};

// The sources in this table have to be DXT2 to DXT5, because the test that walks it builds an
// alpha half of either nibbles or interpolated codes for them.
const Member DXT_OVER_DXT[] = {
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, GR_BLT_BLEND},
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_BLEND},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, GR_BLT_BLEND},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_BLT_BLEND},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
};

bool Interpolated(uint32_t format)
{
    // Covers just the sources in DXT_OVER_DXT. DXTA also has an interpolated alpha block, so
    // putting it in that table as a source would need it here too.
    return format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5;
}

} // namespace

TEST(ImgBlendOver, TransparentDxtSourceLeavesEveryMember)
{
    std::mt19937 rng(21);
    for (const Member& m : DXT_OVER_DXT) {
        uint32_t clear[4];
        // The clear alpha comes from code 1, while alpha0 is 77 and unused. Judging the block by
        // its endpoints alone, without the codes, would miss that it is fully transparent.
        if (Interpolated(m.source))
            InterpAlpha(clear, 77, 0, EVERY_CODE_1);
        else
            clear[0] = clear[1] = 0;
        // The colour half is random and must not matter, even for premultiplied sources, where
        // colour above alpha would otherwise add light.
        clear[2] = rng();
        clear[3] = rng();
        // Sixteen bytes are used even for DXT1 destinations, whose block takes 8, so the rest
        // guards against writing too far. A random block would rarely survive being decoded and
        // coded, so equality means it was not rewritten.
        const std::vector<uint8_t> before = RandomBytes(rng, 16);
        std::vector<uint8_t> d = before;
        RunConverter(m.dest, m.source, m.flags, d.data(), 16, clear, 16, {4, 4});
        EXPECT_EQ(d, before) << m.dest << " " << m.source << " " << m.flags;
        if (Interpolated(m.source)) {
            // The other way to be clear: code 0 picks alpha0, which is 0, and the unused endpoint
            // is 99.
            InterpAlpha(clear, 0, 99, 0);
            RunConverter(m.dest, m.source, m.flags, d.data(), 16, clear, 16, {4, 4});
            EXPECT_EQ(d, before);
        }
    }
}

TEST(ImgBlendOver, OpaqueDxt5OverDxt5)
{
    uint32_t over[4], under[4], d[4];
    // Code 0 throughout picks alpha0 = 255. The unused endpoint 3 is far from opaque, so the codes
    // have to be read to see that the block is.
    InterpAlpha(over, 255, 3, 0);
    over[2] = 0x001FF800;
    over[3] = 0x12345678;
    Block16(under, 0x11223344, 0x55667788, 0xF800, 0x07E0, 0x9ABCDEF0);

    memcpy(d, under, 16);
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, d, 16, over, 16, {4, 4});
    EXPECT_EQ(memcmp(d, over, 16), 0);

    memcpy(d, under, 16);
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, d, 16,
                 over, 16, {4, 4});
    // With one part preserved, the two 8-byte halves are handled apart: the kept one stays byte
    // for byte and the other is the source's, here and in the RGB case below.
    EXPECT_EQ(memcmp(d, under, 8), 0);
    EXPECT_EQ(memcmp(d + 2, over + 2, 8), 0);

    memcpy(d, under, 16);
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, d, 16,
                 over, 16, {4, 4});
    EXPECT_EQ(memcmp(d, over, 8), 0);
    EXPECT_EQ(memcmp(d + 2, under + 2, 8), 0);

    // The other opaque form: alpha1 not below alpha0 with every code 7.
    InterpAlpha(over, 10, 20, EVERY_CODE_7);
    // Both endpoints are low, yet each texel is 255, so this form is recognised by the codes and
    // the endpoint order together.
    memcpy(d, under, 16);
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, d, 16, over, 16, {4, 4});
    EXPECT_EQ(memcmp(d, over, 16), 0);
}

TEST(ImgBlendOver, MixedDxtTexels)
{
    // DXT3 over DXT3: half-transparent red (nibble 8) over opaque blue.
    uint32_t over[4], under[4], px[16];
    // The second endpoint is one below the first to keep four-colour order. It has no effect on
    // the colour, as the indices are 0.
    Block16(over, 0x88888888, 0x88888888, 0xF800, 0xF800 - 1, 0);
    Block16(under, 0xFFFFFFFF, 0xFFFFFFFF, 0x001F, 0x001E, 0);
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_BLEND, under, 16, over, 16, {4, 4});
    ImgDxtDecodeBlock(px, under, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    // red 255 * 8/15 = 136, blue 255 * 7/15 = 119, alpha the larger (255).
    const uint32_t r = g_alphaBlendTable[8][255], b = g_alphaBlendTable[7][255];
    // The margin of 4 is the rounding of a 5-bit channel: 136 is stored as 17, which widens to
    // about 140, and 119 as 15, which widens to about 123.
    for (uint32_t p : px) {
        EXPECT_EQ(ImgArgbA(p), 255u);
        EXPECT_NEAR(int(ImgArgbR(p)), int(r), 4);
        EXPECT_NEAR(int(ImgArgbB(p)), int(b), 4);
        EXPECT_LE(ImgArgbG(p), 4u);
    }

    // A DXT2 texel's premultiplied colour above its alpha saturates at 255
    // per channel instead of carrying into the next channel.
    Block16(over, 0x11111111, 0x11111111, 0xFFFF, 0xFFFE, 0); // alpha 17, colour white
    Block16(under, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFE, 0);
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND, under, 16, over, 16, {4, 4});
    ImgDxtDecodeBlock(px, under, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t p : px)
        EXPECT_EQ(p, 0xFFFFFFFFu);

    // DXT5 over DXT1 keeping alpha: a transparent destination texel stays so.
    uint32_t texels[16], d1[4], count;
    for (uint32_t& p : texels)
        p = 0xFF00FF00;
    texels[3] = 0;
    ImgDxtEncodeBlock(d1, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    InterpAlpha(over, 200, 100, 0);
    // The u is needed: 0xF000 shifted by 16 does not fit in a signed int.
    over[2] = 0xF800 | (0xF000u << 16);
    over[3] = 0;
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, d1, 8,
                 over, 16, {4, 4});
    ImgDxtDecodeBlock(px, d1, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (int i = 0; i < 16; ++i) {
        // Texel 3 keeps alpha 0 under a source alpha of 200, since the flag leaves the
        // destination's alpha bits alone. Elsewhere red takes about four fifths of 255, near 204,
        // so 150 leaves room for rounding.
        EXPECT_EQ(ImgArgbA(px[i]), i == 3 ? 0u : 255u) << i;
        if (i != 3) {
            EXPECT_GT(ImgArgbR(px[i]), 150u) << i;
        }
    }
}

// An opaque source block whose colour half is in three-colour order (as
// another tool may write it) reads index 3 as an opaque average; laid over
// "DXT1" it must not turn those texels transparent.
TEST(ImgBlendOver, ThreeColourSourceIntoDxt1StaysOpaque)
{
    uint32_t over[4], d[2] = {0x0000F800, 0}, px[16];
    // Colour0 is below colour1. Copied as it stands, this colour half would be read by DXT1 as
    // sixteen transparent texels, so the converter has to code the block again.
    Block16(over, 0xFFFFFFFF, 0xFFFFFFFF, 0x001F, 0x07E0, 0xFFFFFFFF); // every index 3
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND, d, 8, over, 16, {4, 4});
    ImgDxtDecodeBlock(px, d, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t p : px)
        EXPECT_EQ(ImgArgbA(p), 255u);
}

// An opaque source over a premultiplied destination whose alpha is kept: the
// colour is coded against the kept alpha, not copied as it stood.
TEST(ImgBlendOver, OpaqueSourceOverPremultipliedKeepsColour)
{
    for (uint32_t format : {GR_FORMAT_DXT2, GR_FORMAT_DXT4}) {
        const uint32_t alphaEnc =
            format == GR_FORMAT_DXT2 ? IMG_DXT_ALPHA_EXPLICIT : IMG_DXT_ALPHA_INTERPOLATED;
        uint32_t px[16], d[4], count, over[4];
        // 136 is 8 x 17, which an alpha nibble holds exactly, so the kept alpha can be compared
        // without a tolerance in both formats.
        for (uint32_t& p : px)
            p = Argb(136, 0, 0, 255);
        ImgDxtEncodeBlock(d, &count, px, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        for (uint32_t& p : px)
            p = Argb(255, 0, 128, 0);
        ImgDxtEncodeBlock(over, &count, px, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        RunConverter(format, format, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, d, 16, over, 16,
                     {4, 4});
        // Decoding undoes the multiplication by alpha, so green 128 has to be stored as about 128
        // x 136 / 255 = 68. The source's stored 128, copied under alpha 136, would decode to 240.
        ImgDxtDecodeBlock(px, d, alphaEnc, IMG_DXT_COLOR_PREMULTIPLIED);
        for (uint32_t p : px) {
            EXPECT_EQ(ImgArgbA(p), 136u) << format;
            EXPECT_NEAR(int(ImgArgbG(p)), 128, 6) << format;
            EXPECT_LE(ImgArgbB(p), 6u) << format;
        }
    }
}

// Through the blit: a level of "ARGB 8888" laid over "RGB 565" in one pass.
TEST(ImgBlendOver, ThroughTheBlit)
{
    const uint32_t src[4] = {Argb(128, 200, 200, 200), Argb(0, 1, 1, 1), Argb(255, 255, 0, 0),
                             Argb(128, 200, 200, 200)};
    uint16_t dst[4] = {0x630C, 0x1234, 0, 0x630C}; // grey 99/97/99 where blended
    EXPECT_EQ(BlendOneLevel(dst, GR_FORMAT_RGB565, src, GR_FORMAT_ARGB8888, {2, 2}), 1u);
    EXPECT_EQ(dst[1], 0x1234);
    EXPECT_EQ(dst[2], 0xF800);
    // Equal inputs in different rows and columns must give equal results, so the blend does not
    // depend on position. The value itself is left to the tests of the blend rule.
    EXPECT_EQ(dst[0], dst[3]);
}

// Every direct, partial-write and blending registration is there.
TEST(ImgBlendOver, Registrations)
{
    const uint32_t B = GR_BLT_BLEND, A = GR_BLT_PRESERVE_DEST_ALPHA, C = GR_BLT_PRESERVE_DEST_RGB;
    const uint32_t ARGB = GR_FORMAT_ARGB8888;
    const uint32_t triples[][3] = {
        // Direct.
        {GR_FORMAT_RGB888, GR_FORMAT_P8, 0},
        {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_RGB565, GR_FORMAT_L8, 0},
        {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
        {GR_FORMAT_L8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},
        {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
        // Partial writes.
        {GR_FORMAT_DXT3, ARGB, C},
        {GR_FORMAT_DXT5, ARGB, C},
        {GR_FORMAT_DXT1, ARGB, C},
        {GR_FORMAT_DXT1, ARGB, A},
        {GR_FORMAT_DXT3, GR_FORMAT_DXTA, C},
        {GR_FORMAT_DXT5, GR_FORMAT_DXTA, C},
        // Same-format blends.
        {ARGB, ARGB, B},
        {GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, B},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, B},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, B},
        {GR_FORMAT_AL88, GR_FORMAT_AL88, B},
        {GR_FORMAT_AL44, GR_FORMAT_AL44, B},
        {GR_FORMAT_AL8, GR_FORMAT_AL8, B},
        {GR_FORMAT_A8, GR_FORMAT_A8, B},
        {GR_FORMAT_P8, GR_FORMAT_P8, B},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT1, B},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT1, B | A},
        // DXT over DXT.
        {GR_FORMAT_DXT2, GR_FORMAT_DXT2, B},
        {GR_FORMAT_DXT2, GR_FORMAT_DXT2, B | A},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT3, B},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT3, B | A},
        {GR_FORMAT_DXT4, GR_FORMAT_DXT4, B},
        {GR_FORMAT_DXT4, GR_FORMAT_DXT4, B | A},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, B},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, B | A},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, B | C},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT2, B},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT2, B | A},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT2, B},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT3, B},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT5, B | A},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, B},
    };
    // A non-fatal check goes on after a miss, so one run lists the missing registrations together.
    for (const auto& t : triples)
        EXPECT_NE(ImgBltFindConverter(t[0], t[1], t[2]), nullptr)
            << t[0] << " from " << t[1] << " flags " << t[2];
    // "ARGB 8888" over every packed format but "R 32F" and "VU 88", and over
    // the DXT formats but "DXTN", with and without keeping their alpha.
    for (uint32_t f = GR_FORMAT_XRGB8888; f <= GR_FORMAT_P8; ++f) {
        // The loop relies on the packed formats having consecutive values up to GR_FORMAT_P8, with
        // R32F among them and to be skipped. A format added inside that range needs a blend from
        // ARGB 8888 or an exception here.
        if (f != GR_FORMAT_R32F) {
            EXPECT_NE(ImgBltFindConverter(f, ARGB, B), nullptr) << f;
        }
    }
    for (uint32_t f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTL; ++f) {
        // Every DXT format from DXT1 to DXTL needs both entries, since the flags are part of the
        // lookup key and the plain blend does not stand in for the one that keeps alpha.
        EXPECT_NE(ImgBltFindConverter(f, ARGB, B), nullptr) << f;
        EXPECT_NE(ImgBltFindConverter(f, ARGB, B | A), nullptr) << f;
    }
    // The lookup must return null for formats without a blend; this is the value RunConverter
    // tests before its call.
    EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_DXTN, ARGB, B), nullptr);
    EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_R32F, ARGB, B), nullptr);
}
