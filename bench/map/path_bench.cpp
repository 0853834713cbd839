// Path maps: point location on brick-laid maps of 10,000 to 50,000
// trapezoids beside a linear scan, searches between random pairs at several
// distance limits (those that reach their goal apart from those that give
// up), straight walks and movement tests against obstacles.
// Build without the sanitizers for real numbers (see map_bench.cpp).
#include "engine/map/path/pathint.h"
#include "tools/mapfile/mappath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

const float BENCH_BRICK = 100.0f;

// Rows of bricks, every other row shifted by half a brick: each brick has
// two neighbours above and two below.
MapFilePathDesc PathBenchBricks(unsigned side)
{
    MapFilePathDesc d;
    d.rect[0] = d.rect[1] = 0;
    d.rect[2] = d.rect[3] = BENCH_BRICK * float(side + 1);
    d.maps.resize(1);
    for (unsigned row = 0; row < side; ++row) {
        const float shift = row % 2 ? BENCH_BRICK / 2 : 0;
        for (unsigned col = 0; col < side; ++col)
            d.maps[0].rects.push_back({shift + col * BENCH_BRICK, row * BENCH_BRICK,
                                       shift + (col + 1) * BENCH_BRICK, (row + 1) * BENCH_BRICK});
    }
    for (unsigned i = 0; i < 400; ++i)
        d.obstacles.push_back({float((i * 7919) % side) * BENCH_BRICK + 30,
                               float((i * 104729) % side) * BENCH_BRICK + 30, 20});
    return d;
}

struct CPathBenchMap
{
    MapFilePathDesc desc;
    PathState* path = nullptr;
    ~CPathBenchMap()
    {
        if (path)
            PathDestroy(path);
    }
};

CPathBenchMap* PathBenchGet(unsigned side)
{
    static std::map<unsigned, std::unique_ptr<CPathBenchMap>> s_maps;
    auto& slot = s_maps[side];
    if (!slot) {
        slot = std::make_unique<CPathBenchMap>();
        slot->desc = PathBenchBricks(side);
        MapBytes bytes = MapFilePathPayload(slot->desc);
        slot->path = PathImport(bytes.data(), unsigned(bytes.size()), nullptr);
        PathSetMapInfo(slot->path, slot->desc.rect, 0);
    }
    return slot.get();
}

uint32_t PathBenchRandom(uint32_t* seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    return *seed >> 8;
}

PathPoint PathBenchPoint(unsigned side, uint32_t* seed)
{
    const float extent = BENCH_BRICK * float(side) - 1;
    return PathPoint{BENCH_BRICK / 2 + float(PathBenchRandom(seed) % 100000) / 100000 * extent,
                     1 + float(PathBenchRandom(seed) % 100000) / 100000 * (extent - 1), 0, nullptr};
}

void BM_PathFindTrapezoid(benchmark::State& state)
{
    const unsigned side = unsigned(state.range(0));
    CPathBenchMap* m = PathBenchGet(side);
    uint32_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTrapezoid(m->path, PathBenchPoint(side, &seed)));
    state.counters["trapezoids"] = double(side) * side;
}
BENCHMARK(BM_PathFindTrapezoid)->Arg(100)->Arg(160)->Arg(224);

