// Test aid for pixel shader token programs (ps_1_1 to ps_1_4, ps_2_0): a
// CPU interpreter that runs a program on one pixel, with the register
// ranges of the 1.x models (constants within -1..1, results within -8..8,
// texcoord within 0..1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pshader {

struct Pixel
{
    // Inputs: colours v0 and v1, the coordinate set of each texture
    // register, the constant file, and the stages' bump matrices (00, 01,
    // 10, 11) and luminance scale and offset.
    float v[2][4] = {};
    float t[8][4] = {};
    float c[32][4] = {};
    float bump[8][4] = {};
    float bumpL[8][2] = {};
    // 1.x: stages whose texture is a cube, and stages with projected lookups.
    uint8_t cubeMask = 0, projMask = 0;
    // Looks up sampler `sampler` (a cube when `cube`) at `coord` (already
    // projected) with a level bias.
    std::function<void(unsigned sampler, bool cube, const float coord[4], float bias, float out[4])>
        sample;

    // Outputs: the colour (clamped to 0..1), the depth when written, and
    // whether a texkill dropped the pixel.
    float color[4] = {};
    float depth = 0;
    bool depthWritten = false;
    bool killed = false;
};

// Runs the program (version token to end token, at most `count` tokens).
// False with `error` set on a malformed or unsupported program.
bool Run(const uint32_t* tokens, size_t count, Pixel* pixel, std::string* error);

} // namespace pshader
