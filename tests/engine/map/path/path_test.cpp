// Path maps read from chunks written by the map tool: import and its
// validation, point location, search, straight walks and the API.
#include "engine/map/path/path.h"
#include "tools/mapfile/mappath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

struct PathTestMap
{
    PathState* path = nullptr;
    explicit PathTestMap(const MapFilePathDesc& desc)
    {
        MapBytes bytes = MapFilePathPayload(desc);
        path = PathImport(bytes.data(), unsigned(bytes.size()), nullptr);
        if (path)
            PathSetMapInfo(path, desc.rect, 7);
    }
    ~PathTestMap()
    {
        if (path)
            PathDestroy(path);
    }
};

// One room, 1000 x 1000 at (1000, 1000).
MapFilePathDesc PathTestRoom()
{
    MapFilePathDesc d;
    d.maps.resize(1);
    d.maps[0].rects = {{1000, 1000, 2000, 2000}};
    return d;
}

// An L corridor: a vertical arm from (1000,1000) to (1200,2800) in two
// pieces, and the horizontal arm from (1000,2800) to (3000,3000) on top.
MapFilePathDesc PathTestCorridor()
{
    MapFilePathDesc d;
    d.maps.resize(1);
    d.maps[0].rects = {
        {1000, 1000, 1200, 2000}, {1000, 2000, 1200, 2800}, {1000, 2800, 3000, 3000}};
    return d;
}

// Two rooms on map 0 joined through a bridge on map index 1 (prop 4):
// room A (1000..2000) and room B (3000..4000) in x, both 1000..2000 in y;
// the bridge 2000..3000 in x, 1400..1600 in y. Portals: A's right side to
// the bridge's left side (pair 1), the bridge's right side to B's left side
// (pair 2).
MapFilePathDesc PathTestBridge(uint8_t flags = 0)
{
    MapFilePathDesc d;
    d.maps.resize(2);
    d.maps[0].rects = {{1000, 1000, 2000, 2000}, {3000, 1000, 4000, 2000}};
    d.maps[0].portals = {{{0}, true, 1, 1, flags}, {{1}, false, 1, 2, 0}};
    d.maps[1].rects = {{2000, 1400, 3000, 1600}};
    d.maps[1].portals = {{{0}, false, 0, 1, 0}, {{0}, true, 0, 2, 0}};
    d.maps[1].prop = 4;
    return d;
}

PathPoint PathTestPt(float x, float y, uint32_t map = 0)
{
    return PathPoint{x, y, map, nullptr};
}

TEST(PathImportTest, ReadsTheToolsChunkAndRejectsDamage)
{
    MapFilePathDesc desc = PathTestBridge();
    desc.outOfSync = true;
    MapBytes bytes = MapFilePathPayload(desc);
    PathState* path = PathImport(bytes.data(), unsigned(bytes.size()), nullptr);
    ASSERT_TRUE(path);
    EXPECT_EQ(PathGetMapCount(path), 2u);
    EXPECT_FALSE(PathIsInSync(path));
    PathDestroy(path);

    desc.outOfSync = false;
    bytes = MapFilePathPayload(desc);
    path = PathImport(bytes.data(), unsigned(bytes.size()), nullptr);
    ASSERT_TRUE(path);
    EXPECT_TRUE(PathIsInSync(path));
    PathDestroy(path);

    // Every truncation fails cleanly.
    for (size_t n = 0; n < bytes.size(); n += 7)
        EXPECT_EQ(PathImport(bytes.data(), unsigned(n), nullptr), nullptr) << n;

    // A fast-save sequence is never imported.
    desc.sequence = 0xFFFFFFFF;
    MapBytes fast = MapFilePathPayload(desc);
    EXPECT_EQ(PathImport(fast.data(), unsigned(fast.size()), nullptr), nullptr);

    // Single damaged bytes anywhere never crash the import.
    for (size_t i = 0; i < bytes.size(); ++i) {
        MapBytes bad = bytes;
        bad[i] ^= 0xA5;
        if (PathState* p = PathImport(bad.data(), unsigned(bad.size()), nullptr))
            PathDestroy(p);
    }
}

