// Runs the font baking tool: range files from DejaVu, their listing and
// checking, a line of text rendered with the built-in font into a BMP, and
// the fixture font's line of every script held to a golden picture.
#include "tests/tools/tooltest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class FontbakeTool : public CToolTest
{
};

uint32_t Le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// A 32-bit BMP as rows of 0xRRGGBB from the top; empty when it is not one.
struct FontbakePicture
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

FontbakePicture FontbakeReadBmp(const std::string& bmp)
{
    FontbakePicture p;
    if (bmp.size() < 54 || bmp.substr(0, 2) != "BM" || (Le32(bmp, 28) & 0xFFFF) != 32)
        return p;
    const uint32_t offset = Le32(bmp, 10), w = Le32(bmp, 18);
    const int32_t h = int32_t(Le32(bmp, 22));
    const uint32_t rows = uint32_t(h < 0 ? -h : h);
    if (offset + size_t(w) * rows * 4 > bmp.size())
        return p;
    p.width = w;
    p.height = rows;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint32_t stored = h < 0 ? y : rows - 1 - y;
        for (uint32_t x = 0; x < w; ++x)
            p.pixels.push_back(Le32(bmp, offset + (size_t(stored) * w + x) * 4) & 0xFFFFFF);
    }
    return p;
}

} // namespace

TEST_F(FontbakeTool, RendersALineWithTheBuiltInFont)
{
    std::string output;
    ASSERT_EQ(ToolRun("fontbake",
                      {"render", Path("line.bmp"), "Hello, world!", "--scale", "1", "--builtin"},
                      &output),
              0)
        << output;
    const std::string bmp = Read("line.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    const uint32_t width = Le32(bmp, 18), height = Le32(bmp, 22);
    EXPECT_EQ(height, 21u + 8u); // the cell and a margin of 4 above and below
    EXPECT_GT(width, 60u);
    EXPECT_LT(width, 200u);
    // Some pixels are the text colour (white), most the background.
    const size_t offset = Le32(bmp, 10);
    size_t white = 0, pixels = 0;
    for (size_t at = offset; at + 3 < bmp.size(); at += 4, ++pixels)
        white += uint8_t(bmp[at]) == 0xFF && uint8_t(bmp[at + 1]) == 0xFF;
    EXPECT_GT(white, 30u);
    EXPECT_LT(white, pixels / 2);

    // Bad arguments.
    EXPECT_EQ(ToolRun("fontbake", {"render", Path("x.bmp"), ""}), 2);
    EXPECT_EQ(ToolRun("fontbake", {"render", Path("x.bmp"), "a", "--flags"}), 2);
}

TEST_F(FontbakeTool, BakesListsAndChecksRangeFiles)
{
    if (access(FONT, R_OK) != 0)
        GTEST_SKIP() << "no DejaVu font installed";
    std::string output;
    ASSERT_EQ(
        ToolRun("fontbake", {"range", FONT, "16", "0x20", "0x180", Path("latin.rng")}, &output), 0)
        << output;
    EXPECT_NE(output.find("352 glyphs"), std::string::npos) << output;
    ASSERT_EQ(ToolRun("fontbake", {"list", Path("latin.rng"), "0x20"}, &output), 0) << output;
    EXPECT_NE(output.find("0x0041 top"), std::string::npos) << output;
    EXPECT_NE(output.find("352 glyphs"), std::string::npos) << output;

    // A cut-off file and a flipped span type are refused.
    const std::string data = Read("latin.rng");
    Write("cut.rng", data.substr(0, data.size() - 1));
    EXPECT_EQ(ToolRun("fontbake", {"list", Path("cut.rng"), "0x20"}, &output), 1);
    EXPECT_NE(output.find("invalid range file"), std::string::npos) << output;
    std::string bad = data;
    bad[1] = char((uint8_t(bad[1]) & 0x0F) | 0x30); // the space glyph's span type
    Write("bad.rng", bad);
    EXPECT_EQ(ToolRun("fontbake", {"list", Path("bad.rng"), "0x20"}, &output), 1);

    EXPECT_EQ(ToolRun("fontbake", {"range", Path("missing.ttf"), "16", "32", "33", Path("o")}), 1);
    EXPECT_EQ(ToolRun("fontbake", {"range", FONT, "16", "40", "33", Path("o")}), 2);
}

// Every script the game shows draws its letters: Latin-1, Latin Extended-A,
// general punctuation, Korean, Japanese and Chinese; a character no range
// holds (the snowman) draws the replacement box. Held to a golden picture
// within a tolerance for rasteriser rounding.
TEST_F(FontbakeTool, FixtureFontDrawsEveryScript)
{
    if (access(FONT, R_OK) != 0 || access(CJK_FONT, R_OK) != 0)
        GTEST_SKIP() << "fonts-dejavu-core or fonts-noto-cjk not installed";
    std::string output;
    ASSERT_EQ(ToolRun("fontbake", {"fixture", m_dir}, &output), 0) << output;
    const std::string text = "Grüße, café naïve – Łódź Œuvre “ok”… 한국어 ひらがな カタカナ "
                             "日本語 中文 \u2603";
    ASSERT_EQ(ToolRun("fontbake",
                      {"render", Path("all.bmp"), text, "--scale", "1", "--font", m_dir}, &output),
              0)
        << output;
    const FontbakePicture got = FontbakeReadBmp(Read("all.bmp"));
    const std::string golden =
        std::string(TL_SOURCE_DIR) + "/tests/tools/golden/fontbake-scripts.bmp";
    FILE* f = fopen(golden.c_str(), "rb");
    ASSERT_NE(f, nullptr) << golden;
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;)
        bytes.append(buf, n);
    fclose(f);
    const FontbakePicture want = FontbakeReadBmp(bytes);
    ASSERT_GT(want.width, 0u);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t off = 0, ink = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        int worst = 0;
        for (unsigned c = 0; c < 24; c += 8)
            worst = std::max(worst, std::abs(int((got.pixels[i] >> c) & 0xFF) -
                                             int((want.pixels[i] >> c) & 0xFF)));
        off += worst > 48;
        ink += ((got.pixels[i] >> 8) & 0xFF) > 0x80;
    }
    EXPECT_LE(off, got.pixels.size() / 200) << "pixels off the golden picture";
    // Ink in every part of the line: no run of blank columns as wide as a
    // letter between the first and the last letter.
    EXPECT_GT(ink, got.pixels.size() / 20);
    uint32_t gap = 0, widest = 0, first = got.width, last = 0;
    for (uint32_t x = 0; x < got.width; ++x) {
        bool inked = false;
        for (uint32_t y = 0; y < got.height; ++y)
            inked |= ((got.pixels[size_t(y) * got.width + x] >> 8) & 0xFF) > 0x80;
        if (inked) {
            first = std::min(first, x);
            last = x;
        }
    }
    for (uint32_t x = first; x <= last; ++x) {
        bool inked = false;
        for (uint32_t y = 0; y < got.height; ++y)
            inked |= ((got.pixels[size_t(y) * got.width + x] >> 8) & 0xFF) > 0x80;
        gap = inked ? 0 : gap + 1;
        widest = std::max(widest, gap);
    }
    EXPECT_LT(widest, 9u) << "a blank gap in the line";

    // Without a font named the tool bakes what the text needs: the same picture.
    ASSERT_EQ(ToolRun("fontbake", {"render", Path("default.bmp"), "Grüße – ß", "--scale", "1"}), 0);
    ASSERT_EQ(ToolRun("fontbake",
                      {"render", Path("named.bmp"), "Grüße – ß", "--scale", "1", "--font", m_dir}),
              0);
    EXPECT_EQ(Read("default.bmp"), Read("named.bmp"));
    EXPECT_EQ(ToolRun("fontbake", {"render", Path("x.bmp"), "a", "--font", Path("none")}), 1);
}

