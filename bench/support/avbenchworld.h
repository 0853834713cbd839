// Character views in combat for the agent view's benchmarks: characters of
// one block model, written with their effect models into an archive of
// their own, walk and fight as the server tells them; each blow shows its
// hit and damage effect models and shakes its target. A frame is the
// game's: the agent view's update, then its render with the ghosts,
// footprints, projectiles and streaks. Build without the sanitizers for real
// numbers.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "tests/game/agentview/avdevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

// The effect models a blow shows: hit sparks (plain, parried, critical),
// the damage and heal marks.
constexpr uint32_t AV_BENCH_EFFECTS[] = {9172, 284021, 80843, 9182, 9185};
constexpr uint32_t AV_BENCH_FRAME_MS = 16;

class CAvBenchWorld
{
  public:
    // `views` characters; blows while fighting; with other models, the rest
    // of the game asks the model preload for eight other files a frame. The
    // world warms up with blows either way: every effect file has been
    // shown and every pool has grown to its working size.
    CAvBenchWorld(unsigned views, bool fighting, bool otherModels);
    ~CAvBenchWorld();
    CAvBenchWorld(const CAvBenchWorld&) = delete;
    CAvBenchWorld& operator=(const CAvBenchWorld&) = delete;

    // The server's part of a frame: walks, one blow per ten characters (a
    // tenth of them critical) with its damage and shake, and the clock.
    void Server();
    // A whole frame: the server, the model preload, update and render.
    void Frame();
    // Frames timed by the benchmark: update and render only, with their heap
    // allocations reported per frame, and the effects alive at the end.
    void MeasureFrames(benchmark::State& state);

  private:
    uint32_t Next();
    float Coordinate();
    void Render();

    AvTestDevice m_device; // binding models to the frame's transforms needs one
    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    uint32_t m_random = 4242;
    unsigned m_count;
    bool m_fighting = true;
    bool m_otherModels;
    unsigned m_other = 0;
};
