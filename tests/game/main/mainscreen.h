// What the X server shows: the program tests read the screen through it.
#pragma once

#include <cstdint>

// The colour (0xRRGGBB) of the screen's pixel at (x, y) on the display that
// DISPLAY names; false without one.
bool MainTestScreenPixel(int x, int y, uint32_t* rgb);
