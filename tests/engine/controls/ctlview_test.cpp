// The scrolling view.
#include "engine/controls/ctlview.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// A page that measures as its user data (width << 16 | height) and answers
// control message 71 with 1234.
int32_t ViewPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_MEASURE: {
            const uint32_t size = FrameGetUserData(hdr->frameId);
            *static_cast<FrameMeasureRec*>(msg)->size =
                FramePoint{float(size >> 16), float(size & 0xffff)};
            return 0;
        }
        case 71:
            return 1234;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class CtlViewTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // A 200 x 100 view at (100, 100) with a page of the size.
    uint32_t View(uint32_t styles, unsigned w, unsigned h)
    {
        CtlViewCreateRec page{0, ViewPageProc, nullptr};
        const uint32_t view = Make(m_parent, CtlViewProc, styles, 100, 100, 200, 100, 0, &page);
        Resize(view, w, h);
        return view;
    }
    void Resize(uint32_t view, unsigned w, unsigned h)
    {
        FrameSetUserData(CtlViewGetPage(view), w << 16 | h);
        FrameInvalidate(view);
        Step();
        Step();
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlViewTest, BarsAppearWhenThePageOutgrowsTheView)
{
    const uint32_t view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 150, 80);
    const uint32_t page = CtlViewGetPage(view);
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CODE_VSCROLL), 0u);
    EXPECT_EQ(Rect(page).top, 200.0f) << "the page's top at the view's top";
    EXPECT_EQ(Rect(page).right - Rect(page).left, 150.0f);

    Resize(view, 150, 300);
    const uint32_t bar = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(Rect(bar).left, 288.0f) << "on the right";
    EXPECT_EQ(Rect(FrameGetChild(view, CTL_VIEW_CODE_CLIP)).right, 284.0f)
        << "the working area loses the bar and 4 units";
    CtlViewScrollData data{};
    CtlViewQueryElement3(view, &data);
    EXPECT_EQ(data.pageSize, 100u);
    EXPECT_EQ(data.rangeMax, 300u);
    EXPECT_EQ(Rect(page).top, 200.0f);

    // A wheel notch moves the content 32 units within a quarter second.
    FrameOnMouseWheel(FrameMouseEvent{-1, 0, 150.0f / 1024, 150.0f / 768, 0, 0});
    for (int i = 0; i < 20; ++i)
        Step(1.0f / 60);
    EXPECT_EQ(CtlScrollGetPos(bar), 32u);
    EXPECT_EQ(Rect(page).top, 232.0f);

    // Bringing a visible rectangle into view changes nothing; a low one scrolls.
    CtlViewScrollToRect(view, FrameRect{0, 200, 10, 260});
    EXPECT_EQ(CtlScrollGetPos(bar), 32u);
    CtlViewScrollToRect(view, FrameRect{0, 0, 10, 20});
    EXPECT_EQ(CtlScrollGetPos(bar), 200u);

    // A control message the view does not know goes to the page.
    EXPECT_EQ(FrameSendMessage(view, 71, nullptr, nullptr), 1234);

    Resize(view, 150, 80);
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CODE_VSCROLL), 0u) << "gone once it fits again";
}

TEST_F(CtlViewTest, AlwaysShownBarsAlignmentAndLimits)
{
    const uint32_t view = View(CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ALWAYS |
                                   CTL_VIEW_STYLE_ALIGN_BOTTOM,
                               50, 40);
    const uint32_t bar = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
    ASSERT_NE(bar, 0u) << "shown even though the page fits";
    EXPECT_EQ(Rect(bar).left, 100.0f);
    const uint32_t page = CtlViewGetPage(view);
    EXPECT_EQ(Rect(page).bottom, 100.0f) << "a short page hugs the bottom";
    CtlViewShowScrollBars(view, false);
    Step();
    Step();
    EXPECT_FALSE(FrameIsShown(bar));
    EXPECT_EQ(Rect(page).left, 116.0f) << "a hidden bar keeps its space";

    // Without a horizontal style a wide page is cut to the view.
    Resize(view, 500, 40);
    EXPECT_EQ(Rect(page).right - Rect(page).left, 184.0f);
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CODE_HSCROLL), 0u);
}
