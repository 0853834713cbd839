/*
 * Pins down the image format tables and the size arithmetic: class flags, bit counts, block sizes,
 * channel masks and the search for a format by them, conversion of single pixels, and level counts
 * and sizes. Expected values are written out, and two loops also check rules over the whole range
 * of formats. Bad arguments must end the process with code 1, so those checks use EXPECT_EXIT,
 * which runs the call in a child process.
 */
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include <gtest/gtest.h>

#include <string>

TEST(ImgFmt, ClassesBitCountsAndBlocks)
{
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_P8), 0x078u);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_VU88), 0x400u);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_ARGB8888), 0x0B2u);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_DXTN), 0x201u);
    // Relies on the order of the format constants: DXT1 and those after it are compressed in 4 x 4
    // blocks, the ones before it are not. An uncompressed format added after DXT1 fails here.
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        ImgDims block;
        ImgFmtGetBlockSize(&block, f);
        const bool dxt = f >= GR_FORMAT_DXT1;
        EXPECT_EQ(bool(ImgFmtClassify(f) & IMG_FMT_COMPRESSED), dxt) << f;
        EXPECT_EQ(block.x, dxt ? 4u : 1u);
        EXPECT_EQ(block.y, dxt ? 4u : 1u);
    }
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_RGB888), 24u);
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_DXT1), 4u);
    // XRGB 8888 reports 8 alpha bits, although it is found by masks without alpha and its pixels
    // convert with alpha 255.
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_XRGB8888), 8u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_P8), 1u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_DXTA), 4u);
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_ARGB1555)), u"ARGB 1555");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_R32F)), u"R 32F");
    EXPECT_EXIT(ImgFmtClassify(GR_FORMATS), testing::ExitedWithCode(1), "format < GR_FORMATS");
}

TEST(ImgFmt, MasksAndFindingFormatsByMasks)
{
    ImgMasks m;
    ImgFmtGetMasks(&m, GR_FORMAT_ARGB1555);
    EXPECT_EQ(m.mask[0], 0x1Fu);
    EXPECT_EQ(m.mask[1], 0x3E0u);
    EXPECT_EQ(m.mask[2], 0x7C00u);
    EXPECT_EQ(m.mask[3], 0x8000u);
    for (uint32_t f : {GR_FORMAT_R32F, GR_FORMAT_P8, GR_FORMAT_DXT5}) {
        ImgFmtGetMasks(&m, f);
        EXPECT_EQ(m.mask[0] | m.mask[1] | m.mask[2] | m.mask[3], 0u) << f;
    }
    ImgFmtGetMasks(&m, GR_FORMAT_VU88);
    EXPECT_EQ(m.mask[1], 0xFF00u);
    EXPECT_EQ(m.mask[2], 0xFFu);

    EXPECT_EQ(ImgFmtFindByMasks(ImgMasks{{0xFF, 0xFF00, 0xFF0000, 0}}, 0),
              uint32_t(GR_FORMAT_XRGB8888));
    EXPECT_EQ(ImgFmtFindByMasks(ImgMasks{{0, 0, 0xFF, 0xFF}}, 1), uint32_t(GR_FORMAT_AL8));
    EXPECT_EQ(ImgFmtFindByMasks(ImgMasks{{0, 0, 0, 0}}, 0), uint32_t(GR_FORMATS));
    EXPECT_EQ(ImgFmtFindByMasks(ImgMasks{{0, 0, 0, 0xFF}}, 0), uint32_t(GR_FORMAT_A8));
    EXPECT_EQ(ImgFmtFindByMasks(ImgMasks{{0x1F, 0x7E0, 0xF800, 0}}, 0), uint32_t(GR_FORMAT_RGB565));
    // Every packed format is found by its own masks, unless an earlier one shares them.
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        uint32_t cls = ImgFmtClassify(f);
        if (!(cls & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)))
            continue;
        ImgFmtGetMasks(&m, f);
        uint32_t found = ImgFmtFindByMasks(m, cls & IMG_FMT_PACKED_LUMINANCE);
        // GR_FORMATS, the answer when nothing is found, is above every f, so a failed search is
        // caught here too.
        EXPECT_LE(found, f);
    }
}

