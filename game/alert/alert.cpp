/*
 * Runs small native windows with software-drawn controls, and builds the modal alert and question
 * on them. Native messages reach Input, which turns them into style bits on the controls: pressed,
 * hot, focused, current default. Releasing the mouse or a key then calls the virtual Command with
 * the control's id, and the alerts answer by setting m_done and m_result. Changes set m_redraw,
 * and the loop that pumps messages must call PaintIfDirty to show them. The window owns its
 * controls, and their list order decides drawing, hit testing and tabbing alike.
 */
#include "game/alert/alert.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "game/const/consttxtemb.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>

namespace {

const unsigned KEY_TAB = 22;
// Of the codes 28 to 31, Input moves the focus back for 29 and 31 and forward for 28 and 30.
const unsigned KEY_FIRST_ARROW = 28;
const unsigned KEY_LAST_ARROW = 31;

// Text ids of the embedded start-up texts.
const int TEXT_YES = 53;
const int TEXT_NO = 54;
const int TEXT_OK = 55;

const uint32_t ALERT_FACE = 0xFFECE9D8u;
const uint32_t BLACK = 0xFF000000u;

unsigned FontOf(uint32_t flags)
{
    // Size 2 wins over size 1, and underline over bold, when both bits are set. The index must
    // match the order in which the constructor fills m_fonts: style 1 is bold and 2 underlined
    // within each size.
    const unsigned size = (flags & KIT_TEXT_SIZE2) ? 2 : (flags & KIT_TEXT_SIZE1) ? 1 : 0;
    const unsigned style = (flags & KIT_TEXT_UNDERLINE) ? 2 : (flags & KIT_TEXT_BOLD) ? 1 : 0;
    return size * KIT_FONT_STYLES + style;
}

bool Contains(const KitRect& r, int x, int y)
{
    // The right and bottom edges lie outside: a button from 262 to 338 is hit at x = 337 but not
    // at 338, so neighbours sharing an edge do not both match.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The last (topmost) control under the point, or -1.
int HitTest(KitWindow* window, int x, int y)
{
    for (unsigned i = window->m_controls.Count(); i-- > 0;)
        if (Contains(window->m_controls[i]->m_rect, x, y))
            return int(i);
    return -1;
}

KitControl* FindStyle(KitWindow* window, uint32_t style)
{
    for (unsigned i = 0; i < window->m_controls.Count(); ++i)
        if (window->m_controls[i]->m_style & style)
            return window->m_controls[i];
    return nullptr;
}

void RunPressedCommand(KitWindow* window, KitControl* under)
{
    // The pressed bits go away even when no command follows, so dragging off a button before
    // releasing cancels the press. Controls with id 0, such as the background panels, can be
    // pressed but send nothing. Input still writes to the window after this call, so a Command
    // must not destroy it.
    KitControl* pressed = FindStyle(window, KIT_STYLE_PRESSED);
    for (unsigned i = 0; i < window->m_controls.Count(); ++i)
        window->m_controls[i]->m_style &= ~KIT_STYLE_PRESSED;
    window->m_redraw = true;
    if (pressed && pressed == under && pressed->m_id)
        window->Command(pressed->m_id);
}

bool KitOnScreen()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !driver || std::strcmp(driver, "offscreen") || (asked && *asked);
}

} // namespace

// ---------------------------------------------------------------------------

KitWindow::KitWindow(const char* title, unsigned width, unsigned height, uint32_t flags)
    : OsWindow(title, width, height, (flags & KIT_WINDOW_SYSMENU) != 0)
{
    for (unsigned size = 0; size < KIT_FONT_SIZES; ++size)
        for (unsigned style = 0; style < KIT_FONT_STYLES; ++style)
            m_fonts[size * KIT_FONT_STYLES + style] =
                AddFont(KIT_FONT_HEIGHTS[size], style == 1, style == 2);
    // Without a display the video layer falls back to its invisible
    // "offscreen" driver, where nobody could ever answer a window: the kit
    // counts that as no display, unless that driver was asked for by name.
    if (GetWindow() && !KitOnScreen())
        Close();
}

KitWindow::~KitWindow()
{
    KitWindowClear(this);
}

