/*
 * Answers queries on the current map by passing them to its terrain, props, path state, sight data
 * or outside path engine, and by merging answers where two of them compete. A path point's map
 * index selects the surface: 0 is the ground, and other values lead through the path state to a
 * prop and one of its layers. Queries that use CurrentPath also write the map's rectangle and id
 * into the path state before it is asked. If the outside engine is loaded, altitude, direction
 * walks and path finding go to it instead.
 */
#include "engine/map/mapquery.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "engine/map/map.h"
#include "engine/map/path/pathext.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Compared with a squared distance, so it corresponds to about 0.00035 units between the two
// points.
const float FIND_PATH_SAME_POINT = 1.1920929e-7f;
const unsigned PATH_DISTANCE_POINTS = 20;
const float INTERSECT_RANGE = 25000.0f;
// Messages caused by callers' or a server's values: a few per kind.
const unsigned LOG_LIMIT = 16;

// Playback is tested first, so calls made during it neither log nor use up the allowance. Each
// call site keeps its own static counter, so one noisy query cannot silence another. The values 0
// to 15 pass; relaxed order is enough because nothing but the count itself depends on it.
bool LogAllowed(std::atomic<unsigned>* counter)
{
    return !EventContextIsPlayback() &&
           counter->fetch_add(1, std::memory_order_relaxed) < LOG_LIMIT;
}

CMap* MapqueryCurrent()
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
    // A null result means the map has no path state, and callers must test for it. The rectangle
    // and id are set again on each fetch, so path queries should come through here and not read
    // map->path directly.
    if (!map->path)
        return nullptr;
    float rect[4];
    Rect(map, rect);
    PathSetMapInfo(map->path, rect, map->mapId);
    return map->path;
}

CTerrain* Terrain(CMap* map)
{
    ASSERT_MSG(map->terrain, "map->terrain");
    return map->terrain;
}

// The prop and its layer of a path map index other than the ground's;
// false (as for the ground) when the index names none.
bool PropOfPlane(CMap* map, uint32_t plane, unsigned* propIndex, unsigned* propLayer)
{
    // Starting at -1 lets the check below also reject a lookup that reports success but leaves
    // either value unset. The outputs are written only when the answer is true.
    int index = -1, layer = -1;
    if (!plane || !map->path || !PathGetProp(map->path, plane, &index, &layer))
        return false;
    if (index < 0 || layer < 0)
        return false;
    *propIndex = unsigned(index);
    *propLayer = unsigned(layer);
    return true;
}

} // namespace

void MapGetRect(float rect[4])
{
    Rect(MapqueryCurrent(), rect);
}

// The ground is sampled first, and a prop's layer, if the map index names one, then competes with
// it. Either output may be null.
bool MapQueryAltitude(const PathPoint& point, float radius, float* altitude, CVec3* normal)
{
    CMap* map = MapqueryCurrent();
    if (PeIsLoaded(map->pathEngine)) {
        // The outside library's mesh answers for the whole map.
        if (normal)
            *normal = {0, 0, -1};
        // The radius and the point's map index play no part here. The altitude is written even
        // when the mesh finds nothing, so the returned flag decides whether it counts.
        float meshAltitude = 0;
        const float at[2] = {point.x, point.y};
        const bool found = PeQueryAltitude(map->pathEngine, at, &meshAltitude);
        if (altitude)
            *altitude = meshAltitude;
        return found;
    }
    const MapParams& p = map->params;
    float x = point.x, y = point.y;
    // The test is negated so that a NaN coordinate, which fails every comparison, takes this
    // branch too.
    if (!(x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1)) {
        static std::atomic<unsigned> s_logged{0};
        if (LogAllowed(&s_logged))
            LogMsg(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
                   double(x), double(y), unsigned(point.map), double(p.x0), double(p.y0),
                   double(p.x1), double(p.y1));
        // The nearest point inside the map, a unit in from its edge.
        const float mx = std::fmin(1.0f, p.x1 - p.x0), my = std::fmin(1.0f, p.y1 - p.y0);
        // On a map from 0 to 1000, x = -50 becomes 1 and x = 1200 becomes 999. Both axes are
        // adjusted, even if only one was outside: x = 0.5 also moves to 1 when y is off the map.
        // On a map narrower than one unit the margin shrinks to its width, which keeps the result
        // inside.
        if (x <= p.x0 + mx)
            x = p.x0 + mx;
        else if (x >= p.x1 - mx)
            x = p.x1 - mx;
        if (y <= p.y0 + my)
            y = p.y0 + my;
        else if (y >= p.y1 - my)
            y = p.y1 - my;
    }
    float ground = 0;
    const bool found = TrnQueryAltitude(Terrain(map), {x, y, radius}, &ground, normal);
    if (!found)
        ground = 0;
    if (altitude)
        *altitude = ground;
    unsigned propIndex, propLayer;
    if (!PropOfPlane(map, point.map, &propIndex, &propLayer))
        return found;
    if (normal)
        *normal = {0, 0, -1};
    // Without an altitude to fill the layer is not queried, and the answer is only whether the
    // terrain was found.
    if (!altitude)
        return found;
    float layerAltitude = 0;
    // If the layer has no altitude here the result is false, but altitude already holds the
    // ground's value, which is what MapGetAltitude then returns. Otherwise the smaller z wins,
    // being the higher surface: ground -100 and layer -250 give -250, while a layer at -40 lies
    // under the ground and gives -100.
    if (!PropsQueryAltitude(map->props, propIndex, propLayer, {x, y, ground}, radius,
                            &layerAltitude))
        return false;
    *altitude = std::fmin(ground, layerAltitude);
    return true;
}

