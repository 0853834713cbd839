// The scroll bar.
#include "engine/controls/ctlscroll.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

class CtlScrollTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // A vertical bar 12 wide and 124 long at (500, 100): buttons of 12, a
    // track of 100 from y 112 (bottom) to 212 (top).
    uint32_t Bar(uint32_t styles, uint32_t min, uint32_t max, uint32_t page)
    {
        const uint32_t bar = Make(m_parent, CtlScrollProc, styles, 500, 100, 12, 124);
        CtlScrollSetRange(bar, min, max);
        CtlScrollSetPageSize(bar, page);
        Step();
        return bar;
    }
    // Notifications of the bar since the last call, the positions of 10 as "=pos".
    std::string Take(uint32_t bar)
    {
        std::string out;
        for (const CtlTest::Notice& n : CtlTest::g_notices) {
            if (n.childId != bar || n.notifyId < FRAME_NOTIFY_EX)
                continue;
            if (!out.empty())
                out += ' ';
            out += n.notifyId == CTLSCROLL_NOTIFY_SET_POS ? "=" + std::to_string(n.param)
                                                          : std::to_string(n.notifyId);
        }
        CtlTest::g_notices.clear();
        return out;
    }
    FrameRect Thumb(uint32_t bar)
    {
        const std::vector<HGrModel> models = Layer(bar, 5);
        return models.size() == 1 ? Bounds(models[0], false) : FrameRect{0, 0, 0, 0};
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlScrollTest, ThumbSizeStepAndClamping)
{
    const uint32_t fits = Bar(0, 0, 9, 10);
    EXPECT_FALSE(CtlScrollIsNeeded(fits));
    EXPECT_EQ(Thumb(fits).top - Thumb(fits).bottom, 100.0f) << "the thumb fills the track";
    Press(506, 160);
    Move(506, 130, 1);
    Release(506, 130);
    EXPECT_EQ(Take(fits), "") << "no step to drag";

    const uint32_t bar = Bar(0, 0, 99, 1);
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    FrameRect thumb = Thumb(bar);
    EXPECT_EQ(thumb.top, 112.0f) << "position 0 at the top";
    EXPECT_EQ(thumb.top - thumb.bottom, 32.0f) << "at least 32 units";
    CtlScrollSetPos(bar, 99);
    Step();
    EXPECT_NEAR(Thumb(bar).bottom, 12.0f, 0.5f) << "the last position at the bottom";
    CtlScrollSetPos(bar, 50);
    Step();
    EXPECT_NEAR(Thumb(bar).top, 112.0f - 50 * 68.0f / 99, 0.5f) << "on the pixel grid";

    CtlScrollSetPageSize(bar, 10);
    CtlScrollSetPos(bar, 1000);
    EXPECT_EQ(CtlScrollGetPos(bar), 90u);
    CtlScrollSetPageSize(bar, 0);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 1u);
    EXPECT_DEATH(CtlScrollSetRange(bar, 5, 4), "range.max >= range.min");
}

TEST_F(CtlScrollTest, HeldButtonsAndTrackRepeatOnFrameTime)
{
    const uint32_t bar = Bar(0, 0, 99, 10);
    Press(506, 106); // increment button (bottom)
    EXPECT_EQ(Take(bar), "6");
    EXPECT_EQ(CtlScrollGetElement(bar), uint32_t(CTLSCROLL_ELEMENT_INC_BUTTON));
    Step(0.4f);
    EXPECT_EQ(Take(bar), "");
    Step(0.1f);
    EXPECT_EQ(Take(bar), "6") << "after half a second";
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(Take(bar), "6 6") << "then every tenth";
    Release(506, 106);
    Step(0.5f);
    EXPECT_EQ(Take(bar), "");
    EXPECT_EQ(CtlScrollGetElement(bar), 0u);

    // Paging down on the track stops when the thumb comes under the pointer.
    Press(506, 130);
    for (int i = 0; i < 20; ++i) {
        if (Take(bar) == "8")
            CtlScrollSetPos(bar, CtlScrollGetPos(bar) + 10); // the parent's answer
        Step(0.5f);
    }
    Release(506, 130);
    EXPECT_EQ(CtlScrollGetPos(bar), 70u) << "stopped under the pointer, not at the end";

    // A reversed bar swaps the directions.
    const uint32_t rev =
        Make(m_parent, CtlScrollProc, CTL_SCROLL_STYLE_REVERSED, 600, 100, 12, 124);
    CtlScrollSetRange(rev, 0, 99);
    Step();
    Click(606, 106);
    FrameSetFocus(rev);
    Key(CTL_KEY_PAGE_DOWN);
    EXPECT_EQ(Take(rev), "7 9");
}

TEST_F(CtlScrollTest, DragSmoothScrollAndEnsureVisible)
{
    const uint32_t bar = Bar(0, 0, 99, 10);
    // Thumb 32 units, step 68 / 90; grab it 10 units below its top.
    Press(506, 202);
    EXPECT_EQ(CtlScrollGetElement(bar), uint32_t(CTLSCROLL_ELEMENT_THUMB));
    Move(506, 202 - 34, 1);
    EXPECT_EQ(Take(bar), "=45");
    Move(506, 0, 1);
    EXPECT_EQ(Take(bar), "=90") << "clamped at the end";
    Release(506, 0);

    CtlScrollSetPos(bar, 0);
    CtlScrollSmooth(bar, 10);
    uint32_t total = 0;
    std::vector<uint32_t> steps;
    for (int i = 0; i < 20; ++i) {
        Step(1.0f / 60);
        for (const CtlTest::Notice& n : CtlTest::g_notices) {
            if (n.childId == bar && n.notifyId == CTLSCROLL_NOTIFY_SET_POS) {
                steps.push_back(uint32_t(n.param) - total);
                total = uint32_t(n.param);
                CtlScrollSetPos(bar, total);
            }
        }
        CtlTest::g_notices.clear();
    }
    EXPECT_EQ(total, 10u) << "the whole delta within a quarter second";
    ASSERT_FALSE(steps.empty());
    EXPECT_GE(steps.front(), steps.back()) << "larger steps first";
}

// The page at position 20 shows positions 20 to 29 (page 10 of 0-99): a
// range brought into view is shown whole, its last position included.
TEST_F(CtlScrollTest, EnsureVisibleShowsTheWholeRange)
{
    const uint32_t bar = Bar(0, 0, 99, 10);
    const struct
    {
        uint32_t min, max;
        const char* expected;
    } cases[] = {
        {22, 25, ""},    // inside the page
        {20, 29, ""},    // the page exactly
        {29, 29, ""},    // its last line
        {30, 30, "=21"}, // the line after it: one step
        {40, 45, "=36"}, // below: its end on the last line
        {25, 31, "=22"}, // runs past the end
        {5, 8, "=5"},    // above: its start on the first line
        {19, 19, "=19"}, // the line before it
        {15, 40, ""},    // larger than the page and around it
        {25, 60, "=25"}, // larger than the page, below: its start
        {10, 25, "=16"}, // larger than the page, from above: its end
        {95, 99, "=90"}, // the end of the range
    };
    for (const auto& c : cases) {
        CtlScrollSetPos(bar, 20);
        Take(bar);
        CtlScrollEnsureVisible(bar, c.min, c.max);
        EXPECT_EQ(Take(bar), c.expected) << c.min << "-" << c.max;
    }
}
