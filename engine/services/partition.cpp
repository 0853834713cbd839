// Spatial partition: chunk grid, incremental registration and queries.
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"

namespace {

// Chunks are stored row by row, so with 10 columns, column 3 of row 2 is element 23. No range
// check happens here; callers keep column and row below m_dims.
IPartition::Chunk& ChunkAt(IPartition* p, unsigned column, unsigned row)
{
    return p->m_chunks[row * p->m_dims[0] + column];
}

// Rectangles are min x, min y, max x, max y. The strict comparisons make rectangles that only
// touch, or have no area, count as not meeting; out is written either way.
bool Intersect(const IPartition* p, const float rect[4], float out[4])
{
    out[0] = std::max(rect[0], p->m_rect[0]);
    out[1] = std::max(rect[1], p->m_rect[1]);
    out[2] = std::min(rect[2], p->m_rect[2]);
    out[3] = std::min(rect[3], p->m_rect[3]);
    return out[0] < out[2] && out[1] < out[3];
}

// Gives half-open chunk ranges, with row 0 at the top (largest y). For a partition 0..400 on both
// axes with chunks of 100, the rectangle {50, 250, 150, 400} gives columns 0 to 2 and rows 0 to 2,
// ends excluded.
IPartition::ChunkRect ChunksOf(const IPartition* p, const float r[4])
{
    // Clamps while still a float, because converting a negative float to unsigned is undefined.
    auto clampTo = [](float v, unsigned limit) {
        return unsigned(std::clamp(v, 0.0f, float(limit)));
    };
    IPartition::ChunkRect c;
    c.x0 = clampTo(std::floor((r[0] - p->m_rect[0]) * p->m_invSize), p->m_dims[0]);
    c.y0 = clampTo(std::floor((p->m_rect[3] - r[3]) * p->m_invSize), p->m_dims[1]);
    c.x1 = clampTo(std::ceil((r[2] - p->m_rect[0]) * p->m_invSize), p->m_dims[0]);
    c.y1 = clampTo(std::ceil((p->m_rect[3] - r[1]) * p->m_invSize), p->m_dims[1]);
    return c;
}

// A tag sits in two doubly linked lists, its object's and its chunk's. A null previous link marks
// the head, so the owner's head pointer must move instead. The tag's chunk is found through
// m_dims, which must not have changed since the tag was added.
void UnlinkTag(IPartition* p, IPartition::Record* rec, IPartition::Tag* tag)
{
    if (tag->objectPrev)
        tag->objectPrev->objectNext = tag->objectNext;
    else
        rec->tags = tag->objectNext;
    if (tag->objectNext)
        tag->objectNext->objectPrev = tag->objectPrev;
    IPartition::Chunk& chunk = ChunkAt(p, tag->column, tag->row);
    if (tag->chunkPrev)
        tag->chunkPrev->chunkNext = tag->chunkNext;
    else
        chunk.tags = tag->chunkNext;
    if (tag->chunkNext)
        tag->chunkNext->chunkPrev = tag->chunkPrev;
    BlockPoolFree(&p->m_pool, tag);
}

// Only overwrites the fields, so the tags must be unlinked first or they would be left in their
// chunks' lists.
void ResetRecord(IPartition::Record* rec)
{
    rec->tags = nullptr;
    rec->rect[0] = rec->rect[1] = rec->rect[2] = rec->rect[3] = 0;
    rec->words[0] = rec->words[1] = -1;
}

// Removes the object's tags inside the sub-rectangle.
void RemovePass(IPartition* p, IPartition::Record* rec, unsigned x0, unsigned y0, unsigned x1,
                unsigned y1)
{
    for (IPartition::Tag* tag = rec->tags; tag;) {
        // Read before UnlinkTag, which gives the tag back to the pool.
        IPartition::Tag* next = tag->objectNext;
        if (tag->column >= x0 && tag->column < x1 && tag->row >= y0 && tag->row < y1)
            UnlinkTag(p, rec, tag);
        tag = next;
    }
}

// Adds one tag per chunk of the sub-rectangle.
void AddPass(IPartition* p, void* object, IPartition::Record* rec, unsigned x0, unsigned y0,
             unsigned x1, unsigned y1)
{
    // Nothing checks for an existing tag, so the caller must pass only chunks where the object has
    // none.
    for (unsigned row = y0; row < y1; ++row) {
        for (unsigned column = x0; column < x1; ++column) {
            auto* tag = static_cast<IPartition::Tag*>(
                BlockPoolAlloc(&p->m_pool, sizeof(IPartition::Tag), "IPartition::Tag"));
            tag->object = object;
            // Fits a byte because PartitionCreate allows at most 255 chunks a side.
            tag->column = uint8_t(column);
            tag->row = uint8_t(row);
            tag->objectPrev = nullptr;
            tag->objectNext = rec->tags;
            if (rec->tags)
                rec->tags->objectPrev = tag;
            rec->tags = tag;
            IPartition::Chunk& chunk = ChunkAt(p, column, row);
            tag->chunkPrev = nullptr;
            tag->chunkNext = chunk.tags;
            if (chunk.tags)
                chunk.tags->chunkPrev = tag;
            chunk.tags = tag;
        }
    }
}

// Works the part of rectangle a not covered by rectangle b, strip by strip.
template <class F>
void Difference(const unsigned a[4], const unsigned b[4], F pass)
{
    unsigned ix0 = std::max(a[0], b[0]), iy0 = std::max(a[1], b[1]);
    unsigned ix1 = std::min(a[2], b[2]), iy1 = std::min(a[3], b[3]);
    // With no overlap, or an empty b, the whole of a is one strip. If a is empty too, the pass
    // gets an empty range and its loops do nothing.
    if (ix0 >= ix1 || iy0 >= iy1) {
        pass(a[0], a[1], a[2], a[3]);
        return;
    }
    // The first two strips span a's full width; the side strips keep to the overlap's rows, so no
    // chunk is passed twice. For a = {0, 0, 4, 4} and b = {1, 1, 3, 5} the strips are {0, 0, 4,
    // 1}, {0, 1, 1, 4} and {3, 1, 4, 4}: 10 chunks, which is 16 less the 6 shared.
    if (a[1] < iy0)
        pass(a[0], a[1], a[2], iy0);
    if (iy1 < a[3])
        pass(a[0], iy1, a[2], a[3]);
    if (a[0] < ix0)
        pass(a[0], iy0, ix0, iy1);
    if (ix1 < a[2])
        pass(ix1, iy0, a[2], iy1);
}

} // namespace

