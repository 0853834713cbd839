// The terrain dump: a map tool terrain's header, tile tables and images.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class TrnDumpTool : public CToolTest
{
};

// The pixels of a binary PGM written by the tool, after checking its size.
std::string TrnDumpPixels(const std::string& pgm, unsigned width, unsigned height)
{
    std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    EXPECT_EQ(pgm.compare(0, header.size(), header), 0) << pgm.substr(0, 20);
    EXPECT_EQ(pgm.size(), header.size() + size_t(width) * height);
    return pgm.size() > header.size() ? pgm.substr(header.size()) : std::string();
}

} // namespace

TEST_F(TrnDumpTool, PrintsTheTerrainAndWritesItsImages)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x777", "--stage", "strip", "--size",
                                  "12288", "6144", "--terrain"}),
              0);
    std::string output;
    ASSERT_EQ(ToolRun("trndump",
                      {Path("a.dat"), "0x777", "--stream", "0", "--pgm", Path("t"), "--eye",
                       "-5000", "0", "-700"},
                      &output),
              0);
    EXPECT_NE(output.find("terrain 128 x 64 samples, 4 x 2 chunks\n"), std::string::npos) << output;
    EXPECT_NE(output.find("world -6144 -3072 6144 3072\n"), std::string::npos);
    EXPECT_NE(output.find("tiles 3\n  tile 0 type 0 surface 0x10\n"), std::string::npos);
    EXPECT_NE(output.find("eye -5000 0 -700\n"), std::string::npos);
    std::string heights = TrnDumpPixels(Read("t-heights.pgm"), 128, 64);
    std::string vis = TrnDumpPixels(Read("t-vis.pgm"), 64, 32);
    TrnDumpPixels(Read("t-intensity.pgm"), 128, 64);
    // The ridge is the highest ground; behind it, seen from low in the west,
    // lie hidden blocks, in front of it seen ones.
    EXPECT_GT(uint8_t(heights[30 * 128 + 60]), 200u);
    EXPECT_LT(uint8_t(heights[30 * 128 + 10]), 100u);
    EXPECT_EQ(uint8_t(vis[20 * 64 + 5]), 255u);
    EXPECT_EQ(uint8_t(vis[20 * 64 + 60]), 0u);

    EXPECT_NE(ToolRun("trndump", {Path("a.dat"), "0x778"}), 0);
    EXPECT_NE(ToolRun("trndump", {Path("a.dat"), "0x777", "--eye", "1", "2"}), 0);
}

// A map as mapfile writes it by default (stream 0, Bloated stage) reads
// without options; a stream the file lacks is named with the option to pass.
TEST_F(TrnDumpTool, ReadsTheMapToolsDefaultMap)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x777", "--terrain"}), 0);
    std::string output;
    ASSERT_EQ(ToolRunWithErrors("trndump", {Path("a.dat"), "0x777"}, &output), 0) << output;
    EXPECT_NE(output.find("terrain 64 x 64 samples, 2 x 2 chunks\n"), std::string::npos) << output;
    EXPECT_EQ(ToolRunWithErrors("trndump", {Path("a.dat"), "0x777", "--stream", "1"}, &output), 1);
    EXPECT_NE(output.find("no stream 1 of 0x777 (name the map's stream with --stream N)"),
              std::string::npos)
        << output;
}