void KitWindow::PaintIfDirty()
{
    if (!m_redraw)
        return;
    // Cleared before drawing, so a request made while the controls draw survives for the next
    // pass.
    m_redraw = false;
    Redraw();
}

void KitWindow::Draw(KitSurface* surface)
{
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->Draw(this, surface);
}

void KitWindow::Paint(uint8_t* pixels, unsigned width)
{
    KitSurface surface = {pixels, width, GetHeight(), width};
    m_surface = &surface;
    Draw(&surface);
    m_surface = nullptr;
}

void KitWindow::Message(const OsMsg* msg)
{
    Input(msg);
}

bool KitWindow::CloseRequested()
{
    // A window that does not accept close requests answers true and is not told. One that does
    // gets CloseRequest and answers false, leaving its owner to end it, as the crash dialog does
    // from its step.
    if (!AcceptsClose())
        return true;
    CloseRequest();
    m_redraw = true;
    return false;
}

void KitWindow::Input(const OsMsg* msg)
{
    switch (msg->kind) {
        case OS_MSG_BUTTON_DOWN: {
            KillTimer();
            m_timerOn = false;
            const int hit = HitTest(this, msg->x, msg->y);
            if (hit >= 0)
                m_controls[unsigned(hit)]->m_style |= KIT_STYLE_PRESSED;
            break;
        }
        case OS_MSG_BUTTON_UP: {
            const int hit = HitTest(this, msg->x, msg->y);
            RunPressedCommand(this, hit >= 0 ? m_controls[unsigned(hit)] : nullptr);
            break;
        }
        case OS_MSG_MOUSE_MOVE: {
            const int hit = HitTest(this, msg->x, msg->y);
            KitControl* now = hit >= 0 && (m_controls[unsigned(hit)]->m_style & KIT_STYLE_HOT_TRACK)
                                  ? m_controls[unsigned(hit)]
                                  : nullptr;
            KitControl* before = FindStyle(this, KIT_STYLE_HOT);
            if (now == before)
                break;
            if (before)
                before->m_style &= ~KIT_STYLE_HOT;
            if (now) {
                now->m_style |= KIT_STYLE_HOT;
                SetTimer(KIT_HOT_FOCUS_MS);
                m_timerOn = true;
            } else {
                KillTimer();
                m_timerOn = false;
            }
            break;
        }
        case OS_MSG_TIMER: {
            // The pointer has rested on the hot control, so it takes the focus. KitMoveFocus with
            // 0 keeps that focus and works out again which button Enter presses. Further ticks
            // find the focus there and move nothing.
            KitControl* hot = FindStyle(this, KIT_STYLE_HOT);
            if (hot && !(hot->m_style & KIT_STYLE_FOCUS)) {
                for (unsigned i = 0; i < m_controls.Count(); ++i)
                    m_controls[i]->m_style &= ~KIT_STYLE_FOCUS;
                hot->m_style |= KIT_STYLE_FOCUS;
                KitMoveFocus(this, 0);
            }
            break;
        }
        case OS_MSG_KEY_DOWN: {
            const unsigned key = unsigned(msg->value);
            KitControl* focus = FindStyle(this, KIT_STYLE_FOCUS);
            const bool focusIsButton = focus && (focus->m_style & KIT_STYLE_BUTTON);
            // Enter and Space only mark a button as pressed; the command waits for key up. With
            // the focus elsewhere, Enter falls back to the current default button, while Space
            // does nothing.
            if (key == OS_KEY_ENTER) {
                KillTimer();
                m_timerOn = false;
                KitControl* target = focusIsButton ? focus : FindStyle(this, KIT_STYLE_IS_DEFAULT);
                if (target)
                    target->m_style |= KIT_STYLE_PRESSED;
            } else if (key == OS_KEY_SPACE) {
                if (focusIsButton)
                    focus->m_style |= KIT_STYLE_PRESSED;
            } else if (key == KEY_TAB || (key >= KEY_FIRST_ARROW && key <= KEY_LAST_ARROW)) {
                if (FindStyle(this, KIT_STYLE_PRESSED))
                    break;
                bool backward = key == 29 || key == 31;
                if (key == KEY_TAB)
                    backward = OsInputIsKeyDown(OS_KEY_SHIFT);
                KitMoveFocus(this, backward ? -1 : 1);
            } else {
                return;
            }
            break;
        }
        case OS_MSG_KEY_UP: {
            const unsigned key = unsigned(msg->value);
            if (key != OS_KEY_ENTER && key != OS_KEY_SPACE)
                return;
            KitControl* pressed = FindStyle(this, KIT_STYLE_PRESSED);
            // Passing the pressed control as the one under the pointer makes the comparison hold,
            // so the key works wherever the mouse is.
            RunPressedCommand(this, pressed);
            break;
        }
        default:
            return;
    }
    m_redraw = true;
}

