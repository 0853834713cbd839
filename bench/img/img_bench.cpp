// Image library benchmarks: copies against memcpy, packed conversions against
// pixman, DXT coding speed and quality against libsquish, and mip chains.

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include "base/rtl/rtlcore.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A test picture with smooth gradients, hard edges, noise and an alpha ramp:
// what textures hold, made by our own code.
std::vector<uint32_t> MakePicture(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    // The fixed seed gives the same picture for a given size on every call, so the different
    // coders are measured on equal input.
    std::mt19937 rng(42);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            double fx = double(x) / w, fy = double(y) / h;
            double r = 127.5 + 127.5 * std::sin(6.0 * fx + 2.0 * fy);
            double g = 255.0 * fy;
            // Squares of 32 pixels: at x = 40, y = 10 the sum 1 + 0 is odd, which gives 200. Their
            // borders are the hard edges.
            double b = ((x / 32 + y / 32) & 1) ? 200.0 : 40.0;
            // One draw from -8 to 8 is shared by the three colour channels, so the noise changes
            // brightness more than hue.
            int noise = int(rng() % 17) - 8;
            // Clamping is needed because noise can push a channel out of range: red can reach 255
            // + 8 = 263, whose ninth bit would spill into alpha once shifted.
            auto clamp = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            // Alpha is 255 along the top and left edges and falls to 0 where fx * fy is about
            // 0.785, so the picture holds the full range.
            uint32_t a = clamp(255.0 * (0.5 + 0.5 * std::cos(4.0 * fx * fy)));
            px[size_t(y) * w + x] =
                (a << 24) | (clamp(r + noise) << 16) | (clamp(g + noise) << 8) | clamp(b + noise);
        }
    }
    return px;
}

const uint32_t SIDE = 1024;

// ---- Same-format copy -----------------------------------------------------

