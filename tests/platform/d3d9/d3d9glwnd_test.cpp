// The SDL device window layer and a device drawing into its window (skipped
// without a display).
#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TL_LSAN 1
#endif
#endif
#ifndef TL_LSAN
#define TL_LSAN 0
#endif

#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/platform/d3d9/d3d9gltest.h"

namespace d3d9test {
namespace {

// Allocations made while it lives are not reported as leaks.
class ScopedNoLeakCheck
{
  public:
    ScopedNoLeakCheck()
    {
#if TL_LSAN
        __lsan_disable();
#endif
    }
    ~ScopedNoLeakCheck()
    {
        End();
    }
    void End()
    {
#if TL_LSAN
        if (m_on)
            __lsan_enable();
#endif
        m_on = false;
    }

  private:
    bool m_on = true;
};

struct Message
{
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Message> s_messages;

intptr_t RecordProc(D3d9Window window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    s_messages.push_back({msg, wParam, lParam});
    if (msg == D3D9_WM_CREATE)
        D3d9GlWindowSystem()->SetUserData(window, reinterpret_cast<void*>(lParam));
    return 0;
}

bool Received(unsigned msg)
{
    for (const Message& m : s_messages)
        if (m.msg == msg)
            return true;
    return false;
}

// Pumps the window layer's messages until `done` holds (at most a minute, for a loaded machine).
template <class Done>
bool PumpUntil(Done done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        OsWndMsg msg;
        while (OsWndPeekMessage(&msg, true))
            OsWndDispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(D3d9GlWindow, DeviceWindowMessagesAndADeviceDrawingIntoIt)
{
    if (!OsWndInit())
        GTEST_SKIP() << "no display for SDL windows here";
    ID3d9WindowSystem* windows = D3d9GlWindowSystem();
    s_messages.clear();
    int param = 0;
    D3d9Rect rect = {10, 20, 10 + 160, 20 + 120};
    D3d9Window window = windows->CreateDeviceWindow(
        "d3d9 test", D3D9_WS_OVERLAPPEDWINDOW | D3D9_WS_VISIBLE, rect, RecordProc, &param);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(s_messages.empty());
    EXPECT_EQ(s_messages[0].msg, unsigned(D3D9_WM_CREATE));
    EXPECT_EQ(windows->GetUserData(window), &param);
    EXPECT_TRUE(windows->IsWindow(window));
    EXPECT_EQ(windows->GetWindowStyle(window) & D3D9_WS_OVERLAPPEDWINDOW, D3D9_WS_OVERLAPPEDWINDOW);
    D3d9Rect client;
    windows->GetClientScreenRect(window, &client);
    EXPECT_EQ(client.right - client.left, 160);
    EXPECT_EQ(client.bottom - client.top, 120);
    D3d9Monitor monitor = windows->MonitorFromWindow(window);
    D3d9Rect monitorRect, work;
    ASSERT_TRUE(windows->GetMonitorInfo(monitor, &monitorRect, &work));
    EXPECT_GT(monitorRect.right, monitorRect.left);
    D3d9Rect area;
    windows->GetWorkArea(&area);
    EXPECT_GT(area.bottom, area.top);

    // Cursors: the transparent one and one from 32 x 32 pixels (video
    // drivers without a screen have no cursors).
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    bool cursors = driver != "offscreen" && driver != "dummy";
    D3d9Cursor hidden = windows->CreateTransparentCursor();
    EXPECT_EQ(hidden != nullptr, cursors) << driver;
    std::vector<uint32_t> arrow(32 * 32, 0);
    for (unsigned i = 0; i < 16; ++i)
        arrow[i * 32 + i] = 0xFFFFFFFF;
    D3d9Cursor colour = windows->CreateColorCursor(arrow.data(), 0, 0);
    EXPECT_EQ(colour != nullptr, cursors) << driver;
    windows->SetCursor(colour);
    windows->DestroyCursor(hidden);
    // Shift as the keyboard state holds it (Shift+Tab of the overlay).
    SDL_SetModState(KMOD_LSHIFT);
    EXPECT_TRUE(windows->IsShiftHeld());
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(windows->IsShiftHeld());

    std::string skip;
    // A device on the window: frames go to its back buffer and show. The
    // GL driver keeps a few allocations of a window context for the life of
    // the process (unreachable to the leak checker's frame walk), so they
    // are left out of the leak check.
    ScopedNoLeakCheck noLeakCheck;
    ID3d9* d3d = D3d9GlCreate(D3D9_VERSION);
    D3d9PresentParams params = {};
    params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    params.windowed = 1;
    params.deviceWindow = window;
    ID3d9Device* device = nullptr;
    D3d9Result created = d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, window, 0, &params, &device);
    if (created == D3D9_OK) {
        ID3d9Surface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, &back), D3D9_OK);
        D3d9SurfaceDesc desc;
        back->GetDesc(&desc);
        EXPECT_EQ(desc.width, 160u); // the window's size
        EXPECT_EQ(device->Clear(D3D9_CLEAR_TARGET, 0xFF20C040, 1.0f, 0), D3D9_OK);
        EXPECT_EQ(device->Present(), D3D9_OK);
        ID3d9Surface* copy = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format,
                                                      D3D9_POOL_SYSTEMMEM, &copy),
                  D3D9_OK);
        ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D9_OK);
        D3d9LockedRect locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D9_OK);
        EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0] & 0xFFFFFF, 0x20C040u);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        EXPECT_EQ(device->Release(), 0u);
    } else {
        std::string why;
        if (D3d9GlHeadlessAvailable(&why))
            ADD_FAILURE() << "no GL device on the SDL window";
        else
            skip = "no OpenGL 3.3 core here: " + why;
    }
    d3d->Release();
    noLeakCheck.End();

    // Resizing reaches the procedure as a size message with the new size.
    windows->MoveWindow(window, 30, 40, 200, 150);
    EXPECT_TRUE(PumpUntil([] {
        for (const Message& m : s_messages)
            if (m.msg == D3D9_WM_SIZE)
                return true;
        return false;
    })) << "no size message";
    // Messages without a number of ours come through marked, and go back
    // to the window layer's numbers.
    OsWndPostMessage(OsWndId(reinterpret_cast<uintptr_t>(window)), OS_WM_TIMER, 7, 0);
    EXPECT_TRUE(PumpUntil([] { return Received(D3D9_WM_OS | OS_WM_TIMER); }));
    EXPECT_EQ(windows->SendMessage(window, D3D9_WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(Received(D3D9_WM_CLOSE));

    windows->DestroyWindow(window);
    EXPECT_TRUE(Received(D3D9_WM_DESTROY));
    EXPECT_FALSE(windows->IsWindow(window));
    windows->DestroyCursor(colour);
    OsWndQuit();
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

} // namespace
} // namespace d3d9test
