// Id sets: linear probing from id AND mask, wrapping at the end.
#include "base/rtl/idset.h"

#include "base/rtl/rtlmem.h"

namespace {

const unsigned IDSET_REBUILD_GROW_STEP = 64;

// v rounded up to a power of two (at least 1).
unsigned RoundUpPow2(uint64_t v)
{
    // Zero gives 1, 10 gives 16, and an exact power of two stays as it is. The assertion stops the
    // shift from wrapping to 0, which would loop forever.
    unsigned result = 1;
    while (result < v) {
        ASSERT_MSG(result < 0x80000000u, "slot count");
        result <<= 1;
    }
    return result;
}

void IdsetResize(CIdSet* set, unsigned slotCount)
{
    // Drops whatever was stored, so a caller that wants to keep ids must gather them first.
    // slotCount must be a power of two for the mask to work.
    set->m_slots.ResizeExact(slotCount);
    MemZero(set->m_slots.Ptr(), size_t(slotCount) * sizeof(uint32_t));
    set->m_mask = slotCount - 1;
    set->m_count = 0;
}

void AddOne(CIdSet* set, uint32_t id)
{
    if (!id)
        return; // 0 marks empty slots and is never a member
    uint32_t* slots = set->m_slots.Ptr();
    const unsigned start = id & set->m_mask;
    unsigned index = start;
    // With 8 slots, ids 3 and 11 both start at slot 3; the later one lands in slot 4 if that is
    // empty.
    do {
        if (slots[index] == id)
            return;
        if (!slots[index]) {
            slots[index] = id;
            ++set->m_count;
            return;
        }
        index = (index + 1) & set->m_mask;
    } while (index != start);
    FATAL("index != start");
}

} // namespace

void IdSetInit(CIdSet* set, unsigned expectedCount)
{
    ASSERT(set);
    if (set->m_count || !expectedCount)
        return;
    // The product is taken in 64 bits so that doubling cannot wrap. An expected count of 5 gives
    // 16 slots.
    IdsetResize(set, RoundUpPow2(uint64_t(expectedCount) * 2));
}

void IdSetAddMany(CIdSet* set, unsigned count, const uint32_t* ids)
{
    ASSERT(set);
    if (!count)
        return;
    ASSERT(ids);
    const uint64_t total = uint64_t(set->m_count) + count;
    // Repeats and zeros in the batch count too, so the total is an upper bound. With 16 slots a
    // total of 10 is added in place (30 < 32), while 11 rebuilds to 32 slots. A set without slots
    // always takes the rebuild path.
    if (total * 3 < uint64_t(set->m_slots.Count()) * 2) {
        for (unsigned i = 0; i < count; ++i)
            AddOne(set, ids[i]);
        return;
    }
    // Rebuild: the stored ids in slot order, then the new ones.
    TArray<uint32_t> gather(IDSET_REBUILD_GROW_STEP);
    for (unsigned i = 0; i < set->m_slots.Count(); ++i) {
        if (set->m_slots[i])
            gather.Push(set->m_slots[i]);
    }
    gather.Append(ids, count);
    IdsetResize(set, RoundUpPow2(uint64_t(gather.Count()) * 2));
    for (unsigned i = 0; i < gather.Count(); ++i)
        AddOne(set, gather[i]);
}

bool IdSetContains(const CIdSet* set, uint32_t id)
{
    ASSERT(set);
    // A zero count also covers a set that has no slots yet, whose array must not be read.
    if (!set->m_count || !id)
        return false;
    const uint32_t* slots = set->m_slots.Ptr();
    const unsigned start = id & set->m_mask;
    unsigned index = start;
    do {
        if (slots[index] == id)
            return true;
        // An empty slot ends the search because ids are never removed one by one, so no probe run
        // has gaps.
        if (!slots[index])
            return false;
        index = (index + 1) & set->m_mask;
    } while (index != start);
    return false;
}

void IdSetClear(CIdSet* set)
{
    ASSERT(set);
    set->m_count = 0;
    if (set->m_slots.Count())
        MemZero(set->m_slots.Ptr(), set->m_slots.Bytes());
}

void MemCopyWords(uint32_t* dst, const uint32_t* src, unsigned count)
{
    ASSERT(!count || (dst && src));
    ASSERT_MSG(dst <= src || dst >= src + count, "dst <= src || dst >= src + count");
    // Going upward reads each source word before an overlapping lower destination overwrites it.
    for (unsigned i = 0; i < count; ++i)
        dst[i] = src[i];
}
