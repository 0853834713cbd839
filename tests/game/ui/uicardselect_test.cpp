// The card picker: the row's geometry, scrolling, selection by mouse and
// keys, disabling and the fade-in.
#include "game/ui/uicardselect.h"

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "tests/game/ui/uicardtest.h"

#include <cmath>

namespace {

// The layout most tests share: the last value is visibleCards, so four cards fit the visible
// stretch and neighbours stand a third of the path apart.
const UiCardSelectParams s_fourVisible = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

} // namespace

// Fixture for the tests that need a live picker. It owns the picker frame and one material that
// all of the cards share; keys and mouse events go in through the frame system, and the results
// come back as card flags, picker answers and notices to the parent.
class UiCardSelectTest : public UiCardTest
{
  protected:
    void SetUp() override
    {
        UiCardTest::SetUp();
        m_material = GrBuildColorMaterialEx(0xff406080, 0, 0);
    }
    // Takes things down in the reverse order of their making: the picker, then the material its
    // cards were given, then the base fixture. The checks let a test end with no picker made, or
    // with one that is already gone.
    void TearDown() override
    {
        if (m_picker && FrameIsValid(m_picker))
            FrameDestroy(m_picker);
        if (m_material)
            HandleClose(m_material);
        UiCardTest::TearDown();
    }

    // Creates the picker under m_parent and adds the cards by message, so they get the indices 0
    // to cards - 1 that the tests use. Passing 0 leaves the row empty.
    void MakePicker(unsigned cards, const UiCardSelectParams& params = s_fourVisible)
    {
        m_picker = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 2, UiCardSelectProc,
                               const_cast<UiCardSelectParams*>(&params), u"Picker");
        ASSERT_TRUE(m_picker);
        for (unsigned i = 0; i < cards; ++i) {
            // The leading 1 makes the card selectable; the empty-picker test below passes 0 to get
            // one that keys cannot choose.
            UiCardSelectAddRec card{1, m_material, {0, 0, 1, 1}};
            FrameSendMessage(m_picker, UI_CARDSELECT_MSG_ADD, &card, nullptr);
        }
        Frames(2);
    }

    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. If the query fails, the test is marked failed and zeroes come back.
    UiCardSelectInfo Info()
    {
        UiCardSelectInfo info{};
        EXPECT_TRUE(UiCardSelectGetInfo(m_picker, &info));
        return info;
    }
    // Starts from 0, so a failed query gives no flags; the EXPECT here still fails the test when
    // the caller only checks that a flag is clear.
    uint32_t Flags(unsigned card)
    {
        uint32_t flags = 0;
        EXPECT_TRUE(UiCardSelectGetCard(m_picker, card, &flags, nullptr));
        return flags;
    }
    void Key(uint32_t key)
    {
        FrameOnKeyDown(FrameKeyRec{key, 0, 0});
        FrameOnKeyUp(FrameKeyRec{key, 0, 0});
    }
    // Presses at the point the picker itself reports for the card, so the test holds wherever the
    // row has scrolled. The picker answers in -1..1 and the mouse events take 0..1, hence (x + 1)
    // / 2: 0 becomes 0.5 and -1 becomes 0.
    void Click(unsigned card, bool doubleClick)
    {
        float x = 0, y = 0;
        ASSERT_TRUE(UiCardSelectGetCardPoint(m_picker, card, &x, &y)) << card;
        Press((x + 1) / 2, (y + 1) / 2, doubleClick);
    }
    // A left button press at the point of the screen (0..1 from the bottom
    // left).
    void Press(float x, float y, bool doubleClick)
    {
        // The move comes first so that the pointer is already at the point when the button goes
        // down. The double click is marked on the press alone, not on the release.
        FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
        FrameOnMouseDown(FrameMouseEvent{0, doubleClick ? 1u : 0u, x, y, 1, 0});
        FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
    }
    // Passes -2, which differs from the -1 expected for "nothing selected", so the two can be told
    // apart.
    int32_t Selected() { return FrameAsk<int32_t>(m_picker, UI_CARDSELECT_MSG_GET_SELECTED, -2); }

    HGrMaterial m_material = nullptr;
    uint32_t m_picker = 0;
};

