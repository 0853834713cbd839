/*
 * Plays the layer above the Direct3D 9 driver for the tests: a single state record answers the
 * callbacks the driver makes and logs part of what it was asked. A test fills that record through
 * L(), builds commands with the small builders here and runs them with Exec; the driver then calls
 * back through the table whose address the create command carries. The fixture replaces the record
 * before each test and checks after it that contexts, Direct3D objects and windows are gone.
 * Several callbacks return pointers straight into the record, so a test must not resize or replace
 * that data while the driver may still read it.
 */
#include "tests/engine/gr/dx9/dx9testutil.h"

namespace Dx9Test {
namespace {

Layer s_layer;

void Report(const char* text)
{
    s_layer.reports.push_back(text);
}

// Constants are counted in records of four floats, so 8 floats give a count of 2 and a trailing
// partial record is not counted.
void GetConstants(uint32_t, unsigned* count, const float** records)
{
    *count = unsigned(s_layer.deviceConstants.size() / 4);
    *records = s_layer.deviceConstants.data();
}

// On entry stageCounts[pass] is the number of definitions the caller accepts; on return it is the
// number written. A pass that is unknown or does not fit yields a plain two-definition fallback
// and false, so the caller can tell the fallback from the real pass. For example, a pass of three
// definitions asked for with a budget of 2 logs 2, returns the fallback and reports it as the last
// pass.
bool ShaderGetPass(uint32_t shaderId, unsigned pass, unsigned* stageCounts, DdiStageDef* records,
                   uint32_t* shaderFlags, bool* last)
{
    // Logged before the lookup, so refused requests count too; tests compare this sequence to see
    // how the driver lowers its budget on each retry.
    s_layer.budgets.push_back(stageCounts[pass]);
    auto it = s_layer.passes.find(shaderId);
    auto flags = s_layer.shaderFlags.find(shaderId);
    *shaderFlags = flags == s_layer.shaderFlags.end() ? 0 : flags->second;
    // The order of the tests matters: the iterator may be read only once it is known not to be the
    // end, and the pass only once its index is in range.
    if (it == s_layer.passes.end() || pass >= it->second.size() ||
        it->second[pass].size() > stageCounts[pass]) {
        // Two records are written whatever the budget was, so the caller's array must always have
        // room for two.
        stageCounts[pass] = 2;
        records[0] = Stage(1, 13, 13, 0, 0, 0);
        records[1] = Stage(0, 0, 0);
        *last = true;
        return false;
    }
    const auto& defs = it->second[pass];
    for (size_t i = 0; i < defs.size(); ++i)
        records[i] = defs[i];
    stageCounts[pass] = unsigned(defs.size());
    *last = pass + 1 == it->second.size();
    return true;
}

bool ShaderIsBinary(uint32_t shaderId)
{
    return s_layer.chunks.count(shaderId) != 0;
}

// The first word of a stored chunk is its tag, and the byte count includes it: a chunk of 5 words
// reports 20 bytes. Flags and transforms are filled in even when null is returned, but the byte
// count is then left untouched.
const void* ShaderGetChunk(uint32_t shaderId, uint32_t tag, uint32_t* bytes, uint32_t* flags,
                           unsigned* transformCount, const int32_t** transforms)
{
    auto it = s_layer.chunks.find(shaderId);
    auto f = s_layer.shaderFlags.find(shaderId);
    *flags = f == s_layer.shaderFlags.end() ? 0 : f->second;
    *transformCount = unsigned(s_layer.coordTable.size());
    *transforms = s_layer.coordTable.data();
    if (it == s_layer.chunks.end() || it->second.empty() || it->second[0] != tag)
        return nullptr;
    *bytes = uint32_t(it->second.size() * 4);
    return it->second.data();
}

// The id is the name's position in the list, so registering a name again gives the same id and ids
// stay valid for the whole test.
uint32_t MatConstRegister(const char* name, unsigned)
{
    for (size_t i = 0; i < s_layer.matConsts.size(); ++i)
        if (s_layer.matConsts[i] == name)
            return uint32_t(i);
    s_layer.matConsts.push_back(name);
    return uint32_t(s_layer.matConsts.size() - 1);
}

const char* MatConstGetName(uint32_t id)
{
    return id < s_layer.matConsts.size() ? s_layer.matConsts[id].c_str() : "";
}

void CollageGetTextures(uint32_t id, unsigned* count, const uint32_t** ids)
{
    auto it = s_layer.materials.find(id);
    *count = it == s_layer.materials.end() ? 0 : unsigned(it->second.size());
    *ids = *count ? it->second.data() : nullptr;
}

void ViewGetMatrices(uint32_t, float view[16], float projection[16], float eye[3])
{
    // The sizes are taken from the record because the array parameters are really pointers, whose
    // sizeof would be that of a pointer.
    std::memcpy(view, s_layer.view, sizeof(s_layer.view));
    std::memcpy(projection, s_layer.projection, sizeof(s_layer.projection));
    eye[0] = eye[1] = eye[2] = 0;
}

const float* ModelGetMatrices(uint32_t, unsigned, unsigned* count)
{
    // Static because the caller gets a pointer to it; the next call rewrites it. There are 64
    // slots of 12 floats, all given the same matrix, so modelMatrixCount must not exceed 64.
    static float s_mats[12 * 64];
    for (unsigned m = 0; m < 64; ++m)
        std::memcpy(s_mats + 12 * m, s_layer.matrices, sizeof(s_layer.matrices));
    *count = s_layer.modelMatrixCount;
    return s_mats;
}

void TextureGetInfo(uint32_t id, uint32_t* width, uint32_t* height, unsigned* levels,
                    uint32_t* flags)
{
    // An id the test never added throws here instead of returning made-up sizes.
    const Texture& t = s_layer.textures.at(id);
    *width = t.width;
    *height = t.height;
    *levels = t.levels;
    *flags = t.flags;
}

unsigned TextureGetType(uint32_t id)
{
    return s_layer.textures.at(id).type;
}

bool TextureGetFormatCandidate(uint32_t id, unsigned index, unsigned* format, unsigned* bits)
{
    const Texture& t = s_layer.textures.at(id);
    // Running past the list is how the caller learns there are no more candidates: the format
    // becomes GR_FORMATS and bits is not written.
    if (index >= t.formats.size()) {
        *format = GR_FORMATS;
        return false;
    }
    *format = t.formats[index];
    *bits = t.bits;
    return true;
}

bool TextureBlt(uint32_t id, void* dest, unsigned, int32_t pitch, unsigned)
{
    s_layer.filled.push_back(id);
    // Writes just one pitch's worth of bytes with the low byte of the id, so texture 0x105 leaves
    // 0x05 there. This lets a test tell which texture was uploaded.
    std::memset(dest, int(id & 0xFF), size_t(pitch));
    return true;
}

bool TextureCubeBlt(uint32_t id, unsigned, void*, unsigned, int32_t, unsigned)
{
    s_layer.filled.push_back(id);
    return true;
}

bool TextureBltRect(uint32_t id, void*, unsigned, int32_t, const uint32_t*, unsigned)
{
    s_layer.filled.push_back(id);
    return true;
}

bool GetMetric(uint32_t, unsigned metric, uint32_t* value)
{
    // Answers for the current mode only; a metric not set in that mode returns false and leaves
    // the value untouched.
    unsigned m = s_layer.mode;
    if (!s_layer.metricSet[m][metric])
        return false;
    *value = s_layer.metrics[m][metric];
    return true;
}

bool GetMode(uint32_t, unsigned* mode)
{
    *mode = s_layer.mode;
    return true;
}

void* GetParent(uint32_t)
{
    return s_layer.parent;
}

const char* GetTitle(uint32_t)
{
    return "Untitled";
}

void SetMetric(uint32_t, unsigned mode, unsigned metric, uint32_t value, bool notify)
{
    s_layer.Set(mode, metric, value);
    // A change to the mode not in use is stored but not flagged. Metric 3 sets bit 0x8, so metric
    // numbers must stay below 32.
    if (notify && mode == s_layer.mode)
        s_layer.dirty |= 1u << metric;
}

void SetMode(uint32_t, unsigned mode, bool)
{
    s_layer.mode = mode;
}

void NotifyReset(uint32_t)
{
    ++s_layer.resets;
}

void MarkResident(uint32_t, unsigned type, uint32_t id)
{
    if (type == DDI_ID_GEOSET)
        s_layer.marked.push_back(id);
    if (type == DDI_ID_SHADER)
        s_layer.markedShaders.push_back(id);
    if (type == DDI_ID_TEXTURE)
        s_layer.markedTextures.push_back(id);
}

void AddCounter(unsigned counter, uint32_t amount)
{
    s_layer.counters[counter] += amount;
}

unsigned GeosetGetIndices(uint32_t id, const uint16_t** indices, unsigned* vertexCount)
{
    // drawVertexCount is kept apart from the real vertexCount, so a test can make the two differ.
    const Geoset& g = s_layer.geosets.at(id);
    *indices = g.indices.data();
    *vertexCount = g.drawVertexCount;
    return unsigned(g.indices.size());
}

unsigned GeosetGetVertices(uint32_t id, const void** vertices, uint32_t* fvf)
{
    const Geoset& g = s_layer.geosets.at(id);
    *vertices = g.vertices.data();
    *fvf = g.fvf;
    return g.vertexCount;
}

uint32_t DynamicGetFvf(uint32_t id)
{
    return s_layer.dynamics.at(id).fvf;
}

uint32_t DynamicGetVertexCount(uint32_t id)
{
    return s_layer.dynamics.at(id).vertexCount;
}

uint32_t DynamicGetIndexCount(uint32_t id)
{
    return s_layer.dynamics.at(id).indexCount;
}

void DynamicFill(unsigned vertexCount, void* vertices, uint32_t fvf, unsigned indexCount,
                 uint16_t* indices, uint32_t, uint32_t, const float*, uint32_t* software, uint32_t)
{
    // Every vertex byte gets a recognisable pattern and the indices count up from 0, which makes
    // the output easy to check. The buffers must hold the full counts.
    std::memset(vertices, 0xAB, vertexCount * IDx9::IDxFvfVertexSize(fvf));
    for (unsigned i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(i);
    *software = 1;
}

// Positions first in both layouts: the test data only checks that vertices
// arrive; each destination vertex starts with its source position.
void FvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                unsigned count, const float*)
{
    ++s_layer.converts;
    unsigned ds = IDx9::IDxFvfVertexSize(destFvf), ss = IDx9::IDxFvfVertexSize(sourceFvf);
    // Clears everything first, so the fields after the 12 position bytes are zero rather than
    // leftovers. Both strides must be at least 12.
    std::memset(dest, 0, size_t(ds) * count);
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(static_cast<uint8_t*>(dest) + i * ds,
                    static_cast<const uint8_t*>(source) + i * ss, 12);
}

void ComputeDepths(float* depths, const void* vertices, uint32_t fvf, unsigned count,
                   const float* planes)
{
    unsigned size = IDx9::IDxFvfVertexSize(fvf);
    for (unsigned i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, static_cast<const uint8_t*>(vertices) + i * size, 12);
        // Plane equation using the first four floats of planes: position (0, 0, 2) against (0, 0,
        // 1, -1) gives a depth of 1.
        depths[i] = p[0] * planes[0] + p[1] * planes[1] + p[2] * planes[2] + planes[3];
    }
}

const float* GetMatrices(uint32_t, unsigned)
{
    return s_layer.matrices;
}

const float* GetDepthPlanes(uint32_t, uint32_t, unsigned)
{
    return s_layer.plane;
}

// Naming T explicitly makes the compiler check the function against the real signature before the
// cast discards it. The caller must cast back to that same type before calling.
template <class T>
DdiUnfilledProc Fill(T proc)
{
    return reinterpret_cast<DdiUnfilledProc>(proc);
}

DdiCallbacks MakeCallbacks()
{
    // Value-initialised, so any callback not assigned below is null.
    DdiCallbacks cb = {};
    cb.report = Report;
    cb.deviceGetConstants = GetConstants;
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
    cb.shaderGetPass = ShaderGetPass;
    cb.shaderIsBinary = ShaderIsBinary;
    cb.shaderGetChunk = ShaderGetChunk;
    cb.matConstRegister = MatConstRegister;
    cb.matConstGetName = MatConstGetName;
    cb.collageGetTextures = CollageGetTextures;
    cb.transformGetViewProjection = ViewGetMatrices;
    cb.textureGetInfo = TextureGetInfo;
    cb.textureGetType = TextureGetType;
    cb.textureGetFormatCandidate = TextureGetFormatCandidate;
    cb.textureBlt = TextureBlt;
    cb.textureCubeBlt = TextureCubeBlt;
    cb.textureBltRect = TextureBltRect;
    return cb;
}

const DdiCallbacks s_callbacks = MakeCallbacks();

} // namespace

