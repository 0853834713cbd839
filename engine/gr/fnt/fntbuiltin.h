// The built-in font: 94 coded glyphs, '!' to '~', in a cell of 18 x 21
// pixels, part of the program so that text shows without any font file.
#pragma once

#include <cstdint>

const uint32_t FONT_BUILTIN_FIRST = 33;
const uint32_t FONT_BUILTIN_GLYPHS = 94;
const uint32_t FONT_BUILTIN_CELL_X = 18;
const uint32_t FONT_BUILTIN_CELL_Y = 21;

extern const uint8_t FontBuiltInGlyphs[];
extern const uint32_t FONT_BUILTIN_BYTES;