void KitWindow::DrawKitText(KitSurface* surface, uint32_t colour, const KitRect& rect,
                            uint32_t flags, const char* text)
{
    (void)surface;
    if (!text || !*text)
        return;
    const unsigned font = m_fonts[FontOf(flags)];
    const uint8_t rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    const unsigned osFlags =
        flags & (OS_TEXT_CENTER | OS_TEXT_RIGHT | OS_TEXT_VCENTER | OS_TEXT_BOTTOM);
    if (!(flags & KIT_TEXT_WRAP)) {
        // One line: the text up to its first line break.
        OsWindow::DrawText(font, rgb, rect, osFlags, text, nullptr);
        return;
    }
    // With a line height of 20, a box from 16 to 128 takes lines at 16, 36, 56, 76 and 96; the
    // next would end at 136 and is left out. Wrapped text starts at the top, as vertical alignment
    // is not passed on.
    const int lineHeight = int(GetFontHeight(font) + GetFontSizeClass(font));
    KitRect line = rect;
    const char* p = text;
    // Lines go on while they fit; the first is drawn in any case.
    while (*p && (line.top == rect.top || line.top + lineHeight <= rect.bottom)) {
        line.bottom = line.top + lineHeight;
        const char* next = p;
        OsWindow::DrawText(font, rgb, line,
                           (osFlags & (OS_TEXT_CENTER | OS_TEXT_RIGHT)) | OS_TEXT_WRAP, p, &next);
        if (next == p) {
            // Nothing was taken (no fonts, or not painting): skip the line.
            const char* nl = std::strchr(p, '\n');
            // The position must advance in each pass or the loop would not end; without another
            // line break there is nothing to skip to.
            if (!nl)
                break;
            next = nl + 1;
        }
        p = next;
        line.top += lineHeight;
    }
}

unsigned KitWindow::MeasureKitText(uint32_t flags, const char* text)
{
    return MeasureText(m_fonts[FontOf(flags)], text ? text : "");
}

// ---------------------------------------------------------------------------

KitWindow* KitWindowCreate(const char* title, unsigned width, unsigned height, uint32_t flags)
{
    return MEM_NEW(KitWindow, title, width, height, flags);
}

void KitWindowDestroy(KitWindow* window)
{
    if (window)
        MEM_DELETE(window);
}

void KitWindowClear(KitWindow* window)
{
    for (unsigned i = window->m_controls.Count(); i-- > 0;)
        MEM_DELETE(window->m_controls[i]);
    window->m_controls.Clear();
    window->m_redraw = true;
}

void KitAddControls(KitWindow* window, std::initializer_list<KitControl*> controls)
{
    // The window owns the controls from here on and deletes them in KitWindowClear. Skipping nulls
    // lets a caller write an optional control, such as the link, inside the list.
    for (KitControl* control : controls)
        if (control)
            window->m_controls.Push(control);
    KitMoveFocus(window, 0);
    window->m_redraw = true;
}

KitControl* KitFindControl(KitWindow* window, unsigned id)
{
    for (unsigned i = 0; i < window->m_controls.Count(); ++i)
        if (window->m_controls[i]->m_id == id)
            return window->m_controls[i];
    return nullptr;
}

void KitSetControlData(KitWindow* window, unsigned id, const void* data, uint32_t bytes)
{
    KitControl* control = KitFindControl(window, id);
    ASSERT_MSG(control, "control");
    control->SetData(data, bytes);
    window->m_redraw = true;
}

