// The map facade's altitude, intersection and surface queries on a Bloated
// map with a terrain and a path map of one prop layer, loaded through
// MapCreate.
#include "tests/engine/map/maptest.h"

#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>

namespace {

const uint32_t MAPGROUND_TEST_ID = 0x24690;

PathPoint MapGroundTestPt(float x, float y, uint32_t map = 0)
{
    return PathPoint{x, y, map, nullptr};
}

class MapGroundTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        MapFileTerrain terrain = MapFileTerrainHills(64, 64);
        terrain.tileValues = {0, 0x08, 0x7C};
        MapFilePathDesc paths;
        paths.rect[0] = paths.rect[1] = -3072;
        paths.rect[2] = paths.rect[3] = 3072;
        paths.maps.resize(2);
        paths.maps[0].rects = {{-2000, -500, 2000, 500}};
        paths.maps[1].rects = {{-1000, -100, 1000, 100}};
        paths.maps[1].prop = 3;
        paths.starts = {-1500, 0};
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, Name(MAPGROUND_TEST_ID));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileTerrainBloated(terrain));
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(paths));
        Put(MAPGROUND_TEST_ID, 1, file.Serialize());
        ASSERT_TRUE(MapCreate(Name(MAPGROUND_TEST_ID).c_str(), 0, nullptr, nullptr));
        ASSERT_TRUE(MapGetCurrent()->terrain);
        ASSERT_EQ(MapGetCurrent()->params.x0, -3072);
    }
    void TearDown() override
    {
        MapDestroy();
        MapTest::TearDown();
    }
    CTerrain* Terrain() { return MapGetCurrent()->terrain; }
};

} // namespace

TEST_F(MapGroundTest, AltitudeOnTheGroundInsideAndOutsideTheMap)
{
    float altitude = 1, want = 2;
    CVec3 normal, wantNormal;
    // On the map's edge: inside, no log line.
    ASSERT_TRUE(MapQueryAltitude(MapGroundTestPt(-3072, 100), 50, &altitude, &normal));
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {-3072, 100, 50}, &want, &wantNormal));
    EXPECT_EQ(altitude, want);
    EXPECT_EQ(normal.z, wantNormal.z);
    EXPECT_EQ(LogCount(u"invalid params"), 0u);
    EXPECT_EQ(MapGetAltitude(MapGroundTestPt(-3072, 100), 50), want);

    // Ten units beyond it: logged, and answered a unit inside.
    ASSERT_TRUE(MapQueryAltitude(MapGroundTestPt(-3082, 100), 0, &altitude, nullptr));
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {-3071, 100, 0}, &want));
    EXPECT_EQ(altitude, want);
    EXPECT_EQ(LogCount(u"MapQueryAltitude() invalid params point=(-3082.000000,100.000000,0) "
                       u"mapRect=(-3072.000000,-3072.000000,3072.000000,3072.000000)"),
              1u);
    ASSERT_TRUE(MapQueryAltitude(MapGroundTestPt(5000, -5000), 0, &altitude, nullptr));
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {3071, -3071, 0}, &want));
    EXPECT_EQ(altitude, want);
    // Not a number: no answer, no failure.
    EXPECT_FALSE(MapQueryAltitude(MapGroundTestPt(NAN, 0), 0, &altitude, nullptr));
    EXPECT_EQ(altitude, 0.0f);

    // The terrain's own query logs and answers 0 off the terrain.
    EXPECT_EQ(MapQueryTerrainAltitude(-9000, 0, 10), 0.0f);
    EXPECT_EQ(LogCount(u"MapQueryTerrainAltitude"), 1u);
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {123, 456, 10}, &want));
    EXPECT_EQ(MapQueryTerrainAltitude(123, 456, 10), want);
}

