#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

struct TrnUpdTestDeleter
{
    void operator()(CTerrain* t) const { TrnDestroy(t); }
};
using TrnUpdTestTerrain = std::unique_ptr<CTerrain, TrnUpdTestDeleter>;

// 32 x 32 chunks; world x from 0, y from 0 down to -98304.
TrnUpdTestTerrain TrnUpdTestMake()
{
    return TrnUpdTestTerrain(TrnCreateBlank({0, -98304, 98304, 0}, 0));
}

// The world centre of chunk (cx, cy).
void TrnUpdTestCentre(unsigned cx, unsigned cy, float out[3])
{
    out[0] = 3072.0f * float(cx) + 1536;
    out[1] = -3072.0f * float(cy) - 1536;
    out[2] = -100;
}

unsigned TrnUpdTestChunkCount(CTerrain* t)
{
    unsigned n = 0;
    for (unsigned i = 0; i < t->chunkMgr.m_chunks.Count(); ++i)
        n += t->chunkMgr.m_chunks[i] != nullptr;
    return n;
}

const float s_trnUpdTarget[3] = {0, 0, 0};

} // namespace

TEST(TrnUpdate, WindowRadius)
{
    const struct
    {
        float viewDistance;
        uint32_t multiplier;
        uint32_t width;
    } cases[] = {{21 * 3072, 1, 25}, {21 * 3072, 2, 25}, {5 * 3072, 2, 21}, {5 * 3072, 1, 11}};
    for (const auto& c : cases) {
        TrnUpdTestTerrain t = TrnUpdTestMake();
        ASSERT_EQ(t->m_gridDims.x, 32u);
        t->updateMgr.SetViewRange(c.viewDistance);
        TrnSetRangeMultiplier(c.multiplier);
        float pos[3];
        TrnUpdTestCentre(16, 16, pos);
        TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
        const TrnRect& r = t->updateMgr.m_activeRect;
        EXPECT_EQ(r.x1 - r.x0, c.width) << c.viewDistance << " x" << c.multiplier;
        EXPECT_EQ(r.y1 - r.y0, c.width);
        EXPECT_EQ(r.x0, 16 - (c.width - 1) / 2);
        // Every chunk of the window has a Build, a Predecimate and a Texture
        // task, and one Decimate task follows them.
        EXPECT_EQ(TrnUpdTestChunkCount(t.get()), c.width * c.width);
        EXPECT_EQ(t->taskMgr.Total(), 3 * c.width * c.width + 1);
        EXPECT_EQ(t->taskMgr.QueueCount(TASK_DECIMATE), 1u);
    }
    TrnSetRangeMultiplier(0);
}

TEST(TrnUpdate, WindowFollowsTheCameraAndRecyclesChunks)
{
    TrnUpdTestTerrain t = TrnUpdTestMake();
    float pos[3];
    TrnUpdTestCentre(16, 16, pos);
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
    uint32_t generation = t->updateMgr.m_generation;
    TrnUpdTestCentre(17, 16, pos);
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
    const TrnRect& r = t->updateMgr.m_activeRect;
    EXPECT_EQ(r.x0, 5u);
    EXPECT_EQ(r.x1, 30u);
    EXPECT_EQ(TrnUpdTestChunkCount(t.get()), 625u);
    // The released column's objects serve the new column.
    EXPECT_EQ(t->chunkMgr.FreeCount(), 0u);
    EXPECT_EQ(t->chunkMgr.GetChunk({4, 10}), nullptr);
    CChunk* fresh = t->chunkMgr.GetChunk({29, 10});
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->FlagTest(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_EDGES_DIRTY));
    EXPECT_FALSE(fresh->FlagTest(CHUNK_FLAG_DESTROYED));
    // The released chunks' tasks are gone; the new column's are queued in
    // the new generation.
    EXPECT_EQ(t->taskMgr.Total(), 3u * 625 + 2);
    EXPECT_GT(t->updateMgr.m_generation, generation);
    EXPECT_TRUE(t->updateMgr.m_flags & UPD_REFRESH);

    // A camera outside the terrain: an empty window, every chunk released.
    const float outside[3] = {-90000, 90000, 0};
    TrnUpdateCamera(t.get(), outside, s_trnUpdTarget, 1);
    EXPECT_EQ(r.x1 - r.x0, 0u);
    EXPECT_EQ(TrnUpdTestChunkCount(t.get()), 0u);
    // Only the Decimate tasks, which belong to no chunk, stay queued.
    EXPECT_EQ(t->taskMgr.Total(), 2u);
    EXPECT_EQ(t->taskMgr.QueueCount(TASK_DECIMATE), 2u);
    EXPECT_FALSE(t->updateMgr.m_flags & UPD_NEAR_PENDING);
    // Beyond the corner by less than a window's radius: a clamped window.
    const float corner[3] = {-3 * 3072, 3 * 3072, 0};
    TrnUpdateCamera(t.get(), corner, s_trnUpdTarget, 1);
    EXPECT_EQ(r.x0, 0u);
    EXPECT_EQ(r.x1, 10u);
    EXPECT_EQ(r.y1, 10u);
}

