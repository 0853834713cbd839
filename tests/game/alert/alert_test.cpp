// The software-drawn window kit: surface operations and controls checked
// pixel by pixel on a memory surface, text drawn through a window's paint,
// and the kit's input rules (pressing, focus, hot tracking).
#include "game/alert/alert.h"
#include "game/alert/alertbox.h"
#include "game/alert/alertctl.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/install/ininstall.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/osinput.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// A memory surface filled with one grey.
struct MemSurface
{
    MemSurface(unsigned w, unsigned h, uint8_t grey) : pixels(size_t(w) * h * 3, grey)
    {
        surface = {pixels.data(), w, h, w};
    }
    // 0x00RRGGBB of a pixel.
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * surface.stride + unsigned(x)) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::vector<uint8_t> pixels;
    KitSurface surface;
};

uint32_t Grey(uint8_t v)
{
    return uint32_t(v) << 16 | uint32_t(v) << 8 | v;
}

// Records commands; paints into a copy the test can read.
class CTestWindow : public KitWindow
{
  public:
    CTestWindow(unsigned w = 200, unsigned h = 100) : KitWindow("kit test", w, h, 0) {}
    void Command(unsigned id) override { m_commands.push_back(id); }
    void Paint(uint8_t* pixels, unsigned width) override
    {
        KitWindow::Paint(pixels, width);
        m_painted.assign(pixels, pixels + size_t(width) * GetHeight() * 3);
        m_paintWidth = width;
    }
    uint32_t PaintedAt(int x, int y) const
    {
        const uint8_t* p = &m_painted[(size_t(y) * m_paintWidth + unsigned(x)) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Pixels darker than grey 128 in a rectangle.
    unsigned InkIn(const KitRect& r) const
    {
        unsigned n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((PaintedAt(x, y) & 0xff) < 128)
                    ++n;
        return n;
    }
    std::vector<unsigned> m_commands;
    std::vector<uint8_t> m_painted;
    unsigned m_paintWidth = 0;
};

OsMsg Msg(int kind, int x = 0, int y = 0, int key = 0)
{
    OsMsg m = {};
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.value = key;
    return m;
}

class KitTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }
};

} // namespace

TEST_F(KitTest, FillsBlendWithAlphaAndKeepToTheirRectangles)
{
    MemSurface m(40, 30, 100);
    KitFillRect(&m.surface, 0x80FF0000u, {5, 5, 10, 8});
    // (255 x 128 + 100 x 127 + 128) / 255 = 178; (100 x 127 + 128) / 255 = 50.
    EXPECT_EQ(m.At(5, 5), 0xB23232u);
    EXPECT_EQ(m.At(9, 7), 0xB23232u);
    EXPECT_EQ(m.At(10, 7), Grey(100)); // right and bottom are exclusive
    EXPECT_EQ(m.At(9, 8), Grey(100));
    EXPECT_EQ(m.At(4, 5), Grey(100));
    // Clipped at the surface's edges.
    KitFillRect(&m.surface, 0xFF000000u, {-5, -5, 2, 100});
    EXPECT_EQ(m.At(0, 29), 0u);
    EXPECT_EQ(m.At(2, 29), Grey(100));

    MemSurface f(20, 20, 200);
    KitFillFrame(&f.surface, 0x80000000u, {2, 2, 12, 12}, 2);
    const uint32_t once = Grey(uint8_t((200 * 127 + 128) / 255));
    for (int i = 2; i < 12; ++i) {
        EXPECT_EQ(f.At(i, 2), once) << i;  // top band, blended once even at corners
        EXPECT_EQ(f.At(i, 11), once) << i; // bottom
        EXPECT_EQ(f.At(3, i), once) << i;  // left
        EXPECT_EQ(f.At(10, i), once) << i; // right
    }
    EXPECT_EQ(f.At(4, 4), Grey(200));
    EXPECT_EQ(f.At(9, 9), Grey(200));

    MemSurface d(10, 10, 255);
    KitDottedRect(&d.surface, 0xFF000000u, {0, 0, 6, 4});
    EXPECT_EQ(d.At(0, 0), 0u);
    EXPECT_EQ(d.At(1, 0), Grey(255));
    EXPECT_EQ(d.At(2, 0), 0u);
    EXPECT_EQ(d.At(0, 1), Grey(255));
    EXPECT_EQ(d.At(2, 2), Grey(255)); // inside
}

