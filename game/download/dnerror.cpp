/*
 * Logs an error and shows it in a window of its own, holding the caller until OK, a close or quit
 * request, or the end of the message loop.
 */
#include "game/download/dnerror.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtllog.h"
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"
#include "game/download/dnhooks.h"

void DownloadShowError(const char* text)
{
    LogMsg(2, "%s", text ? text : "");
    DownloadWindow* window = DownloadWindowCreate();
    DownloadPageError(window, text ? text : "", DOWNLOAD_ID_ERROR_OK);
    window->PaintIfDirty();
    while (window->m_command != DOWNLOAD_ID_ERROR_OK && !window->m_closeRequested &&
           !DownloadQuitAsked()) {
        // Without a window no button can be pressed, so waiting would never end.
        if (!OsWindowPumpMessages(0) || !window->GetWindow())
            break;
        window->PaintIfDirty();
        ExeSleep(10);
    }
    DownloadWindowDestroy(window);
}
