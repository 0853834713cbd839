// The image front end: files written by the image library's writers load
// back by their signature, names pick writers by extension, and conversions,
// rectangles and mip levels come out as asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

// These values are handed straight to the image functions, so they must match the library's
// numbering. One check below also relies on the two 32-bit formats being the lowest, 0 and 1.
const unsigned FORMAT_ARGB8888 = 0;
const unsigned FORMAT_XRGB8888 = 1;
const unsigned FORMAT_RGB565 = 5;
const unsigned FORMAT_RGB888 = 4;
const unsigned FORMAT_P8 = 13;
const unsigned IMAGE_FORMAT_DXT1 = 15;
const unsigned FORMAT_DXT5 = 19;
// Reported as the format when nothing could be loaded.
const unsigned FORMAT_NONE = 23;

// An ARGB image of level 0 filled with a pattern, the other levels unset.
GrImageBits MakeArgb(GrDims dims, unsigned levels = 0)
{
    // A level count of 0 allocates the whole chain down to 1x1.
    GrImageBits bits = GrImageAlloc(FORMAT_ARGB8888, dims, levels, nullptr);
    auto* p = static_cast<uint32_t*>(bits[0]);
    // Gives each pixel its own colour with full alpha. In the largest image here, 16x8, the last
    // product is 127 * 0x010305 = 0x807F7B, which stays below the alpha byte.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        p[i] = 0xFF000000u | (i * 0x010305u);
    return bits;
}

// Copies the pixels out so that two images can be compared as vectors. It reads 32 bits per pixel,
// so it suits only the ARGB and XRGB formats.
std::vector<uint32_t> Level0(GrImageBits bits, GrDims dims)
{
    auto* p = static_cast<uint32_t*>(bits[0]);
    return std::vector<uint32_t>(p, p + dims.x * dims.y);
}

} // namespace

TEST(GrImage, FilesOfEveryWriterLoadBackBySignature)
{
    struct Case
    {
        const char16_t* name;
        unsigned format; // of the image written
        unsigned levelsWritten;
        unsigned loadedFormat;
        unsigned loadedLevels;
    };
    // The full chain is 16x8, 8x4, 4x2, 2x1 and 1x1, which is where the 5 levels in the cases come
    // from.
    const GrDims dims{16, 8};
    const Case cases[] = {
        {u"a.bmp", FORMAT_XRGB8888, 1, FORMAT_XRGB8888, 1},
        {u"a.tga", FORMAT_ARGB8888, 1, FORMAT_ARGB8888, 1},
        {u"a.dds", FORMAT_ARGB8888, 5, FORMAT_ARGB8888, 5},
        {u"a.dds", FORMAT_DXT5, 3, FORMAT_DXT5, 3},
        {u"a.ttex", IMAGE_FORMAT_DXT1, 5, IMAGE_FORMAT_DXT1, 5},
    };
    GrImageBits argb = MakeArgb(dims);
    // MakeArgb sets level 0 only, so the lower levels are built here before the conversions below
    // read them.
    GrImageBuildMips(argb, nullptr, FORMAT_ARGB8888, dims, 1, 0, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + 6) + " format " + std::to_string(c.format));
        GrImageBits bits = GrImageAlloc(c.format, dims, 0, nullptr);
        // Converts the whole chain to the case's format, compressing it where needed. The last but
        // one argument, 0, stands for all levels.
        GrImageBlt(bits, nullptr, c.format, argb, nullptr, FORMAT_ARGB8888, dims, 0, 0);
        TArray<uint8_t> file;
        ASSERT_TRUE(
            GrImageSaveToMemory(&file, c.name, bits, nullptr, c.format, dims, c.levelsWritten));
        GrImageBits loaded = nullptr;
        unsigned format = 0, levels = 0;
        GrDims loadedDims{};
        ASSERT_TRUE(GrImageLoadFromMemory(file.Count(), file.Ptr(), &loaded, nullptr, &format,
                                          &loadedDims, &levels));
        EXPECT_EQ(format, c.loadedFormat);
        EXPECT_EQ(loadedDims.x, dims.x);
        EXPECT_EQ(loadedDims.y, dims.y);
        EXPECT_EQ(levels, c.loadedLevels);
        // The 32-bit formats are compared with the source by colour only, as XRGB carries no
        // alpha. Compression loses detail, so the other formats are compared with the compressed
        // bits that were written: 16x8 is 8 blocks, of 8 bytes in DXT1 (64) and 16 bytes in DXT5
        // (128).
        if (c.format <= FORMAT_XRGB8888) {
            std::vector<uint32_t> got = Level0(loaded, dims), want = Level0(argb, dims);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i] & 0xFFFFFF, want[i] & 0xFFFFFF) << i;
        } else
            EXPECT_EQ(memcmp(loaded[0], bits[0], c.format == IMAGE_FORMAT_DXT1 ? 64 : 128), 0);
        GrImageFree(loaded);
        GrImageFree(bits);
    }
    GrImageFree(argb);
}

