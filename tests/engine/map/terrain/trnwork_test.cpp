// Work spread over the cores: every index of the range is handed out once,
// whatever the range and the piece size, and the call returns only when
// every piece is done; a spread clear clears the block and nothing beyond.
#include "engine/map/terrain/trnwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST(TrnWork, EveryIndexRunsOnceBeforeTheCallReturns)
{
    struct Case
    {
        unsigned count, grain;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {1, 0}, {7, 3}, {64, 64}, {65, 64}, {1000, 1}, {5000, 7}};
    EXPECT_GE(TrnWorkThreads(), 1u);
    EXPECT_LE(TrnWorkThreads(), TRN_WORK_MAX_THREADS);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " by " << c.grain);
        std::unique_ptr<std::atomic<unsigned>[]> seen(new std::atomic<unsigned>[c.count + 1]);
        for (unsigned i = 0; i <= c.count; ++i)
            seen[i] = 0;
        std::atomic<unsigned> badPiece{0};
        const unsigned grain = c.grain ? c.grain : 1;
        TrnWorkFor(c.count, c.grain, [&](unsigned begin, unsigned end) {
            if (begin >= end || end > c.count || end - begin > grain || begin % grain)
                ++badPiece;
            for (unsigned i = begin; i < end && i < c.count; ++i)
                ++seen[i];
        });
        EXPECT_EQ(badPiece.load(), 0u);
        for (unsigned i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[i].load(), 1u) << i;
    }
}

TEST(TrnWork, ZeroAndCopyFillEveryByteOfTheBlockAndNoneBeyond)
{
    // Sizes below, at and past the piece of a megabyte, one not a multiple,
    // and one spanning large pages.
    for (size_t bytes :
         {size_t(0), size_t(5), size_t(1) << 20, (size_t(7) << 19) + 3, (size_t(5) << 20) + 1}) {
        SCOPED_TRACE(bytes);
        std::unique_ptr<uint8_t[]> block(new uint8_t[bytes + 1]);
        for (size_t i = 0; i <= bytes; ++i)
            block[i] = 0xAB;
        TrnWorkZero(block.get(), bytes);
        size_t left = 0;
        for (size_t i = 0; i < bytes; ++i)
            left += block[i] != 0;
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(block[bytes], 0xAB);

        std::unique_ptr<uint8_t[]> from(new uint8_t[bytes + 1]);
        for (size_t i = 0; i <= bytes; ++i)
            from[i] = uint8_t(i * 7 + i / 4093);
        TrnWorkLargePages(block.get(), bytes);
        TrnWorkCopy(block.get(), from.get(), bytes);
        size_t wrong = 0;
        for (size_t i = 0; i < bytes; ++i)
            wrong += block[i] != from[i];
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(block[bytes], 0xAB);
    }
}
