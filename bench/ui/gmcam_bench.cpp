// The game camera's per-frame step over rough terrain (the map tool's
// rolling hills with a ridge and a pit), one benchmark per controller kind:
// the followed character walks a circle of 1,200 units at 300 units a
// second, one 60th of a second a step, while the camera follows it with its
// terrain pitch limit, line of sight and clearance sweep.
#include <benchmark/benchmark.h>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/camera/gmcamint.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapterrain.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const uint32_t GMCAMBENCH_MAP_ID = 0x24720;
const uint32_t GMCAMBENCH_AGENT = 1;
const uint32_t GMCAMBENCH_OTHER = 2;
const float GMCAMBENCH_RADIUS = 1200;

struct GmCamBenchAgent
{
    CVec3 position;
    CVec2 facing;
};
// Indexed directly by agent id, so ids 1 and 2 need three slots and slot 0 stays unused.
GmCamBenchAgent s_gmCamBenchAgents[3];

bool GmCamBenchValid(uint32_t agent)
{
    return agent == GMCAMBENCH_AGENT || agent == GMCAMBENCH_OTHER;
}

// Filled by position, so the entries must keep the member order of GmCamServices. The lambdas
// capture nothing, which lets them convert to plain function pointers.
const GmCamServices s_gmCamBenchServices = {
    GmCamBenchValid,
    [](uint32_t agent, CVec3* out) { *out = s_gmCamBenchAgents[agent].position; },
    [](uint32_t agent, CVec2* out) { *out = s_gmCamBenchAgents[agent].facing; },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t agent) { return agent; },
    []() { return GMCAMBENCH_AGENT; },
    [](uint32_t, uint8_t) {},
    [](bool) {},
    [](CVec2* out) { *out = s_gmCamBenchAgents[GMCAMBENCH_AGENT].facing; },
    [](const CVec2&) {},
    []() { return false; },
    [](uint32_t, CVec2*) { return false; },
    [](float, CVec3*, CVec3*, float*, uint32_t*) { return false; },
    []() { return 1u; },
    [](unsigned) { return false; },
    [](const float*, uint32_t, uint32_t* out, unsigned max) {
        if (max >= 2) {
            out[0] = GMCAMBENCH_AGENT;
            out[1] = GMCAMBENCH_OTHER;
        }
        return 2u;
    },
    [](const char16_t*) {},
};

// The hills map in a scratch archive, in a context of its own.
class GmCamBenchWorld
{
  public:
    GmCamBenchWorld()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/tl-gmcam-bench-XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_dir = dir;
        const std::string path = m_dir + "/content.dat";
        std::u16string wide(path.begin(), path.end());
        unsigned error = 0;
        m_archive =
            FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (!m_archive)
            return;
        FileSetDefaultArchive(m_archive);
        m_props = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_props);
        TimeSetContextTime(1, 0);
        ModelSetTextureDetail(0);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(GMCAMBENCH_MAP_ID, name);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, name);
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(MapFileTerrainHills(64, 64)));
        const MapBytes bytes = file.Serialize();
        // Written under the same id that produced the name, so the MapCreate call below can find
        // it by that name.
        HFile out = FileOpenStream(m_archive, GMCAMBENCH_MAP_ID, 1, FILE_OPEN_WRITE, &error);
        if (!out)
            return;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        // Closed before the map is loaded from the same entry.
        HandleClose(out);
        // The only place that sets the flag, so every early return above leaves the world not
        // ready.
        m_ready = MapCreate(name, 0, nullptr, nullptr) && MapHasTerrain();
        GmCamSetServices(&s_gmCamBenchServices);
    }
    // Also runs after a constructor that returned early, hence the test before each release. The
    // map goes before the property context it was created under, and the archive is closed before
    // its file is deleted; rmdir only removes an empty directory.
    ~GmCamBenchWorld()
    {
        GmCamReset();
        GmCamSetServices(nullptr);
        if (MapIsCreated())
            MapDestroy();
        if (m_props) {
            PropContextSet(nullptr);
            PropContextDestroy(m_props);
        }
        if (m_archive)
            HandleClose(m_archive);
        if (!m_dir.empty()) {
            std::remove((m_dir + "/content.dat").c_str());
            rmdir(m_dir.c_str());
        }
    }
    bool Ready() const { return m_ready; }

    // The walker at an angle of its circle, on the ground, facing along it.
    static void Place(uint32_t agent, float angle)
    {
        const float x = GMCAMBENCH_RADIUS * std::cos(angle), y = GMCAMBENCH_RADIUS * std::sin(angle);
        // The facing is the unit tangent of the circle, counterclockwise: angle 0 gives position
        // (1200, 0) and facing (0, 1).
        s_gmCamBenchAgents[agent] = {{x, y, MapQueryTerrainAltitude(x, y, 0)},
                                     {-std::sin(angle), std::cos(angle)}};
    }

  private:
    std::string m_dir;
    HArchive m_archive = nullptr;
    PropContext* m_props = nullptr;
    bool m_ready = false;
};

// The mode request that chooses each kind (none for the follow camera).
const int GMCAMBENCH_NO_MODE = -1;

void BM_GmCamStep(benchmark::State& state)
{
    GmCamBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the hills map could not be made");
        return;
    }
    float angle = 0;
    GmCamBenchWorld::Place(GMCAMBENCH_AGENT, angle);
    // Placed once and never moved; the walker reaches its angle after 2.0 / (1/240) = 480 steps.
    GmCamBenchWorld::Place(GMCAMBENCH_OTHER, 2.0f);
    GmCamReset();
    GmCamSetAgent(GMCAMBENCH_AGENT);
    // The no-mode value is -1 and would turn into a huge unsigned mode, so the call is skipped and
    // the camera keeps its state after the reset.
    if (state.range(0) != GMCAMBENCH_NO_MODE)
        GmCamSetMode(unsigned(state.range(0)), 1);
    // Arc length over radius gives radians: 300 / 60 = 5 units a step, 5 / 1200 = 1/240 radian, so
    // a lap takes about 1,508 steps.
    const float dt = 1.0f / 60, step = 300 * dt / GMCAMBENCH_RADIUS;
    float position[3], target[3], fov;
    for (auto _ : state) {
        angle += step;
        // Timed along with the camera, so each result includes one terrain altitude query for the
        // walker.
        GmCamBenchWorld::Place(GMCAMBENCH_AGENT, angle);
        benchmark::DoNotOptimize(GmCamUpdate(dt, position, target, &fov));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_GmCamStep)
    ->ArgName("mode")
    ->Arg(GMCAMBENCH_NO_MODE)
    ->Arg(GMCAM_MODE_ORBIT)
    ->Arg(GMCAM_MODE_FLY)
    ->Arg(GMCAM_MODE_STEER)
    ->Arg(GMCAM_MODE_TRAIL)
    ->Arg(GMCAM_MODE_SOFT_FOLLOW)
    ->Arg(GMCAM_MODE_OBSERVE)
    ->Arg(GMCAM_MODE_DIRECTOR)
    ->Arg(GMCAM_MODE_PAIR);
