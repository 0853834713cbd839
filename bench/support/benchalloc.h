// The heap allocations of a benchmark program, counted: every allocation of
// the process ends in malloc, calloc or realloc, which the program's own
// definitions count before handing on to the C library. A benchmark gets
// the counter by asking tl_bench for it (ALLOCS) and reports allocations per
// step as the difference of two readings. Under the address sanitizer, which
// keeps the allocator to itself, nothing is counted and BENCH_COUNTS_ALLOCS
// is false.
#pragma once

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_ALLOC_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BENCH_ALLOC_SANITIZED)
constexpr bool BENCH_COUNTS_ALLOCS = false;
#else
constexpr bool BENCH_COUNTS_ALLOCS = true;
#endif

// Allocations made so far by every thread.
uint64_t BenchAllocCount();
