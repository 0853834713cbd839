// Blending, flipping and scaling benchmarks: blends of "ARGB 8888" over
// packed destinations against pixman's OVER, and flips and scaling against
// the memory bandwidth of a plain copy of the same bytes.

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgscale.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times blends, flips and scaling of one 1024 x 1024 level, with pixman's OVER or a plain memcpy
// as the yardstick. The generators use fixed seeds, so a packed blend and its pixman counterpart
// start from the same overlay and the same destination noise. Buffers are built before the timed
// loop, and the registered arguments choose the format, flip, sharpness or output size. Blends
// report texels per second, the others bytes per second.
const uint32_t SIDE = 1024;

// An overlay with every kind of alpha: opaque, clear and partly covered
// texels in runs, as sprites and text put over a texture.
std::vector<uint32_t> MakeOverlay(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Cells of 16 x 16 texels cycle through four bands along both axes. Bands 2 and 3
            // share the varying alpha: at x = 40, y = 0 the band is 2 and alpha is 280 & 0xFF =
            // 24.
            const uint32_t band = (x / 16 + y / 16) % 4;
            const uint32_t a = band == 0 ? 0 : band == 1 ? 255 : (x * 7 + y * 3) & 0xFF;
            px[size_t(y) * w + x] = (a << 24) | (rng() & 0xFFFFFF);
        }
    return px;
}

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(5);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// ---- Blends over packed destinations ------------------------------------

struct PackedDest
{
    uint32_t format;
    pixman_format_code_t pixman;
    uint32_t bytes;
};

// Both packed benchmarks index this table with range(0), so adding or removing a row means
// changing DenseRange(0, 3) in both registrations.
const PackedDest DESTS[] = {
    {GR_FORMAT_XRGB8888, PIXMAN_x8r8g8b8, 4},
    {GR_FORMAT_RGB565, PIXMAN_r5g6b5, 2},
    {GR_FORMAT_ARGB4444, PIXMAN_a4r4g4b4, 2},
    {GR_FORMAT_ARGB1555, PIXMAN_a1r5g5b5, 2},
};

