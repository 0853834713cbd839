// Path build inputs: start point seeds, segments and portal records from
// collision points, and the driver over all map indexes.
#include "engine/map/path/pathinputs.h"
#include "engine/map/path/pathint.h"
#include "base/rtl/rtlcrc.h"
#include "engine/map/services/mstag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

PropCollisionPoint PathInPoint(float x, float y, uint8_t layer = 0, uint8_t flags = 0,
                               uint16_t link = 0, uint8_t linkLayer = 0)
{
    PropCollisionPoint p{};
    p.x = x;
    p.y = y;
    p.layer = layer;
    p.flags = flags;
    p.link = link;
    p.linkLayer = linkLayer;
    return p;
}

// A closed square outline of one layer, with a seed in its middle.
void PathInSquare(std::vector<PropCollisionPoint>* pts, float x0, float y0, float size,
                  uint8_t layer)
{
    pts->push_back(PathInPoint(x0, y0, layer));
    pts->push_back(PathInPoint(x0 + size, y0, layer));
    pts->push_back(PathInPoint(x0 + size, y0 + size, layer));
    pts->push_back(PathInPoint(x0, y0 + size, layer));
    pts->push_back(PathInPoint(x0, y0, layer, PROP_POINT_LAST));
    pts->push_back(
        PathInPoint(x0 + size / 2, y0 + size / 2, layer, IPath::IBuild::PATH_POINT_SEED));
}

} // namespace

TEST(PathInputsTest, SeedsFromStartPoints)
{
    struct
    {
        float x, y;
        bool ok;
        double sx, sy;
    } cases[] = {
        {10.6f, -7.4f, true, 8, -4},
        {2.5f, 3.5f, true, 0, 4}, // ties go to even: 2 and 4
        {-131070.0f, 131070.0f, true, -131068, 131068},
        {131071.0f, 0, false, 0, 0},
        {0, -131072.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        IPath::IBuild::SeedRecord s{};
        EXPECT_EQ(PathDataSeedFromStart(c.x, c.y, &s), c.ok) << c.x << ", " << c.y;
        if (c.ok) {
            EXPECT_EQ(s.x, c.sx) << c.x;
            EXPECT_EQ(s.y, c.sy) << c.y;
        }
    }
}

TEST(PathInputsTest, SegmentOrientationPortalFlagsAndDropped)
{
    const std::vector<PropCollisionPoint> pts = {
        // One-way side A, running down: not reversed, flags 1.
        PathInPoint(0, 10, 0, PROP_POINT_PORTAL | PROP_POINT_ONEWAY_A, 9, 1),
        PathInPoint(0, 0, 0, PROP_POINT_LAST),
        // One-way side A, running up: reversed, flags 2.
        PathInPoint(5, 0, 0, PROP_POINT_PORTAL | PROP_POINT_ONEWAY_A, 10, 1),
        PathInPoint(5, 10, 0, PROP_POINT_LAST),
        // Three records, the middle one last: one segment.
        PathInPoint(20, 0), PathInPoint(30, 0, 0, PROP_POINT_LAST),
        PathInPoint(40, 0, 0, PROP_POINT_LAST),
        // Two records at one place: dropped.
        PathInPoint(50, 50), PathInPoint(50, 50, 0, PROP_POINT_LAST)};
    std::vector<IPath::IBuild::Segment> segs;
    std::vector<IPath::IBuild::PortalInput> portals;
    std::vector<IPath::IBuild::SeedRecord> seeds;
    PathDataConvertPoints(pts.data(), unsigned(pts.size()), &segs, &portals, &seeds);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].startY, 10);
    EXPECT_EQ(segs[0].portalIndex, 0);
    EXPECT_EQ(segs[1].startY, 10); // the upper end starts it
    EXPECT_EQ(segs[1].portalIndex, 1);
    EXPECT_EQ(segs[2].startX, 30); // equal y: the greater x is the start
    EXPECT_EQ(segs[2].endX, 20);
    EXPECT_EQ(segs[2].portalIndex, IPath::IBuild::NO_PORTAL);
    ASSERT_EQ(portals.size(), 2u);
    EXPECT_EQ(portals[0].flags, 1);
    EXPECT_EQ(portals[0].pairId, 9);
    EXPECT_EQ(portals[0].otherMapIndex, 1);
    EXPECT_EQ(portals[1].flags, 2);
    EXPECT_TRUE(seeds.empty());
}

TEST(PathInputsTest, BuildsEveryMapIndexInOrder)
{
    std::vector<PropCollisionPoint> pts;
    PathInSquare(&pts, 0, 0, 100, 0);
    PathInSquare(&pts, 200, 0, 50, 1);
    std::vector<IPath::IBuild::Segment> segs;
    std::vector<IPath::IBuild::PortalInput> portals;
    std::vector<IPath::IBuild::SeedRecord> seeds;
    PathDataConvertPoints(pts.data(), unsigned(pts.size()), &segs, &portals, &seeds);
    ASSERT_EQ(seeds.size(), 2u);

    TArray<uint8_t> out;
    ASSERT_TRUE(PathDataBuildMaps(2, segs, portals, seeds, &out));
    EXPECT_EQ(MsGetU32(out.Ptr()), 2u);

    // Too few map indexes for the props.
    TArray<uint8_t> fewer;
    EXPECT_FALSE(PathDataBuildMaps(3, segs, portals, seeds, &fewer));
    EXPECT_EQ(MsGetU32(fewer.Ptr()), 2u);

    // A gap in the map indexes fails instead of asserting.
    std::vector<IPath::IBuild::Segment> gap = segs;
    for (IPath::IBuild::Segment& s : gap)
        if (s.mapIndex == 1)
            s.mapIndex = 2;
    TArray<uint8_t> gapOut;
    EXPECT_FALSE(PathDataBuildMaps(0, gap, portals, seeds, &gapOut));
}

// Three star-shaped layers in general position: the bytes of the build are
// fixed (the same at every optimisation level), so any change to an order,
// tolerance or stored value shows here.
TEST(PathInputsTest, GoldenChecksumOfThreeLayers)
{
    std::mt19937 rng(4599);
    std::uniform_real_distribution<float> radius(30.f, 90.f);
    std::vector<PropCollisionPoint> pts;
    for (int layer = 0; layer < 3; ++layer) {
        const int n = 60 + 30 * layer;
        const size_t first = pts.size();
        for (int i = 0; i <= n; ++i) {
            const float a = 2 * float(M_PI) * float(i % n) / float(n);
            const float r = radius(rng);
            PropCollisionPoint p = PathInPoint(100.f * float(layer) + 100 + r * std::cos(a) + 0.37f,
                                               100 + r * std::sin(a) + 0.11f, uint8_t(layer),
                                               i == n ? PROP_POINT_LAST : 0);
            if (i == n) {
                p.x = pts[first].x;
                p.y = pts[first].y;
            }
            pts.push_back(p);
        }
        pts.push_back(PathInPoint(100.f * float(layer) + 100.3f, 100.2f, uint8_t(layer),
                                  IPath::IBuild::PATH_POINT_SEED));
    }
    std::vector<IPath::IBuild::Segment> segs;
    std::vector<IPath::IBuild::PortalInput> portals;
    std::vector<IPath::IBuild::SeedRecord> seeds;
    PathDataConvertPoints(pts.data(), unsigned(pts.size()), &segs, &portals, &seeds);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathDataBuildMaps(3, segs, portals, seeds, &out));
    EXPECT_EQ(out.Count(), 25965u);
    EXPECT_EQ(CrcCompute(0, out.Ptr(), out.Count()), 0x9d55e191u);
}
