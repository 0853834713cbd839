// Runs the font baking tool: range files from DejaVu, their listing and
// checking, and a line of text rendered with the built-in font into a BMP.
#include "tests/tools/tooltest.h"

#include <cstdint>
#include <string>
#include <unistd.h>

namespace {

const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontbakeTool : public CToolTest
{
};

uint32_t Le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

} // namespace

TEST_F(FontbakeTool, RendersALineWithTheBuiltInFont)
{
    std::string output;
    ASSERT_EQ(
        ToolRun("fontbake", {"render", Path("line.bmp"), "Hello, world!", "--scale", "1"}, &output),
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
