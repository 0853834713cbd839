/*
 * Runs whole terrains through camera moves and checks how much work an update does and what mesh
 * it leaves. The helpers read the chunks in m_activeRect: one counts the installed ones, one looks
 * for vertices lying inside another triangle's edge, and one flattens the window into numbers so
 * that two terrains can be compared. Most tests call TrnUpdate, while the cost test queues with
 * TrnUpdateCamera and hands out exact allowances through RunAllowance. Texture quality is a
 * setting shared between terrains, so tests that lower it to 1 put it back to 2.
 */
#include "engine/map/terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Lets a terrain be destroyed even when a failed ASSERT leaves the test early.
struct TrnRunTestDeleter
{
    void operator()(CTerrain* t) const { TrnDestroy(t); }
};
using TrnRunTestTerrain = std::unique_ptr<CTerrain, TrnRunTestDeleter>;

// 16 x 16 chunks of rolling ground.
TrnRunTestTerrain TrnRunTestMake()
{
    TrnRunTestTerrain t(TrnCreateBlank({0, -49152, 49152, 0}, 0));
    for (unsigned y = 0; y <= t->dims.y; ++y)
        for (unsigned x = 0; x <= t->dims.x; ++x)
            t->mapMgr.heights.Cell(x, y) =
                -100 - 400 * std::sin(float(x) * 0.21f) * std::cos(float(y) * 0.13f);
    return t;
}

const float s_trnRunTarget[3] = {0, 0, 0};

unsigned TrnRunTestInstalled(CTerrain* t)
{
    unsigned n = 0;
    const TrnRect& r = t->updateMgr.m_activeRect;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            n += c && c->m_installed;
        }
    return n;
}

// T-junctions among the installed low-resolution chunks of the window.
unsigned TrnRunTestJunctions(CTerrain* t)
{
    // Samples in a row, one more than the cells: 16 chunks of 32 cells give 513.
    const int stride = int(t->dims.x + 1);
    std::vector<bool> vertices(size_t(stride) * (t->dims.y + 1));
    std::vector<int> tris;
    const TrnRect& r = t->updateMgr.m_activeRect;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            // High-resolution chunks are left out, so borders with them go unchecked. The callers
            // set texture quality 1 first, at which no chunk is high-resolution.
            if (!c || c->FlagTest(CHUNK_FLAG_HIRES))
                continue;
            for (unsigned i = 0; i < c->m_indices.Count(); ++i) {
                const uint8_t* p = g_trnLod.vertexPos[c->m_indices[i]];
                // Positions are map-wide, so a border sample is the same entry from either side:
                // offset 32 in chunk 0 and offset 0 in chunk 1 both give column 32.
                int gx = int(32 * x + p[0]), gy = int(32 * y + p[1]);
                vertices[size_t(gy * stride + gx)] = true;
                tris.push_back(gx);
                tris.push_back(gy);
            }
        }
    unsigned junctions = 0;
    // Each triangle takes six numbers, three x, y pairs. This pass must wait until every vertex is
    // marked, because a neighbour visited later may put a vertex on an earlier chunk's edge.
    for (size_t i = 0; i + 5 < tris.size(); i += 6)
        for (unsigned e = 0; e < 3; ++e) {
            int ax = tris[i + 2 * e], ay = tris[i + 2 * e + 1];
            int bx = tris[i + 2 * ((e + 1) % 3)], by = tris[i + 2 * ((e + 1) % 3) + 1];
            // Visits the samples strictly between the two ends. An edge from (0, 0) to (4, 4) has
            // 4 steps and tests (1, 1), (2, 2) and (3, 3). The steps land exactly on samples when
            // the edge is horizontal, vertical or at 45 degrees.
            int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
            for (int s = 1; s < steps; ++s)
                junctions += vertices[size_t((ay + (by - ay) * s / steps) * stride + ax +
                                             (bx - ax) * s / steps)];
        }
    return junctions;
}

} // namespace

