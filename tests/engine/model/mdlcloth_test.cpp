// Cloth expansion: edges and rest lengths, soft-lock weights, the reduced
// level with its transitions, and the connectivity check.
#include "engine/model/mdlcloth.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Runs one cloth through the writer, the expansion and the reader. A refused record and a result
// that does not read back as exactly one cloth both give false, and out is written only on
// success.
bool McExpand(const MwCloth& cloth, MiCloth* out)
{
    const MwBytes stored = MwBuildCloth(cloth);
    TArray<uint8_t> expanded;
    if (!MdlDecompCloths(1, unsigned(stored.size()), stored.data(), &expanded))
        return false;
    const std::vector<MiCloth> records = MiReadCloths(expanded.Ptr(), expanded.Count(), 1);
    if (records.size() != 1)
        return false;
    *out = records[0];
    return true;
}

// The grid has n cells and n + 1 vertices a side, spaced 1 apart because its size equals n. Locks
// cover the first vertices in index order, with one binding entry for each.
MwCloth McGridCloth(unsigned n, uint16_t locked)
{
    MwCloth c;
    const MwGeoset grid = MwMakeGrid(n, float(n));
    c.m_vertices = grid.m_positions;
    c.m_indices = grid.m_indices;
    c.m_lockCount = locked;
    c.m_binding.assign(locked, 0);
    return c;
}

} // namespace

TEST(MdlCloth, AllLockedHasNoEdgesAndNoReducedLevel)
{
    // One cell has four vertices, so four locks leave no edge with a free end.
    MwCloth c = McGridCloth(1, 4);
    MiCloth out;
    ASSERT_TRUE(McExpand(c, &out));
    EXPECT_TRUE(out.m_flags & MDL_CLOTH_FLAG_NO_REDUCED);
    EXPECT_EQ(out.m_edges0, 0u);
    EXPECT_EQ(out.m_edges1, 0u);
    EXPECT_TRUE(out.m_barycentric.empty());
}

TEST(MdlCloth, TwoTrianglesWithBendingAndWeights)
{
    MwCloth c = McGridCloth(1, 1);
    c.m_bending = true;
    c.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    // The weights are given out of vertex order on purpose: the expanded ones are expected sorted
    // by vertex, as 51, 255 and 0 over 255.
    c.m_weights = {{2, 255}, {3, 0}, {1, 51}};
    MiCloth out;
    ASSERT_TRUE(McExpand(c, &out));
    // Five sides and the bending pair between the two opposite corners (1, 2).
    ASSERT_EQ(out.m_edges0, 6u);
    // Pair 5 fills slots 10 and 11. Comparing the sum leaves the order of its two ends open.
    EXPECT_EQ(out.m_edgePairs0[10] + out.m_edgePairs0[11], 1 + 2);
    EXPECT_NEAR(out.m_lengths0[5], std::sqrt(2.0f), 1e-5f);
    ASSERT_EQ(out.m_softLockCount, 3u);
    EXPECT_EQ(out.m_softLock[0], 0.2f); // vertex 1: 51 / 255
    EXPECT_EQ(out.m_softLock[1], 1.0f);
    EXPECT_EQ(out.m_softLock[2], 0.0f);
}

TEST(MdlCloth, ReducedLevelWithTransitions)
{
    // Six cells a side make seven vertices a row, so seven locks cover vertices 0 to 6.
    MwCloth c = McGridCloth(6, 7); // the bottom row is locked
    MiCloth out;
    ASSERT_TRUE(McExpand(c, &out));
    ASSERT_FALSE(out.m_flags & MDL_CLOTH_FLAG_NO_REDUCED);
    EXPECT_LT(out.m_reducedIndexCount, out.m_indexCount);
    EXPECT_GT(out.m_edges1, 0u);
    // The reduced level uses exactly vertices 0 .. its count - 1.
    const std::set<uint16_t> used(out.m_reducedIndices.begin(), out.m_reducedIndices.end());
    EXPECT_EQ(*used.rbegin() + 1u, out.m_reducedVertexCount);
    for (uint16_t v = 0; v < 7; ++v) {
        EXPECT_TRUE(used.count(v)) << v;
        // Locked vertices stay where they were.
        EXPECT_EQ(out.m_vertices[3 * v], float(v));
        EXPECT_EQ(out.m_vertices[3 * v + 1], 0.0f);
    }
    // Dropped vertices follow the kept ones, so transition t describes vertex m_reducedVertexCount
    // + t.
    const unsigned transitions = out.m_vertexCount - out.m_reducedVertexCount;
    ASSERT_EQ(out.m_barycentric.size(), 3u * transitions);
    for (unsigned t = 0; t < transitions; ++t) {
        const float* w = &out.m_barycentric[3 * t];
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f);
        // A flat cloth: every dropped vertex is rebuilt from its triangle.
        float q[3] = {0, 0, 0};
        for (unsigned k = 0; k < 3; ++k)
            for (unsigned a = 0; a < 3; ++a)
                q[a] += w[k] * out.m_vertices[3 * out.m_barycentricIndex[3 * t + k] + a];
        const float* p = &out.m_vertices[3 * (out.m_reducedVertexCount + t)];
        EXPECT_NEAR(q[0], p[0], 1e-3f);
        EXPECT_NEAR(q[1], p[1], 1e-3f);
    }
    // Edges between two locked vertices drop out.
    for (unsigned e = 0; e < out.m_edges0; ++e)
        EXPECT_FALSE(out.m_edgePairs0[2 * e] < 7 && out.m_edgePairs0[2 * e + 1] < 7);
}

TEST(MdlCloth, ValidationFindsIslandsAndUnusedLocks)
{
    // These triangles share the edge between 1 and 2, so the one lock on vertex 0 holds both.
    const uint16_t joined[] = {0, 1, 2, 1, 3, 2};
    EXPECT_TRUE(MdlClothValidate(4, 6, joined, 1));
    const uint16_t island[] = {0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(MdlClothValidate(6, 6, island, 1));
    // Four locks cover vertices 0 to 3. Vertex 3 belongs to the second triangle, so neither island
    // is left without a lock.
    EXPECT_TRUE(MdlClothValidate(6, 6, island, 4));
    EXPECT_FALSE(MdlClothValidate(6, 6, joined, 5)); // vertex 4 is locked but unused
}

TEST(MdlCloth, BadRecordsFailInsteadOfAsserting)
{
    MiCloth out;
    MwCloth coincident = McGridCloth(1, 1);
    // Only x needs copying, since both vertices lie on the bottom row of a flat grid. The edge
    // between them then has no length.
    coincident.m_vertices[3] = coincident.m_vertices[0]; // vertex 1 on vertex 0
    coincident.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    EXPECT_FALSE(McExpand(coincident, &out));
    MwCloth outOfRange = McGridCloth(1, 1);
    // The grid has just four vertices, so index 40 points past them.
    outOfRange.m_indices[2] = 40;
    EXPECT_FALSE(McExpand(outOfRange, &out));
    MwCloth lockedWeight = McGridCloth(1, 1);
    // Vertex 0 is already locked, and a soft-lock weight on it is refused.
    lockedWeight.m_weights = {{0, 10}};
    EXPECT_FALSE(McExpand(lockedWeight, &out));
    MwCloth notTriangles = McGridCloth(1, 1);
    // Five indices are left, which is not a multiple of three.
    notTriangles.m_indices.pop_back();
    EXPECT_FALSE(McExpand(notTriangles, &out));
}
