// Files we write read back by a public decoder (Python's PIL, from Debian),
// and files PIL writes read by our readers. Skipped when PIL is missing.
#include "engine/gr/img/imgfile.h"

#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace imgtest;

namespace {

// TL_SOURCE_DIR comes from the build, so the script is found from whatever directory the test runs
// in.
const std::string SCRIPT = std::string(TL_SOURCE_DIR) + "/tests/engine/gr/img/pil_interop.py";

// Runs the script through the shell and is true only for exit status 0. The arguments are pasted
// in as they are, so a caller puts single quotes around its paths. Standard output is dropped,
// while the script's error text still reaches the test log.
bool RunPil(const std::string& args)
{
    const std::string cmd = "/usr/bin/python3 '" + SCRIPT + "' " + args + " >/dev/null";
    return system(cmd.c_str()) == 0;
}

// Level 0 of an image as ARGB 8888.
std::vector<uint32_t> Argb(ImgLevels img, const uint32_t* palette, uint32_t format, ImgDims dims)
{
    // The conversion goes through ImgBlt into a one-level block of its own. The pixels are copied
    // out before that block is freed, and img stays with the caller.
    ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    ImgBlt(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, img, palette, format, nullptr, dims, 1, 0,
           nullptr);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(argb[0]);
    // Level 0 is read as x * y packed 32-bit pixels with no gap between rows.
    std::vector<uint32_t> px(p, p + dims.x * dims.y);
    MEM_FREE(argb);
    return px;
}

// Compares our pixels with PIL's RGBA bytes within tolerance, alpha too
// when compareAlpha; the colour of a pixel both see as fully transparent
// does not count.
void ExpectSame(const std::vector<uint32_t>& ours, const std::vector<uint8_t>& rgba, int tolerance,
                bool compareAlpha, const std::string& what)
{
    // The loop below reads rgba[4 * i + 3], so the sizes must agree first. A missing or short
    // reference file ends here. The assertion leaves only this function, and the caller goes on
    // with its next image.
    ASSERT_EQ(rgba.size(), ours.size() * 4) << what;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const uint32_t c = ours[i];
        // With alpha 0 on both sides the colour is invisible and decoders may differ in it. If
        // just one side is transparent, the pixel is still compared and the alpha difference
        // shows.
        if (compareAlpha && !(c >> 24) && !rgba[4 * i + 3])
            continue;
        // Our pixel holds alpha in its top byte, then red, green and blue, while PIL's bytes run
        // R, G, B, A. For example 0xFF102030 against the bytes 12 20 30 FF (hex) gives the
        // differences 2, 0, 0, 0.
        const int d[4] = {abs(int((c >> 16) & 0xFF) - rgba[4 * i]),
                          abs(int((c >> 8) & 0xFF) - rgba[4 * i + 1]),
                          abs(int(c & 0xFF) - rgba[4 * i + 2]),
                          compareAlpha ? abs(int(c >> 24) - rgba[4 * i + 3]) : 0};
        // Only the largest difference is kept, so a bad image gives one message instead of one for
        // each pixel. The strict comparison makes worstAt the first pixel with that difference.
        for (int k = 0; k < 4; ++k)
            if (d[k] > worst) {
                worst = d[k];
                worstAt = i;
            }
    }
    EXPECT_LE(worst, tolerance) << what << " at pixel " << worstAt;
}

// One image for us to write and PIL to read. The name serves twice: as the file's name, and
// through its extension as the choice of codec.
struct Ours
{
    const char* name;
    uint32_t format;
    ImgDims dims;
    uint32_t levels;
    int tolerance; // PIL widens 5- and 6-bit channels its own way; DXT rounds its own way
    bool alpha;
};

