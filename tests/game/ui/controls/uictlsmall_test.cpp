// The small controls: the toggle's drawing, input and size, the bullet, the
// page look's answers and the expand button's images.
#include "game/ui/controls/uictlsmall.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictlbtn.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <string>
#include <vector>

namespace {

// Checks the small game controls by creating each under a fixture parent, stepping the frame
// system and reading back draws, notices, sizes, margins or opacity. The toggle runs as a chain:
// SmallToggleProc hands messages to UiCtlToggleProc, whose base is set to SmallLookProc, so the
// draw requests that go down to the base end up as strings in s_smallDraws. The toggle's drawing
// tests share that list, and it fills as frames are stepped, so a test clears it just before the
// step whose draws it wants to compare.
std::vector<std::string> s_smallDraws;

// A look under the toggle that records the kinds it is asked to draw.
int32_t SmallLookProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    // An entry reads element@layer:value, so "5@1:42" is element 5 on layer 1 with value 42.
    // Requests with element 0 are left out, and returning here keeps draws from going on to
    // FrameDefProc.
    if (hdr->msgId == FRAME_MSG_DRAW) {
        const auto* draw = static_cast<const FrameDrawRec*>(msg);
        if (draw->element)
            s_smallDraws.push_back(std::to_string(draw->element) + "@" +
                                   std::to_string(draw->layer) + ":" +
                                   std::to_string(draw->value));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t SmallToggleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answering this one message ahead of UiCtlToggleProc is what puts the recorder under the real
    // toggle.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, SmallLookProc);
    return UiCtlToggleProc(hdr, msg, out);
}

class UiCtlSmallTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        // The list has file scope and would carry the previous test's draws over.
        s_smallDraws.clear();
        m_parent = Parent();
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiCtlSmallTest, ToggleDrawsItsKindsAndTogglesOnPress)
{
    // The create parameter 42 must come back as the value of element 5.
    const uint32_t toggle = Make(m_parent, SmallToggleProc, 0, 100, 100, 24, 24, 0,
                                 reinterpret_cast<void*>(uintptr_t(42)));
    Step();
    EXPECT_EQ(s_smallDraws, (std::vector<std::string>{"2@0:0", "5@1:42"}));

    // (110, 110) lies inside the 24 unit toggle at (100, 100). The first press sends notice 7 and
    // the second notice 6, which leaves the toggle unchecked again.
    s_smallDraws.clear();
    Press(110, 110);
    Release(110, 110);
    Step();
    Press(110, 110);
    Release(110, 110);
    Step();
    EXPECT_EQ(CtlTest::NoticesOf(toggle), "7 6");
    // Not checked and under the mouse: the hover highlight as well.
    EXPECT_EQ(s_smallDraws.back(), "3@2:0");

    FrameSendMessage(toggle, UI_CTL_TOGGLE_MSG_CHECK, reinterpret_cast<void*>(1), nullptr);
    FrameSendMessage(toggle, UI_CTL_TOGGLE_MSG_SET_VALUE, reinterpret_cast<void*>(7), nullptr);
    // Cleared after both messages, so that only the redraw they cause is compared. The mouse has
    // not moved, yet element 3 is missing: a checked toggle draws no hover highlight.
    s_smallDraws.clear();
    Step();
    EXPECT_EQ(s_smallDraws, (std::vector<std::string>{"1@0:0", "4@1:7"}));
}

TEST_F(UiCtlSmallTest, APassiveToggleDrawsNoBackgroundAndTakesNoInput)
{
    const uint32_t toggle =
        Make(m_parent, SmallToggleProc, UI_CTL_TOGGLE_STYLE_PASSIVE, 100, 100, 24, 24);
    Step();
    // No create parameter was given, so the value is 0; element 2 on layer 0 is the part that is
    // missing.
    EXPECT_EQ(s_smallDraws, (std::vector<std::string>{"5@1:0"}));
    Press(110, 110);
    Release(110, 110);
    EXPECT_EQ(CtlTest::NoticesOf(toggle), "");
}

TEST_F(UiCtlSmallTest, ToggleMeasuresASquareOfAtMost24)
{
    const uint32_t toggle = Make(m_parent, SmallToggleProc, 0, 100, 100, 24, 24);
    // The side is the smallest of width, height and 24: 40 x 30 gives 24, 10 x 30 gives 10, 30 x
    // 12 gives 12.
    const struct
    {
        float w, h, side;
    } cases[] = {{40, 30, 24}, {10, 30, 10}, {30, 12, 12}};
    for (const auto& c : cases) {
        const FramePoint size = FrameMeasure(toggle, FramePoint{c.w, c.h});
        EXPECT_EQ(size.x, c.side) << c.w << " x " << c.h;
        EXPECT_EQ(size.y, c.side) << c.w << " x " << c.h;
    }
}

