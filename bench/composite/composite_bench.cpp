// Composites in an outpost: about 200 player composites of generated content
// on the recording back end, a few of them re-dyed every frame and rebuilt by
// CompositeProcessPending (blits and adjustments counted); and the texture
// cache's cost for a file it already holds.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "tests/game/composite/compositetest.h"
#include "engine/gr/record/grddirecord.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const unsigned COMPOSITEBENCH_COUNT = 200;
const unsigned COMPOSITEBENCH_CHANGES_PER_FRAME = 8;

unsigned s_blits = 0;
unsigned s_adjusts = 0;

void CompositebenchObserve(const CompositeTrace& trace)
{
    s_blits += trace.kind == COMPOSITE_TRACE_BLIT;
    s_adjusts += trace.kind == COMPOSITE_TRACE_ADJUST;
}

// The generated content in a temporary archive and a recording device for
// the length of one benchmark.
struct CompositeBenchWorld
{
    CompositeBenchWorld() : world("compositebench")
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetDefault(device);
        CompositeTestWriteContent(world.archive);
        CompositeTestWriteLate(world.archive);
    }
    ~CompositeBenchWorld()
    {
        CompositeShutdown();
        CompositeDataClear();
        HandleClose(device);
    }
    CompositeTestWorld world;
    HGrDevice device = nullptr;
};

void BM_CompositeProcessPendingOutpost(benchmark::State& state)
{
    CompositeBenchWorld world;
    const float origin[3] = {0, 0, 0};
    std::vector<HComposite> composites;
    for (unsigned i = 0; i < COMPOSITEBENCH_COUNT; ++i) {
        HComposite c = CompositePlayerCreate(
            0, i % 2, CompositeTestAppearance(i % 3, 0, COMPOSITE_TEST_PROFESSION, int(i % 16) - 8),
            origin, nullptr, nullptr);
        CompositeSetItem(c, COMPOSITE_TEST_CHEST, 0, 0);
        composites.push_back(c);
    }
    CompositeProcessPending();
    s_blits = s_adjusts = 0;
    CompositeSetTraceObserver(CompositebenchObserve);
    unsigned next = 0, frames = 0;
    for (auto _ : state) {
        for (unsigned k = 0; k < COMPOSITEBENCH_CHANGES_PER_FRAME; ++k) {
            HComposite c = composites[next++ % COMPOSITEBENCH_COUNT];
            CompositeSetItem(c, COMPOSITE_TEST_CHEST, 1 + (next % 9), 1);
        }
        CompositeProcessPending();
        ++frames;
    }
    CompositeSetTraceObserver(nullptr);
    state.counters["blits/frame"] = frames ? double(s_blits) / frames : 0;
    state.counters["adjusts/frame"] = frames ? double(s_adjusts) / frames : 0;
    for (HComposite c : composites)
        CompositeClose(c);
}
BENCHMARK(BM_CompositeProcessPendingOutpost)->Unit(benchmark::kMicrosecond);

void BM_CompositeTextureCacheHit(benchmark::State& state)
{
    CompositeBenchWorld world;
    const float origin[3] = {0, 0, 0};
    HComposite c = CompositePlayerCreate(
        0, 0, CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION), origin, nullptr, nullptr);
    // The face's skin texture is in the cache now.
    const uint32_t file = CompositeDataGetItem(COMPOSITE_TEST_FACE)->file[3];
    for (auto _ : state) {
        bool placeholder = false;
        HGrTexture texture = CompositeTextureGet(file, COMPOSITE_CACHE_PLACEHOLDER, &placeholder);
        benchmark::DoNotOptimize(texture);
        HandleClose(texture);
    }
    CompositeClose(c);
}
BENCHMARK(BM_CompositeTextureCacheHit);

} // namespace
