// The countdown, the reconnect dialog and the PvP/PvE page.
#include "game/ui/uireconnect.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipvp.h"
#include "game/ui/uitimer.h"
#include "tests/game/ui/uicardtest.h"

namespace {

// Exercises the countdown timer, the reconnect dialog that uses it to hold back its yes button,
// and the PvP/PvE page with its two cards. Expected timer texts come from TimerText and are
// compared in coded form with what the timer or its text control holds. The two dialog and page
// fixtures work under m_parent: their tests look children up by code, click them and count the
// notifications that Received has gathered. Countdown and card animation advance through Step and
// Frames, so the tests choose how much time has passed.
std::u16string TimerText(unsigned minutes, unsigned seconds)
{
    // Minutes can need more than two digits, since 6000 seconds give 100, so m has room to spare.
    // Seconds stay below 60 and fill s exactly with their terminator.
    char16_t m[6], s[3];
    StrPrintf(m, 6, u"%02u", minutes);
    StrPrintf(s, 3, u"%02u", seconds);
    return UiTestCoded(
        TextEncode(UI_TIMER_TEXT, TEXT_PARAM_LITERAL_1, m, TEXT_PARAM_LITERAL_2, s, 0));
}

std::u16string CodedOf(uint32_t frameId)
{
    // The array may come back with no elements, and then there is no string to read from Ptr(), so
    // an empty one is returned.
    TArray<char16_t> coded{16};
    CtlTextGetCoded(frameId, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

} // namespace

TEST(UiTimerTest, CountsWholeSecondsAndShowsMinutesAndSeconds)
{
    UiTimer timer{};
    // Negative values count up towards zero. From -3, half a second gives -2.5, which still reads
    // as -3, so nothing changed; the next half reaches -2 and sets the flag.
    UiTimerSet(&timer, -3);
    bool changed = true;
    UiTimerAdvance(&timer, 0.5f, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(UiTimerGetSeconds(timer), -3);
    UiTimerAdvance(&timer, 0.5f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(UiTimerGetSeconds(timer), -2);

    // The value is rounded down before its sign is dropped: -75.5 becomes -76 and shows 1:16, -0.5
    // shows one second, and 3599.9 stays at 59:59. Minutes do not roll over into hours.
    struct Case
    {
        float value;
        unsigned minutes, seconds;
    } cases[] = {{-75.5f, 1, 16}, {-3, 0, 3},        {-0.5f, 0, 1},
                 {0, 0, 0},       {3599.9f, 59, 59}, {6000, 100, 0}};
    for (const Case& c : cases) {
        timer.value = c.value;
        EXPECT_EQ(UiTestCoded(UiTimerFormat(timer)), TimerText(c.minutes, c.seconds)) << c.value;
    }
}

class UiReconnectTest : public UiCardTest
{
  protected:
    uint32_t Open(bool countdown)
    {
        UiReconnectCreate create{countdown ? 1u : 0u, TextEncodeId(47342)};
        const uint32_t dialog = FrameCreate(m_parent, FRAME_STYLE_POPUP_ROOT, 9, UiReconnectProc,
                                            &create, u"DlgReconnect");
        // A step of no time, so the countdown still stands at its full three seconds when a test
        // first reads it.
        Step(0);
        return dialog;
    }
};

TEST_F(UiReconnectTest, TheCountdownHoldsYesBackForThreeSeconds)
{
    const uint32_t dialog = Open(true);
    ASSERT_TRUE(dialog);
    const uint32_t yes = FrameGetChild(dialog, UI_RECONNECT_YES);
    ASSERT_TRUE(FrameGetChild(dialog, UI_RECONNECT_TIMER));
    EXPECT_EQ(CodedOf(FrameGetChild(dialog, UI_RECONNECT_TIMER)), TimerText(0, 3));
    EXPECT_FALSE(FrameIsEnabled(yes));

    // This leaves 0.6 seconds, which the countdown shows as 1.
    Step(2.4f);
    ASSERT_TRUE(FrameGetChild(dialog, UI_RECONNECT_TIMER));
    EXPECT_EQ(CodedOf(FrameGetChild(dialog, UI_RECONNECT_TIMER)), TimerText(0, 1));
    EXPECT_FALSE(FrameIsEnabled(yes));

    Step(0.6f);
    EXPECT_TRUE(FrameIsEnabled(yes));
    const uint32_t timer = FrameGetChild(dialog, UI_RECONNECT_TIMER);
    // Destruction may finish in a later step, so a timer that is only marked for it counts as gone
    // too.
    EXPECT_TRUE(!timer || FrameIsDestroying(timer));
}

TEST_F(UiReconnectTest, WithoutTheCountdownYesIsUsableAndTheButtonsNotifyTheParent)
{
    const uint32_t dialog = Open(false);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameGetChild(dialog, UI_RECONNECT_TIMER));
    const uint32_t yes = FrameGetChild(dialog, UI_RECONNECT_YES);
    EXPECT_TRUE(FrameIsEnabled(yes));
    EXPECT_TRUE(FrameGetChild(dialog, UI_RECONNECT_ICON));
    EXPECT_TRUE(FrameGetChild(dialog, UI_RECONNECT_MESSAGE));

    CtlBtnClick(yes);
    CtlBtnClick(FrameGetChild(dialog, UI_RECONNECT_NO));
    EXPECT_EQ(Received(UI_RECONNECT_NOTIFY_YES).size(), 1u);
    EXPECT_EQ(Received(UI_RECONNECT_NOTIFY_NO).size(), 1u);
    // "Game" finds the dialog by its screen name.
    EXPECT_EQ(UiScreenFind(UI_SCREEN_RECONNECT), UiReconnectProc);
}

class UiPvpPveTest : public UiCardTest
{
  protected:
    uint32_t Picker() { return FrameGetChild(m_page, UI_PVP_PICKER); }
    uint32_t Flags(unsigned card)
    {
        uint32_t flags = 0;
        EXPECT_TRUE(UiCardSelectGetCard(Picker(), card, &flags, nullptr));
        return flags;
    }

    // Must be set before Picker or Flags is called, as both search below it.
    uint32_t m_page = 0;
};

TEST_F(UiPvpPveTest, TheCardsFlipUpWithTheirLabelsAndEachChoiceReachesTheScene)
{
    m_page = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 2, UiPvpPveProc, nullptr,
                         u"CharCreate-PvpPvm");
    ASSERT_TRUE(m_page);
    Frames(2);
    UiCardSelectInfo info{};
    ASSERT_TRUE(UiCardSelectGetInfo(Picker(), &info));
    EXPECT_EQ(info.cards, 2u);
    EXPECT_EQ(info.selected, int32_t(UI_PVP_CARD_PVE)) << "chosen quietly";
    EXPECT_TRUE(Received(UI_PVP_NOTIFY_CHOICE).empty());

    // One after the other: the PvP card starts half a second later.
    Frames(6, 0.1f);
    // Six frames of 0.1 seconds make 0.6, just past the second card's delay.
    EXPECT_TRUE(Flags(UI_PVP_CARD_PVE) & UI_CARDSELECT_CARD_FADE_BEGUN);
    EXPECT_TRUE(Flags(UI_PVP_CARD_PVP) & UI_CARDSELECT_CARD_FADE_BEGUN);
    Frames(60);
    EXPECT_TRUE(Flags(UI_PVP_CARD_PVP) & UI_CARDSELECT_CARD_DRAWN);

    // "Next" passes the chosen card up.
    CtlBtnClick(FrameGetChild(m_page, UI_PVP_NEXT));
    ASSERT_EQ(Received(UI_PVP_NOTIFY_CHOICE).size(), 1u);
    EXPECT_EQ(Received(UI_PVP_NOTIFY_CHOICE)[0].param, UI_PVP_CARD_PVE);

    // A double click on the PvP card chooses it at once.
    float x = 0, y = 0;
    ASSERT_TRUE(UiCardSelectGetCardPoint(Picker(), UI_PVP_CARD_PVP, &x, &y));
    // Card points run from -1 to 1 and mouse positions from 0 to 1, so a point at 0 becomes 0.5.
    const float sx = (x + 1) / 2, sy = (y + 1) / 2;
    FrameOnMouseMove(FrameMouseEvent{0, 0, sx, sy, 0, 0});
    FrameOnMouseDown(FrameMouseEvent{0, 1, sx, sy, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, sx, sy, 0, 0});
    ASSERT_EQ(Received(UI_PVP_NOTIFY_CHOICE).size(), 2u);
    EXPECT_EQ(Received(UI_PVP_NOTIFY_CHOICE)[1].param, UI_PVP_CARD_PVP);

    // Shown again, the cards flip up again.
    FrameShow(m_page, 0);
    FrameShow(m_page, 1);
    // Read before another frame runs, so the flag shows the reset and not the new animation.
    EXPECT_FALSE(Flags(UI_PVP_CARD_PVE) & UI_CARDSELECT_CARD_FADE_BEGUN);
    Frames(60);
    EXPECT_TRUE(Flags(UI_PVP_CARD_PVP) & UI_CARDSELECT_CARD_FADE_BEGUN);

    // "Back" disables the page and tells the scene.
    CtlBtnClick(FrameGetChild(m_page, UI_PVP_BACK));
    EXPECT_EQ(Received(UI_PVP_NOTIFY_BACK).size(), 1u);
    EXPECT_FALSE(FrameIsEnabled(m_page));
}
