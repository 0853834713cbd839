// Simple native windows: before the 3D device exists, and when it cannot be
// used, the program shows small windows (the alert window, the content
// downloader's splash, progress and error windows). Each is a centred,
// fixed-size captioned window whose client area is a 24-bit bitmap that the
// derived class paints pixel by pixel or with text, with a set of fonts and
// one timer; one message pump serves all of them.
//
// All native windows are created, pumped and destroyed on one thread.
#pragma once

#include "base/os/win32/osinput.h"

// DrawText flags.
const unsigned OS_TEXT_CENTER = 0x1;
const unsigned OS_TEXT_RIGHT = 0x2;
const unsigned OS_TEXT_VCENTER = 0x4;
const unsigned OS_TEXT_BOTTOM = 0x8;
const unsigned OS_TEXT_WRAP = 0x10;

struct OsRect
{
    int left, top, right, bottom;
};

class OsWindow
{
  public:
    // Creates the window at once; title is UTF-8. The client size is
    // rounded up to multiples of 4. Without the system-menu flag the window
    // cannot be closed by the user.
    OsWindow(const char* title, unsigned width, unsigned height, bool sysMenu);
    // Not virtual: derived classes run it themselves.
    ~OsWindow();
    OsWindow(const OsWindow&) = delete;
    OsWindow& operator=(const OsWindow&) = delete;

    // Called by the pump for every live window when no message waits.
    virtual void Idle() {}
    // Called with each record a message to the window produced.
    virtual void Message(const OsMsg* msg) { (void)msg; }
    // Paints the whole client area: rows of width pixels, 3 bytes each
    // (blue, green, red), top row first.
    virtual void Paint(uint8_t* pixels, unsigned width)
    {
        (void)pixels;
        (void)width;
    }
    // The user asked to close a window with the system menu: true lets the
    // window be destroyed, false keeps it (the window handles the request).
    virtual bool CloseRequested() { return true; }

    // A font of the given height in pixels (negative: the character height,
    // positive: the cell height); its index.
    unsigned AddFont(int height, bool bold, bool underline);
    unsigned GetFontHeight(unsigned font) const;
    // 0 on systems whose code page or language has no class; otherwise 1 up
    // to 11 pixels, 2 up to 17, 3 above.
    unsigned GetFontSizeClass(unsigned font) const;
    // Draws one line of UTF-8 text, only while painting. *next (when given)
    // receives where the next line starts.
    void DrawText(unsigned font, const uint8_t colour[3], const OsRect& rect, unsigned flags,
                  const char* text, const char** next);
    // The width of the text in pixels; 0 when not painting.
    unsigned MeasureText(unsigned font, const char* text);
    // Paints now when the window exists.
    void Redraw();
    void SetTimer(unsigned periodMs);
    void KillTimer();
    // Destroys the window; false when there was none.
    bool Close();

    OsWndId GetWindow() const;
    unsigned GetWidth() const;
    unsigned GetHeight() const;

  private:
    unsigned m_index;
};

// Serves the native windows: 1 when a message was handled or the idle calls
// ran (without waiting, when none waits), 0 when no native window exists.
int OsWindowPumpMessages(int wait);
// The native window created last that still exists, or 0.
OsWndId OsWindowGetCurrent();
void OsWindowCentre(OsWndId window);
void OsWindowMinimize(OsWndId window);
void OsWindowRestore(OsWndId window);
