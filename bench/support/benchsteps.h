// A step measured one at a time: each benchmark iteration runs it a number
// of times and times every run, so the report holds the median and the 99th
// percentile of one step (a frame, a pass) beside the allocations it made.
#pragma once

#include "bench/support/benchalloc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// Runs step() `count` times in each iteration; reports "median_us",
// "p99_us" and, where allocations are counted, "allocs/<unit>" (the
// iteration's last set of runs).
template <class Step>
void BenchTimeSteps(benchmark::State& state, unsigned count, const char* unit, Step&& step)
{
    std::vector<double> stepUs;
    stepUs.reserve(count);
    uint64_t allocs = 0;
    for (auto _ : state) {
        stepUs.clear();
        allocs = 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint64_t before = BenchAllocCount();
            const auto start = std::chrono::steady_clock::now();
            step();
            const auto end = std::chrono::steady_clock::now();
            allocs += BenchAllocCount() - before;
            stepUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::sort(stepUs.begin(), stepUs.end());
    state.counters["median_us"] = stepUs[stepUs.size() / 2];
    state.counters["p99_us"] = stepUs[stepUs.size() * 99 / 100];
    if (BENCH_COUNTS_ALLOCS)
        state.counters[std::string("allocs/") + unit] = double(allocs) / count;
}
