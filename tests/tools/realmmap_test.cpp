// The run command's map scenario: the launcher reads it, and `content
// --map` writes the map windows' test content with the image library's
// writers (the map image a DXT1 DDS of 300 x 300).
#include "tests/tools/tooltest.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
  protected:
    // The file id of each base id, from the dependency table (base id
    // 0x1001): records {file id, base id, needed base ids..., 0} after the
    // version word.
    std::map<uint32_t, uint32_t> FileIds()
    {
        std::map<uint32_t, uint32_t> ids;
        if (ToolRun("arctool", {"get", Path("content.dat"), "0x1001", Path("table")}) != 0)
            return ids;
        const std::string bytes = Read("table");
        for (size_t i = 4; i + 8 <= bytes.size();) {
            ids[RealmmapWord(bytes, i + 4)] = RealmmapWord(bytes, i);
            for (i += 8; i + 4 <= bytes.size() && RealmmapWord(bytes, i); i += 4) {
            }
            i += 4;
        }
        return ids;
    }

    // The real file under a base id.
    std::string Get(uint32_t baseId)
    {
        std::map<uint32_t, uint32_t> ids = FileIds();
        if (!ids.count(baseId) ||
            ToolRun("arctool",
                    {"get", Path("content.dat"), std::to_string(ids[baseId]), Path("file")}) != 0)
            return {};
        return Read("file");
    }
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
    const std::string dds = Get(0x7a210);
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    EXPECT_EQ(RealmmapWord(dds, 12), 300u); // height
    EXPECT_EQ(RealmmapWord(dds, 16), 300u); // width
    EXPECT_EQ(dds.substr(84, 4), "DXT1");
    // 75 x 75 blocks of 8 bytes after the header.
    EXPECT_EQ(dds.size(), 128u + 75 * 75 * 8);
    EXPECT_FALSE(Get(256682).empty()); // the flags' art
}
