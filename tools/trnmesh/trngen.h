// A generated height field for the terrain tools: rolling hills and ridges
// from a few sine waves whose directions and phases come from a seed.
#pragma once

#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <cmath>
#include <cstdint>

// A blank terrain of chunks x chunks chunks (world origin at its top-left
// corner, y growing upwards) with generated heights; null when chunks is
// 0 or more than 128.
inline CTerrain* TrnGenCreate(unsigned chunks, uint32_t seed)
{
    if (!chunks || chunks > 128)
        return nullptr;
    const float side = 3072.0f * float(chunks);
    CTerrain* t = TrnCreateBlank({0, -side, side, 0}, 0);
    // A small linear congruential sequence: the same seed gives the same
    // ground on every machine.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    struct Wave
    {
        float dx, dy, phase, amplitude;
    } waves[6];
    for (unsigned k = 0; k < 6; ++k) {
        const float angle = 6.2831853f * next();
        const float frequency = 0.02f * float(1u << k) * (0.75f + 0.5f * next());
        waves[k] = {std::cos(angle) * frequency, std::sin(angle) * frequency, 6.2831853f * next(),
                    900.0f / float(1u << k)};
    }
    for (unsigned j = 0; j <= t->dims.y; ++j)
        for (unsigned i = 0; i <= t->dims.x; ++i) {
            float h = 0;
            for (const Wave& w : waves)
                h += w.amplitude * std::sin(w.dx * float(i) + w.dy * float(j) + w.phase);
            // Heights grow downwards: hills are negative.
            t->mapMgr.heights.Cell(i, j) = -100.0f - h;
        }
    // The sun of the terrain lights the new slopes.
    TrnRelightRect(t, {0, 0, t->dims.x + 1, t->dims.y + 1});
    return t;
}
