// The graphics settings that the options' auto-detect recommends.
#pragma once

#include <cstdint>

struct PrefRecommendedGraphics
{
    int forcedFiltering;
    int postProcess;
    int32_t reflections;
    int32_t shadows;
    int32_t terrain;
    uint32_t texture;
};
// From the device's capabilities (fromDevice) or the adapter's.
void PrefGetRecommendedGraphics(bool fromDevice, PrefRecommendedGraphics* out);