// The odd width of 13 makes BMP rows need padding: 13 RGB pixels are 39 bytes in a row of 40. The
// DDS and DCX rows with 5 or 6 levels hold full chains, such as 32 x 16 down to 1 x 1 in 6 steps.
const Ours s_ours[] = {
    {"xrgb.bmp", GR_FORMAT_XRGB8888, {13, 7}, 1, 0, false},
    {"rgb888.bmp", GR_FORMAT_RGB888, {13, 7}, 1, 0, false},
    {"rgb565.bmp", GR_FORMAT_RGB565, {13, 7}, 1, 4, false},
    {"rgb555.bmp", GR_FORMAT_RGB555, {13, 7}, 1, 4, false},
    {"p8.bmp", GR_FORMAT_P8, {13, 7}, 1, 0, false},
    {"p8.rle", GR_FORMAT_P8, {40, 9}, 1, 0, false},
    {"argb.tga", GR_FORMAT_ARGB8888, {20, 9}, 1, 0, true},
    // PIL takes a 16-bit TGA as RGB: its alpha bit is not compared.
    {"argb1555.tga", GR_FORMAT_ARGB1555, {20, 9}, 1, 4, false},
    {"rgb888.tga", GR_FORMAT_RGB888, {20, 9}, 1, 0, false},
    {"l8.tga", GR_FORMAT_L8, {20, 9}, 1, 0, false},
    {"p8.tga", GR_FORMAT_P8, {20, 9}, 1, 0, false},
    {"rgb888.pcx", GR_FORMAT_RGB888, {11, 5}, 1, 0, false},
    {"l8.pcx", GR_FORMAT_L8, {11, 5}, 1, 0, false},
    {"p8.pcx", GR_FORMAT_P8, {11, 5}, 1, 0, false},
    {"argb.psd", GR_FORMAT_ARGB8888, {7, 5}, 1, 0, true},
    {"rgb888.psd", GR_FORMAT_RGB888, {7, 5}, 1, 0, false},
    {"l8.psd", GR_FORMAT_L8, {7, 5}, 1, 0, false},
    {"p8.psd", GR_FORMAT_P8, {7, 5}, 1, 0, false},
    {"argb.dds", GR_FORMAT_ARGB8888, {16, 8}, 5, 0, true},
    {"rgb888.dds", GR_FORMAT_RGB888, {16, 8}, 1, 0, false},
    {"dxt1.dds", GR_FORMAT_DXT1, {32, 16}, 6, 3, true},
    {"dxt3.dds", GR_FORMAT_DXT3, {32, 16}, 6, 3, true},
    {"dxt5.dds", GR_FORMAT_DXT5, {32, 16}, 6, 3, true},
    {"rgb888.dcx", GR_FORMAT_RGB888, {16, 8}, 5, 0, false},
};

// Repeats each picture column four times, so x = 4 to 7 all take the colour of x = 4. Run-length
// coders then have repeats to pack, and the changes between runs still show a shifted pixel.
uint32_t InteropRuns(uint32_t level, uint32_t x, uint32_t y)
{
    return Picture(level, x / 4 * 4, y);
}

} // namespace

// All files are written first and decoded by a single run of the script, which saves starting
// Python once per file. The script leaves the RGBA bytes of each file beside it, under the same
// name with ".rgba" added.
TEST(ImgInterop, OurFilesReadByPil)
{
    if (!HavePil())
        GTEST_SKIP() << "Debian's python3-pil is not installed";
    TempDir dir;
    std::string files;
    std::vector<std::vector<uint32_t>> expected;
    for (const Ours& o : s_ours) {
        uint32_t* palette = nullptr;
        ImgLevels img = MakeImage(o.format, o.dims, o.levels, InteropRuns, &palette);
        const std::string name(o.name);
        // The part after the last dot, widened to 16 bits: "dxt1.dds" gives u"dds".
        const std::u16string ext(name.begin() + name.rfind('.') + 1, name.end());
        TArray<uint8_t> out;
        ASSERT_TRUE(ImgFileSave(&out, ext.c_str(), img, palette, o.format, o.dims, o.levels))
            << o.name;
        ASSERT_TRUE(WriteFile(dir.Path(o.name), out.Ptr(), out.Count()));
        files += " '" + dir.Path(o.name) + "'";
        // The expected pixels come from the image handed to the writer. For DXT that image is
        // already compressed, so the comparison measures how two decoders differ and not what
        // compression lost.
        expected.push_back(Argb(img, palette, o.format, o.dims));
        MEM_FREE(img);
    }
    ASSERT_TRUE(RunPil("decode" + files));
    for (size_t i = 0; i < expected.size(); ++i) {
        // expected[i] belongs to s_ours[i]: the first loop adds one entry per row in table order,
        // and a failed assertion there leaves the test before this loop runs.
        const Ours& o = s_ours[i];
        ExpectSame(expected[i], ReadFile(dir.Path(o.name) + ".rgba"), o.tolerance, o.alpha, o.name);
    }
}