TEST(GrImage, ExtensionPicksTheWriter)
{
    const GrDims dims{4, 4};
    GrImageBits bits = MakeArgb(dims);
    TArray<uint8_t> upper, lower, whole, unknown;
    // The dot in the directory name must not be taken for the extension, and upper case must match
    // as well. Equal bytes from both calls show that the same writer ran.
    EXPECT_TRUE(GrImageSaveToMemory(&upper, u"dir.x/A.TGA", bits, nullptr, 0, dims, 1));
    EXPECT_TRUE(GrImageSaveToMemory(&lower, u"a.tga", bits, nullptr, 0, dims, 1));
    ASSERT_EQ(upper.Count(), lower.Count());
    EXPECT_EQ(memcmp(upper.Ptr(), lower.Ptr(), upper.Count()), 0);
    // A name without a dot is compared whole.
    EXPECT_TRUE(GrImageSaveToMemory(&whole, u"bmp", bits, nullptr, FORMAT_XRGB8888, dims, 1));
    ASSERT_GE(whole.Count(), 2u);
    // A BMP file starts with the letters BM, so this shows which writer was picked.
    EXPECT_EQ(whole[0], 'B');
    EXPECT_EQ(whole[1], 'M');
    // An unknown extension fails and leaves the output empty.
    EXPECT_FALSE(GrImageSaveToMemory(&unknown, u"a.gif", bits, nullptr, 0, dims, 1));
    EXPECT_EQ(unknown.Count(), 0u);

    CGrTempDir dir;
    std::u16string gif = dir.Path("a.gif");
    EXPECT_FALSE(GrImageSave(gif.c_str(), bits, nullptr, 0, dims, 1));
    // The refusal comes without leaving an empty file behind.
    EXPECT_FALSE(FileExists(gif.c_str()));
    std::u16string tga = dir.Path("a.tga");
    EXPECT_TRUE(GrImageSave(tga.c_str(), bits, nullptr, 0, dims, 1));
    GrImageBits loaded = nullptr;
    // Starts at a value that is no format used here, so the loader has to overwrite it.
    unsigned format = 99;
    EXPECT_TRUE(GrImageLoadFromFile(tga.c_str(), &loaded, nullptr, &format, nullptr, nullptr));
    EXPECT_EQ(Level0(loaded, dims), Level0(bits, dims));
    GrImageFree(loaded);
    EXPECT_FALSE(GrImageLoadFromFile(dir.Path("none.tga").c_str(), nullptr, nullptr, &format,
                                     nullptr, nullptr));
    // A failed load still sets the format, even though the caller passed null for the other
    // outputs.
    EXPECT_EQ(format, FORMAT_NONE);
    GrImageFree(bits);
}

