#include "engine/map/terrain/trnchunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A grid of built chunks with their level-of-detail state, driven through
// the same steps as the Decimate task: triangulation with incoming notices,
// stitching, index lists.
struct TrnTriTestGrid
{
    TrnDims dims;
    CChunkMgr mgr;
    TArray<TrnCoord> triangulate, model;
    TArray<TrnNotice> notices;
    unsigned stitched = 0;

    TrnTriTestGrid(unsigned w, unsigned h) : dims{w, h}
    {
        mgr.Init(dims);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                CChunk* c = mgr.GetOrCreate({x, y});
                c->SetCoord({x, y}, 0, 0);
                c->SetCorners(-100, -100, -100, -100);
                // As the Build task leaves it: new vertices.
                c->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_REBUILT);
                std::memset(c->m_errorField, 0, TRN_SPLIT_BOXES);
            }
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                TrnLinkNeighbours(&mgr, {x, y});
    }
    CChunk* At(unsigned x, unsigned y) { return mgr.GetChunk({x, y}); }
    void Model(CChunk* c)
    {
        if (!c->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
            c->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
            model.Push(c->m_coord);
        }
    }
    void Predecimate(const float camera[3])
    {
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x)
                At(x, y)->Predecimate(camera, &triangulate);
    }
    // Phase 0 only: triangulation and notices.
    void Triangulate()
    {
        for (unsigned i = 0; i < triangulate.Count(); ++i) {
            CChunk* c = mgr.GetChunk(triangulate[i]);
            c->Triangulate(dims, &triangulate, &notices);
            c->PostIncomingNotices(&notices);
            Model(c);
        }
        triangulate.Truncate(0);
    }
    void Decimate()
    {
        Triangulate();
        for (unsigned i = 0; i < notices.Count(); ++i) {
            const TrnNotice n = notices[i];
            CChunk* c = At(n.x, n.y);
            CChunk* other = c->m_neighbours[n.direction];
            ASSERT_NE(other, nullptr);
            c->SendSplits(other, n.direction, dims, &notices);
            Model(other);
            ++stitched;
        }
        notices.Truncate(0);
        for (unsigned i = 0; i < model.Count(); ++i)
            mgr.GetChunk(model[i])->BuildIndexBuffer();
        model.Truncate(0);
    }
    // Triangles in global sample coordinates (x, y pairs).
    std::vector<std::array<std::pair<int, int>, 3>> Triangles()
    {
        std::vector<std::array<std::pair<int, int>, 3>> out;
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                const TArray<uint16_t>& idx = At(x, y)->m_pendingIndices;
                for (unsigned i = 0; i + 2 < idx.Count(); i += 3) {
                    std::array<std::pair<int, int>, 3> t;
                    for (unsigned k = 0; k < 3; ++k) {
                        const uint8_t* p = g_trnLod.vertexPos[idx[i + k]];
                        t[k] = {int(32 * x + p[0]), int(32 * y + p[1])};
                    }
                    out.push_back(t);
                }
            }
        return out;
    }
};

// Checks that the triangles tile the grid exactly and counts the vertices
// lying inside another triangle's edge (T-junctions), within chunks and
// across their edges.
unsigned TrnTriTestConformity(TrnTriTestGrid& g)
{
    auto tris = g.Triangles();
    const int stride = int(32 * g.dims.x + 1);
    std::vector<bool> vertices(size_t(stride) * (32 * g.dims.y + 1));
    long long area2 = 0;
    for (const auto& t : tris) {
        for (const auto& v : t)
            vertices[size_t(v.second * stride + v.first)] = true;
        long long cross = (long long)(t[1].first - t[0].first) * (t[2].second - t[0].second) -
                          (long long)(t[2].first - t[0].first) * (t[1].second - t[0].second);
        area2 += cross < 0 ? -cross : cross;
    }
    EXPECT_EQ(area2, 2LL * 1024 * g.dims.x * g.dims.y);
    unsigned junctions = 0;
    for (const auto& t : tris)
        for (unsigned e = 0; e < 3; ++e) {
            auto a = t[e], b = t[(e + 1) % 3];
            int dx = b.first - a.first, dy = b.second - a.second;
            int steps = std::max(std::abs(dx), std::abs(dy));
            for (int s = 1; s < steps; ++s)
                if (vertices[size_t((a.second + dy * s / steps) * stride + a.first +
                                    dx * s / steps)])
                    ++junctions;
        }
    return junctions;
}

