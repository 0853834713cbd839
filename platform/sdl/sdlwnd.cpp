/*
 * Turns SDL events into window messages and hands them to the procedure registered with each
 * window. Convert appends the messages for an SDL event to s_pending; OsWndPeekMessage and
 * OsWndGetMessage take from that queue before asking SDL for more, and OsWndDispatchMessage passes
 * a taken message on through OsWndSendMessage, which can also be called directly to bypass the
 * queue. Windows, timers, queue, capture and focus are file-level state without a lock, so they
 * belong to one thread; TimerTick runs elsewhere and merely pushes an SDL event. OsWndCreate works
 * only after a successful OsWndInit.
 */
#include "platform/sdl/sdlwnd.h"
#include "platform/sdl/sdlsubsys.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/array.h"
#include "platform/sdl/sdlhook.h"
#include "platform/sdl/sdlutf.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A registered window. A pointer to a record holds only until s_windows next changes, which a
// window procedure can cause by creating or destroying windows.
struct WndRec
{
    OsWndId id;
    OsWndProc proc;
};

// A running timer. The pair of window and id is unique, because OsWndSetTimer kills an existing
// timer before it adds one.
struct TimerRec
{
    OsWndId window;
    uint32_t id;
    SDL_TimerID sdlTimer;
};

// Successful OsWndInit calls not yet undone. At 0 no window can be created and SDL is not asked
// for events.
int s_initCount;
// Stays 0 when SDL could not give out an event type; OsWndSetTimer then refuses every timer.
uint32_t s_sdlwndTimerEvent; // SDL event type of timer ticks
TArray<WndRec> s_windows;
TArray<TimerRec> s_timers;
// Messages made from SDL events and posted messages, not yet taken.
TArray<OsWndMsg> s_pending(32);
// Index in s_pending of the next message to take. Entries before it are already taken and stay in
// the array until the queue runs empty.
unsigned s_pendingRead;
OsWndId s_sdlwndCapture;
// Changes as Convert works through the focus events, so it can lag behind SDL's own focus window.
OsWndId s_focus;
OsSdlEventHook s_eventHook;

// Keeps the GL stack's libraries (the dispatch libraries SDL loads for its
// GL windows, the vendor library they open and the driver with its code
// generator) loaded for the rest of the process. Closing the video
// subsystem unloads them, and with them the globals that hold what the
// driver allocated: at exit the leak check would report the driver's
// allocations as lost, with no library left to name them by. Reopening a
// loaded object with RTLD_NODELETE marks it never to be unloaded; the
// reference taken is never given back.
void SdlwndPinGlStack()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static const char* const s_glNames[] = {
                "libGL", "libEGL", "libOpenGL", "libglapi", "libgallium", "libLLVM", "_dri.so"};
            // The main program is listed with an empty name and so has no slash. Only the part
            // after the last slash is compared, so a matching directory name does not count.
            const char* path = info->dlpi_name;
            const char* slash = path ? std::strrchr(path, '/') : nullptr;
            for (const char* gl : s_glNames)
                if (slash && std::strstr(slash + 1, gl)) {
                    static_cast<std::vector<std::string>*>(data)->push_back(path);
                    break;
                }
            // A nonzero result would end the walk at this object.
            return 0;
        },
        &paths);
    // Opened once the loader's list is no longer being walked.
    for (const std::string& path : paths)
        dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

WndRec* FindWindow(OsWndId id)
{
    for (unsigned i = 0; i < s_windows.Count(); ++i) {
        if (s_windows[i].id == id)
            return &s_windows[i];
    }
    return nullptr;
}

} // namespace

void OsSdlSetEventHook(OsSdlEventHook hook)
{
    s_eventHook = hook;
}

// Only appends to the queue and does not wake SDL_WaitEvent, so it has to be called on the thread
// that pumps the messages. It needs no OsWndInit.
void OsWndPostMessage(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    OsWndMsg* msg = s_pending.New();
    msg->window = window;
    msg->message = message;
    msg->wParam = wParam;
    msg->lParam = lParam;
    msg->data = nullptr;
}

void OsWndPostQuitMessage()
{
    // Queued like any other message: those posted earlier are still delivered first.
    OsWndPostMessage(0, OS_WM_QUIT, 0, 0);
}

// ---------------------------------------------------------------------------
// SDL events to messages.

