// What the window layer does with the X server directly: it names its
// windows' class, and finds another running copy's window by class and
// title to raise it (the single-instance check).
#include "platform/sdl/sdlwnd.h"

#include "base/os/win32/osinstance.h"
#include "platform/sdl/sdlutf.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace {

// Compared as a prefix, so longer class names that begin with it match too. The class set in
// OsWndSetClassName has to begin with it.
const char CLASS_PREFIX[] = "Tallowin";

// Prefers the UTF-8 title that window managers use and falls back to the older WM_NAME property.
// The result is empty when the window has neither.
std::string WindowTitle(Display* display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length is counted in 32-bit units, so at most 4096 bytes of the title are read. A
    // missing property still returns Success, which is why the type and format are checked as
    // well.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    // Xlib may hand over a buffer even when the type did not fit, so it is freed on both paths.
    if (data)
        XFree(data);
    return title;
}

bool Sdlx11Matches(Display* display, Window window, const std::string& title)
{
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint))
        return false;
    // Has to be worked out before the two strings are freed.
    const bool ours =
        hint.res_class && std::strncmp(hint.res_class, CLASS_PREFIX, sizeof(CLASS_PREFIX) - 1) == 0;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    // The title is fetched only for windows of the right class, which spares the round trips for
    // all others.
    return ours && WindowTitle(display, window) == title;
}

void Raise(Display* display, Window window)
{
    // A window that is not viewable is left as it is, though Search still reports it as found.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return;
    XEvent e;
    std::memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: a deliberate request
    e.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks, the request reaches the window manager, which
    // decides on the activation. XMapRaised then also raises the window where no window manager is
    // running.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XMapRaised(display, window);
}

// Top-level windows and, below a window manager's frames, their children.
bool Search(Display* display, Window parent, const std::string& title, int depth)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    // Fails for a window that vanished meanwhile; the search then goes on with its siblings.
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (Sdlx11Matches(display, children[i], title)) {
            Raise(display, children[i]);
            found = true;
        } else if (depth > 0) {
            // Started with depth 2 at the root, the search covers three levels: the root's
            // children at 2, theirs at 1 and the next at 0.
            found = Search(display, children[i], title, depth - 1);
        }
    }
    if (children)
        XFree(children);
    return found;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0; // windows may vanish while they are looked at
}

} // namespace

bool OsWndFindInstance(const char16_t* title)
{
    const char* name = SDL_getenv("DISPLAY");
    if (!name || !*name)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Xlib's default handler ends the process on an error such as a vanished window. The handler
    // is process-wide, so it is put back below.
    XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
    TArray<char> utf8;
    OsSdlUtf16ToUtf8(
        title,
        [title] {
            unsigned n = 0;
            while (title[n])
                ++n;
            return n;
        }(),
        &utf8);
    const bool found = Search(display, DefaultRootWindow(display), utf8.Ptr(), 2);
    // Waits until the server has answered everything, so that late errors still meet IgnoreErrors
    // and not the restored handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

namespace {

struct InstallInstanceProc
{
    InstallInstanceProc() { OsSetInstanceWindowProc(OsWndFindInstance); }
};
// Its constructor installs the search during static initialisation, without an explicit call.
InstallInstanceProc s_install;

} // namespace

void OsWndSetClassName(OsWndId window)
{
    SDL_Window* sdl = SDL_GetWindowFromID(window);
    SDL_SysWMinfo info;
    // SDL compares this version with its own and refuses the query if it is not filled in.
    SDL_VERSION(&info.version);
    // On other video systems, such as Wayland, there is no X window to name and the call does
    // nothing.
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XClassHint hint;
    char resName[] = "tallowin";
    char resClass[] = "Tallowin";
    hint.res_name = resName;
    hint.res_class = resClass;
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
}
