// Texture file benchmarks: reading (a file of raw sections only, against a
// memcpy of the same bytes, and a file with coded sections), writing, and the
// rebuild of the mip chain, for 256 x 256 and 1024 x 1024 textures.

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgttex.h"

#include "base/rtl/rtlcore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A DXT5 texture of the full chain: noise (no block is simple) or a picture
// with transparent and solid areas that the coded sections take.
ImgLevels MakeTexture(uint32_t side, bool simpleAreas)
{
    const ImgDims dims = {side, side};
    ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    std::mt19937 rng(7);
    const uint32_t levels = ImgCalcLevelCount(dims);
    for (uint32_t l = 0; l < levels; ++l) {
        const ImgDims d = ImgCalcLevelDims(dims, l);
        uint32_t* px = reinterpret_cast<uint32_t*>(argb[l]);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                uint32_t c = rng();
                if (simpleAreas && y < d.y / 3)
                    c = 0;
                else if (simpleAreas && y < 2 * d.y / 3)
                    c = 0xFF3182C6;
                px[y * d.x + x] = c;
            }
    }
    ImgLevels dxt = ImgMemAllocFormat(GR_FORMAT_DXT5, dims, 0, nullptr);
    ImgBlt(dxt, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
           levels, 0, nullptr);
    MEM_FREE(argb);
    return dxt;
}

void BM_TtexRead(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const ImgDims dims = {side, side};
    ImgLevels tex = MakeTexture(side, state.range(1) != 0);
    const uint32_t levels = ImgCalcLevelCount(dims);
    TArray<uint8_t> file;
    ImgTtexWrite(tex, nullptr, GR_FORMAT_DXT5, dims, levels, TTEX_MAGIC_TTEX, &file);
    ImgLevels out = ImgMemAllocFormat(GR_FORMAT_DXT5, dims, 0, nullptr);
    for (auto _ : state) {
        uint32_t format, count;
        ImgDims d;
        ImgTtexProbe(file.Ptr(), file.Count(), &format, &d, &count);
        ImgTtexRead(file.Ptr(), file.Count(), format, d, count, out, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.Count());
    MEM_FREE(out);
    MEM_FREE(tex);
}
BENCHMARK(BM_TtexRead)->ArgsProduct({{256, 1024}, {0, 1}});

// The bound for a file of raw sections: copying its bytes.
void BM_TtexReadMemcpy(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const ImgDims dims = {side, side};
    ImgLevels tex = MakeTexture(side, false);
    TArray<uint8_t> file;
    ImgTtexWrite(tex, nullptr, GR_FORMAT_DXT5, dims, ImgCalcLevelCount(dims), TTEX_MAGIC_TTEX,
                 &file);
    std::vector<uint8_t> copy(file.Count());
    for (auto _ : state) {
        memcpy(copy.data(), file.Ptr(), file.Count());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.Count());
    MEM_FREE(tex);
}
BENCHMARK(BM_TtexReadMemcpy)->Arg(256)->Arg(1024);

void BM_TtexWrite(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const ImgDims dims = {side, side};
    ImgLevels tex = MakeTexture(side, state.range(1) != 0);
    TArray<uint8_t> file;
    for (auto _ : state) {
        ImgTtexWrite(tex, nullptr, GR_FORMAT_DXT5, dims, ImgCalcLevelCount(dims), TTEX_MAGIC_TTEX,
                     &file);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.Count());
    MEM_FREE(tex);
}
BENCHMARK(BM_TtexWrite)->ArgsProduct({{256, 1024}, {0, 1}});

// The rebuild of a downloaded one-level file: load, scale the chain, code
// every built level as DXT5 and write.
void BM_TtexBloat(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const ImgDims dims = {side, side};
    ImgLevels tex = MakeTexture(side, true);
    TArray<uint8_t> one, full;
    ImgTtexWrite(tex, nullptr, GR_FORMAT_DXT5, dims, 1, TTEX_MAGIC_TTEX, &one);
    for (auto _ : state) {
        ImgTtexBloat(one.Count(), one.Ptr(), &full, nullptr);
        benchmark::ClobberMemory();
    }
    MEM_FREE(tex);
}
BENCHMARK(BM_TtexBloat)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
