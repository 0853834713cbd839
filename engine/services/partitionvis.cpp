// Spatial partition: the chunks near a point that the visibility grid shows.
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"

namespace {

// Cells outside the window, and words at or past the map's end, read as not visible.
bool PartitionVisBit(const PartitionVisMap& map, int x, int y)
{
    if (!map.bits || x < 0 || y < 0 || unsigned(x) >= map.cells || unsigned(y) >= map.cells)
        return false;
    // Cell (37, 2) with two words a row is word 2 * 2 + 1 = 5, bit 5.
    const uint32_t* word = map.bits + size_t(y) * map.rowWords + unsigned(x) / 32;
    return word < map.end && (*word & (1u << (unsigned(x) % 32))) != 0;
}

// Floor division by 2^shift of a signed value.
int PartitionShiftDown(int value, unsigned shift)
{
    // The magnitude is rounded up and then negated: -5 shifted by 2 gives -(8 >> 2) = -2.
    // Truncating towards zero would put tile -1 into cell 0 and make it look inside the window.
    return value >= 0 ? value >> shift : -((-value + (1 << shift) - 1) >> shift);
}

} // namespace

void PartitionQueryVisible(IPartition* partition, const float centre[2],
                           const PartitionVisMap maps[2], const int origin[2], unsigned range,
                           unsigned level, TArray<uint8_t>* marks)
{
    ASSERT_MSG(partition->m_created, "m_created");
    ASSERT_MSG(maps, "maps");
    ASSERT_MSG(marks, "marks");
    // Both lists are emptied before the early return below, so an empty grid leaves no results
    // from an earlier query.
    partition->m_result.Truncate(0);
    marks->Truncate(0);
    const IPartition::ChunkRect& v = partition->m_valid;
    if (v.x0 >= v.x1 || v.y0 >= v.y1)
        return;
    // The centre's chunk, clamped to the grid.
    const float fx = std::floor((centre[0] - partition->m_rect[0]) * partition->m_invSize);
    // Rows count down from the map's y1 edge, so the y difference is reversed.
    const float fy = std::floor((partition->m_rect[3] - centre[1]) * partition->m_invSize);
    // The float is limited before the cast, because converting a value outside long's range is
    // undefined. The grid's own limits are applied to the ranges below.
    const long cx = long(std::clamp(fx, -1.0e6f, 1.0e6f));
    const long cy = long(std::clamp(fy, -1.0e6f, 1.0e6f));
    // The cap keeps cx - r and cx + r + 1 far from overflow even for a huge range.
    const long r = long(std::min(range, 1024u));
    const long x0 = std::max(long(v.x0), cx - r), x1 = std::min(long(v.x1), cx + r + 1);
    const long y0 = std::max(long(v.y0), cy - r), y1 = std::min(long(v.y1), cy + r + 1);
    // Tiles per chunk side; a level-L bit covers 2^(L + 1) tiles a side.
    const int chunkTiles = std::max(1, int(std::lround(partition->m_size / PARTITION_TILE_SIZE)));
    const unsigned shift = level + MAP_VIS_TILES_PER_BIT_XY_LOG2;
    for (long row = y0; row < y1; ++row) {
        for (long column = x0; column < x1; ++column) {
            IPartition::Chunk& chunk = partition->m_chunks[size_t(row) * partition->m_dims[0] +
                                                           size_t(column)];
            if (!chunk.tags)
                continue;
            // The chunk's first tile alone picks the cell. With 8 tiles a chunk, column 3 and
            // origin 4, tile 24 - 4 = 20 falls in cell 10 at level 0.
            const int gx = PartitionShiftDown(int(column) * chunkTiles - origin[0], shift);
            const int gy = PartitionShiftDown(int(row) * chunkTiles - origin[1], shift);
            const uint8_t mark = uint8_t((PartitionVisBit(maps[0], gx, gy) ? 1 : 0) |
                                         (PartitionVisBit(maps[1], gx, gy) ? 2 : 0));
            if (!mark)
                continue;
            // The two pushes stay paired, so marks[i] belongs to result i.
            partition->m_result.Push(&chunk);
            marks->Push(mark);
        }
    }
}
