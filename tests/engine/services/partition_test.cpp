// The spatial partition: chunk layout, incremental registration, queries and
// the re-basing of visibility rectangles.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "engine/services/partition.h"

namespace {

// Exercises the partition's grid of chunks through its own records and tags. A fixture builds a
// grid of 4 by 2 chunks, each 768 units a side; tests move circles over it, and two helpers
// compare the chunks an object is tagged in with an expected block of cells. Tags form two linked
// lists, one per object and one per chunk, and both are checked for agreement. Re-basing of
// rectangles is tested without a partition.
struct Object
{
    // Must stay the first member, because SetUp registers offset 0 as the record's place in an
    // object.
    IPartition::Record record; // at offset 0
    int id;
};

// Every chunk the object has a tag in, checked to be one tag per chunk.
std::set<std::pair<unsigned, unsigned>> ChunksOf(IPartition* p, Object* o)
{
    std::set<std::pair<unsigned, unsigned>> out;
    for (IPartition::Tag* tag = o->record.tags; tag; tag = tag->objectNext) {
        EXPECT_EQ(tag->object, o);
        EXPECT_TRUE(out.insert({tag->column, tag->row}).second);
        // The tag is linked in its chunk.
        bool found = false;
        // Chunks are stored row by row, so column 1 of row 1 in a grid 4 wide is index 1 * 4 + 1 =
        // 5.
        for (IPartition::Tag* t = p->m_chunks[tag->row * p->m_dims[0] + tag->column].tags; t;
             t = t->chunkNext)
            found = found || t == tag;
        EXPECT_TRUE(found);
    }
    return out;
}

// The end column and row are exclusive: Rect(1, 0, 2, 2) is column 1 in rows 0 and 1.
std::set<std::pair<unsigned, unsigned>> Rect(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    std::set<std::pair<unsigned, unsigned>> out;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            out.insert({x, y});
    return out;
}

class Partition : public testing::Test
{
  protected:
    void SetUp() override
    {
        PartitionInit(&m_p);
        PartitionSetRecordOffset(&m_p, 0);
        const float rect[4] = {0, 0, 3000, 1500};
        PartitionCreate(&m_p, rect, 8);
    }
    // Objects local to a test body are gone by now, so tests that register them unregister them
    // first.
    void TearDown() override { PartitionReset(&m_p); }

    IPartition m_p;
};

} // namespace

TEST_F(Partition, ChunkLayout)
{
    EXPECT_EQ(m_p.m_dims[0], 4u);
    EXPECT_EQ(m_p.m_dims[1], 2u);
    // Row 0 lies at the top of the map.
    EXPECT_EQ(m_p.m_chunks[0].y1, 1500.0f);
    EXPECT_EQ(m_p.m_chunks[0].y0, 1500.0f - 768.0f);
    EXPECT_EQ(m_p.m_chunks[5].x0, 768.0f);
    const float inside[4] = {100, 100, 800, 200};
    // Columns run from 100 / 768 = 0 to 800 / 768 = 1; rows count down from 1500, so y 100 to 200
    // falls in row 1. Ends are one past the last.
    IPartition::ChunkRect c = PartitionGetChunkRect(&m_p, inside);
    EXPECT_EQ(c.x0, 0u);
    EXPECT_EQ(c.x1, 2u);
    EXPECT_EQ(c.y0, 1u);
    EXPECT_EQ(c.y1, 2u);
    const float outside[4] = {4000, 0, 5000, 100};
    c = PartitionGetChunkRect(&m_p, outside);
    EXPECT_EQ(c.x0 + c.y0 + c.x1 + c.y1, 0u);
}

TEST_F(Partition, MovesWorkOnlyTheEdges)
{
    Object o{{}, 1};
    PartitionUpdateCircle(&m_p, &o, 700, 1000, 100);
    EXPECT_EQ(ChunksOf(&m_p, &o), Rect(0, 0, 2, 1));
    IPartition::Tag* first = o.record.tags;
    // Within the same chunks nothing changes.
    PartitionUpdateCircle(&m_p, &o, 710, 1000, 100);
    EXPECT_EQ(o.record.tags, first);
    // Growing downward adds a row, moving right drops a column.
    PartitionUpdateCircle(&m_p, &o, 900, 760, 100);
    EXPECT_EQ(ChunksOf(&m_p, &o), Rect(1, 0, 2, 2));
    // Reaches past the map on all four sides, so the block is clamped to the whole grid.
    PartitionUpdateCircle(&m_p, &o, 1500, 760, 1600);
    EXPECT_EQ(ChunksOf(&m_p, &o), Rect(0, 0, 4, 2));
    EXPECT_EQ(o.record.rect[2], 4u);
    // Wholly outside the map: removed.
    PartitionUpdateCircle(&m_p, &o, -5000, 0, 10);
    EXPECT_EQ(o.record.tags, nullptr);
    EXPECT_EQ(o.record.words[0], -1);
    EXPECT_EQ(o.record.rect[2], 0u);
}

