// GL 3.3 core contexts for the Direct3D 9 layer: headless through EGL (a
// surfaceless display first, then a small pbuffer on the default display),
// or on an SDL window.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/d3d9/d3d9glint.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak check of sanitizer builds keeps no records of the blocks of
// dynamic thread-local storage. It records a block's bounds when a thread
// first reaches it, guessed from a header that the C library of this system
// does not write, and took a garbage range for a block of one of the GL
// driver's libraries (the check's tracer died on it at exit). Unrecorded,
// what the blocks point to still counts as reachable: each thread's static
// storage, which the check scans, holds the loader's vector of them.
extern "C" const char* __lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

namespace D3d9Gl {

namespace {

// The context this layer made current last. EGL and the window system's GL
// each keep their own notion of the current context, so the layer keeps
// one of its own across both.
CContext* s_current;

class CEglContext final : public CContext
{
  public:
    ~CEglContext() override
    {
        if (s_current == this)
            s_current = nullptr;
        if (m_display == EGL_NO_DISPLAY)
            return;
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        // The display stays initialised: other devices of the process may
        // share it, and EGL counts nothing.
    }

    bool Open(EGLDisplay display, bool surfaceless, std::string* why)
    {
        m_display = display;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            *why = "eglInitialize failed";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            *why = "EGL offers no desktop OpenGL";
            return false;
        }
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
            // Surfaceless displays may offer configurations without pbuffers.
            const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            if (!surfaceless || !eglChooseConfig(display, anyAttribs, &config, 1, &count) ||
                count < 1) {
                *why = "no EGL configuration for OpenGL";
                return false;
            }
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                         3,
                                         EGL_CONTEXT_MINOR_VERSION,
                                         3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        m_context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (m_context == EGL_NO_CONTEXT) {
            *why = "no OpenGL 3.3 core context through EGL";
            return false;
        }
        if (!surfaceless) {
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
            m_surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
            if (m_surface == EGL_NO_SURFACE) {
                *why = "no EGL pbuffer";
                return false;
            }
        }
        if (!MakeCurrent()) {
            *why = "eglMakeCurrent failed";
            return false;
        }
        return true;
    }

    bool MakeCurrent() override
    {
        if (s_current == this && eglGetCurrentContext() == m_context)
            return true;
        if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context))
            return false;
        s_current = this;
        return true;
    }
    void Swap() override {}
    void GetDrawableSize(int* width, int* height) override
    {
        *width = 0;
        *height = 0;
    }

  private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
};

class CSdlContext final : public CContext
{
  public:
    ~CSdlContext() override
    {
        if (s_current == this)
            s_current = nullptr;
        if (m_context) {
            if (SDL_GL_GetCurrentContext() == m_context)
                SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_context);
        }
    }
    bool Open(SDL_Window* window, std::string* why)
    {
        m_window = window;
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
            *why = "the device window was not made for OpenGL";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_context = SDL_GL_CreateContext(window);
        if (!m_context) {
            *why = std::string("no OpenGL 3.3 core context on the window: ") + SDL_GetError();
            return false;
        }
        s_current = nullptr; // made current by SDL behind the layer's back
        return MakeCurrent();
    }
    bool MakeCurrent() override
    {
        // Other code on the thread may have made its own context current.
        if (s_current == this && SDL_GL_GetCurrentContext() == m_context)
            return true;
        if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
            return false;
        s_current = this;
        return true;
    }
    void Swap() override { SDL_GL_SwapWindow(m_window); }
    void SetFullScreen(bool fullScreen, int width, int height) override
    {
        const bool now = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
        if (fullScreen) {
            // The window covers its display at the back buffer's size, also
            // where no window manager places full-screen windows.
            SDL_Rect bounds = {0, 0, width, height};
            SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(m_window), 0), &bounds);
            SDL_SetWindowBordered(m_window, SDL_FALSE);
            SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
            SDL_SetWindowSize(m_window, width, height);
        }
        if (now != fullScreen)
            SDL_SetWindowFullscreen(m_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void GetDrawableSize(int* width, int* height) override
    {
        SDL_GL_GetDrawableSize(m_window, width, height);
    }

  private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

} // namespace

std::unique_ptr<CContext> ContextCreateHeadless(std::string* why)
{
    std::string firstWhy;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) {
            auto context = std::make_unique<CEglContext>();
            if (context->Open(display, true, &firstWhy))
                return context;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        *why = firstWhy.empty() ? "no EGL display" : firstWhy;
        return nullptr;
    }
    auto context = std::make_unique<CEglContext>();
    if (!context->Open(display, false, why)) {
        if (!firstWhy.empty())
            *why = firstWhy + "; " + *why;
        return nullptr;
    }
    return context;
}

std::unique_ptr<CContext> ContextCreateWindow(SDL_Window* window, std::string* why)
{
    auto context = std::make_unique<CSdlContext>();
    if (!context->Open(window, why))
        return nullptr;
    return context;
}

} // namespace D3d9Gl