void KitSetControlText(KitWindow* window, unsigned id, const char* text)
{
    KitSetControlData(window, id, text ? text : "", uint32_t(text ? std::strlen(text) : 0));
}

void KitSetControlValue(KitWindow* window, unsigned id, uint32_t value)
{
    KitSetControlData(window, id, &value, 4);
}

void KitMoveFocus(KitWindow* window, int direction)
{
    TArray<KitControl*>& list = window->m_controls;
    const unsigned count = list.Count();
    int focus = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (focus < 0 && (list[i]->m_style & KIT_STYLE_FOCUS))
            focus = int(i);
        list[i]->m_style &= ~(KIT_STYLE_FOCUS | KIT_STYLE_IS_DEFAULT);
    }
    int next = -1;
    if (direction == 0) {
        next = focus;
    } else if (count) {
        // The next (previous) tab stop, wrapping to the first (last).
        int i = focus;
        // Tries each control once, the starting one last, so a lone tab stop keeps the focus. With
        // six controls and the focus on 5, forward gives (5 + 1) % 6 = 0. With no focus i is -1,
        // so forward starts at 0 and backward at 5. Without a tab stop nothing is focused.
        for (unsigned n = 0; n < count; ++n) {
            i = direction > 0 ? (i + 1) % int(count) : (i <= 0 ? int(count) - 1 : i - 1);
            if (list[unsigned(i)]->m_style & KIT_STYLE_TAB_STOP) {
                next = i;
                break;
            }
        }
    }
    // KIT_STYLE_DEFAULT marks the window's fixed default, KIT_STYLE_IS_DEFAULT the button Enter
    // presses now. A focused button takes the second; otherwise it goes back to the fixed one.
    KitControl* def = nullptr;
    if (next >= 0) {
        KitControl* c = list[unsigned(next)];
        c->m_style |= KIT_STYLE_FOCUS;
        if (c->m_style & KIT_STYLE_BUTTON)
            def = c;
    }
    if (!def)
        def = FindStyle(window, KIT_STYLE_DEFAULT);
    if (def)
        def->m_style |= KIT_STYLE_IS_DEFAULT;
    window->m_redraw = true;
}

KitRect KitCentreRect(const KitRect& area, int width, int height, int windowWidth, int windowHeight)
{
    // A 200 by 40 box in the area {500, 0, 600, 100} of a 600 by 200 window gets left = (500 + 600
    // - 200) / 2 = 450 and top = 30; 450 + 200 passes 600, so left becomes 400.
    int left = (area.left + area.right - width) / 2;
    int top = (area.top + area.bottom - height) / 2;
    if (left + width > windowWidth)
        left = windowWidth - width;
    if (top + height > windowHeight)
        top = windowHeight - height;
    // These tests come last, so a box larger than the window starts at 0 and overhangs at the far
    // edge.
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    return {left, top, left + width, top + height};
}

// ---------------------------------------------------------------------------
// Alerts.

namespace {

// Serves both alerts: id 1 is the link, 2 is OK or Yes, 3 is No. Following the link leaves m_done
// false, so the alert stays open behind the browser.
class CAlertWindow : public KitWindow
{
  public:
    CAlertWindow(const char* title, unsigned urlId)
        : KitWindow(title, 600, 200, KIT_WINDOW_SYSMENU), m_urlId(urlId)
    {
    }
    void Command(unsigned id) override
    {
        if (id == 1) {
            // The browser comes to the front: move the game's window aside.
            if (m_gameWindow)
                OsWindowMinimize(m_gameWindow);
            UrlOpenById(m_urlId);
        } else if (id == 2 || id == 3) {
            m_result = id == 2 ? 1 : 0;
            m_done = true;
        }
    }

