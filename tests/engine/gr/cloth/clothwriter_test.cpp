// Cloth vertex writers: layouts of every set count and side, and look-ups
// whose keys collide.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/cloth/clothwriter.h"

TEST(ClothWriter, WritesPositionsNormalsAndEverySetPerVertex)
{
    const GrVec3 pos[2] = {{1, 2, 3}, {4, 5, 6}};
    const GrVec3 nrm[2] = {{0.5f, -1, 2}, {0, 0, 1}};
    // Room for the largest case: two vertices with four sets of two coordinates. The values all
    // differ, so a coordinate written to the wrong place shows up.
    std::vector<float> tex(16);
    for (size_t i = 0; i < tex.size(); ++i)
        tex[i] = 10.0f + float(i);
    for (uint32_t sets = 1; sets <= CLOTH_MAX_TEXTURE_SETS; ++sets) {
        for (uint32_t back = 0; back <= 1; ++back) {
            const CClothVertexWriter* w = ClothVertexWriterFind(sets, back);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->m_sets, sets);
            EXPECT_EQ(w->m_backSide, back);
            // Position and normal take six floats, or 24 bytes, and each set adds two floats. Two
            // sets make 40 bytes, which is ten floats per vertex.
            EXPECT_EQ(w->Stride(), 24 + 8 * sets);
            const uint32_t floats = 6 + 2 * sets;
            // The extra float at the end is a guard that must keep its -99.
            std::vector<float> out(2 * floats + 1, -99.0f);
            EXPECT_EQ(w->Write(out.data(), pos, nrm, tex.data(), 2), out.data() + 2 * floats);
            EXPECT_EQ(out.back(), -99.0f) << "nothing past the last vertex";
            // The back side negates the normal only; positions and texture coordinates are the
            // same.
            const float s = back ? -1.0f : 1.0f;
            for (uint32_t v = 0; v < 2; ++v) {
                const float* o = out.data() + v * floats;
                EXPECT_EQ(o[0], pos[v].x);
                EXPECT_EQ(o[2], pos[v].z);
                EXPECT_EQ(o[3], s * nrm[v].x);
                EXPECT_EQ(o[4], s * nrm[v].y);
                EXPECT_EQ(o[5], s * nrm[v].z);
                // Input coordinates are packed by the writer's own set count: with two sets,
                // vertex 1 starts at tex[4], which is 14.
                for (uint32_t t = 0; t < 2 * sets; ++t)
                    EXPECT_EQ(o[6 + t], tex[v * 2 * sets + t]) << sets << " " << t;
            }
        }
    }
    EXPECT_EQ(ClothVertexWriterFind(0, 0), nullptr);
    EXPECT_EQ(ClothVertexWriterFind(5, 1), nullptr);
    // (2, front) and (1, back) share a key but are different writers.
    EXPECT_NE(ClothVertexWriterFind(2, 0), ClothVertexWriterFind(1, 1));
    EXPECT_EQ(ClothVertexWriterFind(1, 1)->m_backSide, 1u);
}
