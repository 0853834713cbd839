#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"

#include "engine/gr/img/imgbyteorder.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

std::vector<uint8_t> PcxHeader(uint32_t width, uint32_t height, uint32_t planes,
                               uint32_t paletteInfo)
{
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    ImgStoreLe16(&h[8], width - 1);
    ImgStoreLe16(&h[10], height - 1);
    h[65] = uint8_t(planes);
    ImgStoreLe16(&h[66], width);
    ImgStoreLe16(&h[68], paletteInfo);
    return h;
}

// A PSD file: header, colour data, empty resources and layers, compression,
// then the image data as given.
std::vector<uint8_t> Psd(uint32_t channels, uint32_t mode, ImgDims dims,
                         const std::vector<uint8_t>& colorData, uint32_t compression,
                         const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> f(26, 0);
    memcpy(f.data(), "8BPS", 4);
    ImgStoreBe16(&f[4], 1);
    ImgStoreBe16(&f[12], channels);
    ImgStoreBe32(&f[14], dims.y);
    ImgStoreBe32(&f[18], dims.x);
    ImgStoreBe16(&f[22], 8);
    ImgStoreBe16(&f[24], mode);
    uint8_t len[4];
    ImgStoreBe32(len, uint32_t(colorData.size()));
    f.insert(f.end(), len, len + 4);
    f.insert(f.end(), colorData.begin(), colorData.end());
    f.insert(f.end(), 8, 0);
    f.push_back(0);
    f.push_back(uint8_t(compression));
    f.insert(f.end(), image.begin(), image.end());
    return f;
}

} // namespace

TEST(ImgPcx, Probe)
{
    std::vector<uint8_t> f = PcxHeader(1, 1, 1, 2);
    EXPECT_FALSE(ProbeWith(ImgPcxProbe, f)); // 129 bytes at least
    f.push_back(0x33);
    uint32_t format;
    ASSERT_TRUE(ProbeWith(ImgPcxProbe, f, &format));
    EXPECT_EQ(format, GR_FORMAT_L8);
    std::vector<uint8_t> bad = f;
    bad[1] = 4; // version 4
    EXPECT_FALSE(ProbeWith(ImgPcxProbe, bad));
    bad = f;
    ImgStoreLe16(&bad[66], 2); // padded lines
    EXPECT_FALSE(ProbeWith(ImgPcxProbe, bad));
    bad = f;
    bad[65] = 2;
    EXPECT_FALSE(ProbeWith(ImgPcxProbe, bad));
    // One plane with a colour palette needs the palette at the end.
    std::vector<uint8_t> p = PcxHeader(1, 1, 1, 1);
    p.push_back(0);
    p.resize(p.size() + 769, 0);
    EXPECT_FALSE(ProbeWith(ImgPcxProbe, p));
    p[p.size() - 769] = 12;
    ASSERT_TRUE(ProbeWith(ImgPcxProbe, p, &format));
    EXPECT_EQ(format, GR_FORMAT_P8);
}

TEST(ImgPcx, RunsStopAtTheRowAndTheWriterCodes)
{
    // A run of 63 across a 4-byte row stops there; the next row starts anew.
    std::vector<uint8_t> f = PcxHeader(4, 2, 1, 2);
    f.insert(f.end(), {0xFF, 7, 0xC2, 200, 1, 2});
    uint32_t format;
    ImgDims dims;
    ASSERT_TRUE(ProbeWith(ImgPcxProbe, f, &format, &dims));
    ImgLevels img = ImgMemAllocFormat(format, dims, 1, nullptr);
    ImgPcxRead(f.data(), uint32_t(f.size()), format, dims, 1, img, nullptr);
    const uint8_t expected[8] = {7, 7, 7, 7, 200, 200, 1, 2};
    EXPECT_EQ(memcmp(img[0], expected, 8), 0);
    MEM_FREE(img);

    // 100 equal bytes: runs of 63 and 37; a lone 200 is coded as 193, 200.
    ImgLevels row = ImgMemAllocFormat(GR_FORMAT_L8, {101, 1}, 1, nullptr);
    memset(row[0], 5, 100);
    row[0][100] = 200;
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgPcxWrite(row, nullptr, GR_FORMAT_L8, {101, 1}, 1, &out));
    const uint8_t coded[] = {0xC0 + 63, 5, 0xC0 + 37, 5, 193, 200, 12};
    EXPECT_EQ(memcmp(out.Ptr() + 128, coded, sizeof coded), 0);
    // An L 8 image carries a grey ramp, its last 16 entries in the header.
    EXPECT_EQ(out.Count(), 128u + 6 + 769);
    EXPECT_EQ(out.Ptr()[out.Count() - 1], 255);
    EXPECT_EQ(out.Ptr()[out.Count() - 3 * 100], 256 - 100);
    EXPECT_EQ(out.Ptr()[16], 240);
    EXPECT_EQ(ImgLoadLe16(out.Ptr() + 68), 2u);
    EXPECT_FALSE(ImgPcxWrite(row, nullptr, GR_FORMAT_A8, {101, 1}, 1, &out));
    EXPECT_FALSE(ImgPcxWrite(row, nullptr, GR_FORMAT_L8, {101, 1}, 2, &out));
    MEM_FREE(row);
}

