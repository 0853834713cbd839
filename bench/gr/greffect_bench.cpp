// The effects' frame work: a particle cloud of about 2,000 live particles
// stepped at 60 updates a second and written as quads, a lightning effect of
// 8 sources bolting 8 segments each, and a streak of 16 trails.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/gr/effect/greffectint.h"

namespace {

// Times one frame of a particle cloud, a lightning effect and a streak, each updated and then
// written into buffers in ordinary memory. Each benchmark creates and updates its effect through a
// handle, and uses the internal object to write the vertices and read a closing counter. The
// update comes before the output in each frame, because the vertex and index counts are asked for
// afresh once the effect has changed. Buffers are allocated once, before timing starts.
void Identity(GrMatrix* state, GrMatrix* world)
{
    GrMatrixIdentity(&state[0]);
    GrMatrixIdentity(&state[1]);
    GrMatrixIdentity(world);
}

void BM_CloudStep(benchmark::State& state)
{
    // A fixed seed makes the random sequence the same each time the benchmark function is entered.
    Rand15Seed(1);
    HGrCloud cloud = GrCloudCreate(0, 1, {0, 0, 1}, {0, 0, -9.8f}, 0.2f, {1.5f, 2}, 0, nullptr,
                                   GR_CLOUD_RANDOM_ROTATION);
    // Four emitters at 300 particles a second give 1,200 a second; with lifetimes of 1.5 to 2
    // seconds, about 1,200 * 1.75 = 2,100 are alive at once.
    for (unsigned i = 0; i < 4; ++i)
        GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 1 / 300.0f, {0, 1}, {0, 0, 5}, {0, 1},
                          {0, 1}, {0, 2}, {1, 2});
    // The plane is z = 0 facing up. Free fall from the emitters at z = 5 takes about 1 second,
    // within a particle's lifetime, so bounces are part of the measured work.
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t type = GR_CLOUD_OBSTACLE_BOUNCE;
    const float damping = 0.3f;
    GrCloudSetObstacles(cloud, 1, plane, &type, &damping);
    const float times[3] = {0, 1, 2};
    const uint32_t colors[3] = {0xFFFFFFFF, 0x80FF8000, 0x00000000};
    const float sizes[3] = {0.5f, 1, 2};
    GrCloudSetColorRamp(cloud, 3, times, colors);
    GrCloudSetScaleRamp(cloud, 3, times, sizes);
    const uint32_t on[4] = {1, 1, 1, 1};
    // 180 updates are 3 seconds, longer than the longest lifetime of 2, so the particle count has
    // levelled off before timing.
    for (unsigned i = 0; i < 180; ++i)
        GrCloudUpdate(cloud, 1 / 60.0f, nullptr, 4, on);
    CIGrCloud* c = IGrCloudFromHandle(cloud);
    // Room for the largest cloud, at four vertices and six indices a quad, lets the live count
    // vary between frames without a reallocation.
    std::vector<CloudVertex> vertices(4 * GR_CLOUD_MAX_PARTICLES);
    std::vector<uint16_t> indices(6 * GR_CLOUD_MAX_PARTICLES);
    GrMatrix matrices[2], world;
    Identity(matrices, &world);
    for (auto _ : state) {
        GrCloudUpdate(cloud, 1 / 60.0f, nullptr, 4, on);
        uint32_t worldSpace = 0;
        c->OutputVertices(c->GetVertexCount(), vertices.data(), CloudVertex::Fvf,
                          c->GetIndexCount(), indices.data(), &world, matrices, &worldSpace,
                          0x40000);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["particles"] = double(c->m_particleArray.Count());
    HandleClose(cloud);
}
BENCHMARK(BM_CloudStep);

void BM_LightningStep(benchmark::State& state)
{
    Rand15Seed(1);
    HGrLightning lightning =
        GrLightningCreate(0, {0.2f, 0.4f}, 20, 8, 2, 1, 0.2f, 0.3f, GR_LIGHTNING_PHASE);
    // Source i lies at (i, 0, 0) and target i at (i, 10, 0). The mask 0xFF has eight bits set, as
    // many as there are sources.
    for (unsigned i = 0; i < 8; ++i) {
        GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_SPHERE, {0, 1}, {float(i), 10, 0});
        GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_HEMISPHERE, 0.05f, {0, 1},
                             {float(i), 0, 0}, 0xFF);
    }
    CIGrLightning* l = IGrLightningFromHandle(lightning);
    // 65,536 vertices are as many as a 16-bit index can address.
    std::vector<CloudVertex> vertices(65536);
    std::vector<uint16_t> indices(65536 * 3);
    GrMatrix matrices[2], world;
    Identity(matrices, &world);
    for (auto _ : state) {
        GrLightningUpdate(lightning, 1 / 60.0f, 0xFF, 0xFF);
        uint32_t worldSpace = 0;
        l->OutputVertices(l->GetVertexCount(), vertices.data(), CloudVertex::Fvf,
                          l->GetIndexCount(), indices.data(), &world, matrices, &worldSpace, 0);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["bolts"] = double(l->m_bolts.Count());
    HandleClose(lightning);
}
BENCHMARK(BM_LightningStep);

void BM_StreakStep(benchmark::State& state)
{
    HGrStreak streak = GrStreakCreate(0);
    for (unsigned i = 0; i < 16; ++i)
        GrStreakAddEmitter(streak, 0.5f, 1 / 60.0f, 1, 0);
    CIGrStreak* s = IGrStreakFromHandle(streak);
    std::vector<CloudVertex> vertices(2 * GR_STREAK_MAX_DROPS);
    std::vector<uint16_t> indices(6 * GR_STREAK_MAX_DROPS);
    float x = 0;
    // Moving 0.1 in 1/60 second is 6 units a second, which matches the velocity passed for both
    // edges. Change the two together.
    for (auto _ : state) {
        x += 0.1f;
        for (unsigned i = 0; i < 16; ++i)
            GrStreakUpdateEmitter(streak, i, 1 / 60.0f, {x, float(i), 0}, {6, 0, 0},
                                  {x, float(i), 1}, {6, 0, 0});
        GrStreakUpdateBounds(streak);
        uint32_t worldSpace = 0;
        s->OutputVertices(s->GetVertexCount(), vertices.data(), CloudVertex::Fvf,
                          s->GetIndexCount(), indices.data(), nullptr, nullptr, &worldSpace, 0);
        benchmark::DoNotOptimize(vertices.data());
    }
    // This is the count left after the last frame, not an average.
    state.counters["drops"] = double(s->m_totalSegments);
    HandleClose(streak);
}
BENCHMARK(BM_StreakStep);

} // namespace
