// Software-drawn windows: a small window kit that works before (and
// without) the 3D device. Each window is a native window whose surface the
// kit's controls draw in software; the alert boxes and every window of the
// content downloader are built from it.
//
// Single-threaded: windows are created, pumped and destroyed on one thread;
// the modal loops pump every native window.
#pragma once

#include "base/os/win32/oswindow.h"
#include "base/rtl/array.h"
#include "game/alert/alertctl.h"

#include <cstdint>
#include <initializer_list>

// KitWindowCreate flags.
const uint32_t KIT_WINDOW_SYSMENU = 0x1; // the user can ask to close the window

// Window timer period of the hot-tracking focus.
const unsigned KIT_HOT_FOCUS_MS = 500;

class KitWindow : public OsWindow
{
  public:
    KitWindow(const char* title, unsigned width, unsigned height, uint32_t flags);
    virtual ~KitWindow();

    // Paints now when the redraw flag is set, and clears it.
    void PaintIfDirty();
    // Every control's draw operation in list order.
    virtual void Draw(KitSurface* surface);
    // A command of a control (mouse up, Enter or Space on a pressed button).
    virtual void Command(unsigned id) { (void)id; }
    // The user asked to close the window; only windows that accept close
    // requests see it (AcceptsClose).
    virtual void CloseRequest() {}
    virtual bool AcceptsClose() const { return false; }

    // Input records of the native window (kinds 13, 14, 16, 18, 19, 27).
    void Input(const OsMsg* msg);

    // Text in the window's fonts: the kit's text flags; with word wrap, one
    // line per font height plus the font's gap until the bottom is reached.
    void DrawKitText(KitSurface* surface, uint32_t colour, const KitRect& rect, uint32_t flags,
                     const char* text);
    unsigned MeasureKitText(uint32_t flags, const char* text);

    // OsWindow.
    void Message(const OsMsg* msg) override;
    void Paint(uint8_t* pixels, unsigned width) override;
    bool CloseRequested() override;

    TArray<KitControl*> m_controls{64};
    bool m_redraw = true;
    unsigned m_fonts[KIT_FONTS] = {};
    KitSurface* m_surface = nullptr; // only during a draw
    bool m_done = false;
    uint32_t m_result = 0;
    bool m_timerOn = false;
};

KitWindow* KitWindowCreate(const char* title, unsigned width, unsigned height, uint32_t flags);
// Destroys the controls from last to first, then the window.
void KitWindowDestroy(KitWindow* window);
// Destroys every control; the window stays.
void KitWindowClear(KitWindow* window);
// Appends the controls in order (nulls are skipped), then resets the focus.
void KitAddControls(KitWindow* window, std::initializer_list<KitControl*> controls);
// Replace a control's block and set the redraw flag; an unknown id is fatal.
void KitSetControlData(KitWindow* window, unsigned id, const void* data, uint32_t bytes);
void KitSetControlText(KitWindow* window, unsigned id, const char* text);
void KitSetControlValue(KitWindow* window, unsigned id, uint32_t value);
KitControl* KitFindControl(KitWindow* window, unsigned id); // null when absent
// Focus moves: forward (1), backward (-1) or reset (0).
void KitMoveFocus(KitWindow* window, int direction);
// The width x height box centred in the area, moved inside the window.
KitRect KitCentreRect(const KitRect& area, int width, int height, int windowWidth,
                      int windowHeight);

// The window of the 3D device when one exists (0 otherwise): the alert's
// link minimises it before the browser opens. Set by the graphics start-up.
typedef OsWndId (*AlertDeviceWindowProc)();
void AlertSetDeviceWindowProc(AlertDeviceWindowProc proc);

// Asked at every step of an alert's modal loop: true ends the alert as
// closing its window does (a quit signal must not wait for a click). Set by
// the start-up; none by default.
typedef bool (*AlertQuitProc)();
void AlertSetQuitProc(AlertQuitProc proc);

// Modal alert with an OK button and a link to a web page (URL id, 0 for
// none); returns when closed.
void AlertShow(const char* text, unsigned urlId);
// Modal question: 1 for "Yes", 0 otherwise.
int AlertAsk(const char* text, const char* secondText, unsigned urlId);
