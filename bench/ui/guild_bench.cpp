// The guild window over a guild of 500 members: building the roster (the
// groups and a row per member), the roster's minute tick that refreshes
// every offline age and sorts the groups again, and a steady frame of the
// open window.
#include <benchmark/benchmark.h>

#include "bench/support/benchalloc.h"
#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildroster.h"
#include "game/ui/game/guild/guildwindow.h"

#include <string>

namespace {

const unsigned GUILDBENCH_MEMBERS = 500;
const uint32_t GUILDBENCH_GUILD = 5;

// The guild client's state: the player leads a guild of 500 with every
// rank, a third of them online, the others offline for growing times.
class CGuildBenchGuild
{
  public:
    CGuildBenchGuild()
    {
        GuildContextCreate();
        GuildCliReset();
        GuildCliSetConnectionProc(nullptr);
        GuildCliContext* context = GuildCliGetContext();
        GuildCliGuild& guild = context->guilds[GUILDBENCH_GUILD];
        guild.id = GUILDBENCH_GUILD;
        guild.name = u"Tallow Keepers";
        guild.tag = u"TK";
        guild.status = GUILD_STATUS_HALL;
        context->playerGuildId = GUILDBENCH_GUILD;
        context->playerRank = 5;
        GuildCliCopyText(context->playerName, GUILD_PLAYER_NAME_CHARS, u"Member 0");
        context->loaded = 1;
        for (unsigned i = 0; i < GUILDBENCH_MEMBERS; ++i) {
            const std::u16string name = u"Member " + Number(i);
            const uint32_t rank = i == 0 ? 5 : i < 20 ? 4 : i < 470 ? 3 : i < 485 ? 2 : 1;
            const uint32_t online = i % 3 == 0 ? 1 : 0;
            GuildCliMemberAdd(name.c_str(), u"", u"", u"", online ? 0 : 7 * i, 0, online, rank);
        }
    }
    ~CGuildBenchGuild()
    {
        GuildCliReset();
        GuildContextDestroy();
    }
    CGuildBenchGuild(const CGuildBenchGuild&) = delete;
    CGuildBenchGuild& operator=(const CGuildBenchGuild&) = delete;

  private:
    static std::u16string Number(unsigned value)
    {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
};

uint32_t GuildBenchOpen(CUiBenchEnv* env)
{
    const uint32_t window = FrameCreate(0, 0, 1, GuildProc, nullptr, u"Guild");
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{500, 600});
    env->Step(1.0f / 60);
    return window;
}

void GuildBenchClose(CUiBenchEnv* env, uint32_t window)
{
    FrameDestroy(window);
    env->Step(1.0f / 60);
}

// The window opened on the roster and laid out, then closed.
void BM_GuildRosterCreate(benchmark::State& state)
{
    CUiBenchEnv env("guildcreate");
    CGuildBenchGuild guild;
    for (auto _ : state)
        GuildBenchClose(&env, GuildBenchOpen(&env));
    state.counters["members"] = GUILDBENCH_MEMBERS;
}
BENCHMARK(BM_GuildRosterCreate)->Unit(benchmark::kMillisecond);

// A frame that carries the roster's minute tick: every row's offline age
// looked at again and every group sorted.
void BM_GuildRosterMinuteTick(benchmark::State& state)
{
    CUiBenchEnv env("guildtick");
    CGuildBenchGuild guild;
    const uint32_t window = GuildBenchOpen(&env);
    for (auto _ : state)
        env.Step(GUILD_ROSTER_TICK_SECONDS);
    GuildBenchClose(&env, window);
}
BENCHMARK(BM_GuildRosterMinuteTick)->Unit(benchmark::kMicrosecond);

// A frame of the open window between ticks. The window's own code
// allocates nothing here; what the counter shows comes from the frame
// system's message ids and the recording back end, which a frame with no
// window open shows as well (a few fewer, as less is drawn).
void BM_GuildRosterSteadyFrame(benchmark::State& state)
{
    CUiBenchEnv env("guildframe");
    CGuildBenchGuild guild;
    const uint32_t window = GuildBenchOpen(&env);
    for (int i = 0; i < 3; ++i)
        env.Step(1.0f / 60);
    const uint64_t before = BenchAllocCount();
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(BenchAllocCount() - before) / double(state.iterations()));
    GuildBenchClose(&env, window);
}
BENCHMARK(BM_GuildRosterSteadyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
