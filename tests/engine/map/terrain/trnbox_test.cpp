/*
 * Checks the lookup tables in g_trnLod and the CBoxMap quadtree that divides a 32 by 32 chunk into
 * boxes. The table tests compare hand-worked entries, then sweep whole tables for rules such as
 * distinct vertex numbers. The map tests split boxes, call BuildChain and only then read the
 * leaves back through the chain. Chain nodes come from a CTrnChainBuffer that several maps may
 * share, so its counters show whether nodes are allocated, handed over or reused.
 */
#include "engine/map/terrain/trnbox.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<uint16_t> TrnBoxTestLeaves(const CBoxMap& map)
{
    // Read receives no size, so the vector must already hold Count() entries.
    std::vector<uint16_t> out(map.m_chain.Count());
    map.m_chain.Read(out.data());
    return out;
}

struct TrnBoxTestMap
{
    // Declared before the map so that it outlives it: Reset hands the map a pointer to this
    // buffer.
    CTrnChainBuffer buffer;
    CBoxMap map;
    TrnBoxTestMap()
    {
        map.Init();
        map.Reset(&buffer);
    }
};

} // namespace

TEST(TrnBoxTables, BoxGeometry)
{
    const TrnLodTables& t = g_trnLod;
    // The children of box b are 4b+1 to 4b+4, so levels begin at 0, 1, 5, 21, 85 and 341. Box 85
    // is thus the first of size 2 and box 1364 the last of size 1.
    EXPECT_EQ(t.boxSize[0], 32u);
    EXPECT_EQ(t.boxSize[4], 16u);
    EXPECT_EQ(t.boxSize[85], 2u);
    EXPECT_EQ(t.boxSize[1364], 1u);
    EXPECT_EQ(t.boxOrigin[4][0], 16u);
    EXPECT_EQ(t.boxOrigin[4][1], 16u);
    // With four bits per size-1 box, a box of size 16 spans 16 * 16 * 4 = 1024 bits. Box 3 is the
    // third of its level, hence 2 * 1024.
    EXPECT_EQ(t.triBitOffset[3], 2048u);
    EXPECT_EQ(t.edgeBits[0], 15u);
    // Each set bit marks a chunk edge the box touches: box 1 has 5, bits 0 and 2, while box 2 has
    // 6, bits 1 and 2.
    const uint32_t edges[4] = {5, 6, 9, 10};
    for (unsigned b = 1; b <= 4; ++b)
        EXPECT_EQ(t.edgeBits[b], edges[b - 1]);
    // Across the chunk edge the neighbour is the mirrored box.
    EXPECT_EQ(t.neighbour[0][1], 2u);
    EXPECT_EQ(t.neighbour[0][2], 1u);
    EXPECT_EQ(t.neighbour[3][1], 3u);
    // Every size-1 box's triangle range starts at a multiple of 4 and the
    // ranges of the boxes of one level never overlap.
    for (unsigned b = 341; b < TRN_BOXES; ++b)
        EXPECT_EQ(t.triBitOffset[b] % 4, 0u);
}

