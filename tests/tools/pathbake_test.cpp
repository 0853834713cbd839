// The path bake tool: a delivered map's path chunk rebuilt and drawn.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

class PathBakeTool : public CToolTest
{
  protected:
    // The colour of the pixel at world (x, y) of the 6144-unit sample map
    // drawn at 256 x 256, as (r, g, b) bytes.
    static std::string PathBakePixel(const std::string& bmp, float x, float y)
    {
        const size_t px = size_t((x + 3072) / 6144 * 256), py = size_t((y + 3072) / 6144 * 256);
        const size_t at = 54 + (py * 256 + px) * 3;
        return {bmp[at + 2], bmp[at + 1], bmp[at]};
    }
};

} // namespace

TEST_F(PathBakeTool, BloatsTheSampleAndDrawsTheGround)
{
    std::string output;
    ASSERT_EQ(ToolRun("pathbake", {Path("a.bmp"), "--size", "256"}, &output), 0);
    EXPECT_NE(output.find("maps 1\nmap 0: "), std::string::npos) << output;
    EXPECT_NE(output.find("checksum 7921adca differs from the delivered one"), std::string::npos)
        << output;
    const std::string bmp = Read("a.bmp");
    ASSERT_EQ(bmp.size(), 54u + 256u * 256u * 3u);
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    // The pit is not walkable: background; the hills are filled.
    const std::string background(3, char(24));
    EXPECT_EQ(PathBakePixel(bmp, -1536, -1152), background);
    EXPECT_NE(PathBakePixel(bmp, 2000, 0), background);

    // Map index 1 does not exist; bad arguments.
    EXPECT_EQ(ToolRun("pathbake", {Path("b.bmp"), "--map", "1"}), 3);
    EXPECT_EQ(ToolRun("pathbake", {Path("b.bmp"), "--size"}), 2);
}

TEST_F(PathBakeTool, BloatsAMapOfTheMapTool)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x779", "--terrain", "--paths",
                                  "--stage", "strip"}),
              0);
    std::string output;
    ASSERT_EQ(ToolRun("pathbake", {Path("c.bmp"), Path("a.dat"), "0x779", "--size", "64"}, &output),
              0);
    EXPECT_NE(output.find("maps 1\n"), std::string::npos) << output;
    EXPECT_EQ(Read("c.bmp").size(), 54u + 64u * 64u * 3u);
    // A file the archive does not hold.
    EXPECT_EQ(ToolRun("pathbake", {Path("d.bmp"), Path("a.dat"), "0x77a"}), 1);
}

// A map as mapfile writes it by default (Bloated) is read as it is; a map
// the pipeline cannot bloat prints the pipeline's log lines with the error.
TEST_F(PathBakeTool, ReadsTheMapToolsDefaultMapAndShowsTheLogOfAFailure)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x779", "--terrain", "--paths"}), 0);
    std::string output;
    ASSERT_EQ(ToolRunWithErrors("pathbake", {Path("c.bmp"), Path("a.dat"), "0x779", "--size", "64"},
                                &output),
              0)
        << output;
    EXPECT_NE(output.find("checksum"), std::string::npos) << output;
    EXPECT_EQ(Read("c.bmp").size(), 54u + 64u * 64u * 3u);

    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x77b", "--terrain", "--paths",
                                  "--stage", "strip", "--corrupt", "3"}),
              0);
    EXPECT_EQ(ToolRunWithErrors("pathbake", {Path("d.bmp"), Path("a.dat"), "0x77b"}, &output), 1);
    EXPECT_NE(output.find("the map could not be bloated (see the log above)"), std::string::npos)
        << output;
    EXPECT_NE(output.find("pathbake: [2] Map '0x00077b' corrupt chunk"), std::string::npos)
        << output;
}
