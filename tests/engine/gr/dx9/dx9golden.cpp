/*
 * Loads and saves golden images as TGA files, captures what a window shows through X11, and counts
 * the pixels in which two images differ. Images pass between these steps as ARGB words, so a
 * capture can be written out as the new golden or compared with a loaded one. A failed load gives
 * an empty image, which the comparison then reports as a size difference against any real capture.
 * The only state kept between calls is the flag through which the X error handler reports to the
 * capture.
 */
#include "tests/engine/gr/dx9/dx9golden.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/gr/img/imgtga.h"

namespace Dx9Golden {

namespace {

std::string GoldenPath(const char* name)
{
    return std::string(TL_SOURCE_DIR) + "/tests/engine/gr/dx9/golden/" + name;
}

} // namespace

Image Load(const char* name)
{
    Image image;
    std::ifstream in(GoldenPath(name), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    uint32_t format = 0, levels = 0;
    ImgDims dims = {};
    // A file that cannot be opened leaves `bytes` empty, so a missing golden ends here as well, as
    // does a TGA in another pixel format.
    if (bytes.empty() ||
        !ImgTgaProbe(bytes.data(), uint32_t(bytes.size()), &format, &dims, &levels) ||
        format != GR_FORMAT_ARGB8888)
        return image;
    image.pixels.resize(size_t(dims.x) * dims.y);
    uint8_t* level = reinterpret_cast<uint8_t*>(image.pixels.data());
    // The reader answers 0 when it read the image.
    if (ImgTgaRead(bytes.data(), uint32_t(bytes.size()), format, dims, 1, &level, nullptr)) {
        // Width and height are still 0 here, so clearing the pixels makes the image consistently
        // empty again.
        image.pixels.clear();
        return image;
    }
    image.width = dims.x;
    image.height = dims.y;
    return image;
}

void SaveIfAsked(const char* name, const Image& image)
{
    const char* write = std::getenv("TL_WRITE_GOLDEN");
    // Only the first character counts: "1" and "10" both write, "0" and "yes" do not. An empty
    // image never overwrites a golden.
    if (!write || write[0] != '1' || image.pixels.empty())
        return;
    const uint8_t* level = reinterpret_cast<const uint8_t*>(image.pixels.data());
    TArray<uint8_t> bytes;
    // Unlike the reader, the writer answers true on success. It encodes into memory first, so a
    // failure returns before the existing file is opened and truncated.
    if (!ImgTgaWrite(&level, nullptr, GR_FORMAT_ARGB8888, {image.width, image.height}, 1, &bytes))
        return;
    std::ofstream(GoldenPath(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Ptr()), std::streamsize(bytes.Count()));
}

namespace {

// A global because an Xlib error handler receives no caller data.
bool s_xFailed;

// Stands in for Xlib's default handler, which ends the process. Xlib ignores the returned value.
int NoteXError(Display*, XErrorEvent*)
{
    s_xFailed = true;
    return 0;
}

} // namespace

bool Screenshot(SDL_Window* window, Image* image)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to know its layout, so it must be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    // On top first: the window of a test running beside this one may cover
    // it, and what a covered part of a window holds is undefined. The
    // window's size on the server (it may still be changing), and no exit on
    // an error: a window not shown yet only fails this attempt.
    XRaiseWindow(display, info.info.x11.window);
    // Waits until the server has handled the raise before the window is examined.
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return false;
    s_xFailed = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
    XImage* x = XGetImage(display, info.info.x11.window, 0, 0, unsigned(attributes.width),
                          unsigned(attributes.height), AllPlanes, ZPixmap);
    // Brings in any outstanding error while NoteXError is still installed; restoring the old
    // handler first could let it reach the default one.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!x || s_xFailed) {
        if (x)
            XDestroyImage(x);
        return false;
    }
    const int width = attributes.width, height = attributes.height;
    image->width = unsigned(width);
    image->height = unsigned(height);
    // `image` is changed only once the capture has succeeded, so a failed attempt leaves the
    // caller's image as it was.
    image->pixels.resize(size_t(width) * size_t(height));
    // Keeps the low 24 bits and forces alpha to opaque, so 0x00123456 becomes 0xFF123456 whatever
    // the server left in the top byte.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i)
            image->pixels[size_t(y) * size_t(width) + size_t(i)] =
                0xFF000000u | uint32_t(XGetPixel(x, i, y) & 0xFFFFFF);
    XDestroyImage(x);
    return true;
}

size_t CountDifferences(const Image& got, const Image& want, unsigned tolerance, std::string* first)
{
    if (got.width != want.width || got.height != want.height) {
        *first = "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
                 ", golden " + std::to_string(want.width) + "x" + std::to_string(want.height);
        // Never 0, even when the captured image is empty, so a size mismatch cannot pass as equal.
        return got.pixels.size() ? got.pixels.size() : 1;
    }
    size_t count = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        // Shifts 0, 8 and 16 are blue, green and red; alpha is not compared.
        for (unsigned shift = 0; shift < 24; shift += 8) {
            int a = int((got.pixels[i] >> shift) & 0xFF), b = int((want.pixels[i] >> shift) & 0xFF);
            // A difference equal to the tolerance passes: 0x10 against 0x12 is accepted at 2 and
            // counted at 1.
            if (unsigned(a > b ? a - b : b - a) > tolerance) {
                if (!count++) {
                    char text[96];
                    std::snprintf(text, sizeof(text), "(%u, %u): 0x%08x, golden 0x%08x",
                                  unsigned(i % got.width), unsigned(i / got.width), got.pixels[i],
                                  want.pixels[i]);
                    *first = text;
                }
                // Leaves the channel loop, so a pixel counts once however many of its channels
                // differ.
                break;
            }
        }
    }
    return count;
}

} // namespace Dx9Golden
