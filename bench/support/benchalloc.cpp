// The counting definitions of malloc, calloc and realloc.
#include "bench/support/benchalloc.h"

#include <atomic>
#include <cstddef>

namespace {
// Static storage makes it zero before any code runs, so allocations made by early static
// constructors count too.
std::atomic<uint64_t> s_benchAllocs;
} // namespace

uint64_t BenchAllocCount()
{
    return s_benchAllocs.load(std::memory_order_relaxed);
}

#if !defined(BENCH_ALLOC_SANITIZED) && !defined(__SANITIZE_ADDRESS__)
// The C library's own entries: calling malloc by its plain name below would recurse without end.
extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);

extern "C" void* malloc(size_t bytes) noexcept
{
    s_benchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}

extern "C" void* calloc(size_t count, size_t bytes) noexcept
{
    s_benchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}

// One call counts once, even when it resizes in place.
extern "C" void* realloc(void* block, size_t bytes) noexcept
{
    s_benchAllocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}
#endif
