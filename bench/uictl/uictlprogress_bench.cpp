// The game's progress bars over the recording graphics layer: the per-frame
// tick of 100 bars with their fades, flashes and springs running (which must
// not allocate), and the redraw of 100 bars whose values all changed.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/benchalloc.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "game/ui/controls/uictlprogress.h"
#include "engine/gr/record/grrecord.h"

namespace {

const char16_t* const UICTLBENCH_FONT_FILE[] = {u"font"};
const uint32_t UICTLBENCH_FONT_RANGE[][2] = {{33, 127}};
const unsigned UICTLBENCH_BARS = 100;

void UiCtlBenchStep(float seconds)
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    float time[2] = {seconds, seconds};
    FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    FrRectUpdatePass();
    FrContentUpdate(seconds);
    FrCacheRender(seconds);
}

// 25 bars of each look in a column, each with text and a fade under way.
struct CUiCtlBenchScene
{
    CUiCtlBenchScene()
    {
        FrRootCreate();
        FrRectComputeScale(1920, 1080);
        FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, UICTLBENCH_FONT_FILE, UICTLBENCH_FONT_RANGE);
        const FrameProc procs[4] = {UiCtlProgressActionProc, UiCtlProgressColorProc,
                                    UiCtlProgressFlatProc, UiCtlProgressStatProc};
        for (unsigned i = 0; i < UICTLBENCH_BARS; ++i) {
            const unsigned look = i % 4;
            const uint32_t bar = FrameCreate(0, 0, i + 1, procs[look], nullptr, nullptr);
            FrameSetRect(bar, FramePoint{float(look) * 400, float(i / 4) * 40},
                         FramePoint{300, look == 2 ? 6.0f : 24.0f});
            CtlProgressSetMax(bar, 1000);
            CtlProgressSetCurrent(bar, i * 10);
            if (look != 2)
                CtlProgressSetCoded(bar, u"500 / 1000");
            if (look == 1)
                FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS,
                                 reinterpret_cast<void*>(intptr_t(2)), nullptr);
            if (look == 3)
                FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS,
                                 reinterpret_cast<void*>(intptr_t(-1)), nullptr);
            m_bars[i] = bar;
        }
        Restart();
        UiCtlBenchStep(1.0f / 60);
    }
    ~CUiCtlBenchScene()
    {
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        FrFontResetTable();
    }
    // Starts every bar's animation again: skin cross-fades, flashes and
    // colour fades.
    void Restart()
    {
        ++m_round;
        for (unsigned i = 0; i < UICTLBENCH_BARS; ++i) {
            const uint32_t bar = m_bars[i];
            switch (i % 4) {
                case 0:
                    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, m_round % 4);
                    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH0, 0);
                    break;
                case 1: {
                    uint32_t color = (m_round & 1) ? 0xFFFF0000 : 0xFF00FF00;
                    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, &color,
                                     nullptr);
                    FrameSendMessage(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR, &color,
                                     nullptr);
                    break;
                }
                case 2:
                    Send(bar, UI_CTL_PROGRESS_FLAT_MSG_FLASH, 0);
                    break;
                default:
                    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, m_round % 7);
                    break;
            }
        }
    }
    static void Send(uint32_t bar, uint32_t msgId, uintptr_t value)
    {
        FrameSendMessage(bar, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    uint32_t m_bars[UICTLBENCH_BARS] = {};
    unsigned m_round = 0;
};

// One frame's tick of 100 bars: fades change alpha and colour only.
void BM_ProgressBarsTick(benchmark::State& state)
{
    CUiCtlBenchScene scene;
    float time[2] = {1.0f / 600, 1.0f / 600};
    unsigned frames = 0;
    unsigned long allocations = 0;
    for (auto _ : state) {
        if (++frames % 60 == 0) {
            // A tenth of a second of ticks later: all fades start again, and
            // the layers they emptied are drawn, outside the measure.
            state.PauseTiming();
            scene.Restart();
            UiCtlBenchStep(0);
            state.ResumeTiming();
        }
        const uint64_t before = BenchAllocCount();
        FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
        allocations += BenchAllocCount() - before;
    }
    state.counters["allocations_per_tick"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    if (allocations)
        state.SkipWithError("a tick allocated");
}
BENCHMARK(BM_ProgressBarsTick)->Unit(benchmark::kMicrosecond);

// One frame in which every bar's value changed: their fill layers are drawn
// again.
void BM_ProgressBarsRedraw(benchmark::State& state)
{
    CUiCtlBenchScene scene;
    uint32_t value = 0;
    const uint64_t before = BenchAllocCount();
    for (auto _ : state) {
        value = (value + 7) % 1000;
        for (uint32_t bar : scene.m_bars)
            CtlProgressSetCurrent(bar, value);
        UiCtlBenchStep(1.0f / 60);
    }
    // New fill models are made here: this shows the count at work.
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
}
BENCHMARK(BM_ProgressBarsRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
