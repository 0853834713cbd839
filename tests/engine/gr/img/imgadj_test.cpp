#include "engine/gr/img/imgadj.h"
#include "imgfile_testutil.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using imgtest::Argb;

// Applies a matrix to one level of a format held in a vector.
template <class T>
void Apply(std::vector<T>& level, uint32_t format, ImgDims dims, const ImgAdjMatrix& m)
{
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(level.data())};
    ImgAdjApply(levels, format, dims, 1, &m);
}

ImgAdjMatrix Identity()
{
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    return m;
}

} // namespace

TEST(ImgAdj, Registrations)
{
    const uint32_t adjusted[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444,
                                 GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,   GR_FORMAT_RGB565,
                                 GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
                                 GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_DXT1,
                                 GR_FORMAT_DXT2,     GR_FORMAT_DXT3,     GR_FORMAT_DXT4,
                                 GR_FORMAT_DXT5,     GR_FORMAT_DXTL};
    for (uint32_t f : adjusted)
        EXPECT_NE(ImgAdjFind(f), nullptr) << f;
    for (uint32_t f : {GR_FORMAT_R32F, GR_FORMAT_A8, GR_FORMAT_P8, GR_FORMAT_VU88, GR_FORMAT_DXTA,
                       GR_FORMAT_DXTN})
        EXPECT_EQ(ImgAdjFind(f), nullptr) << f;
}

TEST(ImgAdj, IdentityLeavesEveryFormat)
{
    std::mt19937 rng(1);
    const ImgDims dims = {12, 8};
    const uint32_t packed[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444,
                               GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,   GR_FORMAT_RGB565,
                               GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
                               GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_DXT1};
    for (uint32_t format : packed) {
        std::vector<uint8_t> level(ImgCalcFormatLevelSize(format, dims, 0));
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = uint8_t(rng());
        if (format == GR_FORMAT_RGB555)
            for (size_t i = 1; i < level.size(); i += 2)
                level[i] &= 0x7F; // bit 15 is written as 0
        const std::vector<uint8_t> before = level;
        Apply(level, format, dims, Identity());
        EXPECT_EQ(level, before) << format;
    }
    // Blocks of the formats with an alpha half, as the block coder makes
    // them (always four-colour).
    for (uint32_t format : {GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5}) {
        std::vector<uint32_t> level(4 * 6);
        for (uint32_t b = 0; b < 6; ++b) {
            uint32_t px[16], count;
            for (uint32_t& p : px)
                p = rng();
            ImgDxtEncodeBlock(&level[4 * b], &count, px, IMG_DXT_ALPHA_INTERPOLATED,
                              IMG_DXT_COLOR_PLAIN);
            level[4 * b] = rng();
            level[4 * b + 1] = rng();
        }
        const std::vector<uint32_t> before = level;
        Apply(level, format, dims, Identity());
        EXPECT_EQ(level, before) << format;
    }
    // "DXTL" is decoded and coded again: its pixels stay close.
    std::vector<uint32_t> dxtl(4 * 6), px(16), back(16);
    for (uint32_t b = 0; b < 6; ++b) {
        uint32_t count;
        // One colour under a gradient of brightness, as the format holds it.
        const uint32_t r = 40 + 30 * b, g = 200 - 20 * b, blue = 90;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t k = 255 - 9 * i;
            px[i] = Argb(255, r * k / 255, g * k / 255, blue * k / 255);
        }
        ImgDxtEncodeBlock(&dxtl[4 * b], &count, px.data(), IMG_DXT_ALPHA_INTERPOLATED,
                          IMG_DXT_COLOR_SCALED);
    }
    const std::vector<uint32_t> before = dxtl;
    Apply(dxtl, GR_FORMAT_DXTL, dims, Identity());
    for (uint32_t b = 0; b < 6; ++b) {
        ImgDxtDecodeBlock(px.data(), &before[4 * b], IMG_DXT_ALPHA_INTERPOLATED,
                          IMG_DXT_COLOR_SCALED);
        ImgDxtDecodeBlock(back.data(), &dxtl[4 * b], IMG_DXT_ALPHA_INTERPOLATED,
                          IMG_DXT_COLOR_SCALED);
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(int((px[i] >> shift) & 0xFF), int((back[i] >> shift) & 0xFF), 6);
    }
}

