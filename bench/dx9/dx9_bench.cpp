// Back-end CPU time per 1,000 draw items against the recording Direct3D
// device (recording switched off): a frame of one clear, one draw batch of
// 1,000 geometry items and a present, for cached geosets, for geosets whose
// triangles are sorted every frame, for dynamic geometry, and for a
// two-pass shader over items that change material every 25 items.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gr/dx9/dx9.h"
#include "tests/support/d3d9/d3d9record.h"

namespace {

// With 64 geosets, 1,000 items draw ids 0 to 39 sixteen times each and ids 40 to 63 fifteen times.
const unsigned ITEMS = 1000;
const unsigned GEOSETS = 64;
const unsigned VERTICES = 96;
// Geosets and dynamic geometry share this format. The position must come first in a vertex, since
// MakeGeosets writes it and ComputeDepths reads it at byte 0.
const uint32_t FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | 0x0100;

struct Geoset
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// Filled once by MakeGeosets and kept for every benchmark. The geoset callbacks hand out pointers
// into these vectors, so they must not be resized while a device may still use them.
std::vector<Geoset> s_geosets;
// Three rows of four floats: the identity with no translation.
const float s_matrices[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
// The depth plane of sorted draws; it turns a little every frame, as a
// moving camera does, so that triangles of close depths change places.
float s_plane[4] = {0, 0, 1, 0};

bool GetMetric(uint32_t, unsigned, uint32_t*)
{
    return false;
}
bool GetMode(uint32_t, unsigned* mode)
{
    *mode = GR_MODE_WINDOWED;
    return true;
}
void* GetParent(uint32_t)
{
    return nullptr;
}
const char* GetTitle(uint32_t)
{
    return "Bench";
}
void SetMetric(uint32_t, unsigned, unsigned, uint32_t, bool) {}
void SetMode(uint32_t, unsigned, bool) {}
void NotifyReset(uint32_t) {}
void MarkResident(uint32_t, unsigned, uint32_t) {}
void AddCounter(unsigned, uint32_t) {}

// Returns the index count, 282 here, and the vertex count through the pointer. The id is not
// range-checked; MakeFrame keeps it below GEOSETS.
unsigned GeosetGetIndices(uint32_t id, const uint16_t** indices, unsigned* vertexCount)
{
    *indices = s_geosets[id].indices.data();
    *vertexCount = VERTICES;
    return unsigned(s_geosets[id].indices.size());
}
unsigned GeosetGetVertices(uint32_t id, const void** vertices, uint32_t* fvf)
{
    *vertices = s_geosets[id].vertices.data();
    *fvf = FORMAT;
    return VERTICES;
}
uint32_t DynamicGetFvf(uint32_t)
{
    return FORMAT;
}
uint32_t DynamicGetVertexCount(uint32_t)
{
    return 24;
}
uint32_t DynamicGetIndexCount(uint32_t)
{
    return 36;
}
// Every vertex is zero, so only the cost of the path counts, not the picture. Indices wrap at the
// vertex count: 36 indices over 24 vertices run 0 to 23, then 0 to 11. A vertex count of zero with
// indices to fill would divide by zero.
void DynamicFill(unsigned vertexCount, void* vertices, uint32_t fvf, unsigned indexCount,
                 uint16_t* indices, uint32_t, uint32_t, const float*, uint32_t* software, uint32_t)
{
    std::memset(vertices, 0, vertexCount * IDx9::IDxFvfVertexSize(fvf));
    for (unsigned i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(i % vertexCount);
    *software = 1;
}
// A plain copy sized by the destination format; the source format is ignored, so both must have
// the same layout.
void FvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t, unsigned count,
                const float*)
{
    std::memcpy(dest, source, size_t(count) * IDx9::IDxFvfVertexSize(destFvf));
}
// Depth is the dot product of position and plane normal plus the plane's offset. With plane {0.05,
// 0, 1, 0}, vertex 6 of geoset 0 at (6, 0, 20) gets about 20.3. The position is copied out because
// byte data carries no alignment promise for floats.
void ComputeDepths(float* depths, const void* vertices, uint32_t fvf, unsigned count,
                   const float* planes)
{
    unsigned size = IDx9::IDxFvfVertexSize(fvf);
    for (unsigned i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, static_cast<const uint8_t*>(vertices) + i * size, 12);
        depths[i] = p[0] * planes[0] + p[1] * planes[1] + p[2] * planes[2] + planes[3];
    }
}
const float* GetMatrices(uint32_t, unsigned)
{
    return s_matrices;
}
// Hands out s_plane itself, not a copy, so RunFrames can turn the plane without rebuilding the
// command buffer.
const float* GetDepthPlanes(uint32_t, uint32_t, unsigned)
{
    return s_plane;
}

const float* ModelGetMatrices(uint32_t, unsigned, unsigned* count)
{
    *count = 1;
    return s_matrices;
}
void ViewGetMatrices(uint32_t, float view[16], float projection[16], float eye[3])
{
    // Entries 0, 5, 10 and 15 are the diagonal, so both matrices are the identity.
    for (unsigned i = 0; i < 16; ++i)
        view[i] = projection[i] = (i % 5) ? 0.0f : 1.0f;
    eye[0] = eye[1] = eye[2] = 0;
}
// Shader 1 has one pass, shader 2 two (the second adds).
bool ShaderGetPass(uint32_t shaderId, unsigned pass, unsigned* stageCounts, DdiStageDef* records,
                   uint32_t* flags, bool* last)
{
    *flags = 0;
    records[0] = {1, 13, 13, 0, 0, 0, -1, -1, -1};
    records[1] = {0, pass ? 3 : 0, 0, 0, -1, -1, -1, -1, -1};
    // The last pass is the one whose number plus one equals the shader id: shader 1 ends at pass
    // 0, shader 2 at pass 1. An id of 0 would never report a last pass.
    stageCounts[pass] = 2;
    *last = pass + 1 == shaderId;
    return true;
}
uint32_t s_layers[16];
void CollageGetTextures(uint32_t id, unsigned* count, const uint32_t** ids)
{
    // Ids wrap at 16, so collage 16 uses texture 0 again, yet neighbouring ids always differ in
    // texture. A slot only ever receives its own index, so pointers handed out earlier stay valid
    // and keep their value.
    s_layers[id % 16] = id % 16;
    *count = 1;
    *ids = &s_layers[id % 16];
}
// Seven levels are the full chain for 64 by 64: 64, 32, 16, 8, 4, 2, 1.
void TextureGetInfo(uint32_t, uint32_t* width, uint32_t* height, unsigned* levels, uint32_t* flags)
{
    *width = *height = 64;
    *levels = 7;
    *flags = 0;
}
unsigned TextureGetType(uint32_t)
{
    return 0;
}
// Only candidate 0 exists; a false return ends the list, though the outputs are written either
// way.
bool TextureGetFormatCandidate(uint32_t, unsigned index, unsigned* format, unsigned* bits)
{
    *format = 0;
    *bits = 32;
    return index == 0;
}
// Reports success without writing any texels.
bool TextureBlt(uint32_t, void*, unsigned, int32_t, unsigned)
{
    return true;
}
void GetConstants(uint32_t, unsigned* count, const float** records)
{
    *count = 0;
    *records = nullptr;
}

// Callers name T explicitly, so the compiler checks the function against the exact callback type
// before the cast erases it.
template <class T>
DdiUnfilledProc Fill(T proc)
{
    return reinterpret_cast<DdiUnfilledProc>(proc);
}

DdiCallbacks MakeCallbacks()
{
    // Callbacks not assigned below stay null.
    DdiCallbacks cb = {};
    cb.deviceGetMetric = GetMetric;
    cb.deviceGetMode = GetMode;
    cb.deviceGetParentWindow = GetParent;
    cb.deviceGetTitle = GetTitle;
    cb.deviceSetMetric = SetMetric;
    cb.deviceSetMode = SetMode;
    cb.deviceNotifyReset = NotifyReset;
    cb.dynamicGetFvf = Fill<DdiDynamicGetProc>(DynamicGetFvf);
    cb.dynamicGetIndexCount = Fill<DdiDynamicGetProc>(DynamicGetIndexCount);
    cb.dynamicGetVertexCount = Fill<DdiDynamicGetProc>(DynamicGetVertexCount);
    cb.dynamicOutput = Fill<DdiDynamicFillProc>(DynamicFill);
    cb.fvfComputePlaneDistances = Fill<DdiFvfComputeDepthsProc>(ComputeDepths);
    cb.fvfConvert = Fill<DdiFvfConvertProc>(FvfConvert);
    cb.geosetGetIndices = Fill<DdiGeosetGetIndicesProc>(GeosetGetIndices);
    cb.geosetGetVertices = Fill<DdiGeosetGetVerticesProc>(GeosetGetVertices);
    cb.idMarkResident = MarkResident;
    cb.perfAddCounter = AddCounter;
    cb.transformGetModelDepthPlanes = Fill<DdiTransformGetDepthPlanesProc>(GetDepthPlanes);
    cb.modelGetTransforms = Fill<DdiTransformGetMatricesProc>(GetMatrices);
    cb.modelGetTransformMatrices = Fill<DdiModelGetMatricesProc>(ModelGetMatrices);
    cb.transformGetViewProjection = ViewGetMatrices;
    cb.shaderGetPass = ShaderGetPass;
    cb.collageGetTextures = CollageGetTextures;
    cb.textureGetInfo = TextureGetInfo;
    cb.textureGetType = TextureGetType;
    cb.textureGetFormatCandidate = TextureGetFormatCandidate;
    cb.textureBlt = TextureBlt;
    cb.deviceGetConstants = GetConstants;
    return cb;
}

// The create command carries this object's address, so it has static lifetime rather than living
// in RunFrames.
const DdiCallbacks s_callbacks = MakeCallbacks();

void MakeGeosets()
{
    // Benchmark functions can be called several times; later calls reuse the first data.
    if (!s_geosets.empty())
        return;
    s_geosets.resize(GEOSETS);
    unsigned size = IDx9::IDxFvfVertexSize(FORMAT);
    for (unsigned g = 0; g < GEOSETS; ++g) {
        Geoset& geoset = s_geosets[g];
        geoset.vertices.assign(size_t(size) * VERTICES, 0);
        for (unsigned v = 0; v < VERTICES; ++v) {
            // Since 101 is prime and there are fewer vertices than that, depths within a geoset
            // are all distinct and out of order: geoset 0 starts 0, 37, 74, 10. The varying x is
            // what makes a turn of s_plane[0] shift depths.
            float p[3] = {float(v % 7), float(g), float((v * 37 + g * 11) % 101)};
            std::memcpy(geoset.vertices.data() + size_t(v) * size, p, 12);
        }
        // A sliding window gives triangles 0-1-2, 1-2-3 and so on: 94 triangles, 282 indices.
        for (unsigned t = 0; t + 2 < VERTICES; ++t)
            for (unsigned k = 0; k < 3; ++k)
                geoset.indices.push_back(uint16_t(t + k));
    }
}

// One frame's buffer: clear, a batch of ITEMS items under shader
// `shaderId` (a new material every `materialRun` items), present.
std::vector<uint8_t> MakeFrame(uint32_t itemType, uint32_t itemFlags, uint32_t shaderId = 1,
                               unsigned materialRun = ITEMS)
{
    std::vector<uint8_t> bytes;
    // Growing the vector may move its storage, so positions are remembered as offsets, never as
    // pointers.
    auto add = [&bytes](const void* record, size_t size) {
        size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, record, size);
    };
    DdiCmdClear clear = {{sizeof(clear), DDI_CMD_CLEAR}, 3, 0};
    add(&clear, sizeof(clear));
    size_t batchAt = bytes.size();
    // The size is unknown until the items are added; zero holds its place.
    DdiCmdDrawBatch batch = {{sizeof(batch), DDI_CMD_DRAW_BATCH}, 0, 0};
    add(&batch, sizeof(batch));
    DxCmdDrawShader shader = {{sizeof(shader), DDI_CMD_SET_MATERIAL}, shaderId, 0};
    add(&shader, sizeof(shader));
    for (unsigned i = 0; i < ITEMS; ++i) {
        // Item 0 always satisfies this, so a material precedes the first draw. A run of 25 gives
        // 40 materials, ids 0 to 39; a run of 0 would divide by zero.
        if (i % materialRun == 0) {
            DxCmdDrawMaterial material = {
                {sizeof(material), DDI_CMD_SET_COLLAGE}, i / materialRun, 1.0f};
            add(&material, sizeof(material));
        }
        DxCmdDrawItem item = {};
        item.hdr = {sizeof(item), itemType};
        item.geometryId = i % GEOSETS;
        item.flags = itemFlags;
        add(&item, sizeof(item));
    }
    uint32_t batchBytes = uint32_t(bytes.size() - batchAt);
    // The size covers the batch record through the last item, so it is patched before the present
    // is added. The 12 is a byte offset into DdiCmdDrawBatch and must follow its layout.
    std::memcpy(bytes.data() + batchAt + 12, &batchBytes, 4);
    DdiCmdPresent present = {{sizeof(present), DDI_CMD_PRESENT}, 0};
    add(&present, sizeof(present));
    return bytes;
}

