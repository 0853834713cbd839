#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The recording layer reports no hardware cursor, so the cursor is the
// software model: a 32-unit quad whose hot-spot pixel centre is its origin.
class FrameCursorTest : public FrameTest
{
  protected:
    void TearDown() override
    {
        FrameOnMouseLeave();
        FrameTest::TearDown();
    }
    void Hover(float x, float y)
    {
        const FramePoint screen = FrameGetScreenSize();
        FrameOnMouseMove(FrameMouseEvent{0, 0, x / screen.x, y / screen.y, 0, 0});
    }
    // The left and top edge of the cursor quad drawn now (relative to the
    // mouse), or NaN when no cursor is drawn.
    FramePoint Drawn()
    {
        GrRecord::ClearCommands();
        FrCursorDraw();
        for (const GrRecord::Command& c : GrRecord::Commands()) {
            if (c.kind != GrRecord::CMD_RENDER || c.models.size() != 1)
                continue;
            const GrRecord::ModelInfo* model = GrRecord::GetModelBySerial(c.models[0]);
            float left = 1e9f, top = -1e9f;
            for (const GrRecord::Vertex& v : model->vertices) {
                left = std::min(left, v.x);
                top = std::max(top, v.y);
            }
            return FramePoint{left, top};
        }
        return FramePoint{NAN, NAN};
    }
};

} // namespace

TEST_F(FrameCursorTest, TheFrameUnderTheMouseChoosesTheArt)
{
    const uint32_t own = CreateAt(0, 0, 0, 100, 100);
    const uint32_t plain = CreateAt(0, 200, 0, 100, 100);
    Step();
    FrameDefineSystemCursor(3, u"resize.tga", GrPos{8, 8});
    FrameSetCursorFile(own, u"hand.tga");
    Hover(50, 50);
    // The frame's art takes system art 0's hot spot: the arrow's tip.
    EXPECT_EQ(Drawn().x, -0.5f);
    EXPECT_EQ(Drawn().y, 0.5f);

    // A hot spot at (16, 16) centres the image on the mouse.
    FrameSetCursorArt(own, u"hand.tga", GrPos{16, 16});
    EXPECT_EQ(Drawn().x, -16.5f);
    EXPECT_EQ(Drawn().y, 16.5f);
    EXPECT_EQ(GrRecord::FileTextureCount(u"hand.tga"), 1u) << "one load per file";

    // A frame without art shows system art 0 whatever the default is.
    FrCursorSetDefault(3);
    Hover(250, 50);
    EXPECT_EQ(Drawn().x, -0.5f);
    // Where no frame has the mouse focus the default shows.
    FrameOnMouseLeave();
    EXPECT_EQ(Drawn().x, -8.5f);
    FrCursorSetDefault(0);

    // A new art of a frame without the mouse focus waits for the mouse.
    Hover(250, 50);
    FrameSetSystemCursor(own, 3);
    EXPECT_EQ(Drawn().x, -0.5f);
    Hover(50, 50);
    EXPECT_EQ(Drawn().x, -8.5f);
    FrameClearCursor(own);
    EXPECT_EQ(Drawn().x, -0.5f);
    (void)plain;
}

TEST_F(FrameCursorTest, HidingTwiceNeedsShowingTwice)
{
    Hover(500, 500);
    EXPECT_FALSE(std::isnan(Drawn().x));
    FrameShowCursor(0);
    FrameShowCursor(0);
    FrameShowCursor(1);
    EXPECT_TRUE(std::isnan(Drawn().x));
    FrameShowCursor(1);
    EXPECT_FALSE(std::isnan(Drawn().x));
}

TEST_F(FrameCursorTest, AMissingCursorFileShowsTheArrow)
{
    GrRecord::SetMissingFile(u"gone.tga", true);
    const uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    Step();
    FrameSetCursorArt(frame, u"gone.tga", GrPos{4, 4});
    Hover(50, 50);
    EXPECT_EQ(Drawn().x, -4.5f);
    GrRecord::SetMissingFile(u"gone.tga", false);
}

TEST_F(FrameCursorTest, TheDragFrameFollowsTheMouseAndEndsWithTheDrag)
{
    const uint32_t source = CreateAt(0, 0, 0, 100, 100);
    Step();
    Hover(50, 50);
    FrameDragBegin(source, 0, 0, 1, nullptr, 0);
    const uint32_t drag =
        FrameCreateDragFrame(0, FrTest::TestProc, nullptr, FramePoint{40, 30}, FramePoint{10, 10});
    Step();
    EXPECT_EQ(Rect(drag).left, 40.0f);
    EXPECT_EQ(Rect(drag).bottom, 40.0f);
    Hover(300, 200);
    Step();
    EXPECT_EQ(Rect(drag).left, 290.0f);
    EXPECT_EQ(FrameHitTest(300 / 1024.0f, 200 / 768.0f, FRAME_MOUSE_HOVER, nullptr), 0u)
        << "the drag frame is never hit";
    FrameCancelDrag();
    EXPECT_FALSE(FrameIsValid(drag));
}

TEST_F(FrameCursorTest, AHardwareCursorIsLoadedOnChangeAndHiddenByTheCounter)
{
    // Start again on a device that reports a hardware cursor.
    FrRootDestroy();
    FrMsgRecycleIds();
    const unsigned mode = GR_MODE_WINDOWED;
    GrDeviceSetMode(nullptr, mode);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_CAPS, 0x40);
    FrRootCreate();
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
    Step();

    const uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    const uint32_t other = CreateAt(0, 200, 0, 100, 100);
    Step();
    FrCursorUpdate();
    const unsigned sets = GrRecord::Cursor().sets;
    EXPECT_TRUE(GrRecord::Cursor().shown);
    EXPECT_TRUE(std::isnan(Drawn().x)) << "no software cursor";

    FrameSetCursorArt(frame, u"hand.tga", GrPos{3, 4});
    FrCursorUpdate();
    EXPECT_EQ(GrRecord::Cursor().sets, sets + 1);
    EXPECT_EQ(GrRecord::Cursor().hotSpot.x, 3u);
    FrCursorUpdate();
    EXPECT_EQ(GrRecord::Cursor().sets, sets + 1) << "loaded once per change";

    FrameShowCursor(0);
    EXPECT_FALSE(GrRecord::Cursor().shown);
    FrameShowCursor(1);
    FrCursorUpdate();
    EXPECT_TRUE(GrRecord::Cursor().shown);
    EXPECT_EQ(GrRecord::Cursor().hotSpot.x, 3u);

    Hover(250, 50);
    FrCursorUpdate();
    EXPECT_EQ(GrRecord::Cursor().hotSpot.x, 0u) << "the arrow over a frame without art";
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_CAPS, 0);
    GrDeviceSetMode(nullptr, GR_MODE_NONE);
    (void)other;
}