// Checks the row's arithmetic without any frame. With four visible the step is 1/3, so card 9 of
// ten lies 4.5 steps past the middle, at 0.5 + 4.5 / 3 = 2.0, and a scroll of -1.5 brings it back
// to 0.5.
TEST(UiCardSelectGeometry, CardsSitEvenlyOnTheVisibleStretchAndScrollWithinTheirLimit)
{
    // Two of four: centred at a third and two thirds; they fit, no scroll.
    EXPECT_NEAR(UiCardSelectPathPosition(2, 4, 0, 0), 1.0f / 3, 1e-6f);
    EXPECT_NEAR(UiCardSelectPathPosition(2, 4, 1, 0), 2.0f / 3, 1e-6f);
    EXPECT_EQ(UiCardSelectScrollLimit(2, 4), 0.0f);
    struct Case
    {
        unsigned count, visible;
        float limit;
    } cases[] = {{10, 4, 1.5f}, {4, 4, 0.5f}, {3, 4, 1.0f / 3}, {1, 4, 0.0f}, {5, 2, 3.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(UiCardSelectScrollLimit(c.count, c.visible), c.limit, 1e-6f)
            << c.count << " of " << c.visible;
    // Scrolled to the limit, the last of ten cards comes to the middle.
    EXPECT_NEAR(UiCardSelectPathPosition(10, 4, 9, -1.5f), 0.5f, 1e-6f);
}

TEST(UiCardSelectGeometry, TwoVisibleCardsStandOnTheMiddleOfThePath)
{
    // One control point: it stands at the path's middle depth, and every
    // position on the path is that point with no direction.
    UiCardSelectParams params = s_fourVisible;
    params.visibleCards = 2;
    float points[4][3];
    ASSERT_EQ(UiCardSelectPathPoints(params, 2, points, 4), 1u);
    // The right end of the path, 1.3; the left end is its negative. The middle depth checked below
    // is then 1.3 * 0.2 - 0.2 = 0.06.
    const float e = 0.3f + 1.0f;
    EXPECT_NEAR(points[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(points[0][2], e * (0.0f - -0.2f) - 0.2f, 1e-6f);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        float pos[3], tangent[3];
        UiCardSelectPathEvaluate(points, 1, t, pos, tangent);
        // A single point leaves no segment between points, so dividing by the number of segments
        // would give an infinity or NaN here.
        EXPECT_TRUE(std::isfinite(pos[0]) && std::isfinite(pos[2]));
        EXPECT_EQ(pos[2], points[0][2]);
        EXPECT_EQ(tangent[0], 0.0f);
    }
    // Four visible: three points from the left end over the middle to the
    // right end.
    ASSERT_EQ(UiCardSelectPathPoints(s_fourVisible, 2, points, 4), 3u);
    EXPECT_NEAR(points[0][0], -e, 1e-6f);
    EXPECT_NEAR(points[0][2], -0.2f, 1e-6f);
    EXPECT_NEAR(points[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(points[2][0], e, 1e-6f);
}

// The single-point path again, this time through a live picker: the cards must really be drawn,
// and two that fit must not scroll.
TEST_F(UiCardSelectTest, APickerOfTwoVisibleCardsShowsItsCards)
{
    UiCardSelectParams params = s_fourVisible;
    params.visibleCards = 2;
    MakePicker(2, params);
    Frames(60);
    EXPECT_TRUE(Flags(0) & UI_CARDSELECT_CARD_DRAWN);
    EXPECT_EQ(Info().scroll, 0.0f);
}

TEST_F(UiCardSelectTest, TheRowScrollsByItselfNearTheEdgesAndStopsAtItsLimit)
{
    MakePicker(10);
    Frames(30);
    EXPECT_EQ(Info().scroll, 0.0f) << "no mouse over the picker: no edge scrolling";
    // The card index 9 travels in the pointer argument itself. The 2 passed in is neither yes nor
    // no, so a 0 has to be the picker's answer. Unscrolled, card 9 lies at 2.0, beyond the path's
    // end at 1.
    uint32_t on =
        FrameAsk<uint32_t>(m_picker, UI_CARDSELECT_MSG_IS_ON_SCREEN, 2, reinterpret_cast<void*>(9));
    EXPECT_EQ(on, 0u);

    // The pointer near the right edge scrolls the row left until its end.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.99f, 0.5f, 0, 0});
    Frames(2);
    ASSERT_TRUE(FrameHasMouseFocus(m_picker));
    float last = Info().scroll;
    Frames(5);
    EXPECT_LT(Info().scroll, last) << "scrolls while the pointer rests at the edge";
    // Long enough to reach the limit and then keep pushing against it, so the check also shows
    // that the row stops there.
    Frames(600);
    EXPECT_NEAR(Info().scroll, -1.5f, 1e-5f);
    on = FrameAsk<uint32_t>(m_picker, UI_CARDSELECT_MSG_IS_ON_SCREEN, on,
                            reinterpret_cast<void*>(9));
    EXPECT_EQ(on, 1u);

    // ... and near the left edge back to the other limit.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.01f, 0.5f, 0, 0});
    Frames(600);
    EXPECT_NEAR(Info().scroll, 1.5f, 1e-5f);

    // In the middle nothing moves.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
    // Two frames let the new pointer position take effect before the resting scroll is sampled;
    // after that the value must not change at all.
    Frames(2);
    last = Info().scroll;
    Frames(30);
    EXPECT_EQ(Info().scroll, last);
}

// Keys 30 and 31 step forward and 28 and 29 step back, both wrapping at the ends. The table is one
// running sequence: each step starts from the card the step before it selected.
TEST_F(UiCardSelectTest, KeysWrapAroundTheRowAndSkipCardsThatCannotBeChosen)
{
    MakePicker(3);
    struct Case
    {
        uint32_t key;
        int32_t selected;
    } steps[] = {
        {30, 0},                   // none selected: forward starts at the first card
        {31, 1}, {30, 2}, {30, 0}, // forward wraps
        {28, 2}, {29, 1},          // back wraps
    };
    for (const Case& step : steps) {
        Key(step.key);
        EXPECT_EQ(Selected(), step.selected) << "key " << step.key;
    }
    // One notice per key press, six in all, the wrapping ones included.
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT).size(), std::size(steps));
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT).back().param, 0u) << "not a double click";
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_SELECTED_LOOK);

    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_DISABLE, reinterpret_cast<void*>(2), nullptr);
    // From card 1, forward meets the disabled card 2 and wraps on to 0; the back key below passes
    // over 2 again and lands on 1.
    Key(30);
    EXPECT_EQ(Selected(), 0) << "the card that cannot be chosen is skipped";
    Key(28);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(UiCardSelectTest, AnEmptyPickerIgnoresKeysAndAPickerWithoutChoicesKeepsItsSelection)
{
    MakePicker(0);
    Key(30);
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(Received(UI_CARDSELECT_NOTIFY_SELECT).empty());

    UiCardSelectAddRec card{0, m_material, {0, 0, 1, 1}};
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_ADD, &card, nullptr);
    // With no selectable card the search has to end after one round instead of circling for ever.
    Key(31);
    EXPECT_EQ(Selected(), -1) << "a full pass without a selectable card changes nothing";
}

