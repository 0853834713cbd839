// Trapezoidal map build of one map index: the trapezoids left after pruning
// tile the outlined region exactly, and point location agrees with a scan.
#include "engine/map/path/pathbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using PathBuildSeg = IPath::IBuild::Segment;

// Both ends are swapped together and the differences taken afterwards, so the stored y difference
// is never positive. An edge from (2, 2) to (18, 2) becomes start (18, 2), end (2, 2), with
// differences -16 and 0.
PathBuildSeg PathBuildMakeSeg(double x0, double y0, double x1, double y1)
{
    // The start is the upper end.
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, 0, IPath::IBuild::NO_PORTAL};
}

struct PathBuildPoint
{
    double x, y;
};

// A ring lists each corner once and is closed by the wrap of the index; repeating the first corner
// at the end would add a segment without length.
std::vector<PathBuildSeg> PathBuildOutline(const std::vector<std::vector<PathBuildPoint>>& rings)
{
    std::vector<PathBuildSeg> segs;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const PathBuildPoint& a = ring[i];
            const PathBuildPoint& b = ring[(i + 1) % ring.size()];
            segs.push_back(PathBuildMakeSeg(a.x, a.y, b.x, b.y));
        }
    return segs;
}

// Even-odd containment and shoelace area of the outline rings.
bool PathBuildInside(const std::vector<std::vector<PathBuildPoint>>& rings, double x, double y)
{
    bool in = false;
    for (const auto& ring : rings)
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const PathBuildPoint& a = ring[i];
            const PathBuildPoint& b = ring[j];
            // The first test is false for a horizontal edge, which keeps the division from seeing
            // a zero height. Counting one end of an edge but not the other makes a ray through a
            // shared corner count properly. From (10, 10) in the square 2 to 18 only the edge at x
            // 18 lies to the right, so the result flips once to inside; a hole around the point
            // would flip it back.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
    return in;
}

double PathBuildArea(const std::vector<std::vector<PathBuildPoint>>& rings)
{
    double area = 0;
    for (const auto& ring : rings) {
        double s = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const PathBuildPoint& a = ring[i];
            const PathBuildPoint& b = ring[(i + 1) % ring.size()];
            s += a.x * b.y - b.x * a.y;
        }
        // The absolute value makes the winding of a ring irrelevant. The first ring is the outline
        // and later ones are holes to subtract, which must lie inside it and not overlap: 400 -
        // 100 = 300 for the square ring.
        area += (s < 0 ? -s : s) / 2 * (&ring == &rings[0] ? 1 : -1);
    }
    return area;
}

double PathBuildTrapArea(const IPath::IBuild::Trapezoid* t)
{
    // Mean of the top and bottom widths times the height; a triangle is the case where one width
    // is 0.
    return ((t->topRightX - t->topLeftX) + (t->bottomRightX - t->bottomLeftX)) / 2 *
           (t->topY - t->bottomY);
}

bool PathBuildTrapContains(const IPath::IBuild::Trapezoid* t, double x, double y)
{
    // Borders belong to no trapezoid, so neighbours never both claim a point. This also turns away
    // zero-height pieces before the division below.
    if (y <= t->bottomY || y >= t->topY)
        return false;
    const double f = (y - t->bottomY) / (t->topY - t->bottomY);
    const double l = t->bottomLeftX + (t->topLeftX - t->bottomLeftX) * f;
    const double r = t->bottomRightX + (t->topRightX - t->bottomRightX) * f;
    return x > l && x < r;
}

// Compares the total area with the outline's, then samples points, since an overlap and a gap of
// equal size would cancel out in the area.
void PathBuildCheckTiling(const std::vector<std::vector<PathBuildPoint>>& rings,
                          const std::vector<IPath::IBuild::Seed>& seeds, const char* name)
{
    const std::vector<PathBuildSeg> segs = PathBuildOutline(rings);
    CPathBuilder b;
    // A failed assertion returns from this helper only; the calling test goes on with its next
    // outline.
    ASSERT_TRUE(
        b.Build(0, segs.data(), unsigned(segs.size()), seeds.data(), unsigned(seeds.size())))
        << name;
    double area = 0;
    unsigned count = 0;
    for (const auto* t = b.FirstTrapezoid(); t; t = t->next) {
        ASSERT_TRUE(std::isfinite(t->topLeftX) && std::isfinite(t->bottomRightX)) << name;
        // Zero-height pieces with two neighbours on a side stay.
        EXPECT_GE(t->topY, t->bottomY) << name << " trapezoid " << t->id;
        area += PathBuildTrapArea(t);
        ++count;
    }
    EXPECT_EQ(count, b.TrapezoidCount()) << name;
    EXPECT_NEAR(area, PathBuildArea(rings), 1e-6) << name;

    std::mt19937 rng(4515);
    // The outlines lie within 0 to 20, so the margin of 1 also samples points outside them.
    std::uniform_real_distribution<double> coord(-1.0, 21.0);
    for (int i = 0; i < 3000; ++i) {
        const double x = coord(rng), y = coord(rng);
        const IPath::IBuild::Trapezoid* hit = nullptr;
        unsigned hits = 0;
        for (const auto* t = b.FirstTrapezoid(); t; t = t->next)
            if (PathBuildTrapContains(t, x, y)) {
                hit = t;
                ++hits;
            }
        const bool inside = PathBuildInside(rings, x, y);
        EXPECT_EQ(hits, inside ? 1u : 0u) << name << " at " << x << ", " << y;
        if (inside) {
            // Compares pointers: point location must return the very trapezoid found by the scan,
            // not just one that looks the same.
            EXPECT_EQ(b.Locate(x, y), hit) << name << " at " << x << ", " << y;
        }
    }
}

} // namespace

