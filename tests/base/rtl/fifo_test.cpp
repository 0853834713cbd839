#include "base/rtl/fifo.h"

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

    // 8-byte elements: the step is 32 elements (256 bytes' worth).
    TFifo<uint64_t> wide;
    capacities.clear();
    for (uint64_t i = 0; i < 100; ++i) {
        wide.Push(i);
        if (capacities.empty() || capacities.back() != wide.Capacity())
            capacities.push_back(wide.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 64, 96, 128}));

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

TEST(FifoDeathTest, TakingFromAnEmptyFifo)
{
    TFifo<uint32_t> fifo;
    EXPECT_EXIT(fifo.Pop(), testing::ExitedWithCode(1), "m_count");
    fifo.Push(1);
    EXPECT_EXIT(fifo[1], testing::ExitedWithCode(1), "index < m_count");
}

} // namespace
