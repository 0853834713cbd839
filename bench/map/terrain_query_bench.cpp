// Terrain queries beside a brute-force loop over the same triangles:
// TrnQueryAltitude at radii 0, 50 and 200 (aim: microseconds), and the
// segment test over 1 to 40,000 units. Build without the sanitizers for
// real numbers.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnqueryint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// 16 x 16 chunks (512 x 512 samples, 49,152 units a side) of rolling ground.
CTerrain* BenchQueryTerrain()
{
    // The lambda runs on the first call alone, and the benchmarks then share this terrain, so none
    // of them may alter it.
    static CTerrain* s_terrain = [] {
        CTerrain* t = TrnCreateBlank({0, -49152, 49152, 0}, 0);
        // Heights sit on cell corners, one more per axis than there are cells, hence <=. Without
        // the last row and column the border triangles would keep their blank height. The formula
        // stays between -700 and 500.
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x)
                t->mapMgr.heights.Cell(x, y) =
                    -100 - 600 * std::sin(float(x) * 0.037f) * std::cos(float(y) * 0.051f);
        // Has to follow the height writes, since the ranges are computed from them.
        t->mapMgr.ComputeAllRanges();
        return t;
    }();
    return s_terrain;
}

std::vector<CVec2> BenchQueryPoints()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(100.0f, 49000.0f);
    std::vector<CVec2> points(1024);
    // The terrain's y runs from -49152 to 0, so y is negated. Points keep at least 100 units from
    // the edge: a radius of 50 stays inside, while 200 can reach past it.
    for (CVec2& p : points)
        p = {coord(rng), -coord(rng)};
    return points;
}

void BM_TerrainQueryAltitude(benchmark::State& state)
{
    CTerrain* t = BenchQueryTerrain();
    const std::vector<CVec2> points = BenchQueryPoints();
    const float radius = float(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and relies on there being exactly 1024 points, a power of two.
        const CVec2& p = points[i++ & 1023];
        float altitude;
        CVec3 normal;
        benchmark::DoNotOptimize(TrnQueryAltitude(t, {p.x, p.y, radius}, &altitude, &normal));
        benchmark::DoNotOptimize(altitude);
    }
}
BENCHMARK(BM_TerrainQueryAltitude)->Arg(0)->Arg(50)->Arg(200);

// Every triangle of the terrain, with a bounding-box test before the
// kernel.
void BM_TerrainQueryAltitudeBrute(benchmark::State& state)
{
    CTerrain* t = BenchQueryTerrain();
    const std::vector<CVec2> points = BenchQueryPoints();
    // Raises the argument 0 to a radius of 1, so that run measures a very small disc rather than a
    // point.
    const float radius = std::fmax(1.0f, float(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const CVec2& p = points[i++ & 1023];
        // Reset for each point, because the kernel gets the same altitude and normal for one
        // triangle after another.
        float altitude = INFINITY;
        CVec3 normal = {};
        for (uint32_t j = 0; j < t->dims.y; ++j)
            for (uint32_t k = 0; k < t->dims.x; ++k)
                for (unsigned half = 0; half < 2; ++half) {
                    const ITrnQuery::Tri tri = ITrnQuery::CellTri(k, j, half);
                    CVec3 v[3];
                    bool near = true;
                    for (unsigned n = 0; n < 3 && near; ++n) {
                        v[n] = ITrnQuery::Relative(t, tri.v[n][0], tri.v[n][1], p.x, p.y);
                        // Corners are relative to the query point, and a cell is 49,152 / 512 = 96
                        // units wide. One corner at radius + 96 or more on an axis therefore puts
                        // the whole triangle at least the radius away: for 200, a corner at x =
                        // 300 leaves the others at 204 or beyond. The loop stops there with v
                        // partly filled, which is fine as the kernel is then skipped.
                        near = std::fabs(v[n].x) < radius + 96 && std::fabs(v[n].y) < radius + 96;
                    }
                    if (near)
                        ITrnQuery::AltitudeKernel(v, radius, 3, &altitude, &normal);
                }
        benchmark::DoNotOptimize(altitude);
    }
}
BENCHMARK(BM_TerrainQueryAltitudeBrute)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// Segments falling at a slope of 1 in 20 onto the ground, of the given
// horizontal length.
std::vector<CVec3> BenchQuerySegments(float length)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(100.0f, 49000.0f), angle(0, 6.2831853f);
    std::vector<CVec3> out;
    for (int n = 0; n < 256; ++n) {
        const float a = angle(rng);
        // z runs from -900 - length / 20 to 900, for 1,000 units from -950 to 900, so the segment
        // spans the full height range of the ground. Only the start is kept within the terrain; a
        // long segment may end beyond its border.
        CVec3 s = {coord(rng), -coord(rng), -900 - length / 20};
        CVec3 e = {s.x + length * std::cos(a), s.y + length * std::sin(a), 900};
        out.push_back(s);
        out.push_back(e);
    }
    return out;
}

