// The quest log over 60 quests in 12 groups and 10 mission objectives, the
// active quest's details with its task lines shown: a steady frame of the
// open window.
#include <benchmark/benchmark.h>

#include "bench/support/benchalloc.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charclitextint.h"
#include "game/ui/game/quest/quest.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const unsigned QUESTBENCH_QUESTS = 60;
const unsigned QUESTBENCH_GROUPS = 12;
const unsigned QUESTBENCH_OBJECTIVES = 10;

template <size_t N>
void QuestBenchCopy(char16_t (&field)[N], const char16_t* coded)
{
    const size_t n = std::min(std::char_traits<char16_t>::length(coded), N - 1);
    std::copy(coded, coded + n, field);
    field[n] = 0;
}

// The character's quest log: quest 1 active with a marker and its details.
class CQuestBenchLog
{
  public:
    CQuestBenchLog()
    {
        CharCliReset();
        for (uint32_t id = 1; id <= QUESTBENCH_QUESTS; ++id) {
            struct
            {
                uint32_t msgId, flags, id;
                char16_t names[3][8];
                uint32_t value;
            } added = {0x4f, id % 7 == 0 ? 4u : 0u, id, {}, 877};
            QuestBenchCopy(added.names[0], TextEncodeId(100 + id % QUESTBENCH_GROUPS));
            QuestBenchCopy(added.names[1], TextEncodeId(200 + id));
            CharCliOnChallengeAdd(&added, nullptr);
        }
        struct
        {
            uint32_t msgId, id;
            float x, y;
            uint32_t plane, map;
        } located = {0x52, 1, 10, 20, 0, 303};
        CharCliOnChallengeLocation(&located, nullptr);
        struct
        {
            uint32_t msgId, id;
            char16_t desc[2][128];
        } desc = {0x4b, 1, {}};
        QuestBenchCopy(desc.desc[0], TextEncode(8, TEXT_PARAM_LITERAL_1, u"Find the ford.",
                                                TEXT_PARAM_END));
        QuestBenchCopy(desc.desc[1],
                       TextEncode(8, TEXT_PARAM_LITERAL_1,
                                  u"{sc}Speak with Mara{s}Search the bank{s}Mark the ford",
                                  TEXT_PARAM_END));
        CharCliOnChallengeDesc(&desc, nullptr);
        for (uint32_t key = 1; key <= QUESTBENCH_OBJECTIVES; ++key) {
            struct
            {
                uint32_t msgId, key, flags;
                char16_t text[128];
            } note = {0xba, key, key % 2, {}};
            QuestBenchCopy(note.text, TextEncodeId(300 + key));
            CharCliOnNote(&note, nullptr);
        }
    }
    ~CQuestBenchLog() { CharCliReset(); }
    CQuestBenchLog(const CQuestBenchLog&) = delete;
    CQuestBenchLog& operator=(const CQuestBenchLog&) = delete;
};

// A frame of the open log. The log's entries and details allocate nothing
// here: the counter equals the empty log's below (the window's titles,
// button and panes drawn by the frame system and the recording back end),
// and the closed frame shows what a frame costs with no window at all.
void BM_QuestLogSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("questframe");
    CQuestBenchLog log;
    const uint32_t window = FrameCreate(0, 0, 1, QuestProc, nullptr, u"Quest");
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{320, 520});
    for (int i = 0; i < 4; ++i)
        env.Step(1.0f / 60);
    const uint64_t before = BenchAllocCount();
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
    state.counters["quests"] = QUESTBENCH_QUESTS;
    FrameDestroy(window);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_QuestLogSteadyFrame)->Unit(benchmark::kMicrosecond);

// The frame with the log open but empty (no quest, no objective), and
// with the log closed.
void BM_QuestLogEmptyFrame(benchmark::State& state)
{
    CUiBenchEnv env("questempty");
    CharCliReset();
    const uint32_t window = FrameCreate(0, 0, 1, QuestProc, nullptr, u"Quest");
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{320, 520});
    for (int i = 0; i < 4; ++i)
        env.Step(1.0f / 60);
    const uint64_t before = BenchAllocCount();
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
    FrameDestroy(window);
    env.Step(1.0f / 60);
}
BENCHMARK(BM_QuestLogEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_QuestLogClosedFrame(benchmark::State& state)
{
    CUiBenchEnv env("questclosed");
    CQuestBenchLog log;
    for (int i = 0; i < 4; ++i)
        env.Step(1.0f / 60);
    const uint64_t before = BenchAllocCount();
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
}
BENCHMARK(BM_QuestLogClosedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
