// The screenshot tools' pictures: their pixels, and their comparison with a
// golden picture committed under tests/tools/golden/.
#pragma once

#include <string>

// Compares `picture` (PNG, BMP, PPM or TGA) with the golden picture `golden`
// (a PNG file name under tests/tools/golden/) by the one rule of every
// picture test and scripted session (tools/shotcompare/shotcompare.py):
// empty when they match, else why not. The picture and, when they differ,
// the difference picture are kept in the build folder's shots/tools/NAME/
// (NAME: the golden's name without its extension). With TL_TAKE_GOLDENS=1 a
// picture that does not match becomes the golden: look at it before
// committing it.
std::string ToolShotCompare(const std::string& picture, const std::string& golden);

// The picture's pixels as rows from the top, red, green, blue; empty when it
// cannot be read.
std::string ToolShotRgb(const std::string& picture, unsigned* width, unsigned* height);
