// The recording back end keeps every command list it is given (a real
// device keeps none): a UI benchmark that reports the allocations of a
// frame hands CUiBenchEnv this execute procedure and counts the recorder's
// allocations apart from its own.
#pragma once

#include "bench/support/benchalloc.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// The recorder's entry (engine/gr/record/grddirecord.cpp).
namespace DdiRecord {
unsigned Execute(uint32_t deviceId, uint32_t bytes, const void* commands);
} // namespace DdiRecord

// The allocations the recorder made keeping the commands so far.
inline uint64_t& BenchRecorderAllocs()
{
    static uint64_t s_allocs;
    return s_allocs;
}

inline unsigned BenchRecorderExecute(uint32_t deviceId, uint32_t bytes, const void* commands)
{
    const uint64_t before = BenchAllocCount();
    const unsigned result = DdiRecord::Execute(deviceId, bytes, commands);
    BenchRecorderAllocs() += BenchAllocCount() - before;
    return result;
}

// The allocations since a reading of both counters that were not the
// recorder's.
struct BenchFrameAllocs
{
    uint64_t all = BenchAllocCount(), recorder = BenchRecorderAllocs();
    uint64_t Own() const
    {
        return BenchAllocCount() - all - (BenchRecorderAllocs() - recorder);
    }
};

// The benchmark's loop over steady frames of `env` (one step of 1/60 s
// each), reporting the frames' own allocations, the recorder's left out.
template <class Env>
void BenchStepSteadyFrames(benchmark::State& state, Env& env)
{
    const BenchFrameAllocs allocs;
    for (auto _ : state)
        env.Step(1.0f / 60);
    if (BENCH_COUNTS_ALLOCS)
        state.counters["allocations_per_frame"] =
            benchmark::Counter(double(allocs.Own()) / double(state.iterations()));
}
