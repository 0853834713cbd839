// What the terrain queries share: the triangles of a chunk as the terrain
// draws them, sample positions, the circle kernel and rate-limited logging.
#pragma once

#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include <atomic>
#include <cstdint>

namespace ITrnQuery {

// A triangle as three samples (column, row) of the whole terrain, ordered
// like the full-resolution ones: clockwise seen from above.
struct Tri
{
    uint32_t v[3][2];
};

// Triangle k (0 upper-left, 1 lower-right) of sample cell (i, j): the cell
// is split along its top-right to bottom-left diagonal.
inline Tri CellTri(uint32_t i, uint32_t j, unsigned k)
{
    if (k == 0)
        return {{{i, j}, {i + 1, j}, {i, j + 1}}};
    return {{{i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
}

// The level-of-detail index list chunk (cx, cy) draws (vertex numbers, three
// per triangle), or null when it draws full resolution: no chunk object,
// a high-resolution chunk, or no list installed yet. With `wait`, the
// chunk's pending edge work is run first.
const TArray<uint16_t>* DrawnIndices(CTerrain* terrain, uint32_t cx, uint32_t cy, bool wait);
// Triangle `index` of such a list, for chunk (cx, cy).
Tri LodTri(const TArray<uint16_t>& indices, unsigned index, uint32_t cx, uint32_t cy);

inline float Height(const CTerrain* terrain, uint32_t x, uint32_t y)
{
    return terrain->mapMgr.heights.Cell(x, y);
}

// Sample (x, y) relative to a point, in world units; the difference is
// taken in double so that far maps keep their precision.
inline CVec3 Relative(const CTerrain* terrain, uint32_t x, uint32_t y, double px, double py)
{
    return {float(double(terrain->worldRect.x0) + 96.0 * x - px),
            float(double(terrain->worldRect.y1) - 96.0 * y - py), Height(terrain, x, y)};
}

// Kernel flags.
const unsigned KERNEL_ALTITUDE = 1;
const unsigned KERNEL_NORMAL = 2;

// The circle of radius r at the origin against the triangle (x, y relative
// to the circle's centre): true when they touch. With KERNEL_ALTITUDE the
// smallest z of the triangle's plane within the circle enters *altitude;
// with KERNEL_NORMAL the triangle's unit normal is added to *normal.
bool AltitudeKernel(const CVec3 v[3], float r, unsigned flags, float* altitude, CVec3* normal);

// Sample rectangle of the cells a circle's square covers, clipped to the
// terrain; false when the square misses the terrain.
bool CircleCells(const CTerrain* terrain, const TrnCircle& circle, TrnRect* cells);

// A few lines per kind of message caused by callers' or a map's values.
const unsigned LOG_LIMIT = 16;
inline bool LogAllowed(std::atomic<unsigned>* counter)
{
    return counter->fetch_add(1, std::memory_order_relaxed) < LOG_LIMIT;
}

} // namespace ITrnQuery
