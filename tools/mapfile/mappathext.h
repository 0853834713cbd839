// PathEngine chunks (kind 22) for tests and sample maps: navigation meshes
// of the outside path library (platform/pathlib) in its own format.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <array>

struct MapFileNavPolygon
{
    int32_t height;                // upwards: the map's altitude is its negation
    std::vector<uint32_t> corners; // counter-clockwise indexes into the corners
};

struct MapFileNavMesh
{
    std::vector<std::array<int32_t, 2>> corners; // x, y
    std::vector<MapFileNavPolygon> polygons;
};

// The chunk's payload: the mesh in the library's format.
MapBytes MapFileNavMeshPayload(const MapFileNavMesh& mesh);
// Adds a rectangle (x0 < x1, y0 < y1) as a polygon, sharing corners already
// in the mesh at the same place; returns its index.
unsigned MapFileNavMeshAddRect(MapFileNavMesh* mesh, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, int32_t height);
// Three squares of `side` units in an L: A (0..side, 0..side) at height 0,
// B to its right at heightStep and C above B at twice heightStep.
MapFileNavMesh MapFileNavMeshL(int32_t side, int32_t heightStep);
// The sample mesh of a map rectangle: a ring of eight squares around a
// pillar in the middle half of the map, each square 10 units higher than the
// one before, going counter-clockwise from the lower left.
MapFileNavMesh MapFileNavMeshSample(float x0, float y0, float x1, float y1);
