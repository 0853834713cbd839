// Id sets: compact sets of nonzero 32-bit ids with fast membership tests,
// kept in one open-addressing table (0 marks an empty slot, so 0 is never a
// member). Ids are added in batches, tested, and the set is cleared for
// reuse without freeing its table. A set belongs to one thread.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct CIdSet
{
    unsigned m_count = 0; // ids stored
    unsigned m_mask = 0;  // slot count - 1; 0 (with no slots) before the first sizing
    TArray<uint32_t> m_slots;
};

// Only when the set is empty: sizes the table to twice the expected count
// rounded up to a power of two, every slot cleared.
void IdSetInit(CIdSet* set, unsigned expectedCount);
// Adds the ids; ids already present (or repeated in the batch) are stored
// once. A batch that would bring the load to two thirds rebuilds the table
// at twice the total, rounded up to a power of two.
void IdSetAddMany(CIdSet* set, unsigned count, const uint32_t* ids);
bool IdSetContains(const CIdSet* set, uint32_t id);
// Empties the set; the table keeps its size.
void IdSetClear(CIdSet* set);

// Copies 32-bit words in ascending order: the ranges must not overlap, or
// the destination must lie below the source.
void MemCopyWords(uint32_t* dst, const uint32_t* src, unsigned count);