void RunFrames(benchmark::State& state, uint32_t itemType, uint32_t itemFlags,
               uint32_t shaderId = 1, unsigned materialRun = ITEMS)
{
    MakeGeosets();
    D3d9Record::Install();
    // Otherwise the cost of recording calls would be part of the timing.
    D3d9Record::SetRecording(false);
    DdiCmdCreateDevice create = {};
    create.hdr = {sizeof(create), DDI_CMD_CREATE_DEVICE};
    create.callbacks = &s_callbacks;
    DdiCmdValidate validate = {{sizeof(validate), DDI_CMD_VALIDATE}, 0x7FFFF};
    // Built once and replayed, so assembling the buffer is not timed.
    std::vector<uint8_t> frame = MakeFrame(itemType, itemFlags, shaderId, materialRun);
    // The device, its state and one frame must go through before timing.
    if (IDx9DdiExecute(1, sizeof(create), &create) != DDI_RESULT_OK ||
        IDx9DdiExecute(1, sizeof(validate), &validate) != DDI_RESULT_OK ||
        IDx9DdiExecute(1, uint32_t(frame.size()), frame.data()) != DDI_RESULT_OK)
        state.SkipWithError("the back end refused the frame");
    // After SkipWithError the loop below runs no iterations, so a failed setup falls through to
    // the cleanup.
    unsigned turn = 0;
    for (auto _ : state) {
        // The plane's x goes from 0 to 0.75 in steps of 0.05 and starts again every 16 frames.
        // With x positions up to 6, depths shift by at most 4.5.
        s_plane[0] = 0.05f * float(turn++ % 16);
        if (IDx9DdiExecute(1, uint32_t(frame.size()), frame.data()) != DDI_RESULT_OK) {
            state.SkipWithError("the back end refused the frame");
            break;
        }
    }
    // The next run's untimed first frame then starts from the same plane.
    s_plane[0] = 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * ITEMS);
    state.SetLabel("per 1,000 draw items");

    DdiCmdDestroyDevice destroy = {{sizeof(destroy), DDI_CMD_DESTROY_DEVICE}};
    IDx9DdiExecute(1, sizeof(destroy), &destroy);
}

