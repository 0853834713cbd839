// Tab pages.
#include "engine/controls/ctlpage.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Puts tab controls with their lower left corner at (0, 0) and 200 high under a recording parent,
// so y = 200 is the top edge in the checks.
class CtlPageTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    uint32_t Tabs(uint32_t styles, float width = 300)
    {
        return Make(m_parent, CtlPageProc, styles, 0, 0, width, 200);
    }
    // A tab button is a child whose code is the complement of its page's code, which keeps it
    // apart from the page frame itself: page 2 has the tab ~2.
    uint32_t Tab(uint32_t tabs, uint32_t code) { return FrameGetChild(tabs, ~code); }
    uint32_t m_parent = 0;
};

} // namespace

// Follows the current page through clicks and calls. A click on another tab switches the page and
// notifies the parent with 6, while CtlPageSelect switches silently and works on a disabled page
// too.
TEST_F(CtlPageTest, TabsSelectTheirPages)
{
    const uint32_t tabs = Tabs(0);
    const uint32_t p0 = CtlPageAdd(tabs, u"One", 0, 0, CtlTest::ParentProc, nullptr);
    const uint32_t p1 = CtlPageAdd(tabs, u"Two", 0, 1, CtlTest::ParentProc, nullptr);
    const uint32_t p2 = CtlPageAdd(tabs, u"Three", 0, 2, CtlTest::ParentProc, nullptr);
    Step();
    Step();
    EXPECT_EQ(CtlPageGetCurrent(tabs), 0);
    EXPECT_TRUE(FrameIsShown(p0)) << "the first page at once";
    EXPECT_FALSE(FrameIsShown(p1));
    EXPECT_EQ(CtlTest::NoticesOf(tabs), "");
    // The tab row is 20 high, so the page starts at 200 - 20 = 180.
    EXPECT_EQ(Rect(p0).top, 180.0f) << "below the tab row";

    const FrameRect t1 = Rect(Tab(tabs, 1));
    Click(t1.left + 5, t1.bottom + 5);
    EXPECT_EQ(CtlPageGetCurrent(tabs), 1);
    EXPECT_TRUE(FrameIsShown(p1));
    EXPECT_FALSE(FrameIsShown(p0));
    Click(t1.left + 5, t1.bottom + 5);
    // Two clicks on the same tab gave a single 6, because the second found its page already
    // current.
    EXPECT_EQ(CtlTest::NoticesOf(tabs), "6") << "the current tab does nothing";

    CtlPageDisable(tabs, 2);
    EXPECT_FALSE(CtlPageIsEnabled(tabs, 2));
    Step();
    const FrameRect t2 = Rect(Tab(tabs, 2));
    Click(t2.left + 5, t2.bottom + 5);
    EXPECT_EQ(CtlPageGetCurrent(tabs), 1) << "a disabled tab cannot be clicked";
    CtlPageSelect(tabs, 2);
    EXPECT_TRUE(FrameIsShown(p2));
    EXPECT_EQ(CtlTest::NoticesOf(tabs), "6") << "selecting by call does not notify";
    EXPECT_EQ(CtlPageGetPageCode(tabs, ~2u), 2u);
    EXPECT_EQ(CtlPageGetPageFrame(tabs, 2), p2);
}

TEST_F(CtlPageTest, RowsShrinkWrapAndHideWithOnePage)
{
    // "Alpha" measures 58 with the button's padding, "Be" 28.
    const uint32_t single = Tabs(CTL_PAGE_STYLE_HIDE_SINGLE);
    const uint32_t only = CtlPageAdd(single, u"Alpha", 0, 0, CtlTest::ParentProc, nullptr);
    Step();
    Step();
    EXPECT_FALSE(FrameIsShown(Tab(single, 0)));
    EXPECT_EQ(Rect(only).top, 200.0f) << "no tab row: the page fills the control";
    CtlPageAdd(single, u"Be", 0, 1, CtlTest::ParentProc, nullptr);
    Step();
    Step();
    EXPECT_TRUE(FrameIsShown(Tab(single, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(single, 1)));
    // The second page brings the tab row back, and the existing page gives up 20 units for it.
    EXPECT_EQ(Rect(only).top, 180.0f);

    // Three tabs of 58 in 100 units shrink to an equal share.
    const uint32_t narrow = Tabs(0, 100);
    for (uint32_t code = 0; code < 3; ++code)
        CtlPageAdd(narrow, u"Alpha", 0, code, CtlTest::ParentProc, nullptr);
    Step();
    Step();
    const FrameRect last = Rect(Tab(narrow, 2));
    // Three tabs want 3 * 58 = 174 of 100 units, so each gets about 33.3; the tolerance leaves
    // room for rounding to whole units.
    EXPECT_NEAR(last.right - last.left, 100.0f / 3, 0.5f);

    // Wrapped, they take two rows and the measure counts both.
    const uint32_t wrap = Tabs(CTL_PAGE_STYLE_WRAP, 130);
    for (uint32_t code = 0; code < 3; ++code)
        CtlPageAdd(wrap, u"Alpha", 0, code, CtlTest::ParentProc, nullptr);
    Step();
    Step();
    // Two tabs take 116 of the 130 units and a third would need 174, so it moves down a row. The
    // page then begins below both rows, at 200 - 2 * 20 = 160.
    EXPECT_EQ(Rect(Tab(wrap, 2)).top, 180.0f) << "the third tab on the second row";
    EXPECT_EQ(Rect(CtlPageGetPageFrame(wrap, 0)).top, 160.0f);
    EXPECT_EQ(FrameMeasure(wrap, FramePoint{130, 0}).y, 40.0f) << "two tab rows, empty pages";
}

TEST_F(CtlPageTest, TabsStandInTheOrderTheirPagesWereAdded)
{
    const uint32_t tabs = Tabs(0);
    // The codes are deliberately out of numeric order, so a row sorted by code would fail the
    // check as well.
    const uint32_t codes[] = {0, 4, 1, 5, 2};
    for (uint32_t code : codes)
        CtlPageAdd(tabs, u"Tab", 0, code, CtlTest::ParentProc, nullptr);
    // Selecting raises a tab in depth order; the row must not follow it.
    CtlPageSelect(tabs, 5);
    Step();
    Step();
    // Each tab is compared with the one added before it, so the loop starts at the second entry.
    for (size_t i = 1; i < sizeof(codes) / sizeof(codes[0]); ++i)
        EXPECT_LT(Rect(Tab(tabs, codes[i - 1])).left, Rect(Tab(tabs, codes[i])).left)
            << "page " << codes[i - 1] << " before page " << codes[i];
}
