// Fixed-size block pools: blocks come from chunks kept in a chunk list and go
// back onto a free list, so the common path never touches the allocator.
// The first word of each free block points to the next free block; the first
// word of each chunk points to the next chunk, and blocks begin 8 bytes in.
#pragma once

#include "base/rtl/rtlcore.h"

struct CBlockPool
{
    constexpr CBlockPool() = default;
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;
    ~CBlockPool();

    void* m_freeList = nullptr;
    void* m_chunkList = nullptr;
    unsigned m_lastChunkBlocks = 0;
    unsigned m_blockSize = 0; // 0 until the first allocation
};

// Bytes before the first block of a chunk.
const unsigned BLOCK_POOL_CHUNK_HEADER = 8;

void BlockPoolInit(CBlockPool* pool);
// One block of `blockSize` bytes (every call on one pool passes the same
// size). A new chunk is tagged with `allocationTag` as its source text.
void* BlockPoolAlloc(CBlockPool* pool, unsigned blockSize, const char* allocationTag);
void BlockPoolFree(CBlockPool* pool, void* block);
// Frees every chunk and resets the pool; blocks still in use become invalid.
void BlockPoolDestroy(CBlockPool* pool);
