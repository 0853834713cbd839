// The map's part of entering the world, cold and warm: the run command's
// world (tools/mapfile/mapworld.h), stored as the file server delivers it,
// in a fresh archive, drawn through the graphics layer over OpenGL on a
// fresh 1024 x 768 device at every entry.
// - BM_MapEnterGl: each iteration is one entry. "Map load": the stored map
//   expanded and loaded. "Fill": frames from the start place's camera until
//   the terrain has no queued work left (at least two frames), timed on the
//   wall clock with the longest frame. The process's first entry (the
//   driver's code made, the process's caches empty) is reported apart from
//   the mean of the repeats, whose warm caches hide it; every entry's fresh
//   device builds its GL programs and uploads its textures anew. With
//   --benchmark_repetitions only the first repetition's "first_" figures
//   are cold: run the program once per measure for cold figures.
// Without a display it draws in SDL's offscreen windows; where no GL 3.3
// core context can be made it says why and skips.
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "bench/support/benchfile.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapkind.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "tests/support/d3d9/gltestwindow.h"
#include "tools/mapfile/mapworld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const uint32_t MAPENTER_MAP = 0x69200;
const uint32_t MAPENTER_WALL_MODEL = 0x69203;
const uint32_t MAPENTER_PROP_MODEL = 0x69204;
const uint32_t MAPENTER_WORLD_TEXTURES = 0x69210;  // and the next
const uint32_t MAPENTER_GROUND_TEXTURES = 0x69212; // and the next two
const uint32_t MAPENTER_W = 1024, MAPENTER_H = 768;
// The fill gives up after this many frames (a terrain that never settles).
const unsigned MAPENTER_FILL_FRAMES_MAX = 600;
const float MAPENTER_FRAME_SECONDS = 0.016f;

double MapenterMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct MapenterFigures
{
    double loadMs = 0, fillMs = 0, worstMs = 0;
    unsigned frames = 0;
};

// One frame at the start place: update, render, draw and show.
void MapenterFrame(HGrDevice device, TArray<HGrModel>* models)
{
    const float eye[3] = {-1150, 0, -260}, target[3] = {-800, 0, -60}, up[3] = {0, 0, -1};
    float direction[3] = {};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]},
                      {target[0], target[1], target[2]}, {up[0], up[1], up[2]});
    ModelUpdate(MAPENTER_FRAME_SECONDS);
    MapUpdate(MAPENTER_FRAME_SECONDS, eye, target, up, direction);
    ModelViewSet(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
    MapPrepareRender(MAPENTER_FRAME_SECONDS, 0, nullptr);
    models->SetCount(0);
    bool clear = false;
    uint32_t color = 0xFF000000;
    MapRender(MAPENTER_FRAME_SECONDS, models, nullptr, &clear, &color);
    GrModelsCaptureTransforms(models->Count(), models->Ptr());
    GrDeviceClear(device, 3, &color);
    if (models->Count())
        GrDeviceRenderModels(device, models->Count(), models->Ptr(), 0);
    GrDevicePresent(device);
}

