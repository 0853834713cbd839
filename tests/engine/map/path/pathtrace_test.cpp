// Walkable terrain trace: classification by slope, floods from start points,
// portal cells, outline simplification and the fixed shuffle; the traced
// region is tiled exactly by the ground's trapezoids.
#include "engine/map/path/pathtrace.h"

#include "base/rtl/rtlrandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

using PathTraceSeg = IPath::IBuild::Segment;

struct PathTraceTerrainFixture
{
    unsigned w, h;
    std::vector<float> heights;
    std::vector<float> starts;
    std::vector<float> portals;
    unsigned detail = 0;
    bool aboveZero = false;
    float originX = 0, originY = 0;

    PathTraceInput Input() const
    {
        PathTraceInput in = {};
        in.detailLevel = detail;
        in.aboveZeroWalkable = aboveZero;
        in.dimsX = w;
        in.dimsY = h;
        in.heights = heights.data();
        in.originX = originX;
        in.originY = originY;
        in.startCount = unsigned(starts.size() / 2);
        in.starts = starts.data();
        in.portalPointCount = unsigned(portals.size() / 2);
        in.portalPoints = portals.data();
        return in;
    }
    std::vector<PathTraceSeg> Trace() const
    {
        std::vector<PathTraceSeg> segs;
        EXPECT_TRUE(PathTraceTerrain(Input(), &segs));
        return segs;
    }
};

PathTraceTerrainFixture PathTraceFlat(unsigned w, unsigned h, float height = 0)
{
    PathTraceTerrainFixture f;
    f.w = w;
    f.h = h;
    f.heights.assign(size_t(w) * h, height);
    return f;
}

// Heights rising to the east from column `from` with the given slope angle.
void PathTraceRamp(PathTraceTerrainFixture* f, unsigned from, float angle)
{
    for (unsigned r = 0; r < f->h; ++r)
        for (unsigned c = from; c < f->w; ++c)
            f->heights[r * f->w + c] = -96.0f * float(c - from) * std::tan(angle);
}

double PathTraceMaxX(const std::vector<PathTraceSeg>& segs)
{
    double x = -1e30;
    for (const PathTraceSeg& s : segs)
        x = std::max({x, s.startX, s.endX});
    return x;
}

// Segments with both ends as a sortable key.
std::vector<std::tuple<double, double, double, double>>
PathTraceKeys(const std::vector<PathTraceSeg>& segs)
{
    std::vector<std::tuple<double, double, double, double>> keys;
    for (const PathTraceSeg& s : segs)
        keys.emplace_back(s.startX, s.startY, s.endX, s.endY);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Even-odd containment over all segments.
bool PathTraceInside(const std::vector<PathTraceSeg>& segs, double x, double y)
{
    bool in = false;
    for (const PathTraceSeg& s : segs)
        if ((s.startY > y) != (s.endY > y) &&
            x < s.startX + (s.endX - s.startX) * (y - s.startY) / (s.endY - s.startY))
            in = !in;
    return in;
}

// Exact area of the even-odd region of non-crossing segments: inside length
// is linear between consecutive vertex heights, so the middle row gives it.
double PathTraceArea(const std::vector<PathTraceSeg>& segs)
{
    std::vector<double> ys;
    for (const PathTraceSeg& s : segs) {
        ys.push_back(s.startY);
        ys.push_back(s.endY);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    double area = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const double y = (ys[i] + ys[i + 1]) / 2;
        std::vector<double> xs;
        for (const PathTraceSeg& s : segs)
            if ((s.startY > y) != (s.endY > y))
                xs.push_back(s.startX + (s.endX - s.startX) * (y - s.startY) / (s.endY - s.startY));
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            area += (xs[k + 1] - xs[k]) * (ys[i + 1] - ys[i]);
    }
    return area;
}

// Every end point is shared by exactly two segments: closed outlines.
void PathTraceExpectClosed(const std::vector<PathTraceSeg>& segs)
{
    std::map<std::pair<double, double>, int> degree;
    for (const PathTraceSeg& s : segs) {
        ++degree[{s.startX, s.startY}];
        ++degree[{s.endX, s.endY}];
    }
    for (const auto& d : degree)
        EXPECT_EQ(d.second % 2, 0) << d.first.first << ", " << d.first.second;
}

} // namespace