TEST(TrnUpdate, BoostAndBudgets)
{
    TrnUpdTestTerrain t = TrnUpdTestMake();
    CUpdateMgr& u = t->updateMgr;
    // Before any budget: 3,000 units a frame.
    EXPECT_EQ(u.TakeAllowance(0), 3000);
    float pos[3];
    TrnUpdTestCentre(16, 16, pos);
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
    // The jump from the initial position: 5,000,000 units, this frame only.
    EXPECT_EQ(u.TakeAllowance(0), 5000000);
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
    EXPECT_EQ(u.TakeAllowance(0), 3000);
    // A frame without work keeps the larger boost for the next one.
    pos[0] += 2000;
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 0);
    TrnUpdateCamera(t.get(), pos, s_trnUpdTarget, 1);
    EXPECT_EQ(u.TakeAllowance(0), 5000000);

    TrnSetBudget(t.get(), 1);
    EXPECT_EQ(u.TakeAllowance(0), 5000000);
    // Budget 2: the largest count, never a wrapped one.
    TrnSetBudget(t.get(), 2);
    EXPECT_EQ(u.TakeAllowance(0), INT32_MAX);
    EXPECT_EQ(u.TakeAllowance(5000), 5000000);
    TrnSetBudget(t.get(), 0);
    EXPECT_EQ(u.TakeAllowance(0), 3000000);

    EXPECT_TRUE(TrnEnableUpdate(t.get(), 0) & UPD_PAUSED);
    EXPECT_FALSE(TrnEnableUpdate(t.get(), 1) & UPD_PAUSED);
}

TEST(TrnUpdate, Preferences)
{
    uint32_t quality = TrnGetPref(TRN_PREF_TEX_QUALITY);
    TrnSetPref(TRN_PREF_TEX_QUALITY, 4);
    EXPECT_EQ(TrnGetPref(TRN_PREF_TEX_QUALITY), 4u);
    TrnSetPref(7, 1); // other kinds do nothing
    TrnSetPref(TRN_PREF_TEX_QUALITY, quality);
    EXPECT_EQ(TrnGetPref(TRN_PREF_REFLECTIONS), 1u);
}

TEST(TrnUpdateDeathTest, BadControls)
{
    TrnUpdTestTerrain t = TrnUpdTestMake();
    EXPECT_DEATH(TrnSetBudget(t.get(), 3), "budget < MAP_TERRAIN_BUDGETS");
    EXPECT_DEATH(TrnGetPref(0), "Invalid pref");
}

