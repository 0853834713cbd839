/*
 * Keeps a running byte total for each counter in a ring of time slots and derives a rate from the
 * difference between two of them. MsgPerfAdd takes the lock just to open a slot for a new time
 * bucket; otherwise it adds through atomics alone. MsgPerfGetRate and MsgPerfReset hold the lock
 * throughout, so the ring does not advance under them.
 */
#include "net/msg/msgperf.h"

#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/rtlcore.h"

#include <atomic>

namespace {

struct PerfSlot
{
    std::atomic<uint32_t> bucket{0};
    // Cumulative over the counter's life, not this bucket's own bytes; a new slot starts from its
    // predecessor's total.
    std::atomic<uint32_t> total{0};
};

struct PerfTable
{
    std::atomic<unsigned> index{0};
    PerfSlot slots[MSG_PERF_SLOTS];
};

PerfTable s_tables[MSG_PERF_COUNTERS];
CritSect s_msgperfLock;
uint32_t (*s_clock)() = nullptr;

uint32_t MsgperfNow()
{
    return (s_clock ? s_clock() : ExeTimeGetMs()) & MSG_PERF_BUCKET_MASK;
}

} // namespace

void MsgPerfAdd(unsigned counter, unsigned bytes)
{
    ASSERT_MSG(counter < arrsize(s_tables), "counter < arrsize(s_tables)");
    PerfTable& table = s_tables[counter];
    const uint32_t now = MsgperfNow();
    PerfSlot* slot = &table.slots[table.index.load()];
    if (slot->bucket.load() != now) {
        CCritSectLock lock(&s_msgperfLock);
        unsigned current = table.index.load();
        slot = &table.slots[current];
        // Another thread may have opened the bucket while this one waited for the lock.
        if (slot->bucket.load() != now) {
            unsigned next = (current + 1) % MSG_PERF_SLOTS;
            PerfSlot* nextSlot = &table.slots[next];
            nextSlot->total.store(slot->total.load());
            nextSlot->bucket.store(now);
            // Published last, so a thread reading the index without the lock finds bucket and
            // total already set.
            table.index.store(next);
            slot = nextSlot;
        }
    }
    slot->total.fetch_add(bytes);
}

unsigned MsgPerfGetRate(unsigned counter)
{
    ASSERT_MSG(counter < arrsize(s_tables), "counter < arrsize(s_tables)");
    CCritSectLock lock(&s_msgperfLock);
    const PerfTable& table = s_tables[counter];
    const uint32_t now = MsgperfNow();
    const unsigned current = table.index.load();
    const PerfSlot& cur = table.slots[current];
    for (unsigned k = 1; k < MSG_PERF_SLOTS; ++k) {
        const PerfSlot& slot = table.slots[(current + k) % MSG_PERF_SLOTS];
        const uint32_t bucket = slot.bucket.load();
        if (!bucket || now - bucket > MSG_PERF_WINDOW_MS)
            continue;
        if (bucket == now)
            return 0;
        // Scanning starts behind the current slot, so the oldest one in the window is the base:
        // totals 7096 and 3000, 2048 ms apart, give 4096 * 1000 / 2048 = 2000.
        return unsigned(uint64_t(cur.total.load() - slot.total.load()) * 1000 / (now - bucket));
    }
    return 0;
}

void MsgPerfSetClock(uint32_t (*clock)())
{
    s_clock = clock;
}

void MsgPerfReset()
{
    CCritSectLock lock(&s_msgperfLock);
    for (PerfTable& table : s_tables) {
        table.index.store(0);
        for (PerfSlot& slot : table.slots) {
            slot.bucket.store(0);
            slot.total.store(0);
        }
    }
}