TEST(PathTraceTest, FlatFourByFourGivesOneOutlineInsideTheBorder)
{
    PathTraceTerrainFixture f = PathTraceFlat(4, 4);
    f.starts = {144, -144};
    const std::vector<PathTraceSeg> segs = f.Trace();
    ASSERT_GE(segs.size(), 4u);
    PathTraceExpectClosed(segs);
    // The walkable cells run from the terrain's corner to one cell past its
    // last column and row; the border around them stays blocked.
    for (const PathTraceSeg& s : segs) {
        for (double x : {s.startX, s.endX})
            EXPECT_TRUE(x >= 0 && x <= 384) << x;
        for (double y : {s.startY, s.endY})
            EXPECT_TRUE(y <= 0 && y >= -384) << y;
        EXPECT_EQ(s.mapIndex, 0);
        EXPECT_EQ(s.portalIndex, IPath::IBuild::NO_PORTAL);
        // The upper end starts a segment; at equal y the greater x.
        EXPECT_TRUE(s.startY > s.endY || (s.startY == s.endY && s.startX > s.endX));
    }
    EXPECT_TRUE(PathTraceInside(segs, 192, -192));
    EXPECT_FALSE(PathTraceInside(segs, 192, 50));
    // The outline starts at the first edge (the left side of the first
    // cell); chords cut the convex corners within the distance limits.
    const std::vector<std::tuple<double, double, double, double>> expected = {
        {0, -288, 288, -384}, {0, -96, 0, -288}, {384, 0, 0, -96}, {384, 0, 288, -384}};
    EXPECT_EQ(PathTraceKeys(segs), expected);

    // Every height above 40 blocks the terrain, unless the flags word's bit
    // 0 keeps triangles whose first corner is at or below 0 walkable.
    PathTraceTerrainFixture high = PathTraceFlat(4, 4, 50);
    high.starts = f.starts;
    EXPECT_TRUE(high.Trace().empty());
    high.aboveZero = true;
    EXPECT_EQ(PathTraceKeys(high.Trace()), PathTraceKeys(segs));
}

TEST(PathTraceTest, SlopeLimitsByDetailLevel)
{
    // Flat ground to column 8, then a ramp of the angle up to column 16.
    struct
    {
        float angle;
        unsigned detail;
        bool climbed;
    } cases[] = {
        {0.45f, 0, true},  // below steep
        {0.55f, 0, false}, // steep, entered only from a slope within 0.26
        {0.55f, 2, true},  // below steep at detail 2
        {0.65f, 0, false}, // blocked
        {0.65f, 2, true},  // below steep at detail 2
        {0.75f, 2, false}, // steep at detail 2, a change above 0.17
        {0.80f, 2, false}, // blocked at detail 2
    };
    for (const auto& c : cases) {
        PathTraceTerrainFixture f = PathTraceFlat(16, 8);
        PathTraceRamp(&f, 8, c.angle);
        f.detail = c.detail;
        f.starts = {300, -300};
        const double maxX = PathTraceMaxX(f.Trace());
        if (c.climbed)
            EXPECT_GT(maxX, 96 * 12) << c.angle << " " << c.detail;
        else
            EXPECT_LE(maxX, 96 * 8) << c.angle << " " << c.detail;
    }

    // A steep ramp is climbed from a slope within the limit of it.
    PathTraceTerrainFixture f = PathTraceFlat(24, 8);
    for (unsigned r = 0; r < 8; ++r) {
        float z = 0;
        for (unsigned c = 1; c < 24; ++c) {
            const float angle = c <= 8 ? 0 : (c <= 14 ? 0.40f : 0.58f);
            z -= 96.0f * std::tan(angle);
            f.heights[r * 24 + c] = z;
        }
    }
    f.starts = {300, -300};
    EXPECT_GT(PathTraceMaxX(f.Trace()), 96 * 20);
}

