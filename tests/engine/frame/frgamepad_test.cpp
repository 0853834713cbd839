/*
 * Drives the gamepad through raw button events and checks three results: messages to listening
 * frames, keys produced through button maps, and movement of the gamepad focus. One frame holds
 * the keyboard focus and records every key message in m_trace, so an empty trace proves that a
 * button produced no key. Button maps, the indicator and the handlers outlive a single frame, so
 * setup and teardown clear them around each test.
 */
#include "engine/controls/ctlimage.h"
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <string>

using FrTest::g_handlers;

namespace {

const uint32_t BUTTON_A = 0, ENTER = 1, BACK = 2, FOCUS_MODE = 6, MOD_9 = 9, DOWN = 13, LEFT = 14,
               RIGHT = 16;

class FrameGamepadTest : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_keys = CreateAt(0, 900, 700, 10, 10);
        FrameSetFocus(m_keys);
        // The handler only records and still passes each message on to the base procedure, so the
        // frame behaves as usual.
        g_handlers[m_keys] = [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            if (hdr->msgId == FRAME_MSG_KEY_DOWN || hdr->msgId == FRAME_MSG_KEY_UP)
                m_trace += std::string(hdr->msgId == FRAME_MSG_KEY_DOWN ? "down" : "up") +
                           std::to_string(static_cast<FrameKeyRec*>(msg)->key) + ";";
            return FrameCallBaseProc(hdr, msg, out);
        };
        // An entry of 0 means that the button produces no key. Clearing the maps for no modifier
        // and for modifiers 9 and 10 gives each test a start without mapped keys.
        const uint32_t none[GAMEPAD_BUTTON_COUNT] = {};
        for (uint32_t modifier : {0u, 9u, 10u})
            FrameSetGamepadButtonMap(modifier, GAMEPAD_BUTTON_COUNT, none);
    }
    void TearDown() override
    {
        // The handler set up above captures this fixture, so it must be gone before the fixture is
        // destroyed.
        g_handlers.clear();
        FrameSetGamepadIndicator(nullptr, GrDims{0, 0}, GrPos{0, 0});
        FrameTest::TearDown();
        FrGamepadReset();
    }
    void Click(uint32_t button)
    {
        FrameOnGamepadButton(0, button, true);
        FrameOnGamepadButton(0, button, false);
    }
    // The frame is 20 by 20, so its centre lies 10 units right of and above the given point,
    // measured within the parent.
    uint32_t Focusable(float x, float y, uint32_t parent = 0)
    {
        const uint32_t id = CreateAt(parent, x, y, 20, 20);
        FrameSetGamepadFlags(id, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        return id;
    }

    uint32_t m_keys = 0;
    std::string m_trace;
};

} // namespace

TEST_F(FrameGamepadTest, ButtonsReachListenersAndActAsMappedKeys)
{
    const uint32_t listener = Create(0);
    FrameSetGamepadFlags(listener, FRAME_GAMEPAD_BUTTONS, 0);
    FrameGamepadPromote(listener);
    Click(BUTTON_A);
    EXPECT_EQ(FrTest::Count(listener, FRAME_MSG_GAMEPAD_FIRST + 2), 1u);
    EXPECT_EQ(FrTest::Count(listener, FRAME_MSG_GAMEPAD_LAST), 1u);
    EXPECT_EQ(m_trace, "") << "no map entry, no key";
    EXPECT_TRUE(FrameIsGamepadMode());

    uint32_t plain[GAMEPAD_BUTTON_COUNT] = {}, shifted[GAMEPAD_BUTTON_COUNT] = {};
    plain[BUTTON_A] = 50;
    shifted[BUTTON_A] = 60;
    FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, plain);
    FrameSetGamepadButtonMap(9, GAMEPAD_BUTTON_COUNT, shifted);
    Click(BUTTON_A);
    // Holding 9 selects its map; letting 9 go first still releases that key.
    FrameOnGamepadButton(0, MOD_9, true);
    FrameOnGamepadButton(0, BUTTON_A, true);
    FrameOnGamepadButton(0, MOD_9, false);
    FrameOnGamepadButton(0, BUTTON_A, false);
    // Button 9 adds nothing to the trace because its own entry is 0 in both maps. The last release
    // gives 60, not 50, although modifier 9 was already up: the key is fixed at the press.
    EXPECT_EQ(m_trace, "down50;up50;down60;up60;");

    // A mouse event leaves gamepad mode.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.5f, 0.5f, 0, 0});
    EXPECT_FALSE(FrameIsGamepadMode());
    FrameOnMouseLeave();
}

