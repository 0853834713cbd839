// Status panels: the count-down's clock and its emphasis under 30 s, the
// server states that degrade (a clock without a timer type, a count-down
// from 0, a third panel), and the panels the view's content makes from the
// party, tournament and clock messages.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/mission/missionclock.h"
#include "game/mission/missiontourn.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partymsg.h"
#include "game/ui/game/missions/gmmissionstatus.h"
#include "tests/game/ui/uitest.h"

class MissionStatusTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_content = FrameCreate(0, 0, 85, MissionStatusProc, nullptr, u"Status");
        FrameSetRect(m_content, FramePoint{600, 400}, FramePoint{400, 300});
    }
    void TearDown() override
    {
        FrameDestroy(m_content);
        UiTest::TearDown();
    }
    uint32_t Panel(uint32_t code) const { return FrameGetChild(m_content, code); }
    static std::u16string ClockText(uint32_t panel)
    {
        const uint32_t clock = FrameGetChild(panel, MISSION_STATUS_CLOCK_TEXT);
        if (!clock)
            return u"(none)";
        TArray<char16_t> coded;
        CtlTextGetCoded(clock, &coded);
        coded.Push(0);
        return coded.Ptr();
    }
    uint32_t m_content = 0;
};

TEST_F(MissionStatusTest, ACountDownShowsItsSecondsAndEmphasisesTheButtonFrom30)
{
    const std::u16string text = TextEncodeId(100);
    MissionCliTournNoticeRec notice = {text.c_str(), 0x1, 9, 32};
    FrameBroadcastMessage(MISSION_UI_MSG_TOURN_NOTICE, &notice, nullptr);
    const uint32_t panel = Panel(MISSION_STATUS_PANEL_OTHER);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(FrameGetChild(panel, MISSION_STATUS_BUTTON_0));
    // The score display gives way to the panels.
    EXPECT_FALSE(FrameIsShown(Panel(MISSION_STATUS_SCORE)));
    Step(0.3f);
    Step(0.3f);
    MissionStatusPanelInfo info = {};
    ASSERT_TRUE(MissionStatusGetPanelInfo(panel, &info));
    EXPECT_NEAR(info.clock, 31.4, 0.01);
    EXPECT_EQ(ClockText(panel), std::u16string(ConstTimeFormatDuration(31)));
    EXPECT_FALSE(info.flags & MISSION_STATUS_FLAG_EMPHASIS);
    for (int i = 0; i < 4; ++i)
        Step(0.25f);
    ASSERT_TRUE(MissionStatusGetPanelInfo(panel, &info));
    EXPECT_EQ(ClockText(panel), std::u16string(ConstTimeFormatDuration(30)));
    EXPECT_TRUE(info.flags & MISSION_STATUS_FLAG_EMPHASIS);
    EXPECT_TRUE(FrameGetChild(panel, MISSION_STATUS_BUTTON_0));
    // An empty text removes the panel; the score display returns.
    notice.text = u"";
    FrameBroadcastMessage(MISSION_UI_MSG_TOURN_NOTICE, &notice, nullptr);
    EXPECT_FALSE(Panel(MISSION_STATUS_PANEL_OTHER));
    EXPECT_TRUE(FrameIsShown(Panel(MISSION_STATUS_SCORE)));
}