TEST(ImgAdj, BrightnessContrastAndScale)
{
    std::vector<uint32_t> px = {Argb(7, 0, 100, 255), Argb(200, 30, 180, 128)};
    ImgAdjMatrix m = Identity();
    ImgAdjMatrixBrightnessContrast(0.0f, 0.0f, &m);
    Apply(px, GR_FORMAT_ARGB8888, {2, 1}, m);
    EXPECT_EQ(px[0], Argb(7, 128, 128, 128));
    EXPECT_EQ(px[1], Argb(200, 128, 128, 128));

    px = {Argb(7, 0, 100, 255), Argb(200, 30, 180, 128)};
    m = Identity();
    ImgAdjMatrixBrightnessContrast(0.5f, 1.0f, &m);
    Apply(px, GR_FORMAT_ARGB8888, {2, 1}, m);
    EXPECT_EQ(px[0], Argb(7, 128, 228, 255));
    EXPECT_EQ(px[1], Argb(200, 158, 255, 255));

    // Per channel: brightness of channel 0 (blue) only.
    px = {Argb(1, 10, 10, 10)};
    m = Identity();
    ImgAdjMatrixBrightnessContrast3(0.25f, 0.0f, 0.0f, 1.0f, &m);
    Apply(px, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_EQ(px[0], Argb(1, 10, 10, 74));

    // A scale of 0 turns colours black and keeps the alpha; "RGB 555"
    // comes out with bit 15 cleared, "ARGB 1555" and "ARGB 4444" keep theirs.
    px = {Argb(7, 1, 2, 3), Argb(200, 30, 180, 128)};
    m = Identity();
    ImgAdjMatrixScale(0, 0, 0, &m);
    Apply(px, GR_FORMAT_ARGB8888, {2, 1}, m);
    EXPECT_EQ(px[0], Argb(7, 0, 0, 0));
    EXPECT_EQ(px[1], Argb(200, 0, 0, 0));
    std::vector<uint16_t> words = {0xFFFF, 0x8421};
    Apply(words, GR_FORMAT_RGB555, {2, 1}, m);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    words = {0xFFFF, 0x7FFF};
    Apply(words, GR_FORMAT_ARGB1555, {2, 1}, m);
    EXPECT_EQ(words[0], 0x8000);
    EXPECT_EQ(words[1], 0);
    words = {0xA123};
    Apply(words, GR_FORMAT_ARGB4444, {1, 1}, m);
    EXPECT_EQ(words[0], 0xA000);
}

TEST(ImgAdj, ConcatenationOrder)
{
    // Scale first, then brightness: the offset is not scaled.
    ImgAdjMatrix m = Identity();
    ImgAdjMatrixScale(2, 3, 4, &m);
    ImgAdjMatrixBrightnessContrast(0.125f, 1.0f, &m);
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[2][2], 4.0f);
    EXPECT_EQ(m.m[0][3], 32.0f);
    // Brightness first, then scale: it is.
    m = Identity();
    ImgAdjMatrixBrightnessContrast(0.125f, 1.0f, &m);
    ImgAdjMatrixScale(2, 3, 4, &m);
    EXPECT_EQ(m.m[0][3], 64.0f);
    EXPECT_EQ(m.m[2][3], 128.0f);

    // Hue 0, saturation 1, value 1: identity up to float rounding.
    m = Identity();
    ImgAdjMatrixHsv(0.0f, 1.0f, 1.0f, &m);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    // Value scales the grey axis: grey 100 at value 0.5 gives 50.
    m = Identity();
    ImgAdjMatrixHsv(2.0f, 0.0f, 0.5f, &m);
    std::vector<uint32_t> px = {Argb(9, 100, 100, 100)};
    Apply(px, GR_FORMAT_ARGB8888, {1, 1}, m);
    for (uint32_t shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(int((px[0] >> shift) & 0xFF), 50, 1);
    EXPECT_EQ(px[0] >> 24, 9u);
}

TEST(ImgAdj, Luminance)
{
    // White stays white under any matrix that keeps white; alpha never moves.
    std::vector<uint16_t> al88 = {0x37FF, 0x0080};
    ImgAdjMatrix m = Identity();
    ImgAdjMatrixBrightnessContrast(0.2f, 0.6f, &m);
    Apply(al88, GR_FORMAT_AL88, {2, 1}, m);
    EXPECT_EQ(al88[0], 0x37FF);
    EXPECT_EQ(al88[1] & 0xFF00, 0);

    // The three outputs fold back by their weights: without channel 2 (red)
    // a grey L becomes (4701 + 46649) L / 65536.
    std::vector<uint8_t> l8 = {200, 255};
    m = Identity();
    ImgAdjMatrixScale(1, 1, 0, &m);
    Apply(l8, GR_FORMAT_L8, {2, 1}, m);
    EXPECT_EQ(l8[0], (4701 + 46649) * 200 >> 16);
    EXPECT_EQ(l8[1], (4701 + 46649) * 255 >> 16);

    // "AL 44": the low nibble is widened, adjusted and narrowed; the high
    // nibble stays. "AL 8": the byte is luminance and alpha at once.
    std::vector<uint8_t> al44 = {0x5F}, al8 = {0xFF};
    m = Identity();
    ImgAdjMatrixScale(0, 0, 0, &m);
    Apply(al44, GR_FORMAT_AL44, {1, 1}, m);
    Apply(al8, GR_FORMAT_AL8, {1, 1}, m);
    EXPECT_EQ(al44[0], 0x50);
    EXPECT_EQ(al8[0], 0);
}

TEST(ImgAdj, Dxt1Endpoints)
{
    ImgAdjMatrix black = Identity();
    ImgAdjMatrixScale(0, 0, 0, &black);
    // Four-colour whose endpoints become equal: every index 0.
    std::vector<uint32_t> block = {0x001FF800, 0x1B1B1B1B};
    Apply(block, GR_FORMAT_DXT1, {4, 4}, black);
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(block[1], 0u);
    // Three-colour: the transparent texels (index 3) stay.
    block = {0xF800001F, 0xFFFF0000};
    Apply(block, GR_FORMAT_DXT1, {4, 4}, black);
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(block[1], 0xFFFF0000u);

    // Red and blue exchanged: a four-colour red-blue block becomes blue-red,
    // so its endpoints and indices are exchanged; a three-colour one keeps
    // index 2 (the midpoint) and 3 (transparent) and exchanges 0 and 1.
    ImgAdjMatrix swap;
    const float rows[3][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    memcpy(swap.m, rows, sizeof(rows));
    block = {0x001FF800, 0xE4E4E4E4};
    Apply(block, GR_FORMAT_DXT1, {4, 4}, swap);
    EXPECT_EQ(block[0], 0x001FF800u); // colour0 blue -> red again, after the exchange
    EXPECT_EQ(block[1], 0xE4E4E4E4u ^ 0x55555555u);
    block = {0xF800001F, 0xE4E4E4E4};
    Apply(block, GR_FORMAT_DXT1, {4, 4}, swap);
    EXPECT_EQ(block[0], 0xF800001Fu);
    EXPECT_EQ(block[1], 0xE1E1E1E1u); // per row 0 1 2 3 -> 1 0 2 3
}

TEST(ImgAdj, Dxt5EndpointsKeepTheAlphaHalf)
{
    ImgAdjMatrix swap;
    const float rows[3][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    memcpy(swap.m, rows, sizeof(rows));
    std::vector<uint32_t> block = {0x12345678, 0x9ABCDEF0, 0x001FF800, 0xE4E4E4E4};
    Apply(block, GR_FORMAT_DXT5, {4, 4}, swap);
    EXPECT_EQ(block[0], 0x12345678u);
    EXPECT_EQ(block[1], 0x9ABCDEF0u);
    EXPECT_EQ(block[2], 0x001FF800u);
    EXPECT_EQ(block[3], 0xE4E4E4E4u ^ 0x55555555u);
}

// Coefficients so large that the products leave the 32-bit range still
// clamp to the right end: 20,000 x 65,536 x 2 would wrap to a negative sum
// in 32 bits.
TEST(ImgAdj, LargeCoefficients)
{
    std::vector<uint32_t> px = {Argb(1, 200, 200, 200), Argb(2, 0, 0, 0), Argb(3, 2, 2, 2)};
    ImgAdjMatrix m = Identity();
    ImgAdjMatrixScale(20000, 20000, 20000, &m);
    Apply(px, GR_FORMAT_ARGB8888, {3, 1}, m);
    EXPECT_EQ(px[0], Argb(1, 255, 255, 255));
    EXPECT_EQ(px[1], Argb(2, 0, 0, 0));
    EXPECT_EQ(px[2], Argb(3, 255, 255, 255));

    const float all[3][4] = {
        {9000, 9000, 9000, -1e12f}, {-9000, -9000, -9000, 1e12f}, {1e30f, 0, 0, 0}};
    memcpy(m.m, all, sizeof(all));
    px = {Argb(1, 255, 255, 255)};
    Apply(px, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_EQ(px[0], Argb(1, 255, 255, 0));
}

TEST(ImgAdj, Checks)
{
    uint8_t level[16] = {};
    uint8_t* levels[1] = {level};
    const ImgAdjMatrix m = Identity();
    EXPECT_DEATH(ImgAdjApply(levels, GR_FORMAT_R32F, {1, 1}, 1, &m), "adj");
    EXPECT_DEATH(ImgAdjApply(levels, GR_FORMAT_A8, {1, 1}, 1, &m), "IMG_FMT_COLOR");
    EXPECT_DEATH(ImgAdjApply(levels, GR_FORMAT_P8, {1, 1}, 1, &m), "IMG_FMT_PALETTED");
    EXPECT_DEATH(ImgAdjApply(levels, GR_FORMAT_L8, {1, 1}, 0, &m), "levelCount");
}

TEST(ImgAdj, EveryLevel)
{
    const ImgDims dims = {8, 2};
    ImgLevels img = ImgMemAllocFormat(GR_FORMAT_L8, dims, 0, nullptr);
    const uint32_t count = ImgCalcLevelCount(dims);
    for (uint32_t l = 0; l < count; ++l)
        memset(img[l], 100, ImgCalcFormatLevelSize(GR_FORMAT_L8, dims, l));
    ImgAdjMatrix m = Identity();
    ImgAdjMatrixScale(0.5f, 0.5f, 0.5f, &m);
    ImgAdjApply(img, GR_FORMAT_L8, dims, count, &m);
    for (uint32_t l = 0; l < count; ++l) {
        const ImgDims d = ImgCalcLevelDims(dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            EXPECT_EQ(img[l][i], 50) << l;
    }
    MEM_FREE(img);
}
