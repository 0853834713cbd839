// A frame of a world drawn through the graphics layer over OpenGL (Mesa's
// llvmpipe where there is no GPU): gmviewshot's world, the run command's
// map (flat ground, a slope, a wall and a prop under a sky dome) with the
// player and one other character as block models, the game camera behind
// the player and the HUD's placeholder frames, at 1024 x 768. After the scene has settled, each
// iteration is one frame as the event context runs it. Reported per frame:
// the CPU time of the whole process (the driver's threads too) and of the
// game thread, the heap allocations, and the GL layer's draws, program
// switches and state changes. Without a display it draws in SDL's offscreen
// windows; where no GL 3.3 core context can be made it says why and skips.
#include "bench/support/benchalloc.h"
#include "game/pref/pref.h"
#include "platform/d3d9/d3d9gl.h"
#include "tools/gmviewshot/gmviewworld.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Frames before the timing: the map's terrain window filled, the models
// loaded and dressed, the HUD laid out.
const unsigned WORLDBENCH_SETTLE_FRAMES = 240;

double WorldbenchMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_WorldFrameGl(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char folder[] = "/tmp/tl_worldbench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::string why;
    if (!GmViewWorldOpenContent()) {
        state.SkipWithError("the world's archive could not be made");
    } else {
        PrefLoad();
        if (!Sandbox::TimedOpen(GmViewWorldProgram(), &why)) {
            state.SkipWithError(("no GL device: " + why).c_str());
        } else {
            Sandbox::TimedBegin();
            bool running = true;
            for (unsigned i = 0; i < WORLDBENCH_SETTLE_FRAMES && running; ++i)
                running = Sandbox::TimedFrame();
            double process = 0, thread = 0;
            uint64_t allocs = 0, frames = 0;
            D3d9GlCounters gl0{}, gl1{};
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
            if (!running)
                state.SkipWithError("the scene ended");
            const double n = frames ? double(frames) : 1;
            state.counters["process_cpu_ms"] = process / n;
            state.counters["game_thread_cpu_ms"] = thread / n;
            state.counters["draws"] = double(gl1.draws - gl0.draws) / n;
            state.counters["program_switches"] = double(gl1.programSwitches - gl0.programSwitches) / n;
            state.counters["state_changes"] = double(gl1.stateChanges - gl0.stateChanges) / n;
            if (BENCH_COUNTS_ALLOCS)
                state.counters["allocs"] = double(allocs) / n;
            Sandbox::TimedEnd();
            Sandbox::TimedClose();
        }
    }
    GmViewWorldCloseContent();
    std::filesystem::current_path(before);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_WorldFrameGl)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
