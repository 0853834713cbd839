// The compass's per-frame update on the UI benchmarks' world: the agent
// dots, the map markers (drawn from their shared atlases) and the party's
// lines, with 0 to 2,000 agents, 0 to 256 markers and remote lines at their
// cap. Reports the median and the 99th percentile of the update and the
// heap allocations a steady frame makes (none is the aim). Then the
// minimap's refill: the strip copied when the centre crosses the window's
// margin, and the window filled from a chunk image not in the cache. Build
// without the sanitizers for real numbers.
#include "bench/support/benchsteps.h"
#include "bench/support/uibenchenv.h"
#include "engine/agent/agent.h"
#include "engine/gr/grimage.h"
#include "game/const/constmission.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/ui/game/compass/compassint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

const unsigned COMPASSBENCH_FRAMES = 300;
const float COMPASSBENCH_STEP = 1.0f / 60;
const uint32_t COMPASSBENCH_PLAYER = 7;
const uint32_t COMPASSBENCH_ICON = 0x10123;
// Remote players whose lines fill the canvas to its cap.
const unsigned COMPASSBENCH_LINE_PLAYERS = 8;

// An agent on a spiral around the player.
void CompassbenchAddAgent(uint32_t agent)
{
    const float radius = float(agent % 97) * 60, angle = float(agent) * 2.4f;
    UiBenchAddWorldAgent(agent, radius * std::cos(angle), radius * std::sin(angle));
}

void CompassbenchPutMarker(uint32_t id)
{
    struct
    {
        uint32_t msgId, id;
        float x, y;
        uint32_t plane, byteValue, value1, value2;
        char16_t name[8];
    } m = {0x8c, id, float(id % 16) * 250 - 2000, float(id / 16) * 250 - 2000, 0, 0, 0x3,
           COMPASSBENCH_ICON, {u'M', 0}};
    CharCliOnMarker(&m, nullptr);
}

void CompassbenchRemoveMarker(uint32_t id)
{
    const uint32_t m[3] = {0x8d, id, 0};
    CharCliOnMarker(m, nullptr);
}