TEST_F(KitTest, BevelAddsItsDeltasClampedAndDefaultButtonsGetAnOutline)
{
    MemSurface m(20, 20, 0);
    KitFillBevel(&m.surface, 0xFFE0E0E0u, {0, 0, 10, 10}, 1, 2, 64, -64);
    EXPECT_EQ(m.At(3, 0), Grey(255)); // light, clamped
    EXPECT_EQ(m.At(0, 3), Grey(255));
    EXPECT_EQ(m.At(4, 4), Grey(0xE0));
    EXPECT_EQ(m.At(4, 8), Grey(0xA0)); // dark: two rows and columns
    EXPECT_EQ(m.At(8, 4), Grey(0xA0));
    EXPECT_EQ(m.At(4, 7), Grey(0xE0));

    CTestWindow w;
    MemSurface b(40, 30, 0);
    KitControl* button = KitCreateButton(1, {0, 0, 30, 20}, 0xFF808080u, 0xFF000000u, 0, "");
    button->m_style |= KIT_STYLE_IS_DEFAULT;
    button->Draw(&w, &b.surface);
    EXPECT_EQ(b.At(5, 0), 0u);          // outline
    EXPECT_EQ(b.At(5, 1), Grey(0xC0));  // inset light band
    EXPECT_EQ(b.At(5, 18), Grey(0x40)); // inset dark band
    EXPECT_EQ(b.At(10, 10), Grey(0x80));
    MEM_DELETE(button);

    // Too small to draw.
    MemSurface t(4, 4, 7);
    KitControl* tiny = KitCreateButton(1, {0, 0, 1, 3}, 0xFF808080u, 0xFF000000u, 0, "");
    tiny->Draw(&w, &t.surface);
    EXPECT_EQ(t.At(0, 0), Grey(7));
    MEM_DELETE(tiny);
}

TEST_F(KitTest, BarsFillTheirShareAndAFullPercentBarEndsExactlyAtItsFrame)
{
    CTestWindow w;
    MemSurface m(120, 40, 255);
    KitControl* bar = KitCreateBar(0, {10, 0, 110, 4}, 0xFF000000u, 2048);
    bar->Draw(&w, &m.surface);
    EXPECT_EQ(m.At(59, 1), 0u);
    EXPECT_EQ(m.At(60, 1), Grey(255));
    MEM_DELETE(bar);

    // Translucent frame colour: every pixel of a full bar blended exactly
    // once means no gap and no overlap between fill and frame.
    MemSurface full(120, 40, 255);
    KitControl* percent = KitCreatePercentBar(0, {10, 10, 110, 30}, 0x80000000u, 0xFFFFFFFFu, 100);
    percent->Draw(&w, &full.surface);
    const uint32_t once = Grey(uint8_t((255 * 127 + 128) / 255));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 110; ++x)
            ASSERT_EQ(full.At(x, y), once) << x << "," << y;
    EXPECT_EQ(full.At(110, 20), Grey(255));

    MemSurface empty(120, 40, 255);
    percent->SetData("\0\0\0\0", 4);
    percent->Draw(&w, &empty.surface);
    EXPECT_EQ(empty.At(11, 20), once); // frame
    for (int x = 12; x < 108; ++x)
        ASSERT_EQ(empty.At(x, 20), Grey(255)) << x;
    MEM_DELETE(percent);
}

TEST_F(KitTest, Dxt1BlocksDecodeTileAndLeaveTransparentPixelsAlone)
{
    // Four-colour block: red 0xF800 > blue 0x001F; row 0 indices 0 1 2 3.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    uint32_t px[16];
    KitDecodeDxt1Block(four, px);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFFAA0055u); // (2a + b + 1) / 3
    EXPECT_EQ(px[3], 0xFF5500AAu); // (a + 2b + 1) / 3
    // Three colours and transparency: first colour not larger.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xFF, 0xFF, 0xFF};
    KitDecodeDxt1Block(three, px);
    EXPECT_EQ(px[2], 0xFF800080u); // (a + b + 1) / 2
    EXPECT_EQ(px[3] >> 24, 0u);

    MemSurface m(16, 8, 9);
    KitDrawDxt1(&m.surface, {0, 0, 10, 8}, three, 1, 1, false);
    EXPECT_EQ(m.At(0, 0), 0x0000FFu);
    EXPECT_EQ(m.At(4, 0), 0x0000FFu); // tiled
    EXPECT_EQ(m.At(6, 0), 0x800080u);
    EXPECT_EQ(m.At(3, 0), Grey(9)); // transparent
    EXPECT_EQ(m.At(0, 1), Grey(9));
    EXPECT_EQ(m.At(4, 4), 0x0000FFu); // second row of blocks
    EXPECT_EQ(m.At(8, 0), Grey(9));   // fewer than 4 pixels left

    // Tinted: the picture multiplies the surface.
    const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    MemSurface t(4, 4, 200);
    KitDrawDxt1(&t.surface, {0, 0, 4, 4}, white, 1, 1, true);
    EXPECT_EQ(t.At(1, 1), Grey(200));
    const uint8_t black[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    KitDrawDxt1(&t.surface, {0, 0, 4, 4}, black, 1, 1, true);
    EXPECT_EQ(t.At(1, 1), Grey(0));
}

