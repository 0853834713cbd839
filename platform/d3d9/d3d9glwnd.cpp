// The device window layer over SDL2: device windows are windows of the SDL
// window layer (a D3d9Window is the SDL window id), made for OpenGL so that
// the device can draw into them. Their messages reach the back end's
// procedure with the layer's own numbers; messages without one (keys,
// buttons, timers...) arrive as D3D9_WM_OS | the window layer's number and
// go back to the input queue unchanged.
#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osinput.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9glint.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"

namespace D3d9Gl {

namespace {

// Implements ID3d9WindowSystem by turning each call into SDL or window-layer calls and by relaying
// window messages to the D3d9WindowProc given at creation. CreateDeviceWindow makes the window
// with Trampoline as its callback; Trampoline looks up the window's WindowRecord, renumbers the
// message and calls the stored procedure, which can hand input back through InputHandleMsg. The
// records live in the m_windows map of the single s_system instance, keyed by window id, while
// m_pending covers messages that arrive before the new id has been returned. A window has to be
// created here before its user data, style or messages work, and DestroyWindow drops its record.
struct WindowRecord
{
    D3d9WindowProc proc = nullptr;
    void* userData = nullptr;
    uint32_t style = 0;
    bool topmost = false;
};

// The handle is the integer id stored in a pointer, so it must not be dereferenced. Id 0 and the
// null handle are the same value, which is why a null handle can report failure.
OsWndId IdOf(D3d9Window window)
{
    return OsWndId(reinterpret_cast<uintptr_t>(window));
}

D3d9Window WindowOf(OsWndId id)
{
    return reinterpret_cast<D3d9Window>(uintptr_t(id));
}

// The window layer's messages and ours.
const struct
{
    // The pairs are searched in both directions and the first match wins, so a number must appear
    // just once in its column for a message to survive the round trip.
    uint32_t os;
    unsigned d3d9;
} s_messages[] = {
    {OS_WM_CREATE, D3D9_WM_CREATE},
    {OS_WM_DESTROY, D3D9_WM_DESTROY},
    {OS_WM_MOVE, D3D9_WM_MOVE},
    {OS_WM_SIZE, D3D9_WM_SIZE},
    {OS_WM_ACTIVATEAPP, D3D9_WM_ACTIVATEAPP},
    {OS_WM_CHAR, D3D9_WM_CHAR},
    {OS_WM_SYSCOMMAND, D3D9_WM_SYSCOMMAND},
    {OS_WM_CLOSE, D3D9_WM_CLOSE},
    {OS_WM_MOUSEMOVE, D3D9_WM_MOUSEMOVE},
};

class CWindowSystem final : public ID3d9WindowSystem
{
  public:
    D3d9Window CreateDeviceWindow(const char* title, uint32_t style, const D3d9Rect& rect,
                                  D3d9WindowProc proc, void* param) override
    {
        // A successful OsWndInit is paired with one OsWndQuit: below if creation fails, otherwise
        // in DestroyWindow.
        if (!OsWndInit())
            return nullptr;
        uint32_t flags = SDL_WINDOW_OPENGL;
        flags |= (style & D3D9_WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        // Popup wins when both styles are given. Any single bit of D3D9_WS_OVERLAPPEDWINDOW is
        // enough to make the window resizable.
        if (style & D3D9_WS_POPUP)
            flags |= SDL_WINDOW_BORDERLESS;
        else if (style & D3D9_WS_OVERLAPPEDWINDOW)
            flags |= SDL_WINDOW_RESIZABLE;
        // An empty or inverted rectangle still gives a window of at least 1 by 1.
        int width = std::max(1, rect.right - rect.left),
            height = std::max(1, rect.bottom - rect.top);
        // Must be filled in before OsWndCreate, because Trampoline copies it if a message comes in
        // during that call. There is one pending slot, so it describes one creation at a time.
        m_pending = {proc, nullptr, style, false};
        m_pendingParam = param;
        m_creating = true;
        OsWndId id = OsWndCreate(title ? title : "", width, height, flags, Trampoline);
        m_creating = false;
        if (!id) {
            OsWndQuit();
            return nullptr;
        }
        // If a message already arrived during creation, Trampoline has added the record, and the
        // procedure may have stored user data in it. Overwriting it here would lose that pointer,
        // so m_pending is stored only when no record exists.
        if (!m_windows.count(id))
            m_windows[id] = m_pending;
        if (SDL_Window* sdl = OsWndGetSdl(id))
            SDL_SetWindowPosition(sdl, rect.left, rect.top);
        return WindowOf(id);
    }
    void DestroyWindow(D3d9Window window) override
    {
        OsWndId id = IdOf(window);
        if (!OsWndExists(id))
            return;
        // The record is erased after the window is destroyed, so that a message delivered during
        // OsWndDestroy still finds its procedure.
        OsWndDestroy(id);
        m_windows.erase(id);
        OsWndQuit();
    }
    void SetUserData(D3d9Window window, void* data) override
    {
        auto found = m_windows.find(IdOf(window));
        if (found != m_windows.end())
            found->second.userData = data;
    }
    void* GetUserData(D3d9Window window) override
    {
        auto found = m_windows.find(IdOf(window));
        return found == m_windows.end() ? nullptr : found->second.userData;
    }
    bool IsWindow(D3d9Window window) override { return OsWndExists(IdOf(window)); }
    bool IsWindowVisible(D3d9Window window) override
    {
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    }
    bool IsIconic(D3d9Window window) override
    {
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED);
    }
    void ShowWindow(D3d9Window window, bool show) override
    {
        if (SDL_Window* sdl = OsWndGetSdl(IdOf(window))) {
            if (show) {
                SDL_ShowWindow(sdl);
                // Showing alone does not bring back a minimized window. The restore does, and it
                // also returns a maximized window to its normal size.
                SDL_RestoreWindow(sdl);
            } else {
                SDL_HideWindow(sdl);
            }
        }
    }
    void SetWindowText(D3d9Window window, const char* title) override
    {
        if (SDL_Window* sdl = OsWndGetSdl(IdOf(window)))
            SDL_SetWindowTitle(sdl, title ? title : "");
    }
    uint32_t GetWindowStyle(D3d9Window window) override
    {
        auto found = m_windows.find(IdOf(window));
        if (found == m_windows.end())
            return 0;
        // The stored visible bit can be stale, since ShowWindow does not update the record. It is
        // masked out and the current SDL state is put in its place.
        uint32_t style = found->second.style & ~D3D9_WS_VISIBLE;
        return IsWindowVisible(window) ? style | D3D9_WS_VISIBLE : style;
    }
    void SetWindowStyle(D3d9Window window, uint32_t style, bool topmost) override
    {
        auto found = m_windows.find(IdOf(window));
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        if (found == m_windows.end() || !sdl)
            return;
        found->second.style = style;
        found->second.topmost = topmost;
        SDL_SetWindowBordered(sdl, (style & D3D9_WS_POPUP) ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowResizable(sdl, (style & D3D9_WS_OVERLAPPEDWINDOW) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(sdl, topmost ? SDL_TRUE : SDL_FALSE);
        // The visible bit can show the window but its absence does not hide it; hiding goes
        // through ShowWindow.
        if (style & D3D9_WS_VISIBLE)
            SDL_ShowWindow(sdl);
    }
    void SetParent(D3d9Window /*window*/, D3d9Window /*parent*/) override
    {
        // SDL windows have no parents: a device window is always top-level.
    }
    void MoveWindow(D3d9Window window, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        if (!sdl)
            return;
        // The rectangle is the whole window's: the client area sits inside
        // the frame.
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
        // SDL places and sizes the client area, so the frame is taken off first. With borders of 8
        // left, 8 right, 30 top and 8 bottom, a window of 800 by 600 at (100, 100) gets its client
        // area at (108, 130) with size 784 by 562. If the borders can't be read they stay 0 and
        // the rectangle is used as it is.
        SDL_SetWindowPosition(sdl, x + left, y + top);
        SDL_SetWindowSize(sdl, std::max(1, width - left - right),
                          std::max(1, height - top - bottom));
    }
    void GetClientScreenRect(D3d9Window window, D3d9Rect* rect) override
    {
        *rect = {0, 0, 0, 0};
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        if (!sdl)
            return;
        int x = 0, y = 0, w = 0, h = 0;
        // Right and bottom are exclusive: x = 108 with a width of 784 gives right = 892. For a
        // window that is gone the rectangle stays all zero.
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        *rect = {x, y, x + w, y + h};
    }
    void GetWindowRect(D3d9Window window, D3d9Rect* rect) override
    {
        GetClientScreenRect(window, rect);
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        if (!sdl)
            return;
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
        // The reverse of MoveWindow: with the same borders, a client area of (108, 130, 892, 692)
        // grows back to (100, 100, 900, 700).
        rect->left -= left;
        rect->top -= top;
        rect->right += right;
        rect->bottom += bottom;
    }
    intptr_t SendMessage(D3d9Window window, unsigned msg, uintptr_t wParam,
                         intptr_t lParam) override
    {
        auto found = m_windows.find(IdOf(window));
        if (found == m_windows.end() || !found->second.proc)
            return 0;
        // Calls the procedure directly, before returning, and passes the number on without
        // translation, so msg must already be a D3D9_WM number.
        return found->second.proc(window, msg, wParam, lParam);
    }
    intptr_t DefWindowProc(D3d9Window /*window*/, unsigned /*msg*/, uintptr_t /*wParam*/,
                           intptr_t /*lParam*/) override
    {
        return 0;
    }
    void PostQuitMessage() override { OsWndPostQuitMessage(); }
    void SetNormalPriority() override {}
    void GetWorkArea(D3d9Rect* rect) override
    {
        // Used as the work area when SDL video isn't running. Otherwise display 0 is asked,
        // whichever display the window is on.
        SDL_Rect r = {0, 0, 1024, 768};
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_GetDisplayUsableBounds(0, &r);
        *rect = {r.x, r.y, r.x + r.w, r.y + r.h};
    }
    D3d9Monitor MonitorFromWindow(D3d9Window window) override
    {
        SDL_Window* sdl = OsWndGetSdl(IdOf(window));
        int index = sdl ? SDL_GetWindowDisplayIndex(sdl) : 0;
        // The handle is the display index plus one, so that display 0 does not become a null
        // handle. A missing window, or an index of -1 from SDL, gives the first display, handle 1.
        return reinterpret_cast<D3d9Monitor>(uintptr_t(std::max(index, 0) + 1));
    }
    bool GetMonitorInfo(D3d9Monitor monitor, D3d9Rect* rect, D3d9Rect* workArea) override
    {
        int index = int(reinterpret_cast<uintptr_t>(monitor)) - 1;
        SDL_Rect bounds, usable;
        // A null handle becomes index -1 and is refused before SDL is asked. Both output
        // rectangles are written only after both queries succeed, so on failure they keep the
        // caller's values.
        if (index < 0 || !SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(index, &bounds) ||
            SDL_GetDisplayUsableBounds(index, &usable))
            return false;
        *rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        *workArea = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        return true;
    }
    D3d9Cursor CreateTransparentCursor() override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return nullptr;
        // One bit per pixel, 128 bytes each. SDL draws a pixel whose data and mask bits are both 0
        // as transparent.
        uint8_t data[32 * 32 / 8] = {}, mask[32 * 32 / 8] = {};
        return SDL_CreateCursor(data, mask, 32, 32, 0, 0);
    }
    D3d9Cursor CreateColorCursor(const uint32_t* argb, int32_t hotX, int32_t hotY) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !argb)
            return nullptr;
        // The surface wraps the caller's pixels without copying them, so argb must point to 32 *
        // 32 = 1024 readable values with 128 bytes to a row. The const_cast is there because SDL's
        // parameter is not const.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(argb), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return nullptr;
        // SDL refuses a hot spot outside the image, so it is clamped: 40 becomes 31 and -5 becomes
        // 0.
        SDL_Cursor* cursor =
            SDL_CreateColorCursor(surface, std::clamp(hotX, 0, 31), std::clamp(hotY, 0, 31));
        // The surface is needed only while the cursor is being made, and freeing it leaves the
        // caller's pixel memory alone.
        SDL_FreeSurface(surface);
        return cursor;
    }
    void DestroyCursor(D3d9Cursor cursor) override
    {
        if (cursor)
            SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
    }
    void SetCursor(D3d9Cursor cursor) override
    {
        // A null cursor leaves the current one in place. Hiding the pointer takes the cursor from
        // CreateTransparentCursor.
        if (cursor)
            SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    }
    void ClipCursor(const D3d9Rect* rect) override
    {
        // SDL confines the mouse to a window: the device window with the
        // keyboard focus, in its client coordinates.
        SDL_Window* sdl = OsWndGetSdl(OsWndGetFocus());
        if (!sdl)
            return;
        if (!rect) {
            // A null rectangle lifts the confinement.
            SDL_SetWindowMouseRect(sdl, nullptr);
            return;
        }
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        // Moves the screen rectangle into client coordinates. With the client area at (100, 50),
        // the rectangle (100, 50, 900, 650) becomes origin (0, 0) with size 800 by 600.
        SDL_Rect r = {rect->left - x, rect->top - y, rect->right - rect->left,
                      rect->bottom - rect->top};
        SDL_SetWindowMouseRect(sdl, &r);
    }
    uint32_t GetVersion() override
    {
        // Laid out as in Win32's GetVersion: the low byte is the major version 5 and the next byte
        // the minor version 1.
        return 0x0105; // an NT-family system, 5.1
    }
    intptr_t InputHandleMsg(D3d9Window window, unsigned msg, uintptr_t wParam,
                            intptr_t lParam) override
    {
        // Undoes the renumbering done by Trampoline. A result of 0 means the window layer has no
        // such message, and the input queue is not called.
        uint32_t os = ToOs(msg);
        if (!os)
            return 0;
        return OsInputImeHandleMsg(IdOf(window), os, wParam, lParam);
    }
    void InputSwapBuffers(D3d9Window window) override { OsInputSwapBuffers(IdOf(window)); }
    // The leading :: selects the global function; a plain ImeInit() would call this method again
    // without end.
    void ImeInit() override { ::ImeInit(); }
    void ImeAttachWindow(D3d9Window window) override { ::ImeAttachWindow(IdOf(window)); }
    void ImeRestoreContext(D3d9Window window) override { ::ImeRestoreContext(IdOf(window)); }
    void ImeSetFocus(bool /*fullScreen*/) override
    {
        // The input-method layer follows the keyboard focus itself.
    }
    void ImeCommand(D3d9Window window, unsigned command, uint32_t arg0, uint32_t arg1) override
    {
        // Only the candidate commands use arg0, and only the two that select a candidate use arg1.
        // An unknown command is ignored.
        const OsWndId id = IdOf(window);
        switch (command) {
            case D3D9_IME_DISABLE:
                ::ImeDisable(id);
                break;
            case D3D9_IME_ENABLE:
                ::ImeEnable(id);
                break;
            case D3D9_IME_CLOSE_CANDIDATES:
                ::ImeCloseCandidates(id, arg0);
                break;
            case D3D9_IME_SELECT_CANDIDATE:
                ::ImeSelectCandidate(id, arg0, arg1);
                break;
            case D3D9_IME_SELECT_CANDIDATE_IMM:
                ::ImeSelectCandidateImm(id, arg0, arg1);
                break;
            case D3D9_IME_CANCEL_COMPOSITION:
                ::ImeCancelComposition(id);
                break;
            case D3D9_IME_COMPLETE_COMPOSITION:
                ::ImeCompleteComposition(id);
                break;
            default:
                break;
        }
    }
    bool IsShiftHeld() override
    {
        return SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetModState() & KMOD_SHIFT);
    }

