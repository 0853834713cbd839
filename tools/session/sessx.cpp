// sessx: the scripted sessions' hands and eyes on an X server. It reads one
// command a line from standard input, acts through the test extension as a
// player's keyboard and mouse would, and answers each line with "ok" or
// "error: why" on standard output.
//
//   sessx --display :N
//
//   move X Y          moves the pointer
//   click X Y         moves the pointer there and clicks the left button
//   double-click X Y  moves the pointer there and clicks it twice (a held
//                     program reads both with one frame: a double click)
//   press BUTTON      presses a mouse button (1 left, 2 middle, 3 right)
//   release BUTTON    releases it
//   key NAME          presses and releases a named key ("Return", "Tab", "w")
//   down NAME         holds a named key down
//   up NAME           releases it
//   text-file FILE    types the first line of the file (a password never
//                     stands on a command line or in this program's input)
//   shot FILE         writes the whole screen as a binary PPM
//
// Ends at the end of its input with 0, or 2 when the display or its test
// extension is missing.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The last X error: reported in the answer instead of ending the program
// (Xlib's own handler exits).
int s_xError;

int SessxOnError(Display*, XErrorEvent* event)
{
    s_xError = event->error_code;
    return 0;
}

// Between two synthetic inputs, so that the program sees them apart.
// A loaded machine draws a frame in more than one step's 16 ms: a key's
// press and release stay well apart.
const useconds_t SESSX_PAUSE_US = 40000;
const useconds_t SESSX_TEXT_PAUSE_US = 100000;

KeySym SessxKeysym(const std::string& name)
{
    if (name.size() == 1)
        return KeySym(static_cast<unsigned char>(name[0]));
    return XStringToKeysym(name.c_str());
}

// The key code of a keysym, and whether it needs Shift (upper-case letters
// and shifted symbols stand on level 1).
bool SessxKeyCode(Display* display, KeySym sym, KeyCode* code, bool* shifted)
{
    *code = XKeysymToKeycode(display, sym);
    if (!*code)
        return false;
    *shifted = XkbKeycodeToKeysym(display, *code, 0, 0) != sym &&
               XkbKeycodeToKeysym(display, *code, 0, 1) == sym;
    return true;
}

void SessxKeyEvent(Display* display, KeySym sym, bool press, bool release,
                   useconds_t pause = SESSX_PAUSE_US)
{
    KeyCode code;
    bool shifted;
    if (!SessxKeyCode(display, sym, &code, &shifted))
        return;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted && press)
        XTestFakeKeyEvent(display, shift, True, 0);
    if (press) {
        XTestFakeKeyEvent(display, code, True, 0);
        XFlush(display);
        usleep(pause);
    }
    if (release)
        XTestFakeKeyEvent(display, code, False, 0);
    if (shifted && release)
        XTestFakeKeyEvent(display, shift, False, 0);
    XFlush(display);
    usleep(pause);
}

std::string SessxShot(Display* display, const std::string& path)
{
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return "cannot read the screen";
    std::vector<unsigned char> rgb(size_t(attributes.width) * size_t(attributes.height) * 3);
    unsigned char* dest = rgb.data();
    // The settle steps read the screen several times a second: a 24-bit
    // screen's usual layout is read by rows, any other pixel by pixel.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    for (int y = 0; y < attributes.height; ++y) {
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * image->bytes_per_line;
        for (int x = 0; x < attributes.width; ++x, dest += 3) {
            if (direct) {
                dest[0] = row[4 * x + 2];
                dest[1] = row[4 * x + 1];
                dest[2] = row[4 * x];
                continue;
            }
            const unsigned long pixel = XGetPixel(image, x, y);
            dest[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            dest[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            dest[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    // Written beside and renamed, so that a reader never sees half a file.
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::binary);
    out << "P6\n" << attributes.width << " " << attributes.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    out.close();
    if (!out || std::rename(part.c_str(), path.c_str()) != 0)
        return "cannot write " + path;
    return {};
}

std::string SessxRun(Display* display, const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "move" || command == "click" || command == "double-click") {
        int x, y;
        if (!(in >> x >> y))
            return "usage: " + command + " X Y";
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XFlush(display);
        usleep(SESSX_PAUSE_US);
        for (int n = command == "move" ? 0 : command == "click" ? 1 : 2; n > 0; --n) {
            XTestFakeButtonEvent(display, 1, True, 0);
            XFlush(display);
            usleep(SESSX_PAUSE_US);
            XTestFakeButtonEvent(display, 1, False, 0);
            XFlush(display);
            usleep(SESSX_PAUSE_US);
        }
        return {};
    }
    if (command == "press" || command == "release") {
        unsigned button;
        if (!(in >> button) || button < 1 || button > 5)
            return "usage: " + command + " BUTTON (1 to 5)";
        XTestFakeButtonEvent(display, button, command == "press", 0);
        XFlush(display);
        usleep(SESSX_PAUSE_US);
        return {};
    }
    if (command == "key" || command == "down" || command == "up") {
        std::string name;
        in >> name;
        const KeySym sym = SessxKeysym(name);
        KeyCode code;
        bool shifted;
        if (name.empty() || sym == NoSymbol || !SessxKeyCode(display, sym, &code, &shifted))
            return "no key named '" + name + "'";
        SessxKeyEvent(display, sym, command != "up", command != "down");
        return {};
    }
    if (command == "text-file") {
        std::string path;
        in >> path;
        std::ifstream file(path);
        std::string text;
        if (!std::getline(file, text))
            return "cannot read " + path;
        // Slower than other keys: a key the program loses here is a log-in
        // refused.
        for (char c : text)
            SessxKeyEvent(display, KeySym(static_cast<unsigned char>(c)), true, true,
                          SESSX_TEXT_PAUSE_US);
        std::fill(text.begin(), text.end(), '\0');
        return {};
    }
    if (command == "shot") {
        std::string path;
        if (!(in >> path))
            return "usage: shot FILE";
        return SessxShot(display, path);
    }
    return "unknown command '" + command + "'";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--display") != 0) {
        std::fprintf(stderr, "usage: sessx --display :N (commands on standard input)\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[2]);
    int eventBase, errorBase, major, minor;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "sessx: no display %s with the test extension\n", argv[2]);
        return 2;
    }
    XSetErrorHandler(SessxOnError);
    std::string line;
    while (std::getline(std::cin, line)) {
        s_xError = 0;
        std::string error = SessxRun(display, line);
        XSync(display, False);
        if (error.empty() && s_xError)
            error = "X error " + std::to_string(s_xError);
        std::cout << (error.empty() ? "ok" : "error: " + error) << std::endl;
    }
    XCloseDisplay(display);
    return 0;
}
