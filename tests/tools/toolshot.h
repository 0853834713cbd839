// Golden images of the screenshot tools: a tool's picture (BMP or PPM, read
// by the JPEG library's loaders, or TGA) compared with a JPEG image committed under
// tests/tools/golden/. With TL_UPDATE_GOLDEN=1 in the environment the
// picture is written as the new golden image instead (look at it before
// committing it).
#pragma once

#include <string>

struct ToolShotDiff
{
    bool loaded = false; // both images read and of the same size
    unsigned width = 0, height = 0;
    double meanError = 0; // mean absolute difference per channel, 0 to 255
    double farShare = 0;  // share of pixels with a channel off by more than 48
    std::string why;      // what failed to load
};

// Compares `picture`, shrunk by `shrink` in both directions (the mean of
// each square), with the golden image `golden` (a file name under
// tests/tools/golden/).
ToolShotDiff ToolShotCompare(const std::string& picture, const std::string& golden,
                             unsigned shrink = 1);

// The picture's pixels as rows from the top, red, green, blue; empty when it
// cannot be read.
std::string ToolShotRgb(const std::string& picture, unsigned* width, unsigned* height);
