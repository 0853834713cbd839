/*
 * Hands out pieces of an index range to the calling thread and its helpers through one shared
 * atomic counter, so a thread that finishes early takes the next piece. Clearing and copying cut a
 * byte block into megabyte pieces and use the same spread. A run's state lives on the caller's
 * stack, so the helpers must be waited for before the call returns.
 */
#include "engine/map/terrain/trnwork.h"

#include "base/os/win32/exe/exethread.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmem.h"

#include <atomic>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct CTrnWorkRun
{
    unsigned count;
    unsigned grain;
    TrnWorkProc proc;
    void* context;
    std::atomic<unsigned> next{0};

    void Drain()
    {
        for (;;) {
            // Each fetch_add claims a distinct piece, and relaxed order is enough because the
            // counter publishes no other data. With count = 10 and grain = 4 the pieces start at
            // 0, 4 and 8, the last ending at 10, and a claim at 12 ends the loop.
            const unsigned begin = next.fetch_add(grain, std::memory_order_relaxed);
            if (begin >= count)
                return;
            const unsigned end = count - begin > grain ? begin + grain : count;
            proc(context, begin, end);
        }
    }
};

unsigned TrnWorkThreadMain(ExeThread* thread)
{
    static_cast<CTrnWorkRun*>(thread->m_data)->Drain();
    return 0;
}

} // namespace

unsigned TrnWorkThreads()
{
    // The processors this process may run on (a narrower affinity mask than
    // the machine's counts), else those online.
    long usable = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        usable = CPU_COUNT(&set);
    if (usable < 1)
        usable = sysconf(_SC_NPROCESSORS_ONLN);
    if (usable < 1)
        return 1;
    return usable > long(TRN_WORK_MAX_THREADS) ? TRN_WORK_MAX_THREADS : unsigned(usable);
}

void TrnWorkSpread(unsigned count, unsigned grain, TrnWorkProc proc, void* context)
{
    ASSERT(proc);
    if (!grain)
        grain = 1;
    CTrnWorkRun run;
    run.count = count;
    run.grain = grain;
    run.proc = proc;
    run.context = context;
    const unsigned pieces = count / grain + (count % grain ? 1 : 0);
    // The caller drains too, so at most pieces - 1 helpers are started: three pieces need two. A
    // count of 0 starts none.
    unsigned helpers = TrnWorkThreads() - 1;
    if (helpers > pieces - (pieces ? 1 : 0))
        helpers = pieces ? pieces - 1 : 0;
    ExeThreadHandle* handles[TRN_WORK_MAX_THREADS];
    for (unsigned i = 0; i < helpers; ++i)
        handles[i] = ExeThreadCreate(TrnWorkThreadMain, &run, u"TrnWork");
    run.Drain();
    for (unsigned i = 0; i < helpers; ++i)
        ExeThreadWaitClose(handles[i]);
}

namespace {

// Calls body(from, to) for the megabyte pieces of [0, bytes), spread over the
// cores.
template <class F>
void TrnWorkPieces(size_t bytes, F&& body)
{
    const size_t piece = size_t(1) << 20;
    TrnWorkFor(unsigned((bytes + piece - 1) / piece), 1, [&](unsigned begin, unsigned end) {
        const size_t from = size_t(begin) * piece;
        body(from, size_t(end) * piece < bytes ? size_t(end) * piece : bytes);
    });
}

} // namespace

void TrnWorkLargePages(void* data, size_t bytes)
{
    const uintptr_t large = uintptr_t(2) << 20;
    // Rounds inwards so that memory outside the block is not advised: 6 MB starting at 3 MB leaves
    // the range from 4 MB to 8 MB.
    const uintptr_t first = (uintptr_t(data) + large - 1) & ~(large - 1);
    const uintptr_t last = (uintptr_t(data) + bytes) & ~(large - 1);
    // Advice only: where the system declines, the block keeps small pages.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void TrnWorkZero(void* data, size_t bytes)
{
    uint8_t* start = static_cast<uint8_t*>(data);
    // Has to come before the clearing, which is the first touch of a new block.
    TrnWorkLargePages(data, bytes);
    TrnWorkPieces(bytes, [&](size_t from, size_t to) { MemZero(start + from, to - from); });
}

void TrnWorkCopy(void* to, const void* from, size_t bytes)
{
    uint8_t* dst = static_cast<uint8_t*>(to);
    const uint8_t* src = static_cast<const uint8_t*>(from);
    TrnWorkPieces(
        bytes, [&](size_t begin, size_t end) { MemCopy(dst + begin, src + begin, end - begin); });
}
