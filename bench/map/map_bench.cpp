// The map facade's own per-frame cost (MapUpdate and MapRender of a written
// map with terrain, props, water and zones on a recording device, the
// camera moving every frame) and an occluder query over 10,000 standing
// quads. Build without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_map && build-bench/bench_map
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "bench/support/benchfile.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/record/grddirecord.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t MAP_BENCH_MAP = 0x67001;
const uint32_t MAP_BENCH_MODEL = 0x67002;
const unsigned MAP_BENCH_DIMS = 256; // 8 x 8 chunks
const float MAP_BENCH_SIDE = 96.0f * MAP_BENCH_DIMS;

// A temporary archive holding a written map of hills with 400 props of one
// block model, water and two kinds of zone, loaded as the current map on a
// recording device.
struct CMapBenchWorld
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    HGrDevice device = nullptr;
    PropContext* context = nullptr;
    bool loaded = false;

    CMapBenchWorld()
    {
        dir = std::filesystem::temp_directory_path() / ("map-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (!archive)
            return;
        FileSetDefaultArchive(archive);
        DdiRecord::Install();
        DdiRecord::Reset();
        // A multitexturing adapter without shader programs: the ground
        // cover's program material asserts on its blend arguments today.
        DdiRecord::SetAdapter(0x40 | 0x8000 | 0x80000 | 0x400000 | 0x800000, 256ull << 20,
                              u"Recording adapter");
        device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1280);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 1024);
        GrDeviceValidate(device);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        if (!BenchFilePut(archive, MAP_BENCH_MODEL, 0, MwBuildFile(MwMakeBlock(60, 100))))
            return;

        const float half = MAP_BENCH_SIDE / 2;
        const float rect[4] = {-half, -half, half, half};
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, MAP_BENCH_SIDE, MAP_BENCH_SIDE, 3,
                                      BenchFileName(MAP_BENCH_MAP));
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(MapFileTerrainHills(MAP_BENCH_DIMS, MAP_BENCH_DIMS)));
        MapFilePropsDesc props;
        for (unsigned i = 0; i < 400; ++i) {
            MapFileProp p;
            p.position[0] = -half + MAP_BENCH_SIDE * (float(i % 20) + 0.5f) / 20;
            p.position[1] = -half + MAP_BENCH_SIDE * (float(i / 20) + 0.5f) / 20;
            p.position[2] = -600;
            p.radius = 60;
            props.props.push_back(p);
        }
        file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePropsBloatPayload(props));
        file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
                 MapFileDepsPayload({BenchFileName(MAP_BENCH_MODEL)}));
        file.Add(MAP_KIND_WATER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileWaterPayload(1, 1));
        const MapFileZonesDesc zones = MapFileZonesSample(-half, -half, half, half);
        file.Add(MAP_KIND_ZONES, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileZonesBloatPayload(zones, rect));
        file.Add(MAP_KIND_ZONES, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
                 MapFileDepsPayload(MapFileZonesNames(zones)));
        if (!BenchFilePut(archive, MAP_BENCH_MAP, 1, file.Serialize()))
            return;
        if (!MapCreate(BenchFileName(MAP_BENCH_MAP).c_str(), 0, nullptr, nullptr))
            return;
        const CMap* map = MapGetCurrent();
        loaded = map && map->terrain && map->props && PropsGetCount(map->props) == 400 &&
                 map->water && map->zones;
    }
    ~CMapBenchWorld()
    {
        MapDestroy();
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        if (context)
            PropContextDestroy(context);
        if (device)
            HandleClose(device);
        FileSetDefaultArchive(nullptr);
        if (archive)
            HandleClose(archive);
        std::filesystem::remove_all(dir);
    }
};

// One frame of the map: update and render, the camera circling the middle
// of the map 6,000 units out, above the ridge that crosses it.
unsigned MapBenchFrame(HGrDevice device, unsigned frame, TArray<HGrModel>* models)
{
    const float up[3] = {0, 0, -1};
    float direction[3];
    const float angle = float(frame) * 0.01f;
    const float eye[3] = {6000 * std::cos(angle), 6000 * std::sin(angle), -6000};
    const float target[3] = {0, 0, -2000};
    MapUpdate(0.016f, eye, target, up, direction);
    bool clear;
    uint32_t color;
    models->SetCount(0);
    MapRender(0.016f, models, nullptr, &clear, &color);
    // The recorder keeps every flushed call: drop them as a frame would.
    GrDeviceFlush(device);
    DdiRecord::Reset();
    return models->Count();
}

void BM_MapFrame(benchmark::State& state)
{
    CMapBenchWorld world;
    if (!world.loaded) {
        state.SkipWithError("the written map did not load");
        return;
    }
    TArray<HGrModel> models;
    unsigned frame = 0;
    // Frames at the first place fill the terrain's window and load the
    // models before timing.
    unsigned drawn = 0;
    const CTerrain* terrain = MapGetCurrent()->terrain;
    for (unsigned warm = 0; warm < 8 || (terrain->taskMgr.Total() && warm < 2000); ++warm)
        drawn = MapBenchFrame(world.device, frame, &models);
    if (!drawn) {
        state.SkipWithError("the map draws nothing");
        return;
    }
    for (auto _ : state)
        drawn = MapBenchFrame(world.device, frame++, &models);
    state.counters["models"] = drawn;
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);

// A 100 x 100 grid of occluders 1,000 units apart, each a standing quad
// 600 units wide and 400 high turned by its own angle: about 1,250 centres
// lie within range of an eye at the centre.
void BM_OccludersQuery(benchmark::State& state)
{
    COccluders* occluders = OccludersCreate();
    std::vector<Occluder> all;
    for (unsigned i = 0; i < 10000; ++i) {
        Occluder o = {};
        o.id = i;
        o.centre = {float(i % 100) * 1000 - 50000, float(i / 100) * 1000 - 50000, -200};
        const float angle = float(i % 37) * 0.17f;
        const float ax = 300 * std::cos(angle), ay = 300 * std::sin(angle);
        o.points[0] = {o.centre.x - ax, o.centre.y - ay, 0};
        o.points[1] = {o.centre.x + ax, o.centre.y + ay, 0};
        o.points[2] = {o.centre.x + ax, o.centre.y + ay, -400};
        o.points[3] = {o.centre.x - ax, o.centre.y - ay, -400};
        OccludersAdd(occluders, o);
        all.push_back(o);
    }
    const GrVec3 eye = {130, -70, -300};
    TArray<GrVec3> points;
    unsigned count = 0;
    OccludersQuery(occluders, eye, &points, &count); // builds the tree
    // The answer: every occluder whose centre is within range, with its
    // own four points.
    std::multiset<std::tuple<float, float, float>> expected, found;
    for (const Occluder& o : all) {
        const float dx = o.centre.x - eye.x, dy = o.centre.y - eye.y, dz = o.centre.z - eye.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= OCCLUDERS_QUERY_RANGE)
            for (const GrVec3& p : o.points)
                expected.insert({p.x, p.y, p.z});
    }
    for (unsigned i = 0; i < points.Count(); ++i)
        found.insert({points[i].x, points[i].y, points[i].z});
    if (count * OCCLUDER_POINTS != points.Count() || found != expected) {
        state.SkipWithError("the query missed or added occluders");
        OccludersDestroy(occluders);
        return;
    }
    for (auto _ : state) {
        points.SetCount(0);
        OccludersQuery(occluders, eye, &points, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["found"] = count;
    OccludersDestroy(occluders);
}
BENCHMARK(BM_OccludersQuery);

} // namespace