namespace {

void PostChars(OsWndId window, const char* utf8)
{
    TArray<char16_t> units;
    OsSdlUtf8ToUtf16(utf8, &units);
    // A character outside the basic plane becomes two messages, one for each surrogate: U+1F600
    // arrives as 0xD83D, then 0xDE00. The lParam of 1 leaves the repeat bit, bit 30, clear.
    for (unsigned i = 0; i < units.Count(); ++i)
        OsWndPostMessage(window, OS_WM_CHAR, units[i], 1);
}

void PostButton(const SDL_MouseButtonEvent& e)
{
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // A second click (and every later even one) is a double click.
    const bool dbl = down && e.clicks >= 2 && !(e.clicks & 1);
    uint32_t base;
    uintptr_t wParam = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT:
            base = OS_WM_LBUTTONDOWN;
            break;
        case SDL_BUTTON_RIGHT:
            base = OS_WM_RBUTTONDOWN;
            break;
        case SDL_BUTTON_MIDDLE:
            base = OS_WM_MBUTTONDOWN;
            break;
        case SDL_BUTTON_X1:
            base = OS_WM_XBUTTONDOWN;
            // The high word tells the two extra buttons apart, since they share their message ids.
            wParam = uintptr_t(1) << 16;
            break;
        case SDL_BUTTON_X2:
            base = OS_WM_XBUTTONDOWN;
            wParam = uintptr_t(2) << 16;
            break;
        default:
            return;
    }
    // Relies on each button's ids being consecutive: down, up, double click. For the left button
    // these are 0x0201, 0x0202 and 0x0203, so a second press gives 0x0201 + 2. A third press in a
    // row is a plain down again.
    const uint32_t message = base + (down ? (dbl ? 2 : 0) : 1);
    OsWndPostMessage(e.windowID, message, wParam, OsWndMakePoint(e.x, e.y));
}