TEST(PathImportTest, PropLayersAndPortalPairs)
{
    MapFilePathDesc d;
    d.maps.resize(4);
    for (unsigned i = 0; i < 4; ++i)
        d.maps[i].rects = {{1000.0f + i * 100, 1000, 1050.0f + i * 100, 1050}};
    d.maps[1].prop = 5;
    d.maps[2].prop = 5;
    d.maps[3].prop = 7;
    // A portal pair read map 2 first, then map 0 - both orders join.
    d.maps[0].portals = {{{0}, true, 2, 9, 0}};
    d.maps[2].portals = {{{0}, false, 0, 9, 0}};
    PathTestMap m(d);
    ASSERT_TRUE(m.path);
    int prop = 0, layer = 0;
    const int expect[4][2] = {{-1, -1}, {5, 0}, {5, 1}, {7, 0}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_TRUE(PathGetProp(m.path, i, &prop, &layer));
        EXPECT_EQ(prop, expect[i][0]);
        EXPECT_EQ(layer, expect[i][1]);
    }
    EXPECT_EQ(PathLookupProp(m.path, 5, 1), 2u);
    EXPECT_EQ(PathLookupProp(m.path, 6, 0), 0u);
    // Out of range: answered as no prop.
    EXPECT_FALSE(PathGetProp(m.path, 9, &prop, &layer));
    EXPECT_EQ(prop, -1);

    // A second portal with the same key on map 0 is a second pairing.
    d.maps[0].portals.push_back({{0}, false, 2, 9, 0});
    d.maps[0].rects.push_back({3000, 3000, 3100, 3100});
    d.maps[0].portals[1].rects = {1};
    d.maps[2].portals.push_back({{0}, true, 0, 9, 0});
    MapBytes bytes = MapFilePathPayload(d);
    EXPECT_EQ(PathImport(bytes.data(), unsigned(bytes.size()), nullptr), nullptr);
}

TEST(PathLocateTest, ExactBufferAndSnap)
{
    PathTestMap m(PathTestCorridor());
    ASSERT_TRUE(m.path);
    // Inside, on the shared edge (ties go above), and outside.
    const PathTrap* t0 = FindTrapezoid(m.path, PathTestPt(1100, 1500));
    const PathTrap* t1 = FindTrapezoid(m.path, PathTestPt(1100, 2500));
    ASSERT_TRUE(t0);
    ASSERT_TRUE(t1);
    EXPECT_NE(t0, t1);
    EXPECT_EQ(FindTrapezoid(m.path, PathTestPt(1100, 2000)), t1);
    // On the arm's right wall: the empty right side is tried first, then
    // the arm.
    EXPECT_EQ(FindTrapezoid(m.path, PathTestPt(1200, 1500)), t0);
    EXPECT_EQ(FindTrapezoid(m.path, PathTestPt(1500, 1500)), nullptr);

    // 30 units out is snapped onto the edge, 60 is not found.
    PathPoint located;
    EXPECT_EQ(PathLocatePoint(m.path, PathTestPt(1230, 1500), &located), t0);
    // Sides are measured from corners moved 0.01 inwards.
    EXPECT_NEAR(located.x, 1200, 0.02);
    EXPECT_FLOAT_EQ(located.y, 1500);
    EXPECT_EQ(PathLocatePoint(m.path, PathTestPt(1260, 1500), &located), nullptr);
    EXPECT_EQ(located.trap, nullptr);
    // Below the bottom edge: snapped to it.
    EXPECT_EQ(PathLocatePoint(m.path, PathTestPt(1100, 980), &located), t0);
    EXPECT_FLOAT_EQ(located.y, 1000);
    // A map index past the maps finds nothing.
    EXPECT_EQ(FindTrapezoid(m.path, PathTestPt(1100, 1500, 3)), nullptr);
    EXPECT_EQ(FindBufferTrapezoid(m.path, PathTestPt(1100, 1500, 3)), nullptr);
}

} // namespace

namespace {

struct PathTestRun
{
    PathPoint points[32];
    unsigned count = 0;
};

PathTestRun PathTestFind(PathState* path, PathPoint from, PathPoint to, float limit = 100000,
                         unsigned maxCount = 32)
{
    PathTestRun run;
    PathQueryFind(path, from, to, limit, maxCount, &run.count, run.points);
    return run;
}

PathTestRun PathTestWalk(PathState* path, PathPoint from, float dx, float dy, float dist,
                         unsigned mode)
{
    PathTestRun run;
    const float len = std::sqrt(dx * dx + dy * dy);
    const float dir[2] = {dx / len, dy / len};
    PathQueryDir(path, from, dir, dist, mode, 32, &run.count, run.points);
    return run;
}

float PathTestLength(const PathPoint& from, const PathTestRun& run)
{
    float len = 0, x = from.x, y = from.y;
    for (unsigned i = 0; i < run.count; ++i) {
        len += std::hypot(run.points[i].x - x, run.points[i].y - y);
        x = run.points[i].x;
        y = run.points[i].y;
    }
    return len;
}

} // namespace

