#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgbyteorder.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// An uncompressed bitmap: 40-byte header, table of tableEntries, rows as
// given (already padded), bottom-up unless height is negative.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint32_t bitCount,
                             uint32_t tableEntries, const std::vector<uint8_t>& rows,
                             uint32_t imageSize, uint32_t colorsUsed = 0)
{
    const uint32_t offset = 54 + 4 * tableEntries;
    std::vector<uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    ImgStoreLe32(&f[10], offset);
    ImgStoreLe32(&f[14], 40);
    ImgStoreLe32(&f[18], uint32_t(width));
    ImgStoreLe32(&f[22], uint32_t(height));
    ImgStoreLe16(&f[26], 1);
    ImgStoreLe16(&f[28], bitCount);
    ImgStoreLe32(&f[34], imageSize);
    ImgStoreLe32(&f[46], colorsUsed);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        f[54 + 4 * i] = uint8_t(i);         // blue
        f[54 + 4 * i + 1] = uint8_t(2 * i); // green
        f[54 + 4 * i + 2] = uint8_t(3 * i); // red
        f[54 + 4 * i + 3] = 0x77;           // ignored
    }
    f.insert(f.end(), rows.begin(), rows.end());
    ImgStoreLe32(&f[2], uint32_t(f.size()));
    return f;
}

bool BmpProbe(const std::vector<uint8_t>& f, uint32_t* format = nullptr, ImgDims* dims = nullptr)
{
    return ProbeWith(ImgBmpProbe, f, format, dims);
}

ImgLevels Read(const std::vector<uint8_t>& f, uint32_t format, ImgDims dims, uint32_t** palette)
{
    ImgLevels img = ImgMemAllocFormat(format, dims, 1, palette);
    ImgBmpRead(f.data(), uint32_t(f.size()), format, dims, 1, img, palette ? *palette : nullptr);
    return img;
}

std::vector<uint8_t> DecodeRle(const std::vector<uint8_t>& data, ImgDims dims)
{
    std::vector<uint8_t> px(dims.x * dims.y, 0xEE);
    ImgBmpDecodeRle8(px.data() + (dims.y - 1) * dims.x, data.data(), data.data() + data.size(),
                     dims);
    return px;
}

} // namespace

TEST(ImgBmp, ProbeChecksTheHeaderAndTheData)
{
    std::vector<uint8_t> rows(2 * 4, 0x11);
    std::vector<uint8_t> f = MakeBmp(1, 2, 32, 0, rows, 8);
    uint32_t format;
    ImgDims dims;
    ASSERT_TRUE(BmpProbe(f, &format, &dims));
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(dims.y, 2u);
    // The file-size field must equal the data size.
    std::vector<uint8_t> bad = f;
    ImgStoreLe32(&bad[2], uint32_t(f.size() + 1));
    EXPECT_FALSE(BmpProbe(bad));
    bad = f;
    bad.push_back(0);
    EXPECT_FALSE(BmpProbe(bad));
    // An image-size field that says less than the rows.
    bad = f;
    ImgStoreLe32(&bad[34], 7);
    EXPECT_FALSE(BmpProbe(bad));
    // Zero or negative width, zero height.
    for (int32_t w : {0, -1}) {
        bad = MakeBmp(w, 2, 32, 0, rows, 0);
        EXPECT_FALSE(BmpProbe(bad));
    }
    EXPECT_FALSE(BmpProbe(MakeBmp(1, 0, 32, 0, rows, 0)));
    // Image size 0 and short data: the rows must all be there, bottom-up
    // or top-down.
    std::vector<uint8_t> shortRows(7, 0);
    EXPECT_FALSE(BmpProbe(MakeBmp(1, 2, 32, 0, shortRows, 0)));
    EXPECT_FALSE(BmpProbe(MakeBmp(1, -2, 32, 0, shortRows, 0)));
    EXPECT_FALSE(BmpProbe(MakeBmp(1, -0x7FFFFFFF, 32, 0, rows, 0)));
    EXPECT_TRUE(BmpProbe(MakeBmp(1, -2, 32, 0, rows, 0)));
}