void BM_CompassFrame(benchmark::State& state)
{
    const unsigned agents = unsigned(state.range(0));
    const unsigned markerCount = unsigned(state.range(1));
    const bool lines = state.range(2) != 0;
    CUiBenchEnv ui("compass");
    CGameViewBench game(&ui, COMPASSBENCH_PLAYER, 1, std::max(1u, agents));
    for (uint32_t agent = 1; agent <= std::max(1u, agents); ++agent)
        CompassbenchAddAgent(agent);
    for (uint32_t id = 1; id <= markerCount; ++id)
        CompassbenchPutMarker(id);
    {
        CCompassTargets targets(game.View());
        CCompassMarkers markers;
        CCompassCanvas canvas(game.View());
        const CompassSquare square = {0, 0, 256};
        targets.Resize(square);
        markers.Resize(square);
        canvas.Resize(square);
        if (lines) {
            // Every remote player draws its eight lines of sixteen knots, many
            // times over: the canvas keeps what its caps allow.
            int32_t knots[CCompassCanvas::MAX_KNOTS_SENT][2];
            for (unsigned k = 0; k < CCompassCanvas::MAX_KNOTS_SENT; ++k) {
                knots[k][0] = int32_t(k * 200) - 1600;
                knots[k][1] = int32_t((k % 2) * 300);
            }
            for (uint32_t player = 1; player <= COMPASSBENCH_LINE_PLAYERS; ++player)
                for (uint32_t id = 0; id < 2 * CCompassCanvas::MAX_REMOTE_STROKES; ++id)
                    for (unsigned part = 0; part < 8; ++part)
                        canvas.RemoteStroke(100 + player, id, CCompassCanvas::MAX_KNOTS_SENT,
                                            knots);
        }
        const float heading[2] = {0, 1};
        CompassView view;
        auto frame = [&] {
            targets.Update(view, heading, COMPASSBENCH_STEP);
            markers.Update(view);
            canvas.Update(view, COMPASSBENCH_STEP);
        };
        // The opening frames size every buffer.
        for (unsigned i = 0; i < 5; ++i)
            frame();
        BenchTimeSteps(state, COMPASSBENCH_FRAMES, "frame", frame);
        state.counters["dots"] = double(targets.m_dots.size());
        state.counters["atlases"] = double(markers.m_atlases.size());
        state.counters["line_vertices"] = double(canvas.m_vertexCount);
    }
    for (uint32_t id = 1; id <= markerCount; ++id)
        CompassbenchRemoveMarker(id);
    AgentClearAll(true);
}
BENCHMARK(BM_CompassFrame)
    ->ArgsProduct({{0, 100, 500, 2000}, {0, 64, 256}, {0, 1}})
    ->ArgNames({"agents", "markers", "lines"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// World 1 of the content: 4 x 8 chunk images of 512 texels; the benchmark
// writes the first two rows, each a DXT1 image of its own blocks.
const uint32_t COMPASSBENCH_WORLD = 1;
const float COMPASSBENCH_TEXEL = 96;

void CompassbenchWriteChunks(CUiBenchEnv* env)
{
    const GrDims dims = {CCompassMap::CHUNK, CCompassMap::CHUNK};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            GrImageBits bits = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
            auto* p = static_cast<uint8_t*>(bits[0]);
            for (size_t i = 0; i < size_t(dims.x / 4) * (dims.y / 4) * 8; ++i)
                p[i] = uint8_t(i * 31 + x * 7 + y * 13);
            TArray<uint8_t> out;
            GrImageSaveToMemory(&out, u"chunk.dds", bits, nullptr, GR_FORMAT_DXT1, dims, 1);
            GrImageFree(bits);
            env->WriteFile(ConstWorldMapGetChunkFile(COMPASSBENCH_WORLD, ConstWorldChunk{x, y}),
                           out.Ptr(), out.Count());
        }
}

// The minimap over the first 2,048 x 1,024 texels of world 1.
void CompassbenchStartMap(CCompassMap* map)
{
    const float mapRect[4] = {0, 0, 2048 * COMPASSBENCH_TEXEL, 1024 * COMPASSBENCH_TEXEL};
    const uint32_t worldRect[4] = {0, 0, 2048, 1024};
    map->Resize(CompassSquare{0, 0, 256});
    map->Start(COMPASSBENCH_WORLD, mapRect, worldRect, 0);
}

CompassView CompassbenchMapView(float tx, float ty)
{
    return CompassView{tx * COMPASSBENCH_TEXEL, (1024 - ty) * COMPASSBENCH_TEXEL, 0, 1};
}

// The centre steps back and forth across the window's margin: each update
// copies one 32-texel strip from a cached chunk and rebuilds the texture.
void BM_CompassMinimapMargin(benchmark::State& state)
{
    CUiBenchEnv ui("compassmargin");
    CompassbenchWriteChunks(&ui);
    CCompassMap map;
    CompassbenchStartMap(&map);
    map.Update(CompassbenchMapView(256, 256));
    bool east = false;
    const unsigned refills = map.m_refills;
    for (auto _ : state) {
        east = !east;
        map.Update(CompassbenchMapView(east ? 290.0f : 256.0f, 256));
    }
    state.counters["refills/iter"] =
        double(map.m_refills - refills) / double(std::max<uint64_t>(state.iterations(), 1));
    state.counters["chunk_loads"] = double(map.m_chunkLoads);
}
BENCHMARK(BM_CompassMinimapMargin)->Unit(benchmark::kMicrosecond);

// The centre jumps from chunk to chunk through eight of them, more than the
// cache holds: each update reads and decodes a chunk image and fills the
// whole window.
void BM_CompassMinimapChunkMiss(benchmark::State& state)
{
    CUiBenchEnv ui("compasschunk");
    CompassbenchWriteChunks(&ui);
    CCompassMap map;
    CompassbenchStartMap(&map);
    unsigned next = 0;
    const unsigned loads = map.m_chunkLoads;
    for (auto _ : state) {
        const unsigned chunk = next++ % 8;
        map.Update(CompassbenchMapView(float(chunk % 4) * 512 + 256, float(chunk / 4) * 512 + 256));
    }
    state.counters["chunk_loads/iter"] =
        double(map.m_chunkLoads - loads) / double(std::max<uint64_t>(state.iterations(), 1));
    // The window holds the chunk's blocks, not the dark tile of a failed read.
    const uint8_t dark[8] = {0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0};
    state.counters["read"] = std::equal(dark, dark + 8, map.m_blocks.begin()) ? 0 : 1;
}
BENCHMARK(BM_CompassMinimapChunkMiss)->Unit(benchmark::kMicrosecond);

} // namespace
