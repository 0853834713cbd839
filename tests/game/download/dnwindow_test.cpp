// The downloader's loading page shown in a real window when a display is
// present (the test command starts a virtual one): what the kit painted is
// what the window's surface holds.
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"

#include "platform/sdl/sdlwnd.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class CShownWindow : public DownloadWindow
{
  public:
    void Paint(uint8_t* pixels, unsigned width) override
    {
        DownloadWindow::Paint(pixels, width);
        m_painted.assign(pixels, pixels + size_t(width) * GetHeight() * 3);
    }
    std::vector<uint8_t> m_painted;
};

} // namespace

TEST(DownloadWindowShown, TheLoadingPageReachesTheScreen)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display";
    unsetenv("SDL_VIDEODRIVER");
    // The display's libraries stay loaded to the end of the process, so that
    // what they keep for good is known to the leak checker by its loader.
    static const bool s_held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    (void)s_held;
    CShownWindow window;
    if (!window.GetWindow())
        GTEST_SKIP() << "the display refused a window";
    DownloadPageLoading(&window);
    KitSetControlValue(&window, DOWNLOAD_ID_LOAD_PERCENT, 40);
    KitSetControlText(&window, DOWNLOAD_ID_LOAD_STATUS, "Downloading 120KB (16KB/sec)");
    for (int i = 0; i < 20; ++i)
        OsWindowPumpMessages(0);
    window.m_redraw = true;
    window.PaintIfDirty();
    ASSERT_EQ(window.m_painted.size(), size_t(512) * 360 * 3);

    SDL_Surface* surface = SDL_GetWindowSurface(OsWndGetSdl(window.GetWindow()));
    ASSERT_NE(surface, nullptr);
    ASSERT_GE(surface->w, 512);
    ASSERT_GE(surface->h, 360);
    ASSERT_EQ(SDL_LockSurface(surface), 0);
    unsigned same = 0, checked = 0;
    for (int y = 0; y < 360; y += 7) {
        for (int x = 0; x < 512; x += 5) {
            Uint32 pixel;
            const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
            std::memcpy(&pixel, row + x * surface->format->BytesPerPixel,
                        surface->format->BytesPerPixel < 4 ? surface->format->BytesPerPixel : 4);
            Uint8 r, g, b;
            SDL_GetRGB(pixel, surface->format, &r, &g, &b);
            const uint8_t* p = &window.m_painted[(size_t(y) * 512 + unsigned(x)) * 3];
            ++checked;
            if (p[0] == b && p[1] == g && p[2] == r)
                ++same;
        }
    }
    SDL_UnlockSurface(surface);
    EXPECT_EQ(same, checked);
    // The stripes and the bar's 40 % are there: a grey of the pattern at
    // the left edge and the bar's frame colour inside its fill.
    const uint8_t* left = &window.m_painted[(size_t(300) * 512 + 0) * 3];
    EXPECT_EQ(left[0], 0x73);
    const uint8_t* fill = &window.m_painted[(size_t(266) * 512 + 100) * 3];
    EXPECT_EQ(fill[0], 0x46);
    const uint8_t* unfilled = &window.m_painted[(size_t(266) * 512 + 400) * 3];
    EXPECT_NE(unfilled[0], 0x46);
}
