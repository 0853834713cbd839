/*
 * Checks that images survive a save and a load, and that loading refuses pictures whose headers
 * promise more than the memory allowed. A round trip goes from MakeImage through ImgFileSave into
 * a byte array, then ImgFileProbe and ImgFileLoadFromMemory read that array and the result is
 * compared with the source. The later tests build PCX, TGA and BMP headers by hand, and one of
 * them loads files in a forked child under an address space limit.
 */
#include "engine/gr/img/imgfile.h"

#include "engine/gr/img/imgbyteorder.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace imgtest;

namespace {

// One case of the exactness test. The writer is chosen by extension and the reader by content, so
// the two have separate fields: a "rle" file is recognised by the "bmp" probe.
struct RoundTrip
{
    const char16_t* extension;
    uint32_t format;
    ImgDims dims;
    uint32_t levels;   // written; 0 for the full chain
    const char* codec; // the probe that must recognise the file
};

// Cases must be lossless: apart from the "ttex" ones they are compared byte by byte, which rules
// out a lossy writer such as "jpg". The upper-case "TTEX" entry also shows that letter case does
// not matter.
const RoundTrip s_roundTrips[] = {
    {u"bmp", GR_FORMAT_XRGB8888, {13, 7}, 1, "bmp"}, {u"bmp", GR_FORMAT_RGB888, {13, 7}, 1, "bmp"},
    {u"bmp", GR_FORMAT_RGB565, {13, 7}, 1, "bmp"},   {u"bmp", GR_FORMAT_RGB555, {13, 7}, 1, "bmp"},
    {u"bmp", GR_FORMAT_P8, {13, 7}, 1, "bmp"},       {u"rle", GR_FORMAT_P8, {40, 9}, 1, "bmp"},
    {u"rle", GR_FORMAT_RGB888, {5, 3}, 1, "bmp"},    {u"tga", GR_FORMAT_ARGB8888, {9, 6}, 1, "tga"},
    {u"tga", GR_FORMAT_ARGB1555, {9, 6}, 1, "tga"},  {u"tga", GR_FORMAT_RGB888, {9, 6}, 1, "tga"},
    {u"tga", GR_FORMAT_RGB555, {9, 6}, 1, "tga"},    {u"tga", GR_FORMAT_L8, {9, 6}, 1, "tga"},
    {u"tga", GR_FORMAT_A8, {9, 6}, 1, "tga"},        {u"tga", GR_FORMAT_P8, {64, 6}, 1, "tga"},
    {u"pcx", GR_FORMAT_RGB888, {11, 5}, 1, "pcx"},   {u"pcx", GR_FORMAT_L8, {11, 5}, 1, "pcx"},
    {u"pcx", GR_FORMAT_P8, {11, 5}, 1, "pcx"},       {u"psd", GR_FORMAT_ARGB8888, {7, 5}, 1, "psd"},
    {u"psd", GR_FORMAT_RGB888, {7, 5}, 1, "psd"},    {u"psd", GR_FORMAT_L8, {7, 5}, 1, "psd"},
    {u"psd", GR_FORMAT_P8, {7, 5}, 1, "psd"},        {u"dcx", GR_FORMAT_RGB888, {16, 8}, 0, "dcx"},
    {u"dcx", GR_FORMAT_L8, {5, 3}, 0, "dcx"},        {u"dcx", GR_FORMAT_P8, {8, 8}, 2, "dcx"},
    {u"ttex", GR_FORMAT_DXT5, {32, 16}, 0, "ttex"},  {u"TTEX", GR_FORMAT_DXT1, {8, 4}, 0, "ttex"},
    {u"dds", GR_FORMAT_ARGB8888, {16, 8}, 0, "dds"}, {u"dds", GR_FORMAT_XRGB8888, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_ARGB4444, {6, 3}, 2, "dds"},  {u"dds", GR_FORMAT_ARGB1555, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_RGB888, {6, 3}, 0, "dds"},    {u"dds", GR_FORMAT_RGB565, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_RGB555, {6, 3}, 1, "dds"},    {u"dds", GR_FORMAT_AL88, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_AL44, {6, 3}, 1, "dds"},      {u"dds", GR_FORMAT_AL8, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_L8, {6, 3}, 1, "dds"},        {u"dds", GR_FORMAT_A8, {6, 3}, 1, "dds"},
    {u"dds", GR_FORMAT_VU88, {6, 3}, 1, "dds"},      {u"dds", GR_FORMAT_DXT1, {20, 12}, 0, "dds"},
    {u"dds", GR_FORMAT_DXT2, {8, 8}, 0, "dds"},      {u"dds", GR_FORMAT_DXT3, {8, 8}, 0, "dds"},
    {u"dds", GR_FORMAT_DXT4, {8, 8}, 0, "dds"},      {u"dds", GR_FORMAT_DXT5, {8, 8}, 0, "dds"},
    {u"dds", GR_FORMAT_DXTA, {8, 8}, 0, "dds"},      {u"dds", GR_FORMAT_DXTL, {8, 8}, 0, "dds"},
    {u"dds", GR_FORMAT_DXTN, {8, 8}, 0, "dds"},
};

// Runs of equal pixels, so that run-length coding pays.
uint32_t Runs(uint32_t level, uint32_t x, uint32_t y)
{
    // Rounds x down to a multiple of 5, so columns 5 to 9 all take the colour of column 5; a 13
    // pixel row has runs of 5, 5 and 3.
    return Picture(level, x / 5 * 5, y);
}

} // namespace

