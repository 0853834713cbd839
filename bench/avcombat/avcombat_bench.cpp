// Character views in combat with their models in the archive: 200
// characters of one block model walking and fighting, each blow showing its
// hit and damage effect models. Counts the heap allocations of a combat
// frame against a frame without blows, also while the rest of the game asks
// the model preload for many other files, and the allocations of one effect
// model instance of a file already loaded, made anew or taken back from the
// instances finished effects left. A blow's effect files stay loaded (each
// showing asks the preload, which keeps the files asked for last), and a
// finished effect's instance serves the next effect of its file, so a
// combat frame allocates about as little as a steady one. Build without the
// sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "bench/support/avbenchworld.h"
#include "bench/support/benchalloc.h"
#include "engine/model/model.h"
#include "game/agentview/avghost.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CombatFrameWithEffectModels(benchmark::State& state)
{
    CAvBenchWorld world(unsigned(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    world.MeasureFrames(state);
}
BENCHMARK(BM_CombatFrameWithEffectModels)
    ->Args({200, 1, 0})
    ->Args({200, 1, 1})
    ->Args({200, 0, 1})
    ->ArgNames({"views", "fighting", "other_models"})
    ->Unit(benchmark::kMicrosecond);

// One effect model instance of a loaded file: made and let go, or taken for
// an effect that ends, which leaves it for the next.
void BM_EffectInstance(benchmark::State& state)
{
    const bool reused = state.range(0) != 0;
    CAvBenchWorld world(4, false, false);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(AV_BENCH_EFFECTS[0], name);
    const float at[3] = {0, 0, 0};
    HModel keep = ModelLoad(name, at, 0x2, nullptr);
    uint64_t allocs = 0, n = 0;
    for (auto _ : state) {
        const uint64_t before = BenchAllocCount();
        if (reused) {
            AvGhost* ghost = AvGhostCreateFromFile(name, 0, 0, at, GHOST_FLAG_NO_PRELOAD);
            AvGhostDestroy(ghost);
            AvGhostUpdateAll(0.0f, nullptr); // the record goes back to the free list
        } else {
            HandleClose(ModelLoad(name, at, 0x2, nullptr));
        }
        allocs += BenchAllocCount() - before;
        ++n;
    }
    HandleClose(keep);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocs"] = double(allocs) / double(n);
}
BENCHMARK(BM_EffectInstance)->Arg(0)->Arg(1)->ArgName("reused");

} // namespace
