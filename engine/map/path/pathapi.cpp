// The path state's face towards the map: walkability, movement against the
// obstacle grid, the prop lookup and the switch of prop path maps.
#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>

// Only the cell the point falls in is read. That is enough because PathObstacleGridWrite lists an
// obstacle in every cell its widened box overlaps. A point on or outside the map rectangle gives
// false, as does a NaN coordinate.
bool PathPointInObstacle(const PathState* path, const float rect[4], float x, float y)
{
    if (!(rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3]))
        return false;
    const PathStaticData& s = path->staticData;
    const int col = int(std::floor((x - rect[0]) / PATH_OBSTACLE_CELL));
    // Rows count down from the top edge: with rect[3] = 5000, y = 3500 gives 1500 / 1024, so row
    // 1.
    const int row = int(std::floor((rect[3] - y) / PATH_OBSTACLE_CELL));
    if (col < 0 || row < 0 || unsigned(col) >= s.gridW || unsigned(row) >= s.gridH)
        return false;
    const auto& cell = s.cells[size_t(row) * s.gridW + unsigned(col)];
    for (uint32_t i = 0; i < cell.first; ++i) {
        const PathObstacle& o = s.obstacles[cell.second + i];
        if (o.radius * o.radius > (o.x - x) * (o.x - x) + (o.y - y) * (o.y - y))
            return true;
    }
    return false;
}

bool PathIsPointInMap(PathState* path, const float rect[4], const PathPoint& point)
{
    PathPoint located;
    if (!PathLocatePoint(path, point, &located))
        return false;
    // PathLocatePoint also accepts a point near a trapezoid and moves it onto the boundary, so
    // changed coordinates mean the point itself is not walkable. PathQueryTrapezoid leaves out
    // this test and the obstacle test.
    if (located.x != point.x || located.y != point.y)
        return false;
    return !PathPointInObstacle(path, rect, point.x, point.y);
}

bool PathQueryTrapezoid(PathState* path, const PathPoint& point)
{
    PathPoint located;
    return PathLocatePoint(path, point, &located) != nullptr;
}

// Walks the grid cells along the ray and returns the contact as a fraction of move: 0 when already
// overlapping, INFINITY when nothing is hit. The fraction is not limited to 1, so callers compare
// it with the move's end. Without a hit the outputs are an infinite centre and radius 0.
float PathTestMove(PathState* path, const float rect[4], const float start[2], const float move[2],
                   float radius, const float bounds[4], float obstacleCenter[2],
                   float* obstacleRadius)
{
    ASSERT_MSG(obstacleCenter, "obstacleCenter");
    ASSERT_MSG(obstacleRadius, "obstacleRadius");
    obstacleCenter[0] = obstacleCenter[1] = INFINITY;
    *obstacleRadius = 0;
    const PathStaticData& s = path->staticData;
    const float vv = move[0] * move[0] + move[1] * move[1];
    if (vv == 0 || !s.gridW || !s.gridH)
        return INFINITY;
    GridWalk walk;
    GridWalkInit(&walk, GridRect{rect[0], rect[1], rect[2], rect[3]}, int(s.gridW), int(s.gridH));
    const float len = std::sqrt(vv);
    if (!GridWalkSetRay(&walk, CVec2{start[0], start[1]}, CVec2{move[0] / len, move[1] / len},
                        GridRect{bounds[0], bounds[1], bounds[2], bounds[3]}))
        return INFINITY;
    do {
        // In a do-while loop, continue jumps to the GridWalkStep condition, so a cell outside the
        // grid is passed over and the walk goes on.
        if (walk.column < 0 || walk.row < 0 || unsigned(walk.column) >= s.gridW ||
            unsigned(walk.row) >= s.gridH)
            continue;
        const auto& cell = s.cells[size_t(walk.row) * s.gridW + unsigned(walk.column)];
        float best = INFINITY;
        for (uint32_t i = 0; i < cell.first; ++i) {
            const PathObstacle& o = s.obstacles[cell.second + i];
            const float dx = start[0] - o.x, dy = start[1] - o.y;
            const float dv = dx * move[0] + dy * move[1];
            // Zero or more means the mover is not getting closer. This comes before the overlap
            // test so that a mover already touching an obstacle can still move out of it.
            if (dv >= 0)
                continue;
            const float r = radius + o.radius;
            const float dd = dx * dx + dy * dy;
            if (r * r > dd) {
                obstacleCenter[0] = o.x;
                obstacleCenter[1] = o.y;
                *obstacleRadius = o.radius;
                return 0;
            }
            const float c = dd - r * r;
            // Solves for the smaller root, the first contact. With start (0, 0), move (10, 0),
            // radius 1 and an obstacle of radius 1 at (8, 0): dv = -80, vv = 100, c = 64 - 4 = 60,
            // disc = 400, so t = (80 - 20) / 100 = 0.6. Merely grazing the circle gives disc = 0
            // and does not count.
            const float disc = dv * dv - vv * c;
            if (!(disc > 0))
                continue;
            const float t = (-dv - std::sqrt(disc)) / vv;
            if (t >= 0 && t < best) {
                best = t;
                obstacleCenter[0] = o.x;
                obstacleCenter[1] = o.y;
                *obstacleRadius = o.radius;
            }
        }
        if (best != INFINITY)
            return best;
    } while (GridWalkStep(&walk));
    return INFINITY;
}