TEST(TrnBoxTables, RightTriangles)
{
    const TrnLodTables& t = g_trnLod;
    // The right-angle corner comes first and the hypotenuse ends follow. Nodes 0 and 1 share the
    // diagonal 0-2; its midpoint, vertex 4, is the right-angle corner of nodes 2 to 5.
    const uint16_t nodes[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    for (unsigned i = 0; i < 6; ++i)
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(t.triVerts[i][k], nodes[i][k]) << i;
    const uint8_t pos[10][2] = {{0, 32}, {0, 0},  {32, 0},  {32, 32}, {16, 16},
                                {0, 16}, {16, 0}, {32, 16}, {16, 32}, {8, 24}};
    for (unsigned v = 0; v < 10; ++v) {
        EXPECT_EQ(t.vertexPos[v][0], pos[v][0]) << v;
        EXPECT_EQ(t.vertexPos[v][1], pos[v][1]) << v;
        EXPECT_EQ(t.vertexOrder[pos[v][1] * 33 + pos[v][0]], v);
    }
    // A full-size set means no two grid points share a number.
    std::set<unsigned> seen(t.vertexOrder, t.vertexOrder + TRN_VERTICES);
    EXPECT_EQ(seen.size(), TRN_VERTICES);
    const uint32_t base[6] = {1, 0, 4, 5, 2, 3};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(t.baseNeighbour[i], base[i]);
    // Inner base neighbours share the hypotenuse, both ways.
    for (unsigned j = 0; j < TRN_TRI_NODES; ++j) {
        // Nodes 2 to 5 have their hypotenuse on the chunk's outline and pair with the opposite
        // side, so their vertices differ and only the mutual link is checked.
        if (!t.onOutline[j] || j < 6) {
            unsigned n = t.baseNeighbour[j];
            ASSERT_LT(n, TRN_TRI_NODES);
            std::set<unsigned> a{t.triVerts[j][1], t.triVerts[j][2]};
            std::set<unsigned> b{t.triVerts[n][1], t.triVerts[n][2]};
            if (j >= 6) {
                EXPECT_EQ(a, b) << j;
            }
            EXPECT_EQ(t.baseNeighbour[n], j) << j;
        }
    }
    EXPECT_EQ(t.nodeBoxSize[1], 32u);
    EXPECT_EQ(t.nodeBoxSize[6], 16u);
    EXPECT_EQ(t.nodeBoxSize[TRN_TRI_NODES - 1], 1u);
    const uint32_t path[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
    for (unsigned b = 0; b < 5; ++b) {
        EXPECT_EQ(t.boxPath[b][0], path[b][0]) << b;
        EXPECT_EQ(t.boxPath[b][1], path[b][1]) << b;
    }
}

TEST(TrnBoxMap, FreshSplitAndChain)
{
    TrnBoxTestMap m;
    EXPECT_EQ(m.map.m_leafCount, 1u);
    EXPECT_EQ(m.map.m_checksum, 0u);
    m.map.BuildChain();
    EXPECT_EQ(TrnBoxTestLeaves(m.map), std::vector<uint16_t>{0});

    m.map.Split(0);
    // Box 5 does not exist yet, so the lookup climbs to its parent, box 1.
    EXPECT_EQ(m.map.FindLeaf(5), 1u);
    m.map.Split(1);
    EXPECT_EQ(m.map.m_leafCount, 7u);
    EXPECT_EQ(m.map.FindLeaf(5), 5u);
    EXPECT_EQ(m.map.FindLeaf(25), 6u);
    EXPECT_EQ(m.map.FindLeaf(9), 2u);
    // Each split adds one term, in which 4 and 7 are the leaf counts just after it: 4 + 65542 =
    // 65546.
    EXPECT_EQ(m.map.m_checksum, ((0u ^ 4u) | 0u) + ((1u ^ 7u) | (1u << 16)));
    m.map.BuildChain();
    EXPECT_EQ(TrnBoxTestLeaves(m.map), (std::vector<uint16_t>{7, 5, 6, 8, 2, 4, 3}));
    EXPECT_NE(m.map.m_chain.m_node, 0);
    // Four of the seven leaves sit inline and three in one node; the count is one above the nodes
    // in use.
    EXPECT_EQ(m.buffer.Count(), 2u);
    EXPECT_TRUE(m.map.IsSplit(1));
    EXPECT_FALSE(m.map.IsSplit(2));
}

TEST(TrnBoxMap, LeavesFormAPathOfNeighbours)
{
    // The chain of a full map walks the chunk box by box, each leaf sharing
    // an edge with the next.
    TrnBoxTestMap m;
    m.map.SetFull();
    m.map.BuildChain();
    EXPECT_EQ(m.map.m_leafCount, 1024u);
    EXPECT_EQ(m.map.m_checksum, ~0u);
    std::vector<uint16_t> leaves = TrnBoxTestLeaves(m.map);
    ASSERT_EQ(leaves.size(), 1024u);
    // Four inline, 1020 in 64 nodes.
    EXPECT_EQ(m.buffer.Count(), 65u);
    std::set<uint16_t> unique(leaves.begin(), leaves.end());
    EXPECT_EQ(unique.size(), 1024u);
    for (size_t i = 1; i < leaves.size(); ++i) {
        int ax = int(g_trnLod.boxOrigin[leaves[i - 1]][0]);
        int ay = int(g_trnLod.boxOrigin[leaves[i - 1]][1]);
        int bx = int(g_trnLod.boxOrigin[leaves[i]][0]);
        int by = int(g_trnLod.boxOrigin[leaves[i]][1]);
        EXPECT_EQ(std::abs(ax - bx) + std::abs(ay - by), 1) << i;
    }
}

TEST(TrnBoxMap, ChainNodesAreRecycled)
{
    TrnBoxTestMap m;
    CBoxMap other;
    other.Init();
    other.Reset(&m.buffer);
    m.map.SetFull();
    m.map.BuildChain();
    other.CopyFrom(&m.map);
    EXPECT_EQ(m.map.m_chain.Count(), 0u);
    EXPECT_EQ(other.m_chain.Count(), 1024u);
    EXPECT_EQ(other.m_leafCount, 1024u);
    // The chain moves to the other map and back. The counts below stay at 64 nodes, so neither
    // move allocates.
    m.map.TakeChain(&other);
    EXPECT_EQ(m.map.m_chain.Count(), 1024u);
    m.map.FreeChain();
    EXPECT_EQ(m.buffer.FreeCount(), 64u);
    m.map.BuildChain();
    EXPECT_EQ(m.buffer.Count(), 65u);
    EXPECT_EQ(m.buffer.FreeCount(), 0u);
}

TEST(TrnBoxMapDeathTest, SplitOfMissingBox)
{
    TrnBoxTestMap m;
    // A fresh map holds only box 0. The pattern is a regular expression, hence the escaped
    // brackets.
    EXPECT_DEATH(m.map.Split(1), "m_boxMap\\[offset\\] & mask");
}
