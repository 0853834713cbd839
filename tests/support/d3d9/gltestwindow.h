// The window side of a test that draws through the Direct3D 9 back end over
// the OpenGL layer: SDL's video (an offscreen window without a display), a GL
// 3.3 core context, both installed as the graphics layer's hardware; and the
// leak checker paused while the driver keeps the allocations of its window
// context.
#pragma once

#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define GLTESTWINDOW_LSAN 1
#endif
#endif
#ifndef GLTESTWINDOW_LSAN
#define GLTESTWINDOW_LSAN 0
#endif

// The back end's entry (its header's names clash with the layer's).
void Dx9Install();

class CGlTestWindow
{
  public:
    ~CGlTestWindow() { Close(); }

    // Empty when the test can draw, else why it is skipped.
    std::string Open()
    {
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        setenv("GALLIVM_PERF", "nopt", 0);
        const char* x11 = getenv("DISPLAY");
        const char* wayland = getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland)) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            m_hinted = true;
        }
        if (!OsWndInit())
            return "no SDL video here";
        m_started = true;
        std::string why;
        if (!D3d9GlHeadlessAvailable(&why))
            return "no OpenGL 3.3 core here: " + why;
#if GLTESTWINDOW_LSAN
        __lsan_disable();
        m_lsanPaused = true;
#endif
        D3d9GlInstall();
        Dx9Install();
        return {};
    }

    // After the test's devices are closed.
    void Close()
    {
        if (m_started) {
            GrDdiSetHardwareEntry(nullptr);
            D3d9SetFactory(nullptr);
            D3d9SetWindowSystem(nullptr);
#if GLTESTWINDOW_LSAN
            if (m_lsanPaused)
                __lsan_enable();
#endif
            m_lsanPaused = false;
            OsWndQuit();
            m_started = false;
        }
        if (m_hinted)
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        m_hinted = false;
    }

  private:
    bool m_hinted = false;
    bool m_started = false;
    bool m_lsanPaused = false;
};
