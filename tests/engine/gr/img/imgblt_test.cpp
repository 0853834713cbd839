#include "engine/gr/img/imgblt.h"
#include "imgfile_testutil.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include "base/rtl/rtlcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using imgtest::Argb;

// An "ARGB 8888" image whose level L is filled with the value fill(L, x, y).
template <class F>
ImgLevels MakeArgb(ImgDims dims, uint32_t levels, F fill)
{
    ImgLevels img = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        ImgDims d = ImgCalcLevelDims(dims, l);
        uint32_t* px = reinterpret_cast<uint32_t*>(img[l]);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                px[y * d.x + x] = fill(l, x, y);
    }
    return img;
}

uint32_t Pixel(ImgLevels img, ImgDims dims, uint32_t level, uint32_t x, uint32_t y)
{
    ImgDims d = ImgCalcLevelDims(dims, level);
    return reinterpret_cast<uint32_t*>(img[level])[y * d.x + x];
}

// Source levels carry their own marks (not a mip chain of level 0), so a
// copied level shows the mark and a rebuilt one does not.
uint32_t Mark(uint32_t level)
{
    return Argb(255, 10 + 40 * level, 0, 0);
}

} // namespace

TEST(ImgBlt, RegistryCoversArgbBothWaysAndRefusesDuplicates)
{
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        EXPECT_NE(ImgBltFindConverter(GR_FORMAT_ARGB8888, f, 0), nullptr) << f;
        EXPECT_EQ(ImgBltFindConverter(f, GR_FORMAT_ARGB8888, 0) != nullptr, f != GR_FORMAT_R32F)
            << f;
    }
    EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), nullptr);
    EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0x40), nullptr);
    EXPECT_EXIT(CImgConverterProc(GR_FORMAT_L8, GR_FORMAT_L8, 0, nullptr),
                testing::ExitedWithCode(1), "!ImgBltFindConverter");
    // A registration lives as long as its object.
    {
        const CImgConverterProc extra(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0, nullptr);
        EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), &extra);
    }
    EXPECT_EQ(ImgBltFindConverter(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), nullptr);
}

