// Model rebuild speed: key times, rotations and unit vectors per second, the
// whole chunk conversion without reduction in MB/s beside zlib's inflate,
// mesh reduction of 10k and 50k triangles beside meshoptimizer, and a whole
// character-sized model.
#include "base/rtl/riff.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcodec.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <zlib.h>

#include <cmath>
#include <vector>

namespace {

void BM_KeyTimes(benchmark::State& state)
{
    // Each step is 3344 while i % 7 climbs and 3267 when it wraps (20064 at i = 6, then 23331 at i
    // = 7). Second differences are therefore 0 on the climb and -77, then +77, around a wrap, so
    // the decoder sees more than a run of zeros.
    std::vector<uint32_t> times;
    for (uint32_t i = 0; i < 10000; ++i)
        times.push_back(i * 3333 + (i % 7) * 11);
    MwBytes code;
    MwPutDeltaDelta(&code, times);
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.SetCount(0);
        // The cursor is rebuilt each pass so that decoding starts at the first code byte again,
        // and out is emptied so that results do not pile up across passes.
        MdlCursor c{code.data(), code.data() + code.size()};
        benchmark::DoNotOptimize(ExpandUnsignedDeltaDeltaVLEToDword(&out, &c, 10000));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_KeyTimes);

void BM_RotationKeys(benchmark::State& state)
{
    // Key times are evenly spaced here. Of the three angles the middle one stays at 0.3 while the
    // other two follow a sine and a cosine, which mixes a still channel with moving ones.
    std::vector<uint32_t> times;
    std::vector<std::array<uint16_t, 3>> angles;
    for (uint32_t i = 0; i < 10000; ++i) {
        times.push_back(i * 3333);
        angles.push_back({MwAngleWord(std::sin(0.01f * float(i))), MwAngleWord(0.3f),
                          MwAngleWord(std::cos(0.02f * float(i)))});
    }
    MwBytes code;
    MwPutRotationKeys(&code, times, angles);
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.SetCount(0);
        MdlCursor c{code.data(), code.data() + code.size()};
        benchmark::DoNotOptimize(MdlDecodeRotationKeys(&out, &c, 10000));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_RotationKeys);

void BM_UnitVectors(benchmark::State& state)
{
    // Each vector takes four packed bytes and decodes to three floats. The inputs come from
    // spherical angles, so their length is 1 before packing; a runs to about 10 radians and b to
    // about 7, more than a full turn each.
    std::vector<uint8_t> packed(4 * 10000);
    for (unsigned i = 0; i < 10000; ++i) {
        const float a = 0.001f * float(i), b = 0.0007f * float(i);
        const float v[3] = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
        MwPackUnitVector(v, &packed[4 * i]);
    }
    std::vector<float> out(3 * 10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(MdlDecodeUnitVectors(10000, packed.data(), out.data()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_UnitVectors);

// Both reduction settings must be zeroed to leave reduction out; everything else in the model is
// the same for either value of reduce.
MwBytes BenchCharacter(bool reduce)
{
    MwFile f = MwMakeCharacter(8, 24, 60);
    if (!reduce)
        f.m_geometry.m_reduce1 = f.m_geometry.m_reduce2 = 0;
    return MwBuildFile(f);
}

// Times a whole rebuild, with opening, creating and closing the riffs inside the measured loop.
// The output riffs are made anew for each pass, so no pass writes into the chunks of the one
// before.
void BenchRebuild(benchmark::State& state, const MwBytes& stored)
{
    for (auto _ : state) {
        // The no-copy flag makes the riff read from the caller's bytes, so stored has to outlive
        // the handle. Callers pass a temporary, which lives until this function returns.
        HRiff in = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(stored.size()), stored.data());
        HRiff out = RiffCreate(2), coll = RiffCreate(2);
        benchmark::DoNotOptimize(MdlBloatChunks(u"bench.mdl", in, out, coll));
        HandleClose(in);
        HandleClose(out);
        HandleClose(coll);
    }
    // The rate is based on the stored input size, not on the size of the rebuilt model.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

void BM_ConvertWithoutReduction(benchmark::State& state)
{
    BenchRebuild(state, BenchCharacter(false));
}
BENCHMARK(BM_ConvertWithoutReduction)->Unit(benchmark::kMillisecond);

// Inflates the same bytes that BM_ConvertWithoutReduction takes as input, and both divide by that
// size, so the two MB/s figures can be set side by side.
void BM_ZlibInflateYardstick(benchmark::State& state)
{
    const MwBytes raw = BenchCharacter(false);
    // Goes into compress as the buffer's capacity and comes back as the packed length, which is
    // what uncompress must be given below.
    uLongf packedBytes = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedBytes);
    compress(packed.data(), &packedBytes, raw.data(), uLong(raw.size()));
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state) {
        // uncompress reads this as the room available and overwrites it with the length produced,
        // so it is set again each pass.
        uLongf outBytes = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &outBytes, packed.data(), packedBytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_ZlibInflateYardstick)->Unit(benchmark::kMillisecond);

void BM_CharacterModel(benchmark::State& state)
{
    BenchRebuild(state, BenchCharacter(true));
}
BENCHMARK(BM_CharacterModel)->Unit(benchmark::kMillisecond);

// A bumpy grid of about `triangles` triangles, positions only.
struct BenchMesh
{
    std::vector<float> m_positions;
    std::vector<uint16_t> m_indices;
};

// A grid of n by n cells has two triangles per cell, hence the root of half the count, rounded
// down: 10000 gives n = 70 and 9800 triangles, 50000 gives n = 158 and 49928. Indices are 16 bits
// wide, so n may not exceed 255, which is 256 x 256 vertices.
BenchMesh BenchGrid(unsigned triangles)
{
    const unsigned n = unsigned(std::sqrt(double(triangles) / 2.0));
    MwGeoset g = MwMakeGrid(n, float(n));
    // Replaces the height of each vertex with a product of two waves, between -1 and 1, so that
    // the reducers have curvature to weigh instead of a flat sheet.
    for (size_t v = 0; v < g.m_positions.size(); v += 3)
        g.m_positions[v + 2] =
            std::sin(g.m_positions[v] * 0.2f) * std::cos(g.m_positions[v + 1] * 0.15f);
    return {g.m_positions, g.m_indices};
}

void BM_MeshReduce(benchmark::State& state)
{
    const BenchMesh mesh = BenchGrid(unsigned(state.range(0)));
    const unsigned vertices = unsigned(mesh.m_positions.size() / 3);
    TArray<uint16_t> out;
    for (auto _ : state) {
        // Adjacency is built inside the timed loop because meshopt_simplify also works out its own
        // connectivity on each call. The stride of 12 is three floats, positions only.
        MeshAdjacency adjacency;
        MeshBuildAdjacency(12, vertices, mesh.m_positions.data(), unsigned(mesh.m_indices.size()),
                           mesh.m_indices.data(), 0.1f, &adjacency);
        // Emptied each pass, so triangles_left, read after the loop, describes the last pass
        // alone.
        out.SetCount(0);
        MeshReduce(GR_FVF_POSITION, vertices, mesh.m_positions.data(),
                   unsigned(mesh.m_indices.size()), mesh.m_indices.data(), 0, nullptr, adjacency,
                   0.05f, 100, 100, &out);
    }
    state.counters["triangles_left"] = double(out.Count() / 3);
}
BENCHMARK(BM_MeshReduce)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_MeshoptSimplify(benchmark::State& state)
{
    const BenchMesh mesh = BenchGrid(unsigned(state.range(0)));
    // meshoptimizer takes 32-bit indices, so they are widened once outside the timing. The output
    // needs room for the full index count, since the result can stay above the target.
    std::vector<unsigned> indices(mesh.m_indices.begin(), mesh.m_indices.end());
    std::vector<unsigned> out(indices.size());
    size_t left = 0;
    for (auto _ : state)
        left = meshopt_simplify(out.data(), indices.data(), indices.size(), mesh.m_positions.data(),
                                mesh.m_positions.size() / 3, 12, indices.size() / 4, 0.01f, 0,
                                nullptr);
    state.counters["triangles_left"] = double(left / 3);
}
BENCHMARK(BM_MeshoptSimplify)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