TEST_F(KitTest, PictureControlsDecodeRawAndCompressedDataAndRefuseBadSizes)
{
    CTestWindow w;
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const KitPicture good = {4, 4, 8, red, 8};
    const KitPicture bad = {8, 4, 8, red, 8}; // the output would need 16 bytes
    MemSurface m(8, 4, 1);
    KitControl* image = KitCreateImage(0, {0, 0, 8, 4}, &good);
    KitControl* broken = KitCreateImage(0, {0, 0, 8, 4}, &bad);
    broken->Draw(&w, &m.surface);
    EXPECT_EQ(m.At(0, 0), Grey(1));
    image->Draw(&w, &m.surface);
    EXPECT_EQ(m.At(0, 0), 0xFF0000u);
    EXPECT_EQ(m.At(7, 3), 0xFF0000u);
    MEM_DELETE(image);
    MEM_DELETE(broken);
}

TEST_F(KitTest, PatternsRepeatFromTheLeftAndTheSweepBrightensOnlyItsColourRange)
{
    CTestWindow w;
    const uint32_t colours[3] = {0xFF010101u, 0xFF020202u, 0xFF030303u};
    MemSurface m(20, 2, 0);
    KitControl* pattern = KitCreatePattern(0, {2, 0, 20, 2}, colours, 3);
    pattern->Draw(&w, &m.surface);
    EXPECT_EQ(m.At(2, 0), Grey(1));
    EXPECT_EQ(m.At(3, 1), Grey(2));
    EXPECT_EQ(m.At(5, 0), Grey(1));
    EXPECT_EQ(m.At(1, 0), Grey(0));
    MEM_DELETE(pattern);

    // Columns 0..199: grey 0x50 (in range 0x40..0x6A) except column 100.
    MemSurface s(200, 2, 0x50);
    for (int y = 0; y < 2; ++y)
        s.pixels[(size_t(y) * 200 + 100) * 3] = 0x10; // blue out of range
    KitControl* sweep = KitCreateSweep(0, {0, 0, 200, 2}, 0xFFE0E0E0u, 0xFF6A6A6Au, 0xFF404040u);
    sweep->SetData("\x96\0\0\0", 4); // value 150
    sweep->Draw(&w, &s.surface);
    EXPECT_EQ(s.At(150, 0), Grey(0x50));   // the band ends at the value
    EXPECT_GT(s.At(149, 0) & 0xff, 0x50u); // brightest next to it
    EXPECT_GT(s.At(149, 0) & 0xff, s.At(60, 0) & 0xff);
    EXPECT_EQ(s.At(21, 0), Grey(0x50));    // more than 128 pixels away
    EXPECT_EQ(s.At(100, 0) & 0xff, 0x10u); // out of range: untouched
    MEM_DELETE(sweep);
}

