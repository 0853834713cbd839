#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

using FrTest::g_handlers;

namespace {

unsigned s_tipsMade;

// A tip of 50 x 20 units.
int32_t TipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            ++s_tipsMade;
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureRec*>(msg)->size = FramePoint{50, 20};
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class FrameTooltipTest : public FrameTest
{
  protected:
    void SetUp() override
    {
        s_tipsMade = 0;
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        Hover(1000, 700);
        FrameOnMouseLeave();
        FrameTest::TearDown();
    }
    void Hover(float x, float y)
    {
        const FramePoint screen = FrameGetScreenSize();
        FrameOnMouseMove(FrameMouseEvent{0, 0, x / screen.x, y / screen.y, 0, 0});
    }
    uint32_t Tip() { return FrameGetChild(0, FRAME_CODE_TOOLTIP); }
};

} // namespace

TEST_F(FrameTooltipTest, TheTipSitsAtTheAnchorByItsAlignment)
{
    const uint32_t frame = CreateAt(0, 100, 100, 100, 50);
    Step();
    FrameSetTooltip(frame, 0, TipProc, nullptr, 0);
    EXPECT_TRUE(FrameHasTooltip(frame));
    EXPECT_EQ(Tip(), 0u);
    Hover(150, 120);
    ASSERT_NE(Tip(), 0u);
    Step();
    FrameRect r = Rect(Tip());
    EXPECT_EQ(r.left, 200.0f) << "bottom-left on the top-right corner";
    EXPECT_EQ(r.bottom, 150.0f);
    EXPECT_EQ(r.right, 250.0f);
    EXPECT_EQ(r.top, 170.0f);
    EXPECT_EQ(FrameHitTest(225 / 1024.0f, 160 / 768.0f, FRAME_MOUSE_HOVER, nullptr), 0u)
        << "the tip is never hit";

    // Placing it anew rebuilds it at once: top-right on the bottom-left corner.
    FrameSetTooltipPlacement(frame, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
                             FRAME_TIP_TOP | FRAME_TIP_RIGHT, FramePoint{0, 0});
    EXPECT_EQ(s_tipsMade, 2u);
    Step();
    r = Rect(Tip());
    EXPECT_EQ(r.right, 100.0f);
    EXPECT_EQ(r.top, 100.0f);
    EXPECT_EQ(r.left, 50.0f);
}

TEST_F(FrameTooltipTest, TheTipFollowsThePointedFrameAndItsDescription)
{
    const uint32_t frame = CreateAt(0, 100, 100, 100, 50);
    const uint32_t child = CreateAt(frame, 0, 0, 20, 20);
    Step();
    int32_t param = 42;
    FrameSetTooltip(frame, 0, TipProc, &param, sizeof(param));
    param = 0; // the description keeps its own copy
    void* seen = nullptr;
    Hover(180, 140);
    ASSERT_NE(Tip(), 0u);
    EXPECT_EQ(s_tipsMade, 1u);

    // A child without a tooltip shows none, although its parent has one.
    Hover(105, 105);
    EXPECT_EQ(Tip(), 0u);
    Hover(180, 140);
    EXPECT_NE(Tip(), 0u);

    // Replacing the description rebuilds the tip; clearing it removes it and
    // a new description shows at once.
    FrameSetTooltip(frame, 0, TipProc, nullptr, 0);
    EXPECT_EQ(s_tipsMade, 3u);
    FrameClearTooltip(frame);
    EXPECT_EQ(Tip(), 0u);
    EXPECT_FALSE(FrameHasTooltip(frame));
    FrameSetTooltip(frame, 0, TipProc, &seen, 0);
    EXPECT_NE(Tip(), 0u);

    // Destroying the pointed frame takes the tip along.
    FrameDestroy(frame);
    EXPECT_EQ(Tip(), 0u);
    (void)child;
}
