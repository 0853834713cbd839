#include "tests/game/main/mainscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool MainTestScreenPixel(int x, int y, uint32_t* rgb)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        *rgb = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}
