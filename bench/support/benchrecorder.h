// The recording back end keeps every command list it is given (a real
// device keeps none): a UI benchmark that reports the allocations of a
// frame hands CUiBenchEnv this execute procedure and counts the recorder's
// allocations apart from its own.
#pragma once

#include "bench/support/benchalloc.h"

#include <cstdint>

// The recorder's entry (tests/support/grddi/ddirecord.cpp).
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
