/*
 * Checks ImgMipGenerate by filling the top level of a small image, having the smaller levels
 * produced and comparing them with expected values. The calls share one shape: an array with one
 * pointer per level, the format, the top level's size, optional strides, then the number of levels
 * provided and requested. Expected texels come from hand-worked averages, from a reference box
 * filter on bytes or, for block formats, from decoding the result within a tolerance. The
 * precondition tests instead expect the process to exit with a matching message.
 */
#include "engine/gr/img/imgcalc.h"
#include "imgfile_testutil.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using imgtest::Argb;

// One step of the filter on four or two 32-bit texels.
uint32_t Shrink4(uint32_t format, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint32_t src[4] = {a, b, c, d}, dst = 0;
    uint8_t* bits[2] = {reinterpret_cast<uint8_t*>(src), reinterpret_cast<uint8_t*>(&dst)};
    // One level of two is provided, so exactly one 2 x 2 to 1 x 1 step runs and its single texel
    // lands in dst.
    ImgMipGenerate(bits, format, {2, 2}, nullptr, 1, 2);
    return dst;
}

uint16_t Shrink4x16(uint32_t format, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    uint16_t src[4] = {a, b, c, d}, dst = 0;
    uint8_t* bits[2] = {reinterpret_cast<uint8_t*>(src), reinterpret_cast<uint8_t*>(&dst)};
    ImgMipGenerate(bits, format, {2, 2}, nullptr, 1, 2);
    return dst;
}

uint16_t Shrink2x16(uint32_t format, uint16_t a, uint16_t b)
{
    uint16_t src[2] = {a, b}, dst = 0;
    uint8_t* bits[2] = {reinterpret_cast<uint8_t*>(src), reinterpret_cast<uint8_t*>(&dst)};
    // The 2 x 1 size makes this a step over two texels instead of four, because the height is
    // already 1.
    ImgMipGenerate(bits, format, {2, 1}, nullptr, 1, 2);
    return dst;
}

uint16_t P1555(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // The fields are not masked: colours must stay within 0 to 31 and alpha within 0 to 1, or they
    // spill into the neighbouring field.
    return uint16_t((a << 15) | (r << 10) | (g << 5) | b);
}

} // namespace

TEST(ImgMip, AlphaWeightedAverages)
{
    const uint32_t c0 = Argb(255, 200, 100, 50), c1 = Argb(0, 9, 9, 9);
    // Alpha is the truncated average, 255 / 4 = 63, while the colour is weighted by alpha, so the
    // three transparent texels leave it unchanged.
    EXPECT_EQ(Shrink4(GR_FORMAT_ARGB8888, c0, c1, c1, c1), Argb(63, 200, 100, 50));
    const uint32_t c2 = Argb(255, 101, 0, 255);
    // Two opaque texels share the weight and the results truncate: alpha 510 / 4 = 127, red 301 /
    // 2 = 150, blue 305 / 2 = 152.
    EXPECT_EQ(Shrink4(GR_FORMAT_ARGB8888, c0, c2, c1, c1), Argb(127, 150, 50, 152));
    // With equal alphas the colours round instead: red (1 + 2 + 2 + 2 + 2) / 4 = 2, where
    // truncation would give 1.
    EXPECT_EQ(Shrink4(GR_FORMAT_ARGB8888, Argb(128, 1, 2, 3), Argb(128, 2, 2, 3),
                      Argb(128, 2, 3, 3), Argb(128, 2, 3, 4)),
              Argb(128, 2, 3, 3));
    // XRGB with the top byte 0 everywhere is a plain rounded average.
    EXPECT_EQ(Shrink4(GR_FORMAT_XRGB8888, 0x00000001, 0x00000002, 0x00000002, 0x00000002), 2u);
}

