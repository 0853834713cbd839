// Walkable terrain trace: the outline segments of the ground (map index 0)
// that can be walked from the map's start points, from the terrain's height
// field. Triangles of a grid over the terrain are classified by slope,
// flooded from every start point, and the boundary of the flooded region is
// traced, simplified and emitted in a fixed pseudo-random order.
#pragma once

#include "engine/map/path/pathbuild.h"

#include <cstdint>
#include <vector>

namespace IPath {

// Triangle flags of the trace grid.
const uint32_t TRACE_BLOCKED = 0x1;
const uint32_t TRACE_STEEP = 0x2;
const uint32_t TRACE_REACHED = 0x4;
const uint32_t TRACE_PORTAL = 0x10;
const uint32_t TRACE_NEAR_PORTAL = 0x20;

// A traced outline point: a world position and the flags of the triangle it
// came from.
struct TracePoint
{
    float x, y;
    uint32_t flags;
};

} // namespace IPath

struct PathTraceInput
{
    unsigned detailLevel;   // top byte of the map parameters' flags word
    bool aboveZeroWalkable; // bit 0 of the flags word
    unsigned dimsX, dimsY;  // height vertices across and down
    const float* heights;   // dimsX x dimsY, row by row
    float originX, originY; // left x and top y of the terrain
    unsigned startCount;
    const float* starts; // (x, y) pairs
    unsigned portalPointCount;
    const float* portalPoints; // (x, y) pairs, two points per portal side
};

// Appends the ground's outline segments to `segments` (shuffled). False
// (logged) when the terrain is too small to trace or the trace loses its
// outline; a start point outside the trace grid is skipped with a log line.
bool PathTraceTerrain(const PathTraceInput& input, std::vector<IPath::IBuild::Segment>* segments);

// The fixed shuffle of the trace: the minimal-standard generator seeded with
// 0, element i (from the last down to the first) swapped with element
// (next value modulo the count).
void PathTraceShuffle(std::vector<IPath::IBuild::Segment>* segments);

// Simplifies a closed chain of outline points (its last point repeats its
// first). `portalHit` tells whether the straight line between two points
// crosses a portal cell; null when no point is near a portal. The result is
// empty unless more than three points remain.
typedef bool (*PathTracePortalTest)(const void* context, float x0, float y0, float x1, float y1);
void PathTraceSimplify(const std::vector<IPath::TracePoint>& chain, PathTracePortalTest portalHit,
                       const void* context, std::vector<IPath::TracePoint>* out);
