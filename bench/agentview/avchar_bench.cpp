// Character views in combat: 200 characters walking as the server tells
// them, each frame some of them attacked, damaged, shaken and given new
// stat rates, then every view updated and rendered. The steady frame also
// counts the heap allocations it makes (none is the aim: actions, effects,
// triggers and stored data come from block pools; the effect models a blow
// spawns are model instances and count). Build without the
// sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// Every allocation of the process goes through these, counted.
extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);

namespace {
std::atomic<uint64_t> s_avcharBenchAllocs;
} // namespace

extern "C" void* malloc(size_t bytes) noexcept
{
    s_avcharBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}

extern "C" void* calloc(size_t count, size_t bytes) noexcept
{
    s_avcharBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}

extern "C" void* realloc(void* block, size_t bytes) noexcept
{
    s_avcharBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}

namespace {

const float AVCHARBENCH_SPREAD = 2000;
const uint32_t AVCHARBENCH_FRAME_MS = 16;

void AvcharbenchSend(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

void AvcharbenchNotify(const AgentNotify*) {}

void AvcharbenchFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AvcharbenchNotify;
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

// A property context of its own, the agents on an open rectangle and their
// character views, half of each side.
struct CAvCharBench
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    uint32_t random = 777;
    unsigned count;
    unsigned frame = 0;
    bool fighting = true;

    CAvCharBench(unsigned views, bool fight) : count(views), fighting(fight)
    {
        // An empty archive: the characters show no model files.
        dir = std::filesystem::temp_directory_path() / ("avchar-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        PropContextSetSlot(0, RandContextCreate());
        TimeSetContextTime(1, 0);
        AgentSetWorldRect(-3000, -3000, 3000, 3000);
        AgentRegisterDef(2, AvcharbenchFactory);
        AvInit();
        AvSetCamera({0, -2500, -1200}, {0, 0, 0});
        for (uint32_t id = 1; id <= count; ++id) {
            AgentMsgCreate m = {};
            m.id = AGENT_MSG_CREATE;
            m.agent = id;
            m.agentDef = 2;
            m.x = Coordinate();
            m.y = Coordinate();
            m.dx = 1;
            m.facing = 1;
            m.maxSpeed = 150 + float(Next() % 200);
            m.moveSpeed = 1;
            m.boundingRadiusBits = std::bit_cast<uint32_t>(10.0f);
            m.teamRadiusBits = m.boundingRadiusBits;
            m.pointTime = AgentGetTime();
            m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
            AvcharbenchSend(&m);
            AvCreateChar(id, 0);
            AvCharSetRelation(id, id % 2 ? 3 : 1);
            AvCharSetStatMax(id, AV_CHAR_STAT_HEALTH, 480);
            AvCharSetAttackSpeed(id, 1.33f, 1.0f);
        }
        for (unsigned i = 0; i < 120; ++i)
            Frame();
    }
    ~CAvCharBench()
    {
        AvShutdown();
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
        return -AVCHARBENCH_SPREAD + 2 * AVCHARBENCH_SPREAD * float(Next() % 10000) / 10000.0f;
    }

    // The server's part of a frame: walks, one attack exchange per ten
    // characters with its damage, some healing, and the clock.
    void Server()
    {
        AgentContext* agents = AgentContextGet();
        for (uint32_t id = 1; id <= count; ++id) {
            const Agent* sync = AgentFind(agents, WORLD_SYNC, id);
            if (sync && !sync->IsMoving()) {
                AgentMsgMove move = {AGENT_MSG_MOVE, id, Coordinate(), Coordinate(), 0, 0, 0};
                AvcharbenchSend(&move);
            }
        }
        for (unsigned n = 0; fighting && n < count / 10; ++n) {
            const uint32_t attacker = 1 + Next() % count;
            const uint32_t target = 1 + Next() % count;
            AvCharAttackStart(attacker, target, 0);
            AvCharAttackImpact(attacker);
            AvCharChangeHealth(target, attacker, -0.02f, 0, 0);
            AvCharShake(target);
            AvCharAttackStop(attacker);
            AvCharSetStatRate(target, AV_CHAR_STAT_HEALTH, 0.01f);
        }
        AgentMsgTime time = {AGENT_MSG_TIME, AVCHARBENCH_FRAME_MS};
        AvcharbenchSend(&time);
    }

    void Frame()
    {
        Server();
        AvUpdate(AVCHARBENCH_FRAME_MS / 1000.0f);
        ++frame;
    }
};

void BM_CharViewsInCombat(benchmark::State& state)
{
    // Without blows the frame is steady: walking, regeneration, the bars
    // and the views' update and render.
    CAvCharBench world(unsigned(state.range(0)), state.range(1) != 0);
    TArray<HGrModel> models{1024};
    models.Reserve(1024);
    uint64_t allocs = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Server();
        state.ResumeTiming();
        const uint64_t before = s_avcharBenchAllocs.load(std::memory_order_relaxed);
        AvUpdate(AVCHARBENCH_FRAME_MS / 1000.0f);
        ManagerRender(AVCHARBENCH_FRAME_MS / 1000.0f, &models);
        allocs += s_avcharBenchAllocs.load(std::memory_order_relaxed) - before;
        ++frames;
        state.PauseTiming();
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0);
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0.0;
}
BENCHMARK(BM_CharViewsInCombat)
    ->Args({200, 1})
    ->Args({200, 0})
    ->ArgNames({"views", "fighting"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