TEST(ImgMip, OneBitAlphaAndPlainFormats)
{
    // Three transparent and one opaque: transparent, with the opaque colour.
    EXPECT_EQ(Shrink4x16(GR_FORMAT_ARGB1555, P1555(1, 31, 0, 7), P1555(0, 1, 1, 1),
                         P1555(0, 1, 1, 1), P1555(0, 1, 1, 1)),
              P1555(0, 31, 0, 7));
    // Two and two: opaque, truncated average of the opaque ones.
    EXPECT_EQ(Shrink4x16(GR_FORMAT_ARGB1555, P1555(1, 31, 0, 7), P1555(0, 1, 1, 1),
                         P1555(1, 0, 3, 0), P1555(0, 1, 1, 1)),
              P1555(1, 15, 1, 3));
    // One opaque texel of two is enough for an opaque result, and the transparent one adds nothing
    // to the colour.
    EXPECT_EQ(Shrink2x16(GR_FORMAT_ARGB1555, P1555(0, 3, 3, 3), P1555(1, 31, 30, 29)),
              P1555(1, 31, 30, 29));
    // When both are opaque the average rounds up, (3 + 4 + 1) / 2 = 4, unlike the truncated mixed
    // case above.
    EXPECT_EQ(Shrink2x16(GR_FORMAT_ARGB1555, P1555(1, 3, 3, 3), P1555(1, 4, 4, 4)),
              P1555(1, 4, 4, 4));
    // RGB 555 writes bit 15 as 0 whatever the input.
    EXPECT_EQ(Shrink4x16(GR_FORMAT_RGB555, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 0x7FFF);
    // RGB 565 rounds each field: (31 + 0 + 0 + 0 + 2) / 4 = 8.
    EXPECT_EQ(Shrink4x16(GR_FORMAT_RGB565, 0xF800, 0, 0, 0), 8 << 11);
}

TEST(ImgMip, ChainsChooseTheHalvingByShape)
{
    // A reference box filter on bytes follows the same halving rule.
    auto reference = [](std::vector<uint8_t> level, ImgDims d, uint32_t steps) {
        for (uint32_t s = 0; s < steps; ++s) {
            ImgDims n = {d.x > 1 ? d.x / 2 : 1, d.y > 1 ? d.y / 2 : 1};
            // Each factor is 2 while its side still halves and 1 once the side has reached 1, so a
            // step averages four texels or two.
            const uint32_t fx = d.x / n.x, fy = d.y / n.y;
            std::vector<uint8_t> next(n.x * n.y);
            for (uint32_t y = 0; y < n.y; ++y)
                for (uint32_t x = 0; x < n.x; ++x) {
                    uint32_t sum = 0;
                    for (uint32_t j = 0; j < fy; ++j)
                        for (uint32_t i = 0; i < fx; ++i)
                            sum += level[(y * fy + j) * d.x + x * fx + i];
                    // Adding half the texel count before dividing rounds to nearest: (sum + 2) / 4
                    // for four texels, (sum + 1) / 2 for two.
                    next[y * n.x + x] = uint8_t((sum + fx * fy / 2) / (fx * fy));
                }
            level = next;
            d = n;
        }
        return level;
    };
    // The fixed seed gives the same texels on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // The first two shapes halve along one axis only. The others switch on the way: 4 x 16 goes to
    // 2 x 8 and 1 x 4, then halves only its height; 32 x 8 reaches 4 x 1, then halves only its
    // width.
    const ImgDims shapes[] = {{1, 16}, {16, 1}, {4, 16}, {32, 8}};
    for (const ImgDims& dims : shapes) {
        uint32_t levels = ImgCalcLevelCount(dims);
        ImgLevels img = ImgMemAllocFormat(GR_FORMAT_L8, dims, 0, nullptr);
        std::vector<uint8_t> top(dims.x * dims.y);
        for (uint8_t& v : top)
            v = uint8_t(rng());
        memcpy(img[0], top.data(), top.size());
        ImgMipGenerate(img, GR_FORMAT_L8, dims, nullptr, 1, levels);
        for (uint32_t l = 1; l < levels; ++l) {
            // Each expected level is rebuilt from the top texels, not from the generated level
            // above it.
            std::vector<uint8_t> want = reference(top, dims, l);
            ASSERT_EQ(memcmp(img[l], want.data(), want.size()), 0) << dims.x << "x" << dims.y;
        }
        MEM_FREE(img);
    }
}

TEST(ImgMip, Preconditions)
{
    uint32_t px[64] = {};
    uint8_t* bits[8] = {};
    // Every level points at the same buffer, which is enough because these calls are expected to
    // stop at an assertion.
    for (uint8_t*& b : bits)
        b = reinterpret_cast<uint8_t*>(px);
    // No filter: asserted even when nothing is to be produced.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_R32F, {4, 4}, nullptr, 1, 1),
                testing::ExitedWithCode(1), "shrink");
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_DXTN, {4, 4}, nullptr, 1, 1),
                testing::ExitedWithCode(1), "shrink");
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_P8, {4, 4}, nullptr, 1, 2),
                testing::ExitedWithCode(1), "IMG_FMT_PALETTED");
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_A8, {4, 4}, nullptr, 0, 2),
                testing::ExitedWithCode(1), "levelsProvided");
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_A8, {4, 4}, nullptr, 3, 2),
                testing::ExitedWithCode(1), "levelsProvided <= levelsRequested");
    // 4 x 4 has only three levels, 4, 2 and 1, so a fourth finds no side left to shrink.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_A8, {4, 4}, nullptr, 1, 4),
                testing::ExitedWithCode(1), "prevDims.y > nextDims.y");
    // 12 x 12 halves to 6 and then 3. With three levels provided the work starts at the 3 x 3 one,
    // whose odd side cannot be halved. The message is a regular expression, hence the escapes.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_A8, {12, 12}, nullptr, 3, 4),
                testing::ExitedWithCode(1), "\\(prevDims.x == 1\\) \\|\\| !\\(prevDims.x & 1\\)");
}

