// xtype: types through an X server's test extension, as a player's keyboard
// would, for driving the program under Xvfb (the run command's log-in).
//
//   xtype --display :N [--text-file FILE] [--key NAME]... [--click X Y]
//         [--down NAME] [--up NAME] [--drag X1 Y1 X2 Y2]
//         [--press X Y] [--move DX DY] [--release]
//
// --text-file types the first line of the file (so that a password never
// stands on a command line); --key presses and releases a named key
// ("Return", "Tab"); --click moves the pointer and clicks the left button;
// --down and --up press and release a key on their own (a Shift held over a
// drag); --drag presses the left button at the first point, moves by the
// difference to the second in 16 relative steps and releases it. Steps run in the order given,
// 30 ms apart. Ends with 0, or 2 when the
// display or its test extension is missing or an argument is bad.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const useconds_t XTYPE_PAUSE_US = 30000;
const int XTYPE_DRAG_STEPS = 16;

void XtypeKeysym(Display* display, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code)
        return;
    // Upper-case letters and shifted symbols: the keysym is on level 1.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym &&
                         XkbKeycodeToKeysym(display, code, 0, 1) == sym;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, 0);
    XFlush(display);
    usleep(XTYPE_PAUSE_US);
}

void XtypeMove(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XFlush(display);
    usleep(XTYPE_PAUSE_US);
}

void XtypeButton(Display* display, bool down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, 0);
    XFlush(display);
    usleep(XTYPE_PAUSE_US);
}

int XtypeUsage()
{
    std::fprintf(stderr, "usage: xtype --display :N [--text-file FILE] [--key NAME]... "
                         "[--click X Y] [--down NAME] [--up NAME] [--drag X1 Y1 X2 Y2] "
                         "[--press X Y] [--move DX DY] [--release]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--display") != 0)
        return XtypeUsage();
    Display* display = XOpenDisplay(argv[2]);
    int eventBase, errorBase, major, minor;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "xtype: no display %s with the test extension\n", argv[2]);
        return 2;
    }
    int status = 0;
    for (int i = 3; i < argc && !status; ++i) {
        const std::string arg = argv[i];
        if (arg == "--text-file" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            std::string line;
            if (!std::getline(in, line)) {
                std::fprintf(stderr, "xtype: cannot read %s\n", argv[i]);
                status = 2;
                break;
            }
            for (char c : line)
                XtypeKeysym(display, KeySym(static_cast<unsigned char>(c)));
            std::fill(line.begin(), line.end(), '\0');
        } else if (arg == "--key" && i + 1 < argc) {
            const KeySym sym = XStringToKeysym(argv[++i]);
            if (sym == NoSymbol) {
                std::fprintf(stderr, "xtype: no key named %s\n", argv[i]);
                status = 2;
                break;
            }
            XtypeKeysym(display, sym);
        } else if ((arg == "--down" || arg == "--up") && i + 1 < argc) {
            const KeySym sym = XStringToKeysym(argv[++i]);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
            if (!code) {
                std::fprintf(stderr, "xtype: no key named %s\n", argv[i]);
                status = 2;
                break;
            }
            XTestFakeKeyEvent(display, code, arg == "--down" ? True : False, 0);
            XFlush(display);
            usleep(XTYPE_PAUSE_US);
        } else if (arg == "--press" && i + 2 < argc) {
            XtypeMove(display, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            XtypeButton(display, true);
            i += 2;
        } else if (arg == "--move" && i + 2 < argc) {
            XTestFakeRelativeMotionEvent(display, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                                         0);
            XFlush(display);
            usleep(XTYPE_PAUSE_US);
            i += 2;
        } else if (arg == "--release") {
            XtypeButton(display, false);
        } else if (arg == "--drag" && i + 4 < argc) {
            const int x1 = std::atoi(argv[i + 1]), y1 = std::atoi(argv[i + 2]);
            const int x2 = std::atoi(argv[i + 3]), y2 = std::atoi(argv[i + 4]);
            XtypeMove(display, x1, y1);
            XtypeButton(display, true);
            // Relative steps, as a hand moves the mouse: a program that
            // holds the pointer still while the button is down (turning a
            // view) sees the same movement as one that lets it travel.
            for (int step = 1; step <= XTYPE_DRAG_STEPS; ++step) {
                const int dx =
                    (x2 - x1) * step / XTYPE_DRAG_STEPS - (x2 - x1) * (step - 1) / XTYPE_DRAG_STEPS;
                const int dy =
                    (y2 - y1) * step / XTYPE_DRAG_STEPS - (y2 - y1) * (step - 1) / XTYPE_DRAG_STEPS;
                XTestFakeRelativeMotionEvent(display, dx, dy, 0);
                XFlush(display);
                usleep(XTYPE_PAUSE_US);
            }
            XtypeButton(display, false);
            i += 4;
        } else if (arg == "--click" && i + 2 < argc) {
            XTestFakeMotionEvent(display, -1, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), 0);
            XTestFakeButtonEvent(display, 1, True, 0);
            XTestFakeButtonEvent(display, 1, False, 0);
            XFlush(display);
            usleep(XTYPE_PAUSE_US);
            i += 2;
        } else {
            status = XtypeUsage();
        }
    }
    XCloseDisplay(display);
    return status;
}