Layer& L()
{
    return s_layer;
}

const DdiCallbacks* Callbacks()
{
    return &s_callbacks;
}

unsigned Exec(uint32_t device, const Buffer& buffer)
{
    return IDx9DdiExecute(device, buffer.Size(), buffer.Data());
}

DdiCmdCreateDevice CreateCmd()
{
    DdiCmdCreateDevice cmd = {};
    cmd.hdr = {sizeof(cmd), DDI_CMD_CREATE_DEVICE};
    // Points at the static table, so the command can be copied into a buffer and outlive this
    // call.
    cmd.callbacks = &s_callbacks;
    return cmd;
}

DdiCmdValidate ValidateCmd(uint32_t flags)
{
    return {{sizeof(DdiCmdValidate), DDI_CMD_VALIDATE}, flags};
}

DdiCmdClear ClearCmd()
{
    return {{sizeof(DdiCmdClear), DDI_CMD_CLEAR}, 3, 0xFF102030};
}

DdiCmdPresent PresentCmd()
{
    return {{sizeof(DdiCmdPresent), DDI_CMD_PRESENT}, 0};
}

DdiCmdDestroyDevice DestroyCmd()
{
    return {{sizeof(DdiCmdDestroyDevice), DDI_CMD_DESTROY_DEVICE}};
}

