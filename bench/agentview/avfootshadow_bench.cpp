// Footprints and shadows: stamping footprints on a written map's hills
// (clipping along the terrain grid and the chunk ring's writes), and
// ordering and assigning 200 shadows to silhouette textures as the
// controlled character moves among them. Build without the sanitizers for
// real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avshadow.h"
#include "tools/mapfile/mapfilelib.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/mapterrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t FSBENCH_MAP_ID = 0x24711;
const float FSBENCH_HALF = 3072;

// A temporary archive with a hilly map and the agent view over it, on the
// recording graphics back-end with render targets.
struct CFootShadowWorld
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    HGrDevice device = nullptr;

    CFootShadowWorld()
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(SHADOW_CAPS_RENDER_TARGET, 256ull << 20, u"Recording adapter");
        device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceValidate(device);
        dir = std::filesystem::temp_directory_path() / ("avfs-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        TimeSetContextTime(1, 0);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(FSBENCH_MAP_ID, name);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 2 * FSBENCH_HALF, 2 * FSBENCH_HALF, 3, name);
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(MapFileTerrainHills(64, 64)));
        const MapBytes bytes = file.Serialize();
        HFile stream = FileOpenStream(archive, FSBENCH_MAP_ID, 1, FILE_OPEN_WRITE, &error);
        FileWrite(stream, bytes.data(), uint32_t(bytes.size()));
        HandleClose(stream);
        MapCreate(name, 0, nullptr, nullptr);
        AvInit();
    }
    ~CFootShadowWorld()
    {
        AvShutdown();
        MapDestroy();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        std::filesystem::remove_all(dir);
        HandleCloseSafe(device);
        DdiRecord::Reset();
    }
};

// One footprint per iteration along a winding walk over the hills; the
// chunks fill to their ring size and then recycle their oldest prints.
void BM_FootprintStamp(benchmark::State& state)
{
    CFootShadowWorld world;
    const float scale = float(state.range(0)) / 10.0f;
    unsigned step = 0;
    for (auto _ : state) {
        const float t = float(step) * 0.5f; // steps some 10 units apart
        const float at[3] = {2500 * std::sin(t * 0.013f), 2500 * std::cos(t * 0.011f), 0};
        const float facing[2] = {std::cos(t), std::sin(t)};
        AvFootprintAdd(at, 0, at, facing, scale, step & 3);
        ++step;
    }
    benchmark::DoNotOptimize(AvFootprintChunkCount());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FootprintStamp)->Arg(10)->Arg(40);

// 200 shadows, the controlled one among them: every iteration the crowd
// shifts, the assignment plans the transitions and the transitions step.
void BM_ShadowAssign200(benchmark::State& state)
{
    CFootShadowWorld world;
    AvShadowSetDetail(4);
    std::vector<HShadow> shadows;
    std::vector<float> x(200), y(200);
    for (unsigned i = 0; i < 200; ++i) {
        x[i] = float((i * 7919) % 4000) - 2000;
        y[i] = float((i * 104729) % 4000) - 2000;
        const float at[3] = {x[i], y[i], 0};
        shadows.push_back(AvShadowCreate(nullptr, at, i == 0));
    }
    unsigned frame = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < 200; ++i) {
            const float at[3] = {x[i] + 300 * std::sin(float(frame + i) * 0.01f), y[i], 0};
            AvShadowUpdate(shadows[i], nullptr, at, 0, 0.3f, 1, 500);
        }
        AvShadowAssignNear(0);
        AvShadowStepTransitions();
        ++frame;
    }
    for (HShadow s : shadows)
        AvShadowRelease(s);
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_ShadowAssign200);

} // namespace