void BM_TerrainQuerySegment(benchmark::State& state)
{
    CTerrain* t = BenchQueryTerrain();
    const std::vector<CVec3> segments = BenchQuerySegments(float(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        // Segments are stored as start and end pairs, so i = 300 wraps to 44 and reads entries 88
        // and 89.
        const size_t k = 2 * (i++ & 255);
        float hit;
        benchmark::DoNotOptimize(TrnSegmentHitsTerrain(t, segments[k], segments[k + 1], 0, &hit));
    }
}
BENCHMARK(BM_TerrainQuerySegment)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Arg(40000);

// Every triangle's plane against the segment.
void BM_TerrainQuerySegmentBrute(benchmark::State& state)
{
    CTerrain* t = BenchQueryTerrain();
    const std::vector<CVec3> segments = BenchQuerySegments(float(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = 2 * (i++ & 255);
        const CVec3& a = segments[k];
        const double d[3] = {segments[k + 1].x - a.x, segments[k + 1].y - a.y,
                             segments[k + 1].z - a.z};
        double best = INFINITY;
        for (uint32_t j = 0; j < t->dims.y; ++j)
            for (uint32_t c = 0; c < t->dims.x; ++c)
                for (unsigned half = 0; half < 2; ++half) {
                    const ITrnQuery::Tri tri = ITrnQuery::CellTri(c, j, half);
                    CVec3 v[3];
                    for (unsigned n = 0; n < 3; ++n)
                        v[n] = ITrnQuery::Relative(t, tri.v[n][0], tri.v[n][1], a.x, a.y);
                    // Two edges from corner 1, widened to double before subtracting to limit
                    // rounding. Their cross product below is the plane's normal, left unnormalized
                    // because its length cancels out in hit.
                    const double u[3] = {double(v[2].x) - v[1].x, double(v[2].y) - v[1].y,
                                         double(v[2].z) - v[1].z};
                    const double w[3] = {double(v[0].x) - v[1].x, double(v[0].y) - v[1].y,
                                         double(v[0].z) - v[1].z};
                    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                         u[0] * w[1] - u[1] * w[0]};
                    const double dot = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                    // Skips triangles that face away from the segment's direction or lie parallel
                    // to it, which also keeps the division below from dividing by zero.
                    if (dot >= 0)
                        continue;
                    // Relative shifts x and y to the segment's start but leaves z as it was, so
                    // a.z is subtracted here alone.
                    const double da =
                        -(n[0] * v[0].x + n[1] * v[0].y + n[2] * (double(v[0].z) - a.z));
                    // Fraction along the segment where it meets the plane. With normal (0, 0, -1),
                    // a plane 950 below the start and d[2] = 1850, da is 950, dot is -1850 and hit
                    // is about 0.51.
                    const double hit = da / -dot;
                    if (hit >= 0 && hit <= 1 && hit < best)
                        best = hit; // the inside test is left out: a lower bound of the cost
                }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_TerrainQuerySegmentBrute)->Arg(1000)->Arg(40000)->Unit(benchmark::kMicrosecond);

} // namespace
