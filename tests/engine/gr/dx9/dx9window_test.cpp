// The back end over the OpenGL Direct3D 9 layer in a real window, driven by
// the graphics layer's executor: a small scene shows on the screen (read
// back from the X server and compared with a golden image), and Alt+Enter
// and resizing update the metrics. Skipped without a display (the screen
// is read from an X server only).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <string>
#include <thread>

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define DX9WND_LSAN 1
#endif
#endif
#ifndef DX9WND_LSAN
#define DX9WND_LSAN 0
#endif

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/engine/gr/dx9/dx9golden.h"

namespace {

const uint32_t DX9WND_WIDTH = 96, DX9WND_HEIGHT = 64;

// Pumps the window layer's messages until `done` holds (at most a minute, for a loaded machine).
template <class Done>
bool Dx9WndPumpUntil(Done done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        OsWndMsg msg;
        while (OsWndPeekMessage(&msg, true))
            OsWndDispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class Dx9Window : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!OsWndInit())
            GTEST_SKIP() << "no display for SDL windows here";
        m_sdlStarted = true;
        std::string why;
        if (!D3d9GlHeadlessAvailable(&why))
            GTEST_SKIP() << "no OpenGL 3.3 core here: " << why;
#if DX9WND_LSAN
        // The GL driver keeps a few allocations of a window context for the
        // life of the process.
        __lsan_disable();
#endif
        D3d9GlInstall();
        Dx9Install();
    }
    void TearDown() override
    {
        if (m_device)
            HandleClose(m_device);
        GrDdiSetHardwareEntry(nullptr);
        D3d9SetFactory(nullptr);
        D3d9SetWindowSystem(nullptr);
#if DX9WND_LSAN
        if (m_sdlStarted)
            __lsan_enable();
#endif
        if (m_sdlStarted)
            OsWndQuit();
    }

    // A windowed device of the test's size at (40, 40).
    void CreateWindowed()
    {
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 40);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 40);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, DX9WND_WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, DX9WND_HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_window = OsWndId(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(m_device)));
        ASSERT_TRUE(OsWndExists(m_window));
    }

    // The scene: a dark blue screen with a red block in its lower left
    // quarter and a green one on the right of its upper half (the layer's
    // viewport runs upward from the bottom).
    void DrawScene()
    {
        const uint32_t blue = 0xFF102060, red = 0xFFE02010, green = 0xFF20C040;
        GrDeviceValidate(m_device);
        GrDeviceSetViewport(m_device, {0, 0, 1, 1});
        GrDeviceClear(m_device, 1 | 2, &blue);
        GrDeviceSetViewport(m_device, {0, 0, 0.5f, 0.5f});
        GrDeviceClear(m_device, 1, &red);
        GrDeviceSetViewport(m_device, {0.75f, 0.5f, 1, 1});
        GrDeviceClear(m_device, 1, &green);
        GrDeviceSetViewport(m_device, {0, 0, 1, 1});
        GrDevicePresent(m_device);
        GrDeviceFlush(m_device);
    }

    HGrDevice m_device = nullptr;
    OsWndId m_window = 0;
    bool m_sdlStarted = false;
};

TEST_F(Dx9Window, TheExecutorsSceneShowsInTheWindow)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11")
        GTEST_SKIP() << "no X server to read the screen from";
    CreateWindowed();
    Dx9Golden::Image shot;
    std::string first;
    const Dx9Golden::Image golden = Dx9Golden::Load("dx9window_scene.tga");
    // The window shows once the X server has mapped it: draw until it does.
    bool shown = Dx9WndPumpUntil([&] {
        DrawScene();
        return Dx9Golden::Screenshot(OsWndGetSdl(m_window), &shot) && shot.width == DX9WND_WIDTH &&
               shot.height == DX9WND_HEIGHT &&
               Dx9Golden::CountDifferences(shot, golden, 2, &first) * 200 <= shot.pixels.size();
    });
    Dx9Golden::SaveIfAsked("dx9window_scene.tga", shot);
    EXPECT_TRUE(shown) << first;
}

TEST_F(Dx9Window, AltEnterAndResizingUpdateTheMetrics)
{
    CreateWindowed();
    DrawScene();
    // Resizing the window resizes the back buffer at the next validation.
    SDL_SetWindowSize(OsWndGetSdl(m_window), 128, 80);
    EXPECT_TRUE(Dx9WndPumpUntil([&] {
        GrDeviceValidate(m_device);
        return GrDeviceGetMetric(m_device, GR_METRIC_WIDTH) == 128 &&
               GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT) == 80;
    })) << GrDeviceGetMetric(m_device, GR_METRIC_WIDTH)
        << "x" << GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT);

    // Alt+Enter switches to full screen, the desktop's size, and back.
    D3d9Window window = GrDeviceGetWindow(m_device);
    D3d9GlWindowSystem()->SendMessage(window, D3D9_WM_SYSCOMMAND, D3D9_SC_KEYMENU, 13);
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_TRUE(Dx9WndPumpUntil([&] {
        GrDeviceValidate(m_device);
        return GrDeviceGetMetric(m_device, GR_METRIC_WIDTH) == uint32_t(desktop.w);
    })) << GrDeviceGetMetric(m_device, GR_METRIC_WIDTH);
    D3d9GlWindowSystem()->SendMessage(window, D3D9_WM_SYSCOMMAND, D3D9_SC_KEYMENU, 13);
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_WINDOWED);
    GrDeviceValidate(m_device);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), 128u);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT), 80u);
}

} // namespace

