// Zones chunks for tests and sample maps: zone definitions with their
// layers, the ground-cover model list and zone polygons, in the Stripped
// stage, and in the Bloated stage through the client's own conversion.
#pragma once

#include "tools/mapfile/mapfilelib.h"

struct MapFileZoneLayer
{
    uint32_t fadeClass = 1;
    float radius = 20;
    float clearance = 0;
    float density = 1;
    float scale = 0;
    uint8_t pattern = 0;
    std::vector<std::u16string> models;
    std::vector<float> probability; // cumulative, one per model
    std::vector<uint32_t> flags;    // one per model
};

struct MapFileZoneDef
{
    uint32_t id = 1;
    std::u16string name;
    std::vector<MapFileZoneLayer> layers;
};

struct MapFileZone
{
    uint32_t def = 0; // 0: none
    uint8_t seed = 0;
    uint16_t levelCode = 0;      // level = code x 50000 / 65536 - 25000
    std::vector<float> vertices; // x, y pairs, interior on the right of each edge
};

struct MapFileZonesDesc
{
    std::vector<MapFileZoneDef> defs;
    std::vector<std::pair<uint32_t, uint8_t>> groundCover; // name index, size code
    std::vector<MapFileZone> zones;
};

// The dependency list: the model names of all definitions in order.
std::vector<std::u16string> MapFileZonesNames(const MapFileZonesDesc& desc);
MapBytes MapFileZonesStripPayload(const MapFileZonesDesc& desc);
// The Bloated payload (empty when the conversion refuses the description).
MapBytes MapFileZonesBloatPayload(const MapFileZonesDesc& desc, const float mapRect[4]);
// A sample of the map rectangle: a square meadow of small stones (level 2,
// pattern 4) and one tree zone (level 3), the meadow's level code 0 so the
// height test passes on any ground.
MapFileZonesDesc MapFileZonesSample(float x0, float y0, float x1, float y1);
