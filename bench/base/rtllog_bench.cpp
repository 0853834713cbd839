// The log's repeat filter under a storm of different messages from one
// place: each check must cost the same however many messages the last 10
// seconds brought (linear in the storm, never quadratic).
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_LogRepeatStorm(benchmark::State& state)
{
    const unsigned count = unsigned(state.range(0));
    std::vector<std::u16string> texts(count);
    for (unsigned i = 0; i < count; ++i) {
        char16_t buf[64];
        StrPrintf(buf, 64, u"Agent %u position out of sync with server", i);
        texts[i] = buf;
    }
    for (auto _ : state) {
        LogRepeatClear();
        unsigned passed = 0;
        for (const std::u16string& text : texts)
            passed += !LogCheckRepeat(__FILE__, __LINE__, text.c_str());
        for (const std::u16string& text : texts) // every one a repeat now
            passed += !LogCheckRepeat(__FILE__, __LINE__, text.c_str());
        benchmark::DoNotOptimize(passed);
    }
    LogRepeatClear();
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LogRepeatStorm)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

} // namespace
