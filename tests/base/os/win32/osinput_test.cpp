/*
 * Drives the input layer from end to end: synthetic SDL events are pushed at a window on SDL's
 * dummy driver, OsInputPumpMessages takes them in, and OsInputGetNextMsg hands them back as OsMsg
 * records whose order and fields are checked. The fixture's tests share one window, and the
 * waiting input is drained before and after each test so that exact record counts hold. The last
 * test needs no window: it hands made-up window messages straight to OsInputTranslate.
 */
#include "base/os/win32/osgamewnd.h"
#include "base/os/win32/osinput.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OsInputTest : public testing::Test
{
  protected:
    // Runs once, before the first SetUp, because the driver has to be chosen before a window is
    // created.
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }

    void SetUp() override
    {
        // The window outlives a test, so it is made again only if it is gone, as after the test
        // that closes it.
        if (!OsWndExists(s_window))
            s_window = OsGameWindowCreate("input test", 640, 480, 0);
        ASSERT_NE(s_window, 0u) << SDL_GetError();
        Read(); // whatever creating the window produced
        // A cursor capture left over from an earlier test would turn positions into offsets.
        OsInputReleaseCursor();
    }

    void TearDown() override
    {
        // No button stays held into the next test.
        SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_FOCUS_LOST);
        Read();
    }

    // Pumps every waiting message, then reads every translated record.
    static std::vector<OsMsg> Read(int* quitOut = nullptr)
    {
        int quit = 0;
        // Stops when nothing is left to pump or when quit is raised; records already translated
        // are still read below.
        while (OsInputPumpMessages(&quit) && !quit) {
        }
        if (quitOut)
            *quitOut = quit;
        std::vector<OsMsg> out;
        OsMsg msg = {};
        while (OsInputGetNextMsg(&msg)) {
            out.push_back(msg);
            // Cleared so that a field the next record leaves alone cannot show the value of the
            // one before.
            msg = OsMsg{};
        }
        return out;
    }

    static std::vector<OsMsg> OfKind(const std::vector<OsMsg>& msgs, int32_t kind)
    {
        std::vector<OsMsg> out;
        for (const OsMsg& m : msgs) {
            if (m.kind == kind)
                out.push_back(m);
        }
        return out;
    }

    static OsWndId s_window;
};

OsWndId OsInputTest::s_window;

} // namespace

TEST_F(OsInputTest, KeyPositionsGiveTheUnitedStatesCodesWhateverTheLayout)
{
    // The scancode alone must decide the code: the Q position gives 81 whether the layout calls it
    // 'a' or 'q'. Left and right Control, Alt and both Enter keys have separate codes, while Pause
    // and the left GUI key share 116.
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode sym; // what the user's layout calls the key
        int32_t code;
    } cases[] = {
        {SDL_SCANCODE_A, 'q', 65}, // French layout: Q at the A position
        {SDL_SCANCODE_Q, 'a', 81}, // French layout: A at the Q position
        {SDL_SCANCODE_Q, 'q', 81}, // United States layout
        {SDL_SCANCODE_Y, 'z', 89}, // German layout
        {SDL_SCANCODE_0, '0', 48},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 115},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 1},
        {SDL_SCANCODE_RALT, SDLK_RALT, 114},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 105},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 20},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 93},
        {SDL_SCANCODE_SLASH, '/', 15},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 2},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 19},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 92},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, 96},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 100},
        {SDL_SCANCODE_UP, SDLK_UP, 31},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 11},
        {SDL_SCANCODE_F12, SDLK_F12, 43},
        {SDL_SCANCODE_GRAVE, '`', 17},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 16},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 116},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, 116},
    };
    for (const Case& c : cases) {
        SdlPushKey(s_window, c.scancode, c.sym, true);
        SdlPushKey(s_window, c.scancode, c.sym, false);
        const std::vector<OsMsg> msgs = Read();
        // One press and one release, so exactly two records; the assertion also guards the
        // indexing below.
        ASSERT_EQ(msgs.size(), 2u) << c.scancode;
        EXPECT_EQ(msgs[0].kind, OS_MSG_KEY_DOWN);
        EXPECT_EQ(msgs[0].value, c.code) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(msgs[0].flag, 0);
        EXPECT_EQ(msgs[1].kind, OS_MSG_KEY_UP);
        EXPECT_EQ(msgs[1].value, c.code);
    }
}

