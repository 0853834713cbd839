// Zone polygons: the edge BSP's point and margin tests against brute force,
// the coverage codes of the conversion and the level-cell classification.
#include "engine/map/zones/zonesint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

const float s_zpRect[4] = {-6144, -6144, 6144, 6144};

// Even-odd point-in-polygon.
bool ZpInside(const std::vector<CVec2>& poly, CVec2 p)
{
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const CVec2 &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float ZpEdgeDistance(const std::vector<CVec2>& poly, CVec2 p)
{
    float best = 1e30f;
    for (size_t i = 0; i < poly.size(); ++i)
        best = std::min(best,
                        std::sqrt(MathDistSqPointSegment(p, poly[i], poly[(i + 1) % poly.size()])));
    return best;
}

// A clockwise (interior on the right) star-shaped concave polygon.
std::vector<CVec2> ZpStar(float cx, float cy, unsigned points, float r0, float r1)
{
    std::vector<CVec2> poly;
    for (unsigned i = 0; i < 2 * points; ++i) {
        float a = -3.14159265f * float(i) / float(points);
        float r = (i & 1) ? r0 : r1;
        poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly;
}

IZones::Zone* ZpAdd(CZones* zones, const std::vector<CVec2>& poly)
{
    return ZoneAdd(zones, nullptr, unsigned(poly.size()), poly.data(), 0, 0, ~0u, nullptr);
}

unsigned ZpCode(const CZones* zones, const IZones::Zone* zone, int32_t i, int32_t j)
{
    const int32_t* r = zone->coverageRect;
    size_t cell = size_t(j - r[1]) * size_t(r[2] - r[0]) + size_t(i - r[0]);
    return (zones->m_coverage[zone->coverageOffset + cell / 4] >> (6 - 2 * (cell % 4))) & 3;
}

} // namespace

TEST(ZonePolygons, PointAndMarginTestsAgreeWithBruteForce)
{
    CZones* zones = ZonesCreate(s_zpRect, 0);
    const std::vector<CVec2> poly = ZpStar(100, -200, 7, 300, 1100);
    IZones::Zone* zone = ZpAdd(zones, poly);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coord(-1400, 1400);
    unsigned inside = 0, checked = 0;
    for (unsigned n = 0; n < 4000; ++n) {
        CVec2 p = {coord(random), coord(random)};
        float edge = ZpEdgeDistance(poly, p);
        if (edge < 0.01f)
            continue;
        bool expected = ZpInside(poly, p);
        ASSERT_EQ(ZoneContainsPoint(zones, zone, p), expected) << p.x << ", " << p.y;
        ASSERT_EQ(ZoneContains(zones, zone, p, 0), expected);
        // With a margin: inside and clear of every edge. Points near an edge
        // line (not the edge itself) may be refused; never accepted wrongly.
        bool withMargin = ZoneContains(zones, zone, p, 40);
        if (withMargin) {
            ASSERT_TRUE(expected && edge >= 40) << p.x << ", " << p.y;
        }
        if (expected && edge >= 40)
            ++checked;
        inside += withMargin;
    }
    EXPECT_GT(inside, checked / 4);
    ZonesDestroy(zones);
}

TEST(ZonePolygons, BspIsTheSameEveryTime)
{
    CZones* zones = ZonesCreate(s_zpRect, 0);
    const std::vector<CVec2> poly = ZpStar(0, 0, 9, 200, 900);
    IZones::Zone* a = ZpAdd(zones, poly);
    size_t first = zones->m_nodes.size();
    IZones::Zone* b = ZpAdd(zones, poly);
    ASSERT_EQ(zones->m_nodes.size(), 2 * first);
    for (size_t i = 0; i < first; ++i) {
        const ZoneBspNode &x = zones->m_nodes[i], &y = zones->m_nodes[first + i];
        EXPECT_EQ(std::memcmp(&x.x, &y.x, 16), 0);
        EXPECT_EQ(x.front == -1, y.front == -1);
        EXPECT_EQ(x.back == -1, y.back == -1);
        if (x.front != -1) {
            EXPECT_EQ(x.front + int32_t(first), y.front);
        }
    }
    EXPECT_EQ(a->bspRoot + int32_t(first), b->bspRoot);
    ZonesDestroy(zones);
}

TEST(ZonePolygons, CoverageOfASquareAndOfATinyZone)
{
    CZones* zones = ZonesCreate(s_zpRect, 0);
    // A 1000-unit square with corners off the 192 grid.
    const float x0 = 250, y0 = -430, side = 1000;
    const std::vector<CVec2> square = {
        {x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
    IZones::Zone* zone = ZpAdd(zones, square);
    const int32_t* r = zone->coverageRect;
    EXPECT_EQ(r[0], 1);  // floor(250 / 192)
    EXPECT_EQ(r[1], -3); // floor(-430 / 192)
    EXPECT_EQ(r[3], 3);  // ceil(570 / 192)
    EXPECT_EQ((r[2] - r[0]) % 4, 0);
    EXPECT_EQ(r[2] - r[0], 8); // 6 columns rounded up
    unsigned counts[4] = {};
    for (int32_t j = r[1]; j < r[3]; ++j)
        for (int32_t i = r[0]; i < r[2]; ++i) {
            float cx0 = 192.0f * float(i), cy0 = 192.0f * float(j);
            float cx1 = cx0 + 192, cy1 = cy0 + 192;
            bool inside = cx0 >= x0 && cx1 <= x0 + side && cy0 >= y0 && cy1 <= y0 + side;
            bool overlaps = cx1 > x0 && cx0 < x0 + side && cy1 > y0 && cy0 < y0 + side;
            unsigned expected = inside ? 3 : overlaps ? 1 : 0;
            EXPECT_EQ(ZpCode(zones, zone, i, j), expected) << i << ", " << j;
            ++counts[expected];
        }
    EXPECT_GT(counts[3], 0u);
    EXPECT_GT(counts[1], 0u);
    EXPECT_GT(counts[0], 0u);

    // A zone inside one cell: its edges miss the cell's edges, so the cell
    // takes 1 only when the lower-left corner is inside.
    IZones::Zone* tiny = ZpAdd(zones, {{1000, 1000}, {1000, 1050}, {1050, 1050}, {1050, 1000}});
    EXPECT_EQ(ZpCode(zones, tiny, 5, 5), 0u);
    IZones::Zone* corner = ZpAdd(zones, {{1150, 1150}, {1150, 1200}, {1200, 1200}, {1200, 1150}});
    EXPECT_EQ(ZpCode(zones, corner, 6, 6), 1u); // its lower-left corner (1152, 1152) inside
    ZonesDestroy(zones);
}

TEST(ZonePolygons, LevelCellsClassifyFromTheCoverage)
{
    CZones* zones = ZonesCreate(s_zpRect, 0);
    // Coverage cells -2 to 1 lie wholly inside; -3 and 2 hold the border.
    IZones::Zone* zone = ZpAdd(zones, {{-400, -400}, {-400, 400}, {400, 400}, {400, -400}});
    // Level 0, cell -1: coverage cell -1 (not 0), inside.
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 0, -1, -1), 3u);
    // Level 0 cell -5 is coverage cell -3, on the border; -9 is cell -5,
    // off the coverage rectangle.
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 0, -5, 0), 1u);
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 0, -9, 0), 0u);
    // Level 2 cell 0 covers coverage cells 0..1: inside.
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 2, 0, 0), 3u);
    // Level 3 cell 0 covers 0..3, with the border in 2: partial.
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 3, 0, 0), 1u);
    // Level 2 cell 2 covers 4..5: outside (4 is a padding cell of the row).
    EXPECT_EQ(ZonesClassifyZone(zones, zone, 2, 2, 0), 0u);
    ZonesDestroy(zones);
}
