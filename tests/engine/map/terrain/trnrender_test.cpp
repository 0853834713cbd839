/*
 * Checks what a terrain hands to the renderer as the camera moves, as texture quality changes and
 * as chunks are finished or installed. The drawing tests share one path: TrnUpdate queues and runs
 * chunk work, a second TrnUpdate installs the last generation, and TrnCollectRenderModels then
 * lists the models of the window in m_activeRect. The last test drives CChunk::Install by hand,
 * without a terrain. The first compares handle counts to see that everything is released.
 */
#include "base/rtl/handle.h"
#include "engine/gr/grgeoint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The ground is 49152 units a side, 16 x 16 chunks of 3072. The caller owns the result and must
// pass it to TrnDestroy.
CTerrain* TrnRenderTestMake()
{
    CTerrain* t = TrnCreateBlank({0, -49152, 49152, 0}, 0);
    // The bounds are inclusive because there is one more sample than cells along each axis.
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) =
                -100 - 300 * std::sin(float(x) * 0.17f) * std::cos(float(y) * 0.11f);
    return t;
}

unsigned TrnRenderTestHandles()
{
    unsigned chunks = 0, records = 0;
    HandleGetCounts(&chunks, &records);
    return records;
}

const float s_trnRenderTarget[3] = {0, 0, 0};

} // namespace

TEST(TrnRender, InstalledChunksAreDrawnAndTheirModelsGoWithThem)
{
    MapVisSetAllVisible();
    const unsigned before = TrnRenderTestHandles();
    CTerrain* t = TrnRenderTestMake();
    TrnSetBudget(t, 2);
    // Chunk (2, 2): rows count downward from y = 0, so -2 * 3072 - 100 lies in row 2. The counts
    // in this test fit a window reaching 12 chunks to each side: columns 0 to 14 here make 15, and
    // columns 2 to 15 around chunk 14 make 14.
    float pos[3] = {2 * 3072 + 100, -2 * 3072 - 100, -2000};
    TArray<HGrModel> models;
    // Nothing is drawn before the first generation installs.
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(models.Count(), 0u);
    // At budget 2 the first update runs the work; the second is needed to install the last
    // generation.
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    const TrnRect& r = t->updateMgr.m_activeRect;
    const unsigned window = (r.x1 - r.x0) * (r.y1 - r.y0);
    ASSERT_EQ(window, 15u * 15u); // clamped at the terrain's corner
    EXPECT_EQ(models.Count(), window);
    // A model listed twice, or shared by two chunks, would make the set smaller than the window.
    std::set<HGrModel> distinct(models.Ptr(), models.Term());
    EXPECT_EQ(distinct.size(), size_t(window));
    // Each low-resolution chunk's geoset draws the chunk's index list; the
    // near ones bring their fixed high-resolution list.
    unsigned hires = 0;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            // Fatal on failure, because the handles are used below.
            ASSERT_TRUE(c && c->m_model && c->m_geoset && c->m_material);
            EXPECT_FALSE(c->m_pendingGeoset || c->m_pendingMaterial);
            CIGrGeoset* g = IGrGeosetFromHandle(c->m_geoset);
            if (c->FlagTest(CHUNK_FLAG_HIRES_MATERIAL)) {
                ++hires;
                EXPECT_EQ(IGrGeosetGetVertexCount(g), TRN_HIRES_VERTICES);
                EXPECT_EQ(IGrGeosetGetIndexCount(g), TRN_HIRES_INDICES);
            } else {
                EXPECT_EQ(IGrGeosetGetVertexCount(g), c->m_vertexSpan); // the vertices in use
                EXPECT_GT(c->m_indices.Count(), 0u);
                EXPECT_EQ(IGrGeosetGetIndexCount(g), c->m_indices.Count());
            }
        }
    // Without this the loop could pass without having checked one high-resolution geoset.
    EXPECT_GT(hires, 0u);

    // A camera jump releases the chunks left behind with their models.
    const unsigned filled = TrnRenderTestHandles();
    pos[0] = 14 * 3072 + 100;
    pos[1] = -14 * 3072 - 100;
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    // Emptied so that the next count holds the second window's models alone.
    models.SetCount(0);
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(models.Count(), 14u * 14u);
    // The new window holds 196 chunks against 225 before, so the count falls once the chunks left
    // behind are released.
    EXPECT_LT(TrnRenderTestHandles(), filled);
    TrnDestroy(t);
    // The count was first taken before the terrain existed, and the collected handles are not
    // closed here, so the terrain alone must account for every record it added.
    EXPECT_EQ(TrnRenderTestHandles(), before);
}

