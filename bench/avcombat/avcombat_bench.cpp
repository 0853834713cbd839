// Character views in combat with their models in the archive: 200
// characters of one block model walking and fighting, each blow showing its
// hit and damage effect models. Counts the heap allocations of a combat
// frame against a frame without blows, also while the rest of the game asks
// the model preload for many other files, and the allocations of one effect
// model instance of a file already loaded. A blow's effect files stay
// loaded (each showing asks the preload, which keeps the files asked for
// last), so what a combat frame allocates beyond a steady one is the effect
// instances themselves. Build without the sanitizers for real numbers.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmgr.h"
#include "game/composite/composite.h"
#include "tests/game/agentview/avdevice.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);

namespace {
std::atomic<uint64_t> s_avcombatAllocs;
} // namespace

extern "C" void* malloc(size_t bytes) noexcept
{
    s_avcombatAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}

extern "C" void* calloc(size_t count, size_t bytes) noexcept
{
    s_avcombatAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}

extern "C" void* realloc(void* block, size_t bytes) noexcept
{
    s_avcombatAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}

namespace {

const float AVCOMBAT_SPREAD = 1500;
const uint32_t AVCOMBAT_FRAME_MS = 16;
const uint32_t AVCOMBAT_BODY = 500001;
// The effect models a blow shows: hit sparks (plain, parried, critical),
// the damage and heal marks.
const uint32_t AVCOMBAT_EFFECTS[] = {9172, 284021, 80843, 9182, 9185};
// Other models the game asks the preload for, eight a frame.
const uint32_t AVCOMBAT_OTHER_FIRST = 600000;
const unsigned AVCOMBAT_OTHERS = 64;
const unsigned AVCOMBAT_OTHERS_PER_FRAME = 8;

void AvcombatStore(HArchive archive, uint32_t id, const MwFile& file)
{
    unsigned error = 0;
    HFile out = FileOpenStream(archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
    const MwBytes bytes = MwBuildFile(file);
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
}

// A character model with every animation of weapon kind 0 as a sequence of
// half a second, and a small effect model of one 0.4-second sequence.
void AvcombatWriteContent(HArchive archive)
{
    std::vector<MwSequenceDesc> sequences;
    for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a) {
        const int32_t code = CharAnimationGet(a).primary;
        if (code < 0)
            continue;
        const uint32_t coded = SeqCodeAppend(uint32_t(code), 'u');
        bool known = false;
        for (const MwSequenceDesc& s : sequences)
            known |= s.m_code == coded;
        if (!known)
            sequences.push_back({coded, 0.5f, {}});
    }
    MwFile body = MwMakeBlock(10, 40);
    MwSetSequences(&body.m_skeleton, sequences);
    AvcombatStore(archive, AVCOMBAT_BODY, body);
    MwFile effect = MwMakeBlock(4, 8);
    MwSetSequences(&effect.m_skeleton, {{0x5EC0, 0.4f, {}}});
    for (uint32_t id : AVCOMBAT_EFFECTS)
        AvcombatStore(archive, id, effect);
    for (unsigned i = 0; i < AVCOMBAT_OTHERS; ++i)
        AvcombatStore(archive, AVCOMBAT_OTHER_FIRST + i, effect);
}

void AvcombatSend(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

void AvcombatNotify(const AgentNotify*) {}

void AvcombatFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AvcombatNotify;
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

struct CAvCombat
{
    AvTestDevice device; // binding models to the frame's transforms needs one
    std::filesystem::path dir;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    uint32_t random = 4242;
    unsigned count;
    bool fighting = true;
    bool pressure;
    unsigned other = 0;

    CAvCombat(unsigned views, bool fight, bool otherModels)
        : count(views), fighting(fight), pressure(otherModels)
    {
        dir =
            std::filesystem::temp_directory_path() / ("avcombat-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        unsigned error = 0;
        archive = FileOpenArchive((dir / "content.dat").u16string().c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(archive);
        AvcombatWriteContent(archive);
        CompositeGetPlaceholders()->monsterModelFile = AVCOMBAT_BODY;
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        PropContextSetSlot(0, RandContextCreate());
        TimeSetContextTime(1, 0);
        AgentSetWorldRect(-3000, -3000, 3000, 3000);
        AgentRegisterDef(2, AvcombatFactory);
        AvInit();
        AvSetCamera({0, -2000, -1000}, {0, 0, 0});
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
            AvcombatSend(&m);
            AvCreateChar(id, 0);
            AvCharSetRelation(id, id % 2 ? 3 : 1);
            AvCharSetStatMax(id, AV_CHAR_STAT_HEALTH, 480);
            AvCharSetAttackSpeed(id, 1.33f, 1.0f);
        }
        // Warm up with blows either way: every effect file has been shown
        // once and every pool has grown to its working size.
        const bool fightLater = fighting;
        fighting = true;
        for (unsigned i = 0; i < 240; ++i)
            Frame();
        fighting = fightLater;
        for (unsigned i = 0; i < 60; ++i)
            Frame();
    }
    ~CAvCombat()
    {
        AvShutdown();
        ModelPreloadFlush();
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
        return -AVCOMBAT_SPREAD + 2 * AVCOMBAT_SPREAD * float(Next() % 10000) / 10000.0f;
    }

    // The server's part: walks, one blow per ten characters (a tenth of
    // them critical) with its damage, and the clock.
    void Server()
    {
        AgentContext* agents = AgentContextGet();
        for (uint32_t id = 1; id <= count; ++id) {
            const Agent* sync = AgentFind(agents, WORLD_SYNC, id);
            if (sync && !sync->IsMoving()) {
                AgentMsgMove move = {AGENT_MSG_MOVE, id, Coordinate(), Coordinate(), 0, 0, 0};
                AvcombatSend(&move);
            }
        }
        for (unsigned n = 0; fighting && n < count / 10; ++n) {
            const uint32_t attacker = 1 + Next() % count;
            const uint32_t target = 1 + Next() % count;
            AvCharAttackStart(attacker, target, 0);
            AvCharAttackImpact(attacker);
            AvCharChangeHealth(target, attacker, -0.02f, 0, Next() % 10 ? 0 : 1);
            AvCharAttackStop(attacker);
            AvCharSetStatRate(target, AV_CHAR_STAT_HEALTH, 0.02f);
        }
        for (unsigned n = 0; pressure && n < AVCOMBAT_OTHERS_PER_FRAME; ++n) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(AVCOMBAT_OTHER_FIRST + other++ % AVCOMBAT_OTHERS, name);
            ModelPreload(name);
        }
        AgentMsgTime time = {AGENT_MSG_TIME, AVCOMBAT_FRAME_MS};
        AvcombatSend(&time);
    }

    void Frame()
    {
        Server();
        ModelPreloadUpdate();
        AvUpdate(AVCOMBAT_FRAME_MS / 1000.0f);
    }
};

void BM_CombatFrameWithEffectModels(benchmark::State& state)
{
    CAvCombat world(unsigned(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    TArray<HGrModel> models{1024};
    models.Reserve(4096);
    uint64_t allocs = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Server();
        ModelPreloadUpdate();
        state.ResumeTiming();
        const uint64_t before = s_avcombatAllocs.load(std::memory_order_relaxed);
        AvUpdate(AVCOMBAT_FRAME_MS / 1000.0f);
        ManagerRender(AVCOMBAT_FRAME_MS / 1000.0f, &models);
        allocs += s_avcombatAllocs.load(std::memory_order_relaxed) - before;
        ++frames;
        state.PauseTiming();
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0);
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0.0;
    state.counters["effects"] = double(AvGhostCountActive());
}
// One effect model instance of a loaded file, made and let go.
void BM_EffectInstance(benchmark::State& state)
{
    CAvCombat world(4, false, false);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(AVCOMBAT_EFFECTS[0], name);
    const float at[3] = {0, 0, 0};
    HModel keep = ModelLoad(name, at, 0, nullptr);
    uint64_t allocs = 0, n = 0;
    for (auto _ : state) {
        const uint64_t before = s_avcombatAllocs.load(std::memory_order_relaxed);
        HModel model = ModelLoad(name, at, 0x2, nullptr);
        HandleClose(model);
        allocs += s_avcombatAllocs.load(std::memory_order_relaxed) - before;
        ++n;
    }
    HandleClose(keep);
    state.counters["allocs"] = double(allocs) / double(n);
}
BENCHMARK(BM_EffectInstance);

BENCHMARK(BM_CombatFrameWithEffectModels)
    ->Args({200, 1, 0})
    ->Args({200, 1, 1})
    ->Args({200, 0, 1})
    ->ArgNames({"views", "fighting", "other_models"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