TEST_F(KitTest, TextIsDrawnThroughTheWindowFontsWithWrapBoldAndUnderline)
{
    CTestWindow w(300, 200);
    if (!w.GetWindow())
        GTEST_SKIP() << "no window";
    const char* longText = "one two three four five six seven eight nine ten eleven twelve";
    KitAddControls(&w,
                   {KitCreatePanel(0, {0, 0, 300, 200}, 0xFFFFFFFFu),
                    KitCreateText(0, {10, 10, 290, 30}, 0xFF000000u, 0, "Plain words"),
                    KitCreateText(0, {10, 40, 290, 60}, 0xFF000000u, KIT_TEXT_BOLD, "Plain words"),
                    KitCreateText(0, {10, 70, 110, 150}, 0xFF000000u, KIT_TEXT_WRAP, longText),
                    KitCreateText(0, {150, 160, 290, 190}, 0xFF000000u,
                                  KIT_TEXT_UNDERLINE | KIT_TEXT_SIZE2, "Link")});
    w.Redraw();
    ASSERT_FALSE(w.m_painted.empty());
    if (!w.InkIn({10, 10, 290, 30}))
        GTEST_SKIP() << "no font";
    // Bold takes more ink than normal text of the same words.
    EXPECT_GT(w.InkIn({10, 40, 290, 60}), w.InkIn({10, 10, 290, 30}));
    // Wrapped text fills several lines of 15 + 2 pixels inside its box.
    EXPECT_GT(w.InkIn({10, 70, 110, 87}), 0u);
    EXPECT_GT(w.InkIn({10, 87, 110, 104}), 0u);
    EXPECT_GT(w.InkIn({10, 104, 110, 121}), 0u);
    EXPECT_EQ(w.InkIn({125, 70, 150, 150}), 0u);
    EXPECT_EQ(w.InkIn({10, 150, 150, 200}), 0u); // stops at the bottom
    // The underline is an unbroken run of ink under the word, longer than
    // any stroke of the letters.
    int longest = 0;
    for (int y = 160; y < 190; ++y) {
        int run = 0;
        for (int x = 150; x < 290; ++x) {
            run = (w.PaintedAt(x, y) & 0xff) < 128 ? run + 1 : 0;
            longest = run > longest ? run : longest;
        }
    }
    EXPECT_GT(longest, 30);
    KitWindowClear(&w);
}

TEST_F(KitTest, ACommandRunsOnlyWhenTheButtonIsReleasedOverItself)
{
    CTestWindow w;
    KitAddControls(&w, {KitCreatePanel(0, {0, 0, 200, 100}, 0xFFECE9D8u),
                        KitCreateButton(5, {10, 10, 60, 30}, 0xFFECE9D8u, 0xFF000000u, 0, "A"),
                        KitCreateButton(6, {70, 10, 120, 30}, 0xFFECE9D8u, 0xFF000000u, 0, "B")});
    OsMsg m = Msg(OS_MSG_BUTTON_DOWN, 20, 20);
    w.Input(&m);
    EXPECT_TRUE(KitFindControl(&w, 5)->m_style & KIT_STYLE_PRESSED);
    m = Msg(OS_MSG_BUTTON_UP, 80, 20); // released over the other button
    w.Input(&m);
    EXPECT_TRUE(w.m_commands.empty());
    EXPECT_FALSE(KitFindControl(&w, 5)->m_style & KIT_STYLE_PRESSED);
    m = Msg(OS_MSG_BUTTON_DOWN, 20, 20);
    w.Input(&m);
    m = Msg(OS_MSG_BUTTON_UP, 21, 21);
    w.Input(&m);
    EXPECT_EQ(w.m_commands, std::vector<unsigned>{5});
    // The panel below has no command.
    m = Msg(OS_MSG_BUTTON_DOWN, 150, 80);
    w.Input(&m);
    m = Msg(OS_MSG_BUTTON_UP, 150, 80);
    w.Input(&m);
    EXPECT_EQ(w.m_commands.size(), 1u);
    EXPECT_TRUE(w.m_redraw);
}

