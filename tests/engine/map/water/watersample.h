// Water settings for the water's tests and benchmarks: the environment's
// built-in water group, or one that asks for a given technique.
#pragma once

#include "engine/map/water/water.h"

// Technique 0 gives the built-in settings (they ask for technique 3).
inline WaterParams WaterSampleParams(unsigned technique = 0)
{
    WaterParams p = {};
    p.meshRadius = 33941.0f;
    p.amplitude = p.perturbationScale = p.detailScale = p.perturbationSpeed = 1;
    p.patternScale = p.patternSpeed = 1;
    p.fresnel = 0.5f;
    p.specularSize = 0.5f;
    p.flow[0] = 1;
    if (technique) {
        p.detailScale = technique >= 2 ? 1.0f : 0.0f;
        p.fresnel = technique >= 3 ? 0.5f : 0.0f;
        p.specularIntensity = technique == 4 ? 1.0f : 0.0f;
    }
    const uint8_t c1[4] = {0xD0, 0xB0, 0x80, 0xC0}, c2[4] = {0x80, 0x80, 0x80, 0x60};
    for (unsigned i = 0; i < 4; ++i) {
        p.color1[i] = c1[i];
        p.color2[i] = c2[i];
    }
    return p;
}
