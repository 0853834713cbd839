// The texts over agents: the per-update pass that lays out every name and
// pushes overlapping ones apart, with 20 to 200 names of agents standing on
// one spot (the worst case: every name overlaps every other and the pass
// stacks them all), reporting the median and the 99th percentile of a pass
// and its allocations; and 30 3D numbers made on one agent in one frame,
// each placed aside from those before it. Build without the sanitizers for
// real numbers.
#include "bench/support/benchsteps.h"
#include "bench/support/uibenchenv.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/ui/game/agenttext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

const uint32_t AGENTTEXTBENCH_PLAYER = 7;
const unsigned AGENTTEXTBENCH_PASSES = 500;
const unsigned AGENTTEXTBENCH_NUMBERS = 30;

// An agent of the agent world at the origin.
void AgenttextbenchAddAgent(uint32_t agent)
{
    UiBenchAddWorldAgent(agent, 0, 0);
}

// A camera that sees the origin in the middle of the view: names hang at
// depth 2, heads and bodies (down the z axis) at depth 12.
void AgenttextbenchCamera(bool fromAbove)
{
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    if (fromAbove)
        GrTransformRotate(GR_TRANSFORM_VIEW, GrVec3{1, 0, 0}, 3.14159265f);
}

void BM_AgentTextAvoid(benchmark::State& state)
{
    const unsigned names = unsigned(state.range(0));
    CUiBenchEnv ui("agenttext");
    CGameViewBench game(&ui, AGENTTEXTBENCH_PLAYER, 1, names);
    for (uint32_t agent = 1; agent <= names; ++agent) {
        AgenttextbenchAddAgent(agent);
        AtNameRec rec{agent, 1, 1, u"Agent name", -2, 0, 0, 0, nullptr, 0, 0};
        FrameCreate(game.View(), 0x100, 0x3000000 + agent, AtNameProc, &rec, nullptr);
    }
    // The names decode and take their sizes.
    for (unsigned i = 0; i < 3; ++i)
        ui.Step(1.0f / 60);
    auto pass = [] {
        AgenttextbenchCamera(false);
        AgentTextAvoidUpdate();
    };
    pass();
    BenchTimeSteps(state, AGENTTEXTBENCH_PASSES, "pass", pass);
    for (uint32_t agent = 1; agent <= names; ++agent)
        if (const uint32_t name = FrameGetChild(game.View(), 0x3000000 + agent))
            FrameDestroy(name);
    AgentClearAll(true);
}
BENCHMARK(BM_AgentTextAvoid)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->ArgName("names")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_AgentTextModelNumbers(benchmark::State& state)
{
    CUiBenchEnv ui("agenttextnum");
    CGameViewBench game(&ui, AGENTTEXTBENCH_PLAYER, 1, 1);
    AgenttextbenchAddAgent(1);
    uint64_t allocs = 0;
    unsigned frames = 0;
    for (auto _ : state) {
        const uint64_t before = BenchAllocCount();
        AgenttextbenchCamera(true);
        for (unsigned i = 0; i < AGENTTEXTBENCH_NUMBERS; ++i) {
            AtModelNumberRec rec{1, i % 3, nullptr, 0, 0, 0, 0, 0, 0, int32_t(i * 37) - 500};
            FrameCreate(game.View(), 0, 0x1000001, AtModelNumberProc, &rec, nullptr);
        }
        allocs += BenchAllocCount() - before;
        ++frames;
        state.PauseTiming();
        while (FrameGetChild(game.View(), 0x1000001))
            FrameDestroy(FrameGetChild(game.View(), 0x1000001));
        state.ResumeTiming();
    }
    if (BENCH_COUNTS_ALLOCS && frames)
        state.counters["allocs/frame"] = double(allocs) / frames;
    AgentClearAll(true);
}
BENCHMARK(BM_AgentTextModelNumbers)->Unit(benchmark::kMicrosecond);

} // namespace
