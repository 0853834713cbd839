// The run command's world: the map file that the world scenario's instance
// entry names is in the base set of `content --world` with the models it
// places, and the launcher reads the scenario.
#include "tests/tools/tooltest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char REALMWORLD_SCRIPT[] = TL_SOURCE_DIR "/tools/realm/world.txt";

bool RealmworldHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The fields of the scenario's first line that sends `message`.
std::vector<std::string> RealmworldSendLine(const std::string& message)
{
    std::ifstream in(REALMWORLD_SCRIPT);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w && w[0] != '#';)
            fields.push_back(w);
        if (fields.size() > 2 && fields[0] == "send" && fields[1] == message)
            return {fields.begin() + 2, fields.end()};
    }
    return {};
}

class RealmWorldTool : public CToolTest
{
};

} // namespace

TEST_F(RealmWorldTool, TheScenariosMapFileIsInTheBaseSetWithTheModelsItPlaces)
{
    // The instance entry: player, map, kind, district, language, observer,
    // then the map file.
    const std::vector<std::string> entry = RealmworldSendLine("0x1a3");
    ASSERT_GE(entry.size(), 7u);
    const uint32_t mapFile = uint32_t(std::strtoul(entry[6].c_str(), nullptr, 0));
    ASSERT_EQ(RealmworldSendLine("0x198").at(1), entry[1]) << "the map entry's map";

    ASSERT_EQ(ToolRun("content",
                      {"--out", Path("content.dat"), "--files", "4", "--manifest", "0", "--world"}),
              0);
    // The dependency table (base id 0x1001): records {file id, base id,
    // needed base ids..., 0} after the version word.
    ASSERT_EQ(ToolRun("arctool", {"get", Path("content.dat"), "0x1001", Path("table")}), 0);
    const std::string bytes = Read("table");
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    std::map<uint32_t, std::pair<uint32_t, std::vector<uint32_t>>> records; // base id
    uint32_t first = 0;
    for (size_t i = 1; i + 1 < words.size();) {
        const uint32_t fileId = words[i], baseId = words[i + 1];
        std::vector<uint32_t> needs;
        for (i += 2; i < words.size() && words[i]; ++i)
            needs.push_back(words[i]);
        ++i;
        records[baseId] = {fileId, needs};
        if (!first && baseId != 0x1006)
            first = baseId;
    }
    // The base set's first item needs the map and the models with their
    // textures, so a client holds them before any map entry.
    const std::vector<uint32_t> world = {mapFile, 0x7a100, 0x7a101, 0x7a102,
                                         0x7a103, 0x7a104, 0x7a105, 0x7a106};
    ASSERT_TRUE(records.count(first));
    for (uint32_t baseId : world) {
        ASSERT_TRUE(records.count(baseId)) << std::hex << baseId;
        const std::vector<uint32_t>& needs = records[first].second;
        EXPECT_NE(std::find(needs.begin(), needs.end(), baseId), needs.end()) << std::hex << baseId;
    }
    // A delivered map: terrain with its two ground tiles, the environment
    // with its sky, the wall and the prop with their two models
    // named (two encoded file-id names of 3 characters, each ended, after
    // the 5-byte header), the sight chunk the client builds from them and the path
    // chunk's start.
    std::string map;
    ASSERT_EQ(ToolRun("mapfile",
                      {"dump", Path("content.dat"), std::to_string(records[mapFile].first)}, &map),
              0);
    for (const char* part :
         {"map file type 3", "Terrain Stripped Data", "Props Stripped Data",
          "Props Stripped Dependencies: 17 bytes", "Sight Stripped Data", "Path Stripped Data",
          "Mission Stripped Data", "Terrain Stripped Dependencies", "Environment Stripped Data",
          "Environment Stripped Dependencies"})
        EXPECT_TRUE(RealmworldHas(map, part)) << part << "\n" << map;
}

TEST_F(RealmWorldTool, TheLauncherReadsTheScenario)
{
    Write("realm.conf", std::string("servers = game\ngame.script = ") + REALMWORLD_SCRIPT + "\n");
    std::string out;
    EXPECT_EQ(ToolRunWithErrors(
                  "realmsrv",
                  {"--config", Path("realm.conf"), "--out", Path("run"), "--seconds", "1"}, &out),
              0);
    EXPECT_TRUE(RealmworldHas(out, std::string("game server on 127.0.0.4:")) &&
                RealmworldHas(out, "world.txt"))
        << out;
}