// The other direction: the script fills the directory with files PIL wrote and an ".rgba"
// reference for each. Our probe must name the right codec and format, and the loaded pixels must
// match exactly.
TEST(ImgInterop, PilFilesReadByUs)
{
    if (!HavePil())
        GTEST_SKIP() << "Debian's python3-pil is not installed";
    TempDir dir;
    ASSERT_TRUE(RunPil("fixtures '" + dir.Dir() + "'"));
    struct Fixture
    {
        const char* name;
        // The codec expected from the probe, which is given the bytes alone and never the file
        // name.
        const char* codec;
        // The format our reader reports, which need not be the one PIL started from: the 32-bit
        // BMP is expected as RGB 888 and the grey PCX as a paletted image.
        uint32_t format;
        bool alpha;
    } fixtures[] = {
        {"bmp24.bmp", "bmp", GR_FORMAT_RGB888, false},
        {"bmp32.bmp", "bmp", GR_FORMAT_RGB888, false},
        {"bmp8.bmp", "bmp", GR_FORMAT_P8, false},
        {"tga_rgb_rle.tga", "tga", GR_FORMAT_RGB888, false},
        {"tga_rgba_topdown.tga", "tga", GR_FORMAT_ARGB8888, true},
        {"tga_grey.tga", "tga", GR_FORMAT_L8, false},
        {"tga_pal_rle.tga", "tga", GR_FORMAT_P8, false},
        {"pcx_rgb.pcx", "pcx", GR_FORMAT_RGB888, false},
        {"pcx_grey.pcx", "pcx", GR_FORMAT_P8, false},
        {"pcx_pal.pcx", "pcx", GR_FORMAT_P8, false},
        {"dds_rgba.dds", "dds", GR_FORMAT_ARGB8888, true},
    };
    for (const Fixture& f : fixtures) {
        const std::vector<uint8_t> data = ReadFile(dir.Path(f.name));
        ASSERT_FALSE(data.empty()) << f.name;
        uint32_t format, levels;
        ImgDims dims;
        const ImgFileCodec* codec =
            ImgFileProbe(data.data(), uint32_t(data.size()), &format, &dims, &levels);
        ASSERT_NE(codec, nullptr) << f.name;
        EXPECT_STREQ(codec->name, f.codec) << f.name;
        EXPECT_EQ(format, f.format) << f.name;
        ImgLevels img = nullptr;
        uint32_t* palette = nullptr;
        // The loader is given the same format, dims and levels variables as the probe, and the
        // comparison below uses them as they stand after loading.
        ASSERT_TRUE(ImgFileLoadFromMemory(uint32_t(data.size()), data.data(), &img, &palette,
                                          &format, &dims, &levels));
        ExpectSame(Argb(img, palette, format, dims), ReadFile(dir.Path(f.name) + ".rgba"), 0,
                   f.alpha, f.name);
        MEM_FREE(img);
    }
    // Lines padded to an even length (an odd width from PIL) are refused.
    const std::vector<uint8_t> odd = ReadFile(dir.Path("pcx_odd.pcx"));
    // An empty file could be refused as well, and the last check would then pass without having
    // tried the odd width.
    ASSERT_FALSE(odd.empty());
    uint32_t format, levels;
    ImgDims dims;
    EXPECT_EQ(ImgFileProbe(odd.data(), uint32_t(odd.size()), &format, &dims, &levels), nullptr);
}