TEST(PathTraceTest, TwoStartsInOneRegionGiveEveryOutlineTwice)
{
    PathTraceTerrainFixture f = PathTraceFlat(12, 12);
    f.starts = {300, -300};
    const std::vector<PathTraceSeg> once = f.Trace();
    f.starts = {300, -300, 700, -700};
    const std::vector<PathTraceSeg> twice = f.Trace();
    ASSERT_EQ(twice.size(), 2 * once.size());
    std::vector<std::tuple<double, double, double, double>> doubled;
    for (const auto& k : PathTraceKeys(once)) {
        doubled.push_back(k);
        doubled.push_back(k);
    }
    EXPECT_EQ(PathTraceKeys(twice), doubled);

    // A start in a blocked triangle floods nothing but traces what earlier
    // starts reached; a start outside the grid is skipped.
    PathTraceTerrainFixture g = PathTraceFlat(12, 12);
    for (unsigned r = 6; r < 12; ++r)
        for (unsigned c = 6; c < 12; ++c)
            g.heights[r * 12 + c] = 60;
    g.starts = {300, -300, 900, -900, 50000, 50000};
    const std::vector<PathTraceSeg> blocked = g.Trace();
    g.starts = {300, -300};
    EXPECT_EQ(PathTraceKeys(blocked).size(), 2 * g.Trace().size());
}

TEST(PathTraceTest, ShuffleOfThreeSwapsWithTheGeneratorsValues)
{
    std::vector<PathTraceSeg> segs(3);
    for (int i = 0; i < 3; ++i)
        segs[size_t(i)].startX = i;
    RandLcg gen;
    RandLcgSeed(&gen, 0);
    std::vector<double> expected = {0, 1, 2};
    for (int i = 2; i >= 0; --i)
        std::swap(expected[size_t(i)], expected[RandLcgGet(&gen) % 3]);
    PathTraceShuffle(&segs);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(segs[size_t(i)].startX, expected[size_t(i)]);
}

TEST(PathTraceTest, SimplifyMergesStraightRunsAndDropsSmallChains)
{
    using IPath::TracePoint;
    // A clockwise square of 10 x 10 cells with points every cell: the sides
    // become single edges, the far corners of each chord are cut.
    std::vector<TracePoint> chain;
    for (int i = 0; i < 10; ++i)
        chain.push_back({96.0f * float(i), 0, 0});
    for (int i = 0; i < 10; ++i)
        chain.push_back({960, -96.0f * float(i), 0});
    for (int i = 0; i < 10; ++i)
        chain.push_back({960 - 96.0f * float(i), -960, 0});
    for (int i = 0; i < 10; ++i)
        chain.push_back({0, -960 + 96.0f * float(i), 0});
    chain.push_back(chain[0]);
    std::vector<TracePoint> out;
    PathTraceSimplify(chain, nullptr, nullptr, &out);
    ASSERT_GT(out.size(), 3u);
    EXPECT_LE(out.size(), 12u);
    EXPECT_EQ(out.front().x, out.back().x);
    EXPECT_EQ(out.front().y, out.back().y);
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_FALSE(out[i].x == out[i - 1].x && out[i].y == out[i - 1].y);

    // Fewer than four points after simplification: nothing.
    std::vector<TracePoint> tiny = {{0, 0, 0}, {96, 0, 0}, {96, -96, 0}, {0, 0, 0}};
    PathTraceSimplify(tiny, nullptr, nullptr, &out);
    EXPECT_TRUE(out.empty());
    PathTraceSimplify({{0, 0, 0}, {1, 1, 0}}, nullptr, nullptr, &out);
    EXPECT_TRUE(out.empty());

    // Chords across a portal cell are refused: the corners near it stay.
    for (TracePoint& p : chain)
        p.flags = IPath::TRACE_NEAR_PORTAL;
    std::vector<TracePoint> kept;
    PathTraceSimplify(
        chain, [](const void*, float, float, float, float) { return true; }, nullptr, &kept);
    const float corners[5][2] = {{0, 0}, {960, 0}, {960, -960}, {0, -960}, {0, 0}};
    ASSERT_EQ(kept.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kept[i].x, corners[i][0]) << i;
        EXPECT_EQ(kept[i].y, corners[i][1]) << i;
    }
}

