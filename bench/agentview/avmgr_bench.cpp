// The agent view manager with many character views: the frame step (every
// view turns towards its agent's facing, moves with it and stands on the
// ground of a written map), the render pass (the partition's visibility and
// every view's fade; the views carry no models here) and picking along a
// ray across the crowd (cylinders and hover cones). The agents walk as the
// server tells them; only the manager's part is timed. Build without the
// sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/mapvis.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const uint32_t AVBENCH_MAP_ID = 0x24710;
const float AVBENCH_HALF = 3072;
const float AVBENCH_SPREAD = 2500;
const uint32_t AVBENCH_FRAME_MS = 16;

void AvbenchSend(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

void AvbenchNotify(const AgentNotify*) {}

void AvbenchFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AvbenchNotify;
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

// A temporary archive with a hilly map, a property context of its own, the
// agents (of a definition the character client does not take) and their
// character views.
struct CAvBenchWorld
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    uint32_t random = 12345;
    unsigned count;

    explicit CAvBenchWorld(unsigned views) : count(views)
    {
        dir = std::filesystem::temp_directory_path() / ("av-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        TimeSetContextTime(1, 0);

        MapFilePathDesc paths;
        paths.rect[0] = paths.rect[1] = -AVBENCH_HALF;
        paths.rect[2] = paths.rect[3] = AVBENCH_HALF;
        paths.maps.resize(1);
        paths.maps[0].rects = {{-AVBENCH_HALF, -AVBENCH_HALF, AVBENCH_HALF, AVBENCH_HALF}};
        paths.starts = {0, 0};
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(AVBENCH_MAP_ID, name);
        CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 2 * AVBENCH_HALF, 2 * AVBENCH_HALF, 3, name);
        file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT,
                 MapFileTerrainBloated(MapFileTerrainHills(64, 64)));
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(paths));
        const MapBytes bytes = file.Serialize();
        HFile stream = FileOpenStream(archive, AVBENCH_MAP_ID, 1, FILE_OPEN_WRITE, &error);
        FileWrite(stream, bytes.data(), uint32_t(bytes.size()));
        HandleClose(stream);
        MapCreate(name, 0, nullptr, nullptr);
        MapVisSetAllVisible();
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
        AgentRegisterDef(2, AvbenchFactory);
        AvInit();
        AvSetCamera({0, -3000, -1500}, {0, 0, 0});
        for (uint32_t id = 1; id <= count; ++id) {
            AgentMsgCreate m = {};
            m.id = AGENT_MSG_CREATE;
            m.agent = id;
            m.agentDef = 2;
            m.flags = AGENT_FLAG_COLLIDE;
            m.x = Coordinate();
            m.y = Coordinate();
            m.dx = 1;
            m.facing = 1;
            m.maxSpeed = 150 + float(Next() % 100);
            m.moveSpeed = 1;
            m.boundingRadiusBits = std::bit_cast<uint32_t>(10.0f);
            m.teamRadiusBits = m.boundingRadiusBits;
            m.pointTime = AgentGetTime();
            m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
            AvbenchSend(&m);
            AvCreateChar(id, 0);
            static_cast<AvChar*>(ManagerFindChar(id))->m_relation = 3;
        }
        Frame();
    }
    ~CAvBenchWorld()
    {
        AvShutdown();
        MapDestroy();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        std::filesystem::remove_all(dir);
    }

    uint32_t Next()
    {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    }
    float Coordinate()
    {
        return -AVBENCH_SPREAD + 2 * AVBENCH_SPREAD * float(Next() % 10000) / 10000.0f;
    }

    // The server's part of a frame: a new walk for every agent that stands,
    // its clock, and the agent worlds' step.
    void Frame()
    {
        AgentContext* agents = AgentContextGet();
        for (uint32_t id = 1; id <= count; ++id) {
            const Agent* sync = AgentFind(agents, WORLD_SYNC, id);
            if (!sync || sync->IsMoving())
                continue;
            AgentMsgMove move = {AGENT_MSG_MOVE, id, Coordinate(), Coordinate(), 0, 0, 0};
            AvbenchSend(&move);
        }
        AgentMsgTime time = {AGENT_MSG_TIME, AVBENCH_FRAME_MS};
        AvbenchSend(&time);
        AgentAdvanceTime(AVBENCH_FRAME_MS);
    }
};

void BM_ManagerStep(benchmark::State& state)
{
    CAvBenchWorld world(unsigned(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        world.Frame();
        state.ResumeTiming();
        ManagerStep(AVBENCH_FRAME_MS / 1000.0f);
    }
}
BENCHMARK(BM_ManagerStep)->Arg(500)->Arg(2000)->ArgName("views")->Unit(benchmark::kMicrosecond);

void BM_ManagerRender(benchmark::State& state)
{
    CAvBenchWorld world(unsigned(state.range(0)));
    ManagerStep(AVBENCH_FRAME_MS / 1000.0f);
    TArray<HGrModel> models{256};
    for (auto _ : state) {
        ManagerRender(AVBENCH_FRAME_MS / 1000.0f, &models);
        state.PauseTiming();
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManagerRender)->Arg(500)->Arg(2000)->ArgName("views")->Unit(benchmark::kMicrosecond);

void BM_ManagerPick(benchmark::State& state)
{
    CAvBenchWorld world(unsigned(state.range(0)));
    TArray<HGrModel> models{256};
    ManagerRender(AVBENCH_FRAME_MS / 1000.0f, &models);
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    // Rays from the camera to the middle of one view after another, as a
    // mouse moving over the crowd.
    const float eye[3] = {0, -3000, -1500};
    unsigned picked = 0;
    uint32_t next = 1;
    for (auto _ : state) {
        next = next % world.count + 1;
        const AvAgent* view = ManagerFindAgent(next);
        const float d[3] = {view->m_pos[0] - eye[0], view->m_pos[1] - eye[1],
                            view->m_pos[2] - 60 - eye[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const AvRay ray = {{eye[0], eye[1], eye[2]}, {d[0] / length, d[1] / length, d[2] / length}};
        picked += ManagerPickAgent(0xFF, ray) ? 1 : 0;
    }
    state.counters["picked"] = picked;
}
BENCHMARK(BM_ManagerPick)->Arg(500)->Arg(2000)->ArgName("views")->Unit(benchmark::kMicrosecond);

} // namespace