    static uint32_t ToOs(unsigned msg)
    {
        // A tagged message gets its original number back by clearing the bit. This works only if
        // no window-layer number uses the D3D9_WM_OS bit itself.
        if (msg & D3D9_WM_OS)
            return msg & ~D3D9_WM_OS;
        if (msg >= D3D9_WM_PRIVATE)
            return msg; // the back end's own messages keep their numbers
        for (const auto& m : s_messages)
            if (m.d3d9 == msg)
                return m.os;
        return 0;
    }
    static unsigned ToD3d9(uint32_t os)
    {
        // The table comes first, so a listed message gets its D3D9_WM number whatever its range.
        // Application messages pass unchanged, and the remaining ones are tagged so that ToOs can
        // recover them.
        for (const auto& m : s_messages)
            if (m.os == os)
                return m.d3d9;
        if (os >= OS_WM_APP)
            return os;
        return D3D9_WM_OS | os;
    }

    static intptr_t Trampoline(OsWndId id, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Entries are added by Trampoline or CreateDeviceWindow, whichever gets there first, and
    // removed by DestroyWindow.
    std::map<OsWndId, WindowRecord> m_windows;
    WindowRecord m_pending;
    void* m_pendingParam = nullptr;
    // True only during OsWndCreate; it lets Trampoline tell the window being made from an id that
    // has no record.
    bool m_creating = false;
};

CWindowSystem s_system;

// A static member, so it can be passed as a plain callback; it reaches the records through
// s_system and is therefore defined after it.
intptr_t CWindowSystem::Trampoline(OsWndId id, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto found = s_system.m_windows.find(id);
    if (found == s_system.m_windows.end()) {
        if (!s_system.m_creating)
            return 0;
        // The window being made: it gets its record with its first message.
        found = s_system.m_windows.emplace(id, s_system.m_pending).first;
    }
    // The procedure is copied out because a call to it may destroy the window and erase the
    // record. After this line the record is no longer touched, even when a mouse move leads to two
    // calls.
    D3d9WindowProc proc = found->second.proc;
    if (!proc)
        return 0;
    D3d9Window window = WindowOf(id);
    // The creation message carries the param given to CreateDeviceWindow in place of the window
    // layer's own arguments.
    if (message == OS_WM_CREATE)
        return proc(window, D3D9_WM_CREATE, 0, reinterpret_cast<intptr_t>(s_system.m_pendingParam));
    // A mouse move is preceded by a cursor message, so the procedure can choose the cursor first;
    // its result is dropped.
    if (message == OS_WM_MOUSEMOVE)
        proc(window, D3D9_WM_SETCURSOR, 0, 0);
    return proc(window, ToD3d9(message), wParam, lParam);
}

} // namespace

ID3d9WindowSystem* WindowSystem()
{
    // The object has static storage and belongs to this module, so callers must not delete it.
    return &s_system;
}

} // namespace D3d9Gl

ID3d9WindowSystem* D3d9GlWindowSystem()
{
    return D3d9Gl::WindowSystem();
}
