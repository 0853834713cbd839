#include "base/rtl/handle.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"

#include <gtest/gtest.h>

namespace {

unsigned TrnDebugTestHandles()
{
    unsigned chunks = 0, records = 0;
    HandleGetCounts(&chunks, &records);
    return records;
}

const float s_trnDebugTarget[3] = {0, 0, 0};

} // namespace

TEST(TrnDebugModel, FencesFollowTheSwitchAndTheChunkEdges)
{
    MapVisSetAllVisible();
    const unsigned before = TrnDebugTestHandles();
    CTerrain* t = TrnCreateBlank({0, -49152, 49152, 0}, 0);
    t->mapMgr.heights.Cell(32, 32) = -300;
    TrnSetBudget(t, 2);
    const float pos[3] = {2 * 3072 + 100, -2 * 3072 - 100, -2000};
    TrnUpdate(t, pos, s_trnDebugTarget, 1);
    TrnUpdate(t, pos, s_trnDebugTarget, 1);
    TArray<HGrModel> models;
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    const unsigned plain = models.Count();
    ASSERT_EQ(plain, 15u * 15u);

    // Switched on: every drawn chunk brings its fence model.
    t->mapMgr.debugGeometry = 1;
    models.SetCount(0);
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(models.Count(), 2 * plain);
    // A chunk inside: one fence along its top and left edges, 64 segments of
    // six points; chunk (1, 1) next to the border also gets its middle row
    // and column.
    const struct
    {
        uint32_t x, y;
        size_t submodels;
    } cases[] = {{5, 5, 1}, {1, 1, 3}, {1, 5, 2}, {0, 1, 1}};
    for (const auto& c : cases) {
        CChunk* chunk = t->chunkMgr.GetChunk({c.x, c.y});
        ASSERT_TRUE(chunk && chunk->m_debugModel);
        CIGrModel* m = IGrModelFromHandle(chunk->m_debugModel);
        ASSERT_EQ(m->m_submodel.size(), c.submodels) << c.x << "," << c.y;
        EXPECT_EQ(IGrGeosetGetVertexCount(m->m_submodel[0].geoset), 64u * 6);
        EXPECT_EQ(IGrGeosetGetIndexCount(m->m_submodel[0].geoset), 64u * 12);
        for (size_t s = 1; s < c.submodels; ++s)
            EXPECT_EQ(IGrGeosetGetVertexCount(m->m_submodel[s].geoset), 32u * 6);
    }
    // Chunk (1, 1)'s edge fences run from its corner sample (height -300)
    // to 3072 units along x and y, 12 units to either side and 50 above.
    GrBounds b;
    IGrGeosetComputeGroupBounds(
        IGrModelFromHandle(t->chunkMgr.GetChunk({1, 1})->m_debugModel)->m_submodel[0].geoset, &b);
    EXPECT_FLOAT_EQ(b.m_center.x - b.m_boxExtent.x, 3072 - 12);
    EXPECT_FLOAT_EQ(b.m_center.x + b.m_boxExtent.x, 6144);
    EXPECT_FLOAT_EQ(b.m_center.y + b.m_boxExtent.y, -3072 + 12);
    EXPECT_FLOAT_EQ(b.m_center.z - b.m_boxExtent.z, -350);
    EXPECT_FLOAT_EQ(b.m_center.z + b.m_boxExtent.z, -100);
    // The same models next frame; switched off they go.
    HGrModel kept = t->chunkMgr.GetChunk({5, 5})->m_debugModel;
    models.SetCount(0);
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(t->chunkMgr.GetChunk({5, 5})->m_debugModel, kept);
    t->mapMgr.debugGeometry = 0;
    models.SetCount(0);
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(models.Count(), plain);
    EXPECT_EQ(t->chunkMgr.GetChunk({5, 5})->m_debugModel, nullptr);
    t->mapMgr.debugGeometry = 1;
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    TrnDestroy(t);
    EXPECT_EQ(TrnDebugTestHandles(), before);
}