TEST(TrnRender, AppliedTextureQualityRebuildsTheWindowAtOnce)
{
    MapVisSetAllVisible();
    CTerrain* t = TrnRenderTestMake();
    TrnSetBudget(t, 2);
    const float pos[3] = {2 * 3072 + 100, -2 * 3072 - 100, -2000};
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    // Counts the window's chunks drawn with a high-resolution material. The rectangle is read
    // again on each call, and a missing chunk adds 0.
    auto hiresModels = [t] {
        unsigned n = 0;
        const TrnRect& r = t->updateMgr.m_activeRect;
        for (uint32_t y = r.y0; y < r.y1; ++y)
            for (uint32_t x = r.x0; x < r.x1; ++x) {
                CChunk* c = t->chunkMgr.GetChunk({x, y});
                n += c && c->m_model && c->FlagTest(CHUNK_FLAG_HIRES_MATERIAL);
            }
        return n;
    };
    // A positive count here gives the later zero its meaning.
    EXPECT_GT(hiresModels(), 0u);
    // Unchanged, nothing is queued.
    const uint32_t generation = t->updateMgr.m_generation;
    TrnApplyPrefs(t);
    EXPECT_EQ(t->updateMgr.m_generation, generation);
    EXPECT_EQ(t->taskMgr.Total(), 0u);
    // Set but not applied, the terrain keeps its quality; applied, the
    // terrain rebuilds the whole window before returning.
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(t->texMgr.texQuality, 2u);
    TrnApplyPrefs(t);
    EXPECT_EQ(t->texMgr.texQuality, 1u);
    // No TrnUpdate has run since the change, so the empty queue shows that TrnApplyPrefs did the
    // rebuilding itself.
    EXPECT_EQ(t->taskMgr.Total(), 0u);
    TrnUpdate(t, pos, s_trnRenderTarget, 1); // installs the last generation
    EXPECT_EQ(hiresModels(), 0u);
    TArray<HGrModel> models;
    TrnCollectRenderModels(t, MAP_VIS_NORMAL, &models);
    EXPECT_EQ(models.Count(), 15u * 15u);
    // TrnSetPref takes no terrain, so the setting outlives this one and must go back to 2 for the
    // tests that follow.
    TrnSetPref(TRN_PREF_TEX_QUALITY, 2);
    TrnApplyPrefs(t);
    TrnDestroy(t);
}

TEST(TrnRender, WaitChunkFinishesAChunkOfAPausedTerrain)
{
    CTerrain* t = TrnRenderTestMake();
    // With updates disabled TrnUpdate still queues tasks but runs none, so any progress below
    // comes from WaitChunk.
    TrnEnableUpdate(t, 0);
    const float pos[3] = {100, -100, -2000};
    TrnUpdate(t, pos, s_trnRenderTarget, 1);
    ASSERT_GT(t->taskMgr.Total(), 0u);
    CChunk* c = t->chunkMgr.GetChunk({0, 0});
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_EDGES_DIRTY));
    t->updateMgr.WaitChunk(t, c, 3);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_EDGES_DIRTY));
    // The wait works through the pause without lifting it.
    EXPECT_TRUE(t->updateMgr.m_flags & UPD_PAUSED);
    // A camera jump boosts the allowance: one wait then runs everything.
    t->updateMgr.m_boost = TRN_FLUSH_BUDGET;
    const float far[3] = {9 * 3072 + 100, -9 * 3072 - 100, -2000};
    TrnUpdate(t, far, s_trnRenderTarget, 0);
    // Set again so that the wait starts from the full allowance, whatever the update left of it.
    t->updateMgr.m_boost = TRN_FLUSH_BUDGET;
    CChunk* d = t->chunkMgr.GetChunk({9, 9});
    ASSERT_TRUE(d);
    t->updateMgr.WaitChunk(t, d, 3);
    EXPECT_EQ(t->taskMgr.Total(), 0u);
    // Destroying a terrain with queued work releases everything.
    const float edge[3] = {15 * 3072 + 100, -15 * 3072 - 100, -2000};
    // The terrain is still paused, so this update leaves its tasks in the queue for TrnDestroy to
    // deal with.
    TrnUpdate(t, edge, s_trnRenderTarget, 0);
    TrnDestroy(t);
}