    unsigned m_urlId;
    OsWndId m_gameWindow = 0;
};

// The link text of a URL id: its address.
void LinkText(unsigned urlId, char* text, unsigned chars)
{
    // An id of 0 or out of range leaves the text empty, and the alerts then add no link.
    text[0] = 0;
    if (urlId && urlId < URL_ID_COUNT)
        UrlGet(urlId, "", chars, text);
}

AlertDeviceWindowProc s_deviceWindowProc;
AlertQuitProc s_quitProc;
const unsigned ALERT_QUIT_POLL_MS = 5;

void RunModal(CAlertWindow* window)
{
    // The loop ends when a button sets m_done, the native window is gone, the quit callback
    // answers true or the pump returns false. Without a native window it is not entered, and the
    // alert returns at once.
    window->m_gameWindow = s_deviceWindowProc ? s_deviceWindowProc() : 0;
    window->PaintIfDirty();
    while (!window->m_done && window->GetWindow()) {
        if (s_quitProc && s_quitProc()) {
            LogMsg(2, "Alert closed: the program was asked to quit");
            break;
        }
        // With a quit to watch for, the loop looks for messages without
        // waiting on them: a signal brings none.
        if (!OsWindowPumpMessages(s_quitProc ? 0 : 1))
            break;
        // The pump does not wait in this mode, so the pause keeps the loop from spinning: about
        // 200 rounds a second at most.
        if (s_quitProc)
            ExeSleep(ALERT_QUIT_POLL_MS);
        window->PaintIfDirty();
    }
}

char* ProductTitle(char* title, unsigned chars)
{
    StrToUtf8(title, ProductGetName(), chars);
    return title;
}

} // namespace

void AlertSetDeviceWindowProc(AlertDeviceWindowProc proc)
{
    s_deviceWindowProc = proc;
}

void AlertSetQuitProc(AlertQuitProc proc)
{
    s_quitProc = proc;
}

void AlertShow(const char* text, unsigned urlId)
{
    LogMsg(2, "%s", text ? text : "");
    char title[64], link[256];
    LinkText(urlId, link, sizeof(link));
    CAlertWindow* window = MEM_NEW(CAlertWindow, ProductTitle(title, sizeof(title)), urlId);
    // The panel comes first so that the rest is drawn over it. The button, 262 to 338, is centred
    // on 300, half the width.
    KitAddControls(
        window, {KitCreatePanel(0, {0, 0, 600, 200}, ALERT_FACE),
                 KitCreateText(0, {16, 16, 584, 128}, BLACK, KIT_TEXT_WRAP, text),
                 KitCreateButton(2, {262, 167, 338, 190}, ALERT_FACE, BLACK, KIT_STYLE_DEFAULT,
                                 ConstTxtEmbGet(TEXT_OK)),
                 link[0] ? KitCreateLink(1, {16, 128, 584, 144}, 0xFF003399u, 0xFFFF3300u, 0, link)
                         : nullptr});
    RunModal(window);
    MEM_DELETE(window);
}

int AlertAsk(const char* text, const char* secondText, unsigned urlId)
{
    LogMsg(2, "%s %s", text ? text : "", secondText ? secondText : "");
    char title[64], link[256];
    LinkText(urlId, link, sizeof(link));
    CAlertWindow* window = MEM_NEW(CAlertWindow, ProductTitle(title, sizeof(title)), urlId);
    KitAddControls(
        window, {KitCreatePanel(0, {0, 0, 600, 200}, ALERT_FACE),
                 KitCreateText(0, {16, 16, 584, 96}, BLACK, KIT_TEXT_WRAP, text),
                 link[0] ? KitCreateLink(1, {16, 96, 584, 128}, 0xFF003399u, 0xFFFF3300u, 0, link)
                         : nullptr,
                 KitCreateText(0, {16, 128, 584, 144}, BLACK, KIT_TEXT_WRAP, secondText),
                 KitCreateButton(2, {220, 167, 296, 190}, ALERT_FACE, BLACK, KIT_STYLE_DEFAULT,
                                 ConstTxtEmbGet(TEXT_YES)),
                 KitCreateButton(3, {304, 167, 380, 190}, ALERT_FACE, BLACK, KIT_STYLE_NO_DEFAULT,
                                 ConstTxtEmbGet(TEXT_NO))});
    RunModal(window);
    // Read before the window is deleted. Closing the window or quitting leaves m_done false and
    // counts as No.
    const int result = window->m_done ? int(window->m_result) : 0;
    MEM_DELETE(window);
    return result;
}