TEST_F(MapGroundTest, PropLayersAndUnknownPlanes)
{
    float ground;
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {0, 0, 20}, &ground));
    float altitude = 1;
    CVec3 normal = {};
    // Map index 1 is a prop's layer: with no prop loaded there is no layer
    // altitude, the normal is straight up.
    EXPECT_FALSE(MapQueryAltitude(MapGroundTestPt(0, 0, 1), 20, &altitude, &normal));
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_EQ(normal.x, 0.0f);
    MapGetGroundNormal(MapGroundTestPt(0, 0, 1), 200, &normal);
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_EQ(MapGetSurfaceType(MapGroundTestPt(0, 0, 1)), 0u);

    // An index naming no path map comes from outside: logged, and answered
    // as for the ground.
    ASSERT_TRUE(MapQueryAltitude(MapGroundTestPt(0, 0, 9), 20, &altitude, &normal));
    EXPECT_EQ(altitude, ground);
    EXPECT_GE(LogCount(u"PathGetProp"), 1u);
    CVec3 mean, want;
    MapGetGroundNormal(MapGroundTestPt(500, 700, 9), 300, &mean);
    TrnQueryMeanNormal(Terrain(), {500, 700, 300}, &want);
    EXPECT_EQ(mean.x, want.x);
    EXPECT_EQ(mean.y, want.y);
    EXPECT_LT(mean.z, -0.5f);
}

TEST_F(MapGroundTest, IntersectionsAndLines)
{
    // Straight down from high above: the terrain at the point below.
    const CVec3 start = {250, -650, -5000}, down = {0, 0, 1};
    CVec3 hit;
    uint32_t plane = 7;
    ASSERT_TRUE(MapQueryIntersect(start, down, &hit, &plane));
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(hit.x, start.x);
    float ground;
    ASSERT_TRUE(TrnQueryAltitude(Terrain(), {250, -650, 0}, &ground));
    EXPECT_NEAR(hit.z, ground, 3); // radius 1 against the point itself
    // Straight up: nothing.
    EXPECT_FALSE(MapQueryIntersect({250, -650, -5000}, {0, 0, -1}, &hit, &plane));
    EXPECT_EQ(hit.z, 0.0f);
    EXPECT_EQ(plane, 0u);
    // Beyond 25,000 units nothing is hit.
    EXPECT_FALSE(MapQueryIntersect({250, -650, -30000}, down, &hit, &plane));

    float range = 100000;
    ASSERT_TRUE(MapQueryTerrainIntersect({250, -650, -30000}, down, &range));
    EXPECT_NEAR(range, 30000 + ground, 3);
    range = 100000;
    EXPECT_FALSE(MapQueryTerrainIntersect({250, -650, -50000}, down, &range));
    EXPECT_EQ(range, 40000.0f);

    TArray<CVec3> line;
    ASSERT_TRUE(MapQueryTerrainLine({-1000, -1000}, {1000, 1200}, &line));
    EXPECT_GT(line.Count(), 20u);
    line.Truncate(0);
    EXPECT_FALSE(MapQueryTerrainLine({-9000, 0}, {-8000, 0}, &line));
    EXPECT_EQ(line.Count(), 2u);
}

TEST_F(MapGroundTest, SurfacesAndTerrainRectangles)
{
    // The nearest sample's tile value & 0x3C, 4 for none.
    CTerrain* t = Terrain();
    unsigned seen[3] = {};
    for (float y = -3000; y < 3000; y += 350)
        for (float x = -3000; x < 3000; x += 350) {
            TrnCoord s;
            ASSERT_TRUE(TrnQuerySample(t, x, y, &s));
            const unsigned tile = t->mapMgr.tileIds.Cell(s.x, s.y);
            ASSERT_LT(tile, 3u);
            ++seen[tile];
            const unsigned want[3] = {4, 8, 0x3C};
            EXPECT_EQ(MapGetSurfaceType(MapGroundTestPt(x, y)), want[tile]) << x << "," << y;
        }
    EXPECT_GT(seen[0] + seen[1] + seen[2], seen[0]);
    EXPECT_EQ(MapGetSurfaceType(MapGroundTestPt(-9000, 0)), 0u);

    TrnRect r;
    MapGetTerrainGridRect(&r);
    EXPECT_EQ(r.x1, 65u);
    EXPECT_EQ(r.y1, 65u);
    ASSERT_TRUE(MapQueryTerrainVertexRect({-3072 + 1000, 0, -3072 + 1000, 500}, 1, &r));
    EXPECT_EQ(r.x0, 10u);
    EXPECT_EQ(r.x1, 11u);
    float size[2];
    MapGetElementSize(1, size);
    EXPECT_EQ(size[0], 96.0f);
    MapGetElementSize(0, size);
    EXPECT_EQ(size[1], 3072.0f);
}