TEST(GrImage, PalettedFileWithoutItsPaletteComesBackAsColour)
{
    const GrDims dims{4, 4};
    uint32_t* palette = nullptr;
    // The palette comes with the bits, and the test frees only the bits.
    GrImageBits bits = GrImageAlloc(FORMAT_P8, dims, 1, &palette);
    ASSERT_TRUE(palette);
    // Entry i has red and blue equal to i, green 0 and alpha 255. Index 7, which fills the image,
    // is therefore a colour whose red and blue bytes are 7.
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (i << 16) | i;
    // One byte per pixel, so 16 bytes cover the 4x4 image.
    memset(bits[0], 7, 16);
    TArray<uint8_t> file;
    ASSERT_TRUE(GrImageSaveToMemory(&file, u"p.bmp", bits, palette, FORMAT_P8, dims, 1));
    GrImageFree(bits);

    GrImageBits loaded = nullptr;
    uint32_t* loadedPalette = nullptr;
    unsigned format = 0;
    ASSERT_TRUE(GrImageLoadFromMemory(file.Count(), file.Ptr(), &loaded, &loadedPalette, &format,
                                      nullptr, nullptr));
    EXPECT_EQ(format, FORMAT_P8);
    EXPECT_TRUE(loadedPalette);
    GrImageFree(loaded);

    // Without the palette: every alpha of the palette is 255, so RGB 888.
    ASSERT_TRUE(GrImageLoadFromMemory(file.Count(), file.Ptr(), &loaded, nullptr, &format, nullptr,
                                      nullptr));
    EXPECT_EQ(format, FORMAT_RGB888);
    // Pixels are stored blue first, so byte 0 is blue and byte 2 is red.
    const uint8_t* pixel = static_cast<const uint8_t*>(loaded[0]);
    EXPECT_EQ(pixel[0], 7); // blue
    EXPECT_EQ(pixel[2], 7); // red
    GrImageFree(loaded);
    // Only the format asked for.
    format = 0;
    // Null bits ask for no picture. The format is the one a load without the palette would give,
    // not that of the file.
    ASSERT_TRUE(GrImageLoadFromMemory(file.Count(), file.Ptr(), nullptr, nullptr, &format, nullptr,
                                      nullptr));
    EXPECT_EQ(format, FORMAT_RGB888);
}

