// What the X server shows: the program tests read the screen through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The colour (0xRRGGBB) of the screen's pixel at (x, y) on the display that
// DISPLAY names; false without one.
bool MainTestScreenPixel(int x, int y, uint32_t* rgb);
// The screen's pixels (0xRRGGBB, rows top first) of a rectangle; false
// without a display.
bool MainTestScreenGrab(int x, int y, unsigned width, unsigned height,
                        std::vector<uint32_t>* pixels);
// Writes pixels of that size as a binary PPM image.
void MainTestWritePpm(const std::string& path, const std::vector<uint32_t>& pixels,
                      unsigned width, unsigned height);
// The screen's size; false without a display.
bool MainTestScreenSize(int* width, int* height);
// Paints a rectangle of the screen black (a window of the test's own shown
// and taken down again), so that nothing an earlier window left there is
// read back.
bool MainTestScreenClear(int x, int y, unsigned width, unsigned height);
