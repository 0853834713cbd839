/*
 * Drives a window's title bar, close button, corners and edges with simulated mouse input. The
 * fixture's handler answers the hit test with element numbers, and the tests then press, move and
 * release at screen positions chosen to land on them. Results are read from the logged messages,
 * the window's rectangle, its moving and sizing state, and the element changes the handler
 * collects. New positions show in the rectangle only after a Step. The last test uses the same
 * window for title and hotkey texts, which appear once their decoding is delivered.
 */
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using FrTest::g_handlers;

namespace {

// A window at (100, 100) of 200 x 150: a 20-unit title bar whose right end
// is the close button, 5-unit corners and a right edge.
class FrameNonClientTest : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Y grows upwards, so the window spans 100 to 300 across and 100 to 250 up, with the title
        // bar at 230 to 250.
        m_window = CreateAt(0, 100, 100, 200, 150);
        g_handlers[m_window] = [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            if (hdr->msgId == FRAME_MSG_HIT_FRAME) {
                auto* hit = static_cast<FrameHitRec*>(msg);
                // Only a point that already counts as client (1) is refined; a miss stays a miss.
                if (*hit->result == 1) {
                    const float x = hit->x, y = hit->y, w = hit->width, h = hit->height;
                    // Coordinates are relative to the window, and the areas overlap, so the
                    // smallest are tested first: a point in the top-right corner also satisfies
                    // the close button, edge and title bar tests. For example, screen (290, 240)
                    // is (190, 140) here, short of the corner at 195 but past 180 and 130, hence
                    // the close button, 2.
                    if (x < 5 && y >= h - 5)
                        *hit->result = 4;
                    else if (x >= w - 5 && y >= h - 5)
                        *hit->result = 5;
                    else if (y >= h - 20 && x >= w - 20)
                        *hit->result = 2;
                    else if (x >= w - 5)
                        *hit->result = 9;
                    else if (y >= h - 20)
                        *hit->result = 12;
                }
            }
            if (hdr->msgId == FRAME_MSG_NONCLIENT_ELEMENT) {
                const uint32_t* rec = static_cast<uint32_t*>(msg);
                m_elements.push_back({rec[0], rec[1], rec[2], rec[3]});
            }
            return FrameCallBaseProc(hdr, msg, out);
        };
        // Places the window, so that the first mouse event finds it.
        Step();
    }
    void TearDown() override
    {
        // Takes the pointer off the window with no button held, then out of the screen, so no
        // hover or capture carries over into the next test.
        FrameOnMouseMove(At(1000, 700, 0));
        FrameOnMouseLeave();
        // The handler holds a pointer to this fixture and must be gone before the fixture is.
        g_handlers.erase(m_window);
        FrameTest::TearDown();
    }
    // Mouse events carry positions as fractions of the screen, so units are divided by the current
    // screen size: on 1024 x 768, (512, 384) becomes (0.5, 0.5).
    FrameMouseEvent At(float x, float y, uint32_t held, int32_t button = 0)
    {
        const FramePoint screen = FrameGetScreenSize();
        return FrameMouseEvent{button, 0, x / screen.x, y / screen.y, held, 0};
    }
    // The move without a button comes first, so the element under the pointer is known when the
    // button goes down.
    void Press(float x, float y)
    {
        FrameOnMouseMove(At(x, y, 0));
        FrameOnMouseDown(At(x, y, 1));
    }
    void Move(float x, float y) { FrameOnMouseMove(At(x, y, 1)); }
    void Release(float x, float y)
    {
        FrameOnMouseMove(At(x, y, 1));
        FrameOnMouseUp(At(x, y, 0));
    }
    unsigned Got(uint32_t msgId) { return FrTest::Count(m_window, msgId); }

    uint32_t m_window = 0;
    std::vector<std::array<uint32_t, 4>> m_elements;
};

} // namespace

TEST_F(FrameNonClientTest, TheCloseButtonClosesOnlyWhenReleasedOverIt)
{
    Press(290, 240);
    Release(200, 150); // over the client area
    EXPECT_TRUE(FrameIsValid(m_window));
    EXPECT_EQ(Got(FRAME_MSG_CLOSE), 0u);

    Press(290, 240);
    Release(292, 242);
    EXPECT_FALSE(FrameIsValid(m_window)) << "closed through the close protocol";
    // The log is searched by frame id, so the count still works after the window is gone.
    EXPECT_EQ(FrTest::Count(m_window, FRAME_MSG_CLOSE), 1u);
}

