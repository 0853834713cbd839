// The map tool: sample maps written into an archive in each stage, with
// dependency lists, omitted and corrupt chunks, and their listing.
#include "tests/tools/tooltest.h"

#include <string>

namespace {

// The tests write maps into one archive, a.dat, and look for fragments of the text that the dump
// command prints. Whole listings are not compared, so other lines may change freely.
class MapFileTool : public CToolTest
{
  protected:
    // Returns whatever the tool printed even when it fails: the exit code is checked with EXPECT,
    // which marks the test as failed but lets it go on. The default stream 0 is also where a write
    // without --stream puts the map.
    std::string Dump(const std::string& id, const std::string& stream = "0")
    {
        std::string output;
        EXPECT_EQ(ToolRun("mapfile", {"dump", Path("a.dat"), id, "--stream", stream}, &output), 0);
        return output;
    }
};

} // namespace

TEST_F(MapFileTool, WritesAndListsMapsOfEachStage)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x1234", "--stream", "1", "--deps", "6",
                                  "w1,w2", "--omit", "15", "--corrupt", "7"}),
              0);
    // The size is centred on the origin, so 9216 by 3072 must be listed as a rect from -4608 -1536
    // to 4608 1536, half of each side either way. The riff type 1 comes back as the map file type.
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x1235", "--stage", "strip", "--size",
                                  "9216", "3072", "--riff-type", "1"}),
              0);
    std::string bloated = Dump("0x1234", "1");
    EXPECT_NE(bloated.find("map file type 3"), std::string::npos) << bloated;
    EXPECT_NE(bloated.find("Header Bloated Data: 8 bytes\n  signature 0x39871124 version 3\n"),
              std::string::npos);
    EXPECT_NE(bloated.find("Map Parameters Bloated Data: 41 bytes\n  rect -3072 -3072 3072 3072 "
                           "flags 0x3000000\n"),
              std::string::npos);
    EXPECT_NE(bloated.find("Water Bloated Dependencies: 17 bytes\n  needs w1\n  needs w2\n"),
              std::string::npos);
    EXPECT_NE(bloated.find("Mission Bloated Data: 2 bytes\n"), std::string::npos);
    // Only the chunk's name is searched, so neither data nor dependencies of that kind may be
    // listed.
    EXPECT_EQ(bloated.find("Light"), std::string::npos);
    EXPECT_NE(bloated.find("Locations Bloated Data: 75 bytes\n  list 0 entries 2\n  list 1 "
                           "entries 1\n"),
              std::string::npos);

    std::string stripped = Dump("0x1235");
    EXPECT_NE(stripped.find("map file type 1"), std::string::npos) << stripped;
    EXPECT_NE(stripped.find("rect -4608 -1536 4608 1536"), std::string::npos);
    // The lists have the same entry counts as in the bloated map, while the chunk is smaller: 48
    // bytes against 75.
    EXPECT_NE(stripped.find("Locations Stripped Data: 48 bytes\n  list 0 entries 2\n  list 1 "
                            "entries 1\n"),
              std::string::npos);
}

TEST_F(MapFileTool, RefusesBadArgumentsAndMissingMaps)
{
    EXPECT_NE(ToolRun("mapfile", {"write", Path("a.dat"), "0x1234", "--omit", "23"}), 0);
    EXPECT_NE(ToolRun("mapfile", {"write", Path("a.dat"), "0", "--stage", "raw"}), 0);
    EXPECT_NE(ToolRun("mapfile", {"write", Path("a.dat"), "0x1234", "--stage", "raw"}), 0);
    // This write has to succeed, so that the dump below fails because of the stream and not
    // because the archive or the map is missing.
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x1234"}), 0);
    EXPECT_NE(ToolRun("mapfile", {"dump", Path("a.dat"), "0x1234", "--stream", "1"}), 0);
}

TEST_F(MapFileTool, WritesZonesInBothStages)
{
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x1240", "--stage", "strip", "--zones"}),
              0);
    // The second map goes into the same archive under its own id; both are dumped only afterwards,
    // which also shows that this write keeps the first map.
    ASSERT_EQ(ToolRun("mapfile", {"write", Path("a.dat"), "0x1241", "--zones"}), 0);
    const std::string strip = Dump("0x1240");
    EXPECT_NE(strip.find("Zones Stripped Data: "), std::string::npos) << strip;
    EXPECT_NE(strip.find("Zones Stripped Dependencies: "), std::string::npos) << strip;
    EXPECT_NE(strip.find("  needs Models/Tree.mdl\n"), std::string::npos) << strip;
    const std::string bloat = Dump("0x1241");
    EXPECT_NE(bloat.find("Zones Bloated Data: "), std::string::npos) << bloat;
    EXPECT_NE(bloat.find("  needs Models/Stone1.mdl\n"), std::string::npos) << bloat;
}
