// The terrain's task loop: a whole 25 x 25 window built at budget 2 (time
// per chunk), the worst frame and the frame count while the window fills
// after a map enter at budgets 0 and 1 and at the default 3,000 units
// (against a 16.7 ms frame; a frame does at most TRN_FRAME_WORK_MAX units,
// timed in the thread's CPU time), and a settled frame of the default 3,000
// units with the camera walking over the map (aim: 1 ms). Build without the
// sanitizers for real numbers.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trngeom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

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

// The calling thread's CPU time in milliseconds: a frame's own work, not the
// time other processes on a loaded machine took from it.
double BenchRunThreadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The camera's place in the middle of the 48 x 48 chunk terrain.
const float s_benchCentre[3] = {24 * 3072 + 100, -24 * 3072 - 100, -1500};

// Every chunk of the window round the camera is built and nothing is queued.
bool BenchRunSettled(CTerrain* t)
{
    if (t->taskMgr.Total())
        return false;
    const TrnRect& r = t->updateMgr.m_activeRect;
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return false;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            if (!c || !ChunkIsBuilt(c))
                return false;
        }
    return true;
}

void BM_TerrainFillWindow(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* t = BenchRunTerrain();
        TrnSetBudget(t, 2);
        state.ResumeTiming();
        TrnUpdate(t, s_benchCentre, s_benchTarget, 1);
        state.PauseTiming();
        const bool settled = BenchRunSettled(t);
        TrnDestroy(t);
        if (!settled) {
            state.SkipWithError("the window did not fill");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["chunks"] = 625;
    state.SetItemsProcessed(int64_t(state.iterations()) * 625);
}
BENCHMARK(BM_TerrainFillWindow)->Unit(benchmark::kMillisecond);

// The frames that fill the window after a map enter, as the game runs them:
// the first update comes with the camera's jump onto the map (its boost is
// the update manager's own), then one update per frame until no task is
// left. Budget 0 and 1 are the game camera's; 3 is the terrain's own default
// before any budget is chosen (3,000 units a frame).
void BM_TerrainWorstFillFrame(benchmark::State& state)
{
    const uint32_t budget = uint32_t(state.range(0));
    double worst = 0, total = 0;
    unsigned frames = 0, fills = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* t = BenchRunTerrain();
        if (budget < 3)
            TrnSetBudget(t, budget);
        state.ResumeTiming();
        unsigned fillFrames = 0;
        do {
            const double start = BenchRunThreadMs();
            TrnUpdate(t, s_benchCentre, s_benchTarget, 1);
            const double ms = BenchRunThreadMs() - start;
            worst = ms > worst ? ms : worst;
            total += ms;
            ++fillFrames;
        } while ((t->taskMgr.Total() || t->updateMgr.m_installList.Count()) &&
                 fillFrames < 100000);
        state.PauseTiming();
        if (!BenchRunSettled(t)) {
            state.SkipWithError("the window did not fill");
            TrnDestroy(t);
            break;
        }
        frames += fillFrames;
        ++fills;
        TrnDestroy(t);
        state.ResumeTiming();
    }
    if (!fills)
        return;
    state.counters["worst_ms"] = worst;
    state.counters["frames"] = double(frames) / fills;
    state.counters["fill_ms"] = total / fills;
}
BENCHMARK(BM_TerrainWorstFillFrame)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A settled terrain whose camera walks: the default 3,000-unit frame. The
// camera goes 40 units a frame along x and turns back every 300 frames, so
// it stays within 12,000 units of the middle however many frames run.
void BM_TerrainDefaultFrame(benchmark::State& state)
{
    CTerrain* t = BenchRunTerrain();
    TrnSetBudget(t, 2);
    float pos[3] = {s_benchCentre[0], s_benchCentre[1], s_benchCentre[2]};
    TrnUpdate(t, pos, s_benchTarget, 1);
    if (!BenchRunSettled(t)) {
        state.SkipWithError("the window did not fill");
        TrnDestroy(t);
        return;
    }
    t->updateMgr.m_budget = 3;
    unsigned frame = 0;
    float step = 40;
    for (auto _ : state) {
        if (++frame % 300 == 0)
            step = -step;
        pos[0] += step;
        TrnUpdate(t, pos, s_benchTarget, 1);
    }
    // The camera stayed over the map and the window followed it.
    const TrnWorldRect& w = t->worldRect;
    const TrnRect& r = t->updateMgr.m_activeRect;
    const uint32_t chunkX = uint32_t((pos[0] - w.x0) / 3072);
    if (pos[0] <= w.x0 || pos[0] >= w.x1 || chunkX < r.x0 || chunkX >= r.x1)
        state.SkipWithError("the camera left the map");
    state.counters["queued"] = double(t->taskMgr.Total());
    TrnDestroy(t);
}
BENCHMARK(BM_TerrainDefaultFrame)->Unit(benchmark::kMicrosecond);

} // namespace
