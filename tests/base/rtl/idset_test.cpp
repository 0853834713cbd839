/*
 * Checks a set of integer ids kept in one flat slot array. Ids are added in batches, which size
 * the array when needed, and a look-up starts at the slot given by the low bits of the id and
 * probes on from there. Small tables test the sizing and the wrap-around by hand, then random
 * batches are compared with std::set.
 */
#include "base/rtl/idset.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

TEST(IdSet, FirstBatchSizesAnUnsizedSet)
{
    CIdSet set;
    EXPECT_FALSE(IdSetContains(&set, 5));
    const uint32_t ids[] = {5, 9, 5, 1000}; // 5 twice in one batch
    IdSetAddMany(&set, 4, ids);
    EXPECT_EQ(set.m_slots.Count(), 8u); // 2 x 4 rounded up
    EXPECT_EQ(set.m_count, 3u);
    for (uint32_t id : ids)
        EXPECT_TRUE(IdSetContains(&set, id));
    EXPECT_FALSE(IdSetContains(&set, 6));
    EXPECT_FALSE(IdSetContains(&set, 0));
}

TEST(IdSet, InitOnlySizesAnEmptySet)
{
    CIdSet set;
    // Twice the expected 5 ids is 10, which rounds up to 16 slots.
    IdSetInit(&set, 5);
    EXPECT_EQ(set.m_slots.Count(), 16u);
    IdSetInit(&set, 8);
    EXPECT_EQ(set.m_slots.Count(), 16u); // 2 x 8 is a power of two already
    const uint32_t id = 7;
    IdSetAddMany(&set, 1, &id);
    IdSetInit(&set, 100); // holds an id: nothing changes
    EXPECT_EQ(set.m_slots.Count(), 16u);
    EXPECT_TRUE(IdSetContains(&set, 7));
}

TEST(IdSet, IdsSharingAStartSlotAndWrappingProbesAreFound)
{
    CIdSet set;
    IdSetInit(&set, 4);                       // 8 slots, mask 7
    const uint32_t ids[] = {7, 15, 0x107, 3}; // 7, 15, 0x107 all start at slot 7
    // 15 and 0x107 both give 7 under mask 7, the last slot, so whichever ids find it taken have to
    // continue at the start of the array.
    IdSetAddMany(&set, 4, ids);
    EXPECT_EQ(set.m_slots.Count(), 8u);
    for (uint32_t id : ids)
        EXPECT_TRUE(IdSetContains(&set, id));
    EXPECT_FALSE(IdSetContains(&set, 23)); // same start slot, absent
}

TEST(IdSet, ClearKeepsTheTable)
{
    CIdSet set;
    const uint32_t ids[] = {1, 2, 3};
    IdSetAddMany(&set, 3, ids);
    unsigned slots = set.m_slots.Count();
    IdSetClear(&set);
    EXPECT_EQ(set.m_count, 0u);
    EXPECT_EQ(set.m_slots.Count(), slots);
    for (uint32_t id : ids)
        EXPECT_FALSE(IdSetContains(&set, id));
}

TEST(IdSet, AgreesWithAReferenceSetOverManyBatches)
{
    // The fixed seed makes each run draw the same batches, so a failure can be repeated.
    std::mt19937 random(42);
    CIdSet set;
    std::set<uint32_t> reference;
    for (int batch = 0; batch < 200; ++batch) {
        uint32_t ids[17];
        unsigned n = 1 + random() % 17;
        for (unsigned i = 0; i < n; ++i) {
            ids[i] = 1 + random() % 3000;
            reference.insert(ids[i]);
        }
        IdSetAddMany(&set, n, ids);
        ASSERT_EQ(set.m_count, reference.size());
        // The set must stay under two thirds full, for example at most 10 ids in 16 slots. The
        // 64-bit products cannot overflow.
        ASSERT_LT(uint64_t(set.m_count) * 3, uint64_t(set.m_slots.Count()) * 2);
    }
    // The range includes 0 and 3001, which are never added, so both ends also test absent ids.
    for (uint32_t id = 0; id <= 3001; ++id)
        ASSERT_EQ(IdSetContains(&set, id), reference.count(id) != 0) << id;
}

TEST(MemCopyWords, CopiesUpwardsAndDownwardsOverlapOnly)
{
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    // The target lies below the source, so copying upwards reads each word before it is
    // overwritten and leaves 3, 4, 5, 6, 5, 6.
    MemCopyWords(words, words + 2, 4);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[3], 6u);
    uint32_t other[3];
    MemCopyWords(other, words, 3);
    EXPECT_EQ(other[2], 5u);
    EXPECT_DEATH(MemCopyWords(words + 1, words, 3), "dst <= src");
}
