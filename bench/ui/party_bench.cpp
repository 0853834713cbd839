// The party window in an outpost over a full party (four players, the
// local leader's heroes and henchmen up to the map's limit, an incoming
// invitation): its opening frame (title, formation panel, roster entries,
// buttons and join panel made and laid out) and a steady frame of the open
// window, which allocates nothing apart from the recording back end.
// Limits (Release): opening within 50 ms (three frames at 60 Hz; 0.9 ms
// measured), a steady frame within 2 ms and 0 allocations (16 us and none
// measured).
#include <benchmark/benchmark.h>

#include "bench/support/benchrecorder.h"
#include "bench/support/uibenchenv.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/ptutil.h"
#include "tools/realm/realmscript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t PARTYBENCH_PLAYER = 7;
const uint32_t PARTYBENCH_PLAYERS = 4;
const uint32_t PARTYBENCH_HEROES = 3;

[[noreturn]] void PartyBenchFail(const char* what)
{
    std::fprintf(stderr, "party_bench: %s\n", what);
    std::exit(1);
}

// Plays script lines through the party client's receive stubs.
void PartyBenchPlay(const std::string& lines)
{
    std::vector<RealmStep> steps;
    std::string error;
    if (!RealmScriptParse(lines, &steps, &error))
        PartyBenchFail(error.c_str());
    for (const RealmStep& step : steps) {
        uint32_t id;
        std::memcpy(&id, step.bytes.data(), 4);
        std::string record = step.bytes;
        record.resize(std::max<size_t>(record.size(), 1024));
        bool found = false;
        for (const MsgRecvRow& row : PARTY_RECV_ROWS)
            if (!found && row.cmds[0] == id)
                found = row.dispatch(record.data(), nullptr) == 1;
        if (!found)
            PartyBenchFail("a party message was not taken");
    }
}

// An outpost with a formation whose party limit has room for the players,
// and the local player's party 5 filled to that limit.
class CPartyBenchWorld
{
  public:
    CPartyBenchWorld()
    {
        GmContextCreate();
        PartyCliReset();
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerId = PARTYBENCH_PLAYER;
        mission->map = MISSION_MAP_OUTPOST;
        mission->mapId = MISSIONS;
        for (uint32_t map = 0; map < MISSIONS && mission->mapId == MISSIONS; ++map) {
            const ConstMissionClientData* row = ConstMissionGetClientData(map);
            if (row && !(row->flags & (PT_UTIL_MAP_FLAG_NO_FORMATION |
                                       PT_UTIL_MAP_FLAG_NO_PARTY | 0x100000)) &&
                row->mapType < 16 && (PT_UTIL_PARTY_MAP_TYPES & (1u << row->mapType)) &&
                row->mapType != 4 && row->mapType != 15 &&
                row->values[1] >= PARTYBENCH_PLAYERS + PARTYBENCH_HEROES + 1 &&
                row->values[2] >= PARTYBENCH_PLAYERS)
                mission->mapId = map;
        }
        if (mission->mapId == MISSIONS)
            PartyBenchFail("no outpost with a formation for a party of eight");
        limit = PtUtilGetMapPartyLimit();
        std::string lines = "send 0x1d1 5\nsend 0x1ca 5 7 2\n";
        for (uint32_t p = 1; p < PARTYBENCH_PLAYERS; ++p)
            lines += "send 0x1ca 5 " + std::to_string(PARTYBENCH_PLAYER + p) + " 2\n";
        for (uint32_t h = 0; h < PARTYBENCH_HEROES; ++h)
            lines += "send 0x1c1 5 7 " + std::to_string(400 + h) + " 1 0\n";
        for (uint32_t h = PARTYBENCH_PLAYERS + PARTYBENCH_HEROES; h < limit; ++h)
            lines += "send 0x1be 5 " + std::to_string(300 + h) + " \"Merc\" 1 2\n";
        lines += "send 0x1d2 5\nsend 0x1b1 5 1\n";
        // Party 6 invites the local party.
        lines += "send 0x1d1 6\nsend 0x1ca 6 20 0\nsend 0x1d2 6\nsend 0x1c4 6\n";
        PartyBenchPlay(lines);
        if (PtUtilGetPartySize(0) != limit)
            PartyBenchFail("the party is not full");
    }
    ~CPartyBenchWorld()
    {
        PartyCliReset();
        *MissionCliGetContext() = MissionCliContext();
        GmContextDestroy();
    }
    CPartyBenchWorld(const CPartyBenchWorld&) = delete;
    CPartyBenchWorld& operator=(const CPartyBenchWorld&) = delete;

    uint32_t limit = 0;
};

uint32_t PartyBenchOpen(CUiBenchEnv* env)
{
    const uint32_t window =
        FrameCreate(0, 0x20, CONTROL_PARTY_MAIN, PartyFrameProc, nullptr, u"Party");
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{420, 700});
    env->Step(1.0f / 60);
    return window;
}

void PartyBenchClose(CUiBenchEnv* env, uint32_t window)
{
    FrameDestroy(window);
    env->Step(1.0f / 60);
}

void BM_PartyWindowOpeningFrame(benchmark::State& state)
{
    CUiBenchEnv env("partyopen");
    CPartyBenchWorld world;
    {
        const uint32_t window = PartyBenchOpen(&env);
        const uint32_t formation = FrameGetChild(window, PARTY_CHILD_FORMATION);
        if (!formation)
            PartyBenchFail("the window opened without its formation panel");
        PartyBenchClose(&env, window);
    }
    for (auto _ : state) {
        const uint32_t window = PartyBenchOpen(&env);
        state.PauseTiming();
        PartyBenchClose(&env, window);
        state.ResumeTiming();
    }
    state.counters["members"] = world.limit;
    state.counters["limit_ms"] = 50;
}
BENCHMARK(BM_PartyWindowOpeningFrame)->Unit(benchmark::kMillisecond);

void BM_PartyWindowSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("partyframe", BenchRecorderExecute);
    CPartyBenchWorld world;
    const uint32_t window = PartyBenchOpen(&env);
    for (int i = 0; i < 3; ++i)
        env.Step(1.0f / 60);
    BenchStepSteadyFrames(state, env);
    state.counters["members"] = world.limit;
    state.counters["limit_ms"] = 2;
    state.counters["limit_allocations"] = 0;
    PartyBenchClose(&env, window);
}
BENCHMARK(BM_PartyWindowSteadyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
