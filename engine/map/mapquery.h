// The map facade's queries: paths, walking tests and thin accessors of the
// current map's components.
#pragma once

#include "engine/map/path/path.h"
#include "engine/map/terrain/trnmap.h"

const unsigned MAP_ELEMENTS = 2;

// x0, y0, x1, y1 of the current map.
void MapGetRect(float rect[4]);

// Walking distance from a to b, at most maxDistance + 1 (farther than asked
// when no path is found); the same whichever point comes first.
float MapQueryPathDistance(const PathPoint& a, const PathPoint& b, float maxDistance,
                           bool straight);
// Walks from the start along the direction vector for its length (flags: 0
// slides along walls, else stops at the first).
void MapQueryPathDir(const PathPoint& start, const float direction[2], unsigned flags,
                     unsigned maxCount, unsigned* pathCount, PathPoint* pathArray);
// The walking path from one point to another, as points after `from`.
void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, unsigned maxCount,
                 unsigned* pathCount, PathPoint* pathArray);
// PathTestMove over the current map's rectangle.
float MapTestMove(const float start[2], const float move[2], float radius, const float bounds[4],
                  float obstacleCenter[2], float* obstacleRadius);
bool MapIsWalkable(const PathPoint& point);
bool MapFindTrapezoid(const PathPoint& point);
bool MapIsPathInSync();

// Line of sight between two 3-D points; 0 when not blocked, with the
// fraction of the way to the first blocker.
unsigned MapQueryLineOfSight(const float from[3], const float to[3], unsigned flags,
                             float* fraction, float radius);

// Sizes of the terrain's elements: 0 a chunk, 1 a cell.
void MapGetElementSize(unsigned element, float size[2]);
void MapTerrainBitRectInit(TrnMapBitRectIter* iter, const TrnRect& rect);
const uint32_t* MapGetTerrainTiles(unsigned* count);