TEST(ImgBmp, ThirtyTwoBitRowsDropTheFourthByteAndTopDownRowsRead)
{
    // 3 x 2 pixels of 32 bits: each row 12 bytes.
    std::vector<uint8_t> rows;
    for (uint32_t i = 0; i < 6; ++i)
        rows.insert(rows.end(), {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), 0xAA});
    for (int32_t height : {2, -2}) {
        std::vector<uint8_t> f = MakeBmp(3, height, 32, 0, rows, 0);
        uint32_t format;
        ImgDims dims;
        ASSERT_TRUE(BmpProbe(f, &format, &dims));
        ASSERT_EQ(format, GR_FORMAT_RGB888);
        ImgLevels img = Read(f, format, dims, nullptr);
        for (uint32_t i = 0; i < 6; ++i) {
            // Bottom-up: the file's first row is the image's last.
            const uint32_t row = height > 0 ? 1 - i / 3 : i / 3;
            const uint8_t* p = img[0] + row * 9 + (i % 3) * 3;
            EXPECT_EQ(p[0], i);
            EXPECT_EQ(p[1], 10 + i);
            EXPECT_EQ(p[2], 20 + i);
        }
        MEM_FREE(img);
    }
}

TEST(ImgBmp, ShortColourTableIsPaddedWithOpaqueBlack)
{
    std::vector<uint8_t> rows(8, 3); // two rows padded to 4 bytes
    std::vector<uint8_t> f = MakeBmp(2, 2, 8, 16, rows, 0, 16);
    uint32_t format;
    ImgDims dims;
    ASSERT_TRUE(BmpProbe(f, &format, &dims));
    ASSERT_EQ(format, GR_FORMAT_P8);
    uint32_t* palette = nullptr;
    ImgLevels img = Read(f, format, dims, &palette);
    EXPECT_EQ(palette[5], 0xFF0F0A05u);
    for (uint32_t i = 16; i < 256; ++i)
        EXPECT_EQ(palette[i], 0xFF000000u);
    EXPECT_EQ(img[0][0], 3);
    MEM_FREE(img);
    // More colours used than the table holds.
    ImgStoreLe32(&f[46], 17);
    EXPECT_FALSE(BmpProbe(f));
}

TEST(ImgBmp, Rle8Decoding)
{
    const ImgDims dims = {10, 3};
    // A delta (0, 2, 3, 1) skips 13 pixels, setting them to 0.
    std::vector<uint8_t> px = DecodeRle({2, 7, 0, 2, 3, 1, 1, 9, 0, 1}, dims);
    // Rows in memory top first; the decoded bottom row is memory row 2.
    const uint8_t bottom[10] = {7, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&px[20], bottom, 10), 0);
    const uint8_t middle[10] = {0, 0, 0, 0, 0, 9, 255, 255, 255, 255};
    EXPECT_EQ(memcmp(&px[10], middle, 10), 0);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(px[i], 255); // end of bitmap fills the rest
    // An end of line at the start of a row fills it with 255; a full row
    // drops what follows until its end of line.
    px = DecodeRle({0, 0, 12, 4, 0, 0, 3, 5}, dims);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(px[20 + i], 255);
        EXPECT_EQ(px[10 + i], 4);
    }
    EXPECT_EQ(px[0], 5);
    EXPECT_EQ(px[3], 255); // past the data every byte reads 0: end of line
    // Absolute mode with its pad byte.
    px = DecodeRle({0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {5, 1});
    const uint8_t literal[5] = {1, 2, 3, 4, 255};
    EXPECT_EQ(memcmp(px.data(), literal, 5), 0);
}