TEST(PathTraceTest, PortalCellsOpenAWall)
{
    // A blocked wall across the middle columns splits the terrain; a portal
    // side across it makes its cells walkable, joining both sides.
    PathTraceTerrainFixture f = PathTraceFlat(16, 10);
    for (unsigned r = 0; r < 10; ++r)
        for (unsigned c = 7; c < 9; ++c)
            f.heights[r * 16 + c] = 100;
    f.starts = {300, -480};
    EXPECT_LE(PathTraceMaxX(f.Trace()), 96 * 8);
    f.portals = {600, -500, 900, -500};
    const std::vector<PathTraceSeg> joined = f.Trace();
    EXPECT_GT(PathTraceMaxX(joined), 96 * 12);
    EXPECT_TRUE(PathTraceInside(joined, 750, -528));
    PathTraceExpectClosed(joined);
}

TEST(PathTraceTest, HillsTraceTilesExactlyIntoTrapezoids)
{
    // Hills with cliffs and plateaus, several start points in several
    // regions: the ground's trapezoids tile the traced region exactly.
    const unsigned n = 64;
    PathTraceTerrainFixture f = PathTraceFlat(n, n);
    f.originX = -3072;
    f.originY = 3072;
    for (unsigned r = 0; r < n; ++r)
        for (unsigned c = 0; c < n; ++c) {
            const float x = float(c), y = float(r);
            float z = -300.0f * std::sin(x * 0.21f) * std::cos(y * 0.17f) - 2.0f * x;
            if (std::hypot(x - 40, y - 20) < 8)
                z = -900; // a plateau with cliffs round it
            if (c == 32 && r > 10)
                z = 500; // a wall (all corners below 40 block it)
            f.heights[r * n + c] = z;
        }
    f.starts = {-2000, 2000, 1000, -1000, 800, 1100, -2000, -2000};
    const std::vector<PathTraceSeg> segs = f.Trace();
    ASSERT_FALSE(segs.empty());
    PathTraceExpectClosed(segs);

    // Outlines traced again for later start points vanish in the build.
    std::map<std::tuple<double, double, double, double>, int> unique;
    std::vector<PathTraceSeg> once;
    for (const PathTraceSeg& s : segs)
        if (unique[{s.startX, s.startY, s.endX, s.endY}]++ == 0)
            once.push_back(s);
    std::vector<IPath::IBuild::Seed> seeds;
    for (size_t i = 0; i < f.starts.size(); i += 2)
        if (PathTraceInside(once, f.starts[i], f.starts[i + 1]))
            seeds.push_back({f.starts[i], f.starts[i + 1]});
    ASSERT_GE(seeds.size(), 2u);

    CPathBuilder b;
    ASSERT_TRUE(
        b.Build(0, segs.data(), unsigned(segs.size()), seeds.data(), unsigned(seeds.size())));
    double area = 0;
    for (const auto* t = b.FirstTrapezoid(); t; t = t->next)
        area += ((t->topRightX - t->topLeftX) + (t->bottomRightX - t->bottomLeftX)) / 2 *
                (t->topY - t->bottomY);
    EXPECT_NEAR(area, PathTraceArea(once), 1e-3 * area);

    std::mt19937 rng(4519);
    std::uniform_real_distribution<double> coord(-3100, 3100);
    for (int i = 0; i < 4000; ++i) {
        const double x = coord(rng), y = coord(rng);
        const IPath::IBuild::Trapezoid* hit = nullptr;
        unsigned hits = 0;
        for (const auto* t = b.FirstTrapezoid(); t; t = t->next) {
            if (y <= t->bottomY || y >= t->topY)
                continue;
            const double k = (y - t->bottomY) / (t->topY - t->bottomY);
            if (x > t->bottomLeftX + (t->topLeftX - t->bottomLeftX) * k &&
                x < t->bottomRightX + (t->topRightX - t->bottomRightX) * k) {
                hit = t;
                ++hits;
            }
        }
        EXPECT_EQ(hits, PathTraceInside(once, x, y) ? 1u : 0u) << x << ", " << y;
        if (hit) {
            EXPECT_EQ(b.Locate(x, y), hit) << x << ", " << y;
        }
    }
}
