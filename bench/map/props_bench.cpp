// Props at run time with thousands of placed props: the per-frame update
// (partition query against the visibility grid, both lists), and the main
// and reflection render passes (model loads done once, then animation and
// the occlusion fade per visible prop). The "visible" counter shows the
// props each frame touches: the cost should grow with it, not with the
// map's total. Build without the sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/mapvis.h"
#include "engine/map/props/props.h"
#include "tools/mapfile/mapprops.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const float s_pbRect[4] = {-49152, -49152, 49152, 49152};
const uint32_t PB_MODEL = 0x66001;

// A temporary archive with one cube model, a property context for models,
// and props on a square grid over the map.
struct CPropsBenchWorld
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    CProps* props = nullptr;

    explicit CPropsBenchWorld(unsigned count)
    {
        dir = std::filesystem::temp_directory_path() / ("props-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        const MwFile model = MwMakeBlock(60, 100);
        const MwBytes bytes = MwBuildFile(model);
        HFile file = FileOpenStream(archive, PB_MODEL, 0, FILE_OPEN_WRITE, &error);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(PB_MODEL, name);
        std::u16string names = name;
        names.push_back(0);
        names.push_back(0);

        MapFilePropsDesc desc;
        const unsigned side = unsigned(std::ceil(std::sqrt(float(count))));
        const float step = (s_pbRect[2] - s_pbRect[0]) / float(side);
        for (unsigned i = 0; i < count; ++i) {
            MapFileProp p;
            p.position[0] = s_pbRect[0] + step * (float(i % side) + 0.5f);
            p.position[1] = s_pbRect[1] + step * (float(i / side) + 0.5f);
            p.radius = 60;
            desc.props.push_back(p);
        }
        const MapBytes payload = MapFilePropsBloatPayload(desc);
        props = PropsImport(s_pbRect, unsigned(payload.size()), payload.data(), names.c_str(),
                            false);
        MapVisReset();
        MapVisSetAllVisible();
        ModelSetNoCull(1);
    }
    ~CPropsBenchWorld()
    {
        ModelSetNoCull(-1);
        PropsDestroy(props);
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        std::filesystem::remove_all(dir);
    }
};

void PropsBenchCamera(unsigned frame, float eye[3], float target[3])
{
    const float a = float(frame) * 0.002f;
    eye[0] = 8000 * std::cos(a);
    eye[1] = 8000 * std::sin(a);
    eye[2] = -600;
    target[0] = eye[0] + 500 * std::cos(a + 1.5f);
    target[1] = eye[1] + 500 * std::sin(a + 1.5f);
    target[2] = 0;
}

void BM_PropsUpdate(benchmark::State& state)
{
    CPropsBenchWorld world(unsigned(state.range(0)));
    unsigned frame = 0;
    float eye[3], target[3];
    for (auto _ : state) {
        PropsBenchCamera(frame++, eye, target);
        PropsUpdate(world.props, eye, target, 1e9f);
    }
    state.counters["visible"] = double(world.props->mainList.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.props->mainList.size()));
}
BENCHMARK(BM_PropsUpdate)->Arg(1000)->Arg(4000)->Arg(16000);

// pass 0: main, 1: reflection.
void BM_PropsRender(benchmark::State& state)
{
    CPropsBenchWorld world(unsigned(state.range(0)));
    const bool reflection = state.range(1) != 0;
    float eye[3], target[3];
    PropsBenchCamera(0, eye, target);
    PropsUpdate(world.props, eye, target, 1e9f);
    TArray<HGrModel> models{4096};
    uint32_t frame = 0;
    // Loads every visible model before timing.
    PropsRender(world.props, reflection, 0.016f, frame++, &models, nullptr);
    for (auto _ : state) {
        models.Truncate(0);
        PropsRender(world.props, reflection, 0.016f, frame++, &models, nullptr);
    }
    const size_t visible =
        reflection ? world.props->reflectList.size() : world.props->mainList.size();
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(visible));
}
BENCHMARK(BM_PropsRender)
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
