// The chat log window with its 512 lines of players' chat: a new line when
// the log is full (the oldest item reused, its text prepared and the list
// laid out again, through to the draw), and every line prepared again after
// the chat filter level changed. Build without the sanitizers for real
// numbers.
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "engine/text/text.h"
#include "game/chat/ctchatlog.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const float CHATLOGBENCH_FRAME = 1.0f / 60;

class CChatLogBenchEnv
{
  public:
    CChatLogBenchEnv() : m_env("chatlog")
    {
        ChatLogCreate();
        m_log = FrameCreate(0, 0, GM_CHAT_CHILD_LOG, ChatLogProc, nullptr, u"Log");
        FrameSetRect(m_log, FramePoint{8, 200}, FramePoint{360, 160});
        FrameSendMessage(m_log, GM_CHAT_LOG_MSG_INTERACTIVE, reinterpret_cast<void*>(uintptr_t(1)),
                         nullptr);
        for (unsigned i = 0; i < CHAT_LOG_ITEMS; ++i)
            Add(i);
        for (unsigned i = 0; i < 3; ++i)
            Step();
    }
    ~CChatLogBenchEnv()
    {
        FrameDestroy(m_log);
        Step();
        ChatLogDestroy();
        FrMsgRecycleIds();
    }
    // A player's line with a template-like bracket and a tag of the player's.
    void Add(unsigned n)
    {
        const std::u16string line = u"Bo Reed: <quote>line " + std::u16string(1, char16_t(u'a' + n % 26)) +
                                    u" has [a;b] and <b>bold</b> words for everyone";
        ChatLogAdd(TextEncode(5, TEXT_PARAM_LITERAL_1, line.c_str(), TEXT_PARAM_END), 3);
    }
    // A frame with the decoded texts delivered, as the frame system's step
    // does them.
    void Step()
    {
        FrTextDeliverLiteral();
        m_env.Step(CHATLOGBENCH_FRAME);
    }

  private:
    CUiBenchEnv m_env;
    uint32_t m_log = 0;
};

// One line added to the full log and shown: the oldest item takes it.
void BM_ChatLogLineAtFull(benchmark::State& state)
{
    CChatLogBenchEnv env;
    unsigned n = 0;
    for (auto _ : state) {
        env.Add(n++);
        env.Step();
    }
    state.counters["lines"] = benchmark::Counter(double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatLogLineAtFull)->Unit(benchmark::kMicrosecond);

// A new chat filter level: all 512 lines decoded and prepared again, then
// laid out.
void BM_ChatLogFilterChange(benchmark::State& state)
{
    CChatLogBenchEnv env;
    uint32_t level = 0;
    for (auto _ : state) {
        level ^= 1;
        FrameBroadcastMessage(DLG_OPT_MSG_CHAT_FILTER, &level, nullptr);
        env.Step();
        env.Step();
    }
    state.counters["per_line"] =
        benchmark::Counter(double(state.iterations()) * CHAT_LOG_ITEMS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChatLogFilterChange)->Unit(benchmark::kMillisecond);

} // namespace