void BM_BlendOverPacked(benchmark::State& state)
{
    const PackedDest& d = DESTS[state.range(0)];
    std::vector<uint32_t> src = MakeOverlay(SIDE, SIDE);
    std::vector<uint8_t> dst = RandomBytes(size_t(SIDE) * SIDE * d.bytes);
    const uint8_t* s[1] = {reinterpret_cast<uint8_t*>(src.data())};
    uint8_t* t[1] = {dst.data()};
    for (auto _ : state) {
        // The destination isn't restored between passes: from the second pass on, the overlay goes
        // over its own earlier result.
        ImgBlt(t, nullptr, d.format, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE},
               1, GR_BLT_BLEND, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
    state.SetLabel(d.format == GR_FORMAT_XRGB8888   ? "XRGB 8888"
                   : d.format == GR_FORMAT_RGB565   ? "RGB 565"
                   : d.format == GR_FORMAT_ARGB4444 ? "ARGB 4444"
                                                    : "ARGB 1555");
}
BENCHMARK(BM_BlendOverPacked)->DenseRange(0, 3);

// pixman's OVER of a premultiplied a8r8g8b8 source onto the same formats.
void BM_PixmanOverPacked(benchmark::State& state)
{
    const PackedDest& d = DESTS[state.range(0)];
    std::vector<uint32_t> src = MakeOverlay(SIDE, SIDE);
    // pixman takes colours already multiplied by alpha, while the overlay holds them straight.
    // With alpha 128 a channel of 200 becomes 200 * 128 / 255 = 100. This happens before the loop,
    // so it isn't timed.
    for (uint32_t& p : src) {
        const uint32_t a = p >> 24;
        p = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) |
            ((((p >> 8) & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
    }
    std::vector<uint8_t> dst = RandomBytes(size_t(SIDE) * SIDE * d.bytes);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, src.data(), SIDE * 4);
    // The stride is in bytes: 4096 for the 4-byte format, 2048 for the 2-byte ones. The image only
    // borrows the vector's memory, so dst must outlive it.
    pixman_image_t* t = pixman_image_create_bits(
        d.pixman, SIDE, SIDE, reinterpret_cast<uint32_t*>(dst.data()), int(SIDE * d.bytes));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, t, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(t);
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_PixmanOverPacked)->DenseRange(0, 3);

// "ARGB 8888" over "DXT5" and "DXT5" over "DXT5": decoding and coding again.
void BM_BlendOverDxt5(benchmark::State& state)
{
    const bool fromDxt = state.range(0);
    std::vector<uint32_t> src = MakeOverlay(SIDE, SIDE);
    // DXT5 stores a 4 x 4 block in 16 bytes, one byte per texel, hence 1 MiB for each level.
    std::vector<uint8_t> dxt(size_t(SIDE) * SIDE), top(size_t(SIDE) * SIDE);
    const uint8_t* s[1] = {reinterpret_cast<uint8_t*>(src.data())};
    uint8_t* t[1] = {dxt.data()};
    uint8_t* o[1] = {top.data()};
    std::vector<uint32_t> base(src.size(), 0xFF406080);
    const uint8_t* b[1] = {reinterpret_cast<uint8_t*>(base.data())};
    ImgBlt(t, nullptr, GR_FORMAT_DXT5, nullptr, b, nullptr, GR_FORMAT_ARGB8888, nullptr,
           {SIDE, SIDE}, 1, 0, nullptr);
    ImgBlt(o, nullptr, GR_FORMAT_DXT5, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr,
           {SIDE, SIDE}, 1, 0, nullptr);
    // The blend writes into dxt itself, so the coded base is kept to start every pass from the
    // same blocks.
    const std::vector<uint8_t> fresh = dxt;
    for (auto _ : state) {
        state.PauseTiming();
        // Assigning a vector of equal size reuses the storage, so t[0] still points at dxt's
        // bytes. The copy falls in the paused span and stays out of the result.
        dxt = fresh;
        state.ResumeTiming();
        const uint8_t* from[1] = {fromDxt ? top.data() : s[0]};
        ImgBlt(t, nullptr, GR_FORMAT_DXT5, nullptr, from, nullptr,
               fromDxt ? GR_FORMAT_DXT5 : GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1,
               GR_BLT_BLEND, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
    state.SetLabel(fromDxt ? "DXT5 over DXT5" : "ARGB 8888 over DXT5");
}
BENCHMARK(BM_BlendOverDxt5)->Arg(0)->Arg(1);

// ---- Flips against a copy of the same bytes ---------------------------------

void BM_MemcpyLevel(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    std::vector<uint8_t> a = RandomBytes(bytes), b(bytes);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// The two sizes, 4 MiB and 1 MiB, equal the ARGB 8888 and DXT5 levels flipped below.
BENCHMARK(BM_MemcpyLevel)->Arg(SIDE* SIDE * 4)->Arg(SIDE* SIDE);

// One level of 1024 x 1024: "ARGB 8888" (4 MiB) or "DXT5" (1 MiB); range(1)
// is 1 horizontal, 2 vertical, 3 both.
void BM_FlipLevel(benchmark::State& state)
{
    const uint32_t format = uint32_t(state.range(0));
    // Bit 0 asks for the horizontal flip and bit 1 for the vertical one, so 3 sets both.
    const uint32_t flipX = state.range(1) & 1, flipY = (state.range(1) >> 1) & 1;
    const size_t bytes = ImgCalcFormatLevelSize(format, {SIDE, SIDE}, 0);
    std::vector<uint8_t> level = RandomBytes(bytes);
    uint8_t* levels[1] = {level.data()};
    for (auto _ : state) {
        ImgFlip(levels, format, SIDE, SIDE, 1, flipX, flipY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_FlipLevel)
    ->ArgsProduct({{GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_DXT5}, {1, 2, 3}});

// ---- Scaling against a copy of the source --------------------------------------

void BM_ScaleHalve(benchmark::State& state)
{
    const float sharpness = float(state.range(0));
    // Halving both sides leaves a quarter of the texels: 1,048,576 / 4 = 262,144 = 512 x 512.
    std::vector<uint32_t> src = MakeOverlay(SIDE, SIDE), dst(src.size() / 4);
    for (auto _ : state) {
        ImgScaleResample(reinterpret_cast<uint8_t*>(dst.data()), {SIDE / 2, SIDE / 2},
                         reinterpret_cast<const uint8_t*>(src.data()), {SIDE, SIDE}, sharpness);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ScaleHalve)->Arg(0)->Arg(1);

void BM_ScaleGeneric(benchmark::State& state)
{
    const uint32_t out = uint32_t(state.range(0));
    std::vector<uint32_t> src = MakeOverlay(SIDE, SIDE), dst(size_t(out) * out);
    for (auto _ : state) {
        // The generic path also at 512, where the resampler would halve.
        ImgScaleGeneric(reinterpret_cast<uint8_t*>(dst.data()), {out, out},
                        reinterpret_cast<const uint8_t*>(src.data()), {SIDE, SIDE}, 1.0f);
        benchmark::ClobberMemory();
    }
    // The rate counts source bytes whatever the output size: at 1500 the output takes 9,000,000
    // bytes, but 4,194,304 are counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ScaleGeneric)->Arg(700)->Arg(SIDE / 2)->Arg(1500);

} // namespace
