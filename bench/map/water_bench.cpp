// The water's per-frame cost: WaterUpdate (waves, transforms, constants and
// the noise layer) for each technique on a recording device, and the full
// rebuild (procedural textures, materials and mesh) that a settings change
// costs.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/map/water/water.h"
#include "tests/engine/map/water/watersample.h"
#include "engine/gr/record/grddirecord.h"

#include <benchmark/benchmark.h>

namespace {

const uint32_t WATER_BENCH_CAPS = 0x40 | 0x200 | 0x8000 | 0x80000 | 0x400000 | 0x800000;

HGrDevice WaterBenchDevice()
{
    DdiRecord::Install();
    DdiRecord::Reset();
    DdiRecord::SetAdapter(WATER_BENCH_CAPS, 256ull << 20, u"Recording adapter");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1280);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 1024);
    GrDeviceValidate(device);
    return device;
}

void BM_WaterUpdate(benchmark::State& state)
{
    HGrDevice device = WaterBenchDevice();
    CWater* water = WaterCreate();
    const WaterParams params = WaterSampleParams(unsigned(state.range(0)));
    const float target[3] = {100, 200, 0}, light[3] = {0, 0.6f, 0.8f};
    const uint8_t colour[3] = {200, 220, 255};
    uint32_t pass = 0;
    WaterUpdate(water, 0.016f, target, light, colour, params, &pass);
    for (auto _ : state) {
        WaterUpdate(water, 0.016f, target, light, colour, params, &pass);
        // The recorder keeps every flushed call: drop them as a frame would.
        GrDeviceFlush(device);
        DdiRecord::Reset();
    }
    benchmark::DoNotOptimize(pass);
    state.counters["technique"] = double(water->m_technique);
    WaterDestroy(water);
    HandleClose(device);
}
BENCHMARK(BM_WaterUpdate)->DenseRange(1, 4);

void BM_WaterRebuild(benchmark::State& state)
{
    HGrDevice device = WaterBenchDevice();
    CWater* water = WaterCreate();
    const WaterParams params = WaterSampleParams(4);
    const float target[3] = {0, 0, 0}, light[3] = {0, 0, 1};
    const uint8_t colour[3] = {255, 255, 255};
    uint32_t pass = 0;
    for (auto _ : state) {
        WaterSetPatternTexture(water, u"");
        WaterUpdate(water, 0.016f, target, light, colour, params, &pass);
        GrDeviceFlush(device);
        DdiRecord::Reset();
    }
    WaterDestroy(water);
    HandleClose(device);
}
BENCHMARK(BM_WaterRebuild);

} // namespace
