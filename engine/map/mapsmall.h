// The map's point lights; Map Parameters and Mission live in the map record.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grgeom.h"

#include <cstdint>

const uint32_t MAP_PARAMS_SIGNATURE = 0x5943EEEF;
const uint8_t MAP_PARAMS_VERSION = 2;
const uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
const uint8_t MAP_MISSION_VERSION = 10;
const uint32_t MAP_LIGHT_SIGNATURE = 0x4554494c; // "LITE"
const uint8_t MAP_LIGHT_VERSION = 2;
// Flags bit kept set while the detail level is 3 or more.
const uint32_t MAP_PARAMS_FLAG_DETAIL = 0x20;
// The longest side of a map's world rectangle: the spatial partitions of the
// props, zones and environments hold at most 255 chunks of 16 tiles of 96
// units a side (391,680 units). The terrain (4096 samples of 96 units,
// 393,216) and the path's obstacle grid (65,535 cells of 1,024) reach
// further.
const float MAP_MAX_SIDE = 255.0f * 16.0f * 96.0f;

struct MapLight
{
    float pos[3];
    uint8_t color[3]; // blue, green, red
    float intensity;
    float rangeStart;
    float rangeEnd;
};

// The records and, beside each, the omni light made for it.
struct MapLightSet
{
    TArray<MapLight> lights;
    TArray<HGrLight> handles;
};

// Reads a Light payload into records; false when it is not one.
bool MapLightRead(unsigned bytes, const void* data, TArray<MapLight>* out);

struct MapStartPoint;

// The current map's start points of a type; null past the end of the list.
const MapStartPoint* MapGetStartPoint(unsigned type, unsigned index);
unsigned MapGetStartPointCount(unsigned type);
// The loading screen's camera of the current map (up is (0, 0, -1)).
void MapGetSnapshotCamera(float eye[3], float target[3]);

// The key the identity words of Map Parameters are combined with.
uint32_t MapParamsFileKey(const char16_t* fileName);
