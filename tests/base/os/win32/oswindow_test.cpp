/*
 * Drives real window objects through SDL's dummy video driver, so no display is needed. Tests push
 * SDL events, pump the queue and look at what a recording subclass received. Text functions work
 * while a window is painting, so those checks sit in a callback that Redraw triggers. Windows
 * share one table, which the last of them frees, and the order of creating and closing them
 * therefore matters.
 */
#include "base/os/win32/oswindow.h"
#include "base/os/win32/oswndtext.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records what the base class delivers: counts of idle and paint calls, the last paint width and a
// copy of each message. A test sets m_onPaint to run its own code inside a paint.
class CTestWindow : public OsWindow
{
  public:
    CTestWindow(const char* title, unsigned w, unsigned h, bool sysMenu = true)
        : OsWindow(title, w, h, sysMenu)
    {
    }
    void Idle() override { ++m_idle; }
    void Message(const OsMsg* msg) override { m_msgs.push_back(*msg); }
    void Paint(uint8_t* pixels, unsigned width) override
    {
        ++m_paints;
        m_paintWidth = width;
        if (m_onPaint)
            m_onPaint(pixels);
    }

    int m_idle = 0;
    int m_paints = 0;
    unsigned m_paintWidth = 0;
    std::vector<OsMsg> m_msgs;
    std::function<void(uint8_t*)> m_onPaint;
};

class OsWindowTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }

    // Pumps while something waits and stops before pumping an empty queue, which would run Idle
    // and disturb the counts.
    static void PumpAll()
    {
        while (OsWndPeekMessageWaiting())
            OsWindowPumpMessages(0);
    }
    static bool OsWndPeekMessageWaiting()
    {
        OsWndMsg msg;
        // Passing false leaves the message in the queue for the pump to deliver.
        return OsWndPeekMessage(&msg, false);
    }
};

const uint8_t RED[3] = {255, 0, 0};

} // namespace