TEST(PathSearchTest, RoomCorridorAndCorner)
{
    PathTestMap room(PathTestRoom());
    ASSERT_TRUE(room.path);
    PathTestRun run = PathTestFind(room.path, PathTestPt(1200, 1200), PathTestPt(1800, 1700));
    ASSERT_EQ(run.count, 1u);
    EXPECT_FLOAT_EQ(run.points[0].x, 1800);
    // A goal 20 units outside is moved onto the edge.
    run = PathTestFind(room.path, PathTestPt(1200, 1200), PathTestPt(1800, 2020));
    ASSERT_EQ(run.count, 1u);
    EXPECT_FLOAT_EQ(run.points[0].y, 2000);
    // No trapezoid near the start: nothing.
    run = PathTestFind(room.path, PathTestPt(500, 500), PathTestPt(1800, 1700));
    EXPECT_EQ(run.count, 0u);

    PathTestMap corridor(PathTestCorridor());
    ASSERT_TRUE(corridor.path);
    // Straight along the arm: the goal alone.
    run = PathTestFind(corridor.path, PathTestPt(1100, 1100), PathTestPt(1100, 2700));
    ASSERT_EQ(run.count, 1u);
    EXPECT_FLOAT_EQ(run.points[0].y, 2700);
    // Around the corner: the corner, then the goal.
    run = PathTestFind(corridor.path, PathTestPt(1100, 1200), PathTestPt(2800, 2900));
    ASSERT_EQ(run.count, 2u);
    EXPECT_NEAR(run.points[0].x, 1200, 0.01);
    EXPECT_NEAR(run.points[0].y, 2800, 0.01);
    EXPECT_FLOAT_EQ(run.points[1].x, 2800);
    // maxCount 1 keeps the first point only.
    run = PathTestFind(corridor.path, PathTestPt(1100, 1200), PathTestPt(2800, 2900), 100000, 1);
    ASSERT_EQ(run.count, 1u);
    EXPECT_NEAR(run.points[0].y, 2800, 0.01);

    // Against the shortest path over the one reflex corner: never shorter,
    // and within a small margin.
    uint32_t seed = 12345;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 40; ++i) {
        const PathPoint a = PathTestPt(rnd(1010, 1190), rnd(1010, 2790));
        const PathPoint b = PathTestPt(rnd(1210, 2990), rnd(2810, 2990));
        run = PathTestFind(corridor.path, a, b);
        ASSERT_GE(run.count, 1u);
        // The straight segment stays inside when it passes left of the corner.
        const float t = (2800 - a.y) / (b.y - a.y);
        const bool straight = a.x + t * (b.x - a.x) <= 1200;
        const float oracle =
            straight ? std::hypot(b.x - a.x, b.y - a.y)
                     : std::hypot(1200 - a.x, 2800 - a.y) + std::hypot(b.x - 1200, b.y - 2800);
        const float len = PathTestLength(a, run);
        EXPECT_GE(len, oracle - 0.05f) << i;
        EXPECT_LE(len, oracle + 1.0f) << i;
    }
}

