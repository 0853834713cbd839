// The realm's step builders for the mission messages give the records the
// script reader packs from the same fields (both by the client's tables),
// and the mission scripts read.
#include "tools/mapfile/mapfilelib.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmmission.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case pairs a builder's step with a script line that spells the same fields. The line is
// parsed and the packed bytes are compared, so a field that one side adds, drops or reorders shows
// as a mismatch. The two mission scripts only have to parse into at least one step.
TEST(MissionRealmSteps, BuildersMatchTheScriptReaderAndTheScriptsRead)
{
    RealmMissionInstance entry;
    entry.player = 1;
    entry.mapId = 100;
    entry.district = 3;
    entry.mapFileId = 0x20010;
    entry.x = 1200.0f;
    entry.y = -300.0f;
    entry.facing = 64;
    entry.name = u"Ada Stone";
    // The handoff case spells this address as raw bytes: 02 00 for the family, 17 e0 for port 6112
    // (0x17e0, high byte first), then 7f 00 00 05.
    ExeAddr address = {};
    ExeAddrSet(&address, 0x7F000005, 6112);
    // Negative values show the width of their field: -1 is written 0xffffffff in the map entry,
    // while -3 is 0xfd in the handoff, one byte.
    const struct
    {
        RealmStep step;
        const char* line;
    } cases[] = {
        {RealmStepMissionInstanceEntry(entry),
         "send 0x1a3 1 100 0 3 0 0 0x20010 1200.0 -300.0 0 64 0 \"Ada Stone\" 00"},
        {RealmStepMissionMapEntry(1, 100, 0, -1, 2, 1), "send 0x198 1 100 0 0xffffffff 2 1"},
        {RealmStepMissionMapLoad(0x20010, 1.0f, 2.0f, 255, 3, 0),
         "send 0x194 0x20010 1.0 2.0 0 255 3 00"},
        {RealmStepMissionMapReady(), "send 0x18d"},
        {RealmStepMissionVersions({{1, 5}, {2, 7}}), "send 0x19e 2 1 5 2 7"},
        {RealmStepMissionManifestPhase(1), "send 0x197 1"},
        {RealmStepMissionManifestData(std::string("\x04\x00\x00\x01\x00\x00\x00", 7)),
         "send 0x195 04000001000000"},
        {RealmStepMissionManifestComplete(1, 2, 9), "send 0x196 1 2 9"},
        {RealmStepMissionHandoff(address, 4, -3, 101, 0, 9),
         "send 0x1a4 020017e07f000005 4 0xfd 101 0 9"},
        {RealmStepMissionErrorRedirect(100), "send 0x190 100"},
        {RealmStepMissionConfigValue(u"MsgQueueFlushMs", 20), "send 0x184 \"MsgQueueFlushMs\" 20"},
    };
    for (const auto& c : cases) {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(c.line, &steps, &error)) << c.line << ": " << error;
        // Must hold before steps[0] is read; a line that parsed into no step would leave nothing
        // to index.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, RealmStep::SEND);
        EXPECT_EQ(steps[0].bytes, c.step.bytes) << c.line;
    }
    for (const char* script : {"mission-entry.txt", "mission-handoff.txt"}) {
        std::vector<RealmStep> steps;
        std::string error;
        EXPECT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + script, &steps, &error))
            << error;
        EXPECT_FALSE(steps.empty());
    }
}

// The realm's map is a map file of its own content item, which the map
// tool's reader lists.
TEST(MissionRealmSteps, TheRealmsMapIsAContentItem)
{
    RealmContent content = RealmContentBuild(RealmContentOptions());
    RealmContentAddMap(&content);
    // RealmContentAddMap puts its item last, so back() is the map here. The ASSERT stops the test
    // before the file is looked up under the map's id.
    ASSERT_EQ(content.items.back().baseId, REALM_CONTENT_MAP_BASE_ID);
    EXPECT_EQ(content.items.back().fileId, REALM_CONTENT_MAP_FILE_ID);
    // at() throws for an id that has no file, so an item added without its bytes fails here
    // instead of handing the reader an empty map.
    const std::string& bytes = content.files.at(REALM_CONTENT_MAP_FILE_ID);
    std::string text;
    ASSERT_TRUE(MapFileDump(MapBytes(bytes.begin(), bytes.end()), &text));
    EXPECT_NE(text.find("Map Parameters Bloated Data"), std::string::npos) << text;
    EXPECT_NE(text.find("rect -3072 -3072 3072 3072"), std::string::npos) << text;
}
