// The game view's frame with no agent and with 50 agents on the map: the
// time message, the update (camera, view volume, services) and the render
// with the frame system's draw, through the recording back end. Reports the
// median and the 99th percentile of the frame over 1,000 steady frames and
// the heap allocations a steady frame makes (none is the aim), apart from
// those of the recording back end, which keeps every command it is given
// (a real device keeps none; they are reported on their own). Build
// without the sanitizers for real numbers.
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/grddi.h"
#include "engine/map/map.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uigame.h"
#include "tests/support/grddi/ddirecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Every allocation of the process goes through these, counted (not under
// the address sanitizer, which keeps the allocator to itself).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GMVIEWBENCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GMVIEWBENCH_ASAN)
#define GMVIEWBENCH_COUNTS_ALLOCATIONS 0
namespace {
std::atomic<uint64_t> s_gmviewBenchAllocs;
} // namespace
#else
#define GMVIEWBENCH_COUNTS_ALLOCATIONS 1
extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);

namespace {
std::atomic<uint64_t> s_gmviewBenchAllocs;
} // namespace

extern "C" void* malloc(size_t bytes) noexcept
{
    s_gmviewBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}

extern "C" void* calloc(size_t count, size_t bytes) noexcept
{
    s_gmviewBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}

extern "C" void* realloc(void* block, size_t bytes) noexcept
{
    s_gmviewBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}
#endif

namespace {

const float GMVIEWBENCH_STEP = 1.0f / 60;
const unsigned GMVIEWBENCH_FRAMES = 1000;
const uint32_t GMVIEWBENCH_PLAYER = 7;

void GmviewbenchStart(const EventHdr*, const void*) {}

} // namespace

// The recorder's entry (tests/support/grddi/ddirecord.cpp), which Install
// hands the graphics layer.
namespace DdiRecord {
unsigned Execute(uint32_t deviceId, uint32_t bytes, const void* commands);
} // namespace DdiRecord

namespace {

// The allocations the recorder makes keeping the commands.
uint64_t s_gmviewBenchRecorderAllocs;

unsigned GmviewbenchExecute(uint32_t deviceId, uint32_t bytes, const void* commands)
{
    const uint64_t before = s_gmviewBenchAllocs.load(std::memory_order_relaxed);
    const unsigned result = DdiRecord::Execute(deviceId, bytes, commands);
    s_gmviewBenchRecorderAllocs += s_gmviewBenchAllocs.load(std::memory_order_relaxed) - before;
    return result;
}

// An interactive event context, the frame system on a recording device,
// the default map and the mission of a played map.
class CGmViewBenchEnv
{
  public:
    explicit CGmViewBenchEnv(unsigned agents)
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tallowin-gmview-bench-" + std::to_string(ExeTimeGetMs()));
        std::filesystem::create_directories(m_dir);
        const std::string path = (m_dir / "content.dat").string();
        const std::u16string name(path.begin(), path.end());
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive =
            FileOpenArchive(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, GmviewbenchStart, 0, nullptr,
                                     nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefLoad();
        DdiRecord::Install();
        GrDdiSetHardwareEntry(GmviewbenchExecute);
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
        MapCreate(u"(null)", 0, nullptr, nullptr);
        GmContextCreate();
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerId = GMVIEWBENCH_PLAYER;
        mission->map = MISSION_MAP_GAME;
        AvRecordReset();
        for (uint32_t agent = 1; agent <= agents; ++agent)
            AvCreateChar(agent, 0);
        GmCamSetAgent(1);
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc,
                             &m_connectFlags, u"GameView");
    }

    ~CGmViewBenchEnv()
    {
        FrameDestroy(m_view);
        Step();
        GmContextDestroy();
        AvRecordReset();
        MapDestroy();
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        HandleClose(m_device);
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // One frame as the event context runs it: time, update, render, draw.
    void Step()
    {
        FrMsgRecycleIds();
        float time[2] = {GMVIEWBENCH_STEP, GMVIEWBENCH_STEP};
        FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
        FrameUpdateRec update{GMVIEWBENCH_STEP, GMVIEWBENCH_STEP, m_seed};
        FrMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
        FrTimersAdvance(GMVIEWBENCH_STEP);
        FrRectUpdatePass();
        float render = GMVIEWBENCH_STEP;
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
        FrContentUpdate(render);
        FrCacheRender(render);
        GrDeviceFlush(m_device);
        DdiRecord::Reset();
    }

    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
    uint32_t m_view = 0;
    uint32_t m_connectFlags = 0;
    uint32_t m_seed[2] = {};
};

void BM_GameViewFrame(benchmark::State& state)
{
    CGmViewBenchEnv env(unsigned(state.range(0)));
    // The opening frames: layout, the HUD's first draw.
    for (unsigned i = 0; i < 5; ++i)
        env.Step();
    std::vector<double> frameUs;
    frameUs.reserve(GMVIEWBENCH_FRAMES);
    uint64_t allocs = 0, recorderAllocs = 0;
    for (auto _ : state) {
        frameUs.clear();
        allocs = recorderAllocs = 0;
        for (unsigned i = 0; i < GMVIEWBENCH_FRAMES; ++i) {
            const uint64_t before = s_gmviewBenchAllocs.load(std::memory_order_relaxed);
            const uint64_t recorderBefore = s_gmviewBenchRecorderAllocs;
            const auto start = std::chrono::steady_clock::now();
            env.Step();
            const auto end = std::chrono::steady_clock::now();
            const uint64_t recorder = s_gmviewBenchRecorderAllocs - recorderBefore;
            allocs += s_gmviewBenchAllocs.load(std::memory_order_relaxed) - before - recorder;
            recorderAllocs += recorder;
            frameUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::sort(frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p99_us"] = frameUs[frameUs.size() * 99 / 100];
    if (GMVIEWBENCH_COUNTS_ALLOCATIONS) {
        state.counters["allocs/frame"] = double(allocs) / GMVIEWBENCH_FRAMES;
        state.counters["recorder_allocs/frame"] = double(recorderAllocs) / GMVIEWBENCH_FRAMES;
    }
}
BENCHMARK(BM_GameViewFrame)
    ->Arg(0)
    ->Arg(50)
    ->ArgNames({"agents"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
