/*
 * Tests the JPEG writer from its outer call down to the encoder layer under it, and its output
 * against an independent decoder. A stream that collects bytes lets the encoder's direct output be
 * compared with what ImgJpegWrite appends to an array. For picture quality, a smooth image is
 * saved, decoded by djpeg, read back as a PPM and reduced to one signal-to-noise figure. The
 * remaining tests cover refused input and several threads writing at the same time.
 */
#include "engine/gr/img/imgjpeg.h"

#include "engine/gr/img/imgfile.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace imgtest;

namespace {

// A smooth picture: gentle gradients and a soft disc.
uint32_t Smooth(uint32_t, uint32_t x, uint32_t y)
{
    // The disc sits in the middle of a 180 x 120 picture. Up to that size red stays below 208,
    // green below 138 and blue above 122, so no channel needs clamping or spills into its
    // neighbour when shifted below.
    const double dx = x - 90.0, dy = y - 60.0;
    const double disc = 60.0 * std::exp(-(dx * dx + dy * dy) / 3000.0);
    const uint32_t r = uint32_t(40 + x * 0.6 + disc);
    const uint32_t g = uint32_t(30 + y * 0.9);
    const uint32_t b = uint32_t(200 - x * 0.3 - y * 0.2);
    return 0xFF000000 | (r << 16) | (g << 8) | b;
}

// Reads the binary PPM djpeg writes: the RGB bytes, or nothing.
std::vector<uint8_t> ReadPpm(const std::string& path, uint32_t* width, uint32_t* height)
{
    std::vector<uint8_t> f = ReadFile(path);
    unsigned w = 0, h = 0, max = 0;
    int consumed = 0;
    // A copy of at most 64 bytes gives sscanf a terminated string, which the file's bytes are not.
    std::string head(f.begin(), f.begin() + std::min<size_t>(f.size(), 64));
    // %n stores how many characters were read and does not count as a field, hence the comparison
    // with 3. A maximum of 255 guarantees one byte per sample.
    if (sscanf(head.c_str(), "P6 %u %u %u%n", &w, &h, &max, &consumed) != 3 || max != 255)
        return {};
    *width = w;
    *height = h;
    // One whitespace character separates the maximum from the samples. For "P6\n180 120\n255\n"
    // consumed is 14 and the pixels start at byte 15.
    return std::vector<uint8_t>(f.begin() + consumed + 1, f.end());
}

// Peak signal-to-noise ratio in decibels over the three colour channels. If every channel is off
// by 1, the mean square error is 1 and the result about 48.1. Equal pictures would divide by zero,
// so they give 99.
double Psnr(const uint8_t* xrgb, const std::vector<uint8_t>& rgb, uint32_t pixels)
{
    double sum = 0;
    for (uint32_t i = 0; i < pixels; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            // Our pixels lie in memory as B, G, R, X and the PPM as R, G, B, so 2 - c picks the
            // same channel in both.
            const double d = double(xrgb[4 * i + 2 - c]) - rgb[3 * i + c];
            sum += d * d;
        }
    const double mse = sum / (3.0 * pixels);
    return mse ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// A stream that counts the calls it receives.
class CCountingStream final : public CGdiPlusStream
{
  public:
    // Takes all bytes on every call, so the order of calls is the order in the file. The written
    // count is optional.
    int32_t Write(const void* data, uint32_t bytes, uint32_t* written) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        ++m_calls;
        if (written)
            *written = bytes;
        return GDIPLUS_OK;
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_calls = 0;
};

} // namespace

// The refused cases are a wrong format, an empty side, more than one level and a width beyond the
// 16-bit size fields of JPEG. The image really is 8 x 8, so a width of 70000 must be refused
// before any pixel is read.
TEST(ImgJpeg, RefusesWhatItCannotWriteAndKeepsTheOutput)
{
    ImgLevels xrgb = MakeImage(GR_FORMAT_XRGB8888, {8, 8}, 2, Smooth);
    TArray<uint8_t> out;
    const uint8_t before[3] = {1, 2, 3};
    out.Append(before, 3);
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_ARGB8888, {8, 8}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_RGB888, {8, 8}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_XRGB8888, {0, 8}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_XRGB8888, {8, 0}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_XRGB8888, {8, 8}, 2, &out));
    EXPECT_FALSE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_XRGB8888, {70000, 8}, 1, &out));
    EXPECT_EQ(out.Count(), 3u);
    // A write appends the file after what the array held.
    ASSERT_TRUE(ImgJpegWrite(xrgb, nullptr, GR_FORMAT_XRGB8888, {8, 8}, 1, &out));
    EXPECT_EQ(memcmp(out.Ptr(), before, 3), 0);
    // A JPEG file starts with the marker FF D8 and ends with FF D9; finding both shows that the
    // whole file was appended.
    EXPECT_EQ(out.Ptr()[3], 0xFF);
    EXPECT_EQ(out.Ptr()[4], 0xD8);
    EXPECT_EQ(out.Ptr()[out.Count() - 2], 0xFF);
    EXPECT_EQ(out.Ptr()[out.Count() - 1], 0xD9);
    MEM_FREE(xrgb);
}