TEST(ImgFmt, ConvertPixel)
{
    // The destination format comes first. Red 0xFF becomes 31, green 0x80 becomes 32 and blue 0x40
    // becomes 8, giving 0xF800 + 0x400 + 8 = 0xFC08; alpha is dropped.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0x80FF8040), 0xFC08u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF303030), 0x30u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x7F), 0xFF7F7F7Fu);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x9A123456), 0x9Au);
    // One bit of alpha splits the range in the middle: 0x80 gives 1, and 0x7F on the next line
    // gives 0.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000), 0x8000u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF), 0x7FFFu);
    // AL 8 gives luminance and alpha from its one byte; into AL 8 only luminance.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40), 0x40404040u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0x10306090), 0x60u);
    // Absent source channels widen to 255; XRGB carries no alpha.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB4444, GR_FORMAT_RGB565, 0x0000), 0xF000u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456), 0xFF123456u);
    EXPECT_EXIT(ImgFmtConvertPixel(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0),
                testing::ExitedWithCode(1), "destFormat");
    EXPECT_EXIT(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0),
                testing::ExitedWithCode(1), "s_flags\\[sourceFormat\\]");
}

TEST(ImgCalc, LevelCounts)
{
    struct Case
    {
        uint32_t x, y, count;
    };
    // The longer side decides, and one halfway between two powers of two counts as the larger: 3
    // counts as 4, 6 as 8 and 384 as 512, while 5 counts as 4 and 300 as 256.
    const Case cases[] = {{1, 1, 1},   {3, 1, 3},       {5, 1, 3},     {6, 6, 4},
                          {256, 1, 9}, {300, 2, 9},     {384, 10, 10}, {4096, 4096, 13},
                          {1, 256, 9}, {2048, 2048, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(ImgCalcLevelCount({c.x, c.y}), c.count) << c.x << "x" << c.y;
    EXPECT_EXIT(ImgCalcLevelCount(ImgDims{0, 4}), testing::ExitedWithCode(1), "dims.x");
    EXPECT_EXIT(ImgCalcLevelCount(ImgDims{4, 0}), testing::ExitedWithCode(1), "dims.y");
}

TEST(ImgCalc, LevelSizes)
{
    // Level 8 of 256 x 256 is a single pixel, rounded up to a whole 4 x 4 block: 16 pixels of 4
    // bits are 8 bytes.
    EXPECT_EQ(ImgCalcLevelSize(4, {4, 4}, {256, 256}, 8), 8u);
    EXPECT_EQ(ImgCalcLevelSize(24, {1, 1}, {3, 5}, 0), 45u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {1, 1}, 0), 16u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {8, 8}, 0), 32u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {16, 4}, 3), 8u); // 2 x 1
    EXPECT_EXIT(ImgCalcLevelSize(8, ImgDims{3, 1}, ImgDims{4, 4}, 0), testing::ExitedWithCode(1),
                "MathIsPow2\\(multiple\\)");

    // Sizes from outside headers never wrap to something small.
    EXPECT_EQ(ImgCalcLevelSize64(32, {1, 1}, {0x80000000u, 0x80000000u}, 0), UINT64_MAX);
    // The width rounds up to 2^32, which would wrap to 0 in 32 bits, so the rounding has to be
    // done in 64.
    EXPECT_EQ(ImgCalcLevelSize64(4, {4, 4}, {0xfffffffdu, 4}, 0), (uint64_t(1) << 32) * 4 * 4 / 8);
    // Just under 2^66 bytes, too many for 64 bits, so the result stays at the largest value.
    EXPECT_EQ(ImgCalcLevelSize64(32, {1, 1}, {0xffffffffu, 0xffffffffu}, 0), UINT64_MAX);
}