namespace {

// The full-screen gamma metric reaches the screen through the ramp; a
// windowed device shows its colours as drawn.
TEST_F(Dx9Window, TheFullScreenGammaRampShowsOnTheScreen)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11")
        GTEST_SKIP() << "no X server to read the screen from";
    CreateWindowed();
    const uint32_t gamma = 2 << 16; // 2.0
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, gamma);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_GAMMA, gamma);
    D3d9GammaRamp ramp;
    IDx9::IDxDeviceComputeGammaRamp(gamma, &ramp);
    auto expect = [&](uint32_t argb) {
        auto channel = [&](const uint16_t* table, unsigned shift) {
            return ((unsigned(table[(argb >> shift) & 0xFF]) * 255 + 32767) / 65535) << shift;
        };
        return 0xFF000000u | channel(ramp.red, 16) | channel(ramp.green, 8) | channel(ramp.blue, 0);
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (unsigned shift = 0; shift < 24; shift += 8) {
            int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
            if (x - y > 2 || y - x > 2)
                return false;
        }
        return true;
    };
    // Windowed: the red block as drawn.
    Dx9Golden::Image shot;
    auto bottomLeft = [&] { return shot.pixels[size_t(shot.height - 1) * shot.width]; };
    EXPECT_TRUE(Dx9WndPumpUntil([&] {
        DrawScene();
        return Dx9Golden::Screenshot(OsWndGetSdl(m_window), &shot) && shot.width &&
               near(bottomLeft(), 0xFFE02010);
    })) << std::hex
        << (shot.pixels.empty() ? 0 : bottomLeft());

    // Full screen (Alt+Enter): red, blue and green through the ramp.
    D3d9GlWindowSystem()->SendMessage(GrDeviceGetWindow(m_device), D3D9_WM_SYSCOMMAND,
                                      D3D9_SC_KEYMENU, 13);
    ASSERT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
    EXPECT_TRUE(Dx9WndPumpUntil([&] {
        DrawScene();
        if (!Dx9Golden::Screenshot(OsWndGetSdl(m_window), &shot) || shot.width < 8 ||
            shot.height < 8)
            return false;
        const uint32_t w = shot.width;
        return near(bottomLeft(), expect(0xFFE02010)) && near(shot.pixels[0], expect(0xFF102060)) &&
               near(shot.pixels[w + w - 2], expect(0xFF20C040));
    })) << shot.width
        << "x" << shot.height << std::hex << ": " << (shot.pixels.empty() ? 0 : bottomLeft()) << " "
        << (shot.pixels.empty() ? 0 : shot.pixels[0]) << " "
        << (shot.pixels.size() > 2 * shot.width ? shot.pixels[2 * shot.width - 2] : 0) << ", want "
        << expect(0xFFE02010) << " " << expect(0xFF102060) << " " << expect(0xFF20C040);
}

} // namespace

namespace {

// The performance overlay over a frame: a graph of two series with fixed
// samples, its legend, toggles and scale, against a golden image.
TEST_F(Dx9Window, ThePerformanceOverlayShowsItsGraph)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11")
        GTEST_SKIP() << "no X server to read the screen from";
    m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_NE(m_device, nullptr);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 40);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 40);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 160);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    m_window = OsWndId(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(m_device)));

    const char16_t* const series[2] = {u"cpu", u"gpu"};
    const uint32_t colors[2] = {0xFFFF4040, 0xFF40FF40};
    const char16_t* const toggles[1] = {u"smooth"};
    const float range[2] = {0, 40};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Test graph", 2, series, colors, range, 1, toggles);
    ASSERT_NE(graph, nullptr);
    GrDeviceSetDebugMode(m_device, 1);
    auto frame = [&] {
        const uint32_t black = 0xFF000000;
        GrDeviceValidate(m_device);
        GrDeviceClear(m_device, 1 | 2, &black);
        // The same sweep every frame: a saw and a step.
        for (unsigned i = 0; i < 128; ++i) {
            const float samples[2] = {float(i % 32), i < 64 ? 10.0f : 30.0f};
            GrPerfGraphAddSample(graph, samples);
        }
        GrDevicePresent(m_device);
        GrDeviceFlush(m_device);
    };
    // The overlay starts on the device's frame-time graph; Tab steps to ours.
    frame();
    D3d9GlWindowSystem()->SendMessage(GrDeviceGetWindow(m_device), D3D9_WM_CHAR, '\t', 0);
    const Dx9Golden::Image golden = Dx9Golden::Load("dx9window_hud.tga");
    Dx9Golden::Image shot;
    std::string first;
    bool shown = Dx9WndPumpUntil([&] {
        frame();
        return Dx9Golden::Screenshot(OsWndGetSdl(m_window), &shot) &&
               Dx9Golden::CountDifferences(shot, golden, 2, &first) * 200 <= shot.pixels.size();
    });
    Dx9Golden::SaveIfAsked("dx9window_hud.tga", shot);
    EXPECT_TRUE(shown) << first;
    GrDeviceSetDebugMode(m_device, 0);
    HandleClose(graph);
}

} // namespace
