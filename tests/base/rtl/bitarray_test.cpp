#include "base/rtl/bitarray.h"

#include <gtest/gtest.h>

namespace {

TEST(BitArray, SetBitsAcrossWordsGrowsAndTrims)
{
    CBitArray bits;
    BitArraySetBits(&bits, 28, 8, 0xA5); // straddles words 0 and 1
    ASSERT_EQ(bits.Words(), 2u);
    EXPECT_EQ(bits[0], 0x50000000u);
    EXPECT_EQ(bits[1], 0xAu);
    // Any value is accepted with a count of 32.
    BitArraySetBits(&bits, 64, 32, 0xFFFFFFFF);
    EXPECT_EQ(bits.Words(), 3u);
    // Clearing the last word trims it and the now-zero word before it stays
    // only while it holds bits.
    BitArraySetBits(&bits, 64, 32, 0);
    EXPECT_EQ(bits.Words(), 2u);
    BitArraySetBits(&bits, 32, 4, 0);
    EXPECT_EQ(bits.Words(), 1u);
    // Clearing bits beyond the stored words leaves nothing behind.
    BitArraySetBits(&bits, 200, 3, 0);
    EXPECT_EQ(bits.Words(), 1u);

    bits.Set(100);
    EXPECT_TRUE(bits.Test(100));
    EXPECT_FALSE(bits.Test(99));
    EXPECT_FALSE(bits.Test(5000));
    bits.ClearBit(100);
    EXPECT_EQ(bits.Words(), 1u);
}

TEST(BitArray, FindSetAndClear)
{
    CBitArray bits;
    EXPECT_EQ(BitArrayFindSet(bits, 0), -1);
    EXPECT_EQ(BitArrayFindClear(bits, 0), -1);
    bits.Set(3);
    bits.Set(70);
    EXPECT_EQ(BitArrayFindSet(bits, 0), 3);
    EXPECT_EQ(BitArrayFindSet(bits, 3), 3);
    EXPECT_EQ(BitArrayFindSet(bits, 4), 70);
    EXPECT_EQ(BitArrayFindSet(bits, 71), -1);
    EXPECT_EQ(BitArrayFindClear(bits, 3), 4);
    EXPECT_EQ(BitArrayFindClear(bits, 70), 71);

    // Stored words that are all zero (only possible before a trim).
    CBitArray zeros;
    zeros.SetCount(3);
    zeros[0] = zeros[1] = zeros[2] = 0;
    EXPECT_EQ(BitArrayFindSet(zeros, 0), -1);

    CBitArray full;
    BitArraySetBits(&full, 0, 32, 0xFFFFFFFF);
    EXPECT_EQ(BitArrayFindClear(full, 0), -1);
}

TEST(BitArray, SetBytesAndOr)
{
    CBitArray bits;
    const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x80, 0x02, 0, 0, 0};
    BitArraySetBytes(&bits, bytes, sizeof(bytes));
    ASSERT_EQ(bits.Words(), 2u);
    EXPECT_TRUE(bits.Test(0));
    EXPECT_TRUE(bits.Test(31));
    EXPECT_TRUE(bits.Test(33));
    // Trailing zero bytes are trimmed away.
    const uint8_t zeros[8] = {};
    BitArraySetBytes(&bits, zeros, 8);
    EXPECT_EQ(bits.Words(), 0u);

    CBitArray a, b;
    a.Set(1);
    b.Set(40);
    b.Set(1);
    b.Set(2);
    BitArrayOr(&a, b);
    EXPECT_EQ(a.Words(), 2u);
    EXPECT_EQ(a[0], 0x6u);
    EXPECT_TRUE(a.Test(40));

    BitArrayRealloc(&a, 8);
    EXPECT_EQ(a.Capacity(), 8u);
    EXPECT_EQ(a.Words(), 2u);
}

TEST(BitArrayDeathTest, ValueWiderThanCount)
{
    CBitArray bits;
    EXPECT_EXIT(BitArraySetBits(&bits, 0, 4, 0x10), testing::ExitedWithCode(1),
                "\\(count == 8 \\* sizeof\\(value\\)\\) \\|\\| !\\(value >> count\\)");
}

} // namespace
