// The UI benchmarks' world: an archive of their own, an interactive event
// context with the preferences loaded, the frame system at 1024 x 768 on a
// device of the recording back end (on request an adapter that renders into
// textures, and a hidden window), and frames stepped as the event context
// runs them. The game view can be opened on it, with the mission of a
// played map and character views of the agent view's recording form.
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"

#include <cstdint>
#include <filesystem>

struct EventContext;

// How the device is made.
const uint32_t UI_BENCH_ENV_RENDER_TARGETS = 1; // an adapter with render targets
const uint32_t UI_BENCH_ENV_HIDDEN = 2;         // the device's window hidden

class CUiBenchEnv
{
  public:
    // `name` tells the archive's folder apart; `execute`, when given, takes
    // the recorder's command lists in its place (and hands them on to it);
    // `flags` are UI_BENCH_ENV_*.
    explicit CUiBenchEnv(const char* name, DdiExecuteProc execute = nullptr, uint32_t flags = 0);
    ~CUiBenchEnv();
    CUiBenchEnv(const CUiBenchEnv&) = delete;
    CUiBenchEnv& operator=(const CUiBenchEnv&) = delete;

    // One frame as the event context runs it: time, update, timers, layout,
    // render and the draw (the recorder then lets its commands go).
    void Step(float seconds);
    HGrDevice Device() const { return m_device; }
    EventContext* Context() const { return m_context; }
    // Puts a file into the archive (content the benchmark's models read).
    void WriteFile(uint32_t fileId, const void* bytes, size_t count);

  private:
    std::filesystem::path m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
    uint32_t m_seed[2] = {};
};

// The game view over the whole window on the default map, for the player
// `player` on a played map, with character views of agents `first` to
// `last` and the camera on `first`.
class CGameViewBench
{
  public:
    CGameViewBench(CUiBenchEnv* env, uint32_t player, uint32_t first, uint32_t last);
    ~CGameViewBench();
    CGameViewBench(const CGameViewBench&) = delete;
    CGameViewBench& operator=(const CGameViewBench&) = delete;
    uint32_t View() const { return m_view; }

  private:
    CUiBenchEnv* m_env;
    uint32_t m_view = 0;
    uint32_t m_connectFlags = 0;
};

// Puts `agent` into the agent world at (x, y) as the server's creation
// message does, under a plain agent class of the benchmarks' own (the
// world's bounds set on the way).
void UiBenchAddWorldAgent(uint32_t agent, float x, float y);
