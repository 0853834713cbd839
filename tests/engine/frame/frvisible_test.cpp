// The part of a frame that lies on the screen.
#include "tests/engine/frame/frtestutil.h"

// A frame past the screen's left or top edge is cut there; one inside keeps
// its rectangle.
TEST_F(FrameTest, VisibleRectIsCutAtTheScreen)
{
    const FramePoint screen = FrameGetScreenSize();
    const uint32_t left = CreateAt(0, -50, 20, 200, 100);
    const uint32_t corner = CreateAt(0, screen.x - 100, screen.y - 30, 200, 100);
    const uint32_t inside = CreateAt(0, 10, 10, 50, 40);
    Step();
    const FrameRect a = FrameGetVisibleRect(left);
    EXPECT_EQ(a.left, 0.0f);
    EXPECT_EQ(a.bottom, 20.0f);
    EXPECT_EQ(a.right, 150.0f);
    EXPECT_EQ(a.top, 120.0f);
    const FrameRect b = FrameGetVisibleRect(corner);
    EXPECT_EQ(b.right, screen.x);
    EXPECT_EQ(b.top, screen.y);
    EXPECT_EQ(b.left, screen.x - 100);
    const FrameRect c = FrameGetVisibleRect(inside);
    EXPECT_EQ(c.left, 10.0f);
    EXPECT_EQ(c.top, 50.0f);
}
