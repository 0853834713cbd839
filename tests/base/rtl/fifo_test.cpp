#include "base/rtl/fifo.h"
#include "base/rtl/rtlmem.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

TEST(Fifo, CapacitiesOfPushes)
{
    // 4-byte elements: doubling to 64, then a grow step of 64 elements.
    TFifo<uint32_t> fifo;
    std::vector<unsigned> capacities;
    for (uint32_t i = 0; i < 200; ++i) {
        fifo.Push(i);
        if (capacities.empty() || capacities.back() != fifo.Capacity())
            capacities.push_back(fifo.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 192, 256}));

    // 8-byte elements grow the same way: the step is 64 elements.
    TFifo<uint64_t> wide;
    capacities.clear();
    for (uint64_t i = 0; i < 100; ++i) {
        wide.Push(i);
        if (capacities.empty() || capacities.back() != wide.Capacity())
            capacities.push_back(wide.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 64, 128}));

    // Popping the last element keeps the block.
    while (fifo.Count())
        fifo.Pop();
    EXPECT_EQ(fifo.Capacity(), 256u);
    EXPECT_NE(fifo.m_begin, nullptr);
}

TEST(Fifo, WrappedElementsKeepTheirOrderAcrossGrowth)
{
    TFifo<uint32_t> fifo;
    std::deque<uint32_t> model;
    uint32_t next = 0;
    // Interleave pushes and pops so that the ring wraps before every growth.
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 3; ++i) {
            fifo.Push(next);
            model.push_back(next++);
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(fifo.Peek(), model.front());
            ASSERT_EQ(fifo.Pop(), model.front());
            model.pop_front();
        }
        ASSERT_EQ(fifo.Count(), model.size());
        for (unsigned i = 0; i < fifo.Count(); ++i)
            ASSERT_EQ(fifo[i], model[i]);
    }
}

TEST(Fifo, SetCapacityDropsTheOldestAndNeverShrinks)
{
    TFifo<uint32_t> fifo;
    for (uint32_t i = 0; i < 10; ++i)
        fifo.Push(i);
    unsigned capacity = fifo.Capacity();
    fifo.SetCapacity(1, 4); // lower the count: drops 0..5
    EXPECT_EQ(fifo.Capacity(), capacity);
    ASSERT_EQ(fifo.Count(), 4u);
    EXPECT_EQ(fifo[0], 6u);
    EXPECT_EQ(fifo[3], 9u);
    fifo.SetCapacity(100, 4);
    EXPECT_EQ(fifo.Capacity(), 100u); // twice the capacity is below: the request
    EXPECT_EQ(fifo[0], 6u);
    fifo.Clear();
    EXPECT_EQ(fifo.Capacity(), 0u);
}

// The pointer fifo as its callers drive it: push by (count + 1, count + 1),
// pop by (capacity, count - 1).
void* FifoTestPtr(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

std::vector<uintptr_t> FifoTestHeld(CFifoPtr& fifo)
{
    std::vector<uintptr_t> held;
    for (unsigned i = 0; i < fifo.Count(); ++i)
        held.push_back(reinterpret_cast<uintptr_t>(fifo[i]));
    return held;
}

void FifoTestPush(CFifoPtr* fifo, uintptr_t value)
{
    FifoPtrSetCapacity(fifo, fifo->Count() + 1, fifo->Count() + 1);
    (*fifo)[fifo->Count() - 1] = FifoTestPtr(value);
}

TEST(FifoPtr, GrowsByDoublingThenBy64AndKeepsItsOrderInPlaceAndMoved)
{
    CFifoPtr fifo;
    std::vector<unsigned> capacities;
    for (uintptr_t i = 0; i < 200; ++i) {
        FifoTestPush(&fifo, i);
        if (capacities.empty() || capacities.back() != fifo.Capacity())
            capacities.push_back(fifo.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 192, 256}));
    FifoPtrSetCapacity(&fifo, fifo.Capacity(), 0);
    EXPECT_EQ(fifo.Capacity(), 256u);

    // Wrapped entries {4, 5, 6 | 7, 8}: a block that can grow where it
    // stands (more room than it holds) moves the run at its end to the new
    // end; one that cannot moves everything to a new block, in order.
    for (bool inPlace : {true, false}) {
        CFifoPtr ring;
        ring.m_begin = static_cast<uint8_t*>(MEM_ALLOC((inPlace ? 64 : 4) * sizeof(void*)));
        ring.m_alloc = 4;
        ring.m_end = ring.m_begin + 4 * sizeof(void*);
        ring.m_read = ring.m_write = ring.m_begin;
        for (uintptr_t i = 1; i <= 4; ++i)
            FifoTestPush(&ring, i);
        FifoPtrSetCapacity(&ring, ring.Capacity(), 1); // drops 1, 2, 3
        for (uintptr_t i = 5; i <= 7; ++i)
            FifoTestPush(&ring, i);
        ASSERT_EQ(ring.Capacity(), 4u);
        uint8_t* const block = ring.m_begin;
        FifoTestPush(&ring, 8);
        EXPECT_EQ(ring.Capacity(), 8u);
        EXPECT_EQ(ring.m_begin == block, inPlace);
        EXPECT_EQ(FifoTestHeld(ring), (std::vector<uintptr_t>{4, 5, 6, 7, 8})) << inPlace;
        FifoTestPush(&ring, 9);
        EXPECT_EQ(FifoTestHeld(ring), (std::vector<uintptr_t>{4, 5, 6, 7, 8, 9})) << inPlace;
    }

    // The backward copy moves an overlapping run up by one.
    void* run[4] = {FifoTestPtr(1), FifoTestPtr(2), FifoTestPtr(3), nullptr};
    FifoPtrCopyBackward(run + 1, run, 3);
    EXPECT_EQ(run[1], FifoTestPtr(1));
    EXPECT_EQ(run[3], FifoTestPtr(3));
}

TEST(FifoDeathTest, TakingFromAnEmptyFifo)
{
    TFifo<uint32_t> fifo;
    EXPECT_EXIT(fifo.Pop(), testing::ExitedWithCode(1), "m_count");
    fifo.Push(1);
    EXPECT_EXIT(fifo[1], testing::ExitedWithCode(1), "index < m_count");
}

} // namespace