TEST_F(Partition, QueriesListNonEmptyChunks)
{
    Object a{{}, 1}, b{{}, 2};
    PartitionUpdateCircle(&m_p, &a, 100, 100, 10);   // chunk (0, 1)
    PartitionUpdateCircle(&m_p, &b, 2900, 1400, 10); // chunk (3, 0)
    PartitionQueryRect(&m_p, {0, 0, 4, 2});
    ASSERT_EQ(m_p.m_result.Count(), 2u);
    // Results follow chunk order, not registration order: b's chunk has index 3, a's index 4.
    EXPECT_EQ(m_p.m_result[0]->tags->object, &b);
    EXPECT_EQ(m_p.m_result[1]->tags->object, &a);
    PartitionQueryRect(&m_p, {5, 5, 9, 9});
    EXPECT_EQ(m_p.m_result.Count(), 0u);

    PartitionClear(&m_p);
    EXPECT_EQ(a.record.tags, nullptr);
    EXPECT_EQ(b.record.words[1], -1);
    PartitionQueryRect(&m_p, {0, 0, 4, 2});
    EXPECT_EQ(m_p.m_result.Count(), 0u);
}

TEST(PartitionRebase, FineCellsToTheWindow)
{
    const uint32_t rect[4] = {170, 170, 175, 171};
    const int origin[2] = {10, 10};
    uint32_t out[4];
    PartitionRebaseRect(rect, origin, 0, out);
    EXPECT_EQ(out[0], 202u);
    EXPECT_EQ(out[2], 207u);
    EXPECT_EQ(out[3], 203u);
    const int farOrigin[2] = {40, 40};
    PartitionRebaseRect(rect, farOrigin, 0, out);
    // The output is unsigned, so a start before the window has to clamp to 0 instead of wrapping
    // round.
    EXPECT_EQ(out[0], 0u);
}

TEST_F(Partition, RectanglesOfMoreThan255ChunksAreRefused)
{
    // Chunks of 8 tiles: 768 units.
    struct Case
    {
        float width, height;
        bool held;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 255.4 chunks are held and 255.6 refused, so the count is rounded to nearest, not up or down.
    // The width 4.5e9 exceeds the 32-bit range.
    const Case cases[] = {{255 * 768.0f, 768, true},   {255.4f * 768, 255.4f * 768, true},
                          {256 * 768.0f, 768, false},  {768, 255.6f * 768, false},
                          {1e30f, 1e30f, false},       {4.5e9f, 768, false},
                          {nan, 768, false},           {768, inf, false}};
    for (const Case& c : cases) {
        // Centred on the origin, so the circle below lies within one chunk of every rectangle that
        // is held.
        const float rect[4] = {-c.width / 2, -c.height / 2, c.width / 2, c.height / 2};
        EXPECT_EQ(PartitionCreate(&m_p, rect, 8), c.held) << c.width << " x " << c.height;
        // Objects and queries stay safe either way; a refused partition
        // holds nothing.
        Object o{{}, 1};
        PartitionUpdateCircle(&m_p, &o, 0, 0, 100);
        EXPECT_EQ(o.record.tags != nullptr, c.held);
        const float all[4] = {-1e9f, -1e9f, 1e9f, 1e9f};
        PartitionQueryRect(&m_p, PartitionGetChunkRect(&m_p, all));
        EXPECT_EQ(m_p.m_result.Count(), c.held ? 1u : 0u);
        // The object dies with this pass of the loop, so its tags must not outlive it.
        PartitionRemove(&m_p, &o);
    }
    // Made again over a rectangle it can hold, the partition works.
    const float rect[4] = {0, 0, 3000, 1500};
    ASSERT_TRUE(PartitionCreate(&m_p, rect, 8));
    EXPECT_EQ(m_p.m_dims[0], 4u);
}
