#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A grid of chunks with their box maps and triangulations.
struct TrnTriTestGrid
{
    unsigned w, h;
    CTrnChainBuffer buffer;
    std::vector<CBoxMap> maps;
    std::vector<TrnTriChunk> tri;

    TrnTriTestGrid(unsigned w_, unsigned h_) : w(w_), h(h_), maps(w_ * h_), tri(w_ * h_)
    {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                CBoxMap& m = maps[y * w + x];
                m.Init();
                m.Reset(&buffer);
                TrnTriChunk& t = tri[y * w + x];
                t.boxes = &m;
                t.neighbours[0] = x > 0 ? &tri[y * w + x - 1] : nullptr;
                t.neighbours[1] = x + 1 < w ? &tri[y * w + x + 1] : nullptr;
                t.neighbours[2] = y > 0 ? &tri[(y - 1) * w + x] : nullptr;
                t.neighbours[3] = y + 1 < h ? &tri[(y + 1) * w + x] : nullptr;
            }
    }
    void Triangulate()
    {
        for (CBoxMap& m : maps)
            m.BuildChain();
        for (TrnTriChunk& t : tri)
            TrnLodTriangulate(&t);
    }
    // Triangles in global sample coordinates (x, y pairs).
    std::vector<std::array<std::pair<int, int>, 3>> Triangles()
    {
        std::vector<std::array<std::pair<int, int>, 3>> out;
        out.reserve(2048 * w * h);
        TArray<uint16_t> idx;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                TrnLodEmitIndices(tri[y * w + x], &idx);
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

// Checks that the triangles tile w x h chunks and that no vertex lies inside
// an edge: returns the number of T-junctions.
unsigned TrnTriTestConformity(TrnTriTestGrid& g)
{
    auto tris = g.Triangles();
    const int stride = int(32 * g.w + 1);
    std::vector<bool> vertices(size_t(stride) * (32 * g.h + 1));
    long long area2 = 0;
    for (const auto& t : tris) {
        for (const auto& v : t)
            vertices[size_t(v.second * stride + v.first)] = true;
        long long cross = (long long)(t[1].first - t[0].first) * (t[2].second - t[0].second) -
                          (long long)(t[2].first - t[0].first) * (t[1].second - t[0].second);
        area2 += cross < 0 ? -cross : cross;
    }
    EXPECT_EQ(area2, 2LL * 1024 * g.w * g.h);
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

} // namespace

TEST(TrnTriangulate, BoxPathCoversEachBox)
{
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

TEST(TrnTriangulate, CoarseChunkSplitsItsEdgeToMatch)
{
    TrnTriTestGrid g(2, 1);
    g.maps[0].SetFull();
    g.Triangulate();
    EXPECT_EQ(TrnTriTestConformity(g), 0u);
    // The coarse chunk's left edge carries all 33 samples of the fine one.
    std::set<int> edge;
    for (const auto& t : g.Triangles())
        for (const auto& v : t)
            if (v.first == 32)
                edge.insert(v.second);
    EXPECT_EQ(edge.size(), 33u);
    // A lone flat chunk is two triangles.
    TrnTriTestGrid one(1, 1);
    one.Triangulate();
    TArray<uint16_t> idx;
    EXPECT_EQ(TrnLodEmitIndices(one.tri[0], &idx), 4u);
    EXPECT_EQ(idx.Count(), 6u);
}

TEST(TrnTriangulate, RandomCamerasGiveNoTJunctions)
{
    std::mt19937 rng(39);
    std::uniform_int_distribution<int> err(0, 80);
    std::uniform_real_distribution<float> pos(-3000, 12000);
    TrnTriTestGrid g(3, 3);
    std::vector<uint8_t> errors(TRN_SPLIT_BOXES);
    CBoxMap empty;
    empty.Init();
    for (unsigned round = 0; round < 300; ++round) {
        for (TrnTriChunk& t : g.tri)
            std::memset(t.split, 0, sizeof t.split);
        const float camera[3] = {pos(rng), -pos(rng), -100 - pos(rng) / 4};
        for (unsigned c = 0; c < 9; ++c) {
            for (uint8_t& e : errors)
                e = uint8_t(err(rng) * (round % 3) / 2);
            TrnLodChunkInput in = {3072.0f * float(c % 3),
                                   -3072.0f * float(c / 3),
                                   {-100, -100, -100, -100},
                                   errors.data()};
            bool changed;
            TrnLodSelectBoxes(&g.maps[c], empty, in, camera, &changed);
        }
        g.Triangulate();
        ASSERT_EQ(TrnTriTestConformity(g), 0u) << round;
    }
}