namespace {

// ImageMagick from Debian (not a stand-in that only shares the name).
bool HaveImageMagick()
{
    // The shell reports the status of grep, the last command of the pipe, so a convert of another
    // origin or a missing one makes this false.
    return system("/usr/bin/convert -version 2>/dev/null | grep -q ImageMagick") == 0;
}

// Like RunPil, but error text is dropped too. A failed conversion shows only as a false result, so
// the caller adds the fixture's name to its message.
bool ImginteropConvert(const std::string& args)
{
    const std::string cmd = "/usr/bin/convert " + args + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// The source pictures as netpbm files: RGBA (PAM), RGB (PPM) and grey (PGM).
void WriteNetpbm(const TempDir& dir, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> rgba, rgb, grey;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Red, green and blue depend on the run and the row, so they repeat over four pixels,
            // while alpha changes with every x. At x = 5, y = 2 the run is 4 and the bytes are 42,
            // 74, 42 and 159. At 22 x 13 only alpha passes 255 and wraps.
            const uint32_t run = x / 4 * 4;
            const uint8_t p[4] = {uint8_t(run * 9 + y * 3), uint8_t(y * 17 + 40),
                                  uint8_t(run * 5 + y * 11), uint8_t(x * 29 + y * 7)};
            rgba.insert(rgba.end(), p, p + 4);
            rgb.insert(rgb.end(), p, p + 3);
            // The grey picture is the red channel of the others.
            grey.push_back(p[0]);
        }
    // Writes the text header with the raw samples straight after it. An assertion that fails in
    // here leaves the lambda only, so the later pictures are still written.
    auto save = [&](const char* name, const std::string& head, const std::vector<uint8_t>& px) {
        std::vector<uint8_t> f(head.begin(), head.end());
        f.insert(f.end(), px.begin(), px.end());
        ASSERT_TRUE(WriteFile(dir.Path(name), f.data(), f.size()));
    };
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    // A maximum of 255 means one byte per sample, and the samples begin right after the newline
    // that follows ENDHDR.
    save("src.pam",
         "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
         rgba);
    save("src.ppm", "P6\n" + size + "\n255\n", rgb);
    save("src.pgm", "P5\n" + size + "\n255\n", grey);
}

} // namespace