TEST(TrnRun, BudgetTwoFillsTheWindowInOneUpdate)
{
    TrnRunTestTerrain t = TrnRunTestMake();
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    TrnApplyPrefs(t.get());
    TrnSetBudget(t.get(), 2);
    // In chunk (8, 8) the window covers the whole map, 16 x 16 = 256 chunks.
    float pos[3] = {8 * 3072 + 100, -8 * 3072 - 100, -2000};
    TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
    EXPECT_EQ(t->taskMgr.Total(), 0u);
    // The last generation installs on the next update.
    TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
    EXPECT_EQ(TrnRunTestInstalled(t.get()), 256u);
    EXPECT_EQ(TrnRunTestJunctions(t.get()), 0u);
    // Moving the camera refines and coarsens without cracks.
    for (int step = 0; step < 12; ++step) {
        // x starts at 24676 and passes the map's right edge at 49152 on the tenth move, so the
        // last three positions are beside the terrain.
        pos[0] += 2500;
        pos[1] -= 1300;
        TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
        TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
        ASSERT_EQ(TrnRunTestJunctions(t.get()), 0u) << step;
    }
    TrnSetPref(TRN_PREF_TEX_QUALITY, 2);
}

// The installed chunks of the window: coordinates, band, resolution and
// triangle indices.
std::vector<uint32_t> TrnRunTestWindow(CTerrain* t)
{
    std::vector<uint32_t> out;
    const TrnRect& r = t->updateMgr.m_activeRect;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            CChunk* c = t->chunkMgr.GetChunk({x, y});
            // Chunks not installed are left out, but since coordinates are written a gap still
            // shows when two windows are compared.
            if (!c || !c->m_installed)
                continue;
            // The index count goes before the indices and marks where the next chunk starts, so
            // equal lists mean equal chunks.
            out.insert(out.end(), {x, y, c->m_band, c->FlagTest(CHUNK_FLAG_HIRES) ? 1u : 0u,
                                   c->m_indices.Count()});
            for (unsigned i = 0; i < c->m_indices.Count(); ++i)
                out.push_back(c->m_indices[i]);
        }
    return out;
}

// After the jump onto the map a frame does at most its share of the work at
// the game camera's budgets and at the terrain's own default (3): the window
// fills over several frames, the jump's boost lasting until it is full, and
// ends as budget 2's one update leaves it.
TEST(TrnRun, JumpFillsOverSeveralFramesToTheSameWindow)
{
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    const float pos[3] = {8 * 3072 + 100, -8 * 3072 - 100, -2000};
    // The reference: filled by budget 2, then compared with each slower terrain.
    TrnRunTestTerrain whole = TrnRunTestMake();
    TrnApplyPrefs(whole.get());
    TrnSetBudget(whole.get(), 2);
    TrnUpdate(whole.get(), pos, s_trnRunTarget, 1);
    TrnUpdate(whole.get(), pos, s_trnRunTarget, 1);
    const std::vector<uint32_t> expected = TrnRunTestWindow(whole.get());
    ASSERT_EQ(TrnRunTestInstalled(whole.get()), 256u);
    for (uint32_t budget : {0u, 1u, 3u}) {
        TrnRunTestTerrain t = TrnRunTestMake();
        TrnApplyPrefs(t.get());
        // Budget 3 is not set here; that round runs on the terrain's default.
        if (budget < TRN_BUDGETS)
            TrnSetBudget(t.get(), budget);
        unsigned frames = 0;
        do {
            TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
            // An empty queue is not the end, since finished chunks may still wait in the install
            // list. The cap of 1000 keeps a stalled terrain from looping forever, and the limit of
            // 100 below then fails.
            ++frames;
        } while ((t->taskMgr.Total() || t->updateMgr.m_installList.Count()) && frames < 1000);
        // Budget 2 needs two updates, so more than two shows that the work was spread out.
        EXPECT_GT(frames, 2u) << budget;
        EXPECT_LT(frames, 100u) << budget;
        EXPECT_EQ(TrnRunTestWindow(t.get()), expected) << budget;
        EXPECT_EQ(TrnRunTestJunctions(t.get()), 0u) << budget;
    }
    TrnSetPref(TRN_PREF_TEX_QUALITY, 2);
}