float MapGetAltitude(const PathPoint& point, float radius)
{
    float altitude = 0;
    MapQueryAltitude(point, radius, &altitude, nullptr);
    return altitude;
}

float MapQueryTerrainAltitude(float x, float y, float radius)
{
    float altitude = 0;
    // The terrain alone is asked, and a point outside the map is not moved inside as in
    // MapQueryAltitude.
    if (!TrnQueryAltitude(Terrain(MapqueryCurrent()), {x, y, radius}, &altitude)) {
        static std::atomic<unsigned> s_logged{0};
        if (LogAllowed(&s_logged))
            LogMsg(2, "MapQueryTerrainAltitude() no terrain at (%f,%f) radius %f", double(x),
                   double(y), double(radius));
        return 0;
    }
    return altitude;
}

void MapGetGroundNormal(const PathPoint& point, float radius, CVec3* normal)
{
    ASSERT_MSG(normal, "normal");
    CMap* map = MapqueryCurrent();
    unsigned propIndex, propLayer;
    if (PropOfPlane(map, point.map, &propIndex, &propLayer)) {
        *normal = {0, 0, -1};
        return;
    }
    TrnQueryMeanNormal(Terrain(map), {point.x, point.y, radius}, normal);
}

bool MapQueryIntersect(const CVec3& start, const CVec3& direction, CVec3* hitPoint, uint32_t* plane)
{
    ASSERT_MSG(hitPoint, "hitPoint");
    ASSERT_MSG(plane, "plane");
    CMap* map = MapqueryCurrent();
    // Both tests share this range. A prop hit shortens it, so the terrain counts only when it is
    // nearer, and then it takes over the plane. With a prop at 300, ground at 450 changes nothing,
    // while ground at 200 sets plane 0 and puts the hit point 200 along the ray.
    float range = INTERSECT_RANGE;
    bool hit = false;
    unsigned propIndex = 0, propLayer = 0;
    if (PropsIntersect(map->props, start, direction, &range, &propIndex, &propLayer)) {
        // The layer from PropsIntersect counts from 1, with 0 for a hit on no walkable layer,
        // while PathLookupProp counts from 0: 3 here is layer 2 there. A prop hit without a layer
        // or path state reports plane 0, the same as the ground.
        hit = true;
        *plane = map->path && propLayer ? PathLookupProp(map->path, propIndex, propLayer - 1) : 0;
    }
    if (TrnQueryIntersect(Terrain(map), start, direction, &range)) {
        hit = true;
        *plane = 0;
    }
    if (!hit) {
        *hitPoint = {0, 0, 0};
        *plane = 0;
        return false;
    }
    *hitPoint = {start.x + range * direction.x, start.y + range * direction.y,
                 start.z + range * direction.z};
    return true;
}

bool MapQueryTerrainIntersect(const CVec3& start, const CVec3& direction, float* range)
{
    ASSERT_MSG(range, "range");
    return TrnQueryIntersect(Terrain(MapqueryCurrent()), start, direction, range);
}

