// Missile trails and arcs: 100 streaks following a moving model, updated a
// frame at a time (fading, reusing and building segments), and one arc
// solved over a ground profile of 64 terrain samples.
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avstreak.h"
#include "engine/gr/record/grddirecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Measures the update of missile streaks and the solving of one arc. The streak benchmark first
// needs a small world: a property context, a recorded graphics device, and a loaded model with two
// action points for the streaks to follow. It then moves that model a step per iteration and times
// only AvStreakUpdateAll. The teardown shuts the streaks down before closing the model they
// follow, and destroys the context last. The arc benchmark needs none of this and works on plain
// arrays.
const unsigned AVPB_STREAKS = 100;
const uint32_t AVPB_STREAK_CLASS = 4; // 128 segments fading in 0.3 s
const float AVPB_FRAME = 1.0f / 60.0f;

void BM_StreaksUpdate(benchmark::State& state)
{
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextTime(1, 0);
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetDefault(device);
    MwFile file = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&file.m_skeleton);
    MwSetSequences(&file.m_skeleton, {{0x5EC0, 1.0f, {}}});
    // The two points share one key and lie 50 units apart on z, while the model travels along x,
    // so the line between them sweeps an area as it moves.
    const float a[3] = {0, 0, -10}, b[3] = {0, 0, -60};
    MwAddActionPoint(&file.m_skeleton, STREAK_POINT_KEY, a, 0);
    MwAddActionPoint(&file.m_skeleton, STREAK_POINT_KEY, b, 0);
    file.m_skeleton.m_geoAnims[0].m_flags |= 2u << 8;
    const std::u16string path = MdlBenchRuntimeFile(file, "avproj_bench_blade.mdl");
    const float origin[3] = {0, 0, 0}, forward[3] = {1, 0, 0};
    HModel model = ModelLoadDefault(path.c_str(), origin);
    ModelViewSet(-1000, 0, 0, 1, 0, 0);
    ModelPlaySequence(model, 0x5EC0, 0x2);
    ModelAnimate(model, 0);
    for (unsigned i = 0; i < AVPB_STREAKS; ++i)
        AvStreakCreate(AVPB_STREAK_CLASS, model, 50.0f, STREAK_FLAG_NO_HANDLE);
    if (AvStreakCount() != AVPB_STREAKS)
        state.SkipWithError("streaks not made");
    TArray<HGrModel> drawn;
    float x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration moves the model 2 units further on x, outside the timed part, so the
        // streaks have new ground to cover in every update.
        const float at[3] = {x += 2.0f, 0, 0};
        ModelSetPosition(model, at, forward);
        ModelAnimate(model, 0);
        state.ResumeTiming();
        AvStreakUpdateAll(AVPB_FRAME, &drawn);
        state.PauseTiming();
        // The handles the update leaves in the array are closed here, untimed; emptying the array
        // afterwards keeps the next pass from closing them a second time.
        for (unsigned i = 0; i < drawn.Count(); ++i)
            HandleClose(drawn[i]);
        drawn.SetCount(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * AVPB_STREAKS);
    AvStreakShutdown();
    HandleClose(model);
    ModelFlushUnused();
    HandleClose(device);
    DdiRecord::Reset();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_StreaksUpdate)->Unit(benchmark::kMicrosecond);

void BM_ArcSolve64(benchmark::State& state)
{
    // Rolling ground with hills the arc has to clear.
    std::vector<CVec3> samples(64);
    for (unsigned i = 0; i < samples.size(); ++i) {
        const float x = 48.0f * float(i);
        samples[i] = {x, 0.0f, -150.0f * std::fabs(std::sin(x / 400.0f))};
    }
    const float start[3] = {0, 0, -30};
    // More negative z is higher here. The last sample lies at x = 3024 with z near -143.6, so the
    // arc ends 24 units above it, near -167.6.
    const float end[3] = {samples.back().x, 0, samples.back().z - 24};
    AvProjArc arc = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AvProjSolveArc(samples.data(), unsigned(samples.size()), start, end, 1.5f, &arc));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ArcSolve64);

} // namespace