TEST_F(OsInputTest, RepeatsAreFlaggedAndAltEnterAndAltF4SendOnlyTheirRelease)
{
    SdlPushKey(s_window, SDL_SCANCODE_W, 'w', true);
    SdlPushKey(s_window, SDL_SCANCODE_W, 'w', true, true);
    SdlPushKey(s_window, SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT);
    SdlPushKey(s_window, SDL_SCANCODE_RETURN, SDLK_RETURN, false, false, KMOD_LALT);
    SdlPushKey(s_window, SDL_SCANCODE_F4, SDLK_F4, true, false, KMOD_RALT);
    SdlPushKey(s_window, SDL_SCANCODE_F4, SDLK_F4, false, false, KMOD_RALT);
    // With Control as well (AltGr), Enter is an ordinary key.
    SdlPushKey(s_window, SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT | KMOD_LCTRL);
    const std::vector<OsMsg> msgs = Read();
    // Seven events give five records: W down, W repeated, Enter up (20), F4 up (35) and, with
    // Control held too, Enter down. The two Alt presses leave no key record, but their releases
    // do.
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].kind, OS_MSG_KEY_DOWN);
    EXPECT_EQ(msgs[0].flag, 0);
    EXPECT_EQ(msgs[1].kind, OS_MSG_KEY_DOWN);
    EXPECT_EQ(msgs[1].flag, OS_MSG_FLAG_REPEAT);
    EXPECT_EQ(msgs[2].kind, OS_MSG_KEY_UP);
    EXPECT_EQ(msgs[2].value, 20);
    EXPECT_EQ(msgs[3].kind, OS_MSG_KEY_UP);
    EXPECT_EQ(msgs[3].value, 35);
    EXPECT_EQ(msgs[4].kind, OS_MSG_KEY_DOWN);
    EXPECT_EQ(msgs[4].value, 20);
}

TEST_F(OsInputTest, TextBecomesCharactersWithoutControlCharacters)
{
    // Tab, Enter, Backspace and Escape come only as keys.
    SdlPushText(s_window, "a\t\r\x08\x1b\x7f"
                          "b\xe2\x82\xac\xf0\x9f\x98\x80");
    const std::vector<OsMsg> msgs = Read();
    // The five control characters vanish. Of the rest, 'a' and 'b' give one record each, the
    // three-byte U+20AC gives one, and the four-byte U+1F600 gives its two UTF-16 surrogates,
    // 0xd83d and 0xde00. The literal is split before 'b' because the compiler would otherwise read
    // that letter as another digit of \x7f.
    ASSERT_EQ(msgs.size(), 5u);
    const int32_t expected[] = {'a', 'b', 0x20ac, 0xd83d, 0xde00};
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].kind, OS_MSG_CHAR);
        EXPECT_EQ(msgs[i].value, expected[i]);
    }
}

TEST_F(OsInputTest, ButtonsKeepTheCaptureUntilTheLastRelease)
{
    SdlPushButton(s_window, SDL_BUTTON_LEFT, true, 10, 20);
    SdlPushButton(s_window, SDL_BUTTON_RIGHT, true, 11, 21);
    SdlPushButton(s_window, SDL_BUTTON_LEFT, false, 12, 22);
    std::vector<OsMsg> msgs = Read();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].kind, OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(msgs[0].value, 0);
    EXPECT_EQ(msgs[0].x, 10);
    EXPECT_EQ(msgs[0].y, 20);
    // Buttons are numbered left 0, middle 1, right 2 and X2 4 across these tests.
    EXPECT_EQ(msgs[1].value, 2);
    EXPECT_EQ(msgs[2].kind, OS_MSG_BUTTON_UP);
    // The right button is still down, so releasing the left one must not give up the capture.
    EXPECT_EQ(OsWndGetCapture(), s_window);

    SdlPushButton(s_window, SDL_BUTTON_RIGHT, false, 13, 23);
    msgs = Read();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].kind, OS_MSG_BUTTON_UP);
    EXPECT_EQ(OsWndGetCapture(), 0u);

    // Losing the focus after the last release reports no capture loss.
    SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(OfKind(Read(), OS_MSG_CAPTURE_LOST).empty());
}