std::set<int> TrnTriTestColumn(TrnTriTestGrid& g, int column)
{
    std::set<int> rows;
    for (const auto& t : g.Triangles())
        for (const auto& v : t)
            if (v.first == column)
                rows.insert(v.second);
    return rows;
}

} // namespace

TEST(TrnTriangulate, BoxPathAndBaseNeighbours)
{
    const uint32_t rows[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
    for (unsigned b = 0; b < 5; ++b)
        for (unsigned k = 0; k < 2; ++k)
            EXPECT_EQ(g_trnLod.boxPath[b][k], rows[b][k]) << b;
    for (unsigned b = 0; b < TRN_BOXES; ++b) {
        std::set<unsigned> corners;
        for (unsigned k = 0; k < 2; ++k) {
            unsigned n = g_trnLod.boxPath[b][k];
            EXPECT_EQ(g_trnLod.nodeBoxSize[n], g_trnLod.boxSize[b]) << b;
            EXPECT_EQ(g_trnLod.nodeBoxOrigin[n][0], g_trnLod.boxOrigin[b][0]) << b;
            EXPECT_EQ(g_trnLod.nodeBoxOrigin[n][1], g_trnLod.boxOrigin[b][1]) << b;
            for (unsigned v = 0; v < 3; ++v)
                corners.insert(g_trnLod.triVerts[n][v]);
        }
        EXPECT_EQ(corners.size(), 4u) << b;
    }
}

TEST(TrnTriangulate, FlatFarChunkIsTwoTriangles)
{
    TrnTriTestGrid g(1, 1);
    const float far[3] = {200000, 0, -100};
    g.Predecimate(far);
    g.Decimate();
    CChunk* c = g.At(0, 0);
    EXPECT_EQ(c->m_boxMaps[0].m_leafCount, 1u);
    EXPECT_EQ(c->m_pendingIndices.Count(), 6u);
    EXPECT_EQ(c->m_vertexSpan, 4u);
    // The same camera again changes nothing and triangulates nothing.
    g.Predecimate(far);
    EXPECT_EQ(g.triangulate.Count(), 0u);
}

TEST(TrnTriangulate, CoarseChunkSplitsItsEdgeToMatch)
{
    // A nearest chunk beside a flat far one: the coarse chunk's left edge
    // takes all 33 samples.
    TrnTriTestGrid g(2, 1);
    g.At(0, 0)->FlagSet(CHUNK_FLAG_NEAREST);
    const float far[3] = {200000, 0, -100};
    g.Predecimate(far);
    g.Decimate();
    EXPECT_EQ(TrnTriTestConformity(g), 0u);
    EXPECT_EQ(TrnTriTestColumn(g, 32).size(), 33u);
    EXPECT_EQ(g.At(0, 0)->m_pendingIndices.Count(), 3u * 2048);
}

TEST(TrnTriangulate, FinerSplitsReachTheNeighbourThroughItsSplitList)
{
    // The left chunk's top-right quadrant is split, and its bottom-right
    // box of size 8. The bottom-right quadrant meets those boxes with forced
    // splits that end on the chunk's right edge at row 24; the right chunk
    // gets that vertex through the split list and a notice only.
    TrnTriTestGrid g(2, 1);
    CChunk* left = g.At(0, 0);
    CChunk* right = g.At(1, 0);
    const unsigned boxes[] = {0, 2, 12};
    for (unsigned b : boxes)
        left->m_boxMaps[0].Split(b);
    for (CChunk* c : {left, right}) {
        c->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
        g.triangulate.Push(c->m_coord);
    }
    g.Triangulate();
    EXPECT_GT(left->m_splitLists[TRN_SIDE_RIGHT].Count(), 0u);
    EXPECT_TRUE(right->m_incoming & (1u << TRN_SIDE_LEFT));
    ASSERT_GT(g.notices.Count(), 0u);
    EXPECT_EQ(g.notices[0].x, 0u);
    EXPECT_EQ(g.notices[0].direction, TRN_SIDE_RIGHT);
    TArray<uint16_t> idx;
    TrnLodEmitIndices(right->m_boxMaps[0], &idx);
    std::set<int> before;
    for (unsigned i = 0; i < idx.Count(); ++i) {
        const uint8_t* p = g_trnLod.vertexPos[idx[i]];
        if (p[0] == 0)
            before.insert(p[1]);
    }
    EXPECT_EQ(before.count(24), 0u);
    EXPECT_EQ(before.count(8), 1u); // from the box structure alone
    g.Decimate();
    EXPECT_GT(g.stitched, 0u);
    EXPECT_EQ(TrnTriTestColumn(g, 32).count(24), 1u);
    EXPECT_EQ(TrnTriTestConformity(g), 0u);
    EXPECT_EQ(left->m_splitsToBeSent, 0u);
}

TEST(TrnTriangulate, ForceSplitMakesTheBoxEdgeAsFineAsTheBox)
{
    TrnTriTestGrid g(1, 1);
    CChunk* c = g.At(0, 0);
    const float far[3] = {200000, 0, -100};
    g.Predecimate(far);
    g.Decimate();
    // Box 21 (size 4 at the top-left corner) along the left edge: the leaf
    // (the whole chunk) gets vertices at rows 0, 4 and 8 of column 0.
    c->ForceSplit(21, EDGE_LEFT, g.dims, &g.notices);
    g.Model(c);
    g.Decimate();
    std::set<int> column = TrnTriTestColumn(g, 0);
    EXPECT_TRUE(column.count(4) && column.count(8) && column.count(16)) << column.size();
    EXPECT_EQ(TrnTriTestConformity(g), 0u);
    // A box that is its own leaf needs nothing.
    unsigned before = c->m_pendingIndices.Count();
    c->ForceSplit(0, EDGE_TOP, g.dims, &g.notices);
    g.Model(c);
    g.Decimate();
    EXPECT_EQ(c->m_pendingIndices.Count(), before);
}

TEST(TrnTriangulate, RandomCamerasGiveNoTJunctions)
{
    std::mt19937 rng(39);
    std::uniform_int_distribution<int> err(0, 80);
    std::uniform_real_distribution<float> pos(-3000, 12000);
    unsigned stitched = 0;
    for (unsigned field = 0; field < 6; ++field) {
        TrnTriTestGrid g(3, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) {
                CChunk* c = g.At(x, y);
                for (unsigned b = 0; b < TRN_SPLIT_BOXES; ++b)
                    c->m_errorField[b] = uint8_t(err(rng) * (field % 3) / 2);
                c->SetCoord({x, y}, 0, 0);
            }
        // Cameras jump about over the same chunks: every update starts from
        // the triangulation the last one left.
        for (unsigned round = 0; round < 50; ++round) {
            const float camera[3] = {pos(rng), -pos(rng), -100 - pos(rng) / 4};
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 3; ++x) {
                    CChunk* c = g.At(x, y);
                    float dx = camera[0] - 3072 * (float(x) + 0.5f);
                    float dy = camera[1] + 3072 * (float(y) + 0.5f);
                    bool nearest = round % 5 == 4 && dx * dx + dy * dy < 2000.0f * 2000.0f;
                    if (nearest)
                        c->FlagSet(CHUNK_FLAG_NEAREST);
                    else
                        c->FlagClear(CHUNK_FLAG_NEAREST);
                }
            g.Predecimate(camera);
            g.Decimate();
            ASSERT_EQ(TrnTriTestConformity(g), 0u) << field << " " << round;
        }
        stitched += g.stitched;
    }
    // Some of the splits crossed chunk edges through notices.
    EXPECT_GT(stitched, 0u);
}