TEST(ImgBlt, PassesAndPalettes)
{
    uint32_t passes = 0;
    uint32_t palA[256], palB[256];
    for (uint32_t i = 0; i < 256; ++i) {
        palA[i] = 0xFF000000 | (i << 16);
        palB[i] = 0xFF000000 | ((255 - i) << 16);
    }
    uint8_t src[4] = {0, 10, 200, 255}, dst[4] = {};
    const uint8_t* sBits[1] = {src};
    uint8_t* dBits[1] = {dst};
    ImgBlt(dBits, palA, GR_FORMAT_P8, nullptr, sBits, palA, GR_FORMAT_P8, nullptr, {2, 2}, 1, 0,
           &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(memcmp(dst, src, 4), 0);
    // Different palettes: remapped through true colour and the inverse table.
    ImgBlt(dBits, palB, GR_FORMAT_P8, nullptr, sBits, palA, GR_FORMAT_P8, nullptr, {2, 2}, 1, 0,
           &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[3], 0);
    EXPECT_NEAR(dst[2], 55, 4);

    uint16_t s4444[4] = {0xF00F, 0xF0F0, 0xFF00, 0x0FFF}, d565[4] = {};
    const uint8_t* s2[1] = {reinterpret_cast<uint8_t*>(s4444)};
    uint8_t* d2[1] = {reinterpret_cast<uint8_t*>(d565)};
    ImgBlt(d2, nullptr, GR_FORMAT_RGB565, nullptr, s2, nullptr, GR_FORMAT_ARGB4444, nullptr, {2, 2},
           1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(d565[0], 0x001F);
    EXPECT_EQ(d565[1], 0x07E0);
    EXPECT_EQ(d565[2], 0xF800);

    EXPECT_EXIT(ImgBlt(dBits, nullptr, GR_FORMAT_P8, nullptr, sBits, palA, GR_FORMAT_P8, nullptr,
                       ImgDims{2, 2}, 1, 0, nullptr),
                testing::ExitedWithCode(1), "destPalette");
    // Nothing converts into "R 32F", and nothing blends into "DXTN".
    EXPECT_EXIT(ImgBlt(d2, nullptr, GR_FORMAT_R32F, nullptr, s2, nullptr, GR_FORMAT_ARGB4444,
                       nullptr, ImgDims{2, 2}, 1, 0, nullptr),
                testing::ExitedWithCode(1), "\\*passTwo");
    EXPECT_EXIT(ImgBlt(d2, nullptr, GR_FORMAT_DXTN, nullptr, s2, nullptr, GR_FORMAT_ARGB8888,
                       nullptr, ImgDims{4, 4}, 1, GR_BLT_BLEND, nullptr),
                testing::ExitedWithCode(1), "\\*passTwo");
}

TEST(ImgBlt, WholeLevelsWithPitches)
{
    const ImgDims dims = {8, 4};
    ImgLevels src = MakeArgb(dims, 4, [](uint32_t l, uint32_t x, uint32_t y) {
        return Argb(255, 16 * l, 8 * x, 8 * y);
    });
    ImgLevels dst = ImgMemAllocFormat(GR_FORMAT_RGB888, dims, 4, nullptr);
    int32_t pitches[4];
    ImgBltCalcPitches(GR_FORMAT_RGB888, dims.x, 4, pitches);
    EXPECT_EQ(pitches[0], 24);
    EXPECT_EQ(pitches[3], 3);
    ImgBltCalcPitches(GR_FORMAT_DXT1, 8, 4, pitches);
    EXPECT_EQ(pitches[0], 16);
    EXPECT_EQ(pitches[3], 8);

    ImgBlt(dst, nullptr, GR_FORMAT_RGB888, nullptr, src, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
           4, 0, nullptr);
    EXPECT_EQ(dst[1][3 * 3 + 1], 24); // level 1, x 3: green 8 * 3
    EXPECT_EQ(dst[2][2], 32);         // level 2 red
    EXPECT_EQ(dst[3][2], 48);         // level 3 red
    MEM_FREE(src);
    MEM_FREE(dst);
}

TEST(ImgBltRect, AlignedRectangleCopiesUntilTheLevelsRunOut)
{
    const ImgDims dd = {64, 64}, sd = {16, 16};
    ImgLevels dst = MakeArgb(dd, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    ImgLevels src = MakeArgb(sd, 5, [](uint32_t l, uint32_t, uint32_t) { return Mark(l); });
    uint32_t passes = 0;
    ImgBltRect(dst, nullptr, GR_FORMAT_ARGB8888, {0, 0}, dd, nullptr, src, nullptr,
               GR_FORMAT_ARGB8888, {0, 0, 16, 16}, sd, nullptr, 7, 0, &passes);
    EXPECT_EQ(passes, 1u);
    for (uint32_t l = 0; l < 5; ++l) {
        EXPECT_EQ(Pixel(dst, dd, l, 0, 0), Mark(l)) << l;
        EXPECT_EQ(Pixel(dst, dd, l, (16 >> l) - 1, (16 >> l) - 1), Mark(l)) << l;
        EXPECT_EQ(Pixel(dst, dd, l, 16 >> l, 0), 0u) << l;
    }
    // 2 x 2 and 1 x 1 mix copied and old pixels: filtered from the level above.
    EXPECT_EQ(Pixel(dst, dd, 5, 0, 0), Argb(63, 170, 0, 0));
    EXPECT_EQ(Pixel(dst, dd, 5, 1, 0), 0u);
    EXPECT_EQ(Pixel(dst, dd, 6, 0, 0), Argb(15, 170, 0, 0));
    MEM_FREE(dst);
    MEM_FREE(src);
}

TEST(ImgBltRect, MisalignedStartsStopCopying)
{
    const ImgDims dd = {64, 64};
    ImgLevels dst = MakeArgb(dd, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });

    // At (2, 0) from a 16 x 16 source: levels 0 and 1 copied, the rest rebuilt.
    const ImgDims sd = {16, 16};
    ImgLevels src = MakeArgb(sd, 5, [](uint32_t l, uint32_t, uint32_t) { return Mark(l); });
    ImgBltRect(dst, nullptr, GR_FORMAT_ARGB8888, {2, 0}, dd, nullptr, src, nullptr,
               GR_FORMAT_ARGB8888, {0, 0, 16, 16}, sd, nullptr, 7, 0, nullptr);
    EXPECT_EQ(Pixel(dst, dd, 0, 2, 0), Mark(0));
    EXPECT_EQ(Pixel(dst, dd, 1, 1, 0), Mark(1));
    EXPECT_EQ(Pixel(dst, dd, 1, 8, 0), Mark(1));
    for (uint32_t x = 0; x < 5; ++x)
        EXPECT_NE(Pixel(dst, dd, 2, x, 0), Mark(2)) << x;
    EXPECT_EQ(Pixel(dst, dd, 2, 1, 0), Mark(1)); // filtered from copied level 1
    MEM_FREE(src);

    // The same with a source rectangle that also starts at x = 2 (32 x 16
    // source): levels 0 to 3 copied, their partial columns rebuilt.
    ImgLevels clear = MakeArgb(dd, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    const ImgDims wide = {32, 16};
    src = MakeArgb(wide, 5, [](uint32_t l, uint32_t, uint32_t) { return Mark(l); });
    ImgBltRect(clear, nullptr, GR_FORMAT_ARGB8888, {2, 0}, dd, nullptr, src, nullptr,
               GR_FORMAT_ARGB8888, {2, 0, 18, 16}, wide, nullptr, 7, 0, nullptr);
    for (uint32_t x = 1; x < 4; ++x)
        EXPECT_EQ(Pixel(clear, dd, 2, x, 0), Mark(2)) << x;
    EXPECT_NE(Pixel(clear, dd, 2, 0, 0), Mark(2));
    EXPECT_NE(Pixel(clear, dd, 2, 4, 0), Mark(2));
    EXPECT_NE(Pixel(clear, dd, 2, 0, 0), 0u);
    EXPECT_EQ(Pixel(clear, dd, 3, 1, 0), Mark(3));
    EXPECT_NE(Pixel(clear, dd, 3, 0, 0), Mark(3));
    EXPECT_NE(Pixel(clear, dd, 4, 0, 0), Mark(4));
    EXPECT_NE(Pixel(clear, dd, 4, 1, 0), Mark(4));
    MEM_FREE(src);
    MEM_FREE(clear);
    MEM_FREE(dst);
}

TEST(ImgBltRect, IntoDxtTheSourceStartMovesWithTheBlock)
{
    const ImgDims dd = {64, 64}, sd = {16, 16};
    ImgLevels dst = ImgMemAllocFormat(GR_FORMAT_DXT1, dd, 0, nullptr);
    for (uint32_t l = 0; l < 7; ++l)
        memset(dst[l], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dd, l));
    // Source level 1 is a ramp by column, so the offset shows.
    ImgLevels src = MakeArgb(sd, 2, [](uint32_t l, uint32_t x, uint32_t) {
        return l == 1 ? Argb(255, 30 * x, 30 * x, 30 * x) : Argb(255, 255, 0, 0);
    });
    ImgBltRect(dst, nullptr, GR_FORMAT_DXT1, {4, 0}, dd, nullptr, src, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 16, 16}, sd, nullptr, 2, 0, nullptr);
    // Level 1: destination starts half a block in; the copy starts at block 1
    // (level-1 pixel 4), the source at its pixel 2.
    uint32_t block[2], px[16];
    memcpy(block, dst[1] + 8, 8);
    ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_NEAR(double(px[x] & 0xFF), 30.0 * (x + 2), 10) << x;

    EXPECT_EXIT(ImgBltRect(dst, nullptr, GR_FORMAT_DXT1, ImgDims{2, 0}, dd, nullptr, src, nullptr,
                           GR_FORMAT_ARGB8888, ImgRect{0, 0, 16, 16}, sd, nullptr, 2, 0, nullptr),
                testing::ExitedWithCode(1), "destRect.x0 & destBlockMaskX");
    MEM_FREE(src);
    MEM_FREE(dst);
}

TEST(ImgBltRect, ClipsTheSourceRectangleToTheSource)
{
    const ImgDims dd = {16, 16}, sd = {8, 8};
    ImgLevels dst = MakeArgb(dd, 1, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    ImgLevels src = MakeArgb(sd, 1, [](uint32_t, uint32_t, uint32_t) { return Mark(0); });
    // The rectangle runs past the source's right and bottom edges.
    ImgBltRect(dst, nullptr, GR_FORMAT_ARGB8888, {0, 0}, dd, nullptr, src, nullptr,
               GR_FORMAT_ARGB8888, {4, 4, 40, 40}, sd, nullptr, 1, 0, nullptr);
    EXPECT_EQ(Pixel(dst, dd, 0, 3, 3), Mark(0));
    EXPECT_EQ(Pixel(dst, dd, 0, 4, 0), 0u);
    EXPECT_EQ(Pixel(dst, dd, 0, 0, 4), 0u);
    // An empty clipped rectangle fails at level 0.
    EXPECT_EXIT(ImgBltRect(dst, nullptr, GR_FORMAT_ARGB8888, ImgDims{16, 0}, dd, nullptr, src,
                           nullptr, GR_FORMAT_ARGB8888, ImgRect{0, 0, 8, 8}, sd, nullptr, 1, 0,
                           nullptr),
                testing::ExitedWithCode(1), "level");
    MEM_FREE(src);
    MEM_FREE(dst);
}

TEST(ImgBltRect, FlagChecks)
{
    uint8_t pixels[64] = {};
    uint8_t* d[1] = {pixels};
    const uint8_t* s[1] = {pixels};
    auto rect = [&](uint32_t format, uint32_t flags) {
        ImgBltRect(d, nullptr, format, ImgDims{0, 0}, ImgDims{4, 4}, nullptr, s, nullptr,
                   GR_FORMAT_ARGB8888, ImgRect{0, 0, 2, 2}, ImgDims{4, 4}, nullptr, 1, flags,
                   nullptr);
    };
    EXPECT_EXIT(rect(GR_FORMAT_RGB565, GR_BLT_PRESERVE_DEST_ALPHA), testing::ExitedWithCode(1),
                "IMG_FMT_ALPHA");
    EXPECT_EXIT(rect(GR_FORMAT_A8, GR_BLT_PRESERVE_DEST_RGB), testing::ExitedWithCode(1),
                "IMG_FMT_COLOR");
    EXPECT_EXIT(rect(GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA),
                testing::ExitedWithCode(1), "!\\(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA\\)");
}

// ---- Block-to-block converters ----

namespace {

void RunBlocks(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, void* dest,
               const void* source, ImgDims dims = {4, 4})
{
    const CImgConverter* c = ImgBltFindConverter(destFormat, sourceFormat, flags);
    ASSERT_NE(c, nullptr);
    c->Convert(static_cast<uint8_t*>(dest), nullptr, nullptr, 64,
               static_cast<const uint8_t*>(source), nullptr, 64, &dims);
}

} // namespace

TEST(ImgBltBlock, Dxt3ToDxt1)
{
    const uint32_t opaque[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0x1234F800, 0xE4E4E4E4};
    uint32_t out[2] = {};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, opaque);
    EXPECT_EQ(out[0], opaque[2]);
    EXPECT_EQ(out[1], opaque[3]);
    const uint32_t clear[4] = {0, 0, 0x1234F800, 0xE4E4E4E4};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, clear);
    EXPECT_EQ(out[0], 0xF800F800u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    // Mixed: re-encoded with 1-bit alpha, transparent exactly where alpha < 128.
    const uint32_t mixed[4] = {0x0000FFFF, 0x7777FFFF, 0x0000F800, 0};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, mixed);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, (i < 4 || (i >= 8 && i < 12)) ? 255u : 0u) << i;
}