TEST(PathSearchTest, PortalsLimitsAndDisabledMaps)
{
    PathTestMap m(PathTestBridge());
    ASSERT_TRUE(m.path);
    PathTestRun run = PathTestFind(m.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500));
    ASSERT_EQ(run.count, 3u);
    EXPECT_FLOAT_EQ(run.points[0].x, 2000);
    EXPECT_EQ(run.points[0].map, 1u);
    EXPECT_FLOAT_EQ(run.points[1].x, 3000);
    EXPECT_EQ(run.points[1].map, 0u);
    EXPECT_FLOAT_EQ(run.points[2].x, 3500);

    // Beyond the limit and the goal outside the nearest trapezoid: a
    // straight walk of the limit's length towards the goal.
    run = PathTestFind(m.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500), 800);
    ASSERT_GE(run.count, 1u);
    EXPECT_NEAR(run.points[run.count - 1].x, 2300, 0.5);
    EXPECT_EQ(run.points[run.count - 1].map, 1u);
    // Beyond the limit with the goal inside the nearest trapezoid reached.
    run = PathTestFind(m.path, PathTestPt(1500, 1500), PathTestPt(2900, 1500), 1000);
    ASSERT_GE(run.count, 1u);
    EXPECT_FLOAT_EQ(run.points[run.count - 1].x, 2900);

    // A disabled map index is a wall for search and walk alike.
    PathDisableMap(m.path, 1);
    run = PathTestFind(m.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500));
    ASSERT_EQ(run.count, 1u);
    EXPECT_NEAR(run.points[0].x, 2000, 0.01);
    EXPECT_EQ(run.points[0].map, 0u);
    PathEnableMap(m.path, 1);
    EXPECT_EQ(PathTestFind(m.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500)).count, 3u);

    // A closed portal stops the search (the walk does not read flags).
    PathTestMap closed(PathTestBridge(PATH_PORTAL_CLOSED));
    ASSERT_TRUE(closed.path);
    run = PathTestFind(closed.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500), 1200);
    ASSERT_GE(run.count, 1u);
    EXPECT_NEAR(run.points[run.count - 1].x, 2700, 0.5);

    // A portal without a partner is a wall.
    MapFilePathDesc lonely = PathTestBridge();
    lonely.maps[1].portals[0].pairId = 77;
    PathTestMap single(lonely);
    ASSERT_TRUE(single.path);
    run = PathTestFind(single.path, PathTestPt(1500, 1500), PathTestPt(3500, 1500));
    ASSERT_EQ(run.count, 1u);
    EXPECT_NEAR(run.points[0].x, 2000, 0.01);
}

TEST(PathDirTest, LegsSlidesAndStops)
{
    PathTestMap room(PathTestRoom());
    ASSERT_TRUE(room.path);
    PathSetMapInfo(room.path, std::array<float, 4>{0, 0, 6144, 6144}.data(), 1);
    // Due east becomes a direction with dy 0.001.
    PathTestRun run = PathTestWalk(room.path, PathTestPt(1500, 1500), 1, 0, 100, 1);
    ASSERT_EQ(run.count, 1u);
    EXPECT_NEAR(run.points[0].x, 1600, 0.01);
    EXPECT_GT(run.points[0].y, 1500);
    // Single leg into the wall stops at the hit.
    run = PathTestWalk(room.path, PathTestPt(1500, 1500), 1, 0.5f, 5000, 1);
    ASSERT_EQ(run.count, 1u);
    EXPECT_NEAR(run.points[0].x, 2000, 0.01);
    EXPECT_NEAR(run.points[0].y, 1750, 0.01);
    // Nearly head-on into the top wall: slides along it to the corner and
    // stops there, where both walls face the walk.
    run = PathTestWalk(room.path, PathTestPt(1500, 1500), 0.0005f, 1, 5000, 0);
    ASSERT_EQ(run.count, 2u);
    EXPECT_NEAR(run.points[0].y, 2000, 0.01);
    EXPECT_NEAR(run.points[0].x, 1500.5, 0.1);
    EXPECT_NEAR(run.points[1].x, 2000, 0.01);
    EXPECT_NEAR(run.points[1].y, 2000, 0.01);
    // Head-on into the corner: the hit point, and the rest is not walked.
    run = PathTestWalk(room.path, PathTestPt(1500, 1500), 1, 1, 5000, 0);
    ASSERT_GE(run.count, 1u);
    EXPECT_NEAR(run.points[run.count - 1].x, 2000, 0.5);
    EXPECT_NEAR(run.points[run.count - 1].y, 2000, 0.5);
    EXPECT_LT(PathTestLength(PathTestPt(1500, 1500), run), 710);

    PathTestMap corridor(PathTestCorridor());
    ASSERT_TRUE(corridor.path);
    PathSetMapInfo(corridor.path, std::array<float, 4>{0, 0, 6144, 6144}.data(), 1);
    run = PathTestWalk(corridor.path, PathTestPt(1100, 1500), 0.6f, 0.8f, 3000, 0);
    ASSERT_GE(run.count, 3u);
    EXPECT_NEAR(run.points[0].x, 1200, 0.01);
    EXPECT_NEAR(run.points[0].y, 1633.3, 0.5);
    const PathPoint& last = run.points[run.count - 1];
    EXPECT_NEAR(last.y, 3000, 0.01);
    EXPECT_NEAR(PathTestLength(PathTestPt(1100, 1500), run), 3000, 2);

    // Across the bridge onto map index 1: the crossing point carries it.
    PathTestMap bridge(PathTestBridge());
    ASSERT_TRUE(bridge.path);
    PathSetMapInfo(bridge.path, std::array<float, 4>{0, 0, 6144, 6144}.data(), 1);
    run = PathTestWalk(bridge.path, PathTestPt(1500, 1500), 1, 0, 1000, 1);
    ASSERT_EQ(run.count, 2u);
    EXPECT_NEAR(run.points[0].x, 2000, 0.01);
    EXPECT_EQ(run.points[0].map, 1u);
    EXPECT_NEAR(run.points[1].x, 2500, 0.01);
    EXPECT_EQ(run.points[1].map, 1u);

    // An end beyond 1,024 units outside the map rectangle is not written.
    PathSetMapInfo(room.path, std::array<float, 4>{3000, 3000, 6144, 6144}.data(), 1);
    run = PathTestWalk(room.path, PathTestPt(1500, 1500), 1, 0, 100, 1);
    EXPECT_EQ(run.count, 0u);
}