// The choice moves forward as with a key, but the parent is told only when it really changes.
TEST_F(UiCardSelectTest, DisablingTheChosenCardMovesTheChoiceToTheNextOne)
{
    MakePicker(3);
    Key(30);
    Key(30);
    ASSERT_EQ(Selected(), 1);
    // Drops the notices of the two key presses, so that the count below covers the disabling
    // alone.
    Notices().clear();
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_DISABLE, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(Selected(), 2);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT).size(), 1u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT)[0].data, 2u);
    EXPECT_FALSE(Flags(1) & UI_CARDSELECT_CARD_SELECTABLE);

    // Wrapping to the first card; then the last selectable card keeps the
    // choice when it goes.
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_DISABLE, reinterpret_cast<void*>(2), nullptr);
    EXPECT_EQ(Selected(), 0);
    Notices().clear();
    // Cards 1 and 2 are already disabled, so there is nowhere to move to: card 0 stays chosen and
    // no notice goes out.
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_DISABLE, reinterpret_cast<void*>(0), nullptr);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Received(UI_CARDSELECT_NOTIFY_SELECT).empty());

    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_ENABLE, reinterpret_cast<void*>(1), nullptr);
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_SELECTABLE);
}

// A select notice carries the card in data and 1 in param for a double click. Selection and the
// selected look are separate: a double click moves the first and leaves the second where it was.
TEST_F(UiCardSelectTest, ClicksChooseCardsAndADoubleClickLeavesTheChosenLook)
{
    MakePicker(2);
    // Gives the cards time to flip up before they are clicked.
    Frames(90);
    Click(1, false);
    EXPECT_EQ(Selected(), 1);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT).size(), 1u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT)[0].param, 0u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT)[0].data, 1u);
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_SELECTED_LOOK);

    Frames(30);
    Click(0, true);
    EXPECT_EQ(Selected(), 0);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT).size(), 2u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_SELECT)[1].param, 1u) << "double click";
    EXPECT_FALSE(Flags(0) & UI_CARDSELECT_CARD_SELECTED_LOOK);
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_SELECTED_LOOK) << "the look stays";

    // A card that cannot be chosen is refused; a click beside the cards does
    // nothing.
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_DISABLE, reinterpret_cast<void*>(1), nullptr);
    Notices().clear();
    Frames(2);
    Click(1, false);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_REFUSED).size(), 1u);
    // The click was a single one, so this 1 is not the double-click mark that param holds in a
    // select notice.
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_REFUSED)[0].param, 1u);
    // Close to the bottom edge, below the cards. The check that follows covers both this press and
    // the refused one.
    Press(0.5f, 0.02f, false);
    EXPECT_TRUE(Received(UI_CARDSELECT_NOTIFY_SELECT).empty());
}

