/*
 * Checks TGA probing, reading and writing on small files assembled in memory. A case builds an
 * 18-byte header, appends map, pixel or packet bytes and sometimes a 26-byte footer, then either
 * asks the probe alone or reads the picture back and compares bytes. Reading runs the probe first,
 * because the format and size it reports decide how the image is allocated. A test that gets an
 * image back frees it itself.
 */
#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgbyteorder.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// The 16-bit fields are little-endian at fixed offsets: map start at 3, map length at 5, width at
// 12, height at 14. Byte 1, which announces a colour map, follows from mapLength, so a type 1
// header with mapLength 0 describes a file without a map.
std::vector<uint8_t> Header(uint32_t type, uint32_t depth, uint32_t descriptor, ImgDims dims,
                            uint32_t mapFirst = 0, uint32_t mapLength = 0, uint32_t mapBits = 0)
{
    std::vector<uint8_t> h(18, 0);
    h[1] = mapLength ? 1 : 0;
    h[2] = uint8_t(type);
    ImgStoreLe16(&h[3], mapFirst);
    ImgStoreLe16(&h[5], mapLength);
    h[7] = uint8_t(mapBits);
    ImgStoreLe16(&h[12], dims.x);
    ImgStoreLe16(&h[14], dims.y);
    h[16] = uint8_t(depth);
    h[17] = uint8_t(descriptor);
    return h;
}

void Footer(std::vector<uint8_t>* f, uint32_t extension = 0)
{
    // Four bytes of extension offset, four zero bytes, then 18 bytes of signature, the last being
    // the string's terminating zero.
    uint8_t foot[26] = {};
    ImgStoreLe32(foot, extension);
    memcpy(foot + 8, "truevision-xfile.", 18); // case does not matter
    f->insert(f->end(), foot, foot + 26);
}

bool TgaProbe(const std::vector<uint8_t>& f, uint32_t* format = nullptr)
{
    return ProbeWith(ImgTgaProbe, f, format);
}

// Returns null when the probe refuses the file. If palette is given, the allocation sets it and
// the reader then fills it.
ImgLevels ImgtgaRead(const std::vector<uint8_t>& f, uint32_t** palette = nullptr)
{
    uint32_t format, levels;
    ImgDims dims;
    if (!ImgTgaProbe(f.data(), uint32_t(f.size()), &format, &dims, &levels))
        return nullptr;
    ImgLevels img = ImgMemAllocFormat(format, dims, 1, palette);
    ImgTgaRead(f.data(), uint32_t(f.size()), format, dims, 1, img, palette ? *palette : nullptr);
    return img;
}

} // namespace

TEST(ImgTga, FormatsAndProbe)
{
    struct Case
    {
        uint32_t type, depth, descriptor, format;
    } cases[] = {
        {2, 32, 8, GR_FORMAT_ARGB8888}, {2, 32, 0, GR_FORMAT_ARGB8888},
        {10, 24, 0, GR_FORMAT_RGB888},  {2, 16, 1, GR_FORMAT_ARGB1555},
        {2, 16, 0, GR_FORMAT_RGB555},   {2, 15, 1, GR_FORMAT_RGB555},
        {3, 8, 0, GR_FORMAT_L8},        {3, 8, 8, GR_FORMAT_A8},
        {2, 8, 7, GR_FORMAT_L8},        {2, 24, 2, GR_FORMATS},
        {3, 16, 0, GR_FORMATS},         {1, 8, 0, GR_FORMATS},
        {4, 8, 0, GR_FORMATS},          {2, 32, 9, GR_FORMATS},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = Header(c.type, c.depth, c.descriptor, {2, 2});
        // 16 bytes hold 2 x 2 pixels at 32 bits, the deepest case, so no refusal in this loop is
        // due to a short file.
        f.resize(f.size() + 16, 0);
        uint32_t format = GR_FORMATS;
        EXPECT_EQ(TgaProbe(f, &format), c.format != GR_FORMATS) << c.type << " " << c.depth;
        if (c.format != GR_FORMATS) {
            EXPECT_EQ(format, c.format);
        }
    }
    // Too short for its pixels; zero width.
    std::vector<uint8_t> f = Header(2, 24, 0, {2, 2});
    // 2 x 2 pixels of 3 bytes need 12 bytes after the header; 11 is one short.
    f.resize(18 + 11, 0);
    EXPECT_FALSE(TgaProbe(f));
    EXPECT_FALSE(TgaProbe(Header(3, 8, 0, {0, 2})));
}

