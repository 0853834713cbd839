// The match views of an observer: the observe switch's rows of party
// buttons, its selection and the teams it leaves out.
#include "engine/controls/ctlbutton.h"
#include "game/mission/missionmatch.h"
#include "game/ui/game/party/party.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <vector>

namespace {

struct CPtObserveHeard
{
    uint32_t notifyId;
    uintptr_t param;
};

std::vector<CPtObserveHeard>& PtObserveHeard()
{
    static std::vector<CPtObserveHeard> s_heard;
    return s_heard;
}

// A parent that keeps the notifications of its children (past the frame
// system's own).
int32_t PtObserveParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId >= FRAME_NOTIFY_EX)
            PtObserveHeard().push_back({rec->notifyId, rec->param});
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class PtObserveTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
        PtObserveHeard().clear();
        m_parent = FrameCreate(0, 0, 901, PtObserveParentProc, nullptr, u"ObserveParent");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{600, 400});
    }
    void TearDown() override
    {
        FrameDestroy(m_parent);
        MissionCliMatchReset();
        GmMsgTest::TearDown();
    }
    // Four teams of the observed game (the third of colour 0) and a team
    // record without a party id.
    static void Teams()
    {
        MissionCliOnTeamAdd(11, 0x100, 0, 2, MISSION_TEAM_NO_TERRITORY, u"Iron Wolves");
        MissionCliOnTeamAdd(12, 0x200, 0, 3, MISSION_TEAM_NO_TERRITORY, u"Dawn Riders");
        MissionCliOnTeamAdd(0, 0x250, 0, 4, MISSION_TEAM_NO_TERRITORY, u"Nobody");
        MissionCliOnTeamAdd(13, 0x300, 0, 0, MISSION_TEAM_NO_TERRITORY, u"Salt Kings");
        MissionCliOnTeamAdd(14, 0x400, 0, 5, MISSION_TEAM_NO_TERRITORY, u"Ember Court");
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST(PtObserveLayoutRule, RowsWrapAndEachLiesTwentyFiveLower)
{
    // Six party buttons and the menu button in a switch 100 wide: four a
    // row (24 wide, 1 apart), the menu 8 after the last party.
    std::vector<FramePoint> places;
    const std::vector<bool> menu = {false, false, false, false, false, false, true};
    const FramePoint size = PtObserveLayout(menu, 100, 100, &places);
    const FramePoint expected[] = {{0, 76}, {25, 76}, {50, 76}, {75, 76},
                                   {0, 51}, {25, 51}, {57, 51}};
    ASSERT_EQ(places.size(), std::size(expected));
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].x, expected[i].x) << i;
        EXPECT_EQ(places[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(size.x, 99);
    EXPECT_EQ(size.y, 49);
    // A third row lies 25 below the second.
    PtObserveLayout(menu, 60, 100, &places);
    EXPECT_EQ(places[2].y, 51);
    EXPECT_EQ(places[4].y, 26);
    // A team of colour 0 takes the colour row 7.
    EXPECT_EQ(PtObserveColorRow(0), 7u);
    EXPECT_EQ(PtObserveColorRow(3), 3u);
}

TEST_F(PtObserveTest, SwitchHasAButtonPerPartyAndPicksOne)
{
    Teams();
    const uint32_t sw = FrameCreate(m_parent, FRAME_STYLE_PARENT_RELAYOUT, 0,
                                    PartyObserveSwitchProc, nullptr, u"ObserveSwitch");
    ASSERT_TRUE(sw);
    Step();
    // The record without a party is left out, logged.
    for (uint32_t party : {11u, 12u, 13u, 14u})
        EXPECT_TRUE(FrameGetChild(sw, party + 1)) << party;
    EXPECT_FALSE(FrameGetChild(sw, 1));
    EXPECT_TRUE(FrameGetChild(sw, 0));
    EXPECT_EQ(Logged("without a party"), 1u);
    // The first party is selected and its button checked.
    uint32_t selected = FrameAsk<uint32_t>(sw, PT_OBSERVE_MSG_GET_PARTY);
    EXPECT_EQ(selected, 11u);
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(sw, 12)));

    // A click on the third party's button picks it: one notification.
    CtlBtnClick(FrameGetChild(sw, 14));
    Step();
    selected = FrameAsk<uint32_t>(sw, PT_OBSERVE_MSG_GET_PARTY, selected);
    EXPECT_EQ(selected, 13u);
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(sw, 14)));
    EXPECT_FALSE(CtlBtnGetChecked(FrameGetChild(sw, 12)));
    ASSERT_EQ(PtObserveHeard().size(), 1u);
    EXPECT_EQ(PtObserveHeard()[0].notifyId, PT_OBSERVE_NOTIFY_PARTY);
    EXPECT_EQ(PtObserveHeard()[0].param, 13u);
    // The same button again changes nothing.
    CtlBtnClick(FrameGetChild(sw, 14));
    EXPECT_EQ(PtObserveHeard().size(), 1u);
    // The menu button tells where it is and the party selected.
    CtlBtnClick(FrameGetChild(sw, 0));
    ASSERT_EQ(PtObserveHeard().size(), 2u);
    EXPECT_EQ(PtObserveHeard()[1].notifyId, PT_OBSERVE_NOTIFY_MENU);
    const auto* menu = reinterpret_cast<const PtObserveMenuRec*>(PtObserveHeard()[1].param);
    EXPECT_EQ(menu->partyId, 13u);
    EXPECT_LT(menu->left, menu->right);
    // The party window's start team (word 4 of its record) selects silently.
    const uint32_t record[5] = {0, 0, 0, 0x400, 14};
    FrameSendMessage(sw, PT_OBSERVE_MSG_SELECT, const_cast<uint32_t*>(record), nullptr);
    selected = FrameAsk<uint32_t>(sw, PT_OBSERVE_MSG_GET_PARTY, selected);
    EXPECT_EQ(selected, 14u);
    EXPECT_EQ(PtObserveHeard().size(), 2u);
}