TEST_F(UiCardSelectTest, CardsFlipUpOneAfterTheOtherAndAgainAfterARestart)
{
    MakePicker(3);
    // Half a second spreads the three starts.
    Frames(3, 0.1f);
    EXPECT_TRUE(Flags(0) & UI_CARDSELECT_CARD_FADE_BEGUN);
    EXPECT_FALSE(Flags(2) & UI_CARDSELECT_CARD_FADE_BEGUN);
    Frames(60);
    for (unsigned i = 0; i < 3; ++i) {
        // Starts at the value that would fail, so the query must really write the fade; the loop
        // after the restart starts from 1 for the same reason.
        float fade = 0;
        ASSERT_TRUE(UiCardSelectGetCard(m_picker, i, nullptr, &fade));
        EXPECT_GT(fade, 0.99f) << i;
        EXPECT_TRUE(Flags(i) & UI_CARDSELECT_CARD_DRAWN) << i;
    }

    // No frame runs before the checks, so the message itself must reset each card.
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    for (unsigned i = 0; i < 3; ++i) {
        float fade = 1;
        ASSERT_TRUE(UiCardSelectGetCard(m_picker, i, nullptr, &fade));
        EXPECT_EQ(fade, 0.0f);
        EXPECT_FALSE(Flags(i) & UI_CARDSELECT_CARD_FADE_BEGUN) << i;
    }
    Frames(60);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(Flags(i) & UI_CARDSELECT_CARD_FADE_BEGUN) << i;
}

// The highlight notice carries the card in data and 1 or 0 in param for on or off. It is sent on a
// change, not on every frame: two frames over the card give one notice.
TEST_F(UiCardSelectTest, PointingAtACardHighlightsItAndTellsTheParent)
{
    MakePicker(2);
    Frames(90);
    float x = 0, y = 0;
    ASSERT_TRUE(UiCardSelectGetCardPoint(m_picker, 1, &x, &y));
    Notices().clear();
    FrameOnMouseMove(FrameMouseEvent{0, 0, (x + 1) / 2, (y + 1) / 2, 0, 0});
    Frames(2);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_HIGHLIGHT).size(), 1u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_HIGHLIGHT)[0].param, 1u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_HIGHLIGHT)[0].data, 1u);
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_HIGHLIGHTED);

    // Off the cards the highlight goes again.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.02f, 0, 0});
    Frames(2);
    ASSERT_EQ(Received(UI_CARDSELECT_NOTIFY_HIGHLIGHT).size(), 2u);
    EXPECT_EQ(Received(UI_CARDSELECT_NOTIFY_HIGHLIGHT)[1].param, 0u);
    EXPECT_FALSE(Flags(1) & UI_CARDSELECT_CARD_HIGHLIGHTED);
}

// A label's run count is 0 until its text is decoded, which takes frames to happen, so each check
// of a laid-out label comes after Frames(2).
TEST_F(UiCardSelectTest, LabelsAreLaidOutWhenDecodedAndAgainAfterALanguageChange)
{
    MakePicker(2);
    const UiCardSelectLabelRec across{0, 0, 0, u"Alpha"};
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_SET_LABEL,
                     const_cast<UiCardSelectLabelRec*>(&across), nullptr);
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 0), 0u) << "not decoded yet";
    Frames(2);
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 0), 1u);

    // In UI language 7 a vertical label stacks its characters, one run each.
    const unsigned language = TextGetLanguage();
    TextSetLanguage(7);
    const UiCardSelectLabelRec down{1, UI_CARDSELECT_LABEL_VERTICAL, 0, u"Abc"};
    FrameSendMessage(m_picker, UI_CARDSELECT_MSG_SET_LABEL,
                     const_cast<UiCardSelectLabelRec*>(&down), nullptr);
    Frames(2);
    // Three characters, "Abc", give three runs.
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 1), 3u);
    EXPECT_TRUE(Flags(1) & UI_CARDSELECT_CARD_VERTICAL_LABEL);

    // A language change drops the decoded texts and lays them out anew.
    TextSetLanguage(language);
    FrMsgBroadcast(FRAME_MSG_FONTS, nullptr, nullptr);
    // Read before any frame runs, to catch the moment when the old layout is gone. Neither label
    // is sent again, so the picker must have kept what it needs to lay them out.
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 1), 0u);
    Frames(2);
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 0), 1u);
    EXPECT_EQ(UiCardSelectGetLabelRuns(m_picker, 1), 1u) << "a vertical label in one run";
}
