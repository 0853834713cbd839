// The grid line walker (checked against a plain traversal), the polygon test
// and the bounding circle.
#include "engine/services/gridwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Cells;

Cells Walk(GridWalk* walk)
{
    Cells cells = {{walk->column, walk->row}};
    while (GridWalkStep(walk))
        cells.push_back({walk->column, walk->row});
    return cells;
}

// The cells a segment passes through, from the crossings with the grid
// lines in double precision; empty when a crossing lies near a cell corner.
Cells Reference(const GridRect& g, int nx, int ny, double ax, double ay, double bx, double by)
{
    const double w = (g.x1 - g.x0) / double(nx);
    const double h = (g.y1 - g.y0) / double(ny);
    std::vector<double> ts = {0.0, 1.0};
    std::vector<double> xs;
    std::vector<double> ys;
    for (int k = 1; k < nx; ++k) {
        const double x = g.x0 + k * w;
        if ((ax - x) * (bx - x) < 0)
            xs.push_back((x - ax) / (bx - ax));
    }
    for (int k = 1; k < ny; ++k) {
        const double y = g.y1 - k * h;
        if ((ay - y) * (by - y) < 0)
            ys.push_back((y - ay) / (by - ay));
    }
    const double length = std::hypot(bx - ax, by - ay);
    for (double tx : xs) {
        for (double ty : ys) {
            if (std::fabs(tx - ty) * length < 0.05)
                return {};
        }
    }
    ts.insert(ts.end(), xs.begin(), xs.end());
    ts.insert(ts.end(), ys.begin(), ys.end());
    std::sort(ts.begin(), ts.end());
    Cells cells;
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
        const double t = (ts[i] + ts[i + 1]) / 2;
        const double x = ax + (bx - ax) * t;
        const double y = ay + (by - ay) * t;
        const std::pair<int, int> cell = {int(std::floor((x - g.x0) / w)),
                                          int(std::floor((g.y1 - y) / h))};
        if (cells.empty() || cells.back() != cell)
            cells.push_back(cell);
    }
    return cells;
}

const GridRect GRID = {0, 0, 40, 40};

} // namespace

TEST(GridWalk, StepsAlongASegment)
{
    GridWalk walk;
    GridWalkInit(&walk, GRID, 4, 4);
    ASSERT_TRUE(GridWalkSetTarget(&walk, {5, 5}, {25, 5}));
    EXPECT_EQ(Walk(&walk), (Cells{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_NEAR(walk.remaining, 5.0f, 1e-4f);
    const GridRect cell = GridWalkGetCell(walk);
    EXPECT_EQ(cell.x0, 20);
    EXPECT_EQ(cell.y0, 0);
    EXPECT_EQ(cell.x1, 30);
    EXPECT_EQ(cell.y1, 10);

    // Through a cell corner the vertical move comes first.
    ASSERT_TRUE(GridWalkSetTarget(&walk, {5, 5}, {15, 15}));
    EXPECT_EQ(Walk(&walk), (Cells{{0, 3}, {0, 2}, {1, 2}}));
}

TEST(GridWalk, RaysEnterFromOutsideOrMiss)
{
    GridWalk walk;
    GridWalkInit(&walk, GRID, 4, 4);
    ASSERT_TRUE(GridWalkSetRay(&walk, {-5, 15}, {1, 0}, GRID));
    EXPECT_EQ(Walk(&walk), (Cells{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_FALSE(GridWalkSetRay(&walk, {-5, 50}, {1, 0}, GRID));
    EXPECT_FALSE(GridWalkSetTarget(&walk, {-5, 15}, {-1, 15}));
    EXPECT_FALSE(GridWalkSetTarget(&walk, {-5, 15}, {-5, 15}));

    // Restricted to a region: the walk stops where it leaves it, and a start
    // outside it fails.
    ASSERT_TRUE(GridWalkSetRay(&walk, {5, 15}, {1, 0}, {0, 10, 25, 30}));
    EXPECT_EQ(Walk(&walk), (Cells{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_FALSE(GridWalkSetRay(&walk, {35, 15}, {1, 0}, {0, 10, 25, 30}));
}

TEST(GridWalk, MatchesAPlainTraversalAwayFromCorners)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-10.0f, 50.0f);
    GridWalk walk;
    GridWalkInit(&walk, GRID, 7, 5);
    unsigned compared = 0;
    for (unsigned i = 0; i < 400; ++i) {
        const float ax = coordinate(random), ay = coordinate(random);
        const float bx = coordinate(random), by = coordinate(random);
        // Segments that start inside: the plain traversal does not clip.
        if (ax <= 0 || ax >= 40 || ay <= 0 || ay >= 40 || bx <= 0 || bx >= 40 || by <= 0 ||
            by >= 40)
            continue;
        const Cells expected = Reference(GRID, 7, 5, ax, ay, bx, by);
        if (expected.empty())
            continue;
        ASSERT_TRUE(GridWalkSetTarget(&walk, {ax, ay}, {bx, by}));
        EXPECT_EQ(Walk(&walk), expected) << ax << "," << ay << " -> " << bx << "," << by;
        ++compared;
    }
    EXPECT_GT(compared, 20u);
}

TEST(Polygon, ContainsPointByWinding)
{
    const CVec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PolygonContainsPoint({5, 5}, square, 4));
    EXPECT_FALSE(PolygonContainsPoint({15, 5}, square, 4));
    EXPECT_TRUE(PolygonContainsPoint({9.9f, 5}, square, 4));
    // On a side, or so close that the cross product truncates to 0: that
    // side does not count.
    EXPECT_FALSE(PolygonContainsPoint({10, 5}, square, 4));
    EXPECT_FALSE(PolygonContainsPoint({9.97f, 5}, square, 4));
    EXPECT_TRUE(PolygonContainsPoint({0, 5}, square, 4));
    // Clockwise points wind the other way: still inside.
    const CVec2 clockwise[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_TRUE(PolygonContainsPoint({5, 5}, clockwise, 4));
}

TEST(Polygon, BoundingCircle)
{
    CVec2 centre;
    float radiusSq;
    const CVec2 one[] = {{3, 4}};
    PointsBoundingCircle(one, 1, &centre, &radiusSq);
    EXPECT_EQ(centre.x, 3);
    EXPECT_EQ(centre.y, 4);
    EXPECT_EQ(radiusSq, 0);
    const CVec2 three[] = {{0, 0}, {6, 0}, {0, 3}};
    PointsBoundingCircle(three, 3, &centre, &radiusSq);
    EXPECT_EQ(centre.x, 2);
    EXPECT_EQ(centre.y, 1);
    EXPECT_EQ(radiusSq, 17);
}