TEST(ImgFile, WriteThenReadIsExact)
{
    for (const RoundTrip& t : s_roundTrips) {
        const uint32_t levels = t.levels ? t.levels : ImgCalcLevelCount(t.dims);
        uint32_t* palette = nullptr;
        ImgLevels img = MakeImage(t.format, t.dims, levels, Runs, &palette);
        TArray<uint8_t> file;
        ASSERT_TRUE(ImgFileSave(&file, t.extension, img, palette, t.format, t.dims, levels))
            << t.format;
        uint32_t format, count;
        ImgDims dims;
        const ImgFileCodec* codec = ImgFileProbe(file.Ptr(), file.Count(), &format, &dims, &count);
        ASSERT_NE(codec, nullptr) << t.format;
        EXPECT_STREQ(codec->name, t.codec);
        ImgLevels back = nullptr;
        uint32_t* backPalette = nullptr;
        // The loader overwrites format, dims and count, so the checks below test its answers and
        // not the probe's.
        ASSERT_TRUE(ImgFileLoadFromMemory(file.Count(), file.Ptr(), &back, &backPalette, &format,
                                          &dims, &count));
        EXPECT_EQ(format, t.format);
        EXPECT_EQ(dims.x, t.dims.x);
        EXPECT_EQ(dims.y, t.dims.y);
        EXPECT_EQ(count, levels) << t.format;
        if (strcmp(t.codec, "ttex") == 0) {
            // The texture file stores its simple blocks in a coding of its own.
            EXPECT_EQ(DecodeArgb(back, t.format, t.dims, count),
                      DecodeArgb(img, t.format, t.dims, count));
        } else {
            EXPECT_TRUE(LevelsEqual(back, img, t.format, t.dims, count)) << t.format;
        }
        if (t.format == GR_FORMAT_P8) {
            ASSERT_NE(backPalette, nullptr);
            EXPECT_EQ(memcmp(backPalette, palette, 1024), 0);
        } else {
            EXPECT_EQ(backPalette, nullptr);
        }
        // The palettes get no free of their own, so keep their uses above these two lines.
        MEM_FREE(back);
        MEM_FREE(img);
    }
}

TEST(ImgFile, WritersByExtension)
{
    EXPECT_EQ(IMG_FILE_WRITERS, 11u);
    // A bare extension and a file name both work, and only what follows the last dot counts:
    // "a.b.dcx" gives "dcx".
    const char16_t* names[] = {u"ttex", u"TTTX", u"shot.BMP", u"a.b.dcx", u"dds", u"x.Jpg",
                               u"pcx",  u"psd",  u"raw",      u"rle",     u"Tga"};
    const char* expected[] = {"ttex", "tttx", "bmp", "dcx", "dds", "jpg",
                              "pcx",  "psd",  "raw", "rle", "tga"};
    for (uint32_t i = 0; i < 11; ++i) {
        const ImgFileWriter* w = ImgFileFindWriter(names[i]);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->extension, expected[i]);
    }
    EXPECT_EQ(ImgFileFindWriter(u"png"), nullptr);
    EXPECT_EQ(ImgFileFindWriter(u"bm"), nullptr);
    EXPECT_EQ(ImgFileFindWriter(u"bmpx"), nullptr);
    EXPECT_EQ(ImgFileFindWriter(u""), nullptr);

    ImgLevels img = MakeImage(GR_FORMAT_RGB565, {16, 16}, 1, Picture);
    TArray<uint8_t> out;
    EXPECT_FALSE(ImgFileSave(&out, u"png", img, nullptr, GR_FORMAT_RGB565, {16, 16}, 1));
    ASSERT_TRUE(ImgFileSave(&out, u"raw", img, nullptr, GR_FORMAT_RGB565, {16, 16}, 1));
    // 16 x 16 pixels of 2 bytes are 512: a raw file is the pixels alone, with no header and no
    // place for a palette, and P 8 is refused below.
    EXPECT_EQ(out.Count(), 512u);
    EXPECT_EQ(memcmp(out.Ptr(), img[0], 512), 0);
    EXPECT_EQ(out.GrowStep(), 65536u);
    MEM_FREE(img);
    ImgLevels pal = MakeImage(GR_FORMAT_P8, {4, 4}, 1, Picture);
    EXPECT_FALSE(ImgFileSave(&out, u"raw", pal, nullptr, GR_FORMAT_P8, {4, 4}, 1));
    MEM_FREE(pal);
}

