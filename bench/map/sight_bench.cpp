// Line of sight on a large map: the build of the sight chunk from 20,000
// placed boxes, and queries per second, thin and with a radius, through the
// tree beside a brute force over every placement (the same records under a
// tree of one node). Build without the sanitizers for real numbers (see
// map_bench.cpp).
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "engine/map/services/mstag.h"
#include "engine/map/sight/sight.h"
#include "tools/mapfile/mapprops.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Four query benchmarks run the same 1024 random lines over one world of tilted boxes, and differ
// in which import of it they search and in the radius. SightBenchModel writes the collision file,
// SightBenchPlacements scatters boxes that name it, and SightBenchGet builds and imports both
// forms, compares their answers and keeps them in a static for SightBenchQuery. BM_SightBuild uses
// the same placements but times SightBuild alone. Fixed random seeds repeat the same world and
// lines from run to run.
const float SIGHT_BENCH_SIZE = 196608; // 64 terrain chunks
const unsigned SIGHT_BENCH_COUNT = 20000;

// A collision file of a box (half sizes 40, 40, 120) written to a
// temporary directory once.
const std::u16string& SightBenchModel()
{
    // Filled last, once the file is complete, so a non-empty name means there is a file to load.
    // Placements hold pointers into this string, so it must not change after the first call.
    static std::u16string s_name;
    if (!s_name.empty())
        return s_name;
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array.
    char dir[] = "/tmp/tl-sightbench-XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    const std::string path = std::string(dir) + "/box.col";
    HRiff riff = RiffCreate(2);
    MapBytes planes;
    MapFilePutU32(&planes, 1);
    MapFilePutU32(&planes, 1);
    MapFilePutU32(&planes, 0);
    MapFilePutU32(&planes, 6);
    // Each plane is an outward normal and an offset, and a point is inside where normal · p +
    // offset <= 0 for all six. On the first plane x = 40 gives 0, on the face, and x = 50 gives
    // 10, outside.
    const float box[6][4] = {{1, 0, 0, -40},  {-1, 0, 0, -40}, {0, 1, 0, -40},
                             {0, -1, 0, -40}, {0, 0, 1, -120}, {0, 0, -1, -120}};
    for (const auto& plane : box) {
        for (float v : plane)
            MapFilePutF32(&planes, v);
    }
    RiffChunkBeginWrite(riff, 4011)->Append(planes.data(), unsigned(planes.size()));
    RiffChunkEndWrite(riff, 4011);
    TArray<uint8_t> file;
    RiffSerialize(riff, &file);
    HandleClose(riff);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(file.Ptr(), 1, file.Count(), out);
    std::fclose(out);
    // Copies char by char into char16_t, which is right because the path is plain ASCII.
    s_name.assign(path.begin(), path.end());
    return s_name;
}

std::vector<SightZonePlacement> SightBenchPlacements()
{
    const std::u16string& name = SightBenchModel();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, SIGHT_BENCH_SIZE), turn(-1, 1);
    std::vector<SightZonePlacement> out;
    for (unsigned i = 0; i < SIGHT_BENCH_COUNT; ++i) {
        // A braced list is evaluated left to right, so x is drawn before y and the sequence stays
        // fixed.
        SightZonePlacement z{name.c_str(), {pos(rng), pos(rng), -100}, {0, 0, -1}, 1.0f};
        z.up[0] = 0.2f * turn(rng);
        z.up[1] = 0.2f * turn(rng);
        // The 1 stands for the square of up's third component, still -1 here. At the extreme, 0.2
        // on both axes gives a length of about 1.04 and a lean of about 16 degrees.
        const float len = std::sqrt(z.up[0] * z.up[0] + z.up[1] * z.up[1] + 1);
        for (float& v : z.up)
            v /= len;
        out.push_back(z);
    }
    return out;
}

struct SightBenchMap
{
    CSight* tree = nullptr;
    CSight* flat = nullptr; // one node listing every placement
    // Start x, y, z and then end x, y, z, so data() and data() + 3 serve as the two end points.
    std::vector<std::array<float, 6>> segments;
};

