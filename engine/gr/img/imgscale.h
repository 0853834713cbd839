// Resampling of one "ARGB 8888" image to other dimensions with a cubic
// convolution kernel whose negative lobes grow with `sharpness` (0 smooth,
// 0.5 Catmull-Rom, 1 sharper). The image tiles: taps beyond an edge wrap to
// the far side. Colours are weighted by alpha where the result is partly
// transparent. All filter arithmetic is single precision in a fixed order,
// so results are reproducible to the bit.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// The four kernel weights for a sample whose position has the fraction t
// (0 <= t < 1): taps floor - 1, floor, floor + 1, floor + 2.
void ImgScaleKernel(float weights[4], float t, float sharpness);

// Writes every texel of dest (destDims) from source (sourceDims); rows are
// packed (width x 4 bytes). Source and destination must not overlap. An
// exact 2:1 reduction of power-of-two dimensions takes the halving path,
// every other ratio the generic one; both give the same bits.
void ImgScaleResample(uint8_t* dest, const ImgDims& destDims, const uint8_t* source,
                      const ImgDims& sourceDims, float sharpness);

// The two paths: a reduction to half of power-of-two sourceDims, and any
// ratio.
void ImgScaleHalve(uint8_t* dest, const uint8_t* source, const ImgDims& sourceDims,
                   float sharpness);
void ImgScaleGeneric(uint8_t* dest, const ImgDims& destDims, const uint8_t* source,
                     const ImgDims& sourceDims, float sharpness);