void PartitionInit(IPartition* partition)
{
    partition->m_created = 0;
    partition->m_dims[0] = partition->m_dims[1] = 0;
    partition->m_chunks.Clear();
    partition->m_result.Clear();
    BlockPoolInit(&partition->m_pool);
}

// Must not change while objects are registered, since their tags would then be unlinked through
// the wrong record.
void PartitionSetRecordOffset(IPartition* partition, size_t offset)
{
    partition->m_recordOffset = offset;
}

// The record lives inside the object, at the same byte offset for each one.
IPartition::Record* PartitionGetRecord(const IPartition* partition, void* object)
{
    return reinterpret_cast<IPartition::Record*>(static_cast<uint8_t*>(object) +
                                                 partition->m_recordOffset);
}

bool PartitionCreate(IPartition* partition, const float rect[4], unsigned chunkTilesXy)
{
    ASSERT_MSG(MathIsPow2(chunkTilesXy), "MathIsPow2(chunkTilesXy)");
    ASSERT_MSG(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY,
               "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    ASSERT_MSG(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)),
               "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    // Must come before the grid changes, because unlinking finds chunks through the old m_dims and
    // m_chunks.
    if (partition->m_created)
        PartitionClear(partition);
    partition->m_created = 1;
    const float size = float(chunkTilesXy) * PARTITION_TILE_SIZE;
    partition->m_size = size;
    partition->m_invSize = 1.0f / size;
    partition->m_dims[0] = partition->m_dims[1] = 0;
    partition->m_valid = {0, 0, 0, 0};
    partition->m_chunks.SetCount(0);
    // Chunk columns and rows are bytes: a rectangle of more than 255 chunks
    // a side, or one without finite edges, is refused. The partition then
    // covers nothing: every object lies outside it and every query is empty.
    const double sx = std::round((double(rect[2]) - rect[0]) / size);
    const double sy = std::round((double(rect[3]) - rect[1]) / size);
    // Written as a negated comparison so that NaN, which compares false, is refused too.
    if (!(sx < 256) || !(sy < 256)) {
        LogMsg(2, "Partition: a rectangle of %g x %g units is more than 255 chunks of %g a side",
               double(rect[2]) - rect[0], double(rect[3]) - rect[1], double(size));
        // With all edges zero, Intersect fails for any input, so later updates end in
        // PartitionRemove.
        for (float& edge : partition->m_rect)
            edge = 0;
        return false;
    }
    for (unsigned i = 0; i < 4; ++i)
        partition->m_rect[i] = rect[i];
    // An inverted rectangle gives a negative count, which becomes zero chunks.
    const unsigned dx = unsigned(std::max(0.0, sx));
    const unsigned dy = unsigned(std::max(0.0, sy));
    partition->m_dims[0] = dx;
    partition->m_dims[1] = dy;
    partition->m_valid = {0, 0, dx, dy};
    partition->m_chunks.SetCount(dx * dy);
    for (unsigned row = 0; row < dy; ++row) {
        for (unsigned column = 0; column < dx; ++column) {
            IPartition::Chunk& chunk = ChunkAt(partition, column, row);
            chunk.tags = nullptr;
            chunk.x0 = rect[0] + float(column) * size;
            chunk.x1 = rect[0] + float(column + 1) * size;
            chunk.y0 = rect[3] - float(row + 1) * size;
            chunk.y1 = rect[3] - float(row) * size;
        }
    }
    return true;
}

IPartition::ChunkRect PartitionGetChunkRect(const IPartition* partition, const float rect[4])
{
    float r[4];
    if (!Intersect(partition, rect, r))
        return {0, 0, 0, 0};
    return ChunksOf(partition, r);
}

// Lists the non-empty chunks, replacing the previous result. The pointers lead into m_chunks, so
// they last only until the grid is rebuilt or reset. An object spanning several chunks is found in
// each of them.
void PartitionQueryRect(IPartition* partition, const IPartition::ChunkRect& chunks)
{
    ASSERT_MSG(partition->m_created, "m_created");
    const IPartition::ChunkRect& v = partition->m_valid;
    unsigned x0 = std::max(chunks.x0, v.x0), y0 = std::max(chunks.y0, v.y0);
    unsigned x1 = std::min(chunks.x1, v.x1), y1 = std::min(chunks.y1, v.y1);
    partition->m_result.Truncate(0);
    for (unsigned row = y0; row < y1; ++row)
        for (unsigned column = x0; column < x1; ++column) {
            IPartition::Chunk& chunk = ChunkAt(partition, column, row);
            if (chunk.tags)
                partition->m_result.Push(&chunk);
        }
}

// Touches only the chunks that change. Moving from {0, 0, 2, 2} to {1, 0, 3, 2} drops two tags in
// column 0, adds two in column 2 and keeps column 1. The object's record must hold valid values
// before the first call, as its tags and rectangle are read here.
void PartitionUpdateRect(IPartition* partition, void* object, const float rect[4])
{
    ASSERT_MSG(partition->m_created, "m_created");
    float r[4];
    if (!Intersect(partition, rect, r)) {
        PartitionRemove(partition, object);
        return;
    }
    IPartition::ChunkRect c = ChunksOf(partition, r);
    IPartition::Record* rec = PartitionGetRecord(partition, object);
    const unsigned next[4] = {c.x0, c.y0, c.x1, c.y1};
    const unsigned old[4] = {rec->rect[0], rec->rect[1], rec->rect[2], rec->rect[3]};
    if (std::equal(next, next + 4, old))
        return;
    const bool hadTags = rec->tags != nullptr;
    if (hadTags)
        Difference(old, next, [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
            RemovePass(partition, rec, x0, y0, x1, y1);
        });
    // Without tags the old rectangle means nothing; an empty one makes Difference add the whole
    // new range.
    const unsigned from[4] = {hadTags ? old[0] : 0, hadTags ? old[1] : 0, hadTags ? old[2] : 0,
                              hadTags ? old[3] : 0};
    Difference(next, from, [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        AddPass(partition, object, rec, x0, y0, x1, y1);
    });
    // The range can be empty even though Intersect succeeded, when the object lies in a margin
    // that rounding left without chunks, such as x 210 to 230 in the 240 wide case.
    if (!rec->tags) {
        ResetRecord(rec);
        return;
    }
    for (unsigned i = 0; i < 4; ++i)
        rec->rect[i] = uint8_t(next[i]);
}

// Registers the circle's bounding square, so corner chunks the circle misses are tagged as well.
void PartitionUpdateCircle(IPartition* partition, void* object, float x, float y, float radius)
{
    const float rect[4] = {x - radius, y - radius, x + radius, y + radius};
    PartitionUpdateRect(partition, object, rect);
}

void PartitionRemove(IPartition* partition, void* object)
{
    ASSERT_MSG(partition->m_created, "m_created");
    IPartition::Record* rec = PartitionGetRecord(partition, object);
    while (rec->tags)
        UnlinkTag(partition, rec, rec->tags);
    ResetRecord(rec);
}

// Removing the head tag's object takes its tags out of all chunks, this one included, so the loop
// goes on with a new head until none is left. It writes to the objects' records, so they must
// still exist. The grid itself stays.
void PartitionClear(IPartition* partition)
{
    for (unsigned i = 0; i < partition->m_chunks.Count(); ++i) {
        IPartition::Chunk& chunk = partition->m_chunks[i];
        while (chunk.tags)
            PartitionRemove(partition, chunk.tags->object);
    }
}

void PartitionReset(IPartition* partition)
{
    // Has to run before the pool is destroyed, since it walks the tags held there.
    if (partition->m_created)
        PartitionClear(partition);
    BlockPoolDestroy(&partition->m_pool);
    partition->m_chunks.Clear();
    partition->m_result.Clear();
    partition->m_created = 0;
    partition->m_dims[0] = partition->m_dims[1] = 0;
}

void PartitionRebaseRect(const uint32_t rect[4], const int origin[2], unsigned level,
                         uint32_t out[4])
{
    // Level must be at most 4, or the unsigned subtraction wraps.
    const unsigned s = 4 - level;
    for (unsigned axis = 0; axis < 2; ++axis) {
        uint32_t v = rect[axis];
        // Keeps the low s bits and shifts the rest by 12 minus origin. At level 1 (s = 3), with v
        // = 21 and origin 4: 5 + (2 - 4 + 12) * 8 = 85. Signed 64-bit arithmetic lets the result
        // go below zero for the clamp.
        int64_t start = int64_t(v & ((1u << s) - 1)) +
                        ((int64_t(v >> s) - origin[axis] + 12) * (int64_t(1) << s));
        if (start < 0)
            start = 0;
        out[axis] = uint32_t(start);
        // The extent is kept, so a start clamped to zero slides the rectangle instead of cropping
        // it. out must not be the same array as rect, whose start is read again here.
        out[axis + 2] = out[axis] + (rect[axis + 2] - rect[axis]);
    }
}