TEST(ImgJpeg, EncoderLayer)
{
    ImgJpegState state = {};
    ASSERT_TRUE(ImgJpegFindEncoder(&state));
    // A large image reaches the stream in several writes, in order; the
    // frame header names full-resolution chroma (sampling 1 x 1 each).
    const ImgDims dims = {512, 512};
    ImgLevels img = MakeImage(GR_FORMAT_XRGB8888, dims, 1, Picture);
    GdiPlusBitmap* bitmap = nullptr;
    // The stride of 2048 bytes is 512 pixels of 4 bytes.
    ASSERT_EQ(GdiPlusCreateBitmapFromScan0(512, 512, 2048, GDIPLUS_PIXEL_FORMAT_32BPP_RGB, img[0],
                                           &bitmap),
              GDIPLUS_OK);
    const int32_t quality = 95;
    const GdiPlusEncoderParam param = {GDIPLUS_ENCODER_QUALITY, 1, GDIPLUS_PARAM_TYPE_LONG,
                                       &quality};
    const GdiPlusEncoderParams params = {1, &param};
    CCountingStream stream;
    ASSERT_EQ(GdiPlusSaveImageToStream(bitmap, &stream, &state.encoder, &params), GDIPLUS_OK);
    EXPECT_GT(stream.m_calls, 1u);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgJpegWrite(img, nullptr, GR_FORMAT_XRGB8888, dims, 1, &out));
    // Equal bytes mean that ImgJpegWrite uses the same encoder settings as the call built by hand
    // here, quality 95 included. A change to its quality has to be made in both places.
    EXPECT_EQ(Bytes(out), stream.m_bytes);
    const std::vector<uint8_t>& j = stream.m_bytes;
    // Walks the segments from just after the two-byte start marker. The big-endian length counts
    // its own two bytes but not the marker, so a segment of length 16 at byte 2 leads to byte 20.
    // The walk stops at FF C0, the baseline frame header.
    size_t sof = 2;
    while (sof + 4 < j.size() && !(j[sof] == 0xFF && j[sof + 1] == 0xC0))
        sof += 2 + (size_t(j[sof + 2]) << 8 | j[sof + 3]);
    ASSERT_LT(sof + 19, j.size());
    // In the frame header the component count is at byte 9, followed by three bytes per component:
    // id, sampling and table. The sampling bytes are therefore at 11, 14 and 17, and 0x11 means 1
    // x 1.
    EXPECT_EQ(j[sof + 9], 3);
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(j[sof + 11 + 3 * c], 0x11) << c;

    // One changed bit in the encoder's id must be enough for the save to fail.
    GdiPlusGuid other = state.encoder;
    other.data1 ^= 1;
    EXPECT_NE(GdiPlusSaveImageToStream(bitmap, &stream, &other, &params), GDIPLUS_OK);
    EXPECT_EQ(GdiPlusDisposeImage(bitmap), GDIPLUS_OK);
    EXPECT_NE(GdiPlusCreateBitmapFromScan0(512, 512, 2048, 0x21808, img[0], &bitmap), GDIPLUS_OK);
    MEM_FREE(img);
}

TEST(ImgJpeg, ThreadsWritingAtOnce)
{
    ImgLevels img = MakeImage(GR_FORMAT_XRGB8888, {64, 48}, 1, Smooth);
    std::vector<std::thread> threads;
    // Integers and not bool, because vector<bool> packs its elements into shared words and threads
    // writing neighbouring ones would race. Here each thread writes its own element and only reads
    // the shared image.
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            TArray<uint8_t> out;
            ok[t] = ImgJpegWrite(img, nullptr, GR_FORMAT_XRGB8888, {64, 48}, 1, &out) &&
                    out.Count() > 100;
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(ok[t]) << t;
    MEM_FREE(img);
}

TEST(ImgJpeg, DecodesWithAPublicDecoder)
{
    if (system("command -v djpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg is not installed (Debian libjpeg-turbo-progs)";
    const ImgDims dims = {180, 120};
    ImgLevels img = MakeImage(GR_FORMAT_XRGB8888, dims, 1, Smooth);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgFileSave(&out, u"shot.jpg", img, nullptr, GR_FORMAT_XRGB8888, dims, 1));
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.Path("shot.jpg"), out.Ptr(), out.Count()));
    const std::string cmd =
        "djpeg -ppm -outfile '" + dir.Path("shot.ppm") + "' '" + dir.Path("shot.jpg") + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPpm(dir.Path("shot.ppm"), &w, &h);
    ASSERT_EQ(w, dims.x);
    ASSERT_EQ(h, dims.y);
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
    // 38 dB corresponds to a mean square error of about 10, or roughly 3 steps per channel.
    EXPECT_GE(Psnr(img[0], rgb, w * h), 38.0);
    MEM_FREE(img);
}