TEST_F(OsInputTest, FocusLossWithAButtonHeldLosesTheCapture)
{
    // The button is deliberately never released; the focus loss has to end the capture instead.
    SdlPushButton(s_window, SDL_BUTTON_X2, true, 5, 5);
    SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_FOCUS_LOST);
    const std::vector<OsMsg> msgs = Read();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].kind, OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(msgs[0].value, 4);
    EXPECT_EQ(msgs[1].kind, OS_MSG_CAPTURE_LOST);
    // The order of the records after the capture loss is left open, so they are picked by kind. An
    // activate value of 0 means the window became inactive.
    EXPECT_EQ(OfKind(msgs, OS_MSG_KILL_FOCUS).size(), 1u);
    ASSERT_EQ(OfKind(msgs, OS_MSG_ACTIVATE).size(), 1u);
    EXPECT_EQ(OfKind(msgs, OS_MSG_ACTIVATE)[0].value, 0);
}

TEST_F(OsInputTest, DoubleClicksWheelAndLeave)
{
    // The leave report depends on an earlier move, so this motion is what lets the first leave
    // below through.
    SdlPushMotion(s_window, 3, 4);
    SdlPushButton(s_window, SDL_BUTTON_MIDDLE, true, 3, 4, 1);
    SdlPushButton(s_window, SDL_BUTTON_MIDDLE, false, 3, 4, 1);
    SdlPushButton(s_window, SDL_BUTTON_MIDDLE, true, 3, 4, 2);
    SdlPushButton(s_window, SDL_BUTTON_MIDDLE, false, 3, 4, 2);
    SdlPushWheel(s_window, -1.0f, 30, 40);
    SdlPushWheel(s_window, 0.5f, 31, 41);
    SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_LEAVE);
    SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_LEAVE); // no move since: nothing
    const std::vector<OsMsg> msgs = Read();
    // Nine events give eight records, since the second leave is dropped.
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_EQ(msgs[0].kind, OS_MSG_MOUSE_MOVE);
    EXPECT_EQ(msgs[1].flag, 0);
    EXPECT_EQ(msgs[3].kind, OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(msgs[3].value, 1);
    // This is the second press, sent with a click count of 2; the first press, with a count of 1,
    // has flag 0.
    EXPECT_EQ(msgs[3].flag, 1);
    EXPECT_EQ(msgs[5].kind, OS_MSG_WHEEL);
    // A wheel step counts 120 units: -1.0 gives -120, and the half step below gives 60.
    EXPECT_EQ(msgs[5].value, -120);
    EXPECT_EQ(msgs[5].x, 30);
    EXPECT_EQ(msgs[5].y, 40);
    EXPECT_EQ(msgs[6].value, 60);
    EXPECT_EQ(msgs[7].kind, OS_MSG_MOUSE_LEAVE);
    EXPECT_EQ(msgs[7].x, 0);
    EXPECT_EQ(msgs[7].data, nullptr);
}

TEST_F(OsInputTest, CapturedCursorReportsMotionFromTheParkingPoint)
{
    // TearDown takes the focus away after each test, so it is given back before the cursor is
    // captured.
    SdlPushWindowEvent(s_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    Read();
    ASSERT_EQ(OsInputCaptureCursor(), 1);
    // Capturing again while captured also reports success.
    EXPECT_EQ(OsInputCaptureCursor(), 1);
    Read(); // the cursor arriving at the parking point
    SdlPushMotion(s_window, 330, 235);
    SdlPushMotion(s_window, 320, 240); // back at the parking point: no motion
    SdlPushMotion(s_window, 300, 250);
    std::vector<OsMsg> msgs = OfKind(Read(), OS_MSG_MOUSE_MOVE);
    // The parking point is (320, 240), the middle of the 640 by 480 window. The move to (330, 235)
    // reads as (10, -5) and the one to (300, 250) as (-20, 10); the move onto the point itself
    // gives nothing.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].x, 10);
    EXPECT_EQ(msgs[0].y, -5);
    EXPECT_EQ(msgs[1].x, -20);
    EXPECT_EQ(msgs[1].y, 10);

    OsInputReleaseCursor();
    Read();
    // The same position as before, but without the capture it is reported as it stands and not as
    // an offset.
    SdlPushMotion(s_window, 300, 250);
    msgs = Read();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].x, 300);
    EXPECT_EQ(msgs[0].y, 250);
}

TEST_F(OsInputTest, AnUnreadCloseDestroysTheWindowOnceItIsTwoFramesOld)
{
    const OsWndId window = s_window;
    SdlPushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    SdlPushText(window, "x");
    int quit = 0;
    // Pumped but not read on purpose: the close has to stay in the queue and grow old.
    while (OsInputPumpMessages(&quit)) {
    }
    OsInputSwapBuffers(window); // the frame the close arrived in
    OsInputSwapBuffers(window);
    // Two swaps make the close one frame old, which is still young enough to be read; the third
    // swap makes it two frames old and destroys the window.
    EXPECT_TRUE(OsWndExists(window));
    OsInputSwapBuffers(window);
    EXPECT_FALSE(OsWndExists(window));
    // Destroying the game window ends the message loop.
    Read(&quit);
    // s_window still holds the dead id here; the next SetUp sees that through OsWndExists and
    // makes a new window.
    EXPECT_EQ(quit, 1);
}

