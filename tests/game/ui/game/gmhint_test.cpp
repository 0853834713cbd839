// Hint items on the frame system's clock (the test steps it): fade-in, the
// time shown and the fade-out; the experience bar's progress, size rule and
// hint button.
#include "game/ui/game/gmhint.h"

#include "engine/controls/ctlprogress.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmlevel.h"
#include "game/ui/uiqueue.h"
#include "tests/game/ui/uitest.h"

namespace {

// The listener is a plain function without access to the fixture, so it records here. The list
// outlives each test and SetUp must clear it.
std::vector<uint32_t> s_gmhintTestShown;

int32_t GmhintTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Keeps the value itself, not the pointer. A message without data goes on to the base proc
    // like any other.
    if (hdr->msgId == GM_HINT_UI_MSG_SHOWN && msg) {
        s_gmhintTestShown.push_back(*static_cast<const uint32_t*>(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmHintTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_gmhintTestShown.clear();
        m_listener =
            FrameCreate(0, FRAME_STYLE_HIDDEN, 900, GmhintTestListenerProc, nullptr, u"Listener");
        // The listener must be registered before a hint is queued, or the report that it was shown
        // would be missed.
        FrameRegisterMessage(m_listener, GM_HINT_UI_MSG_SHOWN);
        m_queue = FrameCreate(0, 0, 95, UiFrameQueueProc, nullptr, u"Hint");
        FrameSetRect(m_queue, FramePoint{700, 300}, FramePoint{300, 60});
    }

    void TearDown() override
    {
        FrameDestroy(m_queue);
        FrameDestroy(m_listener);
        Step();
        UiTest::TearDown();
    }

    // Steps the clock to `seconds` after the start, a quarter second a step.
    void StepTo(float seconds)
    {
        // The margin of half a step makes the loop stop at the quarter nearest to the target: for
        // 0.5 it steps at 0 and 0.25, then ends as 0.625 is not below 0.5. Quarters are exact in a
        // float, so the sum does not drift.
        while (m_clock + 0.125f < seconds) {
            Step(0.25f);
            m_clock += 0.25f;
        }
    }

    uint32_t m_listener = 0;
    uint32_t m_queue = 0;
    // Counts only the time passed through StepTo; a direct Step call is not added.
    float m_clock = 0;
};

TEST_F(GmHintTest, AHintWithItsTimeFadesInStaysAndFadesOut)
{
    // 4000 is the time shown in milliseconds and 3 the value that the shown message reports.
    GmHintCreate rec = {0, 0, 0, 4000, 3};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 7, GmHintProc, &rec);
    ASSERT_TRUE(item);
    // A step of no length lets the item start and report itself while the clock stays at 0.
    Step(0);
    EXPECT_EQ(s_gmhintTestShown, std::vector<uint32_t>{3});
    // Half of the one-second fade-in has passed, so the opacity is near 0.5; the wide bounds leave
    // room for the step size.
    StepTo(0.5f);
    EXPECT_GT(FrameGetOpacity(item), 0.2f);
    EXPECT_LT(FrameGetOpacity(item), 0.8f);
    // The timer runs the time and the fade-in's second: 5 s.
    StepTo(4.75f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    // Half a second after the timer ran out at 5 s the item still exists but is fading. By 6.5 s
    // the fade-out is over and the item has gone.
    StepTo(5.5f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_LT(FrameGetOpacity(item), 0.8f);
    StepTo(6.5f);
    EXPECT_FALSE(FrameIsValid(item));
}

TEST_F(GmHintTest, AHintWithoutItsTimeWaitsForItsText)
{
    GmHintCreate rec = {0, 0, 0, 0, 14};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 8, GmHintProc, &rec);
    // Two seconds would be more than the whole fade-in, yet without its text the hint stays
    // invisible and reports nothing.
    StepTo(2);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);
    EXPECT_TRUE(s_gmhintTestShown.empty());
    // Its time comes from the text: 40 characters stay 4 s.
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(std::u16string(40, u'a').c_str()), 4.0f);
    // Dismissed by the queue, it fades out and goes.
    uint32_t hide = 1;
    // The item answers by setting the flag to 0 and stays alive to fade out by itself; 1.5 s later
    // it is gone.
    FrameSendMessage(item, UI_QUEUE_ITEM_MSG_REMOVE, nullptr, &hide);
    EXPECT_EQ(hide, 0u);
    StepTo(3.5f);
    EXPECT_FALSE(FrameIsValid(item));
}

