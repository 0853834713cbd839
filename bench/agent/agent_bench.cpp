// The agent worlds' frame step (AgentAdvanceTime) with many moving agents:
// the server moves every agent (message 41 again whenever one has arrived),
// its clock advances by 16 ms a frame, and the predicted world follows
// through the movement track. A 40,000-unit map with a grid of disc
// obstacles; and a crowd of 200 agents inside one cell. Only the frame step
// is timed. Build without the sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "tools/mapfile/mappath.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const uint32_t AGENTBENCH_MAP_ID = 0x24700;
// Half the map's edge: the map runs from -20,000 to 20,000 on both axes.
const float AGENTBENCH_HALF = 20000;
// Used both for the server's time message and for AgentAdvanceTime, so that the two clocks advance
// by the same amount each frame.
const uint32_t AGENTBENCH_FRAME_MS = 16;

// Does nothing, so notifications add next to no work to the timed step.
void AgentbenchNotify(const AgentNotify*) {}

void AgentbenchFactory(uint32_t, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AgentbenchNotify;
}

// Feeds a record to the agent code's own message handlers. A record begins with its 4-byte message
// id, which is matched against the first command of each row; an id with no row is dropped
// silently.
void AgentbenchSend(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

// A temporary archive with the map, a property context of its own, and the
// agents.
struct CAgentBenchWorld
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    // A fixed seed, so each world draws the same sequence of numbers from run to run.
    uint32_t random = 12345;
    unsigned count;
    // Lowest x, lowest y, highest x, highest y.
    float area[4]; // where agents stand and go

    CAgentBenchWorld(unsigned agents, bool crowd) : count(agents)
    {
        // The process id keeps benchmarks running at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("agent-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS);
        PropContextSet(context);

        MapFilePathDesc desc;
        desc.rect[0] = desc.rect[1] = -AGENTBENCH_HALF;
        desc.rect[2] = desc.rect[3] = AGENTBENCH_HALF;
        desc.maps.resize(1);
        desc.maps[0].rects = {
            {-AGENTBENCH_HALF, -AGENTBENCH_HALF, AGENTBENCH_HALF, AGENTBENCH_HALF}};
        desc.starts = {0, 0};
        // 20 steps on each axis, from -19,000 to 19,000, make 400 obstacles.
        for (float x = -19000; x < 19500; x += 2000)
            for (float y = -19000; y < 19500; y += 2000)
                desc.obstacles.push_back({x, y, 60});
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(AGENTBENCH_MAP_ID, name);
        CMapFile file =
            MapFileSample(MAP_STAGE_BLOAT, 2 * AGENTBENCH_HALF, 2 * AGENTBENCH_HALF, 3, name);
        file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFilePathPayload(desc));
        const MapBytes bytes = file.Serialize();
        HFile stream = FileOpenStream(archive, AGENTBENCH_MAP_ID, 1, FILE_OPEN_WRITE, &error);
        FileWrite(stream, bytes.data(), uint32_t(bytes.size()));
        // The stream is closed before MapCreate asks for the map by the name made from the same
        // file id.
        HandleClose(stream);
        MapCreate(name, 0, nullptr, nullptr);
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
        // Must come before the create messages below, which name definition 1.
        AgentRegisterDef(1, AgentbenchFactory);

        if (crowd) {
            // One cell: (2048, 2048) to (4096, 4096), clear of obstacles.
            area[0] = area[1] = 2148;
            // The area keeps 100 units from the cell's edges. Being 1,848 wide, it also stays
            // under the 4,000 limit in Frame, so crowd targets are used as drawn.
            area[2] = area[3] = 3996;
        } else {
            area[0] = area[1] = -AGENTBENCH_HALF + 500;
            area[2] = area[3] = AGENTBENCH_HALF - 500;
        }
        // Ids run from 1 to count without gaps; Frame and the final count of moving agents look
        // agents up by that range.
        for (uint32_t id = 1; id <= count; ++id) {
            AgentMsgCreate m = {};
            m.id = AGENT_MSG_CREATE;
            m.agent = id;
            m.agentDef = 1;
            m.flags = AGENT_FLAG_COLLIDE;
            const AgentPoint p = Point();
            m.x = p.x;
            m.y = p.y;
            m.dx = 1;
            m.facing = 1;
            // Top speeds range from 150 to 249, so the agents do not all arrive in the same frame.
            m.maxSpeed = 150 + float(Next() % 100);
            m.moveSpeed = 1;
            // The message carries the radius as the bit pattern of a float, not as a converted
            // integer.
            m.boundingRadiusBits = std::bit_cast<uint32_t>(crowd ? 10.0f : 20.0f);
            m.teamRadiusBits = m.boundingRadiusBits;
            m.pointTime = AgentGetTime();
            m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
            AgentbenchSend(&m);
        }
        // Sends the first moves, so agents are under way before the measuring loop starts.
        Frame();
    }
    ~CAgentBenchWorld()
    {
        // Taken down from the top: agents, map, property context, then the archive, which stops
        // being the default before it is closed. The directory goes last because the archive's
        // file lies in it.
        AgentClearAll(true);
        MapDestroy();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        std::filesystem::remove_all(dir);
    }

    uint32_t Next()
    {
        // A linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat
        // after short periods.
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    }
    AgentPoint Point()
    {
        // Draws again until the point is walkable, so an area without walkable ground would never
        // return.
        for (;;) {
            const float x = area[0] + (area[2] - area[0]) * float(Next() % 10000) / 10000.0f;
            const float y = area[1] + (area[3] - area[1]) * float(Next() % 10000) / 10000.0f;
            const AgentPoint p = {x, y, 0, 0};
            if (MapIsWalkable(PathPoint{x, y, 0, nullptr}))
                return p;
        }
    }

    // The server's part of a frame: a new move for every agent that stands,
    // and the server's clock.
    void Frame()
    {
        AgentContext* agents = AgentContextGet();
        for (uint32_t id = 1; id <= count; ++id) {
            const Agent* sync = AgentFind(agents, WORLD_SYNC, id);
            // An agent gets a new target only once it stands in the server's world, so walks run
            // to their end and moves are not sent every frame.
            if (!sync || sync->IsMoving())
                continue;
            AgentPoint target = Point();
            // True for the wide map (39,000 units) only. The offset is made signed before 1,500 is
            // taken off, giving -1,500 to 1,499. From x = -19,000 an offset of -1,500 would reach
            // -20,500 and is held at -19,500.
            if (area[2] - area[0] > 4000) {
                // A walk of at most 1,500 units in each direction.
                target.x = std::fmin(
                    std::fmax(sync->m_point.x + float(int(Next() % 3000) - 1500), area[0]),
                    area[2]);
                target.y = std::fmin(
                    std::fmax(sync->m_point.y + float(int(Next() % 3000) - 1500), area[1]),
                    area[3]);
            }
            AgentMsgMove move = {AGENT_MSG_MOVE, id, target.x, target.y, 0, 0, 0};
            AgentbenchSend(&move);
        }
        // Sent after the moves, so the clock advances with the new walks already begun.
        AgentMsgTime time = {AGENT_MSG_TIME, AGENTBENCH_FRAME_MS};
        AgentbenchSend(&time);
    }
};

void BM_AgentAdvanceTime(benchmark::State& state)
{
    CAgentBenchWorld world(unsigned(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // Keeps the server's part, with its searches for walkable points, out of the measured
        // time.
        state.PauseTiming();
        world.Frame();
        state.ResumeTiming();
        AgentAdvanceTime(AGENTBENCH_FRAME_MS);
    }
    // Reported from the predicted world after the last frame; a low number would mean the step was
    // timed with mostly standing agents.
    unsigned moving = 0;
    for (uint32_t id = 1; id <= world.count; ++id)
        moving += AgentFind(AgentContextGet(), WORLD_ASYNC, id)->IsMoving();
    state.counters["moving"] = moving;
}
// The first argument is the number of agents, the second selects the crowd: {200, 1} puts 200
// agents in one cell.
BENCHMARK(BM_AgentAdvanceTime)
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->ArgNames({"agents", "crowd"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
