// The environment's per-frame cost: EnvUpdate with 2,000 local records
// around a moving camera target (blending, light, wind, clouds and sky),
// and the sky and cloud updates alone.
#include "engine/map/env/environment.h"
#include "tools/mapfile/mapenv.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times the environment's work for a frame, once as a whole and once for sky and clouds alone.
// Both benchmarks build their environment through EnvBenchCreate, which extends a sample, adds the
// asked number of local records, serializes it and loads the bytes with this rectangle as bounds.
// The second one feeds in the weights by hand.
const float s_envBenchRect[4] = {-24576, -24576, 24576, 24576};

CEnvironment* EnvBenchCreate(unsigned records)
{
    MapFileEnv stored = MapFileEnvSample();
    stored.fog.push_back({{10, 20, 30}, 100, 9000, {-5, 7}});
    stored.clouds.push_back({200, 0, 1800, 40, 90, MAP_ENV_NONE});
    stored.sky.push_back(stored.sky[0]);
    stored.wind.push_back({30, 10, 100, 40});
    // A 45 x 45 grid of overlapping circles 1,000 units apart, every
    // fifth a polygon.
    for (unsigned i = 0; i < records; ++i) {
        // Record 46 lands in column 1, row 1, at (-21000, -21000). With 2,000 records the centres
        // stay within 22,000 of the origin, inside the rectangle.
        const int32_t x = int32_t(i % 45) * 1000 - 22000, y = int32_t(i / 45) * 1000 - 22000;
        const uint16_t g = uint16_t(i % 2);
        stored.locals.push_back({{g, 0, 1, 0, 0, g, 0, 1}, x, y, 300, 900});
        // The polygon is a square of 1,000 units around the record's centre, tied to it by the
        // index i.
        if (i % 5 == 0)
            stored.polygons.push_back({uint16_t(i),
                                       {float(x - 500), float(y - 500), float(x + 500),
                                        float(y - 500), float(x + 500), float(y + 500),
                                        float(x - 500), float(y + 500)}});
    }
    MapBytes bytes = MapFileEnvPayload(stored);
    return EnvCreate(s_envBenchRect, unsigned(bytes.size()), bytes.data(), nullptr, nullptr);
}

void BM_EnvUpdate(benchmark::State& state)
{
    CEnvironment* env = EnvBenchCreate(unsigned(state.range(0)));
    const float view[3] = {0.6f, 0.8f, 0};
    unsigned frame = 0;
    for (auto _ : state) {
        // The target circles at radius 15,000, moving about 15 units a frame, so the nearby
        // records keep changing.
        const float angle = float(frame++) * 0.001f;
        const float target[3] = {15000 * std::cos(angle), 15000 * std::sin(angle), 0};
        EnvUpdate(env, 0.016f, target, view);
    }
    benchmark::DoNotOptimize(env->current.fog.end);
    EnvDestroy(env);
}
BENCHMARK(BM_EnvUpdate)->Arg(0)->Arg(2000);

void BM_EnvSkyAndClouds(benchmark::State& state)
{
    CEnvironment* env = EnvBenchCreate(4);
    const float target[3] = {0, 0, 0}, view[3] = {1, 0, 0};
    // One full update runs first, because the loop reads windDir and current from the environment.
    EnvUpdate(env, 0.016f, target, view);
    const float camera[3] = {0, 0, -500};
    TArray<HGrModel> models;
    for (auto _ : state) {
        SkyAddWeight(&env->sky, -1, 0.6f);
        SkyAddWeight(&env->sky, 0, 0.4f);
        CloudsAddWeight(&env->clouds, -1, 0.6f);
        CloudsAddWeight(&env->clouds, 0, 0.4f);
        CloudsUpdate(env, 0.016f, env->windDir);
        SkyUpdate(&env->sky, 0.016f, env->current, env->current);
        EnvCollectRenderModels(env, camera, &models);
        // The weights are added anew in each pass; without emptying the arrays they would pile up
        // and later passes would do more work.
        env->sky.m_selectArray.SetCount(0);
        env->clouds.weights.SetCount(0);
        models.SetCount(0);
    }
    EnvDestroy(env);
}
BENCHMARK(BM_EnvSkyAndClouds);

} // namespace
