// The terrain's stored form and the visibility grid: height-stream decoding
// beside zlib's inflate on data of similar size, the bloat of a whole
// terrain with its peak memory (aim: 4096 x 4096 within 2 s), a full ray
// cast of the visibility grid (aim: 2 ms) and its per-frame pyramid (aim:
// 50 us). Build without the sanitizers for real numbers (see map_bench.cpp).
#include "base/rtl/rtlprop.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trndata.h"
#include "tools/mapfile/mapterrain.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <map>

namespace {

const MapBytes& BenchStripped(unsigned dims)
{
    static std::map<unsigned, MapBytes> s_cache;
    MapBytes& bytes = s_cache[dims];
    if (bytes.empty())
        bytes = MapFileTerrainStripped(MapFileTerrainHills(dims, dims));
    return bytes;
}

void BM_TerrainHeightDecode(benchmark::State& state)
{
    const unsigned dims = 512;
    const MapBytes& stripped = BenchStripped(dims);
    const uint8_t* start = stripped.data() + 8 + 10 + 1; // the height record
    std::vector<float> out(dims * dims);
    size_t streamBytes = 0;
    for (auto _ : state) {
        const uint8_t* cursor = start;
        bool ok =
            TrnHeightDecode(&cursor, stripped.data() + stripped.size(), dims, dims, out.data());
        benchmark::DoNotOptimize(ok);
        streamBytes = size_t(cursor - start);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 4));
    state.counters["stream_bytes"] = double(streamBytes);
}
BENCHMARK(BM_TerrainHeightDecode);

void BM_ZlibInflateHeights(benchmark::State& state)
{
    // The decoded heights compressed by zlib: a stream of similar size and
    // the same output.
    const unsigned dims = 512;
    MapFileTerrain hills = MapFileTerrainHills(dims, dims);
    std::vector<float> heights = MapFileTerrainExpectedHeights(hills);
    uLongf packedBytes = compressBound(uLong(heights.size() * 4));
    std::vector<Bytef> packed(packedBytes);
    compress2(packed.data(), &packedBytes, reinterpret_cast<const Bytef*>(heights.data()),
              uLong(heights.size() * 4), 6);
    std::vector<float> out(heights.size());
    for (auto _ : state) {
        uLongf outBytes = uLongf(out.size() * 4);
        int result =
            uncompress(reinterpret_cast<Bytef*>(out.data()), &outBytes, packed.data(), packedBytes);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 4));
    state.counters["stream_bytes"] = double(packedBytes);
}
BENCHMARK(BM_ZlibInflateHeights);

void BM_TerrainBloat(benchmark::State& state)
{
    unsigned dims = unsigned(state.range(0));
    const MapBytes& stripped = BenchStripped(dims);
    float side = 96.0f * float(dims);
    TrnWorldRect rect = {0, 0, side, side};
    for (auto _ : state) {
        Progress progress;
        progress.Init(nullptr, nullptr);
        TArray<uint8_t> out;
        bool ok = TrnDataBloat(rect, stripped.data(), unsigned(stripped.size()), &progress, &out);
        benchmark::DoNotOptimize(ok);
    }
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TerrainBloat)->Arg(1024)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);

// A loaded map of hills, current for the visibility grid.
CMap* BenchVisMap()
{
    static CMap* s_map = nullptr;
    if (!s_map) {
        const unsigned dims = 1024;
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 96.0f * dims, 96.0f * dims, 3, u"bench");
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(MapFileTerrainHills(dims, dims)));
        MapBytes bytes = file.Serialize();
        s_map = MapDataLoad(MAP_TYPE_CLIENT, u"bench", 0, unsigned(bytes.size()), bytes.data(),
                            nullptr);
    }
    PropContextSetSlot(PROP_SLOT_MAP, s_map);
    MapVisReset();
    return s_map;
}

void BM_VisRayCast(benchmark::State& state)
{
    BenchVisMap();
    float water = -10;
    for (auto _ : state) {
        // A new water level recasts every ray.
        water = water == -10 ? -11 : -10;
        MapVisUpdate(100, 200, -2000, water, nullptr, nullptr);
    }
    state.counters["casts"] = double(MapVisGetCastCount());
}
BENCHMARK(BM_VisRayCast)->Unit(benchmark::kMillisecond);

void BM_VisPyramid(benchmark::State& state)
{
    BenchVisMap();
    MapVisUpdate(100, 200, -2000, MAP_NO_WATER_Z, nullptr, nullptr);
    for (auto _ : state)
        MapVisUpdate(100, 200, -2000, MAP_NO_WATER_Z, nullptr, nullptr);
    state.counters["casts"] = double(MapVisGetCastCount());
}
BENCHMARK(BM_VisPyramid)->Unit(benchmark::kMicrosecond);

} // namespace
