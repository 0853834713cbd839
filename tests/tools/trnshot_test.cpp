// The terrain screenshot: a generated terrain drawn through the back end and
// the OpenGL layer shows its three tiles blended, lit and with its shadowed
// band, under the sky.
#include "tests/tools/toolshot.h"
#include "tests/tools/tooltest.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

class TrnShotTool : public CToolTest
{
};

} // namespace

TEST_F(TrnShotTool, ShowsATerrainWithBlendedTilesLightAndShadow)
{
    const int code = ToolRun("trnshot", {Path("t.ppm"), "--size", "240", "160"});
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0);
    const std::string ppm = Read("t.ppm");
    const std::string header = "P6\n240 160\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    ASSERT_EQ(ppm.size(), header.size() + 240 * 160 * 3);
    auto at = [&](unsigned x, unsigned y, unsigned c) {
        return unsigned(uint8_t(ppm[header.size() + (y * 240 + x) * 3 + c]));
    };
    // Sky across the top row.
    for (unsigned x = 0; x < 240; x += 20) {
        EXPECT_EQ(at(x, 0, 0), 0x80u);
        EXPECT_EQ(at(x, 0, 2), 0xC0u);
    }
    // Below the horizon: sand, grass, blue, the shadowed band (dark, never
    // black), and grass lit to different brightness on the slopes.
    unsigned sand = 0, grass = 0, blue = 0, black = 0, dark = 0, grassLow = 255, grassHigh = 0;
    for (unsigned y = 60; y < 160; ++y)
        for (unsigned x = 0; x < 240; ++x) {
            const unsigned r = at(x, y, 0), g = at(x, y, 1), b = at(x, y, 2);
            black += r < 16 && g < 16 && b < 16 ? 1 : 0;
            if (r < 80 && g < 80 && b < 100 && b > r)
                ++dark;
            else if (r > g && g > b && r > 60)
                ++sand;
            else if (g > r + 20 && g > b + 20) {
                ++grass;
                grassLow = std::min(grassLow, g);
                grassHigh = std::max(grassHigh, g);
            } else if (b > r + 40 && b > g + 20)
                ++blue;
        }
    const unsigned area = 240 * 100;
    EXPECT_GT(sand, area / 50) << sand;
    EXPECT_GT(grass, area / 10) << grass;
    EXPECT_GT(blue, area / 50) << blue;
    EXPECT_GT(dark, area / 100) << dark;
    EXPECT_LT(black, area / 1000) << black;
    EXPECT_GT(grassHigh, grassLow + 30) << grassLow << " " << grassHigh;
}

// The default picture matches its golden image: no lines along the chunk
// borders, a shadow with soft edges, tiles blending with soft borders rather
// than stairs.
TEST_F(TrnShotTool, DrawsTheDefaultPictureAsTheGoldenImage)
{
    const int code = ToolRun("trnshot", {Path("t.ppm")});
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ToolShotCompare(Path("t.ppm"), "trnshot.png"), "");
}

TEST_F(TrnShotTool, ShowsGroundCoverAndScatteredModelsOnTheTerrain)
{
    std::string out;
    const int code = ToolRun("trnshot", {Path("z.ppm"), "--size", "240", "160", "--zones"}, &out);
    if (code == 3)
        GTEST_SKIP() << "no OpenGL 3.3 here";
    ASSERT_EQ(code, 0) << out;
    const std::string ppm = Read("z.ppm");
    const std::string header = "P6\n240 160\n255\n";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    ASSERT_EQ(ppm.size(), header.size() + 240 * 160 * 3);
    // Yellow tufts of ground cover (under the terrain's light map, so
    // somewhat shaded but never black), magenta boxes and the green tile of
    // the terrain between them.
    unsigned tufts = 0, boxes = 0, ground = 0;
    for (size_t p = header.size(); p + 2 < ppm.size(); p += 3) {
        const unsigned r = uint8_t(ppm[p]), g = uint8_t(ppm[p + 1]), b = uint8_t(ppm[p + 2]);
        if (r > 150 && g > 150 && b < 80)
            ++tufts;
        else if (r > 200 && g < 80 && b > 200)
            ++boxes;
        else if (g > r + 20 && g > b + 20)
            ++ground;
    }
    const unsigned area = 240 * 160;
    EXPECT_GT(tufts, area / 20) << tufts;
    EXPECT_GT(boxes, area / 400) << boxes;
    EXPECT_GT(ground, area / 20) << ground;
    EXPECT_NE(out.find("zone models"), std::string::npos) << out;
    // The clusters took the light-mapped material (the device has the two
    // texture stages it needs), and the tufts above are what it drew.
    const size_t at = out.find("light-mapped clusters ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(std::atoi(out.c_str() + at + 22), 0) << out;
}