TEST(TrnChunk, ClassifyBands)
{
    CTrnChainBuffer buffer;
    CChunk chunk;
    chunk.Reset(&buffer);
    chunk.SetCoord({0, 0}, 0, 0); // spans x 0..3072, y -3072..0
    const struct
    {
        float x;
        unsigned quality;
        uint32_t band;
    } cases[] = {{1000, 1, 0},
                 {3072 + 1535, 1, 0},
                 {3072 + 1536.7f, 1, 1},
                 {-1536.7f, 1, 1},
                 {3072 + 3071.69f, 2, 0},
                 {3072 + 3072.7f, 2, 1},
                 {3072 + 6144.7f, 2, 2},
                 {90000, 2, 3}};
    for (const auto& c : cases) {
        const float cam[3] = {c.x, -1000, 0};
        chunk.Classify(cam, c.quality, 1.0f);
        EXPECT_EQ(chunk.m_band, c.band) << c.x << " q" << c.quality;
    }
    // At quality 2, entering band 0 asks for new geometry once.
    const float near[3] = {10, -10, 0};
    const float far[3] = {20000, -10, 0};
    EXPECT_EQ(chunk.Classify(near, 2, 1.0f), TRN_CLASSIFY_GEOMETRY);
    EXPECT_TRUE(chunk.FlagTest(CHUNK_FLAG_NEEDS_HIRES | CHUNK_FLAG_HIRES | CHUNK_FLAG_NEAREST));
    EXPECT_EQ(chunk.Classify(near, 2, 1.0f), 0u);
    EXPECT_EQ(chunk.Classify(far, 2, 1.0f), TRN_CLASSIFY_GEOMETRY);
    EXPECT_FALSE(chunk.FlagTest(CHUNK_FLAG_NEAREST | CHUNK_FLAG_HIRES));
    EXPECT_EQ(chunk.Classify(far, 2, 1.0f), 0u);
    // The detail factor scales the distance.
    const float mid[3] = {3072 + 2000, -10, 0};
    chunk.Classify(mid, 1, 1.0f);
    EXPECT_EQ(chunk.m_band, 1u);
    chunk.Classify(mid, 1, 0.1f);
    EXPECT_EQ(chunk.m_band, 0u);
    chunk.ReleaseResources();
    delete[] reinterpret_cast<uint8_t*>(chunk.m_peakField);
}

TEST(TrnChunk, PredecimateQueuesChangedChunksAndEdges)
{
    CChunkMgr mgr;
    mgr.Init({3, 3});
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            CChunk* c = mgr.GetOrCreate({x, y});
            c->SetCoord({x, y}, 0, 0);
            c->SetCorners(-100, -100, -100, -100);
            c->FlagSet(CHUNK_FLAG_BUILT);
        }
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            TrnLinkNeighbours(&mgr, {x, y});
    CChunk* middle = mgr.GetChunk({1, 1});
    EXPECT_EQ(middle->m_neighbours[TRN_SIDE_LEFT], mgr.GetChunk({0, 1}));
    EXPECT_EQ(mgr.GetChunk({0, 0})->m_neighbours[TRN_SIDE_LEFT], nullptr);
    EXPECT_EQ(mgr.GetChunk({1, 0})->m_neighbours[TRN_SIDE_DOWN], middle);

    // A fresh chunk counts all its edges as changed: its neighbours are
    // queued; new vertices queue the chunk itself.
    TArray<TrnCoord> list;
    const float camera[3] = {4000, -4000, -100};
    middle->Predecimate(camera, &list);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(middle->m_boxMapInEffect, &middle->m_boxMaps[0]);
    middle->FlagSet(CHUNK_FLAG_REBUILT);
    middle->Predecimate(camera, &list);
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(middle->m_boxMapInEffect, &middle->m_boxMaps[1]);
    // Once triangulated, the same camera changes nothing.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            mgr.GetChunk({x, y})->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION |
                                            CHUNK_FLAG_EDGES_DIRTY);
    list.Clear();
    middle->Predecimate(camera, &list);
    EXPECT_EQ(list.Count(), 0u);
    // A nearest chunk takes every box once.
    middle->FlagSet(CHUNK_FLAG_NEAREST);
    middle->Predecimate(camera, &list);
    EXPECT_EQ(middle->m_boxMaps[0].m_leafCount, 1024u);
    EXPECT_EQ(list.Count(), 5u);
}
