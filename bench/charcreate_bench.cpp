// Character creation through the recording back end: the worst frame, the
// one in which the appearance state opens its page and the hair style
// picker starts loading its dolls, and the steady frame of the sex page,
// whose two cards are rendered live into their render targets.
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crpages.h"
#include "game/ui/game/charcreate/crservices.h"
#include "tests/support/grddi/ddirecord.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

const float CHARCREATEBENCH_STEP = 1.0f / 60;
// Adapter capabilities of the recording device, with render targets.
const uint32_t CHARCREATEBENCH_CAPS = 0x40 | 0x8000 | 0x80000 | 0x400000 | 0x800000;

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

void CharcreatebenchStart(const EventHdr*, const void*) {}

class CCharCreateBenchEnv
{
  public:
    CCharCreateBenchEnv()
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tallowin-charcreate-bench-" + std::to_string(ExeTimeGetMs()));
        std::filesystem::create_directories(m_dir);
        const std::string path = (m_dir / "content.dat").string();
        const std::u16string name(path.begin(), path.end());
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive =
            FileOpenArchive(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, CharcreatebenchStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefLoad();
        CrSetServices(&s_charcreatebenchServices);
        DdiRecord::Install();
        DdiRecord::Reset();
        DdiRecord::SetAdapter(CHARCREATEBENCH_CAPS, uint64_t(256) << 20, u"Bench");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
        m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, FrameDefProc, nullptr, u"Game");
        m_scene =
            FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 5, FrameDefProc, nullptr, u"Pregame");
    }

    ~CCharCreateBenchEnv()
    {
        FrameDestroy(m_game);
        Step();
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        HandleClose(m_device);
        CrSetServices(nullptr);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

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

    // One frame as the frame system runs it.
    void Step()
    {
        s_charcreatebenchNow += 16;
        FrMsgRecycleIds();
        float time[2] = {CHARCREATEBENCH_STEP, CHARCREATEBENCH_STEP};
        FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
        float seconds = CHARCREATEBENCH_STEP;
        FrMsgBroadcast(FRAME_MSG_UPDATE, &seconds, nullptr);
        FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        FrTimersAdvance(seconds);
        FrRectUpdatePass();
        FrContentUpdate(seconds);
        FrCacheRender(seconds);
        GrDeviceFlush(m_device);
        DdiRecord::Reset();
    }

    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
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
