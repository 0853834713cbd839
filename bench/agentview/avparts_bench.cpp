// The agent view's clock and animation sets: one second of frames over
// 10,000 triggers due at random times, and resolving every (weapon kind,
// animation) slot of a model of 300 sequences, first from the sequence
// codes and then from the slot cache.
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrandom.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/model/model.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/parts/avanimruns.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Times two parts of the agent view apart from the rest of the game. The trigger benchmark queues
// a full set of random delays, steps the clock until they have run out, and checks a shared
// counter that each callback raises and each iteration resets. The two resolve benchmarks share
// one body, AvbResolve, on a model written to a file and loaded back; its flag decides whether the
// slots are filled before the clock starts or dropped after each iteration.
const unsigned AVB_TRIGGERS = 10000;
const unsigned AVB_FRAMES = 60;

unsigned s_avbFired = 0;

void AvbFire(IAgentView::CTrigger*)
{
    ++s_avbFired;
}

void BM_AvTriggerAdvance(benchmark::State& state)
{
    RandLcg random;
    std::vector<float> delays(AVB_TRIGGERS);
    // Delays run from 0 to 0.999 s in steps of a millisecond, drawn once so that each iteration
    // queues the same load.
    for (float& delay : delays)
        delay = float(RandLcgGet(&random) % 1000) * 0.001f;
    AvTriggerInit();
    for (auto _ : state) {
        s_avbFired = 0;
        for (float delay : delays)
            AvTriggerCreateCallback(1, delay, 0, nullptr, AvbFire);
        // Counting up to and including AVB_FRAMES gives 61 steps of 1/60 s, about 1.017 s in all,
        // so a delay of 0.999 s has run out by the last step even with rounding in the sum.
        for (unsigned frame = 0; frame <= AVB_FRAMES; ++frame)
            AvTriggerAdvance(1.0f / AVB_FRAMES);
        if (s_avbFired != AVB_TRIGGERS)
            state.SkipWithError("not every trigger fired");
    }
    AvTriggerShutdown();
    state.SetItemsProcessed(int64_t(state.iterations()) * AVB_TRIGGERS);
}
BENCHMARK(BM_AvTriggerAdvance)->Unit(benchmark::kMillisecond);

// A model of 300 sequence runs: the animations' codes with several letters.
HModel AvbModel()
{
    MwFile file = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&file.m_skeleton);
    MwSetSequences(&file.m_skeleton, AvAnimThreeHundredRuns(1.0f));
    const std::u16string path = MdlBenchRuntimeFile(file, "avparts_bench_model.mdl");
    const float origin[3] = {0, 0, 0};
    return ModelLoadDefault(path.c_str(), origin);
}

unsigned AvbResolveAll(AnimSet* set)
{
    // The sum gives the caller one value to pass to DoNotOptimize, which keeps the lookups from
    // being dropped as unused.
    unsigned found = 0;
    for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a) {
        for (unsigned kind = 0; kind < ANIM_WEAPON_KINDS; ++kind) {
            uint32_t code, index;
            found += AnimSetResolve(set, kind, a, &code, &index);
        }
    }
    return found;
}

void AvbResolve(benchmark::State& state, bool cached)
{
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    HModel model = AvbModel();
    if (!ModelIsLoaded(model)) {
        state.SkipWithError("model not loaded");
    } else {
        for (auto _ : state) {
            state.PauseTiming();
            AnimSet* set = AnimSetGet(model, false);
            // An untimed first pass resolves the slots, so the timed pass below meets them already
            // filled.
            if (cached)
                AvbResolveAll(set);
            state.ResumeTiming();
            benchmark::DoNotOptimize(AvbResolveAll(set));
            state.PauseTiming();
            AnimSetRelease(set);
            // Dropped only after the set is released, so that the next iteration starts from the
            // sequence codes again.
            if (!cached)
                AnimSetCacheShutdown();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * CHAR_ANIMATIONS * ANIM_WEAPON_KINDS);
    }
    AnimSetCacheShutdown();
    HandleClose(model);
    ModelFlushUnused();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

void BM_AnimSetResolveFirst(benchmark::State& state)
{
    AvbResolve(state, false);
}
BENCHMARK(BM_AnimSetResolveFirst)->Unit(benchmark::kMicrosecond);

void BM_AnimSetResolveCached(benchmark::State& state)
{
    AvbResolve(state, true);
}
BENCHMARK(BM_AnimSetResolveCached)->Unit(benchmark::kMicrosecond);

} // namespace
