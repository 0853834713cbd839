// Path maps: the walkable area of a map as trapezoids in the horizontal
// plane, one path map per map index (0 the ground, every further index one
// walkable layer of one prop), with a point-location tree of X, Y and sink
// nodes and portals between path maps. Searches, straight walks and the
// obstacle grid work on a map's path state.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/services/msprogress.h"

#include <cstdint>

struct PathState;
struct PathTrap;

// A point in a path map: x, y, map index and the trapezoid the path code
// located it in (null for none). Callers fill the first three.
struct PathPoint
{
    float x;
    float y;
    uint32_t map;
    const PathTrap* trap;
};

const uint32_t PATH_SIGNATURE = 0xEEFE704C;
const uint32_t PATH_TYPE = 12;
const uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;
const uint32_t PATH_NONE = 0xFFFFFFFF;
const uint16_t PATH_PORTAL_NONE = 0xFFFF;
const uint8_t PATH_PORTAL_CLOSED = 4;
const unsigned PATH_PORTAL_MAX_TRAPS = 1024;
const float PATH_OBSTACLE_CELL = 1024.0f;

// Record tags of the path chunk.
const unsigned PATH_TAG_MAP_HEADER = 0;
const unsigned PATH_TAG_VERTICES = 1;
const unsigned PATH_TAG_TRAPS = 2;
const unsigned PATH_TAG_ROOT = 3;
const unsigned PATH_TAG_XNODES = 4;
const unsigned PATH_TAG_YNODES = 5;
const unsigned PATH_TAG_SINKS = 6;
const unsigned PATH_TAG_STARTS = 7;
const unsigned PATH_TAG_MAPS = 8;
const unsigned PATH_TAG_PORTALS = 9;
const unsigned PATH_TAG_TRAP_LIST = 10;
const unsigned PATH_TAG_SEEDS = 11;
const unsigned PATH_TAG_PROPS = 12;
const unsigned PATH_TAG_OBSTACLES = 13;
const unsigned PATH_TAG_CHECKSUM = 14;

// Stored node index ranges.
const uint32_t FIRST_X_NODE_INDEX = 0;
const uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
const uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;

// Lifecycle. The import reads a Bloated path chunk and returns null (with a
// logged reason) when it is short or malformed.
PathState* PathImport(const void* bloatData, unsigned bloatDataLength, Progress* progress);
PathState* PathCreate(const uint32_t identity[4], unsigned startCount, const float* startPoints);
// Appends the Bloated chunk of a Stripped one, rebuilding every path map and
// the obstacle grid from the inputs; false (logged) when the chunk is
// malformed or the build fails.
struct PathBloatInputs;
bool PathBloat(const void* stripData, unsigned stripDataLength, const PathBloatInputs& inputs,
               Progress* progress, TArray<uint8_t>* buffer);
// The checksum of a Bloated chunk's path maps and obstacle grid.
bool PathBloatChecksum(const void* bloatData, unsigned bloatDataLength, uint32_t* outChecksum);
void PathDestroy(PathState* path);
bool PathIsInSync(const PathState* path);
unsigned PathGetMapCount(const PathState* path);

// Point location: the trapezoid holding the point exactly, the nearest
// within 50 units, and the located point (moved onto the nearest trapezoid's
// boundary when only the buffer found one).
const PathTrap* FindTrapezoid(PathState* path, const PathPoint& point);
const PathTrap* FindBufferTrapezoid(PathState* path, const PathPoint& point);
const PathTrap* PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located);

// Searches and walks. The map rectangle is x0, y0, x1, y1.
void PathQueryFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
                   unsigned maxCount, unsigned* pathCount, PathPoint* pathArray);
void PathQueryDir(PathState* path, const PathPoint& start, const float dir[2], float distance,
                  unsigned mode, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray);
bool PathIsPointInMap(PathState* path, const float rect[4], const PathPoint& point);
bool PathQueryTrapezoid(PathState* path, const PathPoint& point);
float PathTestMove(PathState* path, const float rect[4], const float start[2], const float move[2],
                   float radius, const float bounds[4], float obstacleCenter[2],
                   float* obstacleRadius);
unsigned PathLookupProp(const PathState* path, unsigned propIndex, unsigned propLayer);
bool PathGetProp(const PathState* path, unsigned map, int* propIndex, int* propLayer);
void PathDisableMap(PathState* path, unsigned map);
void PathEnableMap(PathState* path, unsigned map);

// The rectangle and map id the path code reports with (set by the map).
void PathSetMapInfo(PathState* path, const float rect[4], uint32_t mapId);

// Developer tile map: one byte per 96-unit tile of the map's rectangle, row
// by row from the top-left corner; 1 where no ground trapezoid touches the
// tile, else 0.
const float PATH_TILE_SIZE = 96.0f;
void PathBuildTileMap(PathState* path, unsigned tileDims[2], TArray<uint8_t>* tileMap);
// Clears the tiles (rows from the top edge at topLeft's y) that a
// trapezoid of map index 0 touches.
void PathTileMapClearWalkable(PathState* path, const float topLeft[2], const unsigned dims[2],
                              uint8_t* tiles);
