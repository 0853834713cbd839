// The world drawn through the graphics layer over OpenGL (Mesa's llvmpipe
// where there is no GPU): gmviewshot's world, the run command's map (flat
// ground, a slope, a wall and a prop under a sky dome) flooded by a shallow
// sea, with the player, one other character and 48 more in rows ahead, all
// of block models, the game camera behind the player and the HUD's
// placeholder frames, at 1280 x 800.
// - BM_WorldFrameGl: after the scene has settled, each iteration is one
//   frame as the event context runs it. Reported per frame: the CPU time of
//   the whole process (the driver's threads too) and of the game thread,
//   the heap allocations, and the GL layer's draws, program switches,
//   state changes and fragments (the fill work, which a loaded machine
//   does not blur).
// - BM_EnterWorldGl: each iteration enters the world: the stored map
//   expanded (the first time only, as after its download), the map loaded,
//   the views made, then five seconds of frames (16 ms of game time each)
//   while the terrain fills and the models load. Reported: the wall time to
//   the first world frame drawn and the worst frame of the five seconds,
//   for the process's first entry and, apart, the mean of the repeats
//   (whose caches are warm).
// - BM_ModelLoadDrawGl: a character-sized model (eight geosets of 16 x 16
//   cells, a two-layer material each) loaded from the archive, built and
//   drawn in a frame of its own, then closed, so that every load reads,
//   binds and builds anew. Reported per model: the process's CPU time and
//   the heap allocations, and apart those of the process's first (its GL
//   programs made).
// Without a display it draws in SDL's offscreen windows; where no GL 3.3
// core context can be made it says why and skips.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "bench/support/benchalloc.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model.h"
#include "game/pref/pref.h"
#include "platform/d3d9/d3d9gl.h"
#include "tests/support/d3d9/gltestwindow.h"
#include "tools/gmviewshot/gmviewworld.h"
#include "bench/support/benchmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Frames before the timing: the map's terrain window filled, the models
// loaded and dressed, the HUD laid out.
const unsigned WORLDBENCH_SETTLE_FRAMES = 240;
// Five seconds of frames after entering.
const unsigned WORLDBENCH_ENTER_FRAMES = 5000 / 16;
// The characters besides the player and the other one (50 in all), the
// sea's height over the flat ground and the screen.
const unsigned WORLDBENCH_CROWD = 48;
const float WORLDBENCH_WATER_HEIGHT = 12;
const float WORLDBENCH_W = 1280, WORLDBENCH_H = 800;
// A steady frame's CPU in the whole process (30 frames a second on eight
// cores with room to spare) and its heap allocations: none.
const double WORLDBENCH_FRAME_CPU_LIMIT_MS = 30;

double WorldbenchMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The world's archive in a folder of its own and the GL device; `why` says
// why not when either cannot be made.
class CWorldBenchScene
{
  public:
    CWorldBenchScene()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        char folder[] = "/tmp/tl_worldbench_XXXXXX";
        if (!mkdtemp(folder)) {
            why = "no temporary folder";
            return;
        }
        m_folder = folder;
        m_before = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        GmViewWorldSetCrowd(WORLDBENCH_CROWD);
        GmViewWorldSetWater(WORLDBENCH_WATER_HEIGHT);
        Sandbox::SCREEN_W = WORLDBENCH_W;
        Sandbox::SCREEN_H = WORLDBENCH_H;
        if (!GmViewWorldOpenContent()) {
            why = "the world's archive could not be made";
            return;
        }
        PrefLoad();
        if (!Sandbox::TimedOpen(GmViewWorldProgram(), &why)) {
            why = "no GL device: " + why;
            return;
        }
        m_open = true;
    }
    ~CWorldBenchScene()
    {
        if (m_open)
            Sandbox::TimedClose();
        GmViewWorldCloseContent();
        if (!m_folder.empty()) {
            std::filesystem::current_path(m_before);
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    bool Open() const { return m_open; }

    std::string why;

  private:
    std::filesystem::path m_folder, m_before;
    bool m_open = false;
};

void BM_WorldFrameGl(benchmark::State& state)
{
    CWorldBenchScene scene;
    if (!scene.Open()) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    Sandbox::TimedBegin(~0u);
    bool running = true;
    for (unsigned i = 0; i < WORLDBENCH_SETTLE_FRAMES && running; ++i)
        running = Sandbox::TimedFrame();
    double process = 0, thread = 0;
    uint64_t allocs = 0, frames = 0;
    D3d9GlCounters gl0{}, gl1{};
    const bool fragments = D3d9GlSetFragmentCounting(true);
    D3d9GlGetCounters(&gl0);
    for (auto _ : state) {
        if (!running)
            break;
        const double p0 = WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID),
                     t0 = WorldbenchMs(CLOCK_THREAD_CPUTIME_ID);
        const uint64_t a0 = BenchAllocCount();
        running = Sandbox::TimedFrame();
        allocs += BenchAllocCount() - a0;
        process += WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
        thread += WorldbenchMs(CLOCK_THREAD_CPUTIME_ID) - t0;
        ++frames;
    }
    D3d9GlGetCounters(&gl1);
    D3d9GlSetFragmentCounting(false);
    Sandbox::TimedEnd();
    if (!running) {
        state.SkipWithError("the scene ended");
        return;
    }
    const double n = double(frames);
    state.counters["process_cpu_ms"] = process / n;
    state.counters["process_cpu_limit_ms"] = WORLDBENCH_FRAME_CPU_LIMIT_MS;
    state.counters["game_thread_cpu_ms"] = thread / n;
    state.counters["draws"] = double(gl1.draws - gl0.draws) / n;
    state.counters["program_switches"] = double(gl1.programSwitches - gl0.programSwitches) / n;
    state.counters["state_changes"] = double(gl1.stateChanges - gl0.stateChanges) / n;
    if (fragments)
        state.counters["fragments"] = double(gl1.fragments - gl0.fragments) / n;
    if (BENCH_COUNTS_ALLOCS) {
        state.counters["allocs"] = double(allocs) / n;
        state.counters["allocs_limit"] = 0;
    }
}
BENCHMARK(BM_WorldFrameGl)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EnterWorldGl(benchmark::State& state)
{
    CWorldBenchScene scene;
    if (!scene.Open()) {
        state.SkipWithError(scene.why.c_str());
        return;
    }
    double firstFrame[2] = {}, worst[2] = {};
    unsigned entries = 0;
    for (auto _ : state) {
        // The scene is built in the script's first step, which the first
        // world frame follows.
        const double start = WorldbenchMs(CLOCK_MONOTONIC);
        Sandbox::TimedBegin(1);
        bool running = Sandbox::TimedFrame();
        const double first = WorldbenchMs(CLOCK_MONOTONIC) - start;
        double longest = 0;
        for (unsigned i = 0; i < WORLDBENCH_ENTER_FRAMES && running; ++i) {
            const double f0 = WorldbenchMs(CLOCK_MONOTONIC);
            running = Sandbox::TimedFrame();
            longest = std::max(longest, WorldbenchMs(CLOCK_MONOTONIC) - f0);
        }
        state.PauseTiming();
        Sandbox::TimedEnd();
        state.ResumeTiming();
        if (!running) {
            state.SkipWithError("the scene ended");
            return;
        }
        const unsigned k = entries++ ? 1 : 0;
        firstFrame[k] += first;
        worst[k] = k ? worst[k] + longest : longest;
    }
    state.counters["first_entry_to_frame_ms"] = firstFrame[0];
    state.counters["first_entry_worst_frame_ms"] = worst[0];
    state.counters["to_frame_limit_ms"] = 1500;
    state.counters["worst_frame_limit_ms"] = 100;
    if (entries > 1) {
        state.counters["repeat_to_frame_ms"] = firstFrame[1] / (entries - 1);
        state.counters["repeat_worst_frame_ms"] = worst[1] / (entries - 1);
    }
}
BENCHMARK(BM_EnterWorldGl)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

