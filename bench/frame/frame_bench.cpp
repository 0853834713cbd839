// Placement and command-list rebuild of frame trees of 5,000 and 20,000
// frames over the recording graphics layer: windows of rows of controls, each
// frame with a background model. The steady frame also counts the heap
// allocations it makes (none is the aim).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/benchalloc.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace {

int32_t BenchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

void Step()
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrRectUpdatePass();
    FrContentUpdate(1.0f / 60);
    FrCacheRender(1.0f / 60);
}

// Windows of 10 rows of 9 controls (100 frames a window) until `frames`.
// Each benchmark first checks that the tree drew: render commands for the
// models of the frames on screen (the lowest windows of the 20,000-frame tree
// reach past the screen's bottom) and no error from the recording layer.
void BuildTree(unsigned frames)
{
    FrRootCreate();
    FrRectComputeScale(1920, 1080);
    unsigned made = 0;
    for (unsigned w = 0; made < frames; ++w) {
        const uint32_t window = FrameCreate(0, 0, w + 1, BenchProc, nullptr, nullptr);
        FrameSetRect(window, FramePoint{float(w % 16) * 100, float(w / 16 % 10) * 90},
                     FramePoint{400, 300});
        ++made;
        for (unsigned r = 0; r < 10 && made < frames; ++r) {
            const uint32_t row = FrameCreate(window, 0, r + 1, BenchProc, nullptr, nullptr);
            FrameSetPosition(row,
                             FramePosition{FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT | FRAME_PLACE_TOP,
                                           // distances from the window's top
                                           4, float(r) * 28 + 28, 4, float(r) * 28 + 4});
            ++made;
            for (unsigned c = 0; c < 8 && made < frames; ++c, ++made) {
                const uint32_t control = FrameCreate(row, 0, c + 1, BenchProc, nullptr, nullptr);
                FrameSetRect(control, FramePoint{float(c) * 48, 2}, FramePoint{44, 20});
            }
        }
    }
    Step();
}

bool TreeDrew(benchmark::State& state)
{
    unsigned models = 0;
    for (const GrRecord::Command& cmd : GrRecord::Commands())
        models += unsigned(cmd.models.size());
    if (models >= unsigned(state.range(0)) * 9 / 10 && GrRecord::Errors().empty())
        return true;
    state.SkipWithError("the frame tree did not draw");
    return false;
}

void TearDownTree(benchmark::State& state)
{
    unsigned count = 0;
    FrCacheGetOrder(&count);
    state.counters["drawn"] = double(count);
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    GrRecord::ClearCommands();
}

// Every frame placed anew: the pass after a screen-size change.
void BM_Placement(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    for (auto _ : state) {
        FrRectResolveAll();
        FrRectUpdatePass();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    TearDownTree(state);
}

// The command list rebuilt after one frame's content changed, then replayed.
void BM_CommandRebuild(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    for (auto _ : state) {
        FrCacheContentChanged();
        GrRecord::ClearCommands();
        FrCacheRender(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    TearDownTree(state);
}

// The drawing order and the command list rebuilt (a popup activated, a
// frame shown or hidden), then replayed.
void BM_OrderAndCommandRebuild(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    for (auto _ : state) {
        FrCacheOrderChanged();
        GrRecord::ClearCommands();
        FrCacheRender(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    TearDownTree(state);
}

// A still UI: the kept command list replayed.
void BM_Replay(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    for (auto _ : state) {
        GrRecord::ClearCommands();
        FrCacheRender(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    TearDownTree(state);
}

// A steady frame of the frame system: ids, timers, placement, hover,
// content and the kept command list.
void SteadyStep()
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrTimersAdvance(1.0f / 60);
    FrRectUpdatePass();
    FrameMouseUpdate();
    FrContentUpdate(1.0f / 60);
    FrCacheRender(1.0f / 60);
}

void BM_SteadyFrame(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    // The recording layer keeps nothing, so what allocates is the frame
    // system. The first steady frame may still settle; the second must not
    // allocate, and must draw without errors.
    GrRecord::SetRecording(false);
    SteadyStep();
    const uint64_t before = BenchAllocCount();
    SteadyStep();
    const uint64_t allocs = BenchAllocCount() - before;
    state.counters["allocs"] = double(allocs);
    if (allocs || !GrRecord::Errors().empty()) {
        state.SkipWithError(allocs ? "a steady frame allocated" : "the steady frame drew wrongly");
        GrRecord::SetRecording(true);
        TearDownTree(state);
        return;
    }
    for (auto _ : state)
        SteadyStep();
    GrRecord::SetRecording(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    TearDownTree(state);
}

// One mouse move: the hit test over the drawing order and the hover.
void BM_HitTestPerMove(benchmark::State& state)
{
    BuildTree(unsigned(state.range(0)));
    if (!TreeDrew(state)) {
        TearDownTree(state);
        return;
    }
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        FrameMouseEvent evt{0, 0, float(i % 97) / 97.0f, float(i % 89) / 89.0f, 0, 0};
        FrameOnMouseMove(evt);
    }
    FrameOnMouseLeave();
    TearDownTree(state);
}

} // namespace

BENCHMARK(BM_SteadyFrame)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTestPerMove)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Placement)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandRebuild)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderAndCommandRebuild)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
