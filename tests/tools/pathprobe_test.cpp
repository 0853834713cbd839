// The path probe: the sample path maps drawn with a path across the bridge.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class PathProbeTool : public CToolTest
{
};

} // namespace

TEST_F(PathProbeTool, DrawsTheSampleAndPrintsThePath)
{
    std::string output;
    ASSERT_EQ(ToolRun("pathprobe", {Path("p.bmp")}, &output), 0);
    // Round the arm's corner, over the bridge (map index 1) and back.
    EXPECT_EQ(output, "1300 2000 0\n2000 1600 1\n3000 1600 0\n3800 2800 0\n");
    const std::string bmp = Read("p.bmp");
    ASSERT_EQ(bmp.size(), 54u + 512u * 512u * 3u);
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    // The bridge (map index 1) is drawn green.
    const size_t y = size_t(1500.0f / 5000 * 512), x = size_t(2500.0f / 5000 * 512);
    const size_t at = 54 + (y * 512 + x) * 3;
    EXPECT_EQ(uint8_t(bmp[at + 1]), 140);
    EXPECT_EQ(uint8_t(bmp[at + 2]), 60);

    // Nothing reachable from outside the maps: the tool says so.
    EXPECT_EQ(ToolRun("pathprobe", {Path("q.bmp"), "100", "100", "3800", "2800"}), 3);
    // A file that is no path chunk.
    Write("bad.bin", "not a chunk");
    EXPECT_EQ(ToolRun("pathprobe", {Path("r.bmp"), Path("bad.bin")}), 1);
}

TEST_F(PathProbeTool, TheMapToolWritesPathChunks)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x778", "--paths"}), 0);
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x779", "--paths", "--stage", "strip"}),
              0);
    std::string bloated, stripped;
    ASSERT_EQ(ToolRun("mapfile", {"dump", Path("a.dat"), "0x778"}, &bloated), 0);
    ASSERT_EQ(ToolRun("mapfile", {"dump", Path("a.dat"), "0x779"}, &stripped), 0);
    EXPECT_NE(bloated.find("Path Bloated Data: 879 bytes"), std::string::npos) << bloated;
    EXPECT_NE(stripped.find("Path Stripped Data: 27 bytes"), std::string::npos) << stripped;
}