TEST(ImgFile, ProbeOrder)
{
    // The order itself is checked, so moving an entry of g_imgFileCodecs fails here. TGA, which
    // has no signature at its start, comes last.
    static const char* order[] = {"ttex", "dds", "bmp", "dcx", "pcx", "psd", "tga"};
    ASSERT_EQ(IMG_FILE_CODECS, 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_STREQ(g_imgFileCodecs[i].name, order[i]);
    uint32_t format, levels;
    ImgDims dims;
    const uint8_t junk[40] = {1, 2, 3};
    EXPECT_EQ(ImgFileProbe(junk, sizeof junk, &format, &dims, &levels), nullptr);
    EXPECT_EQ(ImgFileProbe(junk, 0, &format, &dims, &levels), nullptr);
}

TEST(ImgFile, LoaderRefusesImagesTooLargeForMemory)
{
    // A PCX header of 65,535 x 65,535 three-plane pixels: 12 GiB of image.
    std::vector<uint8_t> pcx(128 + 3 * 65535, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    // The header stores the last column and row, counted from 0, so 65534 makes a side of 65,535.
    // The image would take 65,535 x 65,535 x 3 = 12,884,508,675 bytes, a size that does not fit in
    // 32 bits.
    ImgStoreLe16(&pcx[8], 65534);
    ImgStoreLe16(&pcx[10], 65534);
    pcx[65] = 3;
    ImgStoreLe16(&pcx[66], 65535);
    ImgStoreLe16(&pcx[68], 1);
    uint32_t format, levels;
    ImgDims dims;
    // The probe has to accept the header first; otherwise the refusal below could come from an
    // unrecognised file and would say nothing about size.
    ASSERT_NE(ImgFileProbe(pcx.data(), uint32_t(pcx.size()), &format, &dims, &levels), nullptr);
    ImgLevels bits = nullptr;
    EXPECT_FALSE(ImgFileLoadFromMemory(uint32_t(pcx.size()), pcx.data(), &bits, nullptr, &format,
                                       &dims, &levels));
    EXPECT_EQ(bits, nullptr);
}

namespace {

// Whether loading the file, in a child process whose address space may grow
// by at most limitBytes, ends the child normally; a load that allocates for
// more than that is stopped by the allocator and ends it abnormally.
bool LoadsWithin(const std::vector<uint8_t>& file, uint64_t pixelBudget, bool* loaded,
                 size_t limitBytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The allocator's report of the expected failure is of no interest.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 2);
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        // RLIMIT_AS caps the whole address space, so what the child already has mapped is added to
        // the allowance. With 50,000 pages of 4,096 bytes the cap is 204,800,000 + limitBytes.
        limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + limitBytes;
        if (!pages || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        ImgLevels bits = nullptr;
        uint32_t format, levels;
        ImgDims dims;
        // A refused load is still a normal end, so the result travels through the pipe and not in
        // the exit status.
        const char ok = ImgFileLoadFromMemory(uint32_t(file.size()), file.data(), &bits, nullptr,
                                              &format, &dims, &levels, pixelBudget)
                            ? 1
                            : 0;
        if (write(fds[1], &ok, 1) != 1)
            _exit(4);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed a second time.
        _exit(0);
    }
    // The parent has to close its copy of the write end before reading; while it stayed open, read
    // would wait forever for a child that died without writing.
    close(fds[1]);
    char ok = 0;
    const bool reported = read(fds[0], &ok, 1) == 1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *loaded = ok;
    // A child stopped by the allocator leaves the pipe without a byte, so reported is false, and
    // its exit status fails as well.
    return reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(ImgFile, SmallFilesPromisingHugePicturesAllocateNothingLarge)
{
    // Run-length TGA, 58 bytes in all, of 16,384 x 16,384 "ARGB 8888" pixels:
    // its data cannot code even the first row.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 10;
    ImgStoreLe16(&tga[12], 16384);
    ImgStoreLe16(&tga[14], 16384);
    tga[16] = 32;
    tga[17] = 8;
    // Each packet is a run of 128 pixels (0xFF is the run bit plus 127), so the 8 packets code
    // 1,024 of the 16,384 pixels in a row.
    for (uint32_t i = 0; i < 8; ++i)
        tga.insert(tga.end(), {0xFF, 1, 2, 3, 4});
    ASSERT_EQ(tga.size(), 58u);
    uint32_t format, levels;
    ImgDims dims;
    EXPECT_EQ(ImgFileProbe(tga.data(), uint32_t(tga.size()), &format, &dims, &levels), nullptr);

    // RLE8 BMP of 30,000 x 30,000 pixels in about 1 KB: an end of bitmap
    // leaves every pixel uncoded, which RLE8 allows, so its probe takes it.
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    ImgStoreLe32(&bmp[10], 54 + 1024);
    ImgStoreLe32(&bmp[14], 40);
    ImgStoreLe32(&bmp[18], 30000);
    ImgStoreLe32(&bmp[22], 30000);
    ImgStoreLe16(&bmp[26], 1);
    ImgStoreLe16(&bmp[28], 8);
    ImgStoreLe32(&bmp[30], 1); // RLE8
    ImgStoreLe32(&bmp[46], 256);
    for (uint32_t i = 0; i < 256; ++i)
        bmp.insert(bmp.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    // A run of 4 pixels of index 9, then the end of bitmap code 0, 1. This brings the file to
    // 1,082 bytes, so its size is stored only afterwards.
    bmp.insert(bmp.end(), {4, 9, 0, 1});
    ImgStoreLe32(&bmp[2], uint32_t(bmp.size()));
    ImgStoreLe32(&bmp[34], 4);
    const ImgFileCodec* codec =
        ImgFileProbe(bmp.data(), uint32_t(bmp.size()), &format, &dims, &levels);
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name, "bmp");

    // Neither gets past the loader with 256 MB to spare, yet the limit bites:
    // the BMP under a budget that lets it through ends the child.
    const size_t limit = size_t(256) << 20;
    // Set to true before each load that should be refused, so that a false has to come from the
    // call.
    bool loaded = true;
    EXPECT_TRUE(LoadsWithin(tga, IMG_FILE_PIXEL_BUDGET, &loaded, limit));
    EXPECT_FALSE(loaded);
    loaded = true;
    EXPECT_TRUE(LoadsWithin(bmp, IMG_FILE_PIXEL_BUDGET, &loaded, limit));
    EXPECT_FALSE(loaded);
    // With no effective budget the load goes on to 900,000,000 pixels of a byte each, far above
    // the 256 MB limit. The two normal endings above show that the child's set-up itself works.
    EXPECT_FALSE(LoadsWithin(bmp, ~uint64_t(0), &loaded, limit));
}

// The budget counts pixels and is inclusive: for 64 x 64 a budget of 4,095 refuses the file and
// 4,096 loads it, though the RGB 888 data takes 12,288 bytes.
TEST(ImgFile, PixelBudgetIsTheCallers)
{
    ImgLevels img = MakeImage(GR_FORMAT_RGB888, {64, 64}, 1, Picture);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgFileSave(&out, u"tga", img, nullptr, GR_FORMAT_RGB888, {64, 64}, 1));
    MEM_FREE(img);
    uint32_t format, levels;
    ImgDims dims;
    ImgLevels bits = nullptr;
    EXPECT_FALSE(ImgFileLoadFromMemory(out.Count(), out.Ptr(), &bits, nullptr, &format, &dims,
                                       &levels, 64 * 64 - 1));
    EXPECT_EQ(bits, nullptr);
    ASSERT_TRUE(ImgFileLoadFromMemory(out.Count(), out.Ptr(), &bits, nullptr, &format, &dims,
                                      &levels, 64 * 64));
    MEM_FREE(bits);
}
