#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"

#include "engine/gr/img/imgdxt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A "DXT5" block with the given alpha endpoints and one code for every
// texel, except texel `odd` which gets `oddCode`.
void AlphaBlock(uint8_t block[16], uint32_t a0, uint32_t a1, uint32_t code, uint32_t odd = 16,
                uint32_t oddCode = 0)
{
    uint64_t bits = a0 | (a1 << 8);
    for (uint32_t t = 0; t < 16; ++t)
        bits |= uint64_t(t == odd ? oddCode : code) << (16 + 3 * t);
    memcpy(block, &bits, 8);
    memset(block + 8, 0xC3, 8);
}

uint32_t Sample(const std::vector<uint8_t>& level, ImgDims dims, float u, float v)
{
    return ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, dims, CVec2{u, v});
}

} // namespace

TEST(ImgSample, CodesByTheirPalette)
{
    struct Case
    {
        uint32_t a0, a1, code, alpha;
    };
    const Case cases[] = {
        {200, 100, 0, 200}, {200, 100, 1, 100}, {200, 100, 2, 186}, {200, 100, 7, 114},
        {100, 200, 2, 120}, {100, 200, 5, 180}, {100, 200, 6, 0},   {100, 200, 7, 255},
        {0, 255, 2, 51},    {255, 0, 3, 182},
    };
    std::vector<uint8_t> level(16);
    for (const Case& c : cases) {
        AlphaBlock(level.data(), c.a0, c.a1, c.code);
        EXPECT_EQ(Sample(level, {4, 4}, 0.5f, 0.5f), c.alpha)
            << c.a0 << " " << c.a1 << " " << c.code;
    }
}

TEST(ImgSample, PicksTheTexelAtOrBelow)
{
    // An 8 x 8 level of four blocks; each block marks one texel with code 1.
    std::vector<uint8_t> level(4 * 16);
    auto mark = [&](uint32_t x, uint32_t y) {
        for (uint32_t b = 0; b < 4; ++b)
            AlphaBlock(&level[16 * b], 10, 250, 0);
        AlphaBlock(&level[16 * ((y / 4) * 2 + x / 4)], 10, 250, 0, 4 * (y % 4) + x % 4, 1);
    };
    mark(0, 0);
    EXPECT_EQ(Sample(level, {8, 8}, 0, 0), 250u);
    mark(7, 7);
    EXPECT_EQ(Sample(level, {8, 8}, 1, 1), 250u);
    EXPECT_EQ(Sample(level, {8, 8}, 0.99f, 1), 10u);
    mark(3, 3); // 0.5 x 7 = 3.5, rounded down
    EXPECT_EQ(Sample(level, {8, 8}, 0.5f, 0.5f), 250u);
    mark(6, 2); // a texel of the second half of its block (row 2)
    EXPECT_EQ(Sample(level, {8, 8}, 6.0f / 7, 2.0f / 7), 250u);

    // 2 x 8: one block a row of blocks; row 5 is in the second block.
    std::vector<uint8_t> tall(2 * 16);
    AlphaBlock(&tall[0], 10, 250, 0);
    AlphaBlock(&tall[16], 10, 250, 0, 4 * 1 + 1, 1);
    EXPECT_EQ(Sample(tall, {2, 8}, 1, 5.0f / 7), 250u);
}

TEST(ImgSample, Checks)
{
    std::vector<uint8_t> level(16);
    EXPECT_DEATH(ImgSampleAlpha(level.data(), GR_FORMAT_DXT3, {4, 4}, CVec2{0, 0}),
                 "format == GR_FORMAT_DXT5");
    EXPECT_DEATH(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {4, 4}, CVec2{1.5f, 0}), "uv.x >= 0");
    EXPECT_DEATH(ImgSampleAlpha(nullptr, GR_FORMAT_DXT5, {4, 4}, CVec2{0, 0}), "bits");
}

