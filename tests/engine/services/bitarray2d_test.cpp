// The two-dimensional bit array: rows and words grow on demand, zeroed.
#include "engine/services/bitarray2d.h"

#include <gtest/gtest.h>

TEST(BitArray2d, GrowsRowsAndWordsZeroed)
{
    BitArray2d array;
    BitArray2dAddRows(&array, 2);
    BitArray2dGrow(&array, 40);
    for (unsigned r = 0; r <= 2; ++r) {
        TArray<uint32_t>* row = BitArray2dRow(&array, r);
        ASSERT_EQ(row->Count(), 41u) << r;
        for (unsigned i = 0; i < 41; ++i)
            EXPECT_EQ((*row)[i], 0u);
    }
    (*BitArray2dRow(&array, 1))[40] = 0xF0;

    // A row added later has as many words; adding existing rows changes
    // nothing.
    BitArray2dAddRows(&array, 3);
    EXPECT_EQ(BitArray2dRow(&array, 3)->Count(), 41u);
    BitArray2dAddRows(&array, 2);
    EXPECT_EQ((*BitArray2dRow(&array, 1))[40], 0xF0u);

    // Rows in order through the cursor, then none.
    BitArray2d* cursor = nullptr;
    unsigned rows = 0;
    while (TArray<uint32_t>* words = BitArray2dNextRow(&array, &cursor)) {
        EXPECT_EQ(words, BitArray2dRow(&array, rows));
        ++rows;
    }
    EXPECT_EQ(rows, 4u);
}

TEST(BitArray2dDeathTest, RowNeverAddedIsFatal)
{
    BitArray2d array;
    BitArray2dAddRows(&array, 1);
    EXPECT_DEATH(BitArray2dRow(&array, 2), "array");
}
