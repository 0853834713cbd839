/*
 * Shows a message in a modal kit window with an OK button, or writes it to standard error when the
 * caller is on another thread or there is no display. AlertInstallPlatformWindows must run first
 * on the thread that will show the boxes; it records that thread and hooks these functions into
 * the platform layer.
 */
#include "game/alert/alertbox.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/oswndtext.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtllog.h"
#include "game/alert/alert.h"
#include "game/alert/alertfolder.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const uint32_t FACE = 0xFFECE9D8u;
const uint32_t ALERTBOX_BLACK = 0xFF000000u;
const uint32_t ERROR_RED = 0xFFC02020u;

// A default id matches no running thread, so until the install call stores one, messages go to
// standard error. Atomic because other threads compare against it.
std::atomic<std::thread::id> s_windowThread;

class CBoxWindow : public KitWindow
{
  public:
    explicit CBoxWindow(const char* caption) : KitWindow(caption, 480, 160, KIT_WINDOW_SYSMENU) {}
    void Command(unsigned id) override
    {
        if (id == 1)
            m_done = true;
    }
};

// A kit window's caption (id 0) or control text, for the installer's texts.
void SetKitItemText(void* dialog, unsigned id, const char* text)
{
    KitWindow* window = static_cast<KitWindow*>(dialog);
    // The lookup comes first because KitSetControlText asserts on an unknown id; here such an id
    // is ignored.
    if (id) {
        if (KitFindControl(window, id))
            KitSetControlText(window, id, text);
        return;
    }
    char16_t caption[256];
    StrFromUtf8(caption, text, 256);
    if (window->GetWindow())
        OsSetWindowText(window->GetWindow(), caption);
}

} // namespace

void AlertMessageBox(const char* text, const char* caption, unsigned flags)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    if (s_windowThread.load() != std::this_thread::get_id()) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    LogMsg(2, "%s: %s", caption, text);
    CBoxWindow* window = MEM_NEW(CBoxWindow, caption);
    const bool error = (flags & ERR_MB_ICONERROR) != 0;
    KitAddControls(
        window,
        {KitCreatePanel(0, {0, 0, 480, 160}, FACE),
         error ? KitCreatePanel(0, {0, 0, 6, 160}, ERROR_RED) : nullptr,
         KitCreateText(0, {20, 16, 460, 112}, ALERTBOX_BLACK, KIT_TEXT_WRAP, text),
         KitCreateButton(1, {380, 124, 460, 148}, FACE, ALERTBOX_BLACK, KIT_STYLE_DEFAULT, "OK")});
    // Taken before the loop, because closing the box also ends its native window; a later test
    // would print a message the user has already seen.
    const bool shown = window->GetWindow() != 0;
    window->PaintIfDirty();
    while (!window->m_done && window->GetWindow()) {
        if (!OsWindowPumpMessages(1))
            break;
        window->PaintIfDirty();
    }
    if (!shown)
        std::fprintf(stderr, "%s: %s\n", caption, text); // no display
    MEM_DELETE(window);
}

void AlertInstallPlatformWindows()
{
    s_windowThread.store(std::this_thread::get_id());
    ErrSetMessageBoxProc(AlertMessageBox);
    InSetDlgItemTextProc(SetKitItemText);
    AlertInstallFolderBrowser();
}
