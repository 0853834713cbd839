#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trngeom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TrnGeomTestTerrainDeleter
{
    void operator()(CTerrain* t) const { TrnDestroy(t); }
};
using TrnGeomTestTerrain = std::unique_ptr<CTerrain, TrnGeomTestTerrainDeleter>;

// A blank 64 x 64-sample terrain (2 x 2 chunks), flat at -100.
TrnGeomTestTerrain TrnGeomTestMake()
{
    return TrnGeomTestTerrain(TrnCreateBlank({0, 0, 10, 10}, 0));
}

} // namespace

TEST(TrnGeom, FlatChunk)
{
    TrnGeomTestTerrain t = TrnGeomTestMake();
    ASSERT_EQ(t->m_gridDims.x, 2u);
    std::vector<TrnLowResVertex> v(TRN_VERTICES);
    TrnBuildLowResVertices(t.get(), 1, 0, v.data());
    for (const TrnLowResVertex& x : v) {
        EXPECT_EQ(x.normal[0], 0.0f);
        EXPECT_EQ(x.normal[1], 0.0f);
        EXPECT_EQ(x.normal[2], -2.0f);
        EXPECT_EQ(x.pos[2], -100.0f);
    }
    // Slot 1 is the chunk's top-left sample, slot 3 its bottom-right.
    EXPECT_EQ(v[1].pos[0], t->worldRect.x0 + 3072);
    EXPECT_EQ(v[1].pos[1], t->worldRect.y1);
    EXPECT_EQ(v[1].uv[0], 0.00048828125f);
    EXPECT_EQ(v[3].pos[0], t->worldRect.x0 + 6144);
    EXPECT_EQ(v[3].pos[1], t->worldRect.y1 - 3072);
    EXPECT_EQ(v[3].uv[0], 0.99951171875f);
    EXPECT_EQ(v[3].uv[1], 0.99951171875f);

    uint8_t errors[TRN_SPLIT_BOXES];
    TrnComputeErrors(t.get(), 1, 1, errors);
    for (uint8_t e : errors)
        EXPECT_EQ(e, 0);
}

TEST(TrnGeom, NormalsAtTheEdges)
{
    TrnGeomTestTerrain t = TrnGeomTestMake();
    CTrnHeightGrid& h = t->mapMgr.heights;
    h.Cell(63, 10) = -292; // left of the last column
    h.Cell(64, 9) = 92;    // above
    TrnNormal n = TrnSampleNormal(t.get(), 64, 10);
    // The missing right neighbour counts as the sample itself.
    EXPECT_FLOAT_EQ(n.x, (-100.0f + 292.0f) / 96);
    EXPECT_FLOAT_EQ(n.y, (92.0f + 100.0f) / 96);
    EXPECT_EQ(n.z, -2.0f);
    n = TrnSampleNormal(t.get(), 0, 64);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
}

TEST(TrnGeom, ErrorOfOneRaisedSample)
{
    TrnGeomTestTerrain t = TrnGeomTestMake();
    // Sample (1, 1) of chunk (0, 0) lies 96 units off the planes of box 85.
    t->mapMgr.heights.Cell(1, 1) = -196;
    uint8_t errors[TRN_SPLIT_BOXES];
    TrnComputeErrors(t.get(), 0, 0, errors);
    EXPECT_EQ(errors[85], 43);
    EXPECT_GT(errors[85], 40);
    EXPECT_EQ(errors[86], 0);
    EXPECT_EQ(errors[5], 5); // size 8: 4 x 96 / 81
    EXPECT_EQ(errors[1], 1); // size 16: 4 x 96 / 289
    EXPECT_EQ(errors[0], 0);

    uint16_t peaks[TRN_SPLIT_BOXES];
    float largest = 0, smallest = 0;
    t->mapMgr.heights.Cell(20, 31) = 50;
    TrnComputePeaks(t.get(), 0, 0, peaks, &largest, &smallest);
    const uint16_t raised = g_trnLod.vertexOrder[1 * 33 + 1];
    EXPECT_EQ(peaks[85], raised);
    EXPECT_EQ(peaks[0], raised);
    EXPECT_EQ(peaks[1], raised);
    // Equal heights: the first sample of the box.
    EXPECT_EQ(peaks[86], g_trnLod.vertexOrder[2]);
    EXPECT_EQ(largest, 50.0f);
    EXPECT_EQ(smallest, -196.0f);
}

TEST(TrnGeom, HiResVerticesAndIndices)
{
    TrnGeomTestTerrain t = TrnGeomTestMake();
    t->mapMgr.heights.Cell(33, 0) = -150;
    std::vector<TrnHiResVertex> v(TRN_HIRES_VERTICES);
    TrnBuildHiResVertices(t.get(), 1, 0, v.data());
    // Cell 0's top-right corner is sample (33, 0).
    EXPECT_EQ(v[1].pos[2], -150.0f);
    EXPECT_EQ(v[1].pos[0], t->worldRect.x0 + 3072 + 96);
    EXPECT_EQ(v[1].uv[0], 1.0f / 32);
    EXPECT_EQ(v[4095].uv[0], 1.0f);
    EXPECT_EQ(v[4095].uv[1], 1.0f);
    // Cell 0's top-left shares the normal of sample (32, 0).
    EXPECT_FLOAT_EQ(v[0].normal[0], (-150.0f + 100.0f) / 96);
    std::vector<uint16_t> idx(TRN_HIRES_INDICES);
    TrnMakeHiResIndices(idx.data());
    const uint16_t cell5[6] = {20, 21, 22, 22, 21, 23};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(idx[30 + i], cell5[i]);
    EXPECT_EQ(idx[6143], 4095);
}
