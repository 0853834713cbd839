/*
 * Brings up the window layer, the input method and the window in that order, then lets the
 * procedure feed the input queue until the window is destroyed.
 */
#include "base/os/win32/osgamewnd.h"

#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osinput.h"

intptr_t OsGameWindowProc(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == OS_WM_DESTROY) {
        ImeRestoreContext(window);
        OsWndPostQuitMessage();
        return 0;
    }
    return OsInputImeHandleMsg(window, message, wParam, lParam);
}

OsWndId OsGameWindowCreate(const char* title, int width, int height, uint32_t sdlFlags)
{
    if (!OsWndInit())
        return 0;
    ImeInit();
    const OsWndId window = OsWndCreate(title, width, height, sdlFlags, OsGameWindowProc);
    if (!window) {
        // The caller gets 0 and no window, so the layer is shut down here.
        OsWndQuit();
        return 0;
    }
    ImeAttachWindow(window);
    ExeDeadlockSetChordProc(OsInputIsDumpChordHeld);
    return window;
}