void BM_Dx9CachedGeosets(benchmark::State& state)
{
    RunFrames(state, DDI_CMD_DRAW_STATIC, 0);
}
BENCHMARK(BM_Dx9CachedGeosets)->Unit(benchmark::kMicrosecond);

void BM_Dx9SortedGeosets(benchmark::State& state)
{
    RunFrames(state, DDI_CMD_DRAW_STATIC, DX_ITEM_SORT_MAX);
}
BENCHMARK(BM_Dx9SortedGeosets)->Unit(benchmark::kMicrosecond);

void BM_Dx9DynamicGeometry(benchmark::State& state)
{
    // The dynamic callbacks ignore the id, so every item is the same 24 vertices and 36 indices.
    RunFrames(state, DDI_CMD_DRAW_DYNAMIC, 0);
}
BENCHMARK(BM_Dx9DynamicGeometry)->Unit(benchmark::kMicrosecond);

void BM_Dx9TwoPassMaterials(benchmark::State& state)
{
    // Each item is counted once although the shader has two passes, so the time is per item, not
    // per pass.
    RunFrames(state, DDI_CMD_DRAW_STATIC, 0, 2, 25);
}
BENCHMARK(BM_Dx9TwoPassMaterials)->Unit(benchmark::kMicrosecond);

} // namespace