TEST_F(OsInputTest, SwappingKeepsTheInputOfTheLastTwoFrames)
{
    int quit = 0;
    for (const char* text : {"a", "b", "c"}) {
        SdlPushText(s_window, text);
        // Nothing is read between the frames, so the swaps alone decide what is kept.
        while (OsInputPumpMessages(&quit)) {
        }
        OsInputSwapBuffers(s_window);
    }
    const std::vector<OsMsg> msgs = Read();
    // Each letter belongs to its own frame. The third swap drops 'a', now two frames old, and
    // leaves 'b' and 'c' in order.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].value, 'b');
    EXPECT_EQ(msgs[1].value, 'c');
}

TEST_F(OsInputTest, LookUpGivesTheLayoutsCharacterAtAPosition)
{
    // The dummy driver has the United States layout.
    EXPECT_EQ(OsInputLookupKey(81), u'Q');
    EXPECT_EQ(OsInputLookupKey(48), u'0');
    EXPECT_EQ(OsInputLookupKey(15), u'/');
    EXPECT_EQ(OsInputLookupKey(44), 0); // never produced
    // 116 is the code that several positions share in the key table above, so no single character
    // can belong to it.
    EXPECT_EQ(OsInputLookupKey(116), 0);
}

TEST(OsInputTranslate, DeviceAndApplicationMessages)
{
    // In the expected fields, -1 means that the translation leaves the field alone. The move to
    // (-10, 20) checks that the sign survives packing into lParam. The activate case has only bits
    // above the low word set and must still read as inactive. An IME character below the space,
    // 0x1f, gives no record.
    struct Case
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        int produced;
        int32_t kind, x, y, value;
    } cases[] = {
        {OS_WM_SIZE, 0, OsWndMakePoint(800, 600), 1, OS_MSG_SIZE, 800, 600, -1},
        {OS_WM_MOVE, 0, OsWndMakePoint(-10, 20), 1, OS_MSG_MOVE, -10, 20, -1},
        {OS_WM_DEVICECHANGE, 0x8000, 0, 1, OS_MSG_DEVICE_CHANGE, -1, -1, 1},
        {OS_WM_DEVICECHANGE, 0x8004, 0, 1, OS_MSG_DEVICE_CHANGE, -1, -1, 0},
        {OS_WM_DEVICECHANGE, 0x0007, 0, 0, 0, 0, 0, 0},
        {OS_WM_DEVICE_LOST, 0, 0, 1, OS_MSG_DEVICE_LOST, -1, -1, -1},
        {OS_WM_DEVICE_RESET, 0, 0, 1, OS_MSG_DEVICE_RESET, -1, -1, -1},
        {OS_WM_IME_CHAR, 0x4e2d, 0, 1, OS_MSG_IME_CHAR, -1, -1, 0x4e2d},
        {OS_WM_IME_CHAR, 0x1f, 0, 0, 0, 0, 0, 0},
        {OS_WM_ACTIVATE, 0x10000, 0, 1, OS_MSG_ACTIVATE, -1, -1, 0},
        {OS_WM_ACTIVATEAPP, 1, 0, 1, OS_MSG_ACTIVATE_APP, -1, -1, 1},
        {OS_WM_TIMER, 1, 0, 1, OS_MSG_TIMER, -1, -1, -1},
        {OS_WM_PAINT, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const OsWndMsg record = {0, c.message, c.wParam, c.lParam, nullptr};
        // Filled with -1 so that a field written by mistake shows up in the comparison.
        OsMsg msg = {-1, -1, -1, -1, -1, nullptr};
        ASSERT_EQ(OsInputTranslate(&record, &msg), c.produced) << std::hex << c.message;
        // When nothing is produced, the record's contents are not specified here and are not
        // compared.
        if (!c.produced)
            continue;
        EXPECT_EQ(msg.kind, c.kind);
        EXPECT_EQ(msg.x, c.x);
        EXPECT_EQ(msg.y, c.y);
        EXPECT_EQ(msg.value, c.value);
    }
}
