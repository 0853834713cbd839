// The match panel: its circle, the stagger of the entries by team count,
// the order by sort key, the territory line, and the panel going with its
// last entry.
#include "engine/controls/ctltext.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missionmatch.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/missions/gmmatch.h"
#include "game/ui/uiurl.h"
#include "tests/game/ui/game/gmmsgtest.h"

TEST(GmMatchCircle, RadiusStaggerAndPlaces)
{
    EXPECT_EQ(GmMatchRadius(2), 100.0f);
    EXPECT_EQ(GmMatchRadius(3), 200.0f);
    EXPECT_EQ(GmMatchRadius(4), 200.0f);
    EXPECT_EQ(GmMatchRadius(5), 240.0f);
    // Two teams appear together after 2 s; five 0.2 s apart.
    EXPECT_FLOAT_EQ(GmMatchStartDelay(1, 2), 2.0f);
    EXPECT_FLOAT_EQ(GmMatchStartDelay(0, 5), 2.0f);
    EXPECT_FLOAT_EQ(GmMatchStartDelay(4, 5), 2.8f);
    // The first straight above the centre, then clockwise.
    FramePoint c = GmMatchEntryCentre(0, 4, 1000, 800);
    EXPECT_NEAR(c.x, 500, 1e-3);
    EXPECT_NEAR(c.y, 600, 1e-3);
    c = GmMatchEntryCentre(1, 4, 1000, 800);
    EXPECT_NEAR(c.x, 700, 1e-3);
    EXPECT_NEAR(c.y, 400, 1e-3);
    c = GmMatchEntryCentre(1, 2, 1000, 800);
    EXPECT_NEAR(c.x, 500, 1e-3);
    EXPECT_NEAR(c.y, 300, 1e-3);
}

class GmMatchTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        MissionCliGetContext()->mapId =
            FindMap([](const ConstMissionClientData& row) { return row.mapType == 12; });
    }
    void TearDown() override
    {
        MissionCliMatchReset();
        GmMsgTest::TearDown();
    }
};

TEST_F(GmMatchTest, TeamsWithoutASortKeyComeLastAndEntriesStagger)
{
    ASSERT_LT(MissionCliGetMapId(), MISSIONS);
    const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E"};
    // The first team plays from no territory, the others from territory 2.
    for (uint32_t i = 0; i < 5; ++i)
        MissionCliOnTeamAdd(i + 1, 0x10 * (i + 1), TEAM_PARTY_FLAG_ACCOUNT, 0xff0000ff,
                            i ? 2 : MISSION_TEAM_NO_TERRITORY, names[i]);
    // Ranks: team 1 none, then 30, 10, 20, none.
    const uint32_t ranks[] = {0, 30, 10, 20, 0};
    for (uint32_t i = 0; i < 5; ++i)
        MissionCliOnTeamAccount(i + 1, ranks[i], 1500, names[i]);
    std::vector<uint32_t> tokens;
    MissionCliCollectEntities(&tokens);
    EXPECT_EQ(GmMatchOrder(tokens), (std::vector<uint32_t>{0x30, 0x40, 0x20, 0x10, 0x50}));

    Create();
    const uint32_t panel = FrameGetChild(m_view, GM_CONTROL_MATCH);
    ASSERT_TRUE(panel);
    const uint32_t first = FrameGetChild(panel, 0x30), last = FrameGetChild(panel, 0x50);
    ASSERT_TRUE(first && last);
    // The second line names the team's territory, when it has one.
    const auto secondLine = [&](uint32_t token) {
        TArray<char16_t> coded;
        CtlTextGetCoded(FrameGetChild(FrameGetChild(panel, token), 1), &coded);
        return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
    };
    EXPECT_EQ(secondLine(0x30), std::u16string(TextEncodeId(UiTerritoryNameTextId(2))));
    EXPECT_EQ(secondLine(0x10), u"");
    // Each emblem stands on its team's colour.
    GmDollState doll = {};
    ASSERT_TRUE(GmDollGetState(FrameGetChild(first, 3), &doll));
    uint32_t argb = 0;
    ConstColorTeamGet(&argb, MissionCliGetGameEntityValue(3));
    EXPECT_EQ(doll.backColor[0], float((argb >> 16) & 0xFF));
    EXPECT_EQ(doll.backColor[2], float(argb & 0xFF));
    Step(2.1f);
    Step(0.1f);
    EXPECT_GT(FrameGetOpacity(first), 0.0f);
    EXPECT_EQ(FrameGetOpacity(last), 0.0f); // the fifth waits until 2.8 s
    Step(0.7f);
    Step(0.1f);
    EXPECT_GT(FrameGetOpacity(last), 0.0f);
    // Ten seconds on, all fade out; the panel goes with the last.
    for (int i = 0; i < 15; ++i)
        Step(1.0f);
    EXPECT_FALSE(FrameGetChild(m_view, GM_CONTROL_MATCH));
}

TEST_F(GmMatchTest, AnEntryMadeWithoutADelayAppearsAfterTheDefaultOne)
{
    ASSERT_LT(MissionCliGetMapId(), MISSIONS);
    MissionCliOnTeamAdd(1, 0x10, TEAM_PARTY_FLAG_ACCOUNT, 0xff0000ff, MISSION_TEAM_NO_TERRITORY,
                        u"A");
    Create();
    const uint32_t entry = FrameCreate(m_view, 0, 0x10, GmMatchEntryProc, nullptr, u"Entry");
    ASSERT_TRUE(entry);
    Step(1.9f);
    EXPECT_EQ(FrameGetOpacity(entry), 0.0f);
    Step(0.2f);
    Step(0.1f);
    EXPECT_GT(FrameGetOpacity(entry), 0.0f);
}
