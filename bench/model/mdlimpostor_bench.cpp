// Impostor draw cost: one frame of 200 distant props of one model file that
// all draw as their shared pictures, over the recording back end (the device
// must report render-to-texture for impostors to run).
#include "base/rtl/file.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/support/grddi/ddirecord.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const unsigned MIB_PROPS = 200;
const float MIB_DISTANCE = 1000.0f;

// A character-sized prop that may use impostors, rebuilt into a runtime
// file in the temporary folder.
std::u16string MibRuntimeFile()
{
    MwFile file = MwMakeCharacter(1, 2, 2);
    file.m_skeleton.m_extraFlags = 0x2;
    file.m_skeleton.m_impostorDistance = MIB_DISTANCE;
    return MdlBenchRuntimeFile(file, "tallowin-impostor-bench.mdl");
}

void BM_ImpostorDraw(benchmark::State& state)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    DdiRecord::SetAdapter(0x40 | 0x8000 | 0x400000 | 0x800000 | IMP_CAPS_RENDER_TO_TEXTURE,
                          64u << 20, u"recorder");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetMode(device, 0);
    ImpostorInit();
    const std::u16string name = MibRuntimeFile();
    std::vector<HModel> props;
    for (unsigned i = 0; i < MIB_PROPS; ++i) {
        // A ring of props around the eye, far beyond the impostor distance.
        const float a = 6.2831853f * float(i) / float(MIB_PROPS);
        const float at[3] = {3 * MIB_DISTANCE * std::cos(a), 3 * MIB_DISTANCE * std::sin(a), 0};
        props.push_back(ModelLoadDefault(name.c_str(), at));
    }
    ModelViewSet(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    TArray<HGrModel> queue;
    for (HModel prop : props)
        ModelRender(prop, 0.0f, &queue, 0);
    if (!ImpostorsEnabled() || !ImpostorGetCounter(IMP_COUNTER_TARGETS))
        state.SkipWithError("impostors did not start");
    for (auto _ : state) {
        queue.Clear();
        ModelUpdate(0.016f);
        for (HModel prop : props)
            ModelRender(prop, 0.016f, &queue, 0);
        benchmark::DoNotOptimize(queue.Count());
        GrDeviceFlush(nullptr);
        DdiRecord::Reset();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MIB_PROPS);
    for (HModel prop : props)
        HandleClose(prop);
    ModelFlushUnused();
    HandleClose(device);
    std::filesystem::remove(std::filesystem::path(name));
}
BENCHMARK(BM_ImpostorDraw)->Unit(benchmark::kMicrosecond);

} // namespace