bool MapQueryTerrainLine(const CVec2& start, const CVec2& end, TArray<CVec3>* vertices)
{
    return TrnQueryLine(Terrain(MapqueryCurrent()), start, end, vertices);
}

unsigned MapGetSurfaceType(const PathPoint& point)
{
    CMap* map = MapqueryCurrent();
    unsigned propIndex, propLayer;
    if (PropOfPlane(map, point.map, &propIndex, &propLayer)) {
        HModel model = PropsGetModel(map->props, propIndex);
        if (!model)
            return 0;
        // The flags must be read before the model handle is closed, and the handle has to be
        // closed on each way out once it is known to be non-null.
        const uint32_t flags = ModelGetFileValue(model);
        HandleClose(model);
        // The order of the tests is the priority when several bits are set: 0x190 gives 28, 0x90
        // gives 40 and 0x80 alone gives 12.
        return (flags & 0x100) ? 28 : (flags & 0x10) ? 40 : (flags & 0x80) ? 12 : 0;
    }
    CTerrain* terrain = Terrain(map);
    TrnCoord sample;
    if (!TrnQuerySample(terrain, point.x, point.y, &sample))
        return 0;
    // The mask keeps bits 2 to 5, so the code is a multiple of 4 up to 60. A tile value of 0x4B
    // gives 8, and 0x43 has none of these bits and falls back to 4. On the terrain, 0 therefore
    // means that no sample was found.
    const uint32_t value = TrnMapGetTileValue(terrain, sample.x, sample.y) & 0x3C;
    return value ? value : 4;
}

