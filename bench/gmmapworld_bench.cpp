// The world map window's costs behind a player's waits: the location labels
// kept in step while the player pans the detail view across a world with
// 200 reached locations, and the first open of the window, which loads the
// location tags' 58 image lists from their art (the map windows' test
// content) and makes a label for every location. Drawn through the
// recording back end. Build without the sanitizers for real numbers.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/const/constint.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapworld.h"
#include "tools/content/contentmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// The large world: 8,192 map pixels wide, zoomable.
const uint32_t WMBENCH_WORLD = 0;
const unsigned WMBENCH_LOCATIONS = 200;
const unsigned WMBENCH_COLUMNS = 20;
const uint32_t WMBENCH_FRAME_CODE = 133;
// One pan step, in map pixels, and the steps before the pan turns back.
const float WMBENCH_PAN_STEP = 24;
const unsigned WMBENCH_PAN_STEPS = 200;

// The archive with the map windows' art, the character client, and 200
// locations of the large world spread over it on a grid, all reached.
class CWorldMapBenchEnv
{
  public:
    CWorldMapBenchEnv() : m_env("worldmap")
    {
        for (const ContentArtFile& file : ContentMapBuild())
            m_env.WriteFile(file.fileId, file.bytes.data(), file.bytes.size());
        CharCliInit();
        CharCliReset();
        CharCliExploreReset();
        // No map of the world is played: the window opens on the overview.
        *MissionCliGetContext() = MissionCliContext();
        const ConstWorldData* world = ConstWorldGet(WMBENCH_WORLD);
        const float width = float(world->chunkCX * 512), height = float(world->chunkCY * 512);
        const unsigned rows = WMBENCH_LOCATIONS / WMBENCH_COLUMNS;
        unsigned count = 0;
        const uint32_t* missions = ConstMissionGetWorldMissions(WMBENCH_WORLD, &count);
        count = std::min(count, WMBENCH_LOCATIONS);
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t mission = missions[i];
            m_saved.push_back(*ConstMissionGetClientData(mission));
            ConstMissionClientData row = {};
            row.world = WMBENCH_WORLD;
            row.mapType = 1;
            row.successor = MISSIONS;
            row.position[0] =
                uint32_t(width * (float(i % WMBENCH_COLUMNS) + 0.5f) / float(WMBENCH_COLUMNS));
            row.position[1] = uint32_t(height * (float(i / WMBENCH_COLUMNS) + 0.5f) / float(rows));
            ConstMissionLoadRows(mission, 1, &row);
            const uint32_t reached[3] = {0x98, mission, 1};
            CharCliOnProgressBit(reached, nullptr);
        }
        m_missions.assign(missions, missions + count);
    }
    ~CWorldMapBenchEnv()
    {
        for (size_t i = 0; i < m_missions.size(); ++i)
            ConstMissionLoadRows(m_missions[i], 1, &m_saved[i]);
        CharCliExploreReset();
        CharCliReset();
    }

    uint32_t Open()
    {
        return FrameCreate(0, FRAME_STYLE_FILL_PARENT, WMBENCH_FRAME_CODE, MapWorldProc,
                           reinterpret_cast<void*>(uintptr_t(WMBENCH_WORLD)), u"WorldMap");
    }

    CUiBenchEnv m_env;
    std::vector<uint32_t> m_missions;
    std::vector<ConstMissionClientData> m_saved;
};

CWorldMapBenchEnv& Env()
{
    static CWorldMapBenchEnv s_env;
    return s_env;
}

// The detail view panned across the world: each step moves the view and
// brings the labels in step (the ones in view shown and updated, the
// others hidden).
void BM_WorldMapPanLabels(benchmark::State& state)
{
    CWorldMapBenchEnv& env = Env();
    const uint32_t frame = env.Open();
    env.m_env.Step(0);
    CMapWorld* map = MapWorldGet(frame);
    if (!map) {
        state.SkipWithError("no world map");
        return;
    }
    // A press zooms into the detail view over 0.4 seconds.
    FrameMouseRec press = {};
    press.buttonState = 1;
    MapWorldOnButtonDown(map, press);
    MapWorldUpdate(map, 0.2f);
    MapWorldUpdate(map, 0.2f);
    if (map->m_state != MAP_WORLD_STATE_DETAIL) {
        state.SkipWithError("not in the detail view");
        FrameDestroy(frame);
        return;
    }
    unsigned step = 0;
    float direction = 1;
    for (auto _ : state) {
        if (++step == WMBENCH_PAN_STEPS) {
            step = 0;
            direction = -direction;
        }
        map->m_view.smoother.target[0] += direction * WMBENCH_PAN_STEP;
        map->m_view.smoother.target[1] += direction * WMBENCH_PAN_STEP * 0.5f;
        MapWorldViewClamp(&map->m_view, true);
        map->m_view.rectValid = false;
        MapWorldUpdateTags(map, true);
    }
    state.counters["locations"] = double(env.m_missions.size());
    FrameDestroy(frame);
    env.m_env.Step(0);
}
BENCHMARK(BM_WorldMapPanLabels)->Unit(benchmark::kMicrosecond);

// The window opened (the first tag loads the 58 image lists, every reached
// location gets its label) and laid out, then closed again (the lists go
// with the last tag).
void BM_WorldMapFirstOpen(benchmark::State& state)
{
    CWorldMapBenchEnv& env = Env();
    for (auto _ : state) {
        const uint32_t frame = env.Open();
        env.m_env.Step(0);
        if (!MapLocationTagListsExist()) {
            state.SkipWithError("no image lists");
            FrameDestroy(frame);
            break;
        }
        state.PauseTiming();
        FrameDestroy(frame);
        env.m_env.Step(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorldMapFirstOpen)->Unit(benchmark::kMillisecond);

} // namespace
