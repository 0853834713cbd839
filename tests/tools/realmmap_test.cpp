// The run command's map scenario: the launcher reads it, and `content
// --map` writes the map windows' test content with the image library's
// writers (the map image a DXT1 DDS of 300 x 300).
#include "tests/tools/tooltest.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char REALMMAP_SCRIPT[] = TL_SOURCE_DIR "/tools/realm/map.txt";

uint32_t RealmmapWord(const std::string& bytes, size_t offset)
{
    uint32_t word = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

class RealmMapTool : public CToolTest
{
};

} // namespace

TEST_F(RealmMapTool, TheLauncherReadsTheMapScenario)
{
    Write("realm.conf", std::string("servers = game\ngame.script = ") + REALMMAP_SCRIPT + "\n");
    std::string out;
    EXPECT_EQ(ToolRunWithErrors(
                  "realmsrv",
                  {"--config", Path("realm.conf"), "--out", Path("run"), "--seconds", "1"}, &out),
              0);
    EXPECT_NE(out.find("map.txt"), std::string::npos) << out;
}

TEST_F(RealmMapTool, TheMapContentHoldsTheMapImageAndTheArt)
{
    // With the other real files of the run command: no base id twice.
    ASSERT_EQ(ToolRun("content", {"--out", Path("content.dat"), "--files", "4", "--manifest", "0",
                                  "--art", "--ui", "--world", "--map"}),
              0);
    ASSERT_EQ(ToolRun("arctool", {"get", Path("content.dat"), "0x7a210", Path("image")}), 0);
    const std::string dds = Read("image");
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    EXPECT_EQ(RealmmapWord(dds, 12), 300u); // height
    EXPECT_EQ(RealmmapWord(dds, 16), 300u); // width
    EXPECT_EQ(dds.substr(84, 4), "DXT1");
    // 75 x 75 blocks of 8 bytes after the header.
    EXPECT_EQ(dds.size(), 128u + 75 * 75 * 8);
    ASSERT_EQ(ToolRun("arctool", {"get", Path("content.dat"), "256682", Path("flags")}), 0);
    EXPECT_FALSE(Read("flags").empty());
}