float MapQueryPathDistance(const PathPoint& a, const PathPoint& b, float maxDistance, bool straight)
{
    // A fixed order makes the answer independent of the argument order.
    const PathPoint* p = &a;
    const PathPoint* q = &b;
    // The point with the larger map index goes first, then the larger y, then the larger x. For
    // (10, 5) and (3, 8) on one map the search starts at (3, 8) in either call. Only the local
    // pointers are swapped.
    if (q->map > p->map || (q->map == p->map && (q->y > p->y || (q->y == p->y && q->x > p->x))))
        std::swap(p, q);
    const float dx = q->x - p->x, dy = q->y - p->y;
    const float d2 = dx * dx + dy * dy;
    float distance;
    // Points within one unit on the same map index skip the search. A straight query ignores walls
    // and map indices altogether.
    if ((p->map == q->map && d2 <= 1.0f) || straight) {
        distance = std::sqrt(d2);
    } else {
        PathState* path = CurrentPath(MapqueryCurrent());
        PathPoint points[PATH_DISTANCE_POINTS];
        unsigned count = 0;
        // The search may look 500 units beyond the limit, but the result is still capped at the
        // end. Without a path state the count stays 0, which reads as no path.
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
            // The closing leg joins the last returned point to q and adds nothing if the path
            // already ends there. From (0, 0) through (3, 4) to (3, 10) the sum is 5 + 6 = 11;
            // with maxDistance 8 the caller gets 9.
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
    CMap* map = MapqueryCurrent();
    if (PeIsLoaded(map->pathEngine)) {
        const float from[2] = {start.x, start.y};
        // The engine receives the direction with its full length, and any non-zero flags count as
        // true.
        PeQueryDir(map->pathEngine, from, direction, flags != 0, maxCount, pathCount, pathArray);
        ASSERT_MSG(*pathCount <= maxCount, "*pathCount <= maxCount");
        return;
    }
    const float length = std::hypot(direction[0], direction[1]);
    // Handled before the division below, and before the path state is needed: a zero move yields
    // the start as its single point.
    if (length == 0) {
        pathArray[0] = start;
        *pathCount = 1;
        return;
    }
    PathState* path = CurrentPath(map);
    if (!path)
        return;
    const float unit[2] = {direction[0] / length, direction[1] / length};
    // The walk takes a unit vector and a separate reach. Direction (30, 40) has length 50 and
    // becomes (0.6, 0.8) with reach 50.5; the extra half unit keeps rounding from ending the walk
    // short.
    PathQueryDir(path, start, unit, length + 0.5f, flags, maxCount, pathCount, pathArray);
    ASSERT_MSG(*pathCount <= maxCount, "*pathCount <= maxCount");
}

// Tries the cheap answers first: the target itself when the points coincide, then the outside
// engine if loaded, then a straight walk, and last the full search. If no path state exists the
// count stays 0.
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
    CMap* map = MapqueryCurrent();
    if (PeIsLoaded(map->pathEngine)) {
        const float a[2] = {from.x, from.y}, b[2] = {to.x, to.y};
        PeFindPath(map->pathEngine, a, b, false, maxDistance, maxCount, pathCount, pathArray);
        return;
    }
    PathState* path = CurrentPath(map);
    if (!path)
        return;

    // A straight walk that arrives needs no search.
    const float length = std::sqrt(d2);
    const float unit[2] = {dx / length, dy / length};
    // Flag 1 makes the walk stop at the first wall instead of sliding along it, so covering the
    // full length means the line is clear.
    PathQueryDir(path, from, unit, length + 0.5f, 1, maxCount, pathCount, pathArray);
    if (*pathCount) {
        PathPoint& last = pathArray[*pathCount - 1];
        float rect[4];
        Rect(map, rect);
        // Distance alone is not enough: the walk must also end on the target's map index, since
        // layers can overlap in x and y, and the target itself must be walkable.
        if (std::hypot(last.x - from.x, last.y - from.y) >= length && last.map == to.map &&
            PathIsPointInMap(path, rect, to)) {
            // The walk may overshoot by up to half a unit, so its end is replaced by the exact
            // target.
            last = to;
            // Earlier points at the target's x and y would now be repeats, so they are folded into
            // the last one, which carries the target's map index. If the last two of three points
            // coincide, the count drops to 2; at least one point remains.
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
    CMap* map = MapqueryCurrent();
    PathState* path = CurrentPath(map);
    if (!path) {
        // The outputs are filled even without a path state: the result and the obstacle's centre
        // are infinite and its radius is 0.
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
    CMap* map = MapqueryCurrent();
    PathState* path = CurrentPath(map);
    if (!path)
        return false;
    float rect[4];
    Rect(map, rect);
    return PathIsPointInMap(path, rect, point);
}

bool MapFindTrapezoid(const PathPoint& point)
{
    PathState* path = CurrentPath(MapqueryCurrent());
    return path && PathQueryTrapezoid(path, point);
}

bool MapIsPathInSync()
{
    PathState* path = CurrentPath(MapqueryCurrent());
    // Without a path state there is nothing to be out of step, so this answers true, while
    // MapIsWalkable and MapFindTrapezoid answer false in that case.
    return !path || PathIsInSync(path);
}

unsigned MapQueryLineOfSight(const float from[3], const float to[3], unsigned flags,
                             float* fraction, float radius)
{
    // Set before the early return, so an unblocked line reads as 1, the whole way.
    if (fraction)
        *fraction = 1.0f;
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return 0;
    CMap* map = MapqueryCurrent();
    float hit = 1.0f;
    // The terrain bit is handled below and is removed for the sight data. Flags of only
    // MAP_SIGHT_TERRAIN arrive there as 0, which selects the default kind.
    bool blocked = map->sight &&
                   SightQueryLine(map->sight, from, to, flags & ~MAP_SIGHT_TERRAIN, &hit, radius);
    if ((flags & MAP_SIGHT_TERRAIN) && map->terrain) {
        float t = 1.0f;
        // The nearer blocker wins: a sight hit at 0.6 gives way to ground at 0.4 but stands
        // against ground at 0.8.
        if (TrnQuerySegment(map->terrain, {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, &t) &&
            (!blocked || t < hit)) {
            hit = t;
            blocked = true;
        }
    }
    if (blocked && fraction)
        *fraction = hit;
    return blocked ? 1 : 0;
}

void MapSetSightPlacementState(uint32_t key, uint32_t state)
{
    CMap* map = MapqueryCurrent();
    if (map->sight)
        SightSetPlacementState(map->sight, key, state);
}

// Resolves the id to a prop index and then, with the layer counted from 0, to a path map.
void MapSetPropPathEnabled(uint32_t propId, unsigned layer, bool enable)
{
    CMap* map = MapqueryCurrent();
    PathState* path = CurrentPath(map);
    if (!map->props || !path)
        return;
    const int propIndex = PropsFindById(map->props, propId);
    if (propIndex < 0)
        return;
    const unsigned pathMap = PathLookupProp(path, unsigned(propIndex), layer);
    // Index 0 is the ground's, so it doubles as the sign that this layer has no path map; going on
    // would address the ground.
    if (!pathMap)
        return;
    if (enable)
        PathEnableMap(path, pathMap);
    else
        PathDisableMap(path, pathMap);
}

bool MapPickProp(const CVec3& start, const CVec3& direction, float* range, unsigned* propIndex)
{
    ASSERT_MSG(range, "range");
    ASSERT_MSG(propIndex, "propIndex");
    CMap* map = MapqueryCurrent();
    if (!map->props)
        return false;
    bool hit = false;
    const unsigned count = PropsGetCount(map->props);
    for (unsigned i = 0; i < count; ++i) {
        // The cylinder test works on a copy, so a prop whose cylinder is met but whose models are
        // missed does not shorten the caller's range. After a model hit at 60, later props must be
        // met within 60 to replace it. On a miss propIndex is not written.
        float bounds = *range;
        if (PropsIntersectBounds(map->props, i, start, direction, &bounds) &&
            PropsIntersectGrModels(map->props, i, start, direction, range)) {
            *propIndex = i;
            hit = true;
        }
    }
    return hit;
}

namespace {

// The prop index of an id in the current map, or -1.
int PropOfId(CMap* map, uint32_t propId)
{
    // One value covers both an unknown id and a map without props, so an index of 0 or more also
    // proves to the callers that map->props is not null.
    return map->props ? PropsFindById(map->props, propId) : -1;
}

} // namespace

void MapPropClearTexture(uint32_t propId, uint32_t blitId)
{
    CMap* map = MapqueryCurrent();
    const int index = PropOfId(map, propId);
    if (index >= 0)
        PropsClearTexture(map->props, unsigned(index), blitId);
}

void MapPropPlaySequence(uint32_t propId, uint32_t a, uint32_t b)
{
    CMap* map = MapqueryCurrent();
    const int index = PropOfId(map, propId);
    if (index >= 0)
        PropsPlaySequence(map->props, unsigned(index), a, b);
}

void MapPropSetColour(uint32_t propId, const float colour[5])
{
    CMap* map = MapqueryCurrent();
    const int index = PropOfId(map, propId);
    if (index >= 0)
        PropsSetColour(map->props, unsigned(index), colour);
}

void MapPropSetTextureCallback(uint32_t propId, uint32_t key,
                               void (*callback)(HGrTexture texture, uint32_t key, bool isBlit2))
{
    CMap* map = MapqueryCurrent();
    const int index = PropOfId(map, propId);
    if (index >= 0)
        PropsSetTextureCallback(map->props, unsigned(index), key, callback);
}

// Takes a prop index, such as MapPickProp yields, and not the id used by the setters above.
const char16_t* MapGetPropModelName(unsigned propIndex)
{
    CMap* map = MapqueryCurrent();
    return map->props ? PropsGetModelName(map->props, propIndex) : nullptr;
}

void MapCyclePropVisMode()
{
    CMap* map = MapqueryCurrent();
    if (map->props)
        PropsCycleVisMode(map->props);
}

void MapGetElementSize(unsigned element, float size[2])
{
    ASSERT_MSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
    TrnGetElementSize(size, element);
}

bool MapHasTerrain()
{
    // Asks MapGetCurrent directly, because MapqueryCurrent asserts that a map exists and this must
    // also answer without one.
    const CMap* map = MapGetCurrent();
    return map && map->terrain;
}

void MapTerrainBitRectInit(TrnMapBitRectIter* iter, const TrnRect& rect)
{
    CMap* map = MapqueryCurrent();
    ASSERT_MSG(map->terrain, "map->terrain");
    TrnMapBitRectInit(iter, map->terrain, rect);
}

const uint32_t* MapGetTerrainTiles(unsigned* count)
{
    CMap* map = MapqueryCurrent();
    ASSERT_MSG(map->terrain, "map->terrain");
    return TrnMapGetTiles(map->terrain, count);
}

void MapGetTerrainGridRect(TrnRect* rect)
{
    TrnGetGridRect(rect, Terrain(MapqueryCurrent()));
}

bool MapQueryTerrainVertexRect(const TrnWorldRect& worldRect, unsigned alignment,
                               TrnRect* vertexRect, int32_t centreSample[2], TrnDims* size)
{
    ASSERT_MSG(vertexRect, "vertexRect");
    // centreSample and size are optional and are passed on as given, null included; only
    // vertexRect is required here.
    return TrnQueryVertexRect(Terrain(MapqueryCurrent()), worldRect, alignment, vertexRect,
                              centreSample, size);
}
