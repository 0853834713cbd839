// The HUD at its busiest everyday state: the game view over 50 agents with
// the start menu's list open, every agent's skill monitor row holding an
// activation (the selected target's row shown, the controlled character's
// on the activation bar) and seven hero commanders open. One frame: the
// update and render of the whole view, with the heap allocations it makes
// apart from the recording back end's.
// Limits (Release): a frame within 8 ms (half a frame at 60 Hz); 0.14 ms
// and 38 allocations measured, all of them made by the skill monitor's
// rows (without their activations the frame makes none).
#include <benchmark/benchmark.h>

#include "bench/support/benchrecorder.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/party/partycliint.h"
#include "game/party/partyclireset.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/hud/gmskillmonitor.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/view/gmview.h"

#include <cstdio>
#include <cstdlib>

namespace {

const uint32_t GMHUDBENCH_PLAYER = 7;
const uint32_t GMHUDBENCH_AGENTS = 50;
const uint32_t GMHUDBENCH_COMMANDERS = 7;
const uint32_t GMHUDBENCH_PARTY = 3;
const uint32_t GMHUDBENCH_SKILL = 5;

[[noreturn]] void GmHudBenchFail(const char* what)
{
    std::fprintf(stderr, "gmhud_bench: %s\n", what);
    std::exit(1);
}

void BM_HudBusyFrame(benchmark::State& state)
{
    CUiBenchEnv env("gmhud", BenchRecorderExecute);
    CGameViewBench game(&env, GMHUDBENCH_PLAYER, 1, GMHUDBENCH_AGENTS);
    const uint32_t view = game.View();
    for (uint32_t agent = 1; agent <= GMHUDBENCH_AGENTS; ++agent)
        UiBenchAddWorldAgent(agent, float(agent % 10) * 80, float(agent / 10) * 80);
    CharCliPlayerAt(CharCliContextGet(), GMHUDBENCH_PLAYER, 0)->agent = 1;
    PartyCliReset();
    PartyCliOnDescribeStart(GMHUDBENCH_PARTY);
    PartyCliOnPlayerAdd(GMHUDBENCH_PARTY, GMHUDBENCH_PLAYER, 0);
    PartyCliOnDescribeEnd(GMHUDBENCH_PARTY);
    PartyCliOnOwnParty(GMHUDBENCH_PARTY, 1);
    env.Step(1.0f / 60);

    // Seven heroes on agents 2 to 8, each with its commander open.
    for (uint32_t i = 0; i < GMHUDBENCH_COMMANDERS; ++i) {
        const uint32_t hero = 1 + i, agent = 2 + i;
        const uint32_t add[9] = {0x72, hero, 20, 1, 2, 100, 200, 3, 0};
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, hero, agent, 33, 1};
        CharCliOnHeroActivate(activate, nullptr);
        PartyCliOnHeroAdd(GMHUDBENCH_PARTY, GMHUDBENCH_PLAYER, agent, hero, 0);
        uint32_t shown = agent;
        FrameBroadcastMessage(GM_MSG_HERO_SLOT_SHOW, &shown, nullptr);
    }
    for (uint32_t i = 0; i < GMHUDBENCH_COMMANDERS; ++i)
        if (!DialogGetFrame(view, GM_DLG_AGENT_COMMANDER_0 + i))
            GmHudBenchFail("a hero commander did not open");

    // An activation on every agent's row; agent 9 is the selected target.
    for (uint32_t agent = 1; agent <= GMHUDBENCH_AGENTS; ++agent) {
        SkillMonitorRec rec = {agent, GMHUDBENCH_SKILL, 3600.0f};
        FrameBroadcastMessage(AV_MSG_SKILL_TIMES, &rec, nullptr);
    }
    const uint32_t monitor = FrameGetChild(view, GM_CONTROL_SKILL_MONITOR);
    if (!monitor ||
        !FrameGetChild(monitor, SKILL_MONITOR_CHILD_AGENT_FIRST + GMHUDBENCH_AGENTS))
        GmHudBenchFail("the skill monitor has no row per agent");
    AvSetManualTarget(9);
    AvTargetMsg target = {9, 1, 0, 0, 9, 1};
    FrameBroadcastMessage(AV_MSG_TARGETS, &target, nullptr);

    // The start menu's list open above its bar.
    const uint32_t bar = FrameGetChild(view, GM_CONTROL_START_MENU_BAR);
    if (!bar)
        GmHudBenchFail("the view has no start menu bar");
    StartMenuBarToggle(bar);
    for (int i = 0; i < 5; ++i)
        env.Step(1.0f / 60);
    if (!FrameGetChild(bar, 0))
        GmHudBenchFail("the start menu's list did not open");

    BenchStepSteadyFrames(state, env);
    state.counters["agents"] = GMHUDBENCH_AGENTS;
    state.counters["commanders"] = GMHUDBENCH_COMMANDERS;
    state.counters["limit_ms"] = 8;
    StartMenuBarToggle(bar);
    PartyCliReset();
    CharCliReset();
}
BENCHMARK(BM_HudBusyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