TEST(ImgBmp, Rle8Encoding)
{
    std::vector<uint8_t> out(2000);
    std::vector<uint8_t> same(300, 9);
    uint32_t n = ImgBmpEncodeRle8(out.data(), out.data() + out.size(), same.data(), {300, 1});
    const uint8_t runs[] = {255, 9, 45, 9, 0, 1};
    ASSERT_EQ(n, sizeof runs);
    EXPECT_EQ(memcmp(out.data(), runs, n), 0);

    std::vector<uint8_t> all(300);
    for (uint32_t i = 0; i < 300; ++i)
        all[i] = uint8_t(i * 7);
    n = ImgBmpEncodeRle8(out.data(), out.data() + out.size(), all.data(), {300, 1});
    // Absolute groups of 254 and 46, then the end of the bitmap.
    EXPECT_EQ(n, 2 + 254 + 2 + 46 + 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 254);
    EXPECT_EQ(out[256], 0);
    EXPECT_EQ(out[257], 46);
    // Bottom row first; rows end in (0, 0), the last in (0, 1).
    const uint8_t rows[] = {1, 2, 1, 2, 5, 5, 5, 5};
    n = ImgBmpEncodeRle8(out.data(), out.data() + out.size(), rows, {4, 2});
    const uint8_t coded[] = {4, 5, 0, 0, 0, 4, 1, 2, 1, 2, 0, 1};
    ASSERT_EQ(n, sizeof coded);
    EXPECT_EQ(memcmp(out.data(), coded, n), 0);
    // A group of one or two pixels becomes single-pixel runs.
    const uint8_t two[] = {1, 2, 6, 6, 6, 6};
    n = ImgBmpEncodeRle8(out.data(), out.data() + out.size(), two, {6, 1});
    const uint8_t singles[] = {1, 1, 1, 2, 4, 6, 0, 1};
    ASSERT_EQ(n, sizeof singles);
    EXPECT_EQ(memcmp(out.data(), singles, n), 0);
    // Never past the end.
    n = ImgBmpEncodeRle8(out.data(), out.data() + 5, all.data(), {300, 1});
    EXPECT_GT(n, 5u);
}

TEST(ImgBmp, WriterChoosesRleOnlyWhenSmaller)
{
    uint32_t* palette = nullptr;
    ImgLevels flat = MakeImage(
        GR_FORMAT_P8, {64, 4}, 1, [](uint32_t, uint32_t, uint32_t) { return 7u; }, &palette);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgBmpWrite(flat, palette, GR_FORMAT_P8, {64, 4}, 1, true, &out));
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 30), 1u);    // RLE8
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 10), 1078u); // right after the table
    MEM_FREE(flat);

    ImgLevels noisy = MakeImage(GR_FORMAT_P8, {64, 4}, 1, Picture, &palette);
    ASSERT_TRUE(ImgBmpWrite(noisy, palette, GR_FORMAT_P8, {64, 4}, 1, true, &out));
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 30), 0u);
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 10), 1080u); // aligned to 4 bytes
    EXPECT_EQ(out.Count(), 1080u + 64 * 4);
    MEM_FREE(noisy);

    ImgLevels rgb = MakeImage(GR_FORMAT_RGB888, {5, 3}, 1, Picture);
    ASSERT_TRUE(ImgBmpWrite(rgb, nullptr, GR_FORMAT_RGB888, {5, 3}, 1, true, &out));
    EXPECT_EQ(ImgLoadLe32(out.Ptr() + 30), 0u);
    EXPECT_EQ(out.Count(), 56u + 16 * 3);
    EXPECT_FALSE(ImgBmpWrite(rgb, nullptr, GR_FORMAT_RGB888, {5, 3}, 2, false, &out));
    MEM_FREE(rgb);
    ImgLevels argb = MakeImage(GR_FORMAT_ARGB8888, {5, 3}, 1, Picture);
    EXPECT_FALSE(ImgBmpWrite(argb, nullptr, GR_FORMAT_ARGB8888, {5, 3}, 1, false, &out));
    MEM_FREE(argb);
}
