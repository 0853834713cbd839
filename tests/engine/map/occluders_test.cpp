// Occluders: import, the query range, the order of results and deep trees.
#include "engine/map/occluders/occluders.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A unit quad around a centre.
MapFileOccluder Quad(uint32_t id, float x, float y, float z)
{
    return {id, {x - 1, y, z - 1, x + 1, y, z - 1, x + 1, y, z + 1, x - 1, y, z + 1}};
}

COccluders* OccImport(const MapBytes& bytes)
{
    return OccludersImport(unsigned(bytes.size()), bytes.data());
}

std::vector<float> QueryCentresX(COccluders* occluders, const GrVec3& eye)
{
    TArray<GrVec3> points;
    unsigned count = 99;
    OccludersQuery(occluders, eye, &points, &count);
    EXPECT_EQ(points.Count(), count * 4);
    std::vector<float> xs;
    for (unsigned i = 0; i < count; ++i)
        xs.push_back((points[4 * i].x + points[4 * i + 1].x) / 2);
    return xs;
}

} // namespace

TEST(Occluders, ImportChecksThePayload)
{
    COccluders* empty = OccImport(MapFileOccludersPayload({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(QueryCentresX(empty, {0, 0, 0}).empty());
    OccludersDestroy(empty);

    MapBytes good = MapFileOccludersPayload({Quad(1, 0, 0, 0)});
    MapBytes badVersion = good;
    badVersion[4] = 2;
    EXPECT_FALSE(OccImport(badVersion));
    EXPECT_FALSE(OccImport(MapBytes(good.begin(), good.end() - 1))); // no end tag
    EXPECT_FALSE(OccImport(MapBytes(good.begin(), good.end() - 2))); // short record

    // A record that is not a quad is skipped; the others stay.
    MapFileOccluder triangle = {2, {0, 0, 0, 1, 0, 0, 0, 1, 0}};
    COccluders* mixed =
        OccImport(MapFileOccludersPayload({Quad(1, 5, 0, 0), triangle, Quad(3, 7, 0, 0)}));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(QueryCentresX(mixed, {0, 0, 0}), (std::vector<float>{5, 7}));
    OccludersDestroy(mixed);
    OccludersDestroy(nullptr);
}

TEST(Occluders, RangeBoundaryAndStableOrder)
{
    COccluders* occluders = OccImport(MapFileOccludersPayload(
        {Quad(1, 20000, 0, 0), Quad(2, 20000.01f, 5, 0), Quad(3, -100, 0, 0), Quad(4, 300, 0, 0),
         Quad(5, 19000, 0, 0), Quad(6, -30000, 0, 0)}));
    ASSERT_TRUE(occluders);
    // The centre of occluder 2 lies just past the range (x 20000.01, y 5).
    std::vector<float> first = QueryCentresX(occluders, {0, 0, 0});
    EXPECT_EQ(first.size(), 4u);
    EXPECT_NE(std::find(first.begin(), first.end(), 20000.0f), first.end());
    EXPECT_EQ(std::find(first.begin(), first.end(), -30000.0f), first.end());
    EXPECT_EQ(QueryCentresX(occluders, {0, 0, 0}), first);
    // Adding one rebuilds the tree on the next query.
    Occluder extra = {};
    extra.centre = {10, 0, 0};
    OccludersAdd(occluders, extra);
    EXPECT_EQ(QueryCentresX(occluders, {0, 0, 0}).size(), 5u);
    OccludersDestroy(occluders);
}

TEST(Occluders, AFarRowMakesADeepTreeWithoutRecursion)
{
    // Each new occluder is nearer to the last one than to the first: every
    // insertion goes one level deeper.
    COccluders* occluders = OccludersCreate();
    const unsigned count = 20000;
    for (unsigned i = 0; i < count; ++i) {
        Occluder o = {};
        o.id = i;
        o.centre = {float(i) * 2, 0, 0};
        for (GrVec3& p : o.points)
            p = o.centre;
        OccludersAdd(occluders, o);
    }
    TArray<GrVec3> points;
    unsigned found = 0;
    OccludersQuery(occluders, {0, 0, 0}, &points, &found);
    EXPECT_EQ(found, 10001u); // centres 0 to 20,000
    EXPECT_GT(occluders->nodes.Count(), count / 4);
    OccludersDestroy(occluders);
}
