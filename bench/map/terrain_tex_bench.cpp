// The texturing's steps per texture band: nanoseconds per work unit of the
// tile blend (phases 3 and 4), the light steps and the DXT step, over a
// chunk of three generated tiles with blend shapes. The costs in work units
// are meant to track the time; a step far above its neighbours per unit
// needs its cost raised. Build without the sanitizers for real numbers
// (see map_bench.cpp).
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "tools/mapfile/maptile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct TrnTexBenchTerrain
{
    std::filesystem::path dir;
    CTerrain* terrain;

    TrnTexBenchTerrain()
    {
        dir = std::filesystem::temp_directory_path() / ("trntexbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        terrain = TrnCreateBlank({0, -6144, 6144, 0}, 0);
        const uint16_t colors[3] = {0xF800, 0x07E0, 0x001F};
        std::u16string paths;
        for (unsigned i = 0; i < 3; ++i) {
            MapFileTile tile;
            tile.shapedAlpha = true;
            for (uint16_t& c : tile.colors)
                c = colors[i];
            MapBytes bytes = MapFileTileDds(tile);
            std::filesystem::path p = dir / ("tile" + std::to_string(i) + ".dds");
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            paths += p.u16string() + u'\0';
        }
        const uint8_t types[3] = {0, 1, 2};
        const uint32_t values[3] = {0, 0, 0};
        CMapMgr& map = terrain->mapMgr;
        map.SetTileTypes(3, types);
        map.SetTileValues(3, values);
        for (unsigned y = 0; y <= terrain->dims.y; ++y)
            for (unsigned x = 0; x <= terrain->dims.x; ++x) {
                map.tileIds.Cell(x, y) = uint8_t((x / 5 + y / 7) % 3);
                map.heights.Cell(x, y) =
                    -100 - 150 * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f);
            }
        TrnRelightRect(terrain, {0, 0, terrain->dims.x + 1, terrain->dims.y + 1});
        TrnTexSetBuild(&terrain->texMgr, 3, paths.c_str());
    }
    ~TrnTexBenchTerrain()
    {
        TrnDestroy(terrain);
        std::filesystem::remove_all(dir);
    }
};

void BM_TrnTexSteps(benchmark::State& state)
{
    TrnTexBenchTerrain fixture;
    CTerrain* t = fixture.terrain;
    const unsigned band = unsigned(state.range(0));
    CChunk* chunk = t->chunkMgr.GetOrCreate({0, 0});
    chunk->FlagSet(CHUNK_FLAG_BUILT);
    chunk->m_band = band;
    double ns[3] = {}, units[3] = {}; // blend, light, DXT
    for (auto _ : state) {
        TrnTask task = {};
        task.coord = {0, 0};
        bool finished = false;
        while (!finished) {
            int64_t allowance = TRN_STEP_COST_MAX;
            const unsigned kind = task.phase >= 3   ? (task.phase == 5 ? 3 : 0)
                                  : task.phase == 2 ? (task.step < 0x10000 ? 1 : 2)
                                                    : 3;
            auto start = std::chrono::steady_clock::now();
            TrnTextureTaskStep(t, &task, &allowance, &finished);
            auto end = std::chrono::steady_clock::now();
            if (kind < 3) {
                ns[kind] += double(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
                units[kind] += double(TRN_STEP_COST_MAX - allowance);
            }
        }
    }
    state.counters["blend_ns_per_unit"] = units[0] ? ns[0] / units[0] : 0;
    state.counters["light_ns_per_unit"] = units[1] ? ns[1] / units[1] : 0;
    state.counters["dxt_ns_per_unit"] = units[2] ? ns[2] / units[2] : 0;
}
BENCHMARK(BM_TrnTexSteps)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The bloat of one downloaded tile (mips, cells, solid colour).
void BM_TrnTexBloat(benchmark::State& state)
{
    MapFileTile tile;
    tile.shapedAlpha = true;
    MapBytes dds = MapFileTileDds(tile);
    TArray<uint8_t> out;
    for (auto _ : state) {
        TrnTexBloatImage(uint32_t(dds.size()), dds.data(), &out);
        benchmark::DoNotOptimize(out.Ptr());
    }
}
BENCHMARK(BM_TrnTexBloat)->Unit(benchmark::kMillisecond);

} // namespace
