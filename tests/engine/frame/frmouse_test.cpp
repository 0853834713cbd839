#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <string>

using FrTest::g_handlers;

namespace {

// Messages of the mouse part as text.
const char* Kind(uint32_t msgId)
{
    switch (msgId) {
        case FRAME_MSG_BUTTON_DOWN:
            return "down";
        case FRAME_MSG_BUTTON_UP:
            return "up";
        case FRAME_MSG_WHEEL:
            return "wheel";
        case FRAME_MSG_DROP:
            return "drop";
        case FRAME_MSG_DRAG_END:
            return "end";
        case FRAME_MSG_KEY_DOWN:
            return "key";
        default:
            return nullptr;
    }
}

class FrameMouseTest : public FrameTest
{
  protected:
    void TearDown() override
    {
        FrameCancelDrag();
        FrameOnMouseLeave();
        for (uint32_t id : m_frames)
            g_handlers.erase(id);
        FrameTest::TearDown();
    }

    // A frame at (x, y) of size w x h whose mouse messages are written to
    // m_trace as "name:kind[over]"; `accept` makes it accept drops.
    uint32_t Mouse(const std::string& name, float x, float y, float w, float h, uint32_t parent = 0,
                   uint32_t styles = 0, bool accept = false)
    {
        uint32_t frame = CreateAt(parent, x, y, w, h, styles);
        m_frames.push_back(frame);
        g_handlers[frame] = [this, name, accept](const FrameMsgHdr* hdr, void* msg, void* out) {
            if (hdr->msgId == FRAME_MSG_DRAG_OVER && accept)
                *static_cast<FrameDragRec*>(msg)->result = 1;
            if (const char* kind = Kind(hdr->msgId)) {
                m_trace += name + ":" + kind;
                if (hdr->msgId == FRAME_MSG_BUTTON_UP)
                    m_trace += std::to_string(static_cast<FrameMouseRec*>(msg)->over);
                if (hdr->msgId == FRAME_MSG_DRAG_END)
                    m_trace += std::to_string(static_cast<FrameDragRec*>(msg)->resultValue);
                m_trace += ";";
            }
            return FrameCallBaseProc(hdr, msg, out);
        };
        return frame;
    }

    FrameMouseEvent At(float x, float y, int32_t button = 0, uint32_t held = 0)
    {
        const FramePoint screen = FrameGetScreenSize();
        return FrameMouseEvent{button, 0, x / screen.x, y / screen.y, held, 0};
    }
    void Press(float x, float y, int32_t button = 0, uint32_t held = 1)
    {
        FrameOnMouseMove(At(x, y, 0, held & ~(1u << button)));
        FrameOnMouseDown(At(x, y, button, held));
    }
    void Release(float x, float y, int32_t button = 0, uint32_t held = 0)
    {
        FrameOnMouseMove(At(x, y, 0, held | (1u << button)));
        FrameOnMouseUp(At(x, y, button, held));
    }
    std::string Take()
    {
        std::string t = m_trace;
        m_trace.clear();
        return t;
    }

    std::vector<uint32_t> m_frames;
    std::string m_trace;
};

} // namespace

TEST_F(FrameMouseTest, PressesHitTheTopFrameThatTakesThemAndReleasesFollowThePress)
{
    uint32_t below = Mouse("A", 0, 0, 200, 200);
    uint32_t above = Mouse("B", 100, 100, 200, 200);
    FrameSetMouseFlags(below, FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL, 0);
    Step();
    EXPECT_EQ(FrameHitTest(150.0f / FrameGetScreenSize().x, 150.0f / FrameGetScreenSize().y,
                           FRAME_MOUSE_LEFT, nullptr),
              above);

    // Left press on the overlap goes to the top frame; released elsewhere
    // it still comes back to it, with over 0.
    Press(150, 150);
    EXPECT_EQ(FrameGetMouseFocus(), above);
    Release(50, 50);
    EXPECT_EQ(Take(), "B:down;B:up0;");

    // The top frame takes no right presses: the one below gets it.
    Press(150, 150, 2, 0x4);
    Release(150, 150, 2);
    EXPECT_EQ(Take(), "A:down;A:up1;");

    // With the left button held, a right press goes to the frame holding it.
    Press(150, 150, 0, 0x1);
    FrameOnMouseDown(At(50, 50, 2, 0x5));
    FrameOnMouseUp(At(50, 50, 2, 0x1));
    FrameOnMouseUp(At(50, 50, 0, 0));
    EXPECT_EQ(Take(), "B:down;B:down;B:up0;B:up0;");

    // The wheel and the extra buttons.
    FrameOnMouseWheel(At(50, 50, 120));
    FrameRegisterHotkey(below, 110, FRAME_KEY_PRIORITY);
    FrameOnMouseDown(At(50, 50, 3, 0x8));
    FrameOnMouseUp(At(50, 50, 3, 0));
    EXPECT_EQ(Take(), "A:wheel;A:key;");
}