TEST(ImgTga, ColourMaps)
{
    // A colour map of 16 entries from entry 240.
    std::vector<uint8_t> f = Header(1, 8, 0, {2, 1}, 240, 16, 24);
    // Entry 240 + i has blue i, green i + 1 and red i + 2, so entry 241 holds the bytes 1, 2, 3
    // and reads as 0xFF030201. The entries below 240 are not in the file and come out opaque
    // black.
    for (uint32_t i = 0; i < 16; ++i)
        f.insert(f.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
    f.insert(f.end(), {240, 255});
    uint32_t* palette = nullptr;
    ImgLevels img = ImgtgaRead(f, &palette);
    ASSERT_NE(img, nullptr);
    for (uint32_t i = 0; i < 240; ++i)
        EXPECT_EQ(palette[i], 0xFF000000u);
    EXPECT_EQ(palette[241], 0xFF030201u);
    // Pixels keep their index into the 256 entries; it is not counted from the map's first entry.
    EXPECT_EQ(img[0][0], 240);
    MEM_FREE(img);

    // A true-colour file that carries a map reads its pixels after the map.
    std::vector<uint8_t> t = Header(2, 24, 0, {1, 1}, 0, 2, 16);
    // Two 16-bit entries take 4 bytes, so the pixel is the 1, 2, 3 behind them.
    t.insert(t.end(), {0xFF, 0x7F, 0x00, 0x80, 1, 2, 3});
    img = ImgtgaRead(t);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img[0][0], 1);
    EXPECT_EQ(img[0][2], 3);
    MEM_FREE(img);
    // 15- and 16-bit entries; the top bit of a 16-bit entry is its alpha.
    uint32_t pal[256];
    const uint8_t map[4] = {0xFF, 0x7F, 0x00, 0x80};
    ImgTgaReadColorMap(pal, map, 0, 2, 16);
    EXPECT_EQ(pal[0], 0x00FFFFFFu);
    EXPECT_EQ(pal[1], 0xFF000000u);
    ImgTgaReadColorMap(pal, map, 0, 2, 15);
    EXPECT_EQ(pal[0], 0xFFFFFFFFu);
    // Map beyond 256 entries: no TGA.
    EXPECT_FALSE(TgaProbe(Header(1, 8, 0, {1, 1}, 250, 7, 24)));
}

