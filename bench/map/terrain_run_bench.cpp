// The terrain's task loop: a whole 25 x 25 window built at budget 2 (time
// per chunk), the worst frame while the window fills at budgets 0 and 1
// (against a 16.7 ms frame), and a settled frame of the default 3,000 units
// (aim: 1 ms). Build without the sanitizers for real numbers.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trngeom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

CTerrain* BenchRunTerrain()
{
    // 48 x 48 chunks of rolling ground.
    CTerrain* t = TrnCreateBlank({0, -147456, 147456, 0}, 0);
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) =
                -100 - 600 * std::sin(float(x) * 0.037f) * std::cos(float(y) * 0.051f);
    return t;
}

const float s_benchTarget[3] = {0, 0, 0};

void BM_TerrainFillWindow(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* t = BenchRunTerrain();
        TrnSetBudget(t, 2);
        const float pos[3] = {24 * 3072 + 100, -24 * 3072 - 100, -1500};
        state.ResumeTiming();
        TrnUpdate(t, pos, s_benchTarget, 1);
        state.PauseTiming();
        TrnDestroy(t);
        state.ResumeTiming();
    }
    state.counters["chunks"] = 625;
    state.SetItemsProcessed(int64_t(state.iterations()) * 625);
}
BENCHMARK(BM_TerrainFillWindow)->Unit(benchmark::kMillisecond);

// Worst frame while the window fills at budget 0 or 1 (no camera jump).
void BM_TerrainWorstFillFrame(benchmark::State& state)
{
    double worst = 0;
    unsigned frames = 0;
    for (auto _ : state) {
        CTerrain* t = BenchRunTerrain();
        const float pos[3] = {24 * 3072 + 100, -24 * 3072 - 100, -1500};
        TrnUpdateCamera(t, pos, s_benchTarget, 0); // take the jump's boost
        TrnSetBudget(t, uint32_t(state.range(0)));
        t->updateMgr.m_boost = 3;
        do {
            auto start = std::chrono::steady_clock::now();
            TrnUpdate(t, pos, s_benchTarget, 1);
            t->updateMgr.m_boost = 3;
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            worst = ms > worst ? ms : worst;
            ++frames;
        } while (t->taskMgr.Total());
        TrnDestroy(t);
    }
    state.counters["worst_ms"] = worst;
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_TerrainWorstFillFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A settled terrain whose camera drifts: the default 3,000-unit frame.
void BM_TerrainDefaultFrame(benchmark::State& state)
{
    CTerrain* t = BenchRunTerrain();
    TrnSetBudget(t, 2);
    float pos[3] = {24 * 3072 + 100, -24 * 3072 - 100, -1500};
    TrnUpdate(t, pos, s_benchTarget, 1);
    t->updateMgr.m_budget = 3;
    for (auto _ : state) {
        pos[0] += 40;
        TrnUpdate(t, pos, s_benchTarget, 1);
    }
    TrnDestroy(t);
}
BENCHMARK(BM_TerrainDefaultFrame)->Unit(benchmark::kMicrosecond);

} // namespace