TEST(TrnRun, PausedTerrainQueuesButRunsNothing)
{
    TrnRunTestTerrain t = TrnRunTestMake();
    TrnEnableUpdate(t.get(), 0);
    const float pos[3] = {100, -100, 0};
    TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
    unsigned queued = t->taskMgr.Total();
    EXPECT_GT(queued, 0u);
    TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
    // The camera has not moved, so the second update neither runs tasks nor queues them again.
    EXPECT_EQ(t->taskMgr.Total(), queued);
    TrnEnableUpdate(t.get(), 1);
    TrnUpdate(t.get(), pos, s_trnRunTarget, 1);
    EXPECT_LT(t->taskMgr.Total(), queued);
}

TEST(TrnRun, StepThatCannotAffordItsCostEndsTheFrame)
{
    TrnRunTestTerrain t = TrnRunTestMake();
    const float pos[3] = {100, -100, 0};
    // Queues the work without running any, which leaves all spending to the calls below.
    TrnUpdateCamera(t.get(), pos, s_trnRunTarget, 1);
    unsigned queued = t->taskMgr.Total();
    CUpdateMgr& u = t->updateMgr;
    // One unit short of the first step's 95.
    u.RunAllowance(t.get(), 94);
    EXPECT_EQ(t->taskMgr.Total(), queued);
    EXPECT_EQ(t->taskMgr.Head(ITerrain::TASK_BUILD)->phase, 0u);
    // 95 units: one Build step, its first phase.
    u.RunAllowance(t.get(), 95);
    EXPECT_EQ(t->taskMgr.Head(ITerrain::TASK_BUILD)->phase, 1u);
    EXPECT_TRUE(t->chunkMgr.GetChunk(t->taskMgr.Head(ITerrain::TASK_BUILD)->coord)
                    ->FlagTest(CHUNK_FLAG_VERTICES_PENDING));
    // The camera's own chunk is high-resolution at texture quality 2; its
    // second phase computes the fields too: 1070 units.
    EXPECT_TRUE(t->chunkMgr.GetChunk({0, 0})->FlagTest(CHUNK_FLAG_HIRES));
    // One unit short again. The 94 units unused earlier would cover the gap if they carried over,
    // so this also shows that each call starts afresh.
    u.RunAllowance(t.get(), 1069);
    EXPECT_EQ(t->taskMgr.Total(), queued);
    u.RunAllowance(t.get(), 1070);
    // The second phase completes the Build, which leaves the queue.
    EXPECT_EQ(t->taskMgr.Total(), queued - 1);
}

TEST(TrnRun, RandomHeightFieldsAndCamerasGiveNoTJunctions)
{
    // Rough random ground on 8 x 8 chunks; the camera jumps about and
    // drifts, and every update starts from what the last one left.
    std::mt19937 rng(3939);
    // The map is 24576 units wide, so positions reach 2000 beyond its edges. The generator's fixed
    // seed makes each run repeat the same fields and cameras.
    std::uniform_real_distribution<float> pos(-2000, 26576), noise(-1, 1);
    TrnSetPref(TRN_PREF_TEX_QUALITY, 1);
    for (unsigned field = 0; field < 3; ++field) {
        TrnRunTestTerrain t(TrnCreateBlank({0, -24576, 24576, 0}, 0));
        TrnApplyPrefs(t.get());
        // 50, 450 and 850 for the three fields.
        const float roughness = 50.0f + 400.0f * float(field);
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x)
                t->mapMgr.heights.Cell(x, y) =
                    -100 - 800 * std::sin(float(x) * 0.05f) + roughness * noise(rng);
        TrnSetBudget(t.get(), 2);
        float camera[3] = {pos(rng), -pos(rng), -1500};
        for (unsigned round = 0; round < 12; ++round) {
            // Rounds 0, 3, 6 and 9 jump; the others drift from the last position.
            if (round % 3 == 0) {
                camera[0] = pos(rng);
                camera[1] = -pos(rng);
            } else {
                camera[0] += 700;
                camera[1] -= 400;
            }
            // Maps the random range onto z from -200 (at -2000) to -7344 (at 26576).
            camera[2] = -200 - (pos(rng) + 2000) / 4;
            TrnUpdate(t.get(), camera, s_trnRunTarget, 1);
            TrnUpdate(t.get(), camera, s_trnRunTarget, 1);
            ASSERT_EQ(TrnRunTestJunctions(t.get()), 0u) << field << " " << round;
        }
    }
    TrnSetPref(TRN_PREF_TEX_QUALITY, 2);
}
