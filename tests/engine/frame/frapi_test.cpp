/*
 * Tests how a frame is placed within a margin rectangle and how that rectangle shrinks afterwards.
 * A stub handler gives the frame a fixed measured size, so every expected edge can be worked out
 * by hand. Rectangles list left, bottom, right and top, with y growing upwards. The later tests
 * add size limits, the running total of occupied space and insets larger than the room left.
 */
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

using FrTest::g_handlers;

namespace {

class FrameApiTest : public FrameTest
{
  protected:
    // A frame that measures 30 x 20.
    uint32_t Measured()
    {
        uint32_t frame = Create(0);
        // Answers only the measure message and hands the rest to the base procedure. The entry
        // stays in the shared table until the test erases it.
        g_handlers[frame] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
            if (hdr->msgId == FRAME_MSG_MEASURE) {
                *static_cast<FrameMeasureRec*>(msg)->size = FramePoint{30, 20};
                return 1;
            }
            return FrameCallBaseProc(hdr, msg, out);
        };
        return frame;
    }
};

} // namespace

TEST_F(FrameApiTest, PlacementPutsTheFrameAtTheEdgesAndConsumesTheMargins)
{
    uint32_t frame = Measured();
    // Each case starts from 0, 0, 100, 50. Consuming width at the left moves the left margin to
    // 30, and consuming height at the top lowers the top to 30. Centering leaves (100 - 30) / 2 =
    // 35 and (50 - 20) / 2 = 15 on either side. Filling an axis and consuming it uses up all the
    // room, and both margins then meet in the middle, at 50 or 25.
    struct
    {
        uint32_t flags;
        FrameRect frame, margins;
    } cases[] = {
        {FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_WIDTH,
         {0, 0, 30, 20},
         {30, 0, 100, 50}},
        {FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_WIDTH,
         {0, 30, 30, 50},
         {30, 0, 100, 50}},
        {FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_HEIGHT,
         {70, 30, 100, 50},
         {0, 0, 100, 30}},
        {FRAME_MARGINS_CENTER, {35, 15, 65, 35}, {0, 0, 100, 50}},
        {FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_WIDTH | FRAME_MARGINS_BOTTOM,
         {0, 0, 100, 20},
         {50, 0, 50, 50}},
        {FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_HEIGHT,
         {70, 0, 100, 50},
         {0, 25, 100, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        FrameRect margins{0, 0, 100, 50};
        FrameMarginsParams params;
        FramePlace(frame, c.flags, &margins, &params);
        EXPECT_EQ(params.x, c.frame.left);
        EXPECT_EQ(params.y, c.frame.bottom);
        EXPECT_EQ(params.x + params.outWidth, c.frame.right);
        EXPECT_EQ(params.y + params.outHeight, c.frame.top);
        EXPECT_EQ(margins.left, c.margins.left);
        EXPECT_EQ(margins.bottom, c.margins.bottom);
        EXPECT_EQ(margins.right, c.margins.right);
        EXPECT_EQ(margins.top, c.margins.top);
    }
    // The frame lands where the last placement put it, bottom-left anchored.
    Step();
    FramePoint pos, size;
    FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 30);
    EXPECT_EQ(size.y, 50);
    g_handlers.erase(frame);
}

TEST_F(FrameApiTest, InputLimitsAndMeasuringWithoutMoving)
{
    uint32_t frame = Measured();
    FrameRect margins{0, 0, 100, 50};
    FrameMarginsParams params;
    // The measured 30 x 20 is bounded by these limits: the width is cut to 10 and the height
    // raised to 40.
    params.inputMask = FrameMarginsParams::WIDTH_AT_MOST | FrameMarginsParams::HEIGHT_AT_LEAST;
    params.width = 10;
    params.height = 40;
    // Width is consumed, so x becomes 5 + 10 = 15. Height is not, so y stays at the larger of 45
    // and 40.
    FramePoint occupied{5, 45};
    FrameMeasurePlace(frame,
                      FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_WIDTH,
                      &margins, &occupied, &params);
    EXPECT_EQ(params.outWidth, 10);
    EXPECT_EQ(params.outHeight, 40);
    EXPECT_EQ(occupied.x, 15); // consumed: added
    EXPECT_EQ(occupied.y, 45); // not consumed: the larger
    EXPECT_EQ(margins.left, 10);
    g_handlers.erase(frame);

    FrameRect m = {0, 0, 100, 50};
    // The statement runs in a child process, so the test goes on after it. Each axis needs a
    // placement flag of its own.
    EXPECT_DEATH(FramePlace(frame, FRAME_MARGINS_BOTTOM, &m),
                 "No horizontal placement flags were specified.");
    EXPECT_DEATH(FramePlace(frame, FRAME_MARGINS_LEFT, &m),
                 "No vertical placement flags were specified.");
}

TEST_F(FrameApiTest, InsetsNeverCrossTheOppositeEdge)
{
    FrameRect margins{0, 0, 100, 50};
    FramePoint occupied{0, 0};
    // The left moves to 70, but the bottom stops at the top, 50. The second call would put the
    // right at 30 and the top at -20; they stop at 70 and 50. Only the room really taken is added:
    // 70 + 30 = 100 across and 50 + 0 = 50 up.
    FrameMarginsInsetMeasure(70, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &margins, &occupied);
    FrameMarginsInsetMeasure(70, FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP, &margins, &occupied);
    EXPECT_EQ(margins.left, 70);
    EXPECT_EQ(margins.right, 70);
    EXPECT_EQ(margins.bottom, 50);
    EXPECT_EQ(margins.top, 50);
    EXPECT_EQ(occupied.x, 100);
    EXPECT_EQ(occupied.y, 50);
}