TEST(ImgInterop, ImageMagickFilesReadByUs)
{
    if (!HaveImageMagick() || !HavePil())
        GTEST_SKIP() << "Debian's imagemagick or python3-pil is not installed";
    TempDir dir;
    // The width is even, so PCX lines need no padding byte; lines padded to an even length are
    // refused by our reader.
    WriteNetpbm(dir, 22, 13);
    struct Fixture
    {
        const char* name;
        const char* args; // source and options
        const char* codec;
        uint32_t format;
        // A lower bound, not an exact count: the DDS rows ask for mipmaps and must give at least 3
        // levels, the others at least 1.
        uint32_t minLevels;
        int tolerance;
        bool alpha;
    } fixtures[] = {
        {"rle8.bmp", "src.ppm -type Palette -colors 16 -compress RLE BMP3:", "bmp", GR_FORMAT_P8, 1,
         0, false},
        {"bitfields.bmp", "src.pam BMP:", "bmp", GR_FORMAT_ARGB8888, 1, 0, true},
        {"rgb565.bmp", "src.ppm -define bmp:subtype=RGB565 BMP:", "bmp", GR_FORMAT_RGB565, 1, 4,
         false},
        {"rle.tga", "src.pam -compress RLE ", "tga", GR_FORMAT_ARGB8888, 1, 0, true},
        {"topleft.tga", "src.pam -orient TopLeft ", "tga", GR_FORMAT_ARGB8888, 1, 0, true},
        {"topright.tga", "src.pam -orient TopRight ", "tga", GR_FORMAT_ARGB8888, 1, 0, true},
        {"pcx8.pcx", "src.ppm -type Palette -colors 16 ", "pcx", GR_FORMAT_P8, 1, 0, false},
        {"pcx24.pcx", "src.ppm ", "pcx", GR_FORMAT_RGB888, 1, 0, false},
        {"rgba.psd", "src.pam ", "psd", GR_FORMAT_ARGB8888, 1, 0, true},
        {"rgb.psd", "src.ppm ", "psd", GR_FORMAT_RGB888, 1, 0, false},
        {"grey.psd", "src.pgm ", "psd", GR_FORMAT_L8, 1, 0, false},
        {"indexed.psd", "src.ppm -type Palette -colors 16 ", "psd", GR_FORMAT_P8, 1, 0, false},
        // Run-length PSD rows, each ended by a no-op header.
        {"rle_rgba.psd", "src.pam -compress RLE ", "psd", GR_FORMAT_ARGB8888, 1, 0, true},
        {"rle_rgb.psd", "src.ppm -compress RLE ", "psd", GR_FORMAT_RGB888, 1, 0, false},
        {"rle_grey.psd", "src.pgm -compress RLE ", "psd", GR_FORMAT_L8, 1, 0, false},
        {"rle_indexed.psd", "src.ppm -type Palette -colors 16 -compress RLE ", "psd", GR_FORMAT_P8,
         1, 0, false},
        {"dxt1.dds", "src.pam -resize 32x16! -define dds:compression=dxt1 -define dds:mipmaps=3 ",
         "dds", GR_FORMAT_DXT1, 3, 3, true},
        {"dxt5.dds", "src.pam -resize 32x16! -define dds:compression=dxt5 -define dds:mipmaps=3 ",
         "dds", GR_FORMAT_DXT5, 3, 3, true},
    };
    for (const Fixture& f : fixtures) {
        const std::string args(f.args);
        const size_t space = args.find(' ');
        const std::string out = dir.Path(f.name);
        // "src.ppm OPTIONS [PREFIX:]" followed by the output path.
        const std::string options = args.substr(space + 1);
        // The text after the last space is an output prefix that must touch the path. "-compress
        // RLE BMP3:" is split into "-compress RLE " and "BMP3:", giving 'BMP3:path' as the last
        // argument. Options that end in a space, or are empty, leave no prefix, and the extension
        // of the path then picks the format.
        const size_t prefix = options.rfind(' ') == std::string::npos ? 0 : options.rfind(' ') + 1;
        ASSERT_TRUE(ImginteropConvert("'" + dir.Path(args.substr(0, space)) + "' " +
                            options.substr(0, prefix) + "'" + options.substr(prefix) + out + "'"))
            << f.name;
        // The reference is PIL's decoding: ImageMagick 6 cannot read back
        // some of the files it writes (indexed PSD) and reads others wrongly.
        ASSERT_TRUE(RunPil("decode '" + out + "'")) << f.name;
        const std::vector<uint8_t> data = ReadFile(out);
        uint32_t format, levels;
        ImgDims dims;
        const ImgFileCodec* codec =
            ImgFileProbe(data.data(), uint32_t(data.size()), &format, &dims, &levels);
        ASSERT_NE(codec, nullptr) << f.name;
        EXPECT_STREQ(codec->name, f.codec) << f.name;
        EXPECT_EQ(format, f.format) << f.name;
        EXPECT_GE(levels, f.minLevels) << f.name;
        ImgLevels img = nullptr;
        uint32_t* palette = nullptr;
        ASSERT_TRUE(ImgFileLoadFromMemory(uint32_t(data.size()), data.data(), &img, &palette,
                                          &format, &dims, &levels));
        // Argb converts level 0 alone, so the smaller DDS levels are counted above but their
        // pixels are not compared.
        ExpectSame(Argb(img, palette, format, dims), ReadFile(out + ".rgba"), f.tolerance, f.alpha,
                   f.name);
        MEM_FREE(img);
    }
}