void BM_CopyArgbTight(benchmark::State& state)
{
    std::vector<uint32_t> src = MakePicture(SIDE, SIDE), dst(src.size());
    // Images are passed as arrays of level pointers, here with a single level. The null pitches
    // stand for rows without padding.
    const uint8_t* s[1] = {reinterpret_cast<uint8_t*>(src.data())};
    uint8_t* d[1] = {reinterpret_cast<uint8_t*>(dst.data())};
    for (auto _ : state) {
        ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr,
               {SIDE, SIDE}, 1, 0, nullptr);
        // Makes the compiler treat the written pixels as used, so it can't drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_CopyArgbTight);

void BM_CopyArgbPadded(benchmark::State& state)
{
    // Rows 64 bytes apart from their neighbours: one move a row.
    const int32_t pitch = SIDE * 4 + 64;
    // The pitch is 4096 + 64 = 4160 bytes, and both buffers include the padding of every row.
    std::vector<uint8_t> src(size_t(pitch) * SIDE, 7), dst(src.size());
    const uint8_t* s[1] = {src.data()};
    uint8_t* d[1] = {dst.data()};
    const int32_t pitches[1] = {pitch};
    for (auto _ : state) {
        ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, pitches, s, nullptr, GR_FORMAT_ARGB8888, pitches,
               {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts the 4096 pixel bytes of a row without its padding, so the rate compares directly with
    // the tight copy.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_CopyArgbPadded);

void BM_CopyMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> src = MakePicture(SIDE, SIDE), dst(src.size());
    for (auto _ : state) {
        // The lower bound for the copies above: the same number of bytes with no format or pitch
        // handling.
        memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_CopyMemcpy);

// ---- Packed conversions -----------------------------------------------------

struct Packed
{
    uint32_t format;
    pixman_format_code_t pixman;
};
// The benchmarks' first argument indexes this table, so a new row also needs its number in both
// ArgsProduct lists.
const Packed s_packed[] = {{GR_FORMAT_RGB565, PIXMAN_r5g6b5},
                           {GR_FORMAT_ARGB4444, PIXMAN_a4r4g4b4},
                           {GR_FORMAT_ARGB1555, PIXMAN_a1r5g5b5}};

// Argument 0: which packed format; argument 1: 0 from ARGB 8888, 1 to it.
void BM_ConvertOurs(benchmark::State& state)
{
    const Packed& p = s_packed[state.range(0)];
    const bool toArgb = state.range(1);
    std::vector<uint32_t> argb = MakePicture(SIDE, SIDE);
    std::vector<uint16_t> packed(size_t(SIDE) * SIDE);
    uint8_t* a[1] = {reinterpret_cast<uint8_t*>(argb.data())};
    uint8_t* k[1] = {reinterpret_cast<uint8_t*>(packed.data())};
    for (auto _ : state) {
        if (toArgb)
            ImgBlt(a, nullptr, GR_FORMAT_ARGB8888, nullptr, k, nullptr, p.format, nullptr,
                   {SIDE, SIDE}, 1, 0, nullptr);
        else
            ImgBlt(k, nullptr, p.format, nullptr, a, nullptr, GR_FORMAT_ARGB8888, nullptr,
                   {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts pixels, not bytes, since the two sides differ in size: 4 bytes a pixel against 2.
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_ConvertOurs)->ArgsProduct({{0, 1, 2}, {0, 1}});

void BM_ConvertPixman(benchmark::State& state)
{
    const Packed& p = s_packed[state.range(0)];
    const bool toArgb = state.range(1);
    std::vector<uint32_t> argb = MakePicture(SIDE, SIDE);
    std::vector<uint16_t> packed(size_t(SIDE) * SIDE);
    // Pixman takes its pitch in bytes and its pixels as uint32_t pointers, even for 16-bit
    // formats. The images only wrap the vectors' memory, so the vectors must outlive them.
    pixman_image_t* a =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, argb.data(), SIDE * 4);
    pixman_image_t* k = pixman_image_create_bits(
        p.pixman, SIDE, SIDE, reinterpret_cast<uint32_t*>(packed.data()), SIDE * 2);
    for (auto _ : state) {
        // The SRC operator replaces the destination instead of blending, and no mask is given,
        // which leaves a plain format conversion.
        if (toArgb)
            pixman_image_composite32(PIXMAN_OP_SRC, k, nullptr, a, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        else
            pixman_image_composite32(PIXMAN_OP_SRC, a, nullptr, k, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(a);
    pixman_image_unref(k);
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_ConvertPixman)->ArgsProduct({{0, 1, 2}, {0, 1}});

// ---- DXT coding -------------------------------------------------------------

const uint32_t DXT_SIDE = 256;

// Squish reads bytes in the order red, green, blue, alpha. The pixel 0x80112233 becomes 11, 22,
// 33, 80 in hexadecimal, whatever the machine's byte order.
std::vector<uint8_t> ToRgba(const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t c = argb[i];
        rgba[4 * i] = uint8_t(c >> 16);
        rgba[4 * i + 1] = uint8_t(c >> 8);
        rgba[4 * i + 2] = uint8_t(c);
        rgba[4 * i + 3] = uint8_t(c >> 24);
    }
    return rgba;
}

// Root mean square error over the colour channels (and alpha unless DXT1),
// both images decoded by the same independent decoder.
void ReportQuality(benchmark::State& state, const std::vector<uint8_t>& original,
                   const std::vector<uint8_t>& blocks, int flags)
{
    std::vector<uint8_t> decoded(original.size());
    // Both sides are fixed at DXT_SIDE, so callers must pass an image of exactly that size, and
    // flags must name the format the blocks were coded in.
    squish::DecompressImage(decoded.data(), DXT_SIDE, DXT_SIDE, blocks.data(), flags);
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        // Every fourth byte is alpha. Skipping it leaves 196,608 samples for DXT1, against 262,144
        // for DXT5, and count keeps the mean right for both.
        if ((i % 4) == 3 && (flags & squish::kDxt1))
            continue;
        double d = double(original[i]) - double(decoded[i]);
        sum += d * d;
        ++count;
    }
    const double rmse = std::sqrt(sum / double(count));
    state.counters["RMSE"] = rmse;
    // Decibels against a peak of 255: an RMSE of 2.55 gives 20 * log10(100) = 40. Identical images
    // have an RMSE of 0 and an infinite PSNR.
    state.counters["PSNR"] = 20.0 * std::log10(255.0 / rmse);
}

// Argument: 0 DXT1, 1 DXT5.
void BM_DxtEncodeOurs(benchmark::State& state)
{
    const bool dxt5 = state.range(0);
    std::vector<uint32_t> picture = MakePicture(DXT_SIDE, DXT_SIDE);
    if (!dxt5)
        for (uint32_t& c : picture)
            c |= 0xFF000000; // opaque: a plain colour comparison
    const uint32_t format = dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1;
    // DXT codes 4 x 4 pixels in 8 bytes for DXT1 and 16 for DXT5, so the 64 x 64 blocks take
    // 32,768 or 65,536 bytes.
    std::vector<uint8_t> blocks(ImgCalcFormatLevelSize(format, {DXT_SIDE, DXT_SIDE}, 0));
    const uint8_t* s[1] = {reinterpret_cast<uint8_t*>(picture.data())};
    uint8_t* d[1] = {blocks.data()};
    for (auto _ : state) {
        ImgBlt(d, nullptr, format, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr,
               {DXT_SIDE, DXT_SIDE}, 1, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DXT_SIDE * DXT_SIDE);
    // Quality is worked out after the timed loop, from the blocks of the last iteration. Each
    // iteration codes the same picture, so one check is enough.
    ReportQuality(state, ToRgba(picture), blocks, dxt5 ? squish::kDxt5 : squish::kDxt1);
}
BENCHMARK(BM_DxtEncodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: 0 DXT1, 1 DXT5; 0 range fit, 1 cluster fit.
void BM_DxtEncodeSquish(benchmark::State& state)
{
    const bool dxt5 = state.range(0);
    std::vector<uint32_t> picture = MakePicture(DXT_SIDE, DXT_SIDE);
    if (!dxt5)
        for (uint32_t& c : picture)
            c |= 0xFF000000;
    // Reordering the bytes happens before the loop, so its cost is not charged to squish.
    const std::vector<uint8_t> rgba = ToRgba(picture);
    // The same flags choose the storage size, the coding and the decoding in ReportQuality, so the
    // three must stay in agreement.
    const int flags = (dxt5 ? squish::kDxt5 : squish::kDxt1) |
                      (state.range(1) ? squish::kColourClusterFit : squish::kColourRangeFit);
    std::vector<uint8_t> blocks(squish::GetStorageRequirements(DXT_SIDE, DXT_SIDE, flags));
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), DXT_SIDE, DXT_SIDE, blocks.data(), flags);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DXT_SIDE * DXT_SIDE);
    ReportQuality(state, rgba, blocks, flags);
}
BENCHMARK(BM_DxtEncodeSquish)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---- Mip chains -------------------------------------------------------------

// Argument: the format of a 2048 x 2048 image whose whole chain is built.
void BM_MipChain2048(benchmark::State& state)
{
    const uint32_t format = uint32_t(state.range(0));
    const ImgDims dims = {2048, 2048};
    // Halving 2048 down to 1 makes 12 levels.
    const uint32_t levels = ImgCalcLevelCount(dims);
    ImgLevels img = ImgMemAllocFormat(format, dims, 0, nullptr);
    {
        // Level 0 from the picture, converted into the format once.
        std::vector<uint32_t> picture = MakePicture(dims.x, dims.y);
        // The picture lives only in this block, so its 16 MiB are freed before timing starts.
        const uint8_t* s[1] = {reinterpret_cast<uint8_t*>(picture.data())};
        ImgBlt(img, nullptr, format, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
               nullptr);
    }
    for (auto _ : state) {
        // Generation starts at level 1 and takes level 0 as its source, so every iteration repeats
        // the same work.
        ImgMipGenerate(img, format, dims, nullptr, 1, levels);
        benchmark::ClobberMemory();
    }
    // Only the pixels of level 0 are counted; the smaller levels add about a third more that the
    // rate leaves out.
    state.SetItemsProcessed(int64_t(state.iterations()) * dims.x * dims.y);
    MEM_FREE(img);
}
BENCHMARK(BM_MipChain2048)
    ->Arg(GR_FORMAT_ARGB8888)
    ->Arg(GR_FORMAT_RGB565)
    ->Arg(GR_FORMAT_DXT1)
    ->Arg(GR_FORMAT_DXT5)
    ->Unit(benchmark::kMillisecond);

} // namespace