TEST(PathApiTest, WalkableTrapezoidsAndObstacles)
{
    MapFilePathDesc d = PathTestRoom();
    d.obstacles = {{1500, 1500, 50}, {5900, 5900, 300}};
    PathTestMap m(d);
    ASSERT_TRUE(m.path);
    const float* rect = d.rect;
    EXPECT_TRUE(PathIsPointInMap(m.path, rect, PathTestPt(1200, 1200)));
    // Inside an obstacle.
    EXPECT_FALSE(PathIsPointInMap(m.path, rect, PathTestPt(1520, 1510)));
    // 10 units outside: would be moved, yet a trapezoid is found.
    EXPECT_FALSE(PathIsPointInMap(m.path, rect, PathTestPt(2010, 1500)));
    EXPECT_TRUE(PathQueryTrapezoid(m.path, PathTestPt(2010, 1500)));
    EXPECT_FALSE(PathQueryTrapezoid(m.path, PathTestPt(2100, 1500)));

    float centre[2], radius;
    const float bounds[4] = {0, 0, 6144, 6144};
    // Towards the obstacle: hit where the circles touch.
    float start[2] = {1000, 1500}, move[2] = {1000, 0};
    float t = PathTestMove(m.path, rect, start, move, 10, bounds, centre, &radius);
    EXPECT_NEAR(t, (500.0f - 60.0f) / 1000.0f, 1e-4);
    EXPECT_FLOAT_EQ(centre[0], 1500);
    EXPECT_FLOAT_EQ(radius, 50);
    // Moving away never hits.
    float away[2] = {-1000, 0};
    EXPECT_EQ(PathTestMove(m.path, rect, start, away, 10, bounds, centre, &radius), INFINITY);
    // Passing at exactly the combined radius does not hit.
    float graze[2] = {1000, 1440};
    EXPECT_EQ(PathTestMove(m.path, rect, graze, move, 10, bounds, centre, &radius), INFINITY);
    // Starting inside gives 0 and that obstacle.
    float inside[2] = {1480, 1500};
    EXPECT_EQ(PathTestMove(m.path, rect, inside, move, 10, bounds, centre, &radius), 0.0f);
    EXPECT_FLOAT_EQ(centre[1], 1500);
    // The corner obstacle lies only in the cells inside the map.
    EXPECT_TRUE(PathIsPointInMap(m.path, rect, PathTestPt(1200, 1200)));
    float cornerStart[2] = {5000, 5900}, east[2] = {2000, 0};
    t = PathTestMove(m.path, rect, cornerStart, east, 0, bounds, centre, &radius);
    EXPECT_NEAR(t, 600.0f / 2000.0f, 1e-4);
}

TEST(PathApiTest, TileMapClipsHugeTrapezoids)
{
    MapFilePathDesc d = PathTestRoom();
    d.rect[0] = d.rect[1] = 0;
    d.rect[2] = d.rect[3] = 960;
    // Far beyond the tile map on three sides: every write is clipped to it.
    d.maps[0].rects = {{-3.0e38f, -3.0e38f, 3.0e38f, 192}};
    PathTestMap m(d);
    ASSERT_TRUE(m.path);
    unsigned dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(m.path, dims, &tiles);
    ASSERT_EQ(tiles.Count(), 100u);
    for (unsigned row = 0; row < 10; ++row)
        for (unsigned col = 0; col < 10; ++col)
            EXPECT_EQ(tiles[row * 10 + col], row >= 8 ? 0 : 1) << row << " " << col;
}