TEST_F(FrameGamepadTest, DirectionsMoveTheFocusByScoreAndProduceNoKeys)
{
    uint32_t map[GAMEPAD_BUTTON_COUNT] = {};
    // Without this entry an empty trace would prove nothing; with it, a RIGHT that was not
    // consumed would show up as key 77.
    map[RIGHT] = 77;
    FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, map);
    const uint32_t start = Focusable(100, 600);
    const uint32_t far = Focusable(400, 600);      // straight ahead, 300 away
    const uint32_t diagonal = Focusable(200, 700); // nearer, 45 degrees off
    const uint32_t behind = Focusable(0, 600);
    const uint32_t below = Focusable(100, 300);
    FrameSetGamepadIndicator(u"pad.tga", GrDims{32, 32}, GrPos{8, 0});
    Step();

    Click(FOCUS_MODE);
    EXPECT_EQ(FrameGetGamepadFocus(), behind) << "the focusable frame nearest the top-left";
    EXPECT_EQ(FrameGetMouseFocus(), behind);
    Click(RIGHT);
    EXPECT_EQ(FrameGetGamepadFocus(), start);
    // From start, far is 300 units away with no sideways offset, while diagonal is about 141 away
    // but 100 off the axis.
    Click(RIGHT);
    EXPECT_EQ(FrameGetGamepadFocus(), far) << "straight ahead beats near and diagonal";
    EXPECT_EQ(m_trace, "") << "focus mode consumes the direction, also on release";
    // LEFT should lead from far back to start, and DOWN from there to below, 300 units lower at
    // the same x. Only the end point is checked.
    Click(LEFT);
    Click(DOWN);
    EXPECT_EQ(FrameGetGamepadFocus(), below);
    EXPECT_EQ(FrTest::Count(below, FRAME_MSG_MOUSE_FOCUS), 1u);

    // The indicator's hot spot (8, 0) sits on the focus's centre (110, 310).
    uint32_t indicator = 0;
    // No call here returns the indicator's id, so the test looks for an image control among the
    // root's children.
    Frame* root = FrGetRoot();
    for (Frame* f = FrRelationGetRelative(root, FRAME_REL_FIRST_CHILD, nullptr); f;
         f = FrRelationGetRelative(root, FRAME_REL_NEXT_SIBLING, f)) {
        if (FrameHasClass(f->msg.m_frameId, CtlImgProc))
            indicator = f->msg.m_frameId;
    }
    ASSERT_NE(indicator, 0u);
    Step();
    EXPECT_TRUE(FrameIsShown(indicator));
    // The left edge is 110 - 8 = 102, and the width of 32 puts the right edge at 134. A hot spot y
    // of 0 leaves the top at 310.
    EXPECT_EQ(Rect(indicator).left, 102.0f);
    EXPECT_EQ(Rect(indicator).top, 310.0f);
    EXPECT_EQ(Rect(indicator).right, 134.0f);

    // Moving the mouse ends focus mode and hides the indicator.
    FrameOnMouseMove(FrameMouseEvent{0, 0, 0.9f, 0.1f, 0, 0});
    EXPECT_EQ(FrameGetGamepadFocus(), 0u);
    EXPECT_FALSE(FrameIsShown(indicator));
    FrameOnMouseLeave();
    (void)diagonal;
}

TEST_F(FrameGamepadTest, EnterGoesInsideAndBackClimbsOrEndsFocusMode)
{
    const uint32_t panel = Focusable(100, 100);
    // Focusable made the panel only 20 by 20, too small for the child placed at (10, 10) inside
    // it.
    FrameSetRect(panel, FramePoint{100, 100}, FramePoint{300, 300});
    const uint32_t inner = Focusable(10, 10, panel);
    const uint32_t plain = CreateAt(0, 500, 100, 100, 100);
    const uint32_t lone = Focusable(10, 10, plain);
    Step();

    FrameSetGamepadFocus(0);
    EXPECT_EQ(FrameGetGamepadFocus(), 0u) << "only in gamepad mode";
    // No button has been pressed in this test yet, so gamepad mode has to be switched on by hand.
    FrameSetGamepadMode(1);
    FrameSetGamepadFocus(panel);
    EXPECT_EQ(FrameGetGamepadFocus(), panel);
    Click(ENTER);
    EXPECT_EQ(FrameGetGamepadFocus(), inner);
    Click(BACK);
    EXPECT_EQ(FrameGetGamepadFocus(), panel) << "the navigation root has the flag";

    // plain lacks the focus flag, so the focus goes to its focusable child. For the same reason
    // BACK finds nothing to climb to, unlike with panel.
    FrameSetGamepadFocus(plain);
    EXPECT_EQ(FrameGetGamepadFocus(), lone);
    Click(BACK);
    EXPECT_EQ(FrameGetGamepadFocus(), 0u) << "no focusable ancestor: focus mode ends";

    // Destroying the focus ends focus mode too.
    FrameSetGamepadFocus(panel);
    FrameDestroy(panel);
    EXPECT_EQ(FrameGetGamepadFocus(), 0u);
}
