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
    const uint32_t sw =
        FrameCreate(m_parent, 0x300, 0, PartyObserveSwitchProc, nullptr, u"ObserveSwitch");
    ASSERT_TRUE(sw);
    Step();
    // The record without a party is left out, logged.
    for (uint32_t party : {11u, 12u, 13u, 14u})
        EXPECT_TRUE(FrameGetChild(sw, party + 1)) << party;
    EXPECT_FALSE(FrameGetChild(sw, 1));
    EXPECT_TRUE(FrameGetChild(sw, 0));
    EXPECT_EQ(Logged("without a party"), 1u);
    // The first party is selected and its button checked.
    uint32_t selected = 0;
    FrameSendMessage(sw, PT_OBSERVE_MSG_GET_PARTY, nullptr, &selected);
    EXPECT_EQ(selected, 11u);
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(sw, 12)));

    // A click on the third party's button picks it: one notification.
    CtlBtnClick(FrameGetChild(sw, 14));
    Step();
    FrameSendMessage(sw, PT_OBSERVE_MSG_GET_PARTY, nullptr, &selected);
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
    FrameSendMessage(sw, PT_OBSERVE_MSG_GET_PARTY, nullptr, &selected);
    EXPECT_EQ(selected, 14u);
    EXPECT_EQ(PtObserveHeard().size(), 2u);
}
