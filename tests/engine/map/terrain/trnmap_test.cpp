// The terrain map's blocked grids, rectangle iterators, tile look-ups and
// the blank terrain.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnmap.h"

#include <gtest/gtest.h>

#include <set>

// 64 x 64 samples need 65 x 65 cells, so 3 x 3 blocks of 32 x 32, where the last column and row of
// blocks hold just one cell across or down. Those thin blocks are interleaved in shared storage
// behind the four full ones.
TEST(TrnMapGrid, EdgeBlocksArePackedIntoSharedBlocks)
{
    CTrnByteGrid grid;
    grid.Init({64, 64});
    EXPECT_EQ(grid.m_blocksX, 3u);
    EXPECT_EQ(grid.m_blocksY, 3u);
    // Right column blocks one cell apart; bottom row blocks 32 cells apart.
    EXPECT_EQ(grid.m_blocks[5], grid.m_blocks[2] + 1);
    EXPECT_EQ(grid.m_blocks[7], grid.m_blocks[6] + 32);
    EXPECT_EQ(grid.m_blocks[8], grid.m_blocks[6] + 64);
    EXPECT_EQ(grid.m_blocks[2], grid.m_blocks[0] + 4 * 1024);
    EXPECT_EQ(grid.m_blocks[6], grid.m_blocks[0] + 5 * 1024);
    // Every cell of the (dims + 1)^2 grid is its own byte.
    std::set<const uint8_t*> cells;
    // Collects addresses: two cells sharing a byte would leave fewer than 65 * 65 entries.
    for (unsigned y = 0; y <= 64; ++y)
        for (unsigned x = 0; x <= 64; ++x)
            cells.insert(&grid.Cell(x, y));
    EXPECT_EQ(cells.size(), 65u * 65u);

    // 1024 samples across: the bottom row of 33 blocks needs two real blocks.
    CTrnByteGrid wide;
    wide.Init({1024, 32});
    // A shared block has room for 32 one-row pieces of 32 cells, so the 33rd starts 1024 cells on.
    EXPECT_EQ(wide.m_blocks[wide.m_blocksX + 32], wide.m_blocks[wide.m_blocksX] + 1024);
    std::set<const uint8_t*> wideCells;
    for (unsigned x = 0; x <= 1024; ++x)
        wideCells.insert(&wide.Cell(x, 32));
    EXPECT_EQ(wideCells.size(), 1025u);
}

TEST(TrnMapGrid, RectanglesVisitCellsRowByRow)
{
    TrnWorldRect rect = {0, 0, 64 * 96, 64 * 96};
    CTerrain* terrain = TrnCreateBlank(rect, 0);
    ASSERT_EQ(terrain->dims.x, 64u);
    // Each height spells its own position, such as 31034 for (34, 31), so a wrong step shows where
    // it went.
    for (unsigned y = 0; y <= 64; ++y)
        for (unsigned x = 0; x <= 64; ++x)
            terrain->mapMgr.heights.Cell(x, y) = float(y * 1000 + x);
    // Rectangles exclude x1 and y1. These cover the whole grid, a crossing of block borders both
    // ways, the extra column alone, and a single cell.
    const TrnRect rects[] = {{0, 0, 65, 65}, {30, 31, 35, 34}, {64, 0, 65, 65}, {5, 5, 6, 6}};
    for (const TrnRect& r : rects) {
        TrnMapRectIter it;
        TrnMapRectInit(&it, terrain, r);
        // Next also runs after the last cell of a row and of the rectangle, so it has to wrap by
        // itself.
        for (unsigned y = r.y0; y < r.y1; ++y)
            for (unsigned x = r.x0; x < r.x1; ++x, it.Next()) {
                ASSERT_EQ(it.Value(), float(y * 1000 + x)) << x << "," << y;
                // Peeks may leave the rectangle but not the grid, whose last index is 64.
                if (x + 1 <= 64) {
                    ASSERT_EQ(it.PeekRight(), float(y * 1000 + x + 1));
                }
                if (y + 1 <= 64) {
                    ASSERT_EQ(it.PeekBelow(), float((y + 1) * 1000 + x));
                }
            }
    }
    TrnMapRectIter skip;
    TrnMapRectInit(&skip, terrain, {30, 0, 40, 3});
    // Rows are 10 wide, so 13 steps are one row and three cells: (33, 1), past the block border at
    // 32.
    skip.Skip(13);
    EXPECT_EQ(skip.Value(), float(1 * 1000 + 33));
    TrnDestroy(terrain);
}

