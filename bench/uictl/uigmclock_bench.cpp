// The clock dials of a full skill bar and its monitors: 40 dials advanced
// and drawn again in one frame over the recording graphics layer.
#include <benchmark/benchmark.h>

#include "base/rtl/handle.h"
#include "game/ui/uigmclock.h"
#include "engine/gr/record/grrecord.h"

namespace {

const unsigned CLOCKBENCH_DIALS = 40;

void BM_ClockDialFrame(benchmark::State& state)
{
    GmClock dials[CLOCKBENCH_DIALS];
    for (unsigned i = 0; i < CLOCKBENCH_DIALS; ++i) {
        dials[i].Init(0);
        dials[i].SetTime(0, 10.0f + float(i));
    }
    const float rect[4] = {0, 0, 56, 56};
    for (auto _ : state) {
        for (GmClock& dial : dials) {
            if (!dial.Advance(1.0f / 60))
                dial.SetTime(0, dial.GetTotal());
            HGrModel model = dial.Render(rect);
            benchmark::DoNotOptimize(model);
            if (model)
                HandleClose(model);
        }
    }
    for (GmClock& dial : dials)
        dial.Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * CLOCKBENCH_DIALS);
}
BENCHMARK(BM_ClockDialFrame);

} // namespace
