#include "base/rtl/array.h"

#include <gtest/gtest.h>

namespace {

TEST(Array, GrowthPolicy)
{
    struct Case
    {
        unsigned requested, capacity, step, expected, stepAfter;
    };
    const Case cases[] = {
        {5, 0, 64, 5, 64},           // no storage yet: exactly the request
        {9, 8, 64, 16, 64},          // below the step: small arrays double
        {20, 8, 64, 20, 64},         // below the step, above double
        {128, 8, 64, 128, 64},       // at least max(step, 2c): the request
        {230, 200, 64, 264, 64},     // c + s
        {300, 200, 64, 320, 64},     // the next multiple of the step
        {320, 200, 64, 320, 64},     // already a multiple
        {1030, 1024, 64, 1152, 128}, // n >= 16 s: the step doubles and is kept
        {16, 8, 0, 16, 0},           // step 0 is fine while the request doubles
    };
    for (const Case& c : cases) {
        unsigned step = c.step;
        EXPECT_EQ(ArrayCalcAlloc(c.requested, c.capacity, &step), c.expected)
            << c.requested << " from " << c.capacity;
        EXPECT_EQ(step, c.stepAfter);
    }
}

TEST(Array, PushPopIndexAndGrowthKeepElements)
{
    TArray<uint32_t> a(64);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(a.Push(i * 3), i);
    EXPECT_EQ(a.Count(), 1000u);
    EXPECT_GE(a.Capacity(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], i * 3);
    EXPECT_EQ(a.Top(), 999u * 3);
    EXPECT_EQ(a.Pop(), 999u * 3);
    EXPECT_EQ(a.Count(), 999u);

    // Pushing an element of the array itself survives the move of the storage.
    TArray<uint32_t> b;
    b.Push(42);
    for (int i = 0; i < 40; ++i)
        b.Push(b[0]);
    EXPECT_EQ(b[40], 42u);

    a.Clear();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.Ptr(), nullptr);
}

TEST(Array, ResizeForms)
{
    TArray<uint16_t> a(8);
    ArrayResize2(&a, 5, 3); // capacity 0: exactly 5
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_EQ(a.Count(), 3u);
    ArrayReserveMore2(&a, 10); // room for 13 without changing the count
    EXPECT_GE(a.Capacity(), 13u);
    EXPECT_EQ(a.Count(), 3u);

    TArray<uint32_t> w;
    ArrayResize4(&w, 4, 4);
    for (unsigned i = 0; i < 4; ++i)
        w[i] = 100 + i;
    ArrayResize4(&w, 100, 2); // grows, keeps the first elements, drops the rest
    EXPECT_EQ(w.Count(), 2u);
    EXPECT_EQ(w[1], 101u);
    ArrayResizeExact4(&w, 3);
    EXPECT_EQ(w.Capacity(), 3u);
    EXPECT_EQ(w.Count(), 3u);
    EXPECT_EQ(w[0], 100u);
    ArrayResizeExact4(&w, 0);
    EXPECT_EQ(w.Ptr(), nullptr);

    TArray<uint8_t> bytes;
    ArrayResize1(&bytes, 3, 3);
    EXPECT_EQ(bytes.Capacity(), 3u);
}

TEST(Array, InsertRemoveAppendTruncateAndMove)
{
    TArray<int> a;
    const int values[] = {1, 2, 4, 5};
    a.Append(values, 4);
    a.Insert(2, 3);
    a.Insert(5, 6);
    a.Insert(0, 0);
    ASSERT_EQ(a.Count(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a[i], i);
    a.RemoveAt(0);
    a.RemoveAt(5);
    a.RemoveAt(2);
    const int expected[] = {1, 2, 4, 5};
    ASSERT_EQ(a.Count(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], expected[i]);

    a.Truncate(1);
    EXPECT_EQ(a.Count(), 1u);
    a.Assign(values + 2, 2);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[0], 4);

    TArray<int> moved(std::move(a));
    EXPECT_EQ(moved.Count(), 2u);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Ptr(), nullptr);
}

TEST(ArrayDeathTest, Misuse)
{
    TArray<int> a;
    a.Push(1);
    EXPECT_EXIT(a[1], testing::ExitedWithCode(1), "index < m_count");
    EXPECT_EXIT(a.Truncate(2), testing::ExitedWithCode(1), "count <= this->m_count");
    TArray<int> empty;
    EXPECT_EXIT(empty.Pop(), testing::ExitedWithCode(1), "m_count");
    EXPECT_EXIT(empty.Top(), testing::ExitedWithCode(1), "m_count");
    // Growing past the first allocation needs a grow step.
    unsigned step = 0;
    EXPECT_EXIT(ArrayCalcAlloc(12, 8, &step), testing::ExitedWithCode(1), "growStep");
    // A capacity that would not fit in 32 bits.
    step = 0x80000000u;
    EXPECT_EXIT(ArrayCalcAlloc(0xFFFFFFF0u, 0x90000000u, &step), testing::ExitedWithCode(1),
                "capacity <= 0xFFFFFFFF");
}

} // namespace