unsigned PathLookupProp(const PathState* path, unsigned propIndex, unsigned propLayer)
{
    // Prop 3, layer 2 becomes 0x00030002. Without a match the result is 0, which is also the
    // ground's map index, so callers must read 0 as no prop layer.
    const uint32_t key = uint32_t(propIndex) << 16 | (propLayer & 0xFFFF);
    for (const auto& entry : path->staticData.props)
        if (entry.first == key)
            return entry.second;
    return 0;
}

bool PathGetProp(const PathState* path, unsigned map, int* propIndex, int* propLayer)
{
    ASSERT_MSG(propIndex && propLayer, "propIndex && propLayer");
    const PathStaticData& s = path->staticData;
    if (map >= s.map.size()) {
        // The index can come with a position from the server: report it and
        // answer as for no prop.
        static std::atomic<unsigned> s_logged{0};
        if (PathLogAllowed(&s_logged)) {
            LogMsg(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", int(map), s.identity[0],
                   s.identity[1], s.identity[2], s.identity[3]);
            LogMsg(1, "PathGetProp: mission=%d map=%d", int(path->mapId), int(map));
        }
        *propIndex = -1;
        *propLayer = -1;
        return false;
    }
    *propIndex = s.map[map]->propIndex;
    *propLayer = s.map[map]->propLayer;
    return true;
}

void PathDisableMap(PathState* path, unsigned map)
{
    if (map < path->mapFlags.size())
        path->mapFlags[map] |= PATH_MAP_DISABLED;
}

void PathEnableMap(PathState* path, unsigned map)
{
    if (map < path->mapFlags.size())
        path->mapFlags[map] &= ~PATH_MAP_DISABLED;
}

namespace {

// Tile index of an offset in tile units, clamped so that unbounded, huge or
// NaN bounds convert safely (NaN gives the low end).
int PathTileFloor(float tiles)
{
    // This limit fits an int, whereas converting a float outside int's range is undefined.
    const float LIMIT = 1.0e9f;
    if (!(tiles > -LIMIT))
        return -int(LIMIT);
    if (tiles > LIMIT)
        return int(LIMIT);
    return int(std::floor(tiles));
}

} // namespace

void PathTileMapClearWalkable(PathState* path, const float topLeft[2], const unsigned dims[2],
                              uint8_t* tiles)
{
    const PathMap* m = PathGetMap(path, 0);
    if (!m)
        return;
    // Tiles are only set to 0 here, so the caller fills them with 1 first and overlapping
    // trapezoids do no harm.
    for (const PathTrap& t : m->traps) {
        if (!(t.topY >= t.bottomY))
            continue;
        // Rows overlapping the trapezoid's y range.
        const int row0 = PathTileFloor((topLeft[1] - t.topY) / PATH_TILE_SIZE);
        // Both ends are inclusive: with the top edge at 960, a trapezoid from y = 800 down to 700
        // covers rows floor(160 / 96) = 1 to floor(260 / 96) = 2.
        const int row1 = PathTileFloor((topLeft[1] - t.bottomY) / PATH_TILE_SIZE);
        for (int row = std::max(row0, 0); row <= row1 && row < int(dims[1]); ++row) {
            // The trapezoid's x extent over the row's band.
            const float bandTop = std::fmin(t.topY, topLeft[1] - row * PATH_TILE_SIZE);
            const float bandBottom = std::fmax(t.bottomY, topLeft[1] - (row + 1) * PATH_TILE_SIZE);
            const float h = t.topY - t.bottomY;
            auto sideX = [&](float top, float bottom, float y) {
                return h > 0 ? bottom + (top - bottom) * (y - t.bottomY) / h
                             : std::fmin(top, bottom);
            };
            // The sides are straight, so their extreme x within the band lies at one of its two
            // ends. The band was clipped to the trapezoid first, which keeps the sides from being
            // extended past its corners.
            const float x0 = std::fmin(sideX(t.topLeftX, t.bottomLeftX, bandTop),
                                       sideX(t.topLeftX, t.bottomLeftX, bandBottom));
            const float x1 = std::fmax(sideX(t.topRightX, t.bottomRightX, bandTop),
                                       sideX(t.topRightX, t.bottomRightX, bandBottom));
            const int col0 = std::max(PathTileFloor((x0 - topLeft[0]) / PATH_TILE_SIZE), 0);
            const int col1 =
                std::min(PathTileFloor((x1 - topLeft[0]) / PATH_TILE_SIZE), int(dims[0]) - 1);
            for (int col = col0; col <= col1; ++col)
                tiles[size_t(row) * dims[0] + unsigned(col)] = 0;
        }
    }
}

void PathBuildTileMap(PathState* path, unsigned tileDims[2], TArray<uint8_t>* tileMap)
{
    ASSERT_MSG(tileDims, "tileDims");
    ASSERT_MSG(tileMap, "tileMap");
    const float* rc = path->rect;
    // Rounded to the nearest count, so a width of 1000 gives 10 tiles and leaves the last 40 units
    // uncovered. A NaN size gives 0, because std::max keeps its first argument when the comparison
    // fails.
    tileDims[0] = unsigned(std::max(0.0f, std::round((rc[2] - rc[0]) / PATH_TILE_SIZE)));
    tileDims[1] = unsigned(std::max(0.0f, std::round((rc[3] - rc[1]) / PATH_TILE_SIZE)));
    tileMap->SetCount(tileDims[0] * tileDims[1]);
    for (unsigned i = 0; i < tileMap->Count(); ++i)
        (*tileMap)[i] = 1;
    const float topLeft[2] = {rc[0], rc[3]};
    PathTileMapClearWalkable(path, topLeft, tileDims, tileMap->Ptr());
}
