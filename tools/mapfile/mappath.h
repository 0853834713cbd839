// Bloated path chunks for tests and sample maps: path maps made of
// axis-aligned rectangles, with their neighbours, a point-location tree cut
// along the rectangles' edges, portals between path maps, prop layers and
// the obstacle grid.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <array>

struct MapFilePathPortal
{
    std::vector<unsigned> rects; // the run: rectangles of this map touching it
    bool right;                  // on the rectangles' right sides, else left
    uint16_t otherMap;
    uint16_t pairId;
    uint8_t flags;
};

struct MapFilePathMap
{
    std::vector<std::array<float, 4>> rects; // x0, y0, x1, y1
    std::vector<MapFilePathPortal> portals;
    uint16_t prop = 0; // prop index (map indexes above 0)
};

struct MapFilePathObstacle
{
    float x, y, radius;
};

struct MapFilePathDesc
{
    std::vector<MapFilePathMap> maps;
    std::vector<float> starts; // x, y pairs
    float rect[4] = {0, 0, 6144, 6144};
    std::vector<MapFilePathObstacle> obstacles;
    uint32_t sequence = 1;
    uint32_t checksum = 0;
    bool outOfSync = false;
};

// The Bloated path chunk of the description.
MapBytes MapFilePathPayload(const MapFilePathDesc& desc);

// The sample path maps of a map rectangle: two rooms on the ground joined
// by a bridge on map index 1 (prop 1), with an obstacle in the second room.
MapFilePathDesc MapFilePathSample(float x0, float y0, float x1, float y1);
// The Stripped path chunk: start points and the checksum.
MapBytes MapFilePathStripPayload(const MapFilePathDesc& desc);
