// Golden images of the back end's tests: small TGA files under
// tests/engine/gr/dx9/golden, written by the image library. Setting
// TL_WRITE_GOLDEN=1 writes what a test produced in place of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Dx9Golden {

// ARGB words, rows from the top.
struct Image
{
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The golden image of that name (empty when it cannot be read).
Image Load(const char* name);
// Writes the image as the golden file when TL_WRITE_GOLDEN is set.
void SaveIfAsked(const char* name, const Image& image);
// What the X server shows of the window's client area; false without an X
// window.
bool Screenshot(SDL_Window* window, Image* image);
// Pixels whose red, green or blue differ by more than `tolerance` (all of
// them when the sizes differ); `first` describes the first.
size_t CountDifferences(const Image& got, const Image& want, unsigned tolerance,
                        std::string* first);

} // namespace Dx9Golden
