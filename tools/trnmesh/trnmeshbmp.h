// Writing the terrain tools' images as BMP files through the image library
// (kept apart: the image library's format numbers and the graphics layer's
// cannot be seen together).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ARGB words, rows from the top; false when the file cannot be written.
bool TrnToolWriteBmp(const std::string& path, unsigned width, unsigned height,
                     const std::vector<uint32_t>& pixels);
