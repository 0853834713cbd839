// Path map build at bloat time: the walkable terrain trace and the build of
// the ground's trapezoids for terrains of 1024 x 1024 to 4096 x 4096
// samples (the whole build, with its peak memory), and the trapezoidal map
// alone in segments, trapezoids and query nodes per second.
// Build without the sanitizers for real numbers (see map_bench.cpp).
#include "engine/map/path/pathinputs.h"
#include "engine/map/path/pathtrace.h"
#include "engine/map/services/mstag.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// Rolling hills with cliffs round plateaus and a few steep ridges, 96 units
// a sample, and four start points.
struct CPathBakeTerrain
{
    unsigned side;
    std::vector<float> heights;
    std::vector<float> starts;
    float origin;
};

const CPathBakeTerrain& PathBakeTerrain(unsigned side)
{
    static std::map<unsigned, std::unique_ptr<CPathBakeTerrain>> s_terrains;
    auto& slot = s_terrains[side];
    if (!slot) {
        slot = std::make_unique<CPathBakeTerrain>();
        slot->side = side;
        slot->origin = -48.0f * float(side);
        slot->heights.resize(size_t(side) * side);
        for (unsigned r = 0; r < side; ++r)
            for (unsigned c = 0; c < side; ++c) {
                const float x = float(c), y = float(r);
                float z = -600.0f - 250.0f * std::sin(x / 17.0f) * std::cos(y / 13.0f) -
                          120.0f * std::sin((x + y) / 5.0f);
                // Plateaus every 256 samples, cliffs round them.
                const float px = std::fmod(x, 256.0f) - 128, py = std::fmod(y, 256.0f) - 128;
                if (px * px + py * py < 30.0f * 30.0f)
                    z -= 1500.0f;
                slot->heights[size_t(r) * side + c] = z;
            }
        // A start point in each quarter, as maps carry a handful.
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned c = side / 4 + (q % 2) * side / 2 + 3,
                           r = side / 4 + (q / 2) * side / 2 + 5;
            slot->starts.push_back(slot->origin + 96.0f * float(c) + 10);
            slot->starts.push_back(-slot->origin - 96.0f * float(r) - 10);
        }
    }
    return *slot;
}

PathTraceInput PathBakeInput(const CPathBakeTerrain& t)
{
    PathTraceInput in = {};
    in.detailLevel = 3;
    in.dimsX = in.dimsY = t.side;
    in.heights = t.heights.data();
    in.originX = t.origin;
    in.originY = -t.origin;
    in.startCount = unsigned(t.starts.size() / 2);
    in.starts = t.starts.data();
    return in;
}

double PathBakePeakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_PathTraceTerrain(benchmark::State& state)
{
    const CPathBakeTerrain& t = PathBakeTerrain(unsigned(state.range(0)));
    std::vector<IPath::IBuild::Segment> segs;
    for (auto _ : state) {
        segs.clear();
        if (!PathTraceTerrain(PathBakeInput(t), &segs))
            state.SkipWithError("trace failed");
    }
    state.counters["segments"] = double(segs.size());
    state.counters["samples/s"] =
        benchmark::Counter(double(t.side) * t.side, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PathTraceTerrain)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// The whole ground build: trace, seeds, trapezoids, portals and records.
void BM_PathBakeGround(benchmark::State& state)
{
    const CPathBakeTerrain& t = PathBakeTerrain(unsigned(state.range(0)));
    size_t segments = 0, bytes = 0;
    for (auto _ : state) {
        std::vector<IPath::IBuild::Segment> segs;
        std::vector<IPath::IBuild::PortalInput> portals;
        std::vector<IPath::IBuild::SeedRecord> seeds;
        if (!PathTraceTerrain(PathBakeInput(t), &segs)) {
            state.SkipWithError("trace failed");
            break;
        }
        for (size_t i = 0; i < t.starts.size(); i += 2) {
            IPath::IBuild::SeedRecord seed;
            if (PathDataSeedFromStart(t.starts[i], t.starts[i + 1], &seed))
                seeds.push_back(seed);
        }
        TArray<uint8_t> out;
        if (!PathDataBuildMaps(0, segs, portals, seeds, &out)) {
            state.SkipWithError("build failed");
            break;
        }
        segments = segs.size();
        bytes = out.Count();
    }
    state.counters["segments"] = double(segments);
    state.counters["chunk_MB"] = double(bytes) / (1 << 20);
    state.counters["peak_MB"] = PathBakePeakMegabytes();
}
BENCHMARK(BM_PathBakeGround)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

// The trapezoidal map of one map index from the traced segments.
void BM_PathBuildTrapezoids(benchmark::State& state)
{
    const CPathBakeTerrain& t = PathBakeTerrain(unsigned(state.range(0)));
    static std::map<unsigned, std::vector<IPath::IBuild::Segment>> s_segs;
    std::vector<IPath::IBuild::Segment>& segs = s_segs[t.side];
    if (segs.empty())
        PathTraceTerrain(PathBakeInput(t), &segs);
    std::vector<IPath::IBuild::Seed> seeds;
    for (size_t i = 0; i < t.starts.size(); i += 2)
        seeds.push_back({t.starts[i], t.starts[i + 1]});
    uint32_t counts[8] = {};
    for (auto _ : state) {
        IPath::IBuild::PortalTable table;
        TArray<uint8_t> out;
        std::vector<IPath::IBuild::Seed> copy = seeds;
        if (!PathBuildMap(0, segs.data(), unsigned(segs.size()), copy.data(), unsigned(copy.size()),
                          nullptr, 0, &table, &out)) {
            state.SkipWithError("build failed");
            break;
        }
        // Record 0 holds the map's counts after its tag and length.
        for (unsigned k = 0; k < 8; ++k)
            counts[k] = MsGetU32(out.Ptr() + 5 + 4 * k);
    }
    const auto rate = benchmark::Counter::kIsIterationInvariantRate;
    state.counters["segments/s"] = benchmark::Counter(double(segs.size()), rate);
    state.counters["trapezoids/s"] = benchmark::Counter(double(counts[2]), rate);
    state.counters["nodes/s"] = benchmark::Counter(double(counts[3]) + counts[4] + counts[5], rate);
    state.counters["trapezoids"] = double(counts[2]);
}
BENCHMARK(BM_PathBuildTrapezoids)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
