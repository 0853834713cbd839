// The effect monitor with 40 timed effects of mixed sort groups, fed by the
// character client's buff messages, through the recording back end and the
// agent view's recording form: the cost of one frame while every icon
// blinks, and of sorting 40 new icons in (and removing them again). And the
// game view's HUD laid out again after a window resize, with the chat box
// open, the status bars, the target frame with its core actions, both
// effect monitors, a hint and the experience bar present.
// Build without the sanitizers for real numbers.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charclibuffint.h"
#include "game/const/constskill.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/hud/gmeffect.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmview.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const unsigned HUDBENCH_EFFECTS = 40;
const uint32_t HUDBENCH_AGENT = 3;
const uint32_t HUDBENCH_PLAYER = 7;
const uint32_t HUDBENCH_UI_HINT = 0x100000df;
const float HUDBENCH_SECONDS = 4;
const float HUDBENCH_EXTENDED_SECONDS = 5;
const float HUDBENCH_FRAME = 1.0f / 60;
// Frames from the start of a 5-second countdown into its blinking (from 3 s
// on), and the frames measured there.
const unsigned HUDBENCH_LEAD_FRAMES = 190;
const unsigned HUDBENCH_BLINK_FRAMES = 60;

uint32_t HudbenchFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class CHudBenchEnv
{
  public:
    CHudBenchEnv() : m_env("hud")
    {
        CharCliInit();
        CharCliReset();
        // Skills of every sort group, in turn.
        const TConstView<ConstSkill> table = ConstSkillGetTable();
        const uint32_t types[] = {8, 4, 22, 5, 10, 3, 19, 12, 6, 1};
        for (unsigned i = 0, next[10] = {}; m_skills.size() < HUDBENCH_EFFECTS; ++i) {
            const unsigned t = i % 10;
            for (uint32_t skill = next[t] + 1; skill < table.count; ++skill) {
                if (table[skill].type == types[t] && skill != GM_EFFECT_SKILL_MISSION) {
                    m_skills.push_back(skill);
                    next[t] = skill;
                    break;
                }
            }
        }
        m_monitor = FrameCreate(0, 0, 900, GmEffectProc, nullptr, u"Effects");
        FrameSetRect(m_monitor, FramePoint{300, 600}, FramePoint{400, 80});
        FrameSendMessage(m_monitor, GM_EFFECT_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(HUDBENCH_AGENT)), nullptr);
    }

    ~CHudBenchEnv()
    {
        FrameDestroy(m_monitor);
        FrMsgRecycleIds();
        CharCliReset();
    }

    void AddAll()
    {
        for (unsigned i = 0; i < HUDBENCH_EFFECTS; ++i) {
            const uint32_t m[] = {0x41, HUDBENCH_AGENT, m_skills[i],
                                  1,    i + 1,          HudbenchFloatBits(HUDBENCH_SECONDS)};
            CharCliOnBuffTargetAdd(m, nullptr);
        }
    }
    void ExtendAll()
    {
        for (unsigned i = 0; i < HUDBENCH_EFFECTS; ++i) {
            const uint32_t m[] = {0x42, HUDBENCH_AGENT, 1, i + 1,
                                  HudbenchFloatBits(HUDBENCH_EXTENDED_SECONDS)};
            CharCliOnBuffTargetExtend(m, nullptr);
        }
    }
    void RemoveAll()
    {
        for (unsigned i = 0; i < HUDBENCH_EFFECTS; ++i) {
            const uint32_t m[] = {0x43, HUDBENCH_AGENT, i + 1};
            CharCliOnBuffTargetRemove(m, nullptr);
        }
        FrMsgRecycleIds();
    }
    CUiBenchEnv* Ui() { return &m_env; }
    static void Frames(unsigned count)
    {
        float time[2] = {HUDBENCH_FRAME, HUDBENCH_FRAME};
        for (unsigned i = 0; i < count; ++i)
            FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    }

  private:
    CUiBenchEnv m_env;
    uint32_t m_monitor = 0;
    std::vector<uint32_t> m_skills;
};

// One frame of the monitor while all 40 icons count down and blink.
void BM_EffectMonitorBlinkingFrame(benchmark::State& state)
{
    CHudBenchEnv env;
    env.AddAll();
    unsigned left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            env.ExtendAll(); // a longer time restarts every countdown
            CHudBenchEnv::Frames(HUDBENCH_LEAD_FRAMES);
            left = HUDBENCH_BLINK_FRAMES;
            state.ResumeTiming();
        }
        CHudBenchEnv::Frames(1);
        --left;
    }
    state.counters["per_icon"] =
        benchmark::Counter(double(state.iterations()) * HUDBENCH_EFFECTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectMonitorBlinkingFrame)->Unit(benchmark::kMicrosecond);

// 40 effects of mixed groups sorted into an empty monitor, then removed.
void BM_EffectMonitorSortInsertion(benchmark::State& state)
{
    CHudBenchEnv env;
    for (auto _ : state) {
        env.AddAll();
        env.RemoveAll();
    }
    state.counters["per_icon"] =
        benchmark::Counter(double(state.iterations()) * HUDBENCH_EFFECTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectMonitorSortInsertion)->Unit(benchmark::kMicrosecond);

// The game view's whole HUD after the window changes size: the new scale,
// every rectangle resolved again and the content of the frames that moved
// or changed size built again, through to the draw.
class CHudResizeEnv
{
  public:
    explicit CHudResizeEnv(CUiBenchEnv* env)
        : m_env(env), m_game(env, HUDBENCH_PLAYER, HUDBENCH_AGENT, HUDBENCH_AGENT)
    {
        // The chat box open, a hint on show, effects on both monitors.
        const uint32_t chat = FrameGetChild(View(), GM_CONTROL_CHAT);
        FrameSendMessage(chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        GmMsgHintRec hint{1, TextEncodeId(1), 0, 600000, 0};
        FrameBroadcastMessage(HUDBENCH_UI_HINT, &hint, nullptr);
        for (unsigned i = 0; i < 3; ++i)
            Step();
    }
    void Resize(unsigned width, unsigned height)
    {
        FrRectComputeScale(width, height);
        FrRectResolveAll();
    }
    void Step() { m_env->Step(HUDBENCH_FRAME); }
    uint32_t View() const { return m_game.View(); }

  private:
    CUiBenchEnv* m_env;
    CGameViewBench m_game;
};

void BM_HudLayoutAfterResize(benchmark::State& state)
{
    CHudBenchEnv env;
    CHudResizeEnv hud(env.Ui());
    const unsigned sizes[2][2] = {{1280, 1024}, {1024, 768}};
    unsigned which = 0;
    for (auto _ : state) {
        hud.Resize(sizes[which][0], sizes[which][1]);
        hud.Step();
        which ^= 1;
    }
    // Every HUD child of the chat, bars, effects, hint and level is there.
    const uint32_t codes[] = {GM_CONTROL_CHAT,        GM_CONTROL_TARGET,
                              GM_CONTROL_EFFECTS,     GM_CONTROL_SKILL_UPKEEP,
                              GM_CONTROL_STAT_ENERGY, GM_CONTROL_STAT_HEALTH,
                              GM_CONTROL_HINT,        GM_CONTROL_LEVEL_PROGRESS};
    unsigned present = 0;
    for (uint32_t code : codes)
        present += FrameGetChild(hud.View(), code) != 0;
    state.counters["hud_children"] = present;
}
BENCHMARK(BM_HudLayoutAfterResize)->Unit(benchmark::kMicrosecond);

} // namespace