const SightBenchMap& SightBenchGet()
{
    static SightBenchMap s_map;
    if (s_map.tree)
        return s_map;
    const float bounds[4] = {0, 0, SIGHT_BENCH_SIZE, SIGHT_BENCH_SIZE};
    TArray<uint8_t> tree, placements, models;
    SightBuild(nullptr, SightBenchPlacements(), bounds, &tree, &placements, &models);
    const uint32_t identity[4] = {};
    const MapBytes p(placements.Ptr(), placements.Term()), m(models.Ptr(), models.Term());
    const MapBytes chunk = MapFileSightBloatPayload(MapBytes(tree.Ptr(), tree.Term()), p, m);
    s_map.tree = SightImport(identity, bounds, chunk.data(), unsigned(chunk.size()));
    MapBytes flat;
    // Counts the records that were really built, at 56 bytes each: 1,120,000 bytes make 20,000.
    const uint32_t count = placements.Count() / 56;
    // The single node is four integers, the last being the length of the index list that follows.
    // Listing each index from 0 to count - 1 leaves nothing to prune, while the placement and
    // model bytes stay those of the real tree.
    for (uint32_t v : {0u, 0u, 0u, count})
        MapFilePutU32(&flat, v);
    for (uint32_t i = 0; i < count; ++i)
        MapFilePutU32(&flat, i);
    const MapBytes flatChunk = MapFileSightBloatPayload(flat, p, m);
    s_map.flat = SightImport(identity, bounds, flatChunk.data(), unsigned(flatChunk.size()));
    if (!s_map.tree || !s_map.flat)
        std::abort();
    // Lines of sight of up to 4,000 units, at the height of the boxes.
    std::mt19937 rng(11);
    // Starts keep 4,000 units from the border and offsets reach 2,800 on an axis, so both ends
    // stay on the map. The longest line is 2,800 x 1.414, about 3,960 units across.
    std::uniform_real_distribution<float> pos(4000, SIGHT_BENCH_SIZE - 4000), off(-2800, 2800),
        z(-200, 0);
    for (unsigned i = 0; i < 1024; ++i) {
        const float x = pos(rng), y = pos(rng);
        s_map.segments.push_back({x, y, z(rng), x + off(rng), y + off(rng), z(rng)});
    }
    // The tree answers as the brute force does, or the times compare nothing.
    for (const auto& seg : s_map.segments) {
        // These are the two radii the benchmarks use; a new one there belongs here too.
        for (float radius : {0.0f, 30.0f}) {
            float a = 1, b = 1;
            const bool ta = SightQueryLine(s_map.tree, seg.data(), seg.data() + 3, 0, &a, radius);
            const bool tb = SightQueryLine(s_map.flat, seg.data(), seg.data() + 3, 0, &b, radius);
            // Fractions are compared only when both report a hit. The tolerance of 1e-5 is about
            // 0.04 units on a 4,000-unit line.
            if (ta != tb || (ta && std::fabs(a - b) > 1e-5f)) {
                std::fprintf(stderr, "sight_bench: the tree and the brute force differ\n");
                std::abort();
            }
        }
    }
    return s_map;
}

void SightBenchQuery(benchmark::State& state, bool flat, float radius)
{
    // Fetched before the timed loop, so the first benchmark's build and cross-check stay out of
    // its result.
    const SightBenchMap& map = SightBenchGet();
    CSight* sight = flat ? map.flat : map.tree;
    size_t i = 0;
    unsigned blocked = 0;
    for (auto _ : state) {
        const auto& s = map.segments[i++ % map.segments.size()];
        float fraction = 1;
        blocked += SightQueryLine(sight, s.data(), s.data() + 3, 0, &fraction, radius);
        benchmark::DoNotOptimize(fraction);
    }
    // A share from 0 to 1, which can be compared between runs whose iteration counts differ.
    state.counters["blocked"] = double(blocked) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SightQueryThin(benchmark::State& state)
{
    SightBenchQuery(state, false, 0);
}
BENCHMARK(BM_SightQueryThin);

void BM_SightQueryRadius(benchmark::State& state)
{
    SightBenchQuery(state, false, 30);
}
BENCHMARK(BM_SightQueryRadius);

void BM_SightBruteForceThin(benchmark::State& state)
{
    SightBenchQuery(state, true, 0);
}
BENCHMARK(BM_SightBruteForceThin);

void BM_SightBruteForceRadius(benchmark::State& state)
{
    SightBenchQuery(state, true, 30);
}
BENCHMARK(BM_SightBruteForceRadius);

void BM_SightBuild(benchmark::State& state)
{
    const std::vector<SightZonePlacement> zones = SightBenchPlacements();
    const float bounds[4] = {0, 0, SIGHT_BENCH_SIZE, SIGHT_BENCH_SIZE};
    for (auto _ : state) {
        // Fresh arrays in each pass keep earlier output from piling up; their allocation is part
        // of the measured time.
        TArray<uint8_t> tree, placements, models;
        SightBuild(nullptr, zones, bounds, &tree, &placements, &models);
        benchmark::DoNotOptimize(tree.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIGHT_BENCH_COUNT);
}
BENCHMARK(BM_SightBuild)->Unit(benchmark::kMillisecond);

} // namespace
