#include "tests/engine/gr/dx9/dx9testutil.h"

namespace Dx9Test {
namespace {

Layer s_layer;

void Report(const char*) {}

void GetConstants(uint32_t, unsigned* count, const float** records)
{
    *count = 0;
    *records = nullptr;
}

bool GetMetric(uint32_t, unsigned metric, uint32_t* value)
{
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
}

void AddCounter(unsigned counter, uint32_t amount)
{
    s_layer.counters[counter] += amount;
}

unsigned GeosetGetIndices(uint32_t id, const uint16_t** indices, unsigned* vertexCount)
{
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

template <class T>
DdiUnfilledProc Fill(T proc)
{
    return reinterpret_cast<DdiUnfilledProc>(proc);
}

DdiCallbacks MakeCallbacks()
{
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

void AddGeoset(uint32_t id, uint32_t fvf, unsigned count, std::vector<uint16_t> indices)
{
    Geoset g;
    g.fvf = fvf;
    g.vertexCount = count;
    g.drawVertexCount = count;
    unsigned size = IDx9::IDxFvfVertexSize(fvf);
    g.vertices.assign(size_t(size) * count, 0);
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
    s_layer = Layer{};
}

void Fixture::TearDown()
{
    IDx9::IDxBindAcquire();
    IDx9::IDxBindRelease();
    EXPECT_EQ(IDx9::DxContextCount(), 0u);
    EXPECT_EQ(IDx9::IDxBindRefCount(), 0u);
    EXPECT_EQ(D3d9Record::LiveObjects(), 0);
    EXPECT_EQ(D3d9Record::LiveWindows(), 0u);
}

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
