// Spatial partition: a uniform grid of square chunks over a map rectangle.
// Objects with a ground footprint file one tag in every chunk their
// footprint covers; a rectangle query lists the chunks that meet it, and the
// caller walks their tags. Moving an object only works the chunks at the
// edges of its footprint. One owner, one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/blockpool.h"

// Chunk sizes: tiles per chunk side times the tile size.
const float PARTITION_TILE_SIZE = 96.0f;
const unsigned MAP_VIS_TILES_PER_BIT_XY = 2;
const unsigned MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
const unsigned MAP_VIS_MIP_LEVELS = 5;

struct IPartition
{
    struct Tag
    {
        void* object;
        uint8_t column;
        uint8_t row;
        Tag* objectPrev;
        Tag* objectNext;
        Tag* chunkPrev;
        Tag* chunkNext;
    };

    // Kept inside each object, at the same place in every object of one
    // partition (PartitionSetRecordOffset).
    struct Record
    {
        Tag* tags = nullptr;
        uint8_t rect[4] = {}; // column 0, row 0, column 1, row 1; end-exclusive
        int32_t words[2] = {-1, -1};
    };

    struct Chunk
    {
        Tag* tags;
        float x0, y0, x1, y1;
    };

    struct ChunkRect
    {
        unsigned x0, y0, x1, y1;
    };

    uint32_t m_created = 0;
    unsigned m_dims[2] = {};
    float m_size = 0;
    float m_invSize = 0;
    ChunkRect m_valid = {};
    float m_rect[4] = {}; // x0, y0, x1, y1
    TArray<Chunk> m_chunks{64};
    CBlockPool m_pool;
    size_t m_recordOffset = 0;
    TArray<Chunk*> m_result{64};
    uint32_t m_walkStamp = 0;
};

void PartitionInit(IPartition* partition);
// Where the objects keep their IPartition::Record.
void PartitionSetRecordOffset(IPartition* partition, size_t offset);
// chunkTilesXy: a power of two from 2 to 32. False (with a log line) when the
// rectangle is more than 255 chunks a side or has an edge that is not
// finite: the partition then covers nothing, so that objects and queries
// find nothing.
bool PartitionCreate(IPartition* partition, const float rect[4], unsigned chunkTilesXy);
// The chunks the rectangle covers, clipped to the map ((0, 0, 0, 0) when it
// misses the map).
IPartition::ChunkRect PartitionGetChunkRect(const IPartition* partition, const float rect[4]);
// Fills the result list with the non-empty chunks of the chunk rectangle.
void PartitionQueryRect(IPartition* partition, const IPartition::ChunkRect& chunks);
void PartitionUpdateRect(IPartition* partition, void* object, const float rect[4]);
void PartitionUpdateCircle(IPartition* partition, void* object, float x, float y, float radius);
void PartitionRemove(IPartition* partition, void* object);
// Unlinks every tag; the chunks stay.
void PartitionClear(IPartition* partition);
// Frees the tags and the chunks; the partition is as after PartitionInit.
void PartitionReset(IPartition* partition);
IPartition::Record* PartitionGetRecord(const IPartition* partition, void* object);
// A bit map of the map's visibility grid at one level: rows of rowWords
// words, cells bits counted from the low bit; cell (0, 0) is the window's
// first cell. Rows and columns run as the chunks do (from the map's x0 and
// y1 edges).
struct PartitionVisMap
{
    const uint32_t* bits; // null: nothing visible
    const uint32_t* end;
    unsigned rowWords;
    unsigned cells; // per side
};
// Fills the result list with the non-empty chunks within `range` chunks of
// the centre's chunk whose cell at `level` is set in either map, and marks
// parallel to it: bit 0 set in maps[0], bit 1 set in maps[1]. origin is the
// window's first tile (96 units) column and row from the map's edges; a
// level-L bit covers 2^(L + 1) tiles a side.
void PartitionQueryVisible(IPartition* partition, const float centre[2],
                           const PartitionVisMap maps[2], const int origin[2], unsigned range,
                           unsigned level, TArray<uint8_t>* marks);
// For the map's visibility partitions: a fine-cell rectangle re-based to a
// window of coarse cells at `level`.
void PartitionRebaseRect(const uint32_t rect[4], const int origin[2], unsigned level,
                         uint32_t out[4]);