// The UI's font files: each named by its file id, a checked range file of
// its range at its font's cell height (font 0: 10 rows; its second file,
// 226557, the range 161 up to 255). They are baked once a build folder, for
// the sessions too, by the test fixture tools.shared_uifonts
// (tools/content/shared.sh), which CTest runs first: this test reads them.
TEST_F(FontbakeTool, BakesTheUiFontsByFileId)
{
    if (access(FONT, R_OK) != 0 || access(CJK_FONT, R_OK) != 0)
        GTEST_SKIP() << "fonts-dejavu-core or fonts-noto-cjk not installed";
    const std::string fonts = TL_BINARY_DIR "/shared/uifonts";
    ASSERT_EQ(access((fonts + ".made").c_str(), F_OK), 0)
        << "no UI fonts: the fixture tools.shared_uifonts makes them";
    unsigned files = 0;
    if (DIR* dir = opendir(fonts.c_str())) {
        while (const dirent* entry = readdir(dir))
            files += entry->d_name[0] != '.';
        closedir(dir);
    }
    // The font table's files and the score chart's label font.
    EXPECT_EQ(files, 775u);
    std::string output;
    ASSERT_EQ(ToolRun("fontbake", {"list", fonts + "/226557", "161"}, &output), 0) << output;
    EXPECT_NE(output.find("94 glyphs"), std::string::npos) << output;
    // Every glyph inside the font's 10 rows.
    unsigned code = 0, top = 0, width = 0, height = 0, glyphs = 0;
    for (size_t at = 0; at < output.size(); at = output.find('\n', at) + 1) {
        if (std::sscanf(output.c_str() + at, "0x%x top %u size %ux%u", &code, &top, &width,
                        &height) == 4) {
            EXPECT_LE(top + height, 10u) << std::hex << code;
            ++glyphs;
        }
        if (output.find('\n', at) == std::string::npos)
            break;
    }
    EXPECT_GT(glyphs, 80u);
    EXPECT_EQ(ToolRun("fontbake", {"uifonts"}), 2);
    EXPECT_EQ(ToolRun("fontbake", {"uifonts", m_dir, "--hangul"}), 2);
}
