// Mesh adjacency and reduction over procedural meshes made by the model
// writer: cubes, grids, two triangles and islands.
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshadj.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// Interleaved vertices: position, then (optionally) texture set 0.
struct MrMesh
{
    uint32_t m_fvf;
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;
    unsigned m_count;
};

MrMesh MrFromGeoset(const MwGeoset& g, bool tex)
{
    MrMesh m;
    m.m_fvf = GR_FVF_POSITION | (tex ? GR_FVF_TEXCOORDS(1) : 0);
    m.m_count = unsigned(g.m_positions.size() / 3);
    for (unsigned v = 0; v < m.m_count; ++v) {
        m.m_vertices.insert(m.m_vertices.end(), g.m_positions.begin() + 3 * v,
                            g.m_positions.begin() + 3 * v + 3);
        if (tex)
            m.m_vertices.insert(m.m_vertices.end(), g.m_uvs.begin() + 2 * v,
                                g.m_uvs.begin() + 2 * v + 2);
    }
    m.m_indices = g.m_indices;
    return m;
}

unsigned MrStride(const MrMesh& m)
{
    return GrFvfGetStride(m.m_fvf);
}

void MrAdjacency(const MrMesh& m, MeshAdjacency* adj, unsigned* result = nullptr)
{
    const unsigned r =
        MeshBuildAdjacency(MrStride(m), m.m_count, m.m_vertices.data(),
                           unsigned(m.m_indices.size()), m.m_indices.data(), 0.1f, adj);
    if (result)
        *result = r;
}

std::vector<uint16_t> MrReduce(const MrMesh& m, float threshold, std::vector<uint16_t> locked = {},
                               float border = 100.0f)
{
    MeshAdjacency adj;
    MrAdjacency(m, &adj);
    TArray<uint16_t> out;
    MeshReduce(m.m_fvf, m.m_count, m.m_vertices.data(), unsigned(m.m_indices.size()),
               m.m_indices.data(), unsigned(locked.size()), locked.data(), adj, threshold, border,
               100.0f, &out);
    return std::vector<uint16_t>(out.Ptr(), out.Term());
}

} // namespace

