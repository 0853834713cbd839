#include "engine/map/mapquery.h"

#include "base/rtl/rtllog.h"
#include "engine/map/map.h"

#include <cmath>
#include <utility>

namespace {

const float TERRAIN_CELL = 96.0f;
const float FIND_PATH_SAME_POINT = 1.1920929e-7f;
const unsigned PATH_DISTANCE_POINTS = 20;

CMap* Current()
{
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

void Rect(const CMap* map, float rect[4])
{
    rect[0] = map->params.x0;
    rect[1] = map->params.y0;
    rect[2] = map->params.x1;
    rect[3] = map->params.y1;
}

// The current map's path state with the rectangle and id it reports with.
PathState* CurrentPath(CMap* map)
{
    if (!map->path)
        return nullptr;
    float rect[4];
    Rect(map, rect);
    PathSetMapInfo(map->path, rect, map->mapId);
    return map->path;
}

} // namespace

void MapGetRect(float rect[4])
{
    Rect(Current(), rect);
}

float MapQueryPathDistance(const PathPoint& a, const PathPoint& b, float maxDistance, bool straight)
{
    // A fixed order makes the answer independent of the argument order.
    const PathPoint* p = &a;
    const PathPoint* q = &b;
    if (q->map > p->map || (q->map == p->map && (q->y > p->y || (q->y == p->y && q->x > p->x))))
        std::swap(p, q);
    const float dx = q->x - p->x, dy = q->y - p->y;
    const float d2 = dx * dx + dy * dy;
    float distance;
    if ((p->map == q->map && d2 <= 1.0f) || straight) {
        distance = std::sqrt(d2);
    } else {
        PathState* path = CurrentPath(Current());
        PathPoint points[PATH_DISTANCE_POINTS];
        unsigned count = 0;
        if (path)
            PathQueryFind(path, *p, *q, maxDistance + 500, PATH_DISTANCE_POINTS, &count, points);
        if (!count) {
            distance = maxDistance + 1;
        } else {
            distance = 0;
            float x = p->x, y = p->y;
            for (unsigned i = 0; i < count; ++i) {
                distance += std::hypot(points[i].x - x, points[i].y - y);
                x = points[i].x;
                y = points[i].y;
            }
            distance += std::hypot(q->x - x, q->y - y);
        }
    }
    return std::fmin(distance, maxDistance + 1);
}

void MapQueryPathDir(const PathPoint& start, const float direction[2], unsigned flags,
                     unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(maxCount, "maxCount");
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = 0;
    const float length = std::hypot(direction[0], direction[1]);
    if (length == 0) {
        pathArray[0] = start;
        *pathCount = 1;
        return;
    }
    PathState* path = CurrentPath(Current());
    if (!path)
        return;
    const float unit[2] = {direction[0] / length, direction[1] / length};
    PathQueryDir(path, start, unit, length + 0.5f, flags, maxCount, pathCount, pathArray);
    ASSERT_MSG(*pathCount <= maxCount, "*pathCount <= maxCount");
}

void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, unsigned maxCount,
                 unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(maxCount, "maxCount");
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = 0;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 <= FIND_PATH_SAME_POINT) {
        pathArray[0] = to;
        *pathCount = 1;
        return;
    }
    CMap* map = Current();
    PathState* path = CurrentPath(map);
    if (!path)
        return;

    // A straight walk that arrives needs no search.
    const float length = std::sqrt(d2);
    const float unit[2] = {dx / length, dy / length};
    PathQueryDir(path, from, unit, length + 0.5f, 1, maxCount, pathCount, pathArray);
    if (*pathCount) {
        PathPoint& last = pathArray[*pathCount - 1];
        float rect[4];
        Rect(map, rect);
        if (std::hypot(last.x - from.x, last.y - from.y) >= length && last.map == to.map &&
            PathIsPointInMap(path, rect, to)) {
            last = to;
            while (*pathCount > 1 && pathArray[*pathCount - 2].x == to.x &&
                   pathArray[*pathCount - 2].y == to.y) {
                pathArray[*pathCount - 2] = pathArray[*pathCount - 1];
                --*pathCount;
            }
            return;
        }
    }
    PathQueryFind(path, from, to, maxDistance, maxCount, pathCount, pathArray);
}

float MapTestMove(const float start[2], const float move[2], float radius, const float bounds[4],
                  float obstacleCenter[2], float* obstacleRadius)
{
    CMap* map = Current();
    PathState* path = CurrentPath(map);
    if (!path) {
        obstacleCenter[0] = obstacleCenter[1] = INFINITY;
        *obstacleRadius = 0;
        return INFINITY;
    }
    float rect[4];
    Rect(map, rect);
    return PathTestMove(path, rect, start, move, radius, bounds, obstacleCenter, obstacleRadius);
}

bool MapIsWalkable(const PathPoint& point)
{
    CMap* map = Current();
    PathState* path = CurrentPath(map);
    if (!path)
        return false;
    float rect[4];
    Rect(map, rect);
    return PathIsPointInMap(path, rect, point);
}

bool MapFindTrapezoid(const PathPoint& point)
{
    PathState* path = CurrentPath(Current());
    return path && PathQueryTrapezoid(path, point);
}

bool MapIsPathInSync()
{
    PathState* path = CurrentPath(Current());
    return !path || PathIsInSync(path);
}

unsigned MapQueryLineOfSight(const float from[3], const float to[3], unsigned, float* fraction,
                             float)
{
    if (fraction)
        *fraction = 1.0f;
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return 0;
    // This client keeps no sight data and no terrain segment test for the
    // map: nothing blocks.
    return 0;
}

void MapGetElementSize(unsigned element, float size[2])
{
    ASSERT_MSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
    const float side = element == 0 ? float(CHUNK_DIMS) : element == 1 ? TERRAIN_CELL : 0.0f;
    size[0] = size[1] = side;
}

void MapTerrainBitRectInit(TrnMapBitRectIter* iter, const TrnRect& rect)
{
    CMap* map = Current();
    ASSERT_MSG(map->terrain, "map->terrain");
    TrnMapBitRectInit(iter, map->terrain, rect);
}

const uint32_t* MapGetTerrainTiles(unsigned* count)
{
    CMap* map = Current();
    ASSERT_MSG(map->terrain, "map->terrain");
    return TrnMapGetTiles(map->terrain, count);
}