// The header size covers the batch command alone, while the last word is the whole batch: this
// command plus the items after it. itemBytes must therefore be the sum of the sizes of the items
// that follow.
DdiCmdDrawBatch BatchCmd(uint32_t itemBytes)
{
    return {{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH},
            0,
            uint32_t(sizeof(DdiCmdDrawBatch)) + itemBytes};
}

DxCmdDrawItem GeosetItem(uint32_t geosetId, uint32_t flags)
{
    DxCmdDrawItem item = {};
    item.hdr = {sizeof(item), DDI_CMD_DRAW_STATIC};
    item.geometryId = geosetId;
    item.flags = flags;
    return item;
}

DxCmdDrawShader ShaderCmd(uint32_t shaderId, uint32_t flags)
{
    return {{sizeof(DxCmdDrawShader), DDI_CMD_SET_MATERIAL}, shaderId, flags};
}

DxCmdDrawMaterial MaterialCmd(uint32_t materialId)
{
    return {{sizeof(DxCmdDrawMaterial), DDI_CMD_SET_COLLAGE}, materialId, 1.0f};
}

// The last two words default to -1; a test that wants a program word sets it on the result, as
// with pixelProgramId.
DdiStageDef Stage(int32_t inputs, int32_t colorOp, int32_t alphaOp, int32_t texFlags, int32_t layer,
                  int32_t coords, int32_t transform)
{
    return {inputs, colorOp, alphaOp, texFlags, layer, coords, transform, -1, -1};
}