TEST(PtTeamListColumnsRule, ColumnsOf220AndTheWidthShared)
{
    const struct
    {
        float width;
        unsigned teams;
        std::vector<PtTeamColumn> columns;
    } cases[] = {
        // 500 wide: three columns at most (500 / 220 rounded up).
        {500, 4, {{0, 500.0f / 3}, {500.0f / 3 + 4, 500.0f / 3}, {1000.0f / 3 + 8, 500.0f / 3}}},
        // Two teams: each half the width, the second 4 after the first.
        {500, 2, {{0, 250}, {254, 250}}},
        {200, 3, {{0, 200}}},
        {500, 0, {}},
        {0, 3, {}},
    };
    for (const auto& c : cases) {
        const std::vector<PtTeamColumn> columns = PtTeamListColumns(c.width, c.teams);
        ASSERT_EQ(columns.size(), c.columns.size()) << c.width << " " << c.teams;
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_FLOAT_EQ(columns[i].left, c.columns[i].left) << i;
            EXPECT_FLOAT_EQ(columns[i].width, c.columns[i].width) << i;
        }
    }
}

TEST_F(PtObserveTest, HudShowsTheNearestTeamsAndHoldsStillUnderTheMouse)
{
    Teams();
    Create();
    const uint32_t hud = FrameGetChild(m_view, GM_CONTROL_OBSERVED_PARTIES);
    ASSERT_TRUE(hud);
    const uint32_t list = FrameGetChild(hud, PT_OBSERVED_HUD_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_FALSE(FrameIsShown(list));
    const auto send = [](std::vector<uint32_t> tokens) {
        PtObservedTeamsRec rec{uint32_t(tokens.size()), tokens.data()};
        FrameBroadcastMessage(PT_UI_MSG_OBSERVED_TEAMS, &rec, nullptr);
    };
    // A token the mission client does not know is skipped without a gap.
    send({0x300, 0x999, 0x100});
    Step();
    EXPECT_EQ(PtTeamListGetTokens(list, nullptr), (std::vector<uint32_t>{0x300, 0x100}));
    EXPECT_TRUE(FrameIsShown(list));
    const uint32_t first = FrameGetChild(list, 0x300 + PT_TEAM_LIST_ROSTER_CODE);
    const uint32_t second = FrameGetChild(list, 0x100 + PT_TEAM_LIST_ROSTER_CODE);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(FrameIsShown(first) && FrameIsShown(second));
    FramePoint a{0, 0}, b{0, 0}, size{0, 0};
    FrameGetGeometry(first, &a, &size, nullptr, nullptr);
    FrameGetGeometry(second, &b, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(b.x, a.x + size.x + 4);

    // The mouse on a roster: updates are dropped, not kept for later.
    uint32_t under[2] = {first, 0};
    FrMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, under, nullptr);
    send({0x200});
    Step();
    bool frozen = false;
    EXPECT_EQ(PtTeamListGetTokens(list, &frozen), (std::vector<uint32_t>{0x300, 0x100}));
    EXPECT_TRUE(frozen);
    under[0] = m_view;
    FrMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, under, nullptr);
    EXPECT_EQ(PtTeamListGetTokens(list, &frozen), (std::vector<uint32_t>{0x300, 0x100}));
    // The next update applies in full; the rosters that dropped out are
    // kept hidden for their return.
    send({0x200});
    Step();
    EXPECT_EQ(PtTeamListGetTokens(list, nullptr), (std::vector<uint32_t>{0x200}));
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_EQ(FrameGetChild(list, 0x300 + PT_TEAM_LIST_ROSTER_CODE), first);
    // No known team: the list hides; a record without its tokens is dropped.
    send({0x999});
    EXPECT_FALSE(FrameIsShown(list));
    PtObservedTeamsRec broken{2, nullptr};
    FrameBroadcastMessage(PT_UI_MSG_OBSERVED_TEAMS, &broken, nullptr);
    EXPECT_EQ(Logged("without their tokens"), 1u);
}

TEST_F(PtObserveTest, PartyWindowPanelShowsThePickedPartysRoster)
{
    Teams();
    Create();
    const uint32_t party =
        FrameCreate(m_parent, FRAME_STYLE_POPUP_ROOT, 0, PartyFrameProc, nullptr, u"Party");
    ASSERT_TRUE(party);
    Step();
    const uint32_t panel = FrameGetChild(party, PARTY_CHILD_OBSERVE);
    ASSERT_TRUE(panel);
    const uint32_t sw = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_SWITCH);
    ASSERT_TRUE(sw);
    const uint32_t roster = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_ROSTER);
    EXPECT_TRUE(roster);
    // The window takes the first party's name as its title.
    EXPECT_EQ(FrameGetUserData(panel), 11u);
    // Another party picked: a new roster and the window follows.
    CtlBtnClick(FrameGetChild(sw, 13));
    Step();
    EXPECT_EQ(FrameGetUserData(panel), 12u);
    EXPECT_NE(FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_ROSTER), 0u);
    FrameDestroy(party);
}