TEST_F(OsWindowTest, SizesRoundUpAndIdleRunsWhenNothingWaits)
{
    EXPECT_EQ(OsWindowPumpMessages(0), 0); // no window
    CTestWindow a("a", 301, 199);
    CTestWindow b("b", 64, 64);
    ASSERT_NE(a.GetWindow(), 0u) << SDL_GetError();
    // Sizes go up to the next multiple of 4: 301 becomes 304 and 199 becomes 200. The text test
    // below relies on a width of 100 staying as it is.
    EXPECT_EQ(a.GetWidth(), 304u);
    EXPECT_EQ(a.GetHeight(), 200u);
    // The window created last is the current one.
    EXPECT_EQ(OsWindowGetCurrent(), b.GetWindow());
    PumpAll();
    // Each window hears its client size first, as after a resize.
    ASSERT_FALSE(a.m_msgs.empty());
    EXPECT_EQ(a.m_msgs[0].kind, OS_MSG_SIZE);
    EXPECT_EQ(a.m_msgs[0].x, int32_t(a.GetWidth()));
    EXPECT_EQ(a.m_msgs[0].y, int32_t(a.GetHeight()));
    a.m_msgs.clear();
    b.m_msgs.clear();
    // Drops what creation caused, so the checks below see the effect of a single pump.
    a.m_idle = b.m_idle = 0;
    EXPECT_EQ(OsWindowPumpMessages(0), 1);
    EXPECT_EQ(a.m_idle, 1);
    EXPECT_EQ(b.m_idle, 1);

    a.Redraw();
    EXPECT_EQ(a.m_paintWidth, 304u);

    // Messages reach their own window as input records.
    SdlPushKey(a.GetWindow(), SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    SdlPushButton(b.GetWindow(), SDL_BUTTON_LEFT, true, 7, 8);
    SdlPushButton(b.GetWindow(), SDL_BUTTON_LEFT, false, 7, 8);
    PumpAll();
    // Exactly one message shows that the clicks meant for b did not reach a.
    ASSERT_EQ(a.m_msgs.size(), 1u);
    EXPECT_EQ(a.m_msgs[0].kind, OS_MSG_KEY_DOWN);
    EXPECT_EQ(a.m_msgs[0].value, 9);
    ASSERT_EQ(b.m_msgs.size(), 2u);
    EXPECT_EQ(b.m_msgs[0].kind, OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(b.m_msgs[0].x, 7);

    // A close request destroys a window with a system menu.
    SdlPushWindowEvent(b.GetWindow(), SDL_WINDOWEVENT_CLOSE);
    PumpAll();
    // The object outlives its window: the handle becomes 0, and Close reports that nothing was
    // left to close.
    EXPECT_EQ(b.GetWindow(), 0u);
    EXPECT_FALSE(b.Close());
    // Window a is still open, but it does not become current when b goes.
    EXPECT_EQ(OsWindowGetCurrent(), 0u);
    EXPECT_TRUE(a.Close());
    EXPECT_EQ(OsWindowPumpMessages(0), 0);
}

TEST_F(OsWindowTest, WithoutASystemMenuTheUserCannotClose)
{
    CTestWindow w("w", 32, 32, false);
    ASSERT_NE(w.GetWindow(), 0u);
    SdlPushWindowEvent(w.GetWindow(), SDL_WINDOWEVENT_CLOSE);
    PumpAll();
    EXPECT_NE(w.GetWindow(), 0u);
}

TEST_F(OsWindowTest, APaintInsideAPaintDrawsNothing)
{
    CTestWindow w("w", 40, 40);
    w.m_onPaint = [&w](uint8_t*) { w.Redraw(); };
    w.Redraw();
    // The inner Redraw returns without calling Paint again, otherwise the callback would recurse
    // without end.
    EXPECT_EQ(w.m_paints, 1);
}

TEST_F(OsWindowTest, TextIsDrawnClippedAndOnlyWhilePainting)
{
    CTestWindow w("w", 100, 40);
    const unsigned font = w.AddFont(-14, false, false);
    // A negative size asks for that height in pixels, so -14 gives 14.
    EXPECT_EQ(w.GetFontHeight(font), 14u);
    EXPECT_EQ(w.MeasureText(font, "abc"), 0u); // not painting
    const char* next = nullptr;
    w.DrawText(font, RED, {0, 0, 100, 40}, 0, "abc", &next);
    // Outside a paint no text is consumed, so the rest is the whole string.
    EXPECT_STREQ(next, "abc");

    std::vector<uint8_t> image;
    w.m_onPaint = [&](uint8_t* pixels) {
        EXPECT_GT(w.MeasureText(font, "abc"), 10u);
        const char* rest = nullptr;
        // The rectangle gives left, top, right and bottom, with the last two exclusive. Six wide
        // letters overrun its 20 pixels and are clipped, and the rest begins after the line feed.
        w.DrawText(font, RED, {10, 5, 30, 25}, 0, "WWWWWW\nsecond", &rest);
        EXPECT_STREQ(rest, "second");
        w.DrawText(font + 1, RED, {0, 0, 100, 40}, 0, "x", nullptr); // bad font: nothing
        // Copied so that the pixels can be examined once the paint is over.
        image.assign(pixels, pixels + 100 * 40 * 3);
    };
    w.Redraw();
    ASSERT_EQ(image.size(), 100u * 40 * 3);
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = &image[(y * 100 + x) * 3];
            // Bytes are stored blue, green, red, so red text has a high third byte. The grey face
            // has equal channels, and the margin of 40 leaves out faint edge pixels.
            const bool ink = p[2] > p[0] + 40; // red over the grey face
            if (!ink)
                continue;
            if (x >= 10 && x < 30 && y >= 5 && y < 25)
                ++inside;
            else
                ++outside;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(image[0], 0xf0); // the face colour elsewhere
}

TEST_F(OsWindowTest, WrappingBreaksAfterTheLastSpaceOrKeepsOneMoreCharacter)
{
    CTestWindow w("w", 200, 40);
    const unsigned font = w.AddFont(-12, true, true);
    w.m_onPaint = [&](uint8_t*) {
        const char* text = "hello world again";
        // Wide enough for "hello wo" only.
        const int width = int(w.MeasureText(font, "hello wo"));
        const char* next = nullptr;
        w.DrawText(font, RED, {0, 0, width, 20}, OS_TEXT_WRAP, text, &next);
        // The w and o would fit, but the line goes back to the space and the whole word moves on.
        EXPECT_STREQ(next, "world again");

        const char* word = "abcdefghij";
        const int three = int(w.MeasureText(font, "abc"));
        w.DrawText(font, RED, {0, 0, three, 20}, OS_TEXT_WRAP, word, &next);
        // With no space to break at, the line takes "abcd", one character more than fits. A
        // rectangle too narrow for any character therefore still makes progress.
        EXPECT_STREQ(next, "efghij");

        // Everything fits: the line runs to its end and the line feed.
        w.DrawText(font, RED, {0, 0, 200, 20}, OS_TEXT_WRAP | OS_TEXT_CENTER, "a b\nc", &next);
        EXPECT_STREQ(next, "c");
    };
    // The callback and its checks run here, not where they are assigned.
    w.Redraw();
}

TEST_F(OsWindowTest, TheLastWindowFreesTheTableAndANewOneWorks)
{
    {
        CTestWindow a("a", 16, 16);
        a.AddFont(-10, false, false);
    }
    CTestWindow b("b", 16, 16);
    ASSERT_NE(b.GetWindow(), 0u);
    EXPECT_EQ(b.AddFont(-10, false, false), 0u); // a fresh record: no fonts left over
}

TEST_F(OsWindowTest, WindowTextRoundTrips)
{
    CTestWindow w("first", 16, 16);
    ASSERT_TRUE(OsSetWindowText(w.GetWindow(), u"Embervale \u00e9\U0001F600"));
    char16_t title[32];
    // Ten characters up to the space, one for the accented letter and two for the surrogate pair
    // make 13.
    EXPECT_EQ(OsGetWindowText(w.GetWindow(), title, 32), 13u);
    EXPECT_EQ(std::u16string(title), u"Embervale \u00e9\U0001F600");
    // Thirteen units leave 12 for text, which would split the pair, so the title ends after 11.
    EXPECT_EQ(OsGetWindowText(w.GetWindow(), title, 13), 11u); // not half a pair
    EXPECT_EQ(std::u16string(title), u"Embervale \u00e9");
    // Handle 0 gives length 0 and still empties the buffer, which held the earlier title.
    EXPECT_EQ(OsGetWindowText(0, title, 32), 0u);
    EXPECT_EQ(title[0], 0);
    EXPECT_FALSE(OsSetWindowText(0, u"x"));
}
