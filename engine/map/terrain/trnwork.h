// Work spread over the processor's cores for the long steps of a map load:
// the calling thread and a few short-lived named worker threads take pieces
// of an index range until none is left. Each piece writes only its own part
// of the results, so the results do not depend on how the pieces were shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The threads a spread run uses at most, the calling thread included: the
// processors the process may run on, at most TRN_WORK_MAX_THREADS.
const unsigned TRN_WORK_MAX_THREADS = 16;
unsigned TrnWorkThreads();

typedef void (*TrnWorkProc)(void* context, unsigned begin, unsigned end);

// Calls proc(context, begin, end) for pieces [begin, end) of [0, count), at
// most `grain` indexes each, and returns when every piece is done. Ranges of
// a single piece run on the calling thread alone.
void TrnWorkSpread(unsigned count, unsigned grain, TrnWorkProc proc, void* context);

// Asks the system for large pages (2 MB) over the whole large pages of a
// new block not yet touched: its first touch then costs a page fault per
// 2 MB instead of one per 4 KB, the main cost of filling a block of many
// megabytes. Blocks smaller than a large page are left as they are.
void TrnWorkLargePages(void* data, size_t bytes);

// Clears `bytes` bytes at `data` in pieces of a megabyte spread over the
// cores, on large pages where the block has them: the first touch of a
// large new block costs the system's page work, which the cores then share.
void TrnWorkZero(void* data, size_t bytes);
// Copies `bytes` bytes from `from` to `to` (apart) in the same pieces.
void TrnWorkCopy(void* to, const void* from, size_t bytes);

template <class F>
void TrnWorkFor(unsigned count, unsigned grain, F&& body)
{
    TrnWorkSpread(
        count, grain,
        [](void* context, unsigned begin, unsigned end) {
            (*static_cast<std::remove_reference_t<F>*>(context))(begin, end);
        },
        &body);
}
