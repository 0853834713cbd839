// Vertical rays and segments on the sample maps' hills: points on a chunk's
// top edge, on the terrain's edges and corners and on sample lines, where the
// ground under the point is the samples' straight line.
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "tools/mapfile/mapterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct TrnRayTestDeleter
{
    void operator()(CTerrain* t) const { TrnDestroy(t); }
};

// The hills of the 6144 x 6144 sample maps, centred on the origin.
std::unique_ptr<CTerrain, TrnRayTestDeleter> TrnRayTestHills()
{
    const MapBytes bloated = MapFileTerrainBloated(MapFileTerrainHills(64, 64));
    Progress progress;
    progress.Init(nullptr, nullptr);
    const char16_t noPaths[1] = {0};
    return std::unique_ptr<CTerrain, TrnRayTestDeleter>(
        TrnCreate({-3072, -3072, 3072, 3072}, 0, unsigned(bloated.size()), bloated.data(), noPaths,
                  &progress));
}

// The ground at a point on a row or a column of samples: the straight line
// between its two samples (whichever way the cells are split).
float TrnRayTestGround(CTerrain* t, float x, float y)
{
    const double fx = (double(x) - t->worldRect.x0) / 96.0,
                 fy = (t->worldRect.y1 - double(y)) / 96.0;
    const uint32_t i = uint32_t(std::fmin(std::floor(fx), t->dims.x - 1));
    const uint32_t j = uint32_t(std::fmin(std::floor(fy), t->dims.y - 1));
    const double u = fx - i, v = fy - j;
    EXPECT_TRUE(u == 0 || v == 0 || u == 1 || v == 1) << x << "," << y;
    auto h = [&](uint32_t a, uint32_t b) { return double(t->mapMgr.heights.Cell(a, b)); };
    const double top = h(i, j) + (h(i + 1, j) - h(i, j)) * u;
    const double bottom = h(i, j + 1) + (h(i + 1, j + 1) - h(i, j + 1)) * u;
    return float(top + (bottom - top) * v);
}

} // namespace

TEST(TrnQueryRayTest, StraightDownFindsTheGroundOnEdgesAndCorners)
{
    auto t = TrnRayTestHills();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->m_gridDims.x, 2u);
    const struct
    {
        float x, y;
    } points[] = {
        {500, 0},       // the top edge of the chunks of the second row
        {500, -672},    // a sample row inside a chunk
        {0, 1536},      // the left edge of the chunks of the second column
        {500, 3072},    // the terrain's top edge
        {3072, 480},    // its right edge
        {-3072, -3072}, // its bottom-left corner
        {3072, 3072},   // its top-right corner
    };
    const CVec3 down = {0, 0, 1};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const float ground = TrnRayTestGround(t.get(), p.x, p.y);
        float length = 20000;
        ASSERT_TRUE(TrnQueryIntersect(t.get(), {p.x, p.y, -10000}, down, &length));
        EXPECT_NEAR(-10000 + length, ground, 0.05);
        float frac = 0;
        ASSERT_TRUE(
            TrnQuerySegment(t.get(), {p.x, p.y, ground - 100}, {p.x, p.y, ground + 300}, &frac));
        EXPECT_NEAR(frac, 0.25, 1e-4);
        // From below the ground looks at its back: no hit.
        length = 20000;
        EXPECT_FALSE(TrnQueryIntersect(t.get(), {p.x, p.y, 10000}, {0, 0, -1}, &length));
    }
    // The altitude query agrees where the ground is flat enough.
    float altitude = 0;
    ASSERT_TRUE(TrnQueryAltitude(t.get(), {500, 0, 0}, &altitude));
    EXPECT_NEAR(altitude, TrnRayTestGround(t.get(), 500, 0), 20);
    // Beside the terrain there is nothing.
    float length = 20000;
    EXPECT_FALSE(TrnQueryIntersect(t.get(), {3073, 0, -10000}, down, &length));
    EXPECT_FALSE(TrnQueryIntersect(t.get(), {0, 3073, -10000}, down, &length));
}