const uint32_t WORLDBENCH_MODEL_FILE = 0x56100;
const uint32_t WORLDBENCH_MODEL_SIZE = 256;

void BM_ModelLoadDrawGl(benchmark::State& state)
{
    CGlTestWindow window;
    const std::string skip = window.Open();
    if (!skip.empty()) {
        state.SkipWithError(skip.c_str());
        return;
    }
    char folder[] = "/tmp/tl_modelbench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/content.dat";
    const std::u16string wide(path.begin(), path.end());
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(archive);
    PropContext* props = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(props);
    TimeSetContextTime(1, 0);
    const MwBytes bytes = BenchCharacterModelBytes();
    HFile out = FileOpenStream(archive, WORLDBENCH_MODEL_FILE, MDL_STREAM_STORED, FILE_OPEN_WRITE,
                               &error);
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(WORLDBENCH_MODEL_FILE, name);
    // Without keep-unused, closing the only instance drops the file's
    // objects.
    ModelSetKeepUnused(false);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WORLDBENCH_MODEL_SIZE);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, WORLDBENCH_MODEL_SIZE);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (!device || !GrDeviceValidate(device)) {
        state.SkipWithError("no windowed GL device");
    } else {
        GrDeviceSetDefault(device);
        const uint32_t noFog = 0, clear = 0xFF202020;
        GrDeviceSetFog(nullptr, &noFog, 0, 0);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.4f, 5000,
                                           GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -400, -100}, {0, 0, -80}, {0, 0, -1});
        const float origin[3] = {0, 0, 0};
        TArray<HGrModel> queue;
        auto loadAndDraw = [&]() {
            HModel model = ModelLoadDefault(name, origin);
            queue.Truncate(0);
            ModelRender(model, 0, &queue, 0);
            GrModelsCaptureTransforms(queue.Count(), queue.Ptr());
            GrDeviceClear(device, 3, &clear);
            GrDeviceRenderModels(device, queue.Count(), queue.Ptr(), 0);
            GrDevicePresent(device);
            HandleClose(model);
            return queue.Count();
        };
        // The first load and draw of the process (the GL layer's programs
        // made) reported apart.
        const double first0 = WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID);
        const uint64_t firstAllocs0 = BenchAllocCount();
        loadAndDraw();
        state.counters["first_process_cpu_ms"] = WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID) - first0;
        if (BENCH_COUNTS_ALLOCS)
            state.counters["first_allocs"] = double(BenchAllocCount() - firstAllocs0);
        double process = 0;
        uint64_t allocs = 0, drawn = 0, frames = 0;
        for (auto _ : state) {
            const double p0 = WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID);
            const uint64_t a0 = BenchAllocCount();
            drawn += loadAndDraw();
            allocs += BenchAllocCount() - a0;
            process += WorldbenchMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
            ++frames;
        }
        if (!drawn)
            state.SkipWithError("the model drew nothing");
        const double n = frames ? double(frames) : 1;
        state.counters["process_cpu_ms"] = process / n;
        state.counters["models_drawn"] = double(drawn) / n;
        if (BENCH_COUNTS_ALLOCS)
            state.counters["allocs"] = double(allocs) / n;
    }
    if (device)
        HandleClose(device);
    ModelFlushUnused();
    PropContextSet(nullptr);
    PropContextDestroy(props);
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    window.Close();
}
BENCHMARK(BM_ModelLoadDrawGl)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