TEST_F(FrameNonClientTest, TheTitleBarMovesTheWindowBeyondFourUnits)
{
    Press(150, 240);
    // Three units from the press point is within the tolerance, so neither a message nor a new
    // position may result.
    Move(153, 240);
    Step();
    EXPECT_EQ(Got(FRAME_MSG_NONCLIENT_MOVE), 0u);
    EXPECT_EQ(Rect(m_window).left, 100.0f);

    Move(160, 230);
    Step();
    EXPECT_EQ(Got(FRAME_MSG_NONCLIENT_MOVE), 1u);
    EXPECT_TRUE(FrameLookup(m_window)->state.Test(FRAME_STATE_NC_MOVING));
    // The whole distance from the press point counts, including the first four units: 100 + 10 =
    // 110, and the top goes from 250 to 240.
    EXPECT_EQ(Rect(m_window).left, 110.0f);
    EXPECT_EQ(Rect(m_window).top, 240.0f);
    EXPECT_EQ(Rect(m_window).right - Rect(m_window).left, 200.0f) << "the size stays";

    Release(160, 230);
    EXPECT_EQ(Got(FRAME_MSG_NONCLIENT_MOVE_END), 1u);
    EXPECT_FALSE(FrameLookup(m_window)->state.Test(FRAME_STATE_NC_MOVING));
}

TEST_F(FrameNonClientTest, ResizingFromTheTopLeftStopsAtTenUnitsAndKeepsTheOppositeCorner)
{
    // Window-relative (1, 148), which is the top-left corner, element 4.
    Press(101, 248);
    Move(400, 50); // far past the bottom-right corner
    Step();
    EXPECT_EQ(Got(FRAME_MSG_NONCLIENT_SIZE), 1u);
    EXPECT_TRUE(FrameLookup(m_window)->state.Test(FRAME_STATE_NC_SIZING));
    const FrameRect r = Rect(m_window);
    // The drag of 299 right and 198 down would leave 200 - 299 = -99 by 150 - 198 = -48. Both are
    // held at 10, and since right and bottom do not move, the left and top edges stop at 290 and
    // 110.
    EXPECT_EQ(r.right - r.left, 10.0f);
    EXPECT_EQ(r.top - r.bottom, 10.0f);
    EXPECT_EQ(r.right, 300.0f);
    EXPECT_EQ(r.bottom, 100.0f);
    Release(400, 50);
    EXPECT_EQ(Got(FRAME_MSG_NONCLIENT_SIZE_END), 1u);
    EXPECT_FALSE(FrameLookup(m_window)->state.Test(FRAME_STATE_NC_SIZING));
}

TEST_F(FrameNonClientTest, HoveringBetweenElementsReportsTheChangedElements)
{
    FrameOnMouseMove(At(297, 150, 0)); // right edge
    FrameOnMouseMove(At(297, 247, 0)); // top-right corner
    ASSERT_EQ(m_elements.size(), 2u);
    EXPECT_EQ(m_elements[0][3], 9u);
    // The second word has a bit for each element whose look changed, here the one left (9) and the
    // one entered (5). The last word is the element now under the pointer.
    const std::array<uint32_t, 4> expected{0, (1u << 9) | (1u << 5), 0, 5};
    EXPECT_EQ(m_elements[1], expected);
    // Seeded with 9 so that both results must have been written. No button is down, so the clicked
    // element is 0.
    uint32_t click = 9, track = 9;
    FrameGetNonClientElements(m_window, &click, &track);
    EXPECT_EQ(click, 0u);
    EXPECT_EQ(track, 5u);
}

TEST_F(FrameNonClientTest, TitlesShowOnceDecodedAndAgainAfterAFontSetChange)
{
    EXPECT_EQ(std::u16string(FrameGetTitleText(m_window)), u"") << "no record yet";
    FrameSetTitle(m_window, u"Inventory");
    FrameSetHotkeyText(m_window, u"I");
    EXPECT_EQ(std::u16string(FrameGetTitleText(m_window)), u"") << "not decoded yet";
    FrTextDeliverLiteral();
    EXPECT_EQ(std::u16string(FrameGetTitleText(m_window)), u"Inventory");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_window)), u"I");

    // The title loses its decoded text even though no new fonts are named, and needs another
    // delivery to show again.
    FrameSetFontSet(0, FRAME_FONTS_NO_CHANGE);
    EXPECT_EQ(std::u16string(FrameGetTitleText(m_window)), u"") << "decoded again";
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_window)), u"I") << "hotkeys keep theirs";
    FrTextDeliverLiteral();
    EXPECT_EQ(std::u16string(FrameGetTitleText(m_window)), u"Inventory");

    // A frame destroyed with its decode pending is never answered.
    const uint32_t other = Create(0);
    FrameSetTitle(other, u"Gone");
    FrameDestroy(other);
    // Nothing is compared here: the delivery just has to get through with the asking frame gone.
    FrTextDeliverLiteral();
}
