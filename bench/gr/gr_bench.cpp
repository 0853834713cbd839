// Command-queue throughput of a device (records written and handed to a back
// end that walks them by their size words), and view culling of 10,000 boxes
// and of a ground grid.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grxform.h"

namespace {

uint64_t s_walked;

// A back end that only steps over the records, as a real one walks its
// buffer before executing; every command succeeds.
unsigned WalkExecute(uint32_t, uint32_t bytes, const void* commands)
{
    const auto* p = static_cast<const uint8_t*>(commands);
    for (uint32_t at = 0; at < bytes;) {
        const auto* header = reinterpret_cast<const DdiCmdHeader*>(p + at);
        at += header->type == DDI_CMD_DRAW_BATCH
                  ? reinterpret_cast<const DdiCmdDrawBatch*>(header)->batchBytes
                  : header->size;
        ++s_walked;
    }
    return DDI_RESULT_OK;
}

HGrDevice MakeDevice()
{
    GrDdiSetHardwareEntry(WalkExecute);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    return device;
}

// `count` state records a frame into the frame queue, then one flush.
void BM_QueueThroughput(benchmark::State& state)
{
    HGrDevice device = MakeDevice();
    const unsigned count = unsigned(state.range(0));
    const uint32_t color = 0xFF000000;
    for (auto _ : state) {
        for (unsigned i = 0; i < count; ++i) {
            float x = float(i % 100) / 200.0f;
            GrDeviceSetViewport(device, {x, x, 1 - x, 1 - x});
        }
        GrDeviceClear(device, 1, &color);
        GrDevicePresent(device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (count + 3));
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(sizeof(DdiCmdSetViewport)));
    HandleClose(device);
}
BENCHMARK(BM_QueueThroughput)->Arg(1000)->Arg(10000)->Arg(100000);

// Bounds of 10,000 boxes spread over a 2 km square, culled against the view
// volume of a camera over it.
void BM_CullBoxes(benchmark::State& state)
{
    HGrDevice device = MakeDevice();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 800, 16.0f / 9,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 40}, {300, 400, 0}, {0, 0, 1});
    const GrVec3 quads[2][4] = {
        {{80, 100, 0}, {120, 70, 0}, {120, 70, 30}, {80, 100, 30}},
        {{200, 300, 0}, {260, 250, 0}, {260, 250, 50}, {200, 300, 50}},
    };
    GrTransformSetOccluders(2, quads);
    GrTransformStateInfo info;
    GrTransformStateGetInfo(GrTransformGetState(), &info);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(-1000, 1000), size(0.5f, 20);
    std::vector<GrBounds> boxes(10000);
    for (GrBounds& b : boxes) {
        GrVec3 lo = {place(rng), place(rng), 0};
        GrBoundsFromBox(&b, lo, {lo.x + size(rng), lo.y + size(rng), size(rng)});
    }
    unsigned visible = 0;
    for (auto _ : state) {
        visible = 0;
        float depth;
        for (const GrBounds& b : boxes)
            visible += GrBoundsCullView(b, info.planes, info.farDistance, info.occluderCount,
                                        info.occluders, &depth);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
    HandleClose(device);
}
BENCHMARK(BM_CullBoxes);

// The visible spans of a 4-unit ground grid, asked once a frame by the terrain.
void BM_CullGridSpans(benchmark::State& state)
{
    HGrDevice device = MakeDevice();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 800, 16.0f / 9,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 40}, {300, 400, 0}, {0, 0, 1});
    GrTransformGetState();
    GrCellRect rect;
    GrCullGridSpans({4, 4}, {0, 0}, nullptr, &rect);
    std::vector<GrCellSpan> spans(size_t(rect.y1 - rect.y0));
    for (auto _ : state) {
        GrCullGridSpans({4, 4}, {rect.y0, rect.y1}, spans.data(), nullptr);
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["rows"] = double(spans.size());
    HandleClose(device);
}
BENCHMARK(BM_CullGridSpans);

} // namespace
