// The model draw: submitting, sorting and batching 2,000 submodels into a
// device's frame queue (the aim is well under a millisecond), and vertex
// conversion against a plain memory copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grxform.h"

namespace {

// A back end that only steps over the records; every command succeeds.
unsigned StepExecute(uint32_t, uint32_t bytes, const void* commands)
{
    const auto* p = static_cast<const uint8_t*>(commands);
    for (uint32_t at = 0; at < bytes;) {
        const auto* header = reinterpret_cast<const DdiCmdHeader*>(p + at);
        // A draw batch gives its full length in batchBytes, the other records in their header. A
        // length of zero would keep this loop from ending.
        at += header->type == DDI_CMD_DRAW_BATCH
                  ? reinterpret_cast<const DdiCmdDrawBatch*>(header)->batchBytes
                  : header->size;
    }
    return DDI_RESULT_OK;
}

// Holds the handles that BuildScene opens for the benchmark. There is no destructor, so each built
// scene must be passed to FreeScene.
struct Scene
{
    HGrDevice device = nullptr;
    std::vector<HGrModel> models;
    std::vector<HGrMaterial> materials;
    std::vector<HGrTexture> textures;
    std::vector<HGrLight> lights;
};

// 400 models of 5 submodels: 2,000 submodels in opaque, translucent and
// back-to-front groups over 12 materials, a quarter of them lit by 8 lights.
void BuildScene(Scene* s)
{
    // The entry is installed before the device exists, so that anything the device hands over from
    // its creation on goes to StepExecute.
    GrDdiSetHardwareEntry(StepExecute);
    s->device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetMode(s->device, GR_MODE_WINDOWED);
    GrDeviceValidate(s->device);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.6f, 5000.0f, 1.0f,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 5}, {0, 1, 5}, {0, 0, 1});
    // The products stay within their bytes: c = 3 gives 0x90C0F0, so the top byte remains 0x80 for
    // all four textures.
    for (uint32_t c = 0; c < 4; ++c)
        s->textures.push_back(GrBuildColorTexture(0x80000000u | (c * 0x304050u)));
    struct Kind
    {
        unsigned op, sort;
        bool lit;
    } kinds[] = {{GR_TEXOP_LOAD, 1, false},
                 {GR_TEXOP_LOAD, 2, true},
                 {GR_TEXOP_LOAD_ALPHA_TEST, 3, false},
                 {GR_TEXOP_BLEND_ALPHA, 5, false},
                 {GR_TEXOP_ADD, 9, false},
                 {GR_TEXOP_LOAD, 12, false}};
    // Six kinds with two textures each make the 12 materials. Unlit kinds use textures 0 and 1,
    // the lit kind 2 and 3.
    for (const Kind& k : kinds)
        for (unsigned t = 0; t < 2; ++t) {
            const uint32_t flags =
                k.lit ? GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX : 0;
            s->materials.push_back(GrMaterialCreate(1, &s->textures[t + (k.lit ? 2 : 0)], &k.op,
                                                    &flags, nullptr, nullptr, 0, k.sort));
        }
    for (unsigned i = 0; i < 400; ++i) {
        // A grid of 20 by 20 models, x from -40 to 36 and y from 30 to 144, in front of the
        // camera, which looks along +y.
        float x = (float(i % 20) - 10) * 4.0f, y = 30.0f + float(i / 20) * 6.0f;
        HGrGeoset geosets[5];
        HGrMaterial materials[5];
        for (unsigned j = 0; j < 5; ++j) {
            float z = float(j) * 2.0f - 4.0f;
            geosets[j] = GrBuildBoxGeoset({x - 1, y - 1, z - 1}, {x + 1, y + 1, z + 1});
            // 7 and 12 have no common factor, so any 12 models in a row start at 12 different
            // materials. Within a model the step is 3: model 1 takes materials 7, 10, 1, 4 and 7.
            materials[j] = s->materials[(i * 7 + j * 3) % s->materials.size()];
        }
        s->models.push_back(GrModelCreate(5, geosets, materials, nullptr, nullptr));
        for (HGrGeoset g : geosets)
            HandleClose(g);
        // The box corners already hold each model's place in the world, so the transform must be
        // the identity or the offset would be added twice.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s->models.back(), 0);
    }
    // Runs once, after every model has been given its transform.
    GrModelsCaptureTransforms(unsigned(s->models.size()), s->models.data());
    const uint8_t white[4] = {255, 255, 255, 255};
    for (unsigned i = 0; i < 8; ++i) {
        HGrLight light = GrLightCreate(GR_LIGHT_OMNI, white, 1.0f);
        GrLightSetPosition(light, {float(i) * 10.0f - 40.0f, 60.0f, 10.0f}, false);
        s->lights.push_back(light);
    }
}

