#include "base/rtl/blockpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(BlockPool, ChunkSizesDoubleUpToTheCap)
{
    CBlockPool pool;
    std::vector<unsigned> chunks;
    std::set<void*> blocks;
    for (int i = 0; i < 6000; ++i) {
        bool newChunk = !pool.m_freeList;
        void* block = BlockPoolAlloc(&pool, 24, "Test24");
        ASSERT_TRUE(blocks.insert(block).second);
        std::memset(block, 0xAB, 24);
        if (newChunk)
            chunks.push_back(pool.m_lastChunkBlocks);
    }
    EXPECT_EQ(chunks,
              (std::vector<unsigned>{10, 20, 40, 80, 160, 320, 640, 1280, 1365, 1365, 1365}));

    // Freed blocks come back before a new chunk is taken.
    void* block = *blocks.begin();
    BlockPoolFree(&pool, block);
    EXPECT_EQ(BlockPoolAlloc(&pool, 24, "Test24"), block);

    BlockPoolDestroy(&pool);
    EXPECT_EQ(pool.m_chunkList, nullptr);
    EXPECT_EQ(pool.m_freeList, nullptr);
    // A destroyed pool starts over, with another block size if it likes.
    BlockPoolAlloc(&pool, 1000, "Test1000");
    EXPECT_EQ(pool.m_lastChunkBlocks, 1u);
    BlockPoolAlloc(&pool, 1000, "Test1000");
    EXPECT_EQ(pool.m_lastChunkBlocks, 2u);
}

TEST(BlockPool, SmallAndOddBlockSizes)
{
    // Blocks smaller than a pointer are widened to hold the free-list link.
    CBlockPool tiny;
    void* a = BlockPoolAlloc(&tiny, 4, "Tiny");
    void* b = BlockPoolAlloc(&tiny, 4, "Tiny");
    EXPECT_NE(a, b);
    EXPECT_EQ(tiny.m_lastChunkBlocks, 256u / sizeof(void*));

    // Odd sizes leave blocks unaligned; the pool copes.
    CBlockPool odd;
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(BlockPoolAlloc(&odd, 13, "Odd"));
    for (void* block : blocks)
        BlockPoolFree(&odd, block);
    for (int i = 0; i < 100; ++i)
        BlockPoolAlloc(&odd, 13, "Odd");
}

TEST(BlockPoolDeathTest, OneSizePerPool)
{
    CBlockPool pool;
    BlockPoolAlloc(&pool, 16, "Sixteen");
    EXPECT_EXIT(BlockPoolAlloc(&pool, 32, "ThirtyTwo"), testing::ExitedWithCode(1),
                "blockSize == m_blockSize");
}

} // namespace
