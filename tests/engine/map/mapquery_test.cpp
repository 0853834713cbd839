// The map facade's path queries on a Bloated map with path maps, loaded
// from the archive through MapCreate.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "tools/mapfile/mappath.h"

#include <cmath>

namespace {

const uint32_t MAPQUERY_TEST_ID = 0x24680;

// Room A (-2000..-1000) and room B (1000..2000), both -500..500 in y, on
// the ground; a bridge (-1000..1000, -100..100) on map index 1 joins them
// through side portals. One obstacle stands in room B.
MapFilePathDesc MapQueryTestPaths()
{
    MapFilePathDesc d;
    d.rect[0] = d.rect[1] = -3072;
    d.rect[2] = d.rect[3] = 3072;
    d.maps.resize(2);
    d.maps[0].rects = {{-2000, -500, -1000, 500}, {1000, -500, 2000, 500}};
    d.maps[0].portals = {{{0}, true, 1, 1, 0}, {{1}, false, 1, 2, 0}};
    d.maps[1].rects = {{-1000, -100, 1000, 100}};
    d.maps[1].portals = {{{0}, false, 0, 1, 0}, {{0}, true, 0, 2, 0}};
    d.maps[1].prop = 3;
    d.obstacles = {{1500, 300, 60}};
    d.starts = {-1500, 0};
    return d;
}

class MapQueryTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(MAPQUERY_TEST_ID));
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFilePathPayload(MapQueryTestPaths()));
        Put(MAPQUERY_TEST_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(MAPQUERY_TEST_ID).c_str(), 0, nullptr, nullptr));
    }
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }
    void Frame()
    {
        const float eye[3] = {0, -1000, -1000}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
        float direction[3];
        MapUpdate(0.016f, eye, target, up, direction);
    }
};

PathPoint MapQueryTestPt(float x, float y, uint32_t map = 0)
{
    return PathPoint{x, y, map, nullptr};
}

} // namespace

TEST_F(MapQueryTest, ACharacterWalksAcrossTheBridge)
{
    ASSERT_TRUE(MapGetCurrent()->path);
    EXPECT_TRUE(MapIsPathInSync());
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[0], -3072);

    // The straight walk arrives: its last point becomes the goal.
    PathPoint pos = MapQueryTestPt(-1500, 0);
    const PathPoint goal = MapQueryTestPt(1500, 0);
    PathPoint points[16];
    unsigned count = 0;
    MapFindPath(pos, goal, 10000, 16, &count, points);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(points[0].map, 1u);
    EXPECT_EQ(points[1].map, 0u);
    EXPECT_EQ(points[2].x, 1500);
    EXPECT_EQ(points[2].y, 0);

    // A scripted character follows the points in steps of 50 units, one
    // frame a step, and stays on walkable ground.
    for (unsigned i = 0; i < count; ++i) {
        while (std::hypot(points[i].x - pos.x, points[i].y - pos.y) > 0.01f) {
            const float dx = points[i].x - pos.x, dy = points[i].y - pos.y;
            const float len = std::hypot(dx, dy);
            const float step = std::fmin(50.0f, len);
            pos.x += dx / len * step;
            pos.y += dy / len * step;
            EXPECT_TRUE(MapFindTrapezoid(pos)) << pos.x << "," << pos.y;
            Frame();
        }
        pos = points[i];
    }
    EXPECT_EQ(pos.map, 0u);
    EXPECT_TRUE(MapIsWalkable(pos));

    // A point in the obstacle is not walkable, and a move towards it stops
    // where the circles touch.
    EXPECT_FALSE(MapIsWalkable(MapQueryTestPt(1500, 300)));
    float centre[2], radius;
    const float start[2] = {1100, 300}, move[2] = {800, 0};
    const float t = MapTestMove(start, move, 20, rect, centre, &radius);
    EXPECT_NEAR(t, (400.0f - 80.0f) / 800.0f, 1e-4);
}

TEST_F(MapQueryTest, DistancesAndShortcuts)
{
    const PathPoint a = MapQueryTestPt(-1500, 300), b = MapQueryTestPt(1500, -300);
    const float ab = MapQueryPathDistance(a, b, 10000, false);
    EXPECT_EQ(ab, MapQueryPathDistance(b, a, 10000, false));
    EXPECT_GE(ab, std::hypot(3000.0f, 600.0f));
    EXPECT_LT(ab, 10000);
    // The same y, different x.
    const PathPoint c = MapQueryTestPt(-1800, 0), d = MapQueryTestPt(1800, 0);
    EXPECT_EQ(MapQueryPathDistance(c, d, 10000, false), MapQueryPathDistance(d, c, 10000, false));
    // Too far for the limit: farther than asked.
    EXPECT_EQ(MapQueryPathDistance(c, d, 1000, false), 1001);
    // Close points are measured straight, without a search.
    EXPECT_NEAR(
        MapQueryPathDistance(MapQueryTestPt(5000, 5000), MapQueryTestPt(5000.9f, 5000), 100, false),
        0.9f, 1e-3);
    // Unreachable (outside every path map): limit + 1.
    EXPECT_EQ(MapQueryPathDistance(MapQueryTestPt(2800, 2800), c, 500, false), 501);

    PathPoint points[4];
    unsigned count = 0;
    MapFindPath(a, a, 1000, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, a.x);

    // A walk of the direction's length from the start.
    const float dir[2] = {300, 0};
    MapQueryPathDir(MapQueryTestPt(-1800, 0), dir, 1, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(points[0].x, -1499.5f, 0.01f);
    const float none[2] = {0, 0};
    MapQueryPathDir(a, none, 1, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].y, a.y);

    const float p[3] = {1, 2, 3};
    float fraction = 0;
    EXPECT_EQ(MapQueryLineOfSight(p, p, 0x10, &fraction, 0), 0u);
}

TEST_F(MapQueryTest, ABadPathChunkFailsTheLoad)
{
    MapDestroy();
    MapBytes paths = MapFilePathPayload(MapQueryTestPaths());
    paths[37] ^= 0xFF; // the length of the first map's header record
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 9216, 3072, 3, Name(MAPQUERY_TEST_ID + 1));
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, paths);
    Put(MAPQUERY_TEST_ID + 1, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(MAPQUERY_TEST_ID + 1).c_str(), 0, nullptr, nullptr));
    // Nothing else to bloat from: the default map, with its empty path state.
    EXPECT_EQ(MapGetCurrent()->params.x1 - MapGetCurrent()->params.x0, 6144);
    EXPECT_GE(LogCount(u"bad path chunk"), 1u);
    ASSERT_TRUE(MapGetCurrent()->path);
    PathPoint points[4];
    unsigned count = 5;
    MapFindPath(MapQueryTestPt(0, 0), MapQueryTestPt(100, 0), 1000, 4, &count, points);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(MapIsWalkable(MapQueryTestPt(0, 0)));
}