// One entry in a fresh archive on a fresh device; false (with why) when it
// cannot be made.
bool MapenterEntry(MapenterFigures* figures, std::string* why)
{
    char folder[] = "/tmp/tl_mapenter_XXXXXX";
    if (!mkdtemp(folder)) {
        *why = "no temporary folder";
        return false;
    }
    const std::string path = std::string(folder) + "/content.dat";
    const std::u16string wide(path.begin(), path.end());
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (archive)
        FileSetDefaultArchive(archive);
    PropContext* props = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(props);
    TimeSetContextTime(TimeFromSeconds(100), 1000);
    HGrDevice device = nullptr;
    bool ok = archive != nullptr;
    MapBytes stripped;
    if (ok) {
        MapFileWorldDesc desc;
        desc.wallModel = MAPENTER_WALL_MODEL;
        desc.propModel = MAPENTER_PROP_MODEL;
        desc.groundTextures = MAPENTER_GROUND_TEXTURES;
        for (const auto& [fileId, bytes] : MapFileWorldModels(desc, MAPENTER_WORLD_TEXTURES))
            ok = ok && BenchFilePut(archive, fileId, 0, bytes);
        stripped = MapFileWorld(desc, BenchFileName(MAPENTER_MAP)).Serialize();
        ok = ok && BenchFilePut(archive, MAPENTER_MAP, 0, stripped);
        if (!ok)
            *why = "the world's archive could not be written";
    } else {
        *why = "no archive";
    }
    if (ok) {
        device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, MAPENTER_W);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, MAPENTER_H);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        ok = device && GrDeviceValidate(device);
        if (!ok)
            *why = "no windowed GL device";
    }
    if (ok) {
        GrDeviceSetDefault(device);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.3f, 48000,
                                           GR_PERSPECTIVE_HORIZONTAL);
        // The map load: the delivered map expanded, then loaded.
        const double load0 = MapenterMs();
        TArray<uint8_t> bloated;
        ok = MapRebloatFile(MAPENTER_MAP, MAP_TYPE_CLIENT, unsigned(stripped.size()),
                            stripped.data(), &bloated, nullptr) &&
             MapCreate(BenchFileName(MAPENTER_MAP).c_str(), 0, nullptr, nullptr) &&
             MapGetCurrent()->terrain;
        figures->loadMs = MapenterMs() - load0;
        if (!ok)
            *why = "the map did not load";
    }
    if (ok) {
        // The fill: frames until the terrain has nothing queued.
        TArray<HGrModel> models;
        const CTerrain* terrain = MapGetCurrent()->terrain;
        const double fill0 = MapenterMs();
        unsigned frame = 0;
        for (; frame < MAPENTER_FILL_FRAMES_MAX && (frame < 2 || terrain->taskMgr.Total());
             ++frame) {
            const double f0 = MapenterMs();
            MapenterFrame(device, &models);
            figures->worstMs = std::max(figures->worstMs, MapenterMs() - f0);
        }
        figures->fillMs = MapenterMs() - fill0;
        figures->frames = frame;
        if (terrain->taskMgr.Total()) {
            ok = false;
            *why = "the terrain did not fill";
        }
    }
    if (MapIsCreated())
        MapDestroy();
    ModelFlushUnused();
    if (device)
        HandleClose(device);
    PropContextSet(nullptr);
    PropContextDestroy(props);
    FileSetDefaultArchive(nullptr);
    if (archive)
        HandleClose(archive);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok;
}

void BM_MapEnterGl(benchmark::State& state)
{
    CGlTestWindow window;
    const std::string skip = window.Open();
    if (!skip.empty()) {
        state.SkipWithError(skip.c_str());
        return;
    }
    MapenterFigures first, repeats;
    unsigned entries = 0;
    std::string why;
    for (auto _ : state) {
        MapenterFigures figures;
        if (!MapenterEntry(&figures, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        MapenterFigures& into = entries++ ? repeats : first;
        into.loadMs += figures.loadMs;
        into.fillMs += figures.fillMs;
        into.frames += figures.frames;
        into.worstMs = std::max(into.worstMs, figures.worstMs);
    }
    window.Close();
    if (!entries)
        return;
    state.counters["first_map_load_ms"] = first.loadMs;
    state.counters["first_fill_ms"] = first.fillMs;
    state.counters["first_fill_frames"] = first.frames;
    state.counters["first_fill_worst_frame_ms"] = first.worstMs;
    if (entries > 1) {
        const double n = entries - 1;
        state.counters["repeat_map_load_ms"] = repeats.loadMs / n;
        state.counters["repeat_fill_ms"] = repeats.fillMs / n;
        state.counters["repeat_fill_frames"] = repeats.frames / n;
        state.counters["repeat_fill_worst_frame_ms"] = repeats.worstMs;
    }
}
BENCHMARK(BM_MapEnterGl)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