TEST(TrnMapGrid, RectanglesBeyondTheGridAssert)
{
    TrnWorldRect rect = {0, 0, 32 * 96, 32 * 96};
    CTerrain* terrain = TrnCreateBlank(rect, 0);
    TrnMapRectIter it;
    // The limit is 32 + 1 = 33, and 34 is one beyond it. The death happens in a child process, so
    // this process still has to destroy the terrain.
    EXPECT_DEATH(TrnMapRectInit(&it, terrain, {0, 0, 34, 33}), "rect.x1 <= terrain->dims.x \\+ 1");
    TrnDestroy(terrain);
}

TEST(TrnMapBlank, FlatOneTileTerrainSharingOneShadowMask)
{
    struct Case
    {
        float width;
        unsigned dims;
    };
    // Widths are rounded up to whole chunks of 3072 units: 10000 needs four, or 128 samples, and
    // 3200 needs two. The width of 40 also gets two.
    const Case cases[] = {{10000, 128}, {40, 64}, {3072, 32}, {3200, 64}};
    for (const Case& c : cases) {
        CTerrain* terrain = TrnCreateBlank({-c.width / 2, -500, c.width / 2, 2572}, 0x20);
        EXPECT_EQ(terrain->dims.x, c.dims) << c.width;
        EXPECT_EQ(terrain->dims.y, 32u);
        EXPECT_EQ(terrain->worldRect.x0, -c.width / 2);
        // The left edge stays and the right one moves out: a width of 10000 ends at -5000 + 12288
        // = 7288.
        EXPECT_EQ(terrain->worldRect.x1, -c.width / 2 + 96.0f * float(c.dims));
        EXPECT_EQ(terrain->worldRect.y0, 2572 - 96.0f * 32);
        EXPECT_TRUE(terrain->texMgr.alternateMaterials);
        TrnDestroy(terrain);
    }
    CTerrain* terrain = TrnCreateBlank({0, 0, 96 * 64, 96 * 64}, 0);
    const CMapMgr& map = terrain->mapMgr;
    EXPECT_EQ(map.heights.Cell(64, 64), -100.0f);
    EXPECT_EQ(map.intensities.Cell(7, 9), 255);
    EXPECT_EQ(map.GetTileCount(), 1u);
    EXPECT_EQ(TrnMapGetTileValue(terrain, 64, 0), 0u);
    TrnBox box = map.GetChunkBox(1, 1, terrain->worldRect.x0, terrain->worldRect.y1);
    EXPECT_EQ(box.x0, 3072.0f);
    // Chunk rows count down from the top edge y1, so row 1 starts 3072 below it.
    EXPECT_EQ(box.y1, 96.0f * 64 - 3072.0f);
    EXPECT_EQ(box.z0, -100.0f);
    EXPECT_EQ(box.z1, -100.0f);
    ASSERT_EQ(map.m_shadows.Count(), 4u);
    // The first and last chunk point to the same run data.
    EXPECT_EQ(map.m_shadows[0].data, map.m_shadows[3].data);
    EXPECT_EQ(map.m_shadows[0].length, 2u * TRN_SHADOW_BITS);
    uint8_t mask[TRN_SHADOW_MASK_BYTES];
    ASSERT_TRUE(map.DecodeChunkShadow(1, 1, mask));
    for (uint8_t b : mask)
        ASSERT_EQ(b, 0);
    TArray<float> copy;
    TrnDims dims = TrnMapCopyHeights(terrain, &copy);
    // The copy leaves out the repeated edge row and column.
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(copy.Count(), 64u * 64u);
    TrnDestroy(terrain);
}

TEST(TrnMapBlank, TileValueBeyondTheTileCountAsserts)
{
    CTerrain* terrain = TrnCreateBlank({0, 0, 96 * 32, 96 * 32}, 0);
    // The blank terrain has one tile, so 0 is the only valid id.
    terrain->mapMgr.tileIds.Cell(3, 4) = 1;
    EXPECT_DEATH(TrnMapGetTileValue(terrain, 3, 4), "tileId < terrain->mapMgr.GetTileCount");
    TrnDestroy(terrain);
}
