// The map facade's queries: altitudes, intersections, surfaces, paths,
// walking tests and thin accessors of the current map's components.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtypes.h"
#include "engine/map/path/path.h"
#include "engine/map/terrain/trnmap.h"

struct TrnWorldRect;

const unsigned MAP_ELEMENTS = 2;

// The current map's first cube sample for composites (`use` 1; a new
// reference), null without one (defined with the cube maps).
HGrTextureCube MapGetCubeMapFirst(unsigned use);

// x0, y0, x1, y1 of the current map.
void MapGetRect(float rect[4]);

// The ground's altitude (z, growing downward) under a circle around a path
// point, and optionally its normal: the terrain on map index 0, the prop's
// walkable layer (or the terrain above it) on the others. A point outside
// the map is logged and answered for the nearest point inside.
bool MapQueryAltitude(const PathPoint& point, float radius, float* altitude, CVec3* normal);
float MapGetAltitude(const PathPoint& point, float radius);
// The terrain's altitude under the circle; 0 (logged) off the terrain.
float MapQueryTerrainAltitude(float x, float y, float radius);
// (0, 0, -1) on a prop's layer, else the terrain's mean normal over the
// circle.
void MapGetGroundNormal(const PathPoint& point, float radius, CVec3* normal);

// The first hit of the ray (unit direction) within 25,000 units on the
// props or the terrain, and the path map index of what was hit (0 the
// terrain).
bool MapQueryIntersect(const CVec3& start, const CVec3& direction, CVec3* hitPoint,
                       uint32_t* plane);
// The terrain's hit within *range (capped at 40,000), which a hit shortens.
bool MapQueryTerrainIntersect(const CVec3& start, const CVec3& direction, float* range);
// The terrain's ground profile from start to end, at least two points.
bool MapQueryTerrainLine(const CVec2& start, const CVec2& end, TArray<CVec3>* vertices);

// Surface code of the ground under a path point (footprints): from the
// prop model's flags on a prop's layer, else from the terrain tile.
unsigned MapGetSurfaceType(const PathPoint& point);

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
// fraction of the way to the first blocker. The flags select the solid kinds
// of the sight data (none: the default kind); MAP_SIGHT_TERRAIN also tests
// the ground.
const unsigned MAP_SIGHT_TERRAIN = 0x10;
unsigned MapQueryLineOfSight(const float from[3], const float to[3], unsigned flags,
                             float* fraction, float radius);
// Sets the state of the line-of-sight placement with the key (a door's
// open or closed solids); an unknown key changes nothing.
void MapSetSightPlacementState(uint32_t key, uint32_t state);
// Switches the path map of a prop's walkable layer (the prop found by its
// id) on or off; nothing happens without such a prop or path map.
void MapSetPropPathEnabled(uint32_t propId, unsigned layer, bool enable);
// Developer pick: the last prop by index whose bounding cylinder and drawn
// graphics models the segment meets within *range (shortened to the hit).
bool MapPickProp(const CVec3& start, const CVec3& direction, float* range, unsigned* propIndex);
// Gadget changes of the prop with an id; an unknown id changes nothing.
void MapPropClearTexture(uint32_t propId, uint32_t blitId);
void MapPropPlaySequence(uint32_t propId, uint32_t a, uint32_t b);
void MapPropSetColour(uint32_t propId, const float colour[5]);
void MapPropSetTextureCallback(uint32_t propId, uint32_t key,
                               void (*callback)(HGrTexture texture, uint32_t key, bool isBlit2));
// The model file name of a prop whose model is loaded, else null.
const char16_t* MapGetPropModelName(unsigned propIndex);
// Developer display of the props' collision, paths, lights and sounds.
void MapCyclePropVisMode();

// Sizes of the terrain's elements: 0 a chunk, 1 a cell.
void MapGetElementSize(unsigned element, float size[2]);
// Whether the current map has terrain (false without a map).
bool MapHasTerrain();
void MapTerrainBitRectInit(TrnMapBitRectIter* iter, const TrnRect& rect);
const uint32_t* MapGetTerrainTiles(unsigned* count);
// Every sample of the terrain.
void MapGetTerrainGridRect(TrnRect* rect);
// The terrain's sample rectangle covering a world rectangle (see
// TrnQueryVertexRect).
bool MapQueryTerrainVertexRect(const TrnWorldRect& worldRect, unsigned alignment,
                               TrnRect* vertexRect, int32_t centreSample[2] = nullptr,
                               TrnDims* size = nullptr);
