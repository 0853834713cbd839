// Animation speed: one frame of 200 characters of 71 bones each (seven
// limbs of ten bones), with a few cross-fades every frame, through the model
// subsystem's playback and pose pass, beside a plain sampler over the same
// keys written with glm; and one frame of 10,000 static props. A model loads
// only with a geometry, so both carry the placed block's cube; each benchmark
// checks that its models loaded before timing.
#include "base/rtl/file.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// One root plus 7 limbs of 10 bones gives the 71 bones of a character. The glm sampler sizes its
// arrays from the same constants, so a change here alters both benchmarks alike.
const unsigned MA_BENCH_LIMBS = 7;
const unsigned MA_BENCH_LIMB_BONES = 10;
const unsigned MA_BENCH_KEYS = 30;
const unsigned MA_BENCH_MODELS = 200;

// The placed block's cube, skinned to the first bone, with its material.
void MaBenchGiveGeometry(MwFile* f)
{
    const MwFile block = MwMakeBlock(10.0f, 10.0f);
    f->m_hasGeometry = true;
    f->m_geometry = block.m_geometry;
    f->m_textures = block.m_textures;
}

// Builds the skeleton as a flat list in which each bone says how many levels to close before it
// opens its own. The local depth mirrors that nesting, so the bones must be added in tree order.
MwFile MaBenchCharacter()
{
    MwFile f;
    MaBenchGiveGeometry(&f);
    f.m_hasSkeleton = true;
    MwSkeleton& s = f.m_skeleton;
    s.m_cylinders.push_back({0.0f, 30.0f, 90.0f, 0.0f});
    unsigned depth = 0;
    // The seed is also the bone's index in the list. It shifts the phase of the keys, so
    // neighbouring bones move differently, and the glm sampler derives its phases from the same
    // index.
    auto bone = [&](unsigned pop, unsigned seed) {
        MwGeoAnim a;
        a.m_pivot[0] = float(seed % 5);
        a.m_pivot[2] = float(seed % 3);
        a.m_flags = pop;
        // Keys lie 10000 apart, so the 30 of them cover times 0 to 290000, where the second
        // sequence ends.
        for (unsigned k = 0; k < MA_BENCH_KEYS; ++k) {
            const uint32_t t = k * 10000;
            const float phase = 0.2f * float(k) + 0.1f * float(seed);
            a.m_transTimes.push_back(t);
            // Translations are a flat run of floats, three for each entry in the times, while a
            // rotation is one entry of three angle words.
            a.m_translations.insert(a.m_translations.end(),
                                    {std::sin(phase), std::cos(phase), 0.5f * float(seed % 2)});
            a.m_rotTimes.push_back(t);
            a.m_rotations.push_back({MwAngleWord(0.3f * std::sin(phase)), MwAngleWord(0.1f),
                                     MwAngleWord(0.5f * std::cos(phase))});
        }
        s.m_geoAnims.push_back(std::move(a));
        // The pops happen before the bone is opened: at depth 11, a pop of 10 leaves the root, and
        // the new bone brings the depth to 2.
        depth = depth + 1 - pop;
    };
    bone(0, 0);
    // The first limb opens straight under the root with no pop. Each later limb first pops depth -
    // 1 levels, which closes the previous limb's ten bones but keeps the root open.
    for (unsigned limb = 0; limb < MA_BENCH_LIMBS; ++limb)
        for (unsigned b = 0; b < MA_BENCH_LIMB_BONES; ++b)
            bone(b == 0 && limb ? depth - 1 : 0, limb * MA_BENCH_LIMB_BONES + b + 1);
    // Closes what is still open after the last bone, here 11 levels: the last limb's ten and the
    // root.
    s.m_lastPop = depth;
    s.m_sequences = {{0x1, 0, 150000, 0, 0, 1.0f, 0}, {0x2, 150000, 290000, 0, 0, 1.0f, 0}};
    return f;
}

// Rebuilds the character into a runtime file in the temporary folder.
std::u16string MaBenchRuntimeFile()
{
    return MdlBenchRuntimeFile(MaBenchCharacter(), "tallowin-anim-bench.mdl");
}

void BM_AnimateCharacters(benchmark::State& state)
{
    const std::u16string name = MaBenchRuntimeFile();
    std::vector<HModel> models;
    for (unsigned i = 0; i < MA_BENCH_MODELS; ++i) {
        const float at[3] = {float(i), 0.0f, 0.0f};
        models.push_back(ModelLoadDefault(name.c_str(), at));
        // Neighbouring characters start on different sequences, and the small advance below puts
        // each at its own time, so they do not all sample the same pose.
        ModelPlaySequence(models.back(), 1 + i % 2, MODEL_SEQFLAG_CUT);
        ModelAnimate(models.back(), 0.001f * float(i));
    }
    for (HModel model : models) {
        if (!ModelIsLoaded(model)) {
            state.SkipWithError("the character did not load");
            break;
        }
    }
    unsigned frame = 0;
    for (auto _ : state) {
        // A few of them change sequence every frame, so cross-fades run.
        for (unsigned i = 0; i < MA_BENCH_MODELS; ++i) {
            // Each character's turn comes once in 30 frames, so 6 or 7 of the 200 switch in a
            // frame. Character 0 asks for sequence 1 at frame 0, 2 at frame 30 and 1 again at
            // frame 60.
            if ((frame + i) % 30 == 0)
                ModelPlaySequence(models[i], 1 + (frame / 30 + i) % 2, 0);
            ModelAnimate(models[i], 1.0f / 30.0f);
        }
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MA_BENCH_MODELS);
    for (HModel model : models)
        HandleClose(model);
    // The handles are closed first, so none held here keeps the character in use when the flush
    // runs. The file is deleted last.
    ModelFlushUnused();
    std::filesystem::remove(std::filesystem::path(name));
}
BENCHMARK(BM_AnimateCharacters)->Unit(benchmark::kMillisecond);

