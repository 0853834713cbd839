// A 1920 x 1080 screenshot as the interface waits for it: the back buffer
// read back as 32-bit pixels (through the recording back end, which
// converts from a picture in memory) and encoded as JPEG.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/record/grddirecord.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const uint32_t SHOT_BENCH_WIDTH = 1920;
const uint32_t SHOT_BENCH_HEIGHT = 1080;

// A picture with gradients and edges, so the encoder has detail to code.
std::vector<uint32_t> ShotBenchPicture()
{
    std::vector<uint32_t> pixels(size_t(SHOT_BENCH_WIDTH) * SHOT_BENCH_HEIGHT);
    for (uint32_t y = 0; y < SHOT_BENCH_HEIGHT; ++y)
        for (uint32_t x = 0; x < SHOT_BENCH_WIDTH; ++x) {
            const uint32_t r = (x * 255) / SHOT_BENCH_WIDTH;
            const uint32_t g = (y * 255) / SHOT_BENCH_HEIGHT;
            const uint32_t b = ((x / 16 + y / 16) & 1) ? 200 : 40;
            pixels[size_t(y) * SHOT_BENCH_WIDTH + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    return pixels;
}

void BM_ShotReadBackAndJpeg(benchmark::State& state)
{
    DdiRecord::Install();
    DdiRecord::Reset();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SHOT_BENCH_WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SHOT_BENCH_HEIGHT);
    GrDeviceValidate(device);
    const std::vector<uint32_t> back = ShotBenchPicture();
    DdiRecord::SetReadBackSource(back.data(), GR_FORMAT_ARGB8888, SHOT_BENCH_WIDTH,
                                 SHOT_BENCH_HEIGHT, int32_t(SHOT_BENCH_WIDTH * 4));
    std::vector<uint32_t> pixels(back.size());
    size_t bytes = 0;
    for (auto _ : state) {
        GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{SHOT_BENCH_WIDTH, SHOT_BENCH_HEIGHT},
                         pixels.data());
        const uint8_t* level = reinterpret_cast<const uint8_t*>(pixels.data());
        TArray<uint8_t> jpeg;
        if (!ImgJpegWrite(&level, nullptr, GR_FORMAT_XRGB8888,
                          ImgDims{SHOT_BENCH_WIDTH, SHOT_BENCH_HEIGHT}, 1, &jpeg)) {
            state.SkipWithError("JPEG encoding failed");
            break;
        }
        bytes = jpeg.Count();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = double(bytes);
    DdiRecord::SetReadBackSource(nullptr, 0, 0, 0, 0);
    HandleClose(device);
}
BENCHMARK(BM_ShotReadBackAndJpeg)->Unit(benchmark::kMillisecond);

} // namespace