TEST_F(UiCtlSmallTest, BulletPageLookAndExpandButton)
{
    const uint32_t bullet = Make(m_parent, UiCtlBulletProc, 0, 10, 10, 20, 20);
    const FramePoint bulletSize = FrameMeasureUnbounded(bullet);
    EXPECT_EQ(bulletSize.x, 12); // 10 and the right border of 2
    EXPECT_EQ(bulletSize.y, 10);

    const uint32_t pages = Make(m_parent, UiCtlPageProc, 0, 100, 100, 400, 300);
    CtlPageMetrics metrics = FrameAsk<CtlPageMetrics>(pages, CTLPAGE_MSG_GET_METRICS);
    EXPECT_EQ(metrics.pageProc, UiCtlPageFrameProc);
    EXPECT_EQ(metrics.tabProc, UiCtlPageTabProc);
    EXPECT_EQ(metrics.leftInset, 8);
    EXPECT_EQ(metrics.tabGap, 0);
    EXPECT_EQ(metrics.gapBelowTabs, -2);
    EXPECT_EQ(metrics.rowHeight, 26);
    // The filled metrics go back in with parameter 1, and the page proc and the row height of 26
    // must come out as null and 0.
    metrics = FrameAsk<CtlPageMetrics>(pages, CTLPAGE_MSG_GET_METRICS, metrics,
                                       reinterpret_cast<void*>(1));
    EXPECT_EQ(metrics.pageProc, nullptr);
    EXPECT_EQ(metrics.rowHeight, 0);
    CtlPageAdd(pages, u"One", 0, 0, CtlTest::ParentProc, nullptr);
    CtlPageAdd(pages, u"Two", 0, 1, CtlTest::ParentProc, nullptr);
    Step();
    const uint32_t page = CtlPageGetPageFrame(pages, 0);
    ASSERT_NE(page, 0u);
    EXPECT_TRUE(FrameHasClass(page, UiCtlPageFrameProc));

    const uint32_t expand = Make(m_parent, UiCtlBtnExpandProc, 0, 300, 10, 16, 16);
    Step();
    // Both states draw one model on layer 0, so the images are told apart by their texture
    // coordinates; one differing edge is enough.
    const std::vector<HGrModel> closed = Layer(expand, 0);
    ASSERT_EQ(closed.size(), 1u);
    const FrameRect closedUv = Bounds(closed[0], true);
    EXPECT_TRUE(Layer(expand, 4).empty()) << "no check box beside the images";
    CtlBtnClick(expand);
    EXPECT_TRUE(CtlBtnGetChecked(expand));
    Step();
    const std::vector<HGrModel> opened = Layer(expand, 0);
    ASSERT_EQ(opened.size(), 1u);
    const FrameRect openedUv = Bounds(opened[0], true);
    EXPECT_TRUE(closedUv.left != openedUv.left || closedUv.bottom != openedUv.bottom)
        << "images 0 and 2 differ";
}

TEST_F(UiCtlSmallTest, FadePanelBrightensWhileTheMouseIsInside)
{
    const uint32_t panel = Make(m_parent, CtlTest::ParentProc, 0, 100, 100, 200, 100);
    FrameSubclass(panel, UiCtlFadePanelProc, 0);
    const uint32_t inner = Make(panel, CtlTest::ParentProc, 0, 10, 10, 50, 50);
    Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
    // The inner frame covers 110 to 160, so this also shows that the mouse over a child counts as
    // inside the panel.
    Move(130, 130, 0); // over the inner frame
    // Thirty steps leave the opacity time to reach its end value before it is compared.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    Move(500, 500, 0);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
    (void)inner;
}

TEST_F(UiCtlSmallTest, TextLineMarginsAreHalfTheFontHeightWithItsStyle)
{
    const uint32_t plain = Make(m_parent, UiCtlTextStyle8Proc, 0, 10, 10, 200, 30);
    const uint32_t padded = Make(m_parent, UiCtlTextStyle8Proc, 0x20000, 10, 50, 200, 30);
    const FrameRect a = FrameGetMargins(plain);
    const FrameRect b = FrameGetMargins(padded);
    EXPECT_EQ(a.bottom, 0);
    EXPECT_EQ(a.top, 0);
    // Taken from the padded frame itself. The check for more than 0 matters, since a font height
    // of 0 would let the margin checks pass without any padding.
    const float half = FrameGetFontHeight(padded) * 0.5f;
    EXPECT_GT(half, 0);
    EXPECT_EQ(b.bottom, half);
    EXPECT_EQ(b.top, half);
    EXPECT_EQ(b.left, 0);
}
