// The terrain's task steps, each in nanoseconds per work unit of its cost:
// Build (low-resolution vertices 95, error and peak fields 1000 with the
// geoset, high-resolution vertices 475), Predecimate (8), triangulation
// (4 + 1 per 40 leaf boxes), stitching (1 per notice) and index buffers
// (1 + 1 per 70 leaf boxes), over the chunks of a filled 25 x 25 window. A
// unit is meant to be about 100 ns of every step on a quiet machine; a step
// far off needs its cost changed (trnrun.cpp). The chunks here are warm in
// the caches: a map enter's fresh chunks take about twice as long for the
// fields. Build without the sanitizers for real numbers.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trngeom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

struct BenchStepWindow
{
    CTerrain* t;
    std::vector<CChunk*> chunks;
    float pos[3] = {24 * 3072 + 100, -24 * 3072 - 100, -1500};

    BenchStepWindow()
    {
        t = TrnCreateBlank({0, -147456, 147456, 0}, 0);
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x)
                t->mapMgr.heights.Cell(x, y) =
                    -100 - 600 * std::sin(float(x) * 0.037f) * std::cos(float(y) * 0.051f);
        TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
        TrnApplyPrefs(t);
        TrnSetBudget(t, 2);
        const float target[3] = {0, 0, 0};
        TrnUpdate(t, pos, target, 1);
        TrnUpdate(t, pos, target, 1);
        const TrnRect& r = t->updateMgr.m_activeRect;
        for (uint32_t y = r.y0; y < r.y1; ++y)
            for (uint32_t x = r.x0; x < r.x1; ++x)
                chunks.push_back(t->chunkMgr.GetChunk({x, y}));
    }
    ~BenchStepWindow()
    {
        TrnDestroy(t);
        TrnSetPref(TRN_PREF_TEX_QUALITY, 2);
    }
};

unsigned BenchStepLeaves(const CChunk* c)
{
    return c->m_boxMaps[0].m_leafCount;
}

// Runs `step` over every chunk of the window per iteration; `cost` gives
// the units charged for a chunk.
template <class Step, class Cost>
void BenchStepRun(benchmark::State& state, BenchStepWindow& w, Step step, Cost cost)
{
    double ns = 0, units = 0;
    for (auto _ : state) {
        for (CChunk* c : w.chunks) {
            units += double(cost(c));
            auto start = std::chrono::steady_clock::now();
            step(c);
            ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                      .count();
        }
    }
    state.counters["ns_per_unit"] = units ? ns / units : 0;
}

void BM_TerrainStepBuildVertices(benchmark::State& state)
{
    BenchStepWindow w;
    BenchStepRun(
        state, w,
        [&](CChunk* c) {
            TrnBuildLowResVertices(w.t, c->m_coord.x, c->m_coord.y, w.t->updateMgr.m_vertices);
        },
        [](const CChunk*) { return 95; });
}
BENCHMARK(BM_TerrainStepBuildVertices)->Unit(benchmark::kMillisecond);

void BM_TerrainStepBuildFields(benchmark::State& state)
{
    BenchStepWindow w;
    BenchStepRun(
        state, w,
        [&](CChunk* c) {
            TrnComputeErrors(w.t, c->m_coord.x, c->m_coord.y, c->m_errorField);
            TrnComputePeaks(w.t, c->m_coord.x, c->m_coord.y, c->m_peakField, &c->m_largest,
                            &c->m_smallest);
        },
        [](const CChunk*) { return 1000; });
}
BENCHMARK(BM_TerrainStepBuildFields)->Unit(benchmark::kMillisecond);

void BM_TerrainStepBuildHiRes(benchmark::State& state)
{
    BenchStepWindow w;
    std::vector<TrnHiResVertex> vertices(TRN_HIRES_VERTICES);
    BenchStepRun(
        state, w,
        [&](CChunk* c) { TrnBuildHiResVertices(w.t, c->m_coord.x, c->m_coord.y, vertices.data()); },
        [](const CChunk*) { return 475; });
}
BENCHMARK(BM_TerrainStepBuildHiRes)->Unit(benchmark::kMillisecond);

void BM_TerrainStepPredecimate(benchmark::State& state)
{
    BenchStepWindow w;
    TArray<TrnCoord> list;
    bool away = false;
    for (auto _ : state) {
        // The camera moves between two places: every choice is made anew.
        away = !away;
        const float camera[3] = {w.pos[0] + (away ? 2000.0f : 0.0f), w.pos[1], w.pos[2]};
        double ns = 0;
        auto start = std::chrono::steady_clock::now();
        for (CChunk* c : w.chunks)
            c->Predecimate(camera, &list);
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                 .count();
        state.counters["ns_per_unit"] = ns / (8.0 * double(w.chunks.size()));
        // Back to a settled state for the next round.
        for (CChunk* c : w.chunks)
            c->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
        list.Truncate(0);
    }
}
BENCHMARK(BM_TerrainStepPredecimate)->Unit(benchmark::kMillisecond);

// Triangulation, stitching and index buffers of the whole window, as one
// Decimate task does them.
void BM_TerrainStepDecimate(benchmark::State& state)
{
    BenchStepWindow w;
    CUpdateMgr& u = w.t->updateMgr;
    double triNs = 0, triUnits = 0, stitchNs = 0, stitchUnits = 0, indexNs = 0, indexUnits = 0;
    for (auto _ : state) {
        for (CChunk* c : w.chunks) {
            c->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
            u.m_triangulateList.Push(c->m_coord);
        }
        auto start = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < u.m_triangulateList.Count(); ++i) {
            CChunk* c = w.t->chunkMgr.GetChunk(u.m_triangulateList[i]);
            triUnits += 4 + BenchStepLeaves(c) / 40;
            c->Triangulate(w.t->m_gridDims, &u.m_triangulateList, &u.m_noticeList);
            c->PostIncomingNotices(&u.m_noticeList);
        }
        auto mid = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < u.m_noticeList.Count(); ++i) {
            const TrnNotice n = u.m_noticeList[i];
            CChunk* c = w.t->chunkMgr.GetChunk({n.x, n.y});
            if (CChunk* other = c->m_neighbours[n.direction]) {
                c->SendSplits(other, n.direction, w.t->m_gridDims, &u.m_noticeList);
                stitchUnits += 1;
            }
        }
        auto end = std::chrono::steady_clock::now();
        triNs += std::chrono::duration<double, std::nano>(mid - start).count();
        stitchNs += std::chrono::duration<double, std::nano>(end - mid).count();
        start = std::chrono::steady_clock::now();
        for (CChunk* c : w.chunks) {
            c->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
            indexUnits += 1 + BenchStepLeaves(c) / 70;
            c->BuildIndexBuffer();
        }
        indexNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        u.m_triangulateList.Truncate(0);
        u.m_noticeList.Truncate(0);
    }
    state.counters["tri_ns_per_unit"] = triUnits ? triNs / triUnits : 0;
    state.counters["stitch_ns_per_unit"] = stitchUnits ? stitchNs / stitchUnits : 0;
    state.counters["index_ns_per_unit"] = indexUnits ? indexNs / indexUnits : 0;
}
BENCHMARK(BM_TerrainStepDecimate)->Unit(benchmark::kMillisecond);

} // namespace
