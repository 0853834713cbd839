// Cinematic scripts: parsing a streamed script of 100 KiB (camera keyframes,
// character statements and texts), and one frame in which 1,000 timed
// statements fall due (animations, sequences, fades and markers on bound
// characters). The world the statements act on answers at once.
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"
#include "tools/cinscript/cinscript.h"
#include "tools/cinscript/cinworld.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

bool CineBenchAgentAt(uint32_t agent, AvPoint3* point)
{
    *point = {float(agent), 0.0f, 0.0f};
    return true;
}

// The benchmarks' property context and services.
struct CCineBenchWorld
{
    // The context that was current before; the destructor puts it back, so one benchmark leaves
    // the next what it found.
    PropContext* outer;
    PropContext* context;
    CCineBenchWorld()
    {
        CinWorldSetAgents(CineBenchAgentAt);
        CineSvcSet(CinWorldServices());
        outer = PropContextGet();
        context = PropContextCreate(0);
        PropContextSet(context);
        TimeSetContextTime(1, 0);
    }
    ~CCineBenchWorld()
    {
        PropContextDestroy(context);
        PropContextSet(outer);
        CineSvcSet(nullptr);
    }
};

std::vector<uint8_t> CineBenchAssemble(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // A failure is only reported: the caller still receives whatever bytes holds, and the
    // benchmark goes on.
    if (!CinScriptAssemble(text, &bytes, &error))
        std::fprintf(stderr, "cinematic bench: %s\n", error.c_str());
    return bytes;
}

// About 100 KiB of statements over 20 scenes.
std::vector<uint8_t> CineBenchLargeScript()
{
    std::vector<uint8_t> bytes = CineBenchAssemble("format 1\nposition 1 1000 0 0\n");
    char line[160];
    // The size is tested before each statement, so the last one is added whole and the script ends
    // at or just past 102,400 bytes. Each scene takes 200 statements 50 ms apart: i = 407 falls in
    // scene 3 at 350 ms and, as 407 % 5 is 2, is a subtitle.
    for (unsigned i = 0; bytes.size() < 100 * 1024; ++i) {
        const unsigned scene = 1 + i / 200;
        const unsigned ms = (i % 200) * 50;
        switch (i % 5) {
            case 0:
                // Only multiples of 5 get here, so the angle runs from -180 to 175 in steps of 5.
                std::snprintf(line, sizeof(line), "angle %u %u %u 600 %d -20 1\n", i % 4, scene, ms,
                              int(i % 360) - 180);
                break;
            case 1:
                std::snprintf(line, sizeof(line), "animate %u %u %u %u 12\n", i % 4, scene, ms,
                              i % 8);
                break;
            case 2:
                std::snprintf(line, sizeof(line), "subtitle %u %u %u \"Line %u of the scene\" 3\n",
                              i % 4, scene, ms, i);
                break;
            case 3:
                std::snprintf(line, sizeof(line), "look-char %u %u %u %u 1\n", i % 4, scene, ms,
                              i % 8);
                break;
            default:
                std::snprintf(line, sizeof(line), "sequence-value %u %u %u %u 5 25\n", i % 4, scene,
                              ms, i % 8);
                break;
        }
        // Each statement is assembled as a script of its own, which needs its own format line. Its
        // first byte is left out when appending, since the stream already starts with the one from
        // the first assembly.
        const std::vector<uint8_t> one = CineBenchAssemble(std::string("format 1\n") + line);
        bytes.insert(bytes.end(), one.begin() + 1, one.end());
    }
    return bytes;
}

void BM_CineParse100KiB(benchmark::State& state)
{
    CCineBenchWorld world;
    const std::vector<uint8_t> bytes = CineBenchLargeScript();
    for (auto _ : state) {
        // The script is local to the loop, so its destruction is timed along with the parse.
        CCineScript script(unsigned(bytes.size()), bytes.data());
        benchmark::DoNotOptimize(script.GetStatementCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CineParse100KiB)->Unit(benchmark::kMicrosecond);

// 1,000 statements due at 0.5 s, run by the frame that reaches it.
void BM_CineFrame1000Due(benchmark::State& state)
{
    CCineBenchWorld world;
    std::string text = "format 0\n";
    const char* kinds[] = {"animate 1 500 %u 12\n", "sequence-play 1 500 %u 5\n",
                           "opacity 1 500 %u 80 0\n", "marker 1 500 %u\n"};
    char line[64];
    for (unsigned i = 0; i < 1000; ++i) {
        // As 4 divides 16, a token always meets the same kind of statement: i = 6 and i = 22 both
        // set the opacity of token 6. Each kind comes up 250 times.
        std::snprintf(line, sizeof(line), kinds[i % 4], i % 16);
        text += line;
    }
    const std::vector<uint8_t> bytes = CineBenchAssemble(text);
    std::unique_ptr<CCineScript> script;
    for (auto _ : state) {
        state.PauseTiming();
        // Frees the played script first; the assignment alone would build the new one while the
        // old one still lived.
        script.reset();
        script = std::make_unique<CCineScript>(unsigned(bytes.size()), bytes.data());
        for (uint32_t token = 0; token < 16; ++token)
            script->BindToken(token, 100 + token, u"Actor");
        script->Begin();
        script->PlayScene(1);
        // Stops at 0.4 s, short of the 0.5 s mark, outside the timing. The timed step then reaches
        // 0.6 s and crosses the mark once.
        script->Advance(0.4f);
        state.ResumeTiming();
        script->Advance(0.2f);
        benchmark::DoNotOptimize(script->HasTimed());
    }
    script.reset();
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_CineFrame1000Due)->Unit(benchmark::kMicrosecond);

} // namespace