// A pass ends with a definition that has no inputs, and that one carries the blend mode in its
// colour operation field.
std::vector<DdiStageDef> SimplePass(int32_t blend)
{
    return {Stage(1, 13, 13, 0, 0, 0), Stage(0, blend, 0)};
}

void AddGeoset(uint32_t id, uint32_t fvf, unsigned count, std::vector<uint16_t> indices)
{
    Geoset g;
    g.fvf = fvf;
    g.vertexCount = count;
    g.drawVertexCount = count;
    unsigned size = IDx9::IDxFvfVertexSize(fvf);
    g.vertices.assign(size_t(size) * count, 0);
    // Vertex i sits at (0, 0, i) with all its other bytes zero, so a test can recognise each
    // vertex by its z. The format's vertex size must be at least 12 bytes.
    for (unsigned i = 0; i < count; ++i) {
        float p[3] = {0.0f, 0.0f, float(i)};
        std::memcpy(g.vertices.data() + size_t(i) * size, p, 12);
    }
    g.indices = std::move(indices);
    s_layer.geosets[id] = std::move(g);
}

void Fixture::SetUp()
{
    // Unload a Direct3D object that queries left loaded, so that this test's
    // adapters are enumerated afresh.
    IDx9::IDxBindAcquire();
    IDx9::IDxBindRelease();
    D3d9Record::Install();
    // Drops everything the previous test set or logged; tests add their data only after this.
    s_layer = Layer{};
}

void Fixture::TearDown()
{
    // Taking and dropping a reference unloads an object that queries left loaded, as in SetUp,
    // before the counts are checked. Devices must be destroyed earlier, or the context count is
    // not zero.
    IDx9::IDxBindAcquire();
    IDx9::IDxBindRelease();
    EXPECT_EQ(IDx9::DxContextCount(), 0u);
    EXPECT_EQ(IDx9::IDxBindRefCount(), 0u);
    EXPECT_EQ(D3d9Record::LiveObjects(), 0);
    EXPECT_EQ(D3d9Record::LiveWindows(), 0u);
}

// Creates the device and then validates it, in that order. The caller must pair this with
// DestroyDevice before TearDown.
IDx9::DxContext* Fixture::MakeDevice(uint32_t device)
{
    EXPECT_EQ(Run1(device, CreateCmd()), DDI_RESULT_OK);
    EXPECT_EQ(Run1(device, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
    return IDx9::DxContextGet(device);
}

void Fixture::DestroyDevice(uint32_t device)
{
    EXPECT_EQ(Run1(device, DestroyCmd()), DDI_RESULT_OK);
}

} // namespace Dx9Test
