// Impostor costs over the recording back end (the device must report
// render-to-texture for impostors to run): one frame of 200 distant props of
// one model file that all draw as their shared pictures, and a budget check
// that evicts with full sheets.
#include "base/rtl/file.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "engine/gr/record/grddirecord.h"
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

// A recording device that can render to textures, with the impostors
// started on it.
HGrDevice MibRecordingDevice()
{
    DdiRecord::Install();
    DdiRecord::Reset();
    DdiRecord::SetAdapter(0x40 | 0x8000 | 0x400000 | 0x800000 | IMP_CAPS_RENDER_TO_TEXTURE,
                          64u << 20, u"recorder");
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetMode(device, 0);
    ImpostorInit();
    return device;
}

void BM_ImpostorDraw(benchmark::State& state)
{
    HGrDevice device = MibRecordingDevice();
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

// One budget check with full sheets: two large model files facing the eight
// octants with and without the creation flag ask for 32 sets of 8 pictures,
// more than the sheets hold; each round draws one half from every side and
// the check evicts the other half's pictures for them.
void BM_ImpostorEvict(benchmark::State& state)
{
    HGrDevice device = MibRecordingDevice();
    std::u16string names[2];
    std::vector<HModel> halves[2];
    for (unsigned f = 0; f < 2; ++f) {
        MwFile file = MwMakeCharacter(1, 2, 2);
        file.m_skeleton.m_extraFlags = 0x2;
        file.m_skeleton.m_impostorDistance = MIB_DISTANCE;
        file.m_skeleton.m_cylinders = {{0.0f, 60.0f, 100.0f + float(f), 0.0f}};
        names[f] = MdlBenchRuntimeFile(
            file, f ? "tallowin-impostor-evict-b.mdl" : "tallowin-impostor-evict-a.mdl");
        const float origin[3] = {0, 0, 0};
        for (uint32_t flag : {0u, MODEL_FLAG_IMPOSTOR_CREATE})
            for (unsigned k = 0; k < 8; ++k) {
                const float a = (22.5f + 45.0f * float(k)) * 3.14159265f / 180.0f;
                const float forward[3] = {std::cos(a), std::sin(a), 0};
                HModel model = ModelLoad(names[f].c_str(), origin, flag, nullptr);
                ModelSetPosition(model, origin, forward);
                halves[f].push_back(model);
            }
    }
    TArray<HGrModel> queue;
    auto drawHalf = [&](const std::vector<HModel>& models) {
        for (unsigned k = 0; k < 8; ++k) {
            const float a = (22.5f + 45.0f * float(k)) * 3.14159265f / 180.0f;
            const float d = 2 * MIB_DISTANCE;
            ModelViewSet(-std::cos(a) * d, -std::sin(a) * d, 0.0f, std::cos(a), std::sin(a), 0.0f);
            for (HModel model : models) {
                queue.Clear();
                ModelRender(model, 0.0f, &queue, 0);
            }
        }
    };
    drawHalf(halves[0]);
    ModelUpdate(0.6f);
    if (!ImpostorsEnabled() || !ImpostorGetCounter(IMP_COUNTER_TARGETS))
        state.SkipWithError("impostors did not start");
    unsigned round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drawHalf(halves[++round % 2]);
        GrDeviceFlush(nullptr);
        DdiRecord::Reset();
        state.ResumeTiming();
        ModelUpdate(0.6f);
    }
    state.counters["targets"] = double(ImpostorGetCounter(IMP_COUNTER_TARGETS));
    for (const std::vector<HModel>& half : halves)
        for (HModel model : half)
            HandleClose(model);
    ModelFlushUnused();
    HandleClose(device);
    for (const std::u16string& name : names)
        std::filesystem::remove(std::filesystem::path(name));
}
BENCHMARK(BM_ImpostorEvict)->Unit(benchmark::kMicrosecond);

} // namespace
