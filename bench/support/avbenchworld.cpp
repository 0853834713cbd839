/*
 * Builds a small world of animated characters for the agent view benchmarks and runs it frame by
 * frame without a real server or game data. The constructor writes generated models into a
 * temporary archive, creates the agents through the receive table and runs the world until it is
 * warm. A frame is then Server, the preload update, Render and the closing of the rendered models,
 * in that order. All random choices come from one generator in the object, so an extra draw
 * anywhere changes everything after it. The world sets global state such as the default archive
 * and the current context, so only one may exist at a time.
 */
#include "bench/support/avbenchworld.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtltime.h"
#include "bench/support/benchalloc.h"
#include "engine/agent/agentint.h"
#include "engine/agent/agentmsg.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/composite/composite.h"
#include "tools/modeltool/modelwriter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Agents are placed and sent within 1500 units of the origin on both axes, well inside the world
// rectangle of 3000 set in the constructor.
const float AV_BENCH_SPREAD = 1500;
const uint32_t AV_BENCH_BODY = 500001;
// Other models the game asks the preload for, eight a frame.
const uint32_t AV_BENCH_OTHER_FIRST = 600000;
// At eight requests a frame the 64 models come round again every 8 frames.
const unsigned AV_BENCH_OTHERS = 64;
const unsigned AV_BENCH_OTHERS_PER_FRAME = 8;

void AvBenchStore(HArchive archive, uint32_t id, const MwFile& file)
{
    unsigned error = 0;
    HFile out = FileOpenStream(archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
    const MwBytes bytes = MwBuildFile(file);
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
}

// A character model with every animation of weapon kind 0 as a sequence of
// half a second, and a small effect model of one 0.4-second sequence.
void AvBenchWriteContent(HArchive archive)
{
    std::vector<MwSequenceDesc> sequences;
    for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a) {
        // A negative code marks an animation without a primary sequence, which gets no entry in
        // the model.
        const int32_t code = CharAnimationGet(a).primary;
        if (code < 0)
            continue;
        const uint32_t coded = SeqCodeAppend(uint32_t(code), 'u');
        bool known = false;
        // Several animations can share one code. The search keeps each coded sequence in the model
        // once.
        for (const MwSequenceDesc& s : sequences)
            known |= s.m_code == coded;
        if (!known)
            sequences.push_back({coded, 0.5f, {}});
    }
    MwFile body = MwMakeBlock(10, 40);
    MwSetSequences(&body.m_skeleton, sequences);
    AvBenchStore(archive, AV_BENCH_BODY, body);
    MwFile effect = MwMakeBlock(4, 8);
    MwSetSequences(&effect.m_skeleton, {{0x5EC0, 0.4f, {}}});
    for (uint32_t id : AV_BENCH_EFFECTS)
        AvBenchStore(archive, id, effect);
    for (unsigned i = 0; i < AV_BENCH_OTHERS; ++i)
        AvBenchStore(archive, AV_BENCH_OTHER_FIRST + i, effect);
}

// Delivers a record as if it had been received: its first four bytes are the message id, which
// selects the row and its dispatcher. An id without a row is dropped silently.
void AvBenchSend(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    for (const MsgRecvRow& row : AGENT_RECV_ROWS)
        if (row.cmds[0] == id)
            row.dispatch(record, nullptr);
}

void AvBenchNotify(const AgentNotify*) {}

void AvBenchFactory(uint32_t agentId, uint32_t, uint32_t, AgentFactoryResult* result)
{
    result->notifyFunc = AvBenchNotify;
    // Gives each agent a distinct non-null owner value without an object behind it: agent 3 gets
    // 48.
    result->owner = reinterpret_cast<void*>(uintptr_t(agentId) * 16);
}

// The frame's models, kept between frames so that their list never grows
// inside a measured frame.
TArray<HGrModel>& AvBenchModels()
{
    static TArray<HGrModel> s_models{1024};
    return s_models;
}

// Render leaves handles in the shared list that belong to the caller. They must be closed and the
// count reset before the next Render, or the old models would stay in the list.
void AvBenchCloseModels()
{
    TArray<HGrModel>& models = AvBenchModels();
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    models.SetCount(0);
}

} // namespace