TEST(PathApiTest, TileMapMarksTheGround)
{
    MapFilePathDesc d = PathTestRoom();
    d.rect[0] = d.rect[1] = 0;
    d.rect[2] = d.rect[3] = 960; // 10 x 10 tiles
    d.maps[0].rects = {{96, 96, 288, 192}, {500, 700, 520, 900}};
    PathTestMap m(d);
    ASSERT_TRUE(m.path);
    unsigned dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(m.path, dims, &tiles);
    ASSERT_EQ(dims[0], 10u);
    ASSERT_EQ(dims[1], 10u);
    unsigned cleared = 0;
    for (unsigned i = 0; i < tiles.Count(); ++i)
        cleared += tiles[i] == 0;
    // Rows count from the top (y 960): y 96..192 is rows 8 and 9 (touching
    // its edges), x 96..288 columns 1 to 3.
    EXPECT_EQ(tiles[8 * 10 + 1], 0);
    EXPECT_EQ(tiles[8 * 10 + 2], 0);
    EXPECT_EQ(tiles[8 * 10 + 0], 1);
    EXPECT_EQ(tiles[5 * 10 + 5], 1);
    // The thin strip: column 5, rows 0 to 2.
    EXPECT_EQ(tiles[1 * 10 + 5], 0);
    EXPECT_GT(cleared, 6u);
    EXPECT_LT(cleared, 16u);
}

TEST(PathSearchTest, RandomPairsStayOnTheGround)
{
    // Rows of bricks shifted by half a brick on every other row: a jagged
    // outline whose notches the paths must go round.
    MapFilePathDesc d;
    d.maps.resize(1);
    for (unsigned row = 0; row < 12; ++row)
        for (unsigned col = 0; col < 12; ++col) {
            const float x = 1000 + (row % 2 ? 50.0f : 0.0f) + col * 100.0f, y = 1000 + row * 100.0f;
            d.maps[0].rects.push_back({x, y, x + 100, y + 100});
        }
    PathTestMap m(d);
    ASSERT_TRUE(m.path);
    uint32_t seed = 99;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        const PathPoint a = PathTestPt(rnd(1060, 2190), rnd(1001, 2199));
        const PathPoint b = PathTestPt(rnd(1060, 2190), rnd(1001, 2199));
        PathTestRun run = PathTestFind(m.path, a, b);
        ASSERT_GE(run.count, 1u) << i;
        EXPECT_FLOAT_EQ(run.points[run.count - 1].x, b.x) << i;
        EXPECT_FLOAT_EQ(run.points[run.count - 1].y, b.y) << i;
        EXPECT_GE(PathTestLength(a, run), std::hypot(b.x - a.x, b.y - a.y) - 0.01f) << i;
        // Every segment runs over walkable ground (or along its edges).
        PathPoint from = a;
        for (unsigned k = 0; k < run.count; ++k) {
            for (int s = 1; s < 20; ++s) {
                const PathPoint p = PathTestPt(from.x + (run.points[k].x - from.x) * s / 20,
                                               from.y + (run.points[k].y - from.y) * s / 20);
                PathPoint located;
                ASSERT_TRUE(PathLocatePoint(m.path, p, &located)) << i;
                EXPECT_LT(std::hypot(located.x - p.x, located.y - p.y), 0.5f) << i << " " << k;
            }
            from = run.points[k];
        }

        // Sliding walks from the same start: never longer than asked, and
        // every point on the ground.
        const float angle = rnd(0, 6.2831853f);
        PathTestRun walk = PathTestWalk(m.path, a, std::cos(angle), std::sin(angle), 700, 0);
        ASSERT_GE(walk.count, 1u) << i;
        EXPECT_LE(PathTestLength(a, walk), 700.5f) << i;
        for (unsigned k = 0; k < walk.count; ++k) {
            PathPoint located;
            ASSERT_TRUE(PathLocatePoint(m.path, walk.points[k], &located)) << i;
            EXPECT_LT(std::hypot(located.x - walk.points[k].x, located.y - walk.points[k].y), 0.5f)
                << i << " " << k;
        }
    }
}