TEST(ImgMip, Dxt1TransparentTexelsStayTransparent)
{
    // Equal endpoints: three-colour order; index 3 is transparent.
    uint32_t block[2] = {0x7BEF7BEF, 0xFFFF0000}; // rows 0-1 index 0, rows 2-3 index 3
    uint32_t out[2];
    uint8_t* bits[2] = {reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(out)};
    ImgMipGenerate(bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 2);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // The 2 x 2 result sits in the top left of a decoded 4 x 4 block: texels 0 and 1 come from the
    // opaque rows, 4 and 5 from the transparent ones.
    EXPECT_EQ(texels[0] >> 24, 255u);
    EXPECT_EQ(texels[1] >> 24, 255u);
    EXPECT_EQ(texels[4] >> 24, 0u);
    EXPECT_EQ(texels[5] >> 24, 0u);
}

TEST(ImgMip, BlockChainsFromNarrowLevels)
{
    // A 4 x 16 DXT5 ramp: every level stays one block wide, each level
    // averages the one above.
    const ImgDims dims = {4, 16};
    ImgLevels img = ImgMemAllocFormat(GR_FORMAT_DXT5, dims, 0, nullptr);
    for (uint32_t by = 0; by < 4; ++by) {
        uint32_t px[16], words[4], count;
        // Block row by is one flat colour: alpha 255, 239, 223, 207 and red 0, 60, 120, 180 from
        // top to bottom.
        for (uint32_t i = 0; i < 16; ++i)
            px[i] = Argb(255 - 16 * by, 60 * by, 200, 40);
        ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        memcpy(img[0] + 16 * by, words, 16);
    }
    ImgMipGenerate(img, GR_FORMAT_DXT5, dims, nullptr, 1, ImgCalcLevelCount(dims));
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, reinterpret_cast<uint32_t*>(img[1]), IMG_DXT_ALPHA_INTERPOLATED,
                      IMG_DXT_COLOR_PLAIN);
    // Level 1 is 2 x 8, so its first block covers rows 0 to 7 of level 0. The tolerances allow for
    // lossy block coding, and red gets the widest because endpoints store it in 5 bits.
    EXPECT_NEAR(double(texels[0] >> 24), 255, 1); // rows 0-1 of block row 0
    EXPECT_NEAR(double(texels[8] >> 24), 239, 2); // rows 4-5: block row 1
    EXPECT_NEAR(double((texels[12] >> 16) & 0xFF), 60, 8);
    // The chain is 4 x 16, 2 x 8, 1 x 4, 1 x 2, 1 x 1, so index 4 is the last level.
    ImgDxtDecodeBlock(texels, reinterpret_cast<uint32_t*>(img[4]), IMG_DXT_ALPHA_INTERPOLATED,
                      IMG_DXT_COLOR_PLAIN);
    EXPECT_NEAR(double(texels[0] >> 24), 231, 3); // the average of 255, 239, 223, 207
    MEM_FREE(img);
}

TEST(ImgMip, RectangleUpdateWithStridesTouchesOnlyTheRectangle)
{
    // Level 0 is 8 x 8 ARGB; update the 4 x 4 rectangle at (4, 0) into the
    // 2 x 2 rectangle at (2, 0) of level 1.
    std::vector<uint32_t> l0(64), l1(16, 0xDEADBEEF);
    for (uint32_t i = 0; i < 64; ++i)
        l0[i] = Argb(255, i, 2 * i, 3 * i);
    // Both pointers address the rectangle's own first texel, not the start of the level.
    uint8_t* bits[2] = {reinterpret_cast<uint8_t*>(&l0[4]), reinterpret_cast<uint8_t*>(&l1[2])};
    // Strides are in bytes and span the whole level's row, 8 x 4 = 32 and 4 x 4 = 16, not the
    // rectangle's.
    const int32_t strides[2] = {32, 16};
    ImgMipGenerate(bits, GR_FORMAT_ARGB8888, {4, 4}, strides, 1, 2);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            bool inside = x >= 2 && y < 2;
            if (!inside) {
                EXPECT_EQ(l1[y * 4 + x], 0xDEADBEEFu);
                continue;
            }
            uint32_t sx = 2 * x, sy = 2 * y;
            uint32_t i = sy * 8 + sx; // top left source texel index
            // Red equals the texel index, and alpha is 255 throughout, so the average is a plain
            // rounded one. At (2, 0), i is 4 and (4 + 5 + 12 + 13 + 2) / 4 = 9.
            uint32_t r = (i + i + 1 + i + 8 + i + 9 + 2) / 4;
            EXPECT_EQ((l1[y * 4 + x] >> 16) & 0xFF, r);
        }
}
