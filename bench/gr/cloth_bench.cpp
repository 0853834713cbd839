// Cloth: one step of a 32 x 32 hanging sheet (8 relaxation passes over its
// constraints, a sphere collider, normals) and its double-sided output.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/gr/cloth/clothint.h"

namespace {

// Times a cloth sheet's simulation step and its vertex output separately. Both benchmarks take
// their sheet from one builder, reach the internal object through the handle, and close that
// handle after the loop. The step benchmark carries the sheet's state from one iteration to the
// next, while the output benchmark steps once and then writes that same state repeatedly. The
// builder's n must not exceed 256, because vertex numbers up to n * n - 1 are stored in 16 bits.
HGrCloth MakeBenchCloth(unsigned n)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices, pairs;
    std::vector<float> rest;
    for (unsigned r = 0; r < n; ++r)
        for (unsigned c = 0; c < n; ++c)
            vertices.insert(vertices.end(), {float(c), 0.0f, -float(r), float(c), float(r)});
    for (unsigned r = 0; r < n; ++r) {
        for (unsigned c = 0; c < n; ++c) {
            const uint16_t a = uint16_t(r * n + c);
            // The last column has no right-hand neighbour and the last row none below, so n = 32
            // gives 2 * 32 * 31 = 1984 pairs. Each pair pushes one rest length, which is why
            // rest.size() can serve as the pair count.
            if (c + 1 < n) {
                pairs.insert(pairs.end(), {a, uint16_t(a + 1)});
                rest.push_back(1.0f);
            }
            if (r + 1 < n) {
                pairs.insert(pairs.end(), {a, uint16_t(a + n)});
                rest.push_back(1.0f);
            }
            // With n = 32, cell 0 gives triangles 0, 32, 1 and 1, 32, 33, which share the edge
            // between 32 and 1.
            if (c + 1 < n && r + 1 < n)
                indices.insert(indices.end(), {a, uint16_t(a + n), uint16_t(a + 1), uint16_t(a + 1),
                                               uint16_t(a + n), uint16_t(a + n + 1)});
        }
    }
    HGrCloth cloth =
        GrClothCreate(1, n * n, vertices.data(), unsigned(indices.size()), indices.data(), n,
                      nullptr, 1, nullptr, 0, nullptr, GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE);
    GrClothSetConstraints(cloth, 0, unsigned(rest.size()),
                          reinterpret_cast<const uint16_t(*)[2]>(pairs.data()), rest.data());
    // For n = 32 the centre is (16, 2, -5), 2 units from the sheet's plane y = 0, so a radius of 3
    // reaches through it from the start.
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 0, GrVec3{float(n) / 2, 2.0f, -5.0f},
                       GrVec3{0, 0, 1}, 3.0f);
    return cloth;
}

void BM_ClothStep32x32(benchmark::State& st)
{
    HGrCloth cloth = MakeBenchCloth(32);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    GrMatrix frame;
    GrMatrixIdentity(&frame);
    for (auto _ : st) {
        // The y offset grows by 0.01 an iteration and is not reset, so each step gets a new frame.
        frame.m[1][3] += 0.01f;
        IGrClothStep(c, CLOTH_STEP, 8, &frame, 1, 0, GrVec3{0, 0, -30.0f}, 1.0f);
        benchmark::DoNotOptimize(c->m_normals.Ptr());
    }
    HandleClose(cloth);
}
BENCHMARK(BM_ClothStep32x32)->Unit(benchmark::kMicrosecond);

void BM_ClothOutput32x32(benchmark::State& st)
{
    HGrCloth cloth = MakeBenchCloth(32);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    GrMatrix frame;
    GrMatrixIdentity(&frame);
    IGrClothStep(c, CLOTH_STEP, 8, &frame, 1, 0, GrVec3{0, 0, -30.0f}, 1.0f);
    // The stride is in bytes; dividing by 4 gives floats a vertex.
    std::vector<float> vertices(size_t(c->GetVertexCount()) * c->m_stride / 4);
    std::vector<uint16_t> indices(c->GetIndexCount());
    uint32_t worldSpace = 0;
    for (auto _ : st) {
        c->OutputVertices(c->GetVertexCount(), vertices.data(), c->GetFvf(),
                          unsigned(indices.size()), indices.data(), &frame, nullptr, &worldSpace,
                          0);
        benchmark::DoNotOptimize(vertices.data());
    }
    HandleClose(cloth);
}
BENCHMARK(BM_ClothOutput32x32)->Unit(benchmark::kMicrosecond);

} // namespace