TEST_F(KitTest, FocusWrapsOverTabStopsAndEnterPressesTheDefaultButton)
{
    CTestWindow w;
    KitAddControls(&w, {KitCreateText(0, {0, 0, 10, 10}, 0xFF000000u, 0, "label"),
                        KitCreateButton(1, {10, 10, 60, 30}, 0xFF808080u, 0xFF000000u, 0, "one"),
                        KitCreateLink(2, {10, 40, 60, 50}, 0xFF003399u, 0xFFFF3300u, 0, "link"),
                        KitCreateButton(3, {70, 10, 120, 30}, 0xFF808080u, 0xFF000000u,
                                        KIT_STYLE_DEFAULT, "three")});
    auto focus = [&]() {
        for (unsigned id = 1; id <= 3; ++id)
            if (KitFindControl(&w, id)->m_style & KIT_STYLE_FOCUS)
                return id;
        return 0u;
    };
    // No focus yet: the control with the default style is the default.
    EXPECT_EQ(focus(), 0u);
    EXPECT_TRUE(KitFindControl(&w, 3)->m_style & KIT_STYLE_IS_DEFAULT);
    OsMsg m = Msg(OS_MSG_KEY_DOWN, 0, 0, 22); // Tab
    w.Input(&m);
    EXPECT_EQ(focus(), 1u);
    EXPECT_TRUE(KitFindControl(&w, 1)->m_style & KIT_STYLE_IS_DEFAULT);
    EXPECT_FALSE(KitFindControl(&w, 3)->m_style & KIT_STYLE_IS_DEFAULT);
    w.Input(&m);
    EXPECT_EQ(focus(), 2u);
    // A link acts on Enter and Space as a button does: it is the default.
    EXPECT_TRUE(KitFindControl(&w, 2)->m_style & KIT_STYLE_IS_DEFAULT);
    w.Input(&m);
    EXPECT_EQ(focus(), 3u);
    w.Input(&m); // from the last to the first
    EXPECT_EQ(focus(), 1u);
    m = Msg(OS_MSG_KEY_DOWN, 0, 0, 29); // backwards: from the first to the last
    w.Input(&m);
    EXPECT_EQ(focus(), 3u);
    m = Msg(OS_MSG_KEY_DOWN, 0, 0, 30);
    w.Input(&m);
    EXPECT_EQ(focus(), 1u);

    // While a button is pressed the focus stays.
    m = Msg(OS_MSG_KEY_DOWN, 0, 0, OS_KEY_SPACE);
    w.Input(&m);
    EXPECT_TRUE(KitFindControl(&w, 1)->m_style & KIT_STYLE_PRESSED);
    m = Msg(OS_MSG_KEY_DOWN, 0, 0, 22);
    w.Input(&m);
    EXPECT_EQ(focus(), 1u);
    m = Msg(OS_MSG_KEY_UP, 0, 0, OS_KEY_SPACE);
    w.Input(&m);
    EXPECT_EQ(w.m_commands, std::vector<unsigned>{1});
}

TEST_F(KitTest, EnterWithoutAFocusedButtonPressesTheDefaultOne)
{
    CTestWindow w;
    KitAddControls(&w, {KitCreateButton(1, {10, 10, 60, 30}, 0xFF808080u, 0xFF000000u, 0, "one"),
                        KitCreateButton(3, {70, 10, 120, 30}, 0xFF808080u, 0xFF000000u,
                                        KIT_STYLE_DEFAULT, "three")});
    // Space without a focused button does nothing.
    OsMsg m = Msg(OS_MSG_KEY_DOWN, 0, 0, OS_KEY_SPACE);
    w.Input(&m);
    m = Msg(OS_MSG_KEY_UP, 0, 0, OS_KEY_SPACE);
    w.Input(&m);
    EXPECT_TRUE(w.m_commands.empty());
    m = Msg(OS_MSG_KEY_DOWN, 0, 0, OS_KEY_ENTER);
    w.Input(&m);
    EXPECT_TRUE(KitFindControl(&w, 3)->m_style & KIT_STYLE_PRESSED);
    m = Msg(OS_MSG_KEY_UP, 0, 0, OS_KEY_ENTER);
    w.Input(&m);
    EXPECT_EQ(w.m_commands, std::vector<unsigned>{3});
}

TEST_F(KitTest, HoverMakesAControlHotAndItsTimerGivesItTheFocus)
{
    CTestWindow w;
    KitAddControls(
        &w,
        {KitCreateText(0, {0, 0, 200, 100}, 0xFF000000u, 0, ""),
         KitCreateLinkButton(1, {10, 10, 100, 30}, 0xFF464646u, 0xFFE0E0E0u, 0, 0, "> Run"),
         KitCreateLinkButton(2, {10, 40, 100, 60}, 0xFF464646u, 0xFFE0E0E0u, 0, 0, "> Reinstall")});
    OsMsg m = Msg(OS_MSG_MOUSE_MOVE, 20, 50);
    w.Input(&m);
    EXPECT_TRUE(KitFindControl(&w, 2)->m_style & KIT_STYLE_HOT);
    EXPECT_TRUE(w.m_timerOn);
    m = Msg(OS_MSG_MOUSE_MOVE, 20, 20);
    w.Input(&m);
    EXPECT_FALSE(KitFindControl(&w, 2)->m_style & KIT_STYLE_HOT);
    EXPECT_TRUE(KitFindControl(&w, 1)->m_style & KIT_STYLE_HOT);
    m = Msg(OS_MSG_TIMER);
    w.Input(&m);
    EXPECT_TRUE(KitFindControl(&w, 1)->m_style & KIT_STYLE_FOCUS);
    m = Msg(OS_MSG_MOUSE_MOVE, 150, 80); // over the plain text: none is hot
    w.Input(&m);
    EXPECT_FALSE(w.m_timerOn);
    EXPECT_FALSE(KitFindControl(&w, 1)->m_style & KIT_STYLE_HOT);
}

