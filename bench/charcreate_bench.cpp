// Character creation through the recording back end: the worst frame, the
// one in which the appearance state opens its page and the hair style
// picker starts loading its dolls, and the steady frame of the sex page,
// whose two cards are rendered live into their render targets.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crpages.h"
#include "game/ui/game/charcreate/crservices.h"

#include <benchmark/benchmark.h>

namespace {

const float CHARCREATEBENCH_STEP = 1.0f / 60;

uint32_t s_charcreatebenchNow;

// The servers answer nothing: requests go nowhere.
const CrServices s_charcreatebenchServices = {
    [] { return s_charcreatebenchNow; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](const char16_t*, uint32_t, uint32_t) {},
    [](unsigned, unsigned, unsigned) { return 16u; },
    [] {
        static uint32_t s_value = 1;
        s_value = s_value * 1664525u + 1013904223u;
        return s_value >> 8;
    },
    [](uint32_t) { return 9u; },
    [](unsigned) { return 0u; },
    [](const char16_t*) {},
};

// The UI benchmarks' world on a hidden device that renders into textures,
// with the game frame and the pre-game scene that creation stands in.
class CCharCreateBenchEnv
{
  public:
    CCharCreateBenchEnv()
        : m_env("charcreate", nullptr, UI_BENCH_ENV_RENDER_TARGETS | UI_BENCH_ENV_HIDDEN)
    {
        CrSetServices(&s_charcreatebenchServices);
        m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, FrameDefProc, nullptr, u"Game");
        m_scene =
            FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 5, FrameDefProc, nullptr, u"Pregame");
    }

    ~CCharCreateBenchEnv()
    {
        FrameDestroy(m_game);
        Step();
        CrSetServices(nullptr);
    }
    CCharCreateBenchEnv(const CCharCreateBenchEnv&) = delete;
    CCharCreateBenchEnv& operator=(const CCharCreateBenchEnv&) = delete;

    // A creation frame whose first profession request was answered.
    uint32_t Open()
    {
        CharCreateParam param{0, m_scene};
        const uint32_t frame =
            FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 3, CharCreateProc, &param, u"CharCreate");
        CrContext* context = CharCreateGetContext(frame);
        if (context && context->IsRequestPending())
            context->OnProfessionChanged(context->GetProfession());
        return frame;
    }

    // One frame as the frame system runs it, the services' clock 16 ms on.
    void Step()
    {
        s_charcreatebenchNow += 16;
        m_env.Step(CHARCREATEBENCH_STEP);
    }

  private:
    CUiBenchEnv m_env;
    uint32_t m_game = 0, m_scene = 0;
};

// The frame in which the appearance state becomes current: the page, its
// four pickers with sixteen dolls each, and the first doll of the open one.
void BM_CharCreateAppearanceOpen(benchmark::State& state)
{
    CCharCreateBenchEnv env;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t frame = env.Open();
        env.Step();
        CrContext* context = CharCreateGetContext(frame);
        state.ResumeTiming();
        context->SetState(CREATE_STATE_APPEARANCE);
        env.Step();
        state.PauseTiming();
        FrameDestroy(frame);
        env.Step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CharCreateAppearanceOpen)->Unit(benchmark::kMicrosecond);

// A steady frame of the sex page: both cards rendered into their targets.
void BM_CharCreateSexCards(benchmark::State& state)
{
    CCharCreateBenchEnv env;
    const uint32_t frame = env.Open();
    CharCreateGetContext(frame)->SetState(CREATE_STATE_SEX);
    for (unsigned i = 0; i < 3; ++i)
        env.Step();
    const unsigned before = CrSexRenderCount();
    for (auto _ : state)
        env.Step();
    state.counters["targets"] = CrSexHasTargets() ? 1 : 0;
    state.counters["cards"] = double(CrSexRenderCount() - before) / double(state.iterations());
    FrameDestroy(frame);
}
BENCHMARK(BM_CharCreateSexCards)->Unit(benchmark::kMicrosecond);

} // namespace