void BM_PathLinearScan(benchmark::State& state)
{
    const unsigned side = unsigned(state.range(0));
    CPathBenchMap* m = PathBenchGet(side);
    const std::vector<PathTrap>& traps = m->path->staticData.map[0]->traps;
    uint32_t seed = 1;
    for (auto _ : state) {
        const PathPoint p = PathBenchPoint(side, &seed);
        const PathTrap* found = nullptr;
        for (const PathTrap& t : traps)
            if (PathTrapContains(t, p.x, p.y)) {
                found = &t;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PathLinearScan)->Arg(100)->Arg(224);

// Random pairs whose search at the limit reaches the goal (`reached`) or
// gives up (`reached` false: every trapezoid within the limit is closed
// before the nearest one or a straight walk answers), up to `count` of them,
// and the share of reaching pairs among all pairs drawn.
// Room for the corners of the longest path across the brick map.
const unsigned PATH_BENCH_MAX_POINTS = 4096;

struct CPathSearchPairs
{
    std::vector<std::pair<PathPoint, PathPoint>> pairs;
    double reachedShare = 0;
};

CPathSearchPairs PathBenchSearchPairs(CPathBenchMap* m, unsigned side, float limit, bool reached,
                                      unsigned count)
{
    CPathSearchPairs out;
    uint32_t seed = 7;
    unsigned drawn = 0, reaching = 0;
    std::vector<PathPoint> points(PATH_BENCH_MAX_POINTS);
    while (out.pairs.size() < count && drawn < 100 * count) {
        const PathPoint a = PathBenchPoint(side, &seed), b = PathBenchPoint(side, &seed);
        ++drawn;
        PathPoint located;
        if (!FindBufferTrapezoid(m->path, a) || !PathLocatePoint(m->path, b, &located))
            continue;
        unsigned n = 0;
        PathQueryFind(m->path, a, b, limit, PATH_BENCH_MAX_POINTS, &n, points.data());
        // Room for every corner: a path that reached its goal ends on it.
        const bool ok = n && n < PATH_BENCH_MAX_POINTS && points[n - 1].x == located.x &&
                        points[n - 1].y == located.y;
        reaching += ok;
        if (ok == reached)
            out.pairs.push_back({a, b});
    }
    out.reachedShare = drawn ? double(reaching) / drawn : 0;
    return out;
}

// Searches at several distance limits, the pairs that reach their goal apart
// from those that give up: a search that gives up closes every trapezoid
// within the limit (its cost grows with the limit's square), one that
// reaches the goal closes those along its way (its cost grows with the
// distance). Mixing the two made the cost look as if it fell with the limit.
void BM_PathSearch(benchmark::State& state)
{
    const unsigned side = 100;
    CPathBenchMap* m = PathBenchGet(side);
    const float limit = float(state.range(0));
    const bool reached = state.range(1) != 0;
    const CPathSearchPairs set = PathBenchSearchPairs(m, side, limit, reached, 256);
    if (set.pairs.empty()) {
        state.SkipWithError("no pair of this kind");
        return;
    }
    std::vector<PathPoint> points(PATH_BENCH_MAX_POINTS);
    size_t next = 0;
    for (auto _ : state) {
        const auto& pair = set.pairs[next];
        next = next + 1 < set.pairs.size() ? next + 1 : 0;
        unsigned count = 0;
        PathQueryFind(m->path, pair.first, pair.second, limit, PATH_BENCH_MAX_POINTS, &count,
                      points.data());
        benchmark::DoNotOptimize(count);
    }
    state.counters["pairs"] = double(set.pairs.size());
    state.counters["reached_share"] = set.reachedShare;
}
// Every pair reaches its goal within 20,000 units on this map: no search
// gives up there.
BENCHMARK(BM_PathSearch)
    ->ArgNames({"limit", "reached"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({20000, 1})
    ->Args({1000, 0})
    ->Args({4000, 0});

void BM_PathDir(benchmark::State& state)
{
    const unsigned side = 100;
    CPathBenchMap* m = PathBenchGet(side);
    uint32_t seed = 3;
    PathPoint points[64];
    for (auto _ : state) {
        const PathPoint a = PathBenchPoint(side, &seed);
        const float angle = float(PathBenchRandom(&seed) % 6283) / 1000;
        const float dir[2] = {std::cos(angle), std::sin(angle)};
        unsigned count = 0;
        PathQueryDir(m->path, a, dir, 2000, 0, 64, &count, points);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PathDir);

void BM_PathTestMove(benchmark::State& state)
{
    const unsigned side = 100;
    CPathBenchMap* m = PathBenchGet(side);
    uint32_t seed = 5;
    for (auto _ : state) {
        const PathPoint a = PathBenchPoint(side, &seed);
        const float angle = float(PathBenchRandom(&seed) % 6283) / 1000;
        const float start[2] = {a.x, a.y},
                    move[2] = {2000 * std::cos(angle), 2000 * std::sin(angle)};
        float centre[2], radius;
        benchmark::DoNotOptimize(
            PathTestMove(m->path, m->desc.rect, start, move, 20, m->desc.rect, centre, &radius));
    }
}
BENCHMARK(BM_PathTestMove);

} // namespace
