// Watches the blocks the program frees (and those a reallocation leaves) for
// texts: secrets that must be wiped before their memory goes back. It
// works through the address sanitizer's allocation hooks; without them
// FreedScanAvailable() is false and a test skips its check.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

struct FreedScanState
{
    static const unsigned RUNS = 4;
    static const unsigned RUN_BYTES = 256;
    std::atomic<bool> active{false};
    std::atomic<unsigned> hits{0};
    unsigned count = 0;
    size_t bytes[RUNS] = {};
    unsigned char runs[RUNS][RUN_BYTES] = {};
};

inline FreedScanState& FreedScanGet()
{
    static FreedScanState s_state;
    return s_state;
}

inline void FreedScanOnFree(const volatile void* block)
{
#if defined(__SANITIZE_ADDRESS__)
    FreedScanState& state = FreedScanGet();
    if (!block || !state.active.load())
        return;
    const size_t size = __sanitizer_get_allocated_size(block);
    const unsigned char* p = static_cast<const unsigned char*>(const_cast<const void*>(block));
    for (unsigned r = 0; r < state.count; ++r) {
        const size_t n = state.bytes[r];
        for (size_t at = 0; n && at + n <= size; ++at)
            if (p[at] == state.runs[r][0] && !std::memcmp(p + at, state.runs[r], n)) {
                ++state.hits;
                return;
            }
    }
#else
    (void)block;
#endif
}

inline void FreedScanOnAlloc(const volatile void*, size_t) {}

inline bool FreedScanAvailable()
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool s_hooked =
        __sanitizer_install_malloc_and_free_hooks(FreedScanOnAlloc, FreedScanOnFree) != 0;
    return s_hooked;
#else
    return false;
#endif
}

// Starts counting freed blocks that hold any of the texts as the program
// keeps them (UTF-16LE; each at most RUN_BYTES / 2 characters, at most RUNS
// of them). Nothing is allocated here: the caller's own copies would count.
inline void FreedScanStart(std::initializer_list<std::u16string_view> texts)
{
    FreedScanState& state = FreedScanGet();
    state.active = false;
    state.count = 0;
    for (std::u16string_view text : texts) {
        const size_t bytes = text.size() * sizeof(char16_t);
        if (state.count == FreedScanState::RUNS || bytes > FreedScanState::RUN_BYTES)
            break;
        std::memcpy(state.runs[state.count], text.data(), bytes);
        state.bytes[state.count++] = bytes;
    }
    state.hits = 0;
    state.active = FreedScanAvailable();
}

// Stops counting; the number of freed blocks that held a run.
inline unsigned FreedScanStop()
{
    FreedScanState& state = FreedScanGet();
    state.active = false;
    return state.hits;
}
