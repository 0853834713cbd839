// Shore chunks made by the map tool: chains of points with their height,
// opacity, wave frequency and texture name index.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <vector>

struct MapFileShoreChain
{
    uint32_t flags = 0; // bit 0: closed loop
    float height = 0;
    float alpha = 1;
    float frequency = 0;
    std::vector<float> points; // x, y per point
    uint32_t texture = 0;      // index into the dependency list
};

// The Bloated payload (signature, version 3, the chains, the end record).
// Any point count is written as given, so that bad chains can be made too.
MapBytes MapFileShorePayload(const std::vector<MapFileShoreChain>& chains, uint32_t version = 3);