void Convert(const SDL_Event& e)
{
    // The hook sees each event first and ends its handling by returning true. The focus and
    // capture bookkeeping below is then skipped, and so is the SDL_free of an extended editing
    // text, which becomes the hook's duty.
    if (s_eventHook && s_eventHook(&e))
        return;
    switch (e.type) {
        case SDL_QUIT:
            OsWndPostQuitMessage();
            break;
        case SDL_WINDOWEVENT: {
            const OsWndId id = e.window.windowID;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MOVED:
                    OsWndPostMessage(id, OS_WM_MOVE, 0,
                                     OsWndMakePoint(e.window.data1, e.window.data2));
                    break;
                // SDL sends this event for size changes made by the program as well as by the
                // user, unlike SDL_WINDOWEVENT_RESIZED.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    OsWndPostMessage(id, OS_WM_SIZE, 0,
                                     OsWndMakePoint(e.window.data1, e.window.data2));
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    OsWndPostMessage(id, OS_WM_CLOSE, 0, 0);
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    OsWndPostMessage(id, OS_WM_MOUSELEAVE, 0, 0);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    OsWndPostMessage(id, OS_WM_PAINT, 0, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: {
                    // If another window of the program still counts as focused, the program was
                    // already active and only the window messages are posted. This must be read
                    // before s_focus is overwritten.
                    const bool appWasActive = s_focus != 0;
                    s_focus = id;
                    if (!appWasActive)
                        OsWndPostMessage(id, OS_WM_ACTIVATEAPP, 1, 0);
                    OsWndPostMessage(id, OS_WM_ACTIVATE, 1, 0);
                    OsWndPostMessage(id, OS_WM_SETFOCUS, 0, 0);
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // A window that loses the focus loses the mouse capture
                    // first, as it would to another program's window.
                    if (s_sdlwndCapture == id) {
                        s_sdlwndCapture = 0;
                        SDL_CaptureMouse(SDL_FALSE);
                    }
                    // Posted whether or not the window held the capture, so a procedure may
                    // receive it without ever having captured.
                    OsWndPostMessage(id, OS_WM_CAPTURECHANGED, 0, 0);
                    OsWndPostMessage(id, OS_WM_ACTIVATE, 0, 0);
                    // Another window's gain may have been converted first; its claim on s_focus
                    // must not be wiped by this late loss.
                    if (s_focus == id)
                        s_focus = 0;
                    OsWndPostMessage(id, OS_WM_ACTIVATEAPP, 0, 0);
                    OsWndPostMessage(id, OS_WM_KILLFOCUS, 0, 0);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool up = e.type == SDL_KEYUP;
            const unsigned sc = unsigned(e.key.keysym.scancode) & OS_KEY_LPARAM_SCANCODE;
            const uint16_t mod = e.key.keysym.mod;
            // The Alt keys are also tested by scan code, because the modifier state may no longer
            // contain Alt when the key itself is released.
            const bool alt = (mod & KMOD_ALT) || sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
            // Alt together with Control gives plain key messages, not the system kind.
            const bool sys = alt && !(mod & KMOD_CTRL);
            uint32_t message = up ? (sys ? OS_WM_SYSKEYUP : OS_WM_KEYUP)
                                  : (sys ? OS_WM_SYSKEYDOWN : OS_WM_KEYDOWN);
            uint32_t lParam = sc;
            // A released key was down before, so both bits are set: releasing scan code 4 gives
            // 0xC0000004. A first press carries the scan code alone, an auto-repeat adds only bit
            // 30.
            if (up)
                lParam |= OS_KEY_LPARAM_UP | OS_KEY_LPARAM_REPEAT;
            else if (e.key.repeat)
                lParam |= OS_KEY_LPARAM_REPEAT;
            OsWndPostMessage(e.key.windowID, message, OsWndScancodeToVk(sc) & ~OS_VK_EXTENDED,
                             intptr_t(lParam));
            break;
        }
        case SDL_TEXTINPUT:
            PostChars(e.text.windowID, e.text.text);
            break;
        case SDL_TEXTEDITING_EXT:
            SDL_free(e.editExt.text); // no input method took it
            break;
        case SDL_MOUSEMOTION:
            OsWndPostMessage(e.motion.windowID, OS_WM_MOUSEMOVE, e.motion.state,
                             OsWndMakePoint(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PostButton(e.button);
            break;
        case SDL_MOUSEWHEEL: {
            float amount = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                amount = -amount;
            // One full wheel step is 120. A precise amount of 0.25 gives 30; -1 gives -120, which
            // travels as 0xFF88 in the high word and must be read back as a signed 16-bit value.
            const int delta = int(std::lround(amount * 120.0f));
            // Movements that round to zero are dropped, not saved up for the next event.
            if (!delta)
                break;
            OsWndPostMessage(e.wheel.windowID, OS_WM_MOUSEWHEEL,
                             uintptr_t(uint16_t(int16_t(delta))) << 16,
                             OsWndMakePoint(e.wheel.mouseX, e.wheel.mouseY));
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: {
            const uintptr_t change = e.type == SDL_CONTROLLERDEVICEADDED ? 0x8000 : 0x8004;
            // Controller events name no window, so every registered window is told.
            for (unsigned i = 0; i < s_windows.Count(); ++i)
                OsWndPostMessage(s_windows[i].id, OS_WM_DEVICECHANGE, change, 0);
            break;
        }
        default:
            // The event type is tested against 0 first, so without a registered type nothing is
            // taken for a tick. TimerTick put the window in data1 and the timer id in code.
            if (s_sdlwndTimerEvent && e.type == s_sdlwndTimerEvent) {
                const OsWndId window = OsWndId(uintptr_t(e.user.data1));
                const uint32_t id = uint32_t(e.user.code);
                // A tick queued before the timer was killed is dropped.
                for (unsigned i = 0; i < s_timers.Count(); ++i) {
                    if (s_timers[i].window == window && s_timers[i].id == id) {
                        OsWndPostMessage(window, OS_WM_TIMER, id, 0);
                        break;
                    }
                }
            }
            break;
    }
}

// Copies the oldest waiting message out. Without remove the read index stays put, so the next call
// gives the same message again.
bool PendingTake(OsWndMsg* msg, bool remove)
{
    if (s_pendingRead >= s_pending.Count())
        return false;
    *msg = s_pending[s_pendingRead];
    // Taking only advances the index; the array is emptied once the last message is out, so that
    // nothing has to be shifted for each message.
    if (remove && ++s_pendingRead == s_pending.Count()) {
        s_pending.Truncate(0);
        s_pendingRead = 0;
    }
    return true;
}

} // namespace

bool OsWndPeekMessage(OsWndMsg* msg, bool remove)
{
    ASSERT(msg);
    if (PendingTake(msg, remove))
        return true;
    if (!s_initCount)
        return false;
    SDL_Event e;
    // An event may yield no message or several. Polling goes on until one is there; further ones
    // wait in s_pending for the next call.
    while (SDL_PollEvent(&e)) {
        Convert(e);
        if (PendingTake(msg, remove))
            return true;
    }
    return false;
}

int OsWndGetMessage(OsWndMsg* msg)
{
    ASSERT(msg);
    while (!PendingTake(msg, true)) {
        SDL_Event e;
        // With SDL closed or its wait failing, a quit message is made up, so that a loop running
        // until 0 ends instead of spinning. Messages already queued were handed out before this
        // point.
        if (!s_initCount || !SDL_WaitEvent(&e)) {
            msg->window = 0;
            msg->message = OS_WM_QUIT;
            msg->wParam = 0;
            msg->lParam = 0;
            msg->data = nullptr;
            return 0;
        }
        Convert(e);
    }
    return msg->message == OS_WM_QUIT ? 0 : 1;
}

intptr_t OsWndSendMessage(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WndRec* rec = FindWindow(window);
    if (!rec || !rec->proc)
        return 0;
    // The procedure may destroy its own window or create others, so rec must not be used after
    // this call.
    return rec->proc(window, message, wParam, lParam);
}

intptr_t OsWndDispatchMessage(const OsWndMsg* msg)
{
    ASSERT(msg);
    return OsWndSendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------------------
// Windows.

bool OsWndInit()
{
    if (s_initCount) {
        ++s_initCount;
        return true;
    }
    // The program handles its own signals and decides itself when closing
    // a window ends it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Makes SDL deliver long compositions as SDL_TEXTEDITING_EXT, whose text is allocated and has
    // to be freed by the receiver.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (!SdlInitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS))
        return false;
    // SDL never takes event types back, so the one registered first is kept across later rounds of
    // OsWndQuit and OsWndInit.
    if (!s_sdlwndTimerEvent) {
        const uint32_t type = SDL_RegisterEvents(1);
        s_sdlwndTimerEvent = type == uint32_t(-1) ? 0 : type;
    }
    ++s_initCount;
    return true;
}

void OsWndQuit()
{
    ASSERT(s_initCount > 0);
    // The count is already 0 while the windows are destroyed below, so a procedure that tries to
    // create a new window then gets 0 and the loop comes to an end.
    if (--s_initCount)
        return;
    // The count is read afresh each time, since a procedure may destroy further windows.
    // OsWndDestroy also removes each window's timers.
    while (s_windows.Count())
        OsWndDestroy(s_windows[s_windows.Count() - 1].id);
    s_windows.Clear();
    // Cleared after the windows are gone, because their procedures may still have posted messages
    // while being destroyed.
    s_pending.Clear();
    s_pendingRead = 0;
    s_sdlwndCapture = 0;
    s_focus = 0;
    // Must come before the subsystem closes: afterwards the libraries may already be unloaded and
    // would no longer be found.
    SdlwndPinGlStack();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

OsWndId OsWndCreate(const char* title, int width, int height, uint32_t sdlFlags, OsWndProc proc)
{
    if (!s_initCount)
        return 0;
    SDL_Window* sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, sdlFlags);
    if (!sdl)
        return 0;
    const OsWndId id = SDL_GetWindowID(sdl);
    OsWndSetClassName(id);
    // The window is registered before OS_WM_CREATE is sent, as OsWndSendMessage finds the
    // procedure through this record. rec is not touched after the send, which may move the array.
    WndRec* rec = s_windows.New();
    rec->id = id;
    rec->proc = proc;
    OsWndSendMessage(id, OS_WM_CREATE, 0, 0);
    // The client area's size follows its creation, as a resize would: a
    // window that is never resized (no window manager) still reports it, and
    // the mouse is measured against it.
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(sdl, &clientWidth, &clientHeight);
    OsWndPostMessage(id, OS_WM_SIZE, 0, OsWndMakePoint(clientWidth, clientHeight));
    return id;
}

bool OsWndDestroy(OsWndId window)
{
    WndRec* rec = FindWindow(window);
    if (!rec)
        return false;
    // Sent while the window is still registered and its SDL window still exists, so the procedure
    // can use both one last time.
    OsWndSendMessage(window, OS_WM_DESTROY, 0, 0);
    // Runs after the procedure, so timers it set while handling OS_WM_DESTROY are removed too.
    // Walking backwards keeps RemoveAt from making the loop skip an entry.
    for (unsigned i = s_timers.Count(); i-- > 0;) {
        if (s_timers[i].window == window) {
            SDL_RemoveTimer(s_timers[i].sdlTimer);
            s_timers.RemoveAt(i);
        }
    }
    // The procedure may have destroyed other windows meanwhile.
    for (unsigned i = 0; i < s_windows.Count(); ++i) {
        if (s_windows[i].id == window) {
            s_windows.RemoveAt(i);
            break;
        }
    }
    if (s_sdlwndCapture == window) {
        s_sdlwndCapture = 0;
        SDL_CaptureMouse(SDL_FALSE);
    }
    if (s_focus == window)
        s_focus = 0;
    if (SDL_Window* sdl = SDL_GetWindowFromID(window))
        SDL_DestroyWindow(sdl);
    return true;
}

bool OsWndExists(OsWndId window)
{
    return window && FindWindow(window) != nullptr;
}

SDL_Window* OsWndGetSdl(OsWndId window)
{
    // SDL windows that were not created through OsWndCreate give null, even if SDL knows the id.
    return OsWndExists(window) ? SDL_GetWindowFromID(window) : nullptr;
}

// ---------------------------------------------------------------------------
// Timers, capture and focus.

namespace {

// Called by SDL on its timer thread. It therefore stays away from the window and timer lists and
// only pushes an event, which SDL allows from other threads; Convert does the rest on the pumping
// thread.
uint32_t TimerTick(uint32_t interval, void* param)
{
    const uintptr_t key = uintptr_t(param);
    SDL_Event e;
    SDL_zero(e);
    e.type = s_sdlwndTimerEvent;
    // Unpacks the key made in OsWndSetTimer: 0x0000000700000002 is timer 7 of window 2.
    e.user.code = int32_t(key >> 32);
    e.user.data1 = reinterpret_cast<void*>(uintptr_t(uint32_t(key)));
    SDL_PushEvent(&e);
    // The returned interval starts the next round; 0 would end the timer.
    return interval;
}

} // namespace

void OsWndSetTimer(OsWndId window, uint32_t id, uint32_t periodMs)
{
    if (!OsWndExists(window) || !s_sdlwndTimerEvent)
        return;
    OsWndKillTimer(window, id);
    // Both numbers travel in the one pointer SDL passes along, the timer id in the upper 32 bits,
    // which needs 64-bit pointers.
    const uintptr_t key = (uintptr_t(id) << 32) | window;
    // A period of 0 is raised to 1, because TimerTick returns its interval and a returned 0 would
    // stop the timer.
    const SDL_TimerID timer =
        SDL_AddTimer(periodMs ? periodMs : 1, TimerTick, reinterpret_cast<void*>(key));
    if (!timer)
        return;
    TimerRec* rec = s_timers.New();
    rec->window = window;
    rec->id = id;
    rec->sdlTimer = timer;
}

void OsWndKillTimer(OsWndId window, uint32_t id)
{
    for (unsigned i = 0; i < s_timers.Count(); ++i) {
        if (s_timers[i].window == window && s_timers[i].id == id) {
            // A tick already in SDL's queue is not recalled; Convert drops it because the record
            // is gone.
            SDL_RemoveTimer(s_timers[i].sdlTimer);
            s_timers.RemoveAt(i);
            return;
        }
    }
}

void OsWndSetCapture(OsWndId window)
{
    // Recorded even when the driver cannot capture. Mouse messages still go to the window SDL
    // names in the event, not to this one.
    s_sdlwndCapture = window;
    // Not every video driver can capture; the messages then stop at the
    // window's edge, which loses nothing but moves outside it.
    SDL_CaptureMouse(SDL_TRUE);
}

void OsWndReleaseCapture()
{
    if (!s_sdlwndCapture)
        return;
    s_sdlwndCapture = 0;
    SDL_CaptureMouse(SDL_FALSE);
}

OsWndId OsWndGetCapture()
{
    return s_sdlwndCapture;
}

OsWndId OsWndGetFocus()
{
    if (s_focus && OsWndExists(s_focus))
        return s_focus;
    if (!s_initCount)
        return 0;
    // Covers the time before the first focus event has been converted, when SDL may already know
    // the focused window.
    SDL_Window* sdl = SDL_GetKeyboardFocus();
    return sdl ? SDL_GetWindowID(sdl) : 0;
}
