// Runs the font baking tool: range files from DejaVu, their listing and
// checking, a line of text rendered with the built-in font into a BMP, and
// the fixture font's line of every script held to a golden picture.
#include "tests/tools/tooltest.h"

#include "engine/gr/fnt/fntglyph.h"
#include "game/const/consttext.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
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

const std::string UI_FONTS = TL_BINARY_DIR "/shared/uifonts";

// The lowest row of a picture with ink in it (green brighter than the
// background's); -1 when it has none.
int FontbakeLowestInk(const FontbakePicture& p)
{
    int lowest = -1;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (((p.pixels[size_t(y) * p.width + x] >> 8) & 0xFF) > 0x60)
                lowest = int(y);
    return lowest;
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

// Every UI font draws each glyph of the files it draws with whole inside its
// cell, also where it borrows a range from a font of its set with a taller
// cell: a glyph baked for the taller cell would lose its tail below the
// baseline at the bottom of the shorter one (the underscore all of it).
TEST_F(FontbakeTool, EveryUiFontDrawsWholeGlyphsInItsCell)
{
    if (access(FONT, R_OK) != 0 || access(CJK_FONT, R_OK) != 0)
        GTEST_SKIP() << "fonts-dejavu-core or fonts-noto-cjk not installed";
    ASSERT_EQ(access((UI_FONTS + ".made").c_str(), F_OK), 0)
        << "no UI fonts: the fixture tools.shared_uifonts makes them";
    unsigned checked = 0;
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const uint32_t cell = ConstFontGet(row)->cellHeight;
        for (unsigned range = 0; range < CONST_FONT_FILES; ++range) {
            const uint32_t file = ConstFontGetFile(row, range);
            std::ifstream in(UI_FONTS + "/" + std::to_string(file), std::ios::binary);
            // The Hangul syllables and the ideographs are baked only when asked.
            if (!file || !in)
                continue;
            const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
            uint32_t count = 0;
            ASSERT_TRUE(FontRangeCheck(data.data(), uint32_t(data.size()), 0x10000, &count))
                << "file " << file;
            unsigned cut = 0, first = 0;
            for (uint32_t i = 0, offset = 0; i < count; ++i) {
                FontGlyph g = {};
                offset += FontGlyphGetSize(data.data(), offset, 0, &g);
                const FontGlyphDims d = FontGlyphGetDims(g, data.data());
                if (d.top + d.height > cell && !cut++)
                    first = i;
            }
            EXPECT_EQ(cut, 0u) << "font " << row << " (cell " << cell << ") range " << range
                               << ": file " << file << ", its glyph " << first << " and "
                               << (cut ? cut - 1 : 0) << " more cut off at the bottom";
            ++checked;
        }
    }
    EXPECT_GT(checked, 900u);
}

// The body text's font (font 0, 10 rows, its letters from a file of a
// taller font of its set) draws the underscore and the tails of g, j, p, q
// and y below the baseline, where the bottom of "a" stands.
TEST_F(FontbakeTool, UiFontDrawsTheUnderscoreAndTailsBelowTheBaseline)
{
    if (access(FONT, R_OK) != 0 || access(CJK_FONT, R_OK) != 0)
        GTEST_SKIP() << "fonts-dejavu-core or fonts-noto-cjk not installed";
    ASSERT_EQ(access((UI_FONTS + ".made").c_str(), F_OK), 0)
        << "no UI fonts: the fixture tools.shared_uifonts makes them";
    auto lowest = [&](const std::string& text) {
        std::string output;
        EXPECT_EQ(ToolRun("fontbake", {"render", Path("t.bmp"), text, "--scale", "1", "--font",
                                       UI_FONTS, "--uifont", "0"},
                          &output),
                  0)
            << output;
        const FontbakePicture p = FontbakeReadBmp(Read("t.bmp"));
        EXPECT_EQ(p.height, 10u + 8u) << text; // the cell and a margin of 4 above and below
        return FontbakeLowestInk(p);
    };
    const int baseline = lowest("a");
    ASSERT_GT(baseline, 4) << "no ink for \"a\"";
    for (const char* text : {"_", "g", "j", "p", "q", "y"})
        EXPECT_GT(lowest(text), baseline + 1) << text;
    // A whole line: the underscore between words shows.
    EXPECT_GT(lowest("BODY_EMPHASIS"), baseline);

    EXPECT_EQ(ToolRun("fontbake", {"render", Path("x.bmp"), "a", "--uifont", "0"}), 2);
    EXPECT_EQ(ToolRun("fontbake", {"render", Path("x.bmp"), "a", "--font", UI_FONTS, "--uifont",
                                   "120"}),
              2);
}