TEST_F(FrameMouseTest, NothingBelowAModalFrameIsHit)
{
    Mouse("U", 0, 0, 400, 400);
    uint32_t modal = Mouse("M", 300, 300, 50, 50, 0, FRAME_STYLE_MODAL);
    Mouse("T", 0, 0, 100, 100);
    Step();
    (void)modal;
    Press(50, 50);
    Release(50, 50);
    Press(200, 200); // under nothing but the frame below the modal one
    Release(200, 200);
    EXPECT_EQ(Take(), "T:down;T:up1;");
}

TEST_F(FrameMouseTest, APopupClosesOnAClickElsewhereOrEscape)
{
    uint32_t owner = Mouse("O", 0, 0, 100, 100);
    uint32_t popup = Mouse("P", 200, 200, 100, 100, owner, FRAME_STYLE_POPUP);
    Step();
    Press(250, 250);
    Release(250, 250);
    Press(50, 50); // its parent keeps it
    Release(50, 50);
    EXPECT_TRUE(FrameIsValid(popup));
    Press(500, 500);
    EXPECT_FALSE(FrameIsValid(popup));
    Release(500, 500);

    popup = Mouse("P", 200, 200, 100, 100, owner, FRAME_STYLE_POPUP);
    FrameOnKeyDown({9, 0, 0});
    EXPECT_FALSE(FrameIsValid(popup));
    FrameOnKeyUp({9, 0, 0});
}

TEST_F(FrameMouseTest, DragAndDropBetweenFrames)
{
    uint32_t source = Mouse("S", 0, 0, 100, 100);
    Mouse("T", 200, 0, 100, 100, 0, 0, true);
    Mouse("N", 400, 0, 100, 100);
    for (uint32_t id : m_frames)
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    Step();

    // Press, drag, release over an accepting target.
    int payload = 7;
    Press(50, 50);
    FrameDragBegin(source, 0, 0, 3, &payload, sizeof(payload));
    FrameOnMouseMove(At(250, 50, 0, 1));
    FrameOnMouseUp(At(250, 50, 0, 0));
    EXPECT_EQ(Take(), "S:down;T:drop;S:end1;S:up0;");

    // A target that does not accept gets no drop; the result is 0.
    Press(50, 50);
    FrameDragBegin(source, 0, 0, 3, nullptr, 0);
    FrameOnMouseMove(At(450, 50, 0, 1));
    FrameOnMouseUp(At(450, 50, 0, 0));
    EXPECT_EQ(Take(), "S:down;S:end0;S:up0;");

    // Click, move, click; a cancel ends the drag with 0 and no drop.
    FrameDragBegin(source, 0, FRAME_DRAG_DROP_ON_PRESS, 3, nullptr, 0);
    FrameOnMouseMove(At(250, 50));
    FrameOnMouseDown(At(250, 50, 0, 1));
    EXPECT_EQ(Take(), "T:drop;S:end1;");
    FrameOnMouseUp(At(250, 50, 0, 0));
    FrameDragBegin(source, 0, 0, 3, nullptr, 0);
    FrameCancelDrag();
    FrameDragBegin(source, 0, 0, 3, nullptr, 0);
    FrameOnKeyDown({9, 0, 0});
    FrameOnKeyUp({9, 0, 0});
    EXPECT_EQ(Take(), "S:end0;S:end0;");
}

TEST_F(FrameMouseTest, HidingTheFrameUnderAStillMouseMovesTheFocus)
{
    uint32_t below = Mouse("A", 0, 0, 200, 200);
    uint32_t above = Mouse("B", 0, 0, 100, 100);
    Step();
    FrameOnMouseMove(At(50, 50));
    EXPECT_EQ(FrameGetMouseFocus(), above);
    FrameShow(above, 0);
    Step();
    FrameMouseUpdate();
    EXPECT_EQ(FrameGetMouseFocus(), below);
}