// An opaque "DXT3" block whose colour half is in three-colour order (colour
// 0 not above colour 1) reads index 3 as an opaque midpoint; copied as it
// stands into "DXT1", that order would make those texels transparent.
TEST(ImgBltBlock, Dxt3ToDxt1OpaqueThreeColourBlockStaysOpaque)
{
    const uint32_t blocks[][4] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 0xF800001F, 0xE4E4E4E4}, // blue below red, indices 0 to 3
        {0xFFFFFFFF, 0xFFFFFFFF, 0x07E007E0, 0xFFFFFFFF}, // equal endpoints, every index 3
    };
    for (const auto& block : blocks) {
        // Such a block takes the path of mixed blocks: its texels coded again.
        uint32_t out[2] = {}, expect[4], texels[16], count;
        ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
        ImgDxtEncodeBlock(expect, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, out, block);
        EXPECT_EQ(out[0], expect[0]) << std::hex << block[2];
        EXPECT_EQ(out[1], expect[1]) << std::hex << block[2];
        uint32_t px[16];
        ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(px[i] >> 24, 255u) << std::hex << block[2] << " " << i;
    }
}

TEST(ImgBltBlock, DxtlToDxt1FullBrightnessThreeColourBlockStaysOpaque)
{
    // Full brightness both ways the alpha block can say it: alpha0 255 with
    // every index 0, and alpha1 not below alpha0 with every index 7 (255).
    const uint32_t alphas[][2] = {{0x000000FF, 0}, {0xFFFF2010, 0xFFFFFFFF}};
    const uint32_t colours[][2] = {
        {0xF800001F, 0xE4E4E4E4}, // blue below red, indices 0 to 3
        {0x07E007E0, 0xFFFFFFFF}, // equal endpoints, every index 3
    };
    for (const auto& alpha : alphas)
        for (const auto& colour : colours) {
            // DXTL reads index 3 of a three-colour block as the opaque
            // midpoint; "DXT1" would read it as transparent, so the block
            // takes the path of mixed blocks: its texels coded again.
            const uint32_t block[4] = {alpha[0], alpha[1], colour[0], colour[1]};
            uint32_t out[2] = {}, expect[4], texels[16], count, px[16];
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
            ImgDxtEncodeBlock(expect, &count, texels, IMG_DXT_ALPHA_NONE,
                              IMG_DXT_COLOR_PREMULTIPLIED);
            RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, out, block);
            EXPECT_EQ(out[0], expect[0]) << std::hex << alpha[0] << " " << colour[0];
            EXPECT_EQ(out[1], expect[1]) << std::hex << alpha[0] << " " << colour[0];
            ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(px[i] >> 24, 255u)
                    << std::hex << alpha[0] << " " << colour[0] << " " << i;
        }
}

