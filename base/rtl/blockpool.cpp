/*
 * Hands out equal-sized blocks carved from larger chunks. Allocation pops the head of the free
 * list, after filling it from a new chunk when it is empty, and freeing pushes the block back, so
 * the block freed last is reused first. Chunks return to the allocator only when the whole pool is
 * destroyed.
 */
#include "base/rtl/blockpool.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(void*) <= BLOCK_POOL_CHUNK_HEADER, "chunk link fits its header");

namespace {

// Blocks need not be pointer-aligned, so links are read and written bytewise.
inline void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

} // namespace

CBlockPool::~CBlockPool()
{
    BlockPoolDestroy(this);
}

void BlockPoolInit(CBlockPool* pool)
{
    ASSERT(pool);
    pool->m_freeList = nullptr;
    pool->m_chunkList = nullptr;
    pool->m_lastChunkBlocks = 0;
    pool->m_blockSize = 0;
}

void* BlockPoolAlloc(CBlockPool* pool, unsigned blockSize, const char* allocationTag)
{
    ASSERT(pool);
    ASSERT(blockSize);
    // A free block holds a pointer, so blocks are at least pointer-sized.
    const unsigned size = std::max(blockSize, unsigned(sizeof(void*)));
    if (!pool->m_blockSize)
        pool->m_blockSize = size;
    ASSERT_MSG(pool->m_blockSize == size, "blockSize == m_blockSize");

    if (!pool->m_freeList) {
        // Each chunk doubles the previous block count within limits set by the block size. Blocks
        // of 24 bytes start at 10 per chunk, go on to 20 and 40, and stop at 1365.
        unsigned blocks = pool->m_lastChunkBlocks * 2;
        blocks = std::max(blocks, std::max(1u, 256 / size));
        blocks = std::min(blocks, std::max(512u, 32768 / size));
        uint8_t* chunk = static_cast<uint8_t*>(
            MemAlloc(size_t(blocks) * size + BLOCK_POOL_CHUNK_HEADER, 0, allocationTag, 0));
        WriteLink(chunk, pool->m_chunkList);
        pool->m_chunkList = chunk;
        pool->m_lastChunkBlocks = blocks;
        uint8_t* block = chunk + BLOCK_POOL_CHUNK_HEADER;
        for (unsigned i = 0; i < blocks; ++i, block += size) {
            WriteLink(block, pool->m_freeList);
            pool->m_freeList = block;
        }
    }

    void* block = pool->m_freeList;
    pool->m_freeList = ReadLink(block);
    return block;
}

void BlockPoolFree(CBlockPool* pool, void* block)
{
    ASSERT(pool);
    ASSERT(block);
    ASSERT_MSG(pool->m_blockSize, "m_blockSize");
    // The link overwrites the start of the block, so its contents are lost as soon as it is freed.
    WriteLink(block, pool->m_freeList);
    pool->m_freeList = block;
}

void BlockPoolDestroy(CBlockPool* pool)
{
    ASSERT(pool);
    for (void* chunk = pool->m_chunkList; chunk;) {
        // The link lies inside the chunk and must be read before the chunk is freed.
        void* next = ReadLink(chunk);
        MEM_FREE(chunk);
        chunk = next;
    }
    // The reset also forgets the block size, so the pool can be used again with another one.
    BlockPoolInit(pool);
}