TEST(ImgUnpack, AlphaHalves)
{
    const uint32_t low1[][2] = {{0, 0}, {127, 254}, {128, 255}, {255, 255}, {60, 120}};
    const uint32_t low0[][2] = {{0, 0}, {127, 0}, {128, 0}, {129, 2}, {255, 254}};
    for (const auto& c : low1)
        EXPECT_EQ(ImgUnpackAlpha(c[0], 1), c[1]);
    for (const auto& c : low0)
        EXPECT_EQ(ImgUnpackAlpha(c[0], 0), c[1]);
}

// Levels 8 x 2, 4 x 1 and 2 x 1 are processed and nothing beyond them; R,
// G and B never change.
TEST(ImgUnpack, Argb8888Levels)
{
    const uint32_t sizes[3] = {16, 4, 2};
    std::vector<uint32_t> levels[3];
    uint8_t* table[3];
    for (uint32_t l = 0; l < 3; ++l) {
        levels[l].assign(sizes[l] + 1, 0x7F123456); // one guard pixel after each level
        table[l] = reinterpret_cast<uint8_t*>(levels[l].data());
    }
    ImgUnpack(table, GR_FORMAT_ARGB8888, {8, 2}, 3, 1);
    for (uint32_t l = 0; l < 3; ++l) {
        for (uint32_t i = 0; i < sizes[l]; ++i)
            EXPECT_EQ(levels[l][i], 0xFE123456u);
        EXPECT_EQ(levels[l][sizes[l]], 0x7F123456u);
    }
    ImgUnpack(table, GR_FORMAT_ARGB8888, {8, 2}, 1, 0);
    EXPECT_EQ(levels[0][0], 0xFC123456u);
}

TEST(ImgUnpack, Dxt5)
{
    // Alphas 0, 64, 127 and 200 in turn; the colour half stays byte for byte.
    uint32_t px[16], block[4], count;
    const uint32_t alphas[4] = {0, 64, 127, 200};
    for (uint32_t i = 0; i < 16; ++i)
        px[i] = (alphas[i % 4] << 24) | 0x00336699;
    ImgDxtEncodeBlock(block, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    for (uint32_t low : {0u, 1u}) {
        uint32_t level[4];
        memcpy(level, block, 16);
        uint8_t* table[1] = {reinterpret_cast<uint8_t*>(level)};
        ImgUnpack(table, GR_FORMAT_DXT5, {4, 4}, 1, low);
        EXPECT_EQ(level[2], block[2]);
        EXPECT_EQ(level[3], block[3]);
        uint32_t before[16], after[16];
        ImgDxtDecodeAlpha(before, block);
        ImgDxtDecodeAlpha(after, level);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(int(after[i] >> 24), int(ImgUnpackAlpha(before[i] >> 24, low)), 5) << i;
    }

    // A block whose alpha0 is 0 but that holds other alphas is unpacked too:
    // alpha0 0, alpha1 100, every code 1 (alpha 100) becomes alpha 200.
    uint8_t raw[16];
    AlphaBlock(raw, 0, 100, 1);
    uint8_t* table[1] = {raw};
    ImgUnpack(table, GR_FORMAT_DXT5, {4, 4}, 1, 1);
    uint32_t words[2], out[16];
    memcpy(words, raw, 8);
    ImgDxtDecodeAlpha(out, words);
    for (uint32_t p : out)
        EXPECT_EQ(p >> 24, 200u);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(raw[i], 0xC3);
}

TEST(ImgUnpack, OnlyRegisteredPairs)
{
    uint32_t px = 0;
    uint8_t* table[1] = {reinterpret_cast<uint8_t*>(&px)};
    EXPECT_DEATH(ImgUnpack(table, GR_FORMAT_ARGB8888, {1, 1}, 1, 2), "unpack");
    EXPECT_DEATH(ImgUnpack(table, GR_FORMAT_RGB565, {1, 1}, 1, 1), "unpack");
}