// The same keys sampled with glm: linear translation, spherical rotation,
// one matrix per bone from its parent's.
void BM_GlmSampler(benchmark::State& state)
{
    const unsigned bones = 1 + MA_BENCH_LIMBS * MA_BENCH_LIMB_BONES;
    std::vector<glm::vec3> translations(bones * MA_BENCH_KEYS);
    std::vector<glm::quat> rotations(bones * MA_BENCH_KEYS);
    std::vector<int> parents(bones);
    for (unsigned b = 0; b < bones; ++b) {
        // Bones 1, 11, 21 and so on start a limb and hang from the root; any other bone hangs from
        // the one before it. A parent thus comes before its children.
        parents[b] = b == 0 ? -1 : (b - 1) % MA_BENCH_LIMB_BONES == 0 ? 0 : int(b) - 1;
        for (unsigned k = 0; k < MA_BENCH_KEYS; ++k) {
            const float phase = 0.2f * float(k) + 0.1f * float(b);
            translations[b * MA_BENCH_KEYS + k] = glm::vec3(std::sin(phase), std::cos(phase), 0);
            rotations[b * MA_BENCH_KEYS + k] =
                glm::quat(glm::vec3(0.3f * std::sin(phase), 0.1f, 0.5f * std::cos(phase)));
        }
    }
    std::vector<glm::mat4> pose(bones);
    std::vector<float> times(MA_BENCH_MODELS);
    for (unsigned i = 0; i < MA_BENCH_MODELS; ++i)
        times[i] = 0.001f * float(i);
    for (auto _ : state) {
        for (unsigned i = 0; i < MA_BENCH_MODELS; ++i) {
            // At ten keys a second, 1.5 seconds spans the first 15 key intervals, the same stretch
            // as the character's first sequence.
            times[i] = std::fmod(times[i] + 1.0f / 30.0f, 1.5f);
            const float keyAt = times[i] * 10.0f;
            // The upper bound keeps key k + 1 inside the bone's own 30 keys. A time of 0.25 gives
            // keyAt 2.5, so k is 2 and the blend factor 0.5.
            const unsigned k = std::min(unsigned(keyAt), MA_BENCH_KEYS - 2);
            const float f = keyAt - float(k);
            for (unsigned b = 0; b < bones; ++b) {
                const glm::vec3 t = glm::mix(translations[b * MA_BENCH_KEYS + k],
                                             translations[b * MA_BENCH_KEYS + k + 1], f);
                const glm::quat q = glm::slerp(rotations[b * MA_BENCH_KEYS + k],
                                               rotations[b * MA_BENCH_KEYS + k + 1], f);
                glm::mat4 local = glm::mat4_cast(q);
                local[3] = glm::vec4(t, 1.0f);
                // One forward pass is enough because the parent's matrix for this character is
                // already in the array.
                pose[b] = parents[b] < 0 ? local : pose[size_t(parents[b])] * local;
            }
            benchmark::DoNotOptimize(pose.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MA_BENCH_MODELS);
}
BENCHMARK(BM_GlmSampler)->Unit(benchmark::kMillisecond);

// 10,000 props that do not move: after their first pass each render only
// selects its detail and re-queues.
void BM_StaticProps(benchmark::State& state)
{
    MwFile f;
    MaBenchGiveGeometry(&f);
    f.m_hasSkeleton = true;
    f.m_skeleton.m_cylinders.push_back({0.0f, 30.0f, 90.0f, 0.0f});
    // A single bone without keys, and below a sequence that starts and ends at 0, leave nothing to
    // animate.
    f.m_skeleton.m_geoAnims.resize(1);
    f.m_skeleton.m_sequences = {{0x1, 0, 0, 0, 0, 1.0f, 0}};
    const std::u16string name = MdlBenchRuntimeFile(f, "tallowin-prop-bench.mdl");
    std::vector<HModel> props;
    for (unsigned i = 0; i < 10000; ++i) {
        // Lays the props out in a 100 by 100 grid, 50 units apart: prop 250 stands at (2500, 100).
        const float at[3] = {float(i % 100) * 50.0f, float(i / 100) * 50.0f, 0.0f};
        props.push_back(ModelLoadDefault(name.c_str(), at));
    }
    TArray<HGrModel> queue;
    // This untimed pass takes the props' first render out of the measurement, and its queue shows
    // whether anything was drawn at all.
    for (HModel prop : props)
        ModelRender(prop, 1.0f / 30.0f, &queue, 0);
    bool loaded = true;
    for (HModel prop : props)
        loaded = loaded && ModelIsLoaded(prop);
    if (!loaded || !queue.Count())
        state.SkipWithError(loaded ? "the props queued nothing" : "the prop did not load");
    for (auto _ : state) {
        // Without emptying the queue it would grow by another round of props in every iteration.
        queue.SetCount(0);
        for (HModel prop : props)
            ModelRender(prop, 1.0f / 30.0f, &queue, 0);
        benchmark::DoNotOptimize(queue.Ptr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    for (HModel prop : props)
        HandleClose(prop);
    ModelFlushUnused();
    std::filesystem::remove(std::filesystem::path(name));
}
BENCHMARK(BM_StaticProps)->Unit(benchmark::kMillisecond);

} // namespace