TEST(ImgBltBlock, Dxt1ToAlphaFormatsAndBack)
{
    const uint32_t four[2] = {0x0000F800, 0x1B1B1B1B};
    const uint32_t three[2] = {0xF8000000, 0xFFFF0000}; // rows 2-3 transparent
    uint32_t out[4];
    RunBlocks(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, out, four);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], four[0]);
    RunBlocks(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, out, three);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0u);
    RunBlocks(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, out, four);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    RunBlocks(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, out, three);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0] >> 24, 255u);
    EXPECT_EQ(px[15] >> 24, 0u);

    // DXT5 to DXT3: alpha to nibbles, colour half copied.
    const uint32_t dxt5[4] = {0x000000FF, 0, 0x1234F800, 0x55555555};
    RunBlocks(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, out, dxt5);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], dxt5[2]);
    EXPECT_EQ(out[3], dxt5[3]);
}

TEST(ImgBltBlock, DxtlToDxt1Shortcuts)
{
    uint32_t out[2];
    const uint32_t full[4] = {0x000000FF, 0, 0x1234ABCD, 0x12345678};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, out, full);
    EXPECT_EQ(out[0], full[2]);
    EXPECT_EQ(out[1], full[3]);
    const uint32_t dark[4] = {0x00000000, 0, 0xABCD1234, 0x12345678};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, out, dark);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 0x55555555u);
    // Half brightness: the colour is scaled down.
    const uint32_t half[4] = {0x00000080, 0, 0x0000F800, 0};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, out, half);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_NEAR(double((px[0] >> 16) & 0xFF), 128, 4);
    EXPECT_EQ(px[0] >> 24, 255u);
}

