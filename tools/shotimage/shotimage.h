// Writing the screenshot tools' frames: the format follows the file's
// extension, .png, .bmp or .ppm (binary), or another type the image library
// writes (.tga); a name of no such type is refused with a message that says
// which ones are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ARGB words, rows from the top. Empty on success, else why nothing (or not
// all) was written.
std::string ShotImageWrite(const std::string& path, unsigned width, unsigned height,
                           const std::vector<uint32_t>& pixels);