TEST(GrImage, BadDataLoadsNothingAndClearsTheOutputs)
{
    // The outputs start with values other than the cleared ones, so that the clearing can be seen.
    // The pointer is only compared, never followed.
    GrImageBits bits = reinterpret_cast<GrImageBits>(1);
    unsigned format = 0, levels = 9;
    GrDims dims{5, 5};
    EXPECT_FALSE(GrImageLoadFromMemory(0, nullptr, &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(format, FORMAT_NONE);
    EXPECT_EQ(dims.x, 0u);
    EXPECT_EQ(dims.y, 0u);
    EXPECT_EQ(levels, 0u);
    // The bytes after the first three are zero, and no loader takes the data as its own.
    const uint8_t junk[32] = {1, 2, 3};
    EXPECT_FALSE(
        GrImageLoadFromMemory(sizeof(junk), junk, &bits, nullptr, &format, &dims, &levels));

    // A DDS header of a few bytes that promises a picture of gigabytes is
    // refused before any memory is taken.
    GrImageBits small = MakeArgb({4, 4});
    TArray<uint8_t> file;
    ASSERT_TRUE(GrImageSaveToMemory(&file, u"a.dds", small, nullptr, 0, {4, 4}, 1));
    GrImageFree(small);
    // 0x8000 is 32768 in each direction. At 4 bytes per pixel that makes 2^32 bytes, a size that
    // wraps to 0 in 32-bit arithmetic.
    uint32_t huge = 0x8000;
    memcpy(file.Ptr() + 12, &huge, 4); // height
    memcpy(file.Ptr() + 16, &huge, 4); // width
    CGrLogCapture log;
    EXPECT_FALSE(
        GrImageLoadFromMemory(file.Count(), file.Ptr(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(bits, nullptr);
}

TEST(GrImage, BuildMipsFillsMissingLevelsInAnyFormat)
{
    const GrDims dims{8, 4};
    for (unsigned format : {FORMAT_ARGB8888, FORMAT_RGB565}) {
        SCOPED_TRACE(format);
        GrImageBits solid = GrImageAlloc(FORMAT_ARGB8888, dims, 0, nullptr);
        // Only level 0 is filled. Pure green at full strength survives the trip through RGB565
        // unchanged, so one exact value serves both formats.
        for (unsigned i = 0; i < 32; ++i)
            static_cast<uint32_t*>(solid[0])[i] = 0xFF00FF00u;
        GrImageBits bits = GrImageAlloc(format, dims, 0, nullptr);
        // The level count of 1 converts level 0 alone, so levels 1 to 3 of bits can only come from
        // GrImageBuildMips.
        GrImageBlt(bits, nullptr, format, solid, nullptr, FORMAT_ARGB8888, dims, 1, 0);
        GrImageBuildMips(bits, nullptr, format, dims, 1, 0, 0.0f);
        // Back to ARGB: every level of the chain (8x4, 4x2, 2x1, 1x1) is green.
        GrImageBlt(solid, nullptr, FORMAT_ARGB8888, bits, nullptr, format, dims, 0, 0);
        EXPECT_EQ(GrImageCalcLevelCount(dims), 4u);
        for (unsigned level = 1; level < 4; ++level)
            EXPECT_EQ(static_cast<uint32_t*>(solid[level])[0], 0xFF00FF00u) << level;
        GrImageFree(bits);
        GrImageFree(solid);
    }
}

TEST(GrImage, ScaleAndRectangleConvertBetweenFormats)
{
    const GrDims dims{8, 8};
    GrImageBits source = MakeArgb(dims, 1);
    GrImageBits dest = GrImageAlloc(FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    // Cleared so that pixels outside the copied rectangle can be recognised afterwards.
    for (unsigned i = 0; i < 16; ++i)
        static_cast<uint32_t*>(dest[0])[i] = 0;
    // The 2 x 2 rectangle at (4, 4) of the source lands at (2, 2).
    GrImageBltRect(dest, nullptr, FORMAT_ARGB8888, {2, 2}, {4, 4}, source, nullptr, FORMAT_ARGB8888,
                   {4, 4, 6, 6}, dims, 1, 0);
    auto* d = static_cast<uint32_t*>(dest[0]);
    auto* s = static_cast<uint32_t*>(source[0]);
    // Indices are row * width + column: entry 10 of the 4-wide destination comes from entry 36 of
    // the 8-wide source. The opposite corner pairs 15 with 45.
    EXPECT_EQ(d[2 * 4 + 2], s[4 * 8 + 4]);
    EXPECT_EQ(d[3 * 4 + 3], s[5 * 8 + 5]);
    EXPECT_EQ(d[0], 0u);

    GrImageBits small = GrImageAlloc(FORMAT_RGB565, {2, 2}, 1, nullptr);
    GrImageBits solid = GrImageAlloc(FORMAT_ARGB8888, dims, 1, nullptr);
    for (unsigned i = 0; i < 64; ++i)
        static_cast<uint32_t*>(solid[0])[i] = 0xFFFF0000u;
    GrImageScale(small[0], nullptr, FORMAT_RGB565, {2, 2}, solid[0], nullptr, FORMAT_ARGB8888, dims,
                 0.0f);
    // Every source pixel is red, so any averaging gives red again: the top five bits set in
    // RGB565. Entry 3 is the last pixel of the 2x2 result.
    EXPECT_EQ(static_cast<uint16_t*>(small[0])[3], 0xF800u);

    // A compressed destination takes whole 4 x 4 blocks only.
    GrImageBits dxt = GrImageAlloc(IMAGE_FORMAT_DXT1, dims, 1, nullptr);
    // The source rectangle is a whole 4x4 block and the y position is 0, so the x position of 2 is
    // what stops the call.
    EXPECT_DEATH(GrImageBltRect(dxt, nullptr, IMAGE_FORMAT_DXT1, {2, 0}, dims, source, nullptr,
                                FORMAT_ARGB8888, {0, 0, 4, 4}, dims, 1, 0),
                 "destPos.x");
    GrImageFree(dxt);
    GrImageFree(small);
    GrImageFree(solid);
    GrImageFree(dest);
    GrImageFree(source);
}