TEST_F(KitTest, CentredRectanglesStayInsideTheWindow)
{
    const KitRect a = KitCentreRect({28, 50, 488, 186}, 448, 128, 512, 360);
    EXPECT_EQ(a.left, 34);
    EXPECT_EQ(a.top, 54);
    EXPECT_EQ(a.right, 482);
    EXPECT_EQ(a.bottom, 182);
    const KitRect b = KitCentreRect({400, 300, 512, 360}, 200, 100, 512, 360);
    EXPECT_EQ(b.right, 512);
    EXPECT_EQ(b.bottom, 360);
    const KitRect c = KitCentreRect({0, 0, 10, 10}, 100, 100, 50, 50);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
}

namespace {

// Acts on the window a modal loop opened once the pump finds nothing to do.
class CAlertHolder : public OsWindow
{
  public:
    CAlertHolder() : OsWindow("holder", 16, 16, false) {}
    void Idle() override
    {
        const OsWndId current = OsWindowGetCurrent();
        if (m_action && current && current != GetWindow()) {
            std::function<void(uint32_t)> action = std::move(m_action);
            m_action = nullptr;
            action(current);
        }
    }
    std::function<void(uint32_t)> m_action;
};

void AlertClick(uint32_t window, int x, int y)
{
    SdlPushMotion(window, x, y);
    SdlPushButton(window, SDL_BUTTON_LEFT, true, x, y);
    SdlPushButton(window, SDL_BUTTON_LEFT, false, x, y);
}

} // namespace

TEST_F(KitTest, AlertsAnswerWithTheirButtonsAndClosingMeansNo)
{
    CAlertHolder holder;
    if (!holder.GetWindow())
        GTEST_SKIP() << "no window";
    holder.m_action = [](uint32_t w) { AlertClick(w, 250, 178); }; // "Yes"
    EXPECT_EQ(AlertAsk("Reinstall?", "The files stay.", 0), 1);
    holder.m_action = [](uint32_t w) { AlertClick(w, 340, 178); }; // "No"
    EXPECT_EQ(AlertAsk("Reinstall?", "The files stay.", 0), 0);
    holder.m_action = [](uint32_t w) { SdlPushWindowEvent(w, SDL_WINDOWEVENT_CLOSE); };
    EXPECT_EQ(AlertAsk("Reinstall?", "", 0), 0);
    holder.m_action = [](uint32_t w) {
        SdlPushKey(w, SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        SdlPushKey(w, SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    };
    AlertShow("The graphics device could not be created.", 0); // Enter presses OK
    EXPECT_FALSE(holder.m_action);
}

// A quit signal while an alert waits for its click ends the alert as
// closing it does; nothing else is needed of the player.
TEST_F(KitTest, AnAlertEndsWhenTheProgramIsAskedToQuit)
{
    CAlertHolder holder;
    if (!holder.GetWindow())
        GTEST_SKIP() << "no window";
    static int s_asks;
    s_asks = 0;
    AlertSetQuitProc([] { return ++s_asks > 3; });
    EXPECT_EQ(AlertAsk("Reinstall?", "The files stay.", 0), 0);
    AlertShow("The graphics device could not be created.", 0);
    AlertSetQuitProc(nullptr);
    EXPECT_GT(s_asks, 3);
}

TEST_F(KitTest, MessageBoxesShowOnTheWindowThreadOnly)
{
    CAlertHolder holder;
    if (!holder.GetWindow())
        GTEST_SKIP() << "no window";
    AlertInstallPlatformWindows();
    // Another thread: standard error, no window, and it returns at once.
    std::thread other([] { ErrMessageBox("Disk full!", "Embervale", ERR_MB_ICONERROR); });
    other.join();
    unsigned shownWindow = 0;
    holder.m_action = [&](uint32_t w) {
        shownWindow = w;
        AlertClick(w, 420, 136);
    };
    ErrMessageBox("The folder cannot be used.", "Embervale", ERR_MB_OK);
    EXPECT_NE(shownWindow, 0u);
    EXPECT_FALSE(holder.m_action);
    ErrSetMessageBoxProc(nullptr);
    InSetBrowseForFolderProc(nullptr);
}