// Closes users before what they use: models before materials, materials before textures, and the
// device after them all. The light state is reset once the lights are closed.
void FreeScene(Scene* s)
{
    for (HGrModel m : s->models)
        HandleClose(m);
    for (HGrLight l : s->lights)
        HandleClose(l);
    for (HGrMaterial m : s->materials)
        HandleClose(m);
    for (HGrTexture t : s->textures)
        HandleClose(t);
    HandleClose(s->device);
    IGrLightReset();
}

void BM_RenderModels2000Submodels(benchmark::State& state)
{
    Scene scene;
    BuildScene(&scene);
    CGrDevice* dev = IGrDeviceFromHandle(scene.device);
    // Empties the queue of what the setup left there, so the first iteration counts only the model
    // draw.
    GrDeviceFlush(scene.device);
    uint64_t drawn = 0;
    for (auto _ : state) {
        GrDeviceRenderModels(scene.device, unsigned(scene.models.size()), scene.models.data(), 0);
        // Has to be read before the truncation below sets the count to zero.
        drawn += dev->m_queues[GR_QUEUE_FRAME].data.Count();
        // What a flush does after the back end ran, without the back end.
        dev->m_queues[GR_QUEUE_FRAME].data.Truncate(0);
        IGrModelReleaseRenderQueue(dev->m_id);
        IGrLightForgetSlots();
    }
    state.counters["queue_bytes"] = double(drawn) / double(state.iterations());
    // 2000 is 400 models of 5 submodels and must follow any change to BuildScene.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
    FreeScene(&scene);
}
BENCHMARK(BM_RenderModels2000Submodels)->Unit(benchmark::kMicrosecond);

// Vertex counts: 65,536 (the buffers stay in the caches) and 1,048,576
// (tens of megabytes: main memory's bandwidth).
void Convert(benchmark::State& state, uint32_t dest, uint32_t source, bool transform)
{
    const unsigned VERTICES = unsigned(state.range(0));
    std::vector<uint8_t> in(size_t(VERTICES) * GrFvfGetStride(source));
    // Fills the source with a fixed byte pattern that repeats every 256 bytes, so runs convert the
    // same data.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7);
    // Group fields must name a matrix.
    if (source & GR_FVF_GROUP)
        for (unsigned v = 0; v < VERTICES; ++v)
            std::memset(&in[size_t(v) * GrFvfGetStride(source) + 12], 0, 4);
    std::vector<uint8_t> out(size_t(VERTICES) * GrFvfGetStride(dest));
    // A single matrix that moves by (1, 2, 3). Group 0 is the only one that exists, which is why
    // the loop above clears the four bytes after the three position floats.
    GrMatrix matrices[1] = {{{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}, 0}};
    for (auto _ : state) {
        ConvertFvf(out.data(), 0, dest, in.data(), source, VERTICES, matrices, transform);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts bytes read plus bytes written, the same way as BM_MemoryCopy, so the two rates can be
    // compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size() + out.size()));
}

void BM_MemoryCopy(benchmark::State& state)
{
    // The same traffic as converting 0x105 to 0x101: read 32 and write 20
    // bytes a vertex.
    const unsigned VERTICES = unsigned(state.range(0));
    std::vector<uint8_t> in(size_t(VERTICES) * 32), out(size_t(VERTICES) * 20);
    for (auto _ : state) {
        // The length is the output's, 20 bytes a vertex: 65,536 vertices copy 1,310,720 bytes,
        // counted twice below as read and written.
        std::memcpy(out.data(), in.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 2));
}
BENCHMARK(BM_MemoryCopy)->Arg(1 << 16)->Arg(1 << 20);

void BM_ConvertDropNormal(benchmark::State& state)
{
    // The destination format comes first and the source second.
    Convert(state, 0x101, 0x105, false);
}
BENCHMARK(BM_ConvertDropNormal)->Arg(1 << 16)->Arg(1 << 20);

void BM_ConvertRigidSkin(benchmark::State& state)
{
    // The only one of these conversions that asks for the matrix to be applied.
    Convert(state, 0x105, 0x107, true);
}
BENCHMARK(BM_ConvertRigidSkin)->Arg(1 << 16)->Arg(1 << 20);

void BM_ConvertPackFrame(benchmark::State& state)
{
    Convert(state, 0x341, 0x335, false);
}
BENCHMARK(BM_ConvertPackFrame)->Arg(1 << 16)->Arg(1 << 20);

void BM_ConvertGeneralPath(benchmark::State& state)
{
    Convert(state, 0x10D, 0x305, false);
}
BENCHMARK(BM_ConvertGeneralPath)->Arg(1 << 16)->Arg(1 << 20);

} // namespace