TEST(PathBuildTest, SquareOutlineKeepsOnlyTheInside)
{
    PathBuildCheckTiling({{{2, 2}, {18, 2}, {18, 18}, {2, 18}}}, {{10, 10}}, "square");
}

TEST(PathBuildTest, ConcaveOutlinesAndHolesTileExactly)
{
    PathBuildCheckTiling({{{1, 1}, {19, 1}, {19, 9}, {9, 9}, {9, 19}, {1, 19}}}, {{3, 3}},
                         "L shape");
    PathBuildCheckTiling(
        {{{1, 1}, {19, 2}, {18, 19}, {10, 12}, {3, 18}}, {{5, 5}, {8, 5.5}, {7, 9}}}, {{15, 5}},
        "star with hole");
    // Both seeds lie in the same connected ring, so what is reached from both must still be listed
    // once, or the area would exceed 300.
    PathBuildCheckTiling(
        {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}},
        {{1, 1}, {19, 19}}, "square ring, two seeds");
}

TEST(PathBuildTest, RandomStarOutlinesTileExactly)
{
    std::mt19937 rng(4545);
    std::uniform_real_distribution<double> radius(3.0, 9.0);
    for (int shape = 0; shape < 4; ++shape) {
        std::vector<PathBuildPoint> ring;
        const int n = 40 + 40 * shape;
        for (int i = 0; i < n; ++i) {
            // Evenly rising angles make the ring go once around (10, 10), and the radius of at
            // least 3 keeps the seed near the centre inside.
            const double a = 2 * M_PI * i / n;
            // Quarter-unit grid points give many equal y values and collinear runs.
            const double r = radius(rng);
            // Scaling by 4, rounding and scaling back snaps to quarters: 12.37 becomes 49.48, then
            // 49, then 12.25.
            ring.push_back({std::round((10 + r * std::cos(a)) * 4) / 4,
                            std::round((10 + r * std::sin(a)) * 4) / 4});
        }
        // Drop repeated points after rounding.
        std::vector<PathBuildPoint> clean;
        for (const PathBuildPoint& p : ring)
            if (clean.empty() || clean.back().x != p.x || clean.back().y != p.y)
                clean.push_back(p);
        // The ring closes from its last point to its first, so equal points there would also give
        // a segment without length.
        while (clean.size() > 1 && clean.back().x == clean[0].x && clean.back().y == clean[0].y)
            clean.pop_back();
        // Off the quarter grid: a seed on a zero-height sliver locates nothing.
        PathBuildCheckTiling({clean}, {{10.1, 10.1}}, "star");
    }
}

TEST(PathBuildTest, SeedOutsideEveryOutlineLeavesUnboundedTrapezoids)
{
    const std::vector<PathBuildSeg> segs = PathBuildOutline({{{2, 2}, {18, 2}, {18, 18}, {2, 18}}});
    // This seed selects the region around the square, which reaches to infinity, so some corners
    // are not finite and the square's inside is not kept.
    const IPath::IBuild::Seed seed{30, 30};
    CPathBuilder b;
    ASSERT_TRUE(b.Build(0, segs.data(), unsigned(segs.size()), &seed, 1));
    bool unbounded = false;
    for (const auto* t = b.FirstTrapezoid(); t; t = t->next)
        unbounded = unbounded || !std::isfinite(t->topRightX) || !std::isfinite(t->topY);
    EXPECT_TRUE(unbounded);
    EXPECT_EQ(b.Locate(10, 10), nullptr);
}

TEST(PathBuildTest, EqualYPointOrderAndCoveredSegments)
{
    // The square's top edge inserted twice: the second copy inserts nothing.
    std::vector<PathBuildSeg> segs = PathBuildOutline({{{2, 2}, {18, 2}, {18, 18}, {2, 18}}});
    // The range x 4 to 10 lies within the top edge's 2 to 18, so its ends must not add to the four
    // vertices.
    segs.push_back(PathBuildMakeSeg(4, 18, 10, 18));
    const IPath::IBuild::Seed seed{10, 10};
    CPathBuilder b;
    ASSERT_TRUE(b.Build(0, segs.data(), unsigned(segs.size()), &seed, 1));
    EXPECT_EQ(b.TrapezoidCount(), 1u);
    EXPECT_EQ(b.Vertices().size(), 4u);
    const auto* t = b.FirstTrapezoid();
    // Of two corners at one y the right one is the upper: the zero-height
    // sliver between the top corners is removed, leaving the left corner on
    // top, and the right bottom corner is the bottom point.
    EXPECT_EQ(t->topX, 2.0);
    // From the top down the corners order as (18, 18), (2, 18), (18, 2), (2, 2). The trapezoid
    // that remains lies between the second and the third.
    EXPECT_EQ(t->bottomX, 18.0);
    // This point is on the right edge itself, which point location still assigns to the trapezoid.
    EXPECT_EQ(b.Locate(18, 10), t);
}
