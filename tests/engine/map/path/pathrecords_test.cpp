// Records of built map indexes: portal runs and splits, and the chunk the
// run-time import reads back and searches.
#include "engine/map/path/pathint.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/services/mstag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using PathRecSeg = IPath::IBuild::Segment;

PathRecSeg PathRecMakeSeg(double x0, double y0, double x1, double y1, uint16_t portal)
{
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, 0, portal};
}

const uint16_t PATH_REC_NONE = IPath::IBuild::NO_PORTAL;

// A 200 x 100 room of map index 0 cut in two by a portal wall at x = 100.
std::vector<PathRecSeg> PathRecRoom(bool withPortal)
{
    std::vector<PathRecSeg> segs = {PathRecMakeSeg(0, 0, 200, 0, PATH_REC_NONE),
                                    PathRecMakeSeg(200, 0, 200, 100, PATH_REC_NONE),
                                    PathRecMakeSeg(200, 100, 0, 100, PATH_REC_NONE),
                                    PathRecMakeSeg(0, 100, 0, 0, PATH_REC_NONE)};
    if (withPortal)
        segs.push_back(PathRecMakeSeg(100, 0, 100, 100, 0));
    return segs;
}

// The whole chunk around the map records: header, start points, maps,
// props, an empty obstacle grid, checksum and end.
std::vector<uint8_t> PathRecChunk(const TArray<uint8_t>& maps, unsigned mapCount)
{
    TArray<uint8_t> out;
    MsPutU32(&out, PATH_SIGNATURE);
    MsPutU32(&out, PATH_TYPE);
    MsPutU32(&out, 1);
    unsigned pos;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_STARTS, 2, &pos, &out);
    MsPutU16(&out, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_MAPS, 4 + maps.Count(), &pos, &out);
    MsPutU32(&out, mapCount);
    for (unsigned i = 0; i < maps.Count(); ++i)
        MsPutU8(&out, maps.Ptr()[i]);
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_PROPS, 2, &pos, &out);
    MsPutU16(&out, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_OBSTACLES, 6, &pos, &out);
    for (int i = 0; i < 3; ++i)
        MsPutU16(&out, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_CHECKSUM, 5, &pos, &out);
    MsPutU32(&out, 0);
    MsPutU8(&out, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_TAG_END, 0, &pos, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

struct PathRecState
{
    PathState* path;
    explicit PathRecState(PathState* p) : path(p) {}
    ~PathRecState()
    {
        if (path)
            PathDestroy(path);
    }
};

PathPoint PathRecPt(float x, float y)
{
    return PathPoint{x, y, 0, nullptr};
}

} // namespace