TEST(ImgTga, OrientationsAndFooter)
{
    // The same 3 x 2 picture stored in all four orientations.
    const uint8_t picture[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (uint32_t desc = 0; desc < 4; ++desc) {
        const bool rightToLeft = desc & 1, topDown = desc & 2;
        std::vector<uint8_t> f =
            Header(3, 8, (rightToLeft ? 0x10 : 0) | (topDown ? 0x20 : 0), {3, 2});
        // File row r takes picture row r when stored top down and row 1 - r otherwise; columns
        // turn round the same way. The image read must be top down and left to right in each case.
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                f.push_back(picture[topDown ? r : 1 - r][rightToLeft ? 2 - c : c]);
        if (desc == 3)
            Footer(&f);
        ImgLevels img = ImgtgaRead(f);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(memcmp(img[0], picture, 6), 0) << desc;
        MEM_FREE(img);
    }
    // An extension offset that points into the pixel data: no TGA file.
    std::vector<uint8_t> f = Header(3, 8, 0, {3, 2});
    f.resize(24, 9);
    Footer(&f, 20);
    EXPECT_FALSE(TgaProbe(f));
    f.resize(24);
    Footer(&f, 24);
    EXPECT_TRUE(TgaProbe(f));
    // A footer needs its pixels before it.
    f = Header(3, 8, 0, {3, 2});
    // Only 2 of the 6 pixels are left. With the footer the file is 46 bytes long, enough if footer
    // bytes counted as pixels, so this checks that they do not.
    f.resize(20);
    Footer(&f);
    EXPECT_FALSE(TgaProbe(f));
}

TEST(ImgTga, RunLengthCoding)
{
    // 200 equal pixels: runs of 128 and 72.
    std::vector<uint8_t> same(200, 7), out(1000);
    uint32_t n = ImgTgaEncodeRle(out.data(), out.data() + out.size(), same.data(), 1, {200, 1});
    const uint8_t runs[] = {0xFF, 7, 0x80 | 71, 7};
    ASSERT_EQ(n, sizeof runs);
    EXPECT_EQ(memcmp(out.data(), runs, n), 0);
    // Two equal pixels already make a run; packets run on across rows,
    // bottom row first.
    const uint8_t rows[] = {3, 4, 1, 2, 2, 5};
    n = ImgTgaEncodeRle(out.data(), out.data() + out.size(), rows, 1, {3, 2});
    // The bottom row 2, 2, 5 comes first. 0x81 is a run of two, and 3 announces four literal
    // pixels: the 5 and then the whole top row.
    const uint8_t coded[] = {0x81, 2, 3, 5, 3, 4, 1};
    ASSERT_EQ(n, sizeof coded);
    EXPECT_EQ(memcmp(out.data(), coded, n), 0);
    // A result above the room given, here 3 bytes, tells the caller that the output did not fit.
    n = ImgTgaEncodeRle(out.data(), out.data() + 3, rows, 1, {3, 2});
    EXPECT_GT(n, 3u);

    // A coded file whose packets stop short reads zeros, never past the end.
    std::vector<uint8_t> f = Header(10, 24, 0, {4, 2});
    // 0x82 repeats one pixel three times; 0x01 announces two literal pixels, 6 bytes, of which two
    // exist. The bottom row therefore ends in 9, 9, 0 and the top row stays zero.
    f.insert(f.end(), {0x82, 1, 2, 3, 0x01, 9, 9});
    ImgLevels img = ImgtgaRead(f);
    ASSERT_NE(img, nullptr);
    const uint8_t bottom[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 9, 9, 0};
    EXPECT_EQ(memcmp(img[0] + 12, bottom, 12), 0);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(img[0][i], 0);
    MEM_FREE(img);

    // A packet codes at most 128 pixels: 256 pixels need two packets of a
    // header and a pixel at least, before any footer.
    std::vector<uint8_t> two = Header(10, 24, 0, {256, 1});
    two.insert(two.end(), {0xFF, 1, 2, 3, 0xFF, 4, 5, 6});
    std::vector<uint8_t> shortOne(two.begin(), two.end() - 1);
    EXPECT_TRUE(TgaProbe(two));
    EXPECT_FALSE(TgaProbe(shortOne));
    Footer(&two);
    Footer(&shortOne);
    EXPECT_TRUE(TgaProbe(two));
    EXPECT_FALSE(TgaProbe(shortOne));
}

TEST(ImgTga, WriterMapsAndRefusals)
{
    uint32_t* palette = nullptr;
    ImgLevels img = MakeImage(GR_FORMAT_P8, {4, 4}, 1, Picture, &palette);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgTgaWrite(img, palette, GR_FORMAT_P8, {4, 4}, 1, &out));
    EXPECT_EQ(out.Ptr()[7], 24);
    EXPECT_EQ(out.Ptr()[17], 8);
    // A single entry with alpha below 255 makes the writer store the whole map with 32-bit entries
    // instead of 24-bit ones.
    palette[9] = 0x80FFFFFF; // one translucent entry
    ASSERT_TRUE(ImgTgaWrite(img, palette, GR_FORMAT_P8, {4, 4}, 1, &out));
    EXPECT_EQ(out.Ptr()[7], 32);
    EXPECT_EQ(memcmp(out.Ptr() + out.Count() - 18, "TRUEVISION-XFILE.", 18), 0);
    EXPECT_FALSE(ImgTgaWrite(img, palette, GR_FORMAT_P8, {4, 4}, 2, &out));
    MEM_FREE(img);
    ImgLevels dxt = MakeImage(GR_FORMAT_DXT1, {4, 4}, 1, Picture);
    EXPECT_FALSE(ImgTgaWrite(dxt, nullptr, GR_FORMAT_DXT1, {4, 4}, 1, &out));
    MEM_FREE(dxt);
}