TEST(MeshAdjacency, ClosedAndSplitCubes)
{
    MeshAdjacency adj;
    unsigned result = 9;
    const MrMesh closed = MrFromGeoset(MwMakeCube(false), false);
    MrAdjacency(closed, &adj, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(adj.m_shared.Count(), 0u);
    for (unsigned i = 0; i < adj.m_byIndex.Count(); ++i) {
        EXPECT_NE(adj.m_byIndex[i], -1);
        EXPECT_EQ(adj.m_byIndex[i], adj.m_byPosition[i]);
    }

    const MrMesh split = MrFromGeoset(MwMakeCube(true), false);
    MrAdjacency(split, &adj, &result);
    EXPECT_EQ(result, 0u);
    unsigned seams = 0;
    for (unsigned i = 0; i < adj.m_byIndex.Count(); ++i) {
        EXPECT_NE(adj.m_byPosition[i], -1);
        seams += adj.m_byIndex[i] == -1;
    }
    EXPECT_EQ(seams, 24u); // the 12 cube edges, seen from both sides
    ASSERT_EQ(adj.m_shared.Count(), 8u * 4);
    for (unsigned b = 0; b < 8; ++b)
        EXPECT_EQ(adj.m_shared[4 * b], 3);
}

TEST(MeshAdjacency, ToleranceAndDoubledTriangles)
{
    const float vertices[] = {0, 0, 0, 0.05f, 0, 0, 5, 0, 0, 5.2f, 0, 0, 0, 5, 0};
    const uint16_t indices[] = {0, 2, 4, 1, 3, 4};
    MeshAdjacency adj;
    MeshBuildAdjacency(12, 5, vertices, 6, indices, 0.1f, &adj);
    // 0 and 1 (0.05 apart) share; 2 and 3 (0.2 apart) do not; the newest first.
    ASSERT_EQ(adj.m_shared.Count(), 3u);
    EXPECT_EQ(adj.m_shared[0], 2);
    EXPECT_EQ(adj.m_shared[1], 1);
    EXPECT_EQ(adj.m_shared[2], 0);

    const uint16_t twice[] = {0, 2, 4, 0, 2, 4, 4, 2, 3};
    EXPECT_EQ(MeshBuildAdjacency(12, 5, vertices, 9, twice, 0.1f, &adj), 1u);
    // The third triangle's edge (4, 2) faces the first copy's (2, 4).
    EXPECT_EQ(adj.m_byIndex[6], 0);
}

TEST(MeshReduce, ThresholdZeroKeepsTheMesh)
{
    const MrMesh grid = MrFromGeoset(MwMakeGrid(6, 6.0f), true);
    EXPECT_EQ(MrReduce(grid, 0.0f), grid.m_indices);
}

TEST(MeshReduce, FlatGridCollapsesAtNoCostKeepingItsBorder)
{
    // Without texture coordinates inner collapses cost nothing; with them
    // the texture stretch is priced, so a higher threshold is needed.
    for (bool tex : {false, true}) {
        const MrMesh grid = MrFromGeoset(MwMakeGrid(8, 8.0f), tex);
        const std::vector<uint16_t> out = MrReduce(grid, tex ? 0.5f : 1e-3f);
        EXPECT_LT(out.size(), grid.m_indices.size() / (tex ? 2 : 3)) << tex;
        EXPECT_EQ(out.size() % 3, 0u);
        // The four corners stay and the outline is still a square of area 64.
        std::set<uint16_t> used(out.begin(), out.end());
        for (uint16_t corner : {0, 8, 72, 80})
            EXPECT_TRUE(used.count(corner)) << corner << " tex " << tex;
        float area = 0;
        for (size_t t = 0; t < out.size(); t += 3) {
            const float* a = &grid.m_vertices[out[t] * (tex ? 5 : 3)];
            const float* b = &grid.m_vertices[out[t + 1] * (tex ? 5 : 3)];
            const float* c = &grid.m_vertices[out[t + 2] * (tex ? 5 : 3)];
            area += 0.5f * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
        }
        EXPECT_NEAR(area, 64.0f, 1e-3f) << tex;
    }
}

TEST(MeshReduce, LockedVerticesStay)
{
    const MrMesh grid = MrFromGeoset(MwMakeGrid(4, 4.0f), false);
    std::vector<uint16_t> locked;
    for (uint16_t v = 0; v < grid.m_count; ++v)
        locked.push_back(v);
    // Every vertex locked: every edge is infinite and nothing moves.
    EXPECT_EQ(MrReduce(grid, 1e30f, locked), grid.m_indices);

    // The centre locked: it is still used.
    const std::vector<uint16_t> out = MrReduce(grid, 1e-3f, {12});
    EXPECT_NE(std::find(out.begin(), out.end(), 12), out.end());
}

TEST(MeshReduce, TwoTrianglesAndZeroAreaNeverGiveNaN)
{
    // Two triangles sharing an edge: only border collapses, which the border
    // weight prices.
    const float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t two[] = {0, 1, 2, 0, 2, 3};
    MrMesh m{GR_FVF_POSITION, std::vector<float>(quad, quad + 12),
             std::vector<uint16_t>(two, two + 6), 4};
    EXPECT_EQ(MrReduce(m, 1e-3f).size(), 6u);

    // All vertices at one point: every cost is 0 (no NaN), and the mesh
    // collapses to nothing.
    MrMesh flat{GR_FVF_POSITION, std::vector<float>(12, 0.0f), std::vector<uint16_t>(two, two + 6),
                4};
    EXPECT_LT(MrReduce(flat, 1e-3f).size(), 6u);
}

TEST(MeshReduce, SeamCopiesMoveTogether)
{
    const MrMesh cube = MrFromGeoset(MwMakeCube(true), true);
    const std::vector<uint16_t> out = MrReduce(cube, 1e30f);
    // Whatever is left, no triangle joins two copies of one position.
    for (size_t t = 0; t < out.size(); t += 3)
        for (unsigned k = 0; k < 3; ++k) {
            const float* a = &cube.m_vertices[out[t + k] * 5];
            const float* b = &cube.m_vertices[out[t + (k + 1) % 3] * 5];
            EXPECT_FALSE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
        }
}

TEST(MeshReduce, ToCount)
{
    const MrMesh grid = MrFromGeoset(MwMakeGrid(8, 8.0f), false);
    MeshAdjacency adj;
    MrAdjacency(grid, &adj);
    const unsigned tris = unsigned(grid.m_indices.size() / 3);
    TArray<uint16_t> same, half;
    MeshReduceToCount(grid.m_fvf, grid.m_count, grid.m_vertices.data(), tris * 3,
                      grid.m_indices.data(), 0, nullptr, adj, tris, 100, 100, &same);
    EXPECT_EQ(same.Count(), tris * 3);
    MeshReduceToCount(grid.m_fvf, grid.m_count, grid.m_vertices.data(), tris * 3,
                      grid.m_indices.data(), 0, nullptr, adj, tris / 2, 100, 100, &half);
    // (tris - tris/2) / 2 collapses, each removing two triangles.
    EXPECT_EQ(half.Count() / 3, tris - 2 * ((tris - tris / 2) / 2));
}

// The counts beside an outside simplifier, for sanity: on a bumpy grid both
// reach the same order of triangles for the same error budget, and the count
// form lands where it says.
TEST(MeshReduce, CountsBesideMeshoptimizer)
{
    MwGeoset g = MwMakeGrid(30, 30.0f);
    for (size_t v = 0; v < g.m_positions.size(); v += 3)
        g.m_positions[v + 2] =
            0.5f * std::sin(g.m_positions[v] * 0.3f) * std::cos(g.m_positions[v + 1] * 0.2f);
    const MrMesh mesh = MrFromGeoset(g, false);
    const unsigned tris = unsigned(mesh.m_indices.size() / 3);

    MeshAdjacency adj;
    MrAdjacency(mesh, &adj);
    TArray<uint16_t> quarter;
    MeshReduceToCount(mesh.m_fvf, mesh.m_count, mesh.m_vertices.data(), tris * 3,
                      mesh.m_indices.data(), 0, nullptr, adj, tris / 4, 100, 100, &quarter);
    // Each collapse takes two triangles, one on a border.
    const unsigned collapses = (tris - tris / 4) / 2;
    EXPECT_LE(quarter.Count() / 3, tris - collapses);
    EXPECT_GE(quarter.Count() / 3, tris - 2 * collapses);

    std::vector<unsigned> indices(mesh.m_indices.begin(), mesh.m_indices.end());
    std::vector<unsigned> simplified(indices.size());
    const size_t theirs = meshopt_simplify(
        simplified.data(), indices.data(), indices.size(), mesh.m_vertices.data(), mesh.m_count, 12,
        indices.size() / 4, 1.0f, meshopt_SimplifyLockBorder, nullptr);
    EXPECT_LE(theirs / 3, tris / 4 + 2);
    EXPECT_GT(quarter.Count(), 0u);
    // Neither is wildly off the other.
    EXPECT_LT(quarter.Count(), 4 * theirs + 30);
    EXPECT_LT(theirs, 4 * size_t(quarter.Count()) + 30);

    // A flat grid: both collapse it to a small fraction at no error.
    const MrMesh flat = MrFromGeoset(MwMakeGrid(20, 20.0f), false);
    const std::vector<uint16_t> ours = MrReduce(flat, 1e-3f);
    std::vector<unsigned> flatIndices(flat.m_indices.begin(), flat.m_indices.end());
    std::vector<unsigned> flatOut(flatIndices.size());
    const size_t flatTheirs = meshopt_simplify(
        flatOut.data(), flatIndices.data(), flatIndices.size(), flat.m_vertices.data(),
        flat.m_count, 12, 0, 1e-4f, meshopt_SimplifyLockBorder, nullptr);
    EXPECT_LT(ours.size(), flatIndices.size() / 5);
    EXPECT_LT(flatTheirs, flatIndices.size() / 5);
}

// Coincident copies joined by an edge (a sliver between them) collapse as a
// plain pair; nothing merges into itself or into a vertex already gone.
TEST(MeshReduce, CoincidentVerticesJoinedByAnEdge)
{
    const float vertices[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 4, 0, 4, 3, 1, 3, 2};
    MrMesh m{GR_FVF_POSITION, std::vector<float>(vertices, vertices + 15),
             std::vector<uint16_t>(indices, indices + 12), 5};
    const std::vector<uint16_t> out = MrReduce(m, 1e30f);
    EXPECT_EQ(out.size() % 3, 0u);
    for (size_t t = 0; t < out.size(); t += 3) {
        EXPECT_NE(out[t], out[t + 1]);
        EXPECT_NE(out[t + 1], out[t + 2]);
        EXPECT_NE(out[t], out[t + 2]);
    }
}

// Seeded random soups of triangles over few positions (doubled triangles,
// copies of one position, slivers) and random locks: the reduction never
// trips over itself and only puts out proper triangles.
TEST(MeshReduce, RandomSoupsStayWellFormed)
{
    std::mt19937 random(131);
    for (unsigned round = 0; round < 60; ++round) {
        const unsigned count = 4 + random() % 20;
        MrMesh m{
            round % 2 ? GR_FVF_POSITION : GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), {}, {}, count};
        for (unsigned v = 0; v < count; ++v) {
            m.m_vertices.push_back(float(random() % 4));
            m.m_vertices.push_back(float(random() % 4));
            m.m_vertices.push_back(float(random() % 2));
            if (round % 2 == 0) {
                m.m_vertices.push_back(float(random() % 3) * 0.5f);
                m.m_vertices.push_back(float(random() % 3) * 0.5f);
            }
        }
        const unsigned tris = 2 + random() % 30;
        for (unsigned t = 0; t < tris; ++t) {
            const uint16_t a = uint16_t(random() % count),
                           b = uint16_t((a + 1 + random() % (count - 1)) % count);
            uint16_t c = uint16_t(random() % count);
            while (c == a || c == b)
                c = uint16_t((c + 1) % count);
            m.m_indices.insert(m.m_indices.end(), {a, b, c});
        }
        std::vector<uint16_t> locked;
        if (round % 3 == 0)
            locked.push_back(uint16_t(random() % count));
        const std::vector<uint16_t> out = MrReduce(m, round % 4 ? 1e30f : 0.5f, locked);
        ASSERT_EQ(out.size() % 3, 0u);
        for (size_t t = 0; t < out.size(); t += 3) {
            ASSERT_LT(*std::max_element(out.begin() + long(t), out.begin() + long(t) + 3), count);
            EXPECT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]);
        }
    }
}