TEST(PathRecordsTest, OneWayPortalInsideOneMapIndexReadsBackAndSearches)
{
    const std::vector<PathRecSeg> segs = PathRecRoom(true);
    const IPath::IBuild::Seed seeds[] = {{50, 50}, {150, 50}};
    const IPath::IBuild::PortalInput portal{0, 0, 7, 1};
    IPath::IBuild::PortalTable table;
    TArray<uint8_t> maps;
    ASSERT_TRUE(
        PathBuildMap(0, segs.data(), unsigned(segs.size()), seeds, 2, &portal, 1, &table, &maps));

    const std::vector<uint8_t> chunk = PathRecChunk(maps, 1);
    PathRecState state(PathImport(chunk.data(), unsigned(chunk.size()), nullptr));
    PathState* path = state.path;
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(PathGetMapCount(path), 1u);
    const PathMap* m = PathGetMap(path, 0);
    ASSERT_NE(m, nullptr);

    const PathTrap* left = FindTrapezoid(path, PathRecPt(50, 50));
    const PathTrap* right = FindTrapezoid(path, PathRecPt(150, 50));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(left, right);
    // The left room keeps the portal record and its flags; the right room's
    // side is the appended copy, closed because the portal is one-way.
    ASSERT_NE(left->portalRight, PATH_PORTAL_NONE);
    ASSERT_NE(right->portalLeft, PATH_PORTAL_NONE);
    EXPECT_EQ(left->portalRight, 0);
    EXPECT_EQ(right->portalLeft, 1);
    EXPECT_EQ(PathTrapPortal(path, 0, 0)->flags, 1);
    EXPECT_EQ(PathTrapPortal(path, 0, 1)->flags, 4);
    // The run spans the whole wall (zero-height pieces on a portal side stay).
    const PathPortal* run = PathTrapPortal(path, 0, 0);
    ASSERT_GE(run->trapCount, 1u);
    EXPECT_FLOAT_EQ(run->traps[0]->topY, 100);
    EXPECT_FLOAT_EQ(run->traps[run->trapCount - 1]->bottomY, 0);
    EXPECT_FLOAT_EQ(left->topY, 100);
    EXPECT_FLOAT_EQ(left->bottomY, 0);
    EXPECT_FLOAT_EQ(left->topLeftX, 0);
    EXPECT_FLOAT_EQ(left->topRightX, 100);

    // A search inside one room answers with a straight run.
    PathPoint points[16];
    unsigned count = 0;
    PathQueryFind(path, PathRecPt(20, 20), PathRecPt(80, 80), 1000, 16, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(points[count - 1].x, 80);
    EXPECT_FLOAT_EQ(points[count - 1].y, 80);
}

TEST(PathRecordsTest, BuildsAreByteIdentical)
{
    const std::vector<PathRecSeg> segs = PathRecRoom(true);
    const IPath::IBuild::Seed seeds[] = {{50, 50}, {150, 50}};
    const IPath::IBuild::PortalInput portal{0, 0, 7, 3};
    TArray<uint8_t> a, b;
    IPath::IBuild::PortalTable ta, tb;
    ASSERT_TRUE(PathBuildMap(0, segs.data(), unsigned(segs.size()), seeds, 2, &portal, 1, &ta, &a));
    ASSERT_TRUE(PathBuildMap(0, segs.data(), unsigned(segs.size()), seeds, 2, &portal, 1, &tb, &b));
    ASSERT_EQ(a.Count(), b.Count());
    EXPECT_EQ(std::vector<uint8_t>(a.Ptr(), a.Term()), std::vector<uint8_t>(b.Ptr(), b.Term()));
}

TEST(PathRecordsTest, FailuresLogAndFail)
{
    // A seed outside the room leaves unbounded trapezoids.
    {
        const std::vector<PathRecSeg> segs = PathRecRoom(false);
        const IPath::IBuild::Seed seed{500, 500};
        TArray<uint8_t> out;
        EXPECT_FALSE(PathBuildMap(0, segs.data(), unsigned(segs.size()), &seed, 1, nullptr, 0,
                                  nullptr, &out));
    }
    // A portal to another map index with trapezoids on both sides.
    {
        const std::vector<PathRecSeg> segs = PathRecRoom(true);
        const IPath::IBuild::Seed seeds[] = {{50, 50}, {150, 50}};
        const IPath::IBuild::PortalInput portal{0, 1, 7, 0};
        IPath::IBuild::PortalTable table;
        TArray<uint8_t> out;
        EXPECT_FALSE(PathBuildMap(0, segs.data(), unsigned(segs.size()), seeds, 2, &portal, 1,
                                  &table, &out));
    }
}

TEST(PathRecordsTest, PortalSpanOfALowerMapIndexSplitsTheHigherOne)
{
    // Map index 0: a room whose right wall x = 100 is a portal from y 0 to 50.
    std::vector<PathRecSeg> ground = {
        PathRecMakeSeg(0, 0, 100, 0, PATH_REC_NONE), PathRecMakeSeg(100, 0, 100, 50, 0),
        PathRecMakeSeg(100, 50, 0, 50, PATH_REC_NONE), PathRecMakeSeg(0, 50, 0, 0, PATH_REC_NONE)};
    // Map index 1: a room whose left wall x = 100 is the same portal, y 0 to 100.
    std::vector<PathRecSeg> upper = {PathRecMakeSeg(100, 0, 200, 0, PATH_REC_NONE),
                                     PathRecMakeSeg(200, 0, 200, 100, PATH_REC_NONE),
                                     PathRecMakeSeg(200, 100, 100, 100, PATH_REC_NONE),
                                     PathRecMakeSeg(100, 100, 100, 0, 0)};
    const IPath::IBuild::Seed seed0{50, 25}, seed1{150, 50};
    const IPath::IBuild::PortalInput p0{0, 1, 3, 0}, p1{1, 0, 3, 0};
    IPath::IBuild::PortalTable table;
    TArray<uint8_t> maps;
    ASSERT_TRUE(PathBuildMap(0, ground.data(), 4, &seed0, 1, &p0, 1, &table, &maps));
    ASSERT_TRUE(PathBuildMap(1, upper.data(), 4, &seed1, 1, &p1, 1, &table, &maps));

    const std::vector<uint8_t> chunk = PathRecChunk(maps, 2);
    PathRecState state(PathImport(chunk.data(), unsigned(chunk.size()), nullptr));
    PathState* path = state.path;
    ASSERT_NE(path, nullptr);
    const PathPortal* portal = PathTrapPortal(path, 1, 0);
    ASSERT_NE(portal, nullptr);
    ASSERT_GE(portal->trapCount, 1u);
    // Only the lower half of map index 1's wall is listed in the run.
    EXPECT_FLOAT_EQ(portal->traps[0]->topY, 50);
    EXPECT_FLOAT_EQ(portal->traps[portal->trapCount - 1]->bottomY, 0);
    EXPECT_EQ(portal->pair, PathTrapPortal(path, 0, 0));
    PathPoint p = PathRecPt(150, 80);
    p.map = 1;
    const PathTrap* top = FindTrapezoid(path, p);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->portalLeft, PATH_PORTAL_NONE);
}
