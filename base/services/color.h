// Colour conversion between RGB and HSL, and the dye code's colour average.
// Components are floats in 0 to 1 (hue 0 to 1 for the full circle).
#pragma once

#include <cstdint>

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
// Per channel of `count` (above 0) byte triples: 255 minus the integer mean
// of 255 minus the component, that is the mean rounded up.
void ColorAverageInverted(unsigned count, const uint8_t* triples, uint8_t* out);
