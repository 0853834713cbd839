// Small geometry services: a walker that steps a 2-D line or ray cell by
// cell through a uniform grid laid over a rectangle (rows count from the
// rectangle's top downward), a point-in-polygon test and the centroid of
// points with their bounding radius.
#pragma once

#include "base/rtl/rtlmath.h"

#include <cstdint>

// A rectangle {x0, y0, x1, y1} with y growing upwards (y1 the top).
struct GridRect
{
    float x0;
    float y0;
    float x1;
    float y1;
};

struct GridWalk
{
    struct Edge
    {
        CVec2 start;
        CVec2 delta;
    };

    uint32_t region = 0; // 1: restricted to the sub-range below
    int firstColumn = 0;
    int firstRow = 0;
    int endColumn = 0; // end-exclusive
    int endRow = 0;
    float remaining = 0; // +infinity for a ray
    int nx = 0;
    int ny = 0;
    GridRect grid = {};
    CVec2 position = {};
    CVec2 direction = {};
    int column = 0;
    int row = 0;
    // Of the current cell: 0 top, 1 bottom, 2 left, 3 right.
    Edge edges[4] = {};
    float cellWidth = 0;
    float cellHeight = 0;
};

// A grid of cellsX x cellsY cells over the rectangle, without a region.
void GridWalkInit(GridWalk* walk, const GridRect& rect, int cellsX, int cellsY);
// Walks the segment start..end; false when it misses the grid.
bool GridWalkSetTarget(GridWalk* walk, const CVec2& start, const CVec2& end);
// Walks a ray (unit direction) within the cells the region covers; false
// when it misses them.
bool GridWalkSetRay(GridWalk* walk, const CVec2& start, const CVec2& direction,
                    const GridRect& region);
// Moves to the next cell along the line; false at the end of the segment or
// when the line leaves the grid (or the region).
bool GridWalkStep(GridWalk* walk);
// The current cell's rectangle.
GridRect GridWalkGetCell(const GridWalk& walk);

// Non-zero winding test; the polygon is closed by its first point.
bool PolygonContainsPoint(const CVec2& point, const CVec2* points, unsigned count);
// The mean of the points and the largest squared distance from it.
void PointsBoundingCircle(const CVec2* points, unsigned count, CVec2* centre, float* radiusSq);