TEST(ImgPsd, ChannelsAndRunLengthRows)
{
    // RGB with 5 channels reads as "ARGB 8888" from its first four.
    std::vector<uint8_t> planes;
    for (uint32_t c = 0; c < 5; ++c)
        planes.insert(planes.end(), {uint8_t(10 * c + 1), uint8_t(10 * c + 2)});
    std::vector<uint8_t> f = Psd(5, 3, {2, 1}, {}, 0, planes);
    uint32_t format;
    ImgDims dims;
    ASSERT_TRUE(ProbeWith(ImgPsdProbe, f, &format, &dims));
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    ImgLevels img = ImgMemAllocFormat(format, dims, 1, nullptr);
    ImgPsdRead(f.data(), uint32_t(f.size()), format, dims, 1, img, nullptr);
    EXPECT_EQ(ImgLoadLe32(img[0]), 0x1F010B15u); // alpha 31, red 1, green 11, blue 21
    MEM_FREE(img);
    // Grey with 2 channels is no PSD file this reader takes.
    EXPECT_FALSE(ProbeWith(ImgPsdProbe, Psd(2, 1, {2, 1}, {}, 0, planes)));

    // Run-length rows: header 1 copies 2 bytes, header 255 repeats twice,
    // header 128 codes nothing (here at the start, between packets and at
    // the row's end, where common writers put it).
    for (const std::vector<uint8_t>& coded :
         {std::vector<uint8_t>{1, 9, 8, 255, 6},
          std::vector<uint8_t>{128, 1, 9, 8, 128, 255, 6, 128}}) {
        std::vector<uint8_t> rle(2, 0);
        ImgStoreBe16(rle.data(), uint32_t(coded.size()));
        rle.insert(rle.end(), coded.begin(), coded.end());
        std::vector<uint8_t> one = Psd(1, 1, {4, 1}, {}, 1, rle);
        ASSERT_TRUE(ProbeWith(ImgPsdProbe, one, &format, &dims)) << coded.size();
        img = ImgMemAllocFormat(format, dims, 1, nullptr);
        ImgPsdRead(one.data(), uint32_t(one.size()), format, dims, 1, img, nullptr);
        const uint8_t row[4] = {9, 8, 6, 6};
        EXPECT_EQ(memcmp(img[0], row, 4), 0) << coded.size();
        MEM_FREE(img);
    }
    // Header 129 repeats 128 times, the longest run. A row of no-ops alone,
    // or one whose packet after a no-op runs past its bytes, is damaged.
    const std::vector<uint8_t> run128 = {0, 2, 129, 3};
    EXPECT_TRUE(ProbeWith(ImgPsdProbe, Psd(1, 1, {128, 1}, {}, 1, run128)));
    EXPECT_FALSE(ProbeWith(ImgPsdProbe, Psd(1, 1, {129, 1}, {}, 1, run128)));
    EXPECT_FALSE(ProbeWith(ImgPsdProbe, Psd(1, 1, {1, 1}, {}, 1, {0, 2, 128, 128})));
    EXPECT_FALSE(ProbeWith(ImgPsdProbe, Psd(1, 1, {129, 1}, {}, 1, {0, 2, 128, 3})));
}

TEST(ImgPsd, ProbeChecksWhatTheReaderWalks)
{
    const std::vector<uint8_t> raw(8, 1);
    ASSERT_TRUE(ProbeWith(ImgPsdProbe, Psd(1, 1, {4, 2}, {}, 0, raw)));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"short pixel data", Psd(1, 1, {4, 2}, {}, 0, std::vector<uint8_t>(7, 1))},
        {"compression 2", Psd(1, 1, {4, 2}, {}, 2, raw)},
        {"indexed without a 768-byte palette",
         Psd(1, 2, {4, 2}, std::vector<uint8_t>(767), 0, raw)},
        {"zero width", Psd(1, 1, {0, 2}, {}, 0, raw)},
        {"row shorter than its count", Psd(1, 1, {4, 1}, {}, 1, {0, 6, 1, 9, 8, 255, 6, 0})},
        {"row that decodes too long", Psd(1, 1, {3, 1}, {}, 1, {0, 5, 1, 9, 8, 255, 6})},
        {"row past the data", Psd(1, 1, {4, 1}, {}, 1, {0, 9, 1, 9, 8, 255, 6})},
        {"count table past the data", Psd(3, 3, {4, 9}, {}, 1, {0, 1})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ProbeWith(ImgPsdProbe, c.file)) << c.what;
    // Section lengths that run past the data.
    std::vector<uint8_t> f = Psd(1, 1, {4, 2}, {}, 0, raw);
    for (uint32_t at : {26u, 30u, 34u}) {
        std::vector<uint8_t> bad = f;
        ImgStoreBe32(&bad[at], 0xFFFFFFF0);
        EXPECT_FALSE(ProbeWith(ImgPsdProbe, bad)) << at;
    }
    f.resize(25);
    EXPECT_FALSE(ProbeWith(ImgPsdProbe, f));
}

TEST(ImgPsd, WriterKeepsAlphaAndPalette)
{
    ImgLevels img = MakeImage(GR_FORMAT_ARGB8888, {3, 2}, 1, Picture);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgPsdWrite(img, nullptr, GR_FORMAT_ARGB8888, {3, 2}, 1, &out));
    EXPECT_EQ(out.Count(), 26u + 4 + 4 + 4 + 2 + 4 * 6);
    // The alpha plane is the fourth.
    EXPECT_EQ(out.Ptr()[40 + 18], img[0][3]);
    EXPECT_FALSE(ImgPsdWrite(img, nullptr, GR_FORMAT_XRGB8888, {3, 2}, 1, &out));
    EXPECT_FALSE(ImgPsdWrite(img, nullptr, GR_FORMAT_ARGB8888, {3, 2}, 2, &out));
    MEM_FREE(img);
}