TEST_F(MissionStatusTest, OddServerStatesDegradeWithALogLine)
{
    const std::u16string text = TextEncodeId(100);
    // A count-down from 0 shows 0:00.
    MissionCliTournNoticeRec notice = {text.c_str(), 0, 0, 0};
    FrameBroadcastMessage(MISSION_UI_MSG_TOURN_NOTICE, &notice, nullptr);
    const uint32_t panel = Panel(MISSION_STATUS_PANEL_OTHER);
    ASSERT_TRUE(panel);
    MissionStatusState zero = {0, 0, 0, text.c_str(), TIMER_TYPE_COUNT_DOWN, 0};
    FrameSendMessage(panel, MISSION_STATUS_MSG_STATE, &zero, nullptr);
    EXPECT_EQ(ClockText(panel), std::u16string(ConstTimeFormatDuration(0)));
    EXPECT_EQ(Logged("Status panel counting down from 0; shows 0:00"), 1u);
    // A clock without a timer type: no clock.
    MissionStatusState clockless = {45, 0, 0, text.c_str(), TIMER_TYPE_NONE, 0};
    FrameSendMessage(panel, MISSION_STATUS_MSG_STATE, &clockless, nullptr);
    EXPECT_EQ(ClockText(panel), u"(none)");
    EXPECT_EQ(Logged("Status panel with a clock of 45 s but no timer type; no clock"), 1u);

    // All three panels: the third stacks below the others.
    PartyCliNoticeRec party = {text.c_str(), 1, 20};
    FrameBroadcastMessage(PARTY_UI_MSG_NOTICE, &party, nullptr);
    MissionCliClockRec clock = {1, 0, text.c_str()};
    FrameBroadcastMessage(MISSION_UI_MSG_CLOCK, &clock, nullptr);
    Step();
    const uint32_t panels[] = {Panel(MISSION_STATUS_PANEL_NOTICE), Panel(MISSION_STATUS_PANEL_OTHER),
                               Panel(MISSION_STATUS_PANEL_CLOCK)};
    float previousBottom = 1e9f;
    for (uint32_t p : panels) {
        ASSERT_TRUE(p);
        FramePoint pos, size;
        FrameGetGeometry(p, &pos, &size, nullptr, nullptr);
        EXPECT_LE(pos.y + size.y, previousBottom - 10 + 0.01f);
        previousBottom = pos.y;
    }
    MissionStatusPanelInfo info = {};
    ASSERT_TRUE(MissionStatusGetPanelInfo(panels[2], &info));
    EXPECT_EQ(info.timerType, uint32_t(TIMER_TYPE_GAME_CLOCK));
    ASSERT_TRUE(MissionStatusGetPanelInfo(panels[0], &info));
    EXPECT_EQ(info.flags, MISSION_STATUS_FLAG_TOOLTIP | MISSION_STATUS_FLAG_BUTTON_1);
    FrameBroadcastMessage(MISSION_UI_MSG_CLOCK_REMOVED, nullptr, nullptr);
    EXPECT_FALSE(Panel(MISSION_STATUS_PANEL_CLOCK));
}

// The game clock's panel in an outpost: button 1 is offered to the leader of
// a party (the party window is his), and pressing it sends the party's
// request once and disables the button; without a party it is not offered.
TEST_F(MissionStatusTest, TheClockPanelsButtonSendsThePartyRequest)
{
    static std::vector<uint32_t> s_statusSent;
    s_statusSent.clear();
    PartyCliReset();
    PartyCliSetSendObserver([](const void* record, unsigned bytes) {
        if (bytes >= 4)
            s_statusSent.push_back(*static_cast<const uint32_t*>(record));
    });
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    const std::u16string text = TextEncodeId(100);
    MissionCliClockRec clock = {1, 0, text.c_str()};
    const auto buttonOf = [&]() {
        FrameBroadcastMessage(MISSION_UI_MSG_CLOCK, &clock, nullptr);
        return FrameGetChild(Panel(MISSION_STATUS_PANEL_CLOCK), MISSION_STATUS_BUTTON_1);
    };
    EXPECT_FALSE(buttonOf());

    const uint32_t describe[] = {0x1d1, 3}, player[] = {0x1ca, 3, 40, 0}, done[] = {0x1d2, 3},
                   own[] = {0x1b1, 3, 1};
    PartyMsgRecv1D1(describe, nullptr);
    PartyMsgRecv1CA(player, nullptr);
    PartyMsgRecv1D2(done, nullptr);
    PartyMsgRecv1B1(own, nullptr);
    const uint32_t button = buttonOf();
    ASSERT_TRUE(button);
    CtlBtnClick(button);
    EXPECT_EQ(s_statusSent, std::vector<uint32_t>{0x96});
    EXPECT_FALSE(FrameIsEnabled(button));

    PartyCliSetSendObserver(nullptr);
    PartyCliReset();
    *MissionCliGetContext() = MissionCliContext();
}