TEST(GmLevel, ProgressWithinTheLevelAndOneOfOneOutsideIt)
{
    const struct
    {
        // Inside the level, value is xp - start and max is next - start: 1500 between 1000 and
        // 2000 gives 500 of 1000. Both ends count as inside. The last row has an empty span, where
        // 1 of 1 avoids a maximum of zero.
        uint32_t xp, start, next, value, max;
    } cases[] = {
        {1500, 1000, 2000, 500, 1000},
        {2000, 1000, 2000, 1000, 1000}, // the next level's requirement: full
        {1000, 1000, 2000, 0, 1000},
        {999, 1000, 2000, 1, 1},
        {2001, 1000, 2000, 1, 1},
        {5, 5, 5, 1, 1},
    };
    for (const auto& c : cases) {
        uint32_t value = 0, max = 0;
        GmLevelProgress(c.xp, c.start, c.next, &value, &max);
        EXPECT_EQ(value, c.value) << c.xp;
        EXPECT_EQ(max, c.max) << c.xp;
    }
}

TEST(GmLevel, TheShortSideIsAtMostAFraction)
{
    const struct
    {
        // The shorter side is capped at 0.08 of the longer: 600 allows 48, so 100 shrinks and 40
        // stays. The cap does not drop to 2.4 for 30 by 30 but stops at 4, and a square loses
        // height, not width.
        float width, height, wantWidth, wantHeight;
    } cases[] = {
        {600, 40, 600, 40}, {600, 100, 600, 48}, {30, 30, 30, 4},
        {40, 600, 40, 600}, {100, 600, 48, 600},
    };
    for (const auto& c : cases) {
        float width = 0, height = 0;
        GmLevelMeasure(c.width, c.height, &width, &height);
        EXPECT_FLOAT_EQ(width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(height, c.wantHeight) << c.width << "x" << c.height;
    }
}

TEST_F(GmHintTest, TheLevelHintStandsOnTheSideFacingTheMiddle)
{
    // The preference store tells the frames of its changes.
    const PrefFrameProcs procs = {FrameBroadcastMessage, nullptr};
    // These procs are set globally while the struct is local to this test, so they are taken back
    // at the end.
    PrefSetFrameProcs(&procs);
    PrefSetFlag(GM_LEVEL_PREF_TIP, 1);
    const struct
    {
        float y;
        bool below;
    } cases[] = {{700, true}, {40, false}};
    for (const auto& c : cases) {
        const uint32_t level = FrameCreate(0, 0, 79, LevelProgressProc, nullptr, u"LevelProgress");
        FrameSetRect(level, FramePoint{262, c.y}, FramePoint{500, 10});
        Step();
        const uint32_t tip = FrameGetChild(level, GM_LEVEL_CHILD_TIP);
        ASSERT_TRUE(tip);
        FramePoint pos, size;
        FrameGetGeometry(tip, &pos, &size, nullptr, nullptr);
        // The hint's position is relative to the bar and y grows upwards, so a negative y means
        // below: the bar at 700 has its hint below, the one at 40 above.
        EXPECT_EQ(pos.y < 0, c.below) << c.y;
        EXPECT_FLOAT_EQ(size.x, 500) << c.y; // as wide as the bar
        const uint32_t bar = FrameGetChild(level, GM_LEVEL_CHILD_BAR);
        ASSERT_TRUE(bar);
        // No experience was set up here, and the bar must still have a usable maximum.
        EXPECT_GE(CtlProgressGetMax(bar), 1u);
        FrameDestroy(level);
        Step();
    }
    PrefSetFlag(GM_LEVEL_PREF_TIP, 0);
    const uint32_t level = FrameCreate(0, 0, 79, LevelProgressProc, nullptr, u"LevelProgress");
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    uint32_t stat = 9;
    // The broadcast for stat 9 turns the preference on, and the hint appears on the existing bar
    // without a step or a new frame. The message below with 0 undoes both.
    FrameBroadcastMessage(GM_LEVEL_UI_MSG_STAT, &stat, nullptr);
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_TIP), 1);
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    uint32_t off = 0;
    FrameBroadcastMessage(GM_LEVEL_UI_MSG_TIP, &off, nullptr);
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_TIP), 0);
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    FrameDestroy(level);
    PrefSetFrameProcs(nullptr);
}