TEST(TrnRender, ModelChangesResolutionOnlyWithBothGeosetAndMaterial)
{
    // Only vertex and index counts are compared, so zeroed vertices are enough.
    static TrnLowResVertex s_low[TRN_VERTICES] = {};
    static TrnHiResVertex s_high[TRN_HIRES_VERTICES] = {};
    static uint16_t s_highIndices[TRN_HIRES_INDICES];
    TrnMakeHiResIndices(s_highIndices);
    HGrMaterial material = GrBuildColorMaterialEx(TRN_FLAT_COLOR, 0, 0);
    // Made without indices: Install supplies them from the chunk's own list.
    auto low = [] { return GrGeosetCreate(TRN_VERTICES, TRN_FVF_LOWRES, s_low, 0, nullptr, 0); };
    auto high = [] {
        return GrGeosetCreate(TRN_HIRES_VERTICES, TRN_FVF_HIRES, s_high, TRN_HIRES_INDICES,
                              s_highIndices, 0);
    };
    // Closes its own geoset handle once the chunk has it, so the chunk must hold its own
    // reference. The material stays open because it is handed over twice. A null geoset leaves the
    // pending one alone.
    auto pend = [material](CChunk& c, HGrGeoset g, bool withMaterial) {
        if (g) {
            c.SetPendingGeoset(g);
            HandleClose(g);
        }
        if (withMaterial)
            c.SetPendingMaterial(material);
    };
    CChunk c;
    // CHUNK_FLAG_HIRES is the resolution wanted; CHUNK_FLAG_HIRES_MATERIAL tells what the
    // installed model uses, and Install brings the second in line with the first only when it
    // swaps the model.
    c.FlagSet(CHUNK_FLAG_HIRES);
    pend(c, high(), true);
    c.Install();
    ASSERT_TRUE(c.m_model);
    EXPECT_TRUE(c.FlagTest(CHUNK_FLAG_HIRES_MATERIAL));
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(c.m_geoset)), TRN_HIRES_INDICES);

    // The chunk falls back to low resolution: its geoset and index list
    // arrive first and wait; the high-resolution model stays drawn.
    c.FlagClear(CHUNK_FLAG_HIRES);
    pend(c, low(), false);
    c.m_pendingIndices.Push(0);
    c.m_pendingIndices.Push(1);
    c.m_pendingIndices.Push(33);
    // One more than the highest index in use, 33.
    c.m_vertexSpan = 34;
    HGrModel drawn = c.m_model;
    c.Install();
    EXPECT_EQ(c.m_model, drawn);
    EXPECT_TRUE(c.m_pendingGeoset);
    // The list has moved to m_indices although its geoset still waits, so the later Install finds
    // it there.
    EXPECT_EQ(c.m_indices.Count(), 3u);
    // With its material the low-resolution model replaces it, drawing the
    // kept index list.
    pend(c, nullptr, true);
    c.Install();
    EXPECT_FALSE(c.m_pendingGeoset || c.m_pendingMaterial);
    EXPECT_FALSE(c.FlagTest(CHUNK_FLAG_HIRES_MATERIAL));
    CIGrGeoset* g = IGrGeosetFromHandle(c.m_geoset);
    EXPECT_EQ(IGrGeosetGetIndexCount(g), 3u);
    // The geoset was created with TRN_VERTICES vertices; Install cuts the count to m_vertexSpan.
    EXPECT_EQ(IGrGeosetGetVertexCount(g), 34u);
    // A new list alone goes into the drawn geoset.
    drawn = c.m_model;
    // Two triangles, (0, 33, 34) and (0, 1, 34). Their highest index is 34, hence the span of 35.
    for (uint16_t i :
         {uint16_t(0), uint16_t(33), uint16_t(34), uint16_t(0), uint16_t(1), uint16_t(34)})
        c.m_pendingIndices.Push(i);
    c.m_vertexSpan = 35;
    c.Install();
    EXPECT_EQ(c.m_model, drawn);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(c.m_geoset)), 6u);
    // No terrain owns this chunk, so its handles are closed by hand, followed by the test's own
    // material handle.
    HandleClose(c.m_model);
    HandleClose(c.m_geoset);
    HandleClose(c.m_material);
    HandleClose(material);
}
