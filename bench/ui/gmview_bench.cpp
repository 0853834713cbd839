// The game view's frame with no agent and with 50 agents on the map: the
// time message, the update (camera, view volume, services) and the render
// with the frame system's draw, through the recording back end. Reports the
// median and the 99th percentile of the frame over 1,000 steady frames and
// the heap allocations a steady frame makes (none is the aim), apart from
// those of the recording back end, which keeps every command it is given
// (a real device keeps none; they are reported on their own). Build
// without the sanitizers for real numbers.
#include "bench/support/benchalloc.h"
#include "bench/support/uibenchenv.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const float GMVIEWBENCH_STEP = 1.0f / 60;
const unsigned GMVIEWBENCH_FRAMES = 1000;
const uint32_t GMVIEWBENCH_PLAYER = 7;

} // namespace

// The recorder's entry (engine/gr/record/grddirecord.cpp), which Install
// hands the graphics layer.
namespace DdiRecord {
unsigned Execute(uint32_t deviceId, uint32_t bytes, const void* commands);
} // namespace DdiRecord

namespace {

// The allocations the recorder makes keeping the commands.
uint64_t s_gmviewBenchRecorderAllocs;

unsigned GmviewbenchExecute(uint32_t deviceId, uint32_t bytes, const void* commands)
{
    const uint64_t before = BenchAllocCount();
    const unsigned result = DdiRecord::Execute(deviceId, bytes, commands);
    s_gmviewBenchRecorderAllocs += BenchAllocCount() - before;
    return result;
}

// The game view with its agents on the UI benchmarks' world, its command
// lists counted apart.
struct CGmViewBenchEnv
{
    explicit CGmViewBenchEnv(unsigned agents)
        : ui("gmview", GmviewbenchExecute), game(&ui, GMVIEWBENCH_PLAYER, 1, agents)
    {
    }
    void Step() { ui.Step(GMVIEWBENCH_STEP); }

    CUiBenchEnv ui;
    CGameViewBench game;
};

void BM_GameViewFrame(benchmark::State& state)
{
    CGmViewBenchEnv env(unsigned(state.range(0)));
    // The opening frames: layout, the HUD's first draw.
    for (unsigned i = 0; i < 5; ++i)
        env.Step();
    std::vector<double> frameUs;
    frameUs.reserve(GMVIEWBENCH_FRAMES);
    uint64_t allocs = 0, recorderAllocs = 0;
    for (auto _ : state) {
        frameUs.clear();
        allocs = recorderAllocs = 0;
        for (unsigned i = 0; i < GMVIEWBENCH_FRAMES; ++i) {
            const uint64_t before = BenchAllocCount();
            const uint64_t recorderBefore = s_gmviewBenchRecorderAllocs;
            const auto start = std::chrono::steady_clock::now();
            env.Step();
            const auto end = std::chrono::steady_clock::now();
            const uint64_t recorder = s_gmviewBenchRecorderAllocs - recorderBefore;
            allocs += BenchAllocCount() - before - recorder;
            recorderAllocs += recorder;
            frameUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::sort(frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p99_us"] = frameUs[frameUs.size() * 99 / 100];
    if (BENCH_COUNTS_ALLOCS) {
        state.counters["allocs/frame"] = double(allocs) / GMVIEWBENCH_FRAMES;
        state.counters["recorder_allocs/frame"] = double(recorderAllocs) / GMVIEWBENCH_FRAMES;
    }
}
BENCHMARK(BM_GameViewFrame)
    ->Arg(0)
    ->Arg(50)
    ->ArgNames({"agents"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
