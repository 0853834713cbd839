// The map facade's own per-frame cost (MapUpdate and MapRender of the
// default map, the camera moving every frame) and an occluder query over
// 10,000 occluders. Build without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_map && build-bench/bench_map
#include "engine/map/map.h"
#include "engine/map/occluders/occluders.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_MapFrame(benchmark::State& state)
{
    MapCreate(u"(null)", 0, nullptr, nullptr);
    TArray<HGrModel> models;
    const float up[3] = {0, 0, -1};
    float direction[3];
    unsigned frame = 0;
    for (auto _ : state) {
        float angle = float(frame++) * 0.01f;
        const float eye[3] = {1000 * std::cos(angle), 1000 * std::sin(angle), -500};
        const float target[3] = {0, 0, 0};
        MapUpdate(0.016f, eye, target, up, direction);
        bool clear;
        uint32_t color;
        MapRender(0.016f, &models, nullptr, &clear, &color);
        models.SetCount(0);
        benchmark::DoNotOptimize(color);
    }
    MapDestroy();
}
BENCHMARK(BM_MapFrame);

void BM_OccludersQuery(benchmark::State& state)
{
    // A 100 x 100 grid of occluders 1,000 units apart: about 1,250 lie within
    // range of an eye at the centre.
    COccluders* occluders = OccludersCreate();
    for (unsigned i = 0; i < 10000; ++i) {
        Occluder o = {};
        o.id = i;
        o.centre = {float(i % 100) * 1000 - 50000, float(i / 100) * 1000 - 50000, 0};
        for (GrVec3& p : o.points)
            p = o.centre;
        OccludersAdd(occluders, o);
    }
    TArray<GrVec3> points;
    unsigned count = 0;
    OccludersQuery(occluders, {0, 0, 0}, &points, &count); // builds the tree
    for (auto _ : state) {
        points.SetCount(0);
        OccludersQuery(occluders, {0, 0, 0}, &points, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["found"] = count;
    OccludersDestroy(occluders);
}
BENCHMARK(BM_OccludersQuery);

} // namespace
