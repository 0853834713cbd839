// Debug fences of the terrain chunks: translucent walls along each chunk's
// top and left edges, and along the middle row or column of the chunks next
// to the terrain's border, so that the chunk grid can be seen in the world.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/terrain/terrain.h"

namespace {

const uint32_t TRN_DEBUG_EDGE_COLOR = 0x6000FF00;
const uint32_t TRN_DEBUG_MIDDLE_COLOR = 0x600F0FFF;
// Half the fence's width and its height above the ground, in world units.
const float TRN_DEBUG_FENCE_HALF_WIDTH = 12.0f;
const float TRN_DEBUG_FENCE_HEIGHT = 50.0f;

struct TrnDebugFence
{
    TArray<float> vertices; // x, y, z
    TArray<uint16_t> indices;

    void Point(float x, float y, float z)
    {
        vertices.Push(x);
        vertices.Push(y);
        vertices.Push(z);
    }
    unsigned Count() const { return vertices.Count() / 3; }
};

// The fence along the samples (i0 + k di, j0 + k dj), k = 0..32: per
// segment the two ground points and, at each end, two points to either
// side of the line above the ground, joined by four triangles.
void TrnDebugAddLine(const CTerrain* t, unsigned i0, unsigned j0, unsigned di, unsigned dj,
                     TrnDebugFence* fence)
{
    const CTrnHeightGrid& h = t->mapMgr.heights;
    // The side offset is across the line: along y for a row, x for a column.
    const float sx = di ? 0 : TRN_DEBUG_FENCE_HALF_WIDTH;
    const float sy = di ? TRN_DEBUG_FENCE_HALF_WIDTH : 0;
    for (unsigned k = 0; k < 32; ++k) {
        const unsigned base = fence->Count();
        float x[2], y[2], z[2];
        for (unsigned e = 0; e < 2; ++e) {
            unsigned i = i0 + (k + e) * di, j = j0 + (k + e) * dj;
            x[e] = t->worldRect.x0 + XY_DIST * float(i);
            y[e] = t->worldRect.y1 - XY_DIST * float(j);
            z[e] = h.Cell(i, j);
        }
        fence->Point(x[0], y[0], z[0]); // base + 0
        fence->Point(x[1], y[1], z[1]); // base + 1
        for (unsigned e = 0; e < 2; ++e) {
            fence->Point(x[e] - sx, y[e] - sy, z[e] - TRN_DEBUG_FENCE_HEIGHT); // base + 2, 4
            fence->Point(x[e] + sx, y[e] + sy, z[e] - TRN_DEBUG_FENCE_HEIGHT); // base + 3, 5
        }
        const uint16_t g0 = uint16_t(base), g1 = uint16_t(base + 1);
        const uint16_t a0 = uint16_t(base + 2), b0 = uint16_t(base + 3);
        const uint16_t a1 = uint16_t(base + 4), b1 = uint16_t(base + 5);
        const uint16_t tris[12] = {g0, g1, a1, g0, a1, a0, g0, b0, b1, g0, b1, g1};
        fence->indices.Append(tris, 12);
    }
}

void TrnDebugSubmodel(const TrnDebugFence& fence, uint32_t color, TArray<HGrGeoset>* geosets,
                      TArray<HGrMaterial>* materials)
{
    HGrGeoset geoset = GrGeosetCreate(fence.Count(), GR_FVF_POSITION, fence.vertices.Ptr(),
                                      fence.indices.Count(), fence.indices.Ptr(), 0);
    HGrMaterial material = GrBuildColorMaterialEx(color, GR_MATERIAL_DISABLE_CULLING, 0);
    if (!geoset || !material) {
        if (geoset)
            HandleClose(geoset);
        if (material)
            HandleClose(material);
        return;
    }
    geosets->Push(geoset);
    materials->Push(material);
}

} // namespace

void CChunk::UpdateDebugModel(const CTerrain* terrain)
{
    if (!terrain->mapMgr.debugGeometry) {
        if (m_debugModel) {
            HandleClose(m_debugModel);
            m_debugModel = nullptr;
        }
        return;
    }
    if (m_debugModel || !PropIsInteractive())
        return;
    const unsigned cx = m_coord.x, cy = m_coord.y;
    const TrnDims& grid = terrain->m_gridDims;
    TArray<HGrGeoset> geosets;
    TArray<HGrMaterial> materials;

    TrnDebugFence edges;
    TrnDebugAddLine(terrain, 32 * cx, 32 * cy, 1, 0, &edges);
    TrnDebugAddLine(terrain, 32 * cx, 32 * cy, 0, 1, &edges);
    TrnDebugSubmodel(edges, TRN_DEBUG_EDGE_COLOR, &geosets, &materials);
    const bool innerColumn = cx != 0 && cx + 1 != grid.x;
    const bool innerRow = cy != 0 && cy + 1 != grid.y;
    if ((cy == 1 || cy + 2 == grid.y) && innerColumn) {
        TrnDebugFence row;
        TrnDebugAddLine(terrain, 32 * cx, 32 * cy + 16, 1, 0, &row);
        TrnDebugSubmodel(row, TRN_DEBUG_MIDDLE_COLOR, &geosets, &materials);
    }
    if ((cx == 1 || cx + 2 == grid.x) && innerRow) {
        TrnDebugFence column;
        TrnDebugAddLine(terrain, 32 * cx + 16, 32 * cy, 0, 1, &column);
        TrnDebugSubmodel(column, TRN_DEBUG_MIDDLE_COLOR, &geosets, &materials);
    }
    if (geosets.Count())
        m_debugModel =
            GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    // The model keeps its own references.
    for (unsigned i = 0; i < geosets.Count(); ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
}
