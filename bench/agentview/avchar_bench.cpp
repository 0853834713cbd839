// Character views in combat: 200 characters walking as the server tells
// them, each frame some of them attacked, damaged, shaken and given new
// stat rates, then every view updated and rendered. The steady frame also
// counts the heap allocations it makes (none is the aim: actions, effects,
// triggers and stored data come from block pools, and the effect models a
// blow spawns are instances a finished effect of the same file left
// behind). Build without the sanitizers for real numbers.
#include "bench/support/avbenchworld.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CharViewsInCombat(benchmark::State& state)
{
    // Without blows the frame is steady: walking, regeneration, the bars
    // and the views' update and render.
    CAvBenchWorld world(unsigned(state.range(0)), state.range(1) != 0, false);
    world.MeasureFrames(state);
}
BENCHMARK(BM_CharViewsInCombat)
    ->Args({200, 1})
    ->Args({200, 0})
    ->ArgNames({"views", "fighting"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