TEST(ImgBltBlock, Argb4444ToDxt5RepeatsPastTheEdge)
{
    const uint16_t small[2 * 2] = {0xF800, 0xF080, 0xF008, 0x8888};
    const uint16_t full[16] = {0xF800, 0xF080, 0xF080, 0xF080, 0xF008, 0x8888, 0x8888, 0x8888,
                               0x8888, 0x8888, 0x8888, 0x8888, 0x8888, 0x8888, 0x8888, 0x8888};
    uint32_t a[4], b[4];
    const CImgConverter* c = ImgBltFindConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0);
    ASSERT_NE(c, nullptr);
    ImgDims d2 = {2, 2}, d4 = {4, 4};
    c->Convert(reinterpret_cast<uint8_t*>(a), nullptr, nullptr, 16,
               reinterpret_cast<const uint8_t*>(small), nullptr, 4, &d2);
    c->Convert(reinterpret_cast<uint8_t*>(b), nullptr, nullptr, 16,
               reinterpret_cast<const uint8_t*>(full), nullptr, 8, &d4);
    EXPECT_EQ(memcmp(a, b, 16), 0);
}

TEST(ImgBltBlock, AlphaOnlyWritesKeepTheColourHalf)
{
    uint32_t dst[4] = {1, 2, 0xAAAAAAAA, 0xBBBBBBBB};
    const uint32_t src[4] = {5, 6, 7, 8};
    RunBlocks(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, dst, src);
    EXPECT_EQ(dst[0], 5u);
    EXPECT_EQ(dst[1], 6u);
    EXPECT_EQ(dst[2], 0xAAAAAAAAu);
    EXPECT_EQ(dst[3], 0xBBBBBBBBu);

    // DXT1: opaque over opaque keeps the destination; a transparent source
    // texel makes the destination texel transparent.
    uint32_t d1[2] = {0x0000F800, 0x00000000};
    const uint32_t s1[2] = {0x001F0000, 0x00000003}; // three-colour, texel 0 transparent
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, d1, s1);
    EXPECT_EQ(d1[0], 0xF8000000u); // ordered so that colour 0 is the smaller
    EXPECT_EQ(d1[1], 3u);
    uint32_t d2[2] = {0x0000F800, 0x12345678};
    const uint32_t s2[2] = {0x0000001F, 0};
    RunBlocks(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, d2, s2);
    EXPECT_EQ(d2[1], 0x12345678u);
}
