// Zone population: cells populated per second at levels 0 and 2 over a
// terrain of hills, and the whole-map placement list the path and sight
// builds ask for. Build without the sanitizers for real numbers (see
// map_bench.cpp).
#include "engine/map/zones/zonesint.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"

#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

const float s_zbRect[4] = {-6144, -6144, 6144, 6144};

struct CZonesBenchMap
{
    CZones* zones = nullptr;
    CTerrain* terrain = nullptr;
    explicit CZonesBenchMap(bool dataOnly = true)
    {
        const MapFileZonesDesc desc = MapFileZonesSample(-6144, -6144, 6144, 6144);
        const MapBytes bloated = MapFileZonesBloatPayload(desc, s_zbRect);
        std::u16string names;
        for (const std::u16string& name : MapFileZonesNames(desc)) {
            names += name;
            names.push_back(0);
        }
        names.push_back(0);
        zones = ZonesImport(s_zbRect, 0, unsigned(bloated.size()), bloated.data(), names.c_str(),
                            dataOnly);
        const MapBytes t = MapFileTerrainBloated(MapFileTerrainHills(128, 128));
        static const char16_t noDeps[1] = {0};
        Progress progress;
        progress.Init(nullptr, nullptr);
        terrain = TrnCreate({-6144, -6144, 6144, 6144}, 0, unsigned(t.size()), t.data(), noDeps,
                            &progress, true);
        ZonesSetTerrain(zones, terrain);
    }
    ~CZonesBenchMap()
    {
        ZonesDestroy(zones);
        if (terrain)
            TrnDestroy(terrain);
    }
};

// Cells of one level inside the meadow, populated and released again.
void BM_ZonesPopulateCells(benchmark::State& state)
{
    CZonesBenchMap map;
    const unsigned level = unsigned(state.range(0));
    const int32_t side = 96 << level;
    const int32_t rect[4] = {-4900 / side, -4900 / side, 1200 / side, 1200 / side};
    int64_t cells = 0;
    for (auto _ : state) {
        ZoneMapPopulateRect(map.zones, level, rect);
        ZoneMapReleaseRect(map.zones, level, rect);
        cells += int64_t(rect[2] - rect[0]) * (rect[3] - rect[1]);
    }
    state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZonesPopulateCells)->Arg(0)->Arg(2);

// The whole-map enumeration of levels 2 to 4 (the path build's request).
void BM_ZonesGetPlacements(benchmark::State& state)
{
    CZonesBenchMap map;
    size_t count = 0;
    for (auto _ : state) {
        std::vector<ZonePlacementRecord> records;
        ZonesGetPlacements(map.zones, unsigned(state.range(0)), false, &records);
        count = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["placements"] = double(count);
}
BENCHMARK(BM_ZonesGetPlacements)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// A fast pan across the map (150 units a frame, diagonally and back): the
// mean and the worst frame of the zone map's update; with argument 1 the
// ground cover's clusters are built as their blocks enter the window.
void BM_ZonesCameraPan(benchmark::State& state)
{
    CZonesBenchMap map(state.range(0) == 0);
    const float target[3] = {0, 0, 0};
    double worst = 0;
    int64_t frames = 0;
    float position = -5000, step = 150;
    for (auto _ : state) {
        position += step;
        if (position > 5000 || position < -5000)
            step = -step;
        const float camera[3] = {position, position * 0.5f, -800};
        auto start = std::chrono::steady_clock::now();
        ZonesUpdate(map.zones, camera, target);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (frames++ > 0) // the first frame fills every window
            worst = std::max(worst, ms);
    }
    state.counters["worst ms"] = worst;
}
BENCHMARK(BM_ZonesCameraPan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