// The order matters: the content is written before a model is asked for, the context is current
// before its slot is filled, and the factory for definition 2 is registered before the create
// messages that name it.
CAvBenchWorld::CAvBenchWorld(unsigned views, bool fighting, bool otherModels)
    : m_count(views), m_otherModels(otherModels)
{
    // The process id keeps benchmarks running at the same time out of each other's folder.
    m_dir = std::filesystem::temp_directory_path() / ("av-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    unsigned error = 0;
    m_archive = FileOpenArchive((m_dir / "content.dat").u16string().c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(m_archive);
    AvBenchWriteContent(m_archive);
    CompositeGetPlaceholders()->monsterModelFile = AV_BENCH_BODY;
    m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(m_context);
    PropContextSetSlot(0, RandContextCreate());
    TimeSetContextTime(1, 0);
    AgentSetWorldRect(-3000, -3000, 3000, 3000);
    AgentRegisterDef(2, AvBenchFactory);
    AvInit();
    AvSetCamera({0, -2000, -1000}, {0, 0, 0});
    for (uint32_t id = 1; id <= m_count; ++id) {
        AgentMsgCreate m = {};
        m.id = AGENT_MSG_CREATE;
        m.agent = id;
        m.agentDef = 2;
        m.x = Coordinate();
        m.y = Coordinate();
        m.dx = 1;
        m.facing = 1;
        // Speeds from 150 to 349, so that the characters do not all walk alike.
        m.maxSpeed = 150 + float(Next() % 200);
        m.moveSpeed = 1;
        // The field carries the float's bit pattern in an integer, so the radius must be bit-cast:
        // 10.0f becomes 0x41200000, while a plain conversion would store 10.
        m.boundingRadiusBits = std::bit_cast<uint32_t>(10.0f);
        m.teamRadiusBits = m.boundingRadiusBits;
        m.pointTime = AgentGetTime();
        m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
        AvBenchSend(&m);
        AvCreateChar(id, 0);
        AvCharSetRelation(id, id % 2 ? 3 : 1);
        AvCharSetStatMax(id, AV_CHAR_STAT_HEALTH, 480);
        AvCharSetAttackSpeed(id, 1.33f, 1.0f);
    }
    AvBenchModels().Reserve(4096);
    // Long enough for the effects alive at once to reach their usual peaks.
    for (unsigned i = 0; i < 900; ++i)
        Frame();
    // The argument takes effect only after the long warm-up. The 60 frames that follow let the
    // fighting get going before anything is measured.
    m_fighting = fighting;
    for (unsigned i = 0; i < 60; ++i)
        Frame();
}

// Takes down the views first, then the preloaded models and the context they used. The archive is
// closed before its folder is removed.
CAvBenchWorld::~CAvBenchWorld()
{
    AvShutdown();
    ModelPreloadFlush();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    FileSetDefaultArchive(nullptr);
    HandleClose(m_archive);
    std::filesystem::remove_all(m_dir);
}

// A linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat after
// short periods, which leaves a 24-bit result.
uint32_t CAvBenchWorld::Next()
{
    m_random = m_random * 1664525u + 1013904223u;
    return m_random >> 8;
}

float CAvBenchWorld::Coordinate()
{
    // Picks one of 10000 steps of 0.3 units, from -1500 up to 1499.7; a draw of 5000 gives 0.
    return -AV_BENCH_SPREAD + 2 * AV_BENCH_SPREAD * float(Next() % 10000) / 10000.0f;
}

void CAvBenchWorld::Server()
{
    AgentContext* agents = AgentContextGet();
    for (uint32_t id = 1; id <= m_count; ++id) {
        const Agent* sync = AgentFind(agents, WORLD_SYNC, id);
        // Only agents that exist and stand still get a new goal, so each walks its path to the end
        // first.
        if (sync && !sync->IsMoving()) {
            // Braced initializers are evaluated from left to right, so x takes the first draw and
            // y the second, and the run stays repeatable.
            AgentMsgMove move = {AGENT_MSG_MOVE, id, Coordinate(), Coordinate(), 0, 0, 0};
            AvBenchSend(&move);
        }
    }
    // One attack for every ten characters per frame: 100 views make 10, fewer than 10 make none.
    // Attacker and target are drawn independently and can be the same character.
    for (unsigned n = 0; m_fighting && n < m_count / 10; ++n) {
        const uint32_t attacker = 1 + Next() % m_count;
        const uint32_t target = 1 + Next() % m_count;
        AvCharAttackStart(attacker, target, 0);
        AvCharAttackImpact(attacker);
        // Each hit takes 0.02 of health, and one in ten passes 1 as its last argument. The
        // positive rate set below works against the loss, so that health can recover during a long
        // run.
        AvCharChangeHealth(target, attacker, -0.02f, 0, Next() % 10 ? 0 : 1);
        AvCharShake(target);
        AvCharAttackStop(attacker);
        AvCharSetStatRate(target, AV_CHAR_STAT_HEALTH, 0.02f);
    }
    for (unsigned n = 0; m_otherModels && n < AV_BENCH_OTHERS_PER_FRAME; ++n) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(AV_BENCH_OTHER_FIRST + m_other++ % AV_BENCH_OTHERS, name);
        ModelPreload(name);
    }
    // The time message goes last, after the frame's moves and attacks have been delivered.
    AgentMsgTime time = {AGENT_MSG_TIME, AV_BENCH_FRAME_MS};
    AvBenchSend(&time);
}

void CAvBenchWorld::Render()
{
    AvUpdate(AV_BENCH_FRAME_MS / 1000.0f);
    AvRender(AV_BENCH_FRAME_MS / 1000.0f, &AvBenchModels(), nullptr, nullptr);
}

// The same steps as one round of MeasureFrames, without the timing. A change to the order here
// belongs there as well.
void CAvBenchWorld::Frame()
{
    Server();
    ModelPreloadUpdate();
    Render();
    AvBenchCloseModels();
}

void CAvBenchWorld::MeasureFrames(benchmark::State& state)
{
    uint64_t allocs = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Server();
        ModelPreloadUpdate();
        state.ResumeTiming();
        // The count is read after the clock resumes and covers Render alone, so allocations by
        // Server, the preload update and the timer calls stay out of it.
        const uint64_t before = BenchAllocCount();
        Render();
        allocs += BenchAllocCount() - before;
        ++frames;
        state.PauseTiming();
        // Closing the models is not timed, but it has to happen in every round before the next
        // Render.
        AvBenchCloseModels();
        state.ResumeTiming();
    }
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0.0;
    // A snapshot after the last frame, not an average over the run.
    state.counters["effects"] = double(AvGhostCountActive());
}
