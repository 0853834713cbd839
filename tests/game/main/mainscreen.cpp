/*
 * Reads and blanks the X screen through Xlib, so that tests can check what is really displayed.
 * Every call opens a display connection of its own and closes it before returning, so no state is
 * shared between calls. Colours travel as 0xRRGGBB values in row order, the layout the PPM writer
 * expects.
 */
#include "tests/game/main/mainscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// The display, waited for a little: the X server may refuse a connection
// for a moment while a program's windows come and go.
Display* MainscreenOpen()
{
    // Up to 50 tries 100 ms apart, so a missing server costs the caller about five seconds before
    // null comes back.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

} // namespace

bool MainTestScreenPixel(int x, int y, uint32_t* rgb)
{
    // A single try, without the retries of the other readers: a refused connection is false at
    // once.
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

bool MainTestScreenGrab(int x, int y, unsigned width, unsigned height,
                        std::vector<uint32_t>* pixels)
{
    Display* display = MainscreenOpen();
    if (!display)
        return false;
    // The rectangle must lie inside the root window; otherwise the server answers BadMatch, which
    // Xlib's default handler ends the process on.
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (image) {
        pixels->resize(size_t(width) * height);
        for (unsigned row = 0; row < height; ++row)
            for (unsigned column = 0; column < width; ++column)
                (*pixels)[size_t(row) * width + column] =
                    uint32_t(XGetPixel(image, int(column), int(row)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    // Only the pointer's value is tested here; the image itself is already freed.
    return image != nullptr;
}

void MainTestWritePpm(const std::string& path, const std::vector<uint32_t>& pixels,
                      unsigned width, unsigned height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        // Each cast keeps the low eight bits: 0x123456 is written as the bytes 12, 34, 56.
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

bool MainTestScreenSize(int* width, int* height)
{
    Display* display = MainscreenOpen();
    if (!display)
        return false;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return true;
}

bool MainTestScreenClear(int x, int y, unsigned width, unsigned height)
{
    Display* display = MainscreenOpen();
    if (!display)
        return false;
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    // Keeps a window manager from placing, framing or delaying the window.
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height,
                                        0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    XClearWindow(display, window);
    // Waits until the server has handled the mapping and the clearing, before the window goes away
    // again.
    XSync(display, False);
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
