// Instance attributes that placed scenery sets: opacity, the impostor
// distance, the developer display and texture modes, and the queries against
// the collision layers of an instance's geometry in world space.
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/model/mdldiag.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Height queries start this far below the queried z and cast toward +z, so a surface up to 12000
// units under the point can still be met.
const float MDL_HEIGHT_CAST = 12000.0f;

// Model-to-world transform as three rows of four: the first three columns rotate and scale, the
// fourth translates.
struct MdlWorldRows
{
    float r[3][4];

    // The output must not overlap p, because out[0] is written before the later rows read p again.
    void Apply(const float* p, float out[3]) const
    {
        for (unsigned i = 0; i < 3; ++i)
            out[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + r[i][3];
    }
};

// Built afresh from the instance's current position, forward, up and scale on each call, so a
// query follows the latest placement.
MdlWorldRows MdlInstanceRows(const CModel* model)
{
    MdlWorldRows rows;
    ModelBuildOrientationMatrix(model->m_position, model->m_forward, model->m_up, model->m_scale,
                                rows.r[0], rows.r[1], rows.r[2]);
    return rows;
}

// Moller-Trumbore: the ray parameter of the hit, when within (0, *best).
bool MdlRayTriangle(const float o[3], const float d[3], const float a[3], const float b[3],
                    const float c[3], float* best)
{
    // With a=(0,0,0), b=(1,0,0), c=(0,1,0), o=(0.25,0.25,-2) and d=(0,0,1), det is -1, u and v are
    // 0.25 and t is 2.
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                        d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
    // area, and dividing by it would blow up. Testing the magnitude alone lets both faces be hit.
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const float s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (u < 0 || u > 1)
        return false;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                        s[0] * e1[1] - s[1] * e1[0]};
    const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (v < 0 || u + v > 1)
        return false;
    const float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    // t counts in lengths of d, so it is a world distance only for a unit direction. A hit exactly
    // at *best is refused, which keeps the earlier of two equal hits.
    if (t < 0 || t >= *best)
        return false;
    *best = t;
    return true;
}

// The nearest hit of one layer within *distance.
bool MdlRayLayer(const MdlCollisionLayer& layer, const MdlWorldRows& rows, const float o[3],
                 const float d[3], float* distance)
{
    const size_t vertices = layer.positions.size() / 3;
    bool hit = false;
    float w[3][3];
    // Triangles are moved into world space rather than the ray into model space, so t needs no
    // correction for the instance's scale.
    for (size_t i = 0; i + 2 < layer.indices.size(); i += 3) {
        for (unsigned k = 0; k < 3; ++k) {
            const size_t v = layer.indices[i + k];
            if (v >= vertices)
                return hit;
            rows.Apply(&layer.positions[v * 3], w[k]);
        }
        // The call stands before the || so that it runs even after a hit; each success shortens
        // *distance, and later triangles must beat it.
        hit = MdlRayTriangle(o, d, w[0], w[1], w[2], distance) || hit;
    }
    return hit;
}

} // namespace

void MdlKeepCollisionLayer(CModelGeom* geom, uint32_t indexCount, const uint8_t* indices,
                           uint32_t vertexCount, const uint8_t* positions)
{
    MdlCollisionLayer layer;
    layer.positions.resize(size_t(vertexCount) * 3);
    if (vertexCount)
        std::memcpy(layer.positions.data(), positions, layer.positions.size() * sizeof(float));
    // Leftover indices that form no whole triangle are dropped: a count of 8 reserves 6 and yields
    // two triangles.
    layer.indices.reserve(indexCount - indexCount % 3);
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        const uint16_t t[3] = {MdlRead<uint16_t>(indices + 2 * i),
                               MdlRead<uint16_t>(indices + 2 * i + 2),
                               MdlRead<uint16_t>(indices + 2 * i + 4)};
        // Dropping triangles that point past the vertices keeps every stored index valid, which
        // the ray walk and the geoset both rely on.
        if (t[0] >= vertexCount || t[1] >= vertexCount || t[2] >= vertexCount)
            continue;
        layer.indices.insert(layer.indices.end(), t, t + 3);
    }
    // The same triangles as a position-only geoset, for the graphics layer's
    // gathers under a point.
    if (!layer.indices.empty())
        layer.geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION, layer.positions.data(),
                                      unsigned(layer.indices.size()), layer.indices.data(), 0);
    // The layer is added even when no triangle survived, so layer numbers keep following the order
    // of these calls.
    geom->m_collisionLayers.push_back(std::move(layer));
}

void ModelSetOpacity(HModel model, unsigned alpha)
{
    // Clamping comes before the narrowing cast; without it 300 would wrap to 44 instead of giving
    // 255.
    ModelSetTargetAlpha(model, uint8_t(alpha > 255 ? 255 : alpha));
}

void ModelSetDistanceLimit(HModel model, float distance)
{
    ModelSetLodDistance(model, distance);
}

void ModelSetDisplayMode(HModel model, unsigned mode)
{
    CModel* m = ModelResolve(model, "model");
    if (m->m_overlayType == mode)
        return;
    ModelSetOverlay(model, mode);
}

void ModelSetTextureMode(HModel model, unsigned mode)
{
    CModel* m = ModelResolve(model, "model");
    if (m->m_materialMode == mode)
        return;
    ModelSetDebugMaterialMode(model, mode);
}

// On entry *distance is the reach of the ray; on a hit it becomes the ray parameter of that hit.
// On a miss it stays unchanged and *layer is 0.
bool ModelCollisionRayTest(HModel model, const float start[3], const float direction[3], float,
                           float* distance, unsigned* layer)
{
    ASSERT_MSG(distance, "dist");
    ASSERT_MSG(layer, "layer");
    *layer = 0;
    CModel* m = ModelResolve(model, "model");
    if (!(m->m_flags & MODEL_FLAG_VALID) || !m->m_geom)
        return false;
    const MdlWorldRows rows = MdlInstanceRows(m);
    const auto& layers = m->m_geom->m_collisionLayers;
    // Layers are tried in order and the first one hit ends the search, even if a later layer has a
    // nearer surface.
    for (size_t i = 0; i < layers.size(); ++i) {
        float d = *distance;
        if (MdlRayLayer(layers[i], rows, start, direction, &d)) {
            *distance = d;
            *layer = unsigned(i + 1);
            return true;
        }
    }
    return false;
}

// Takes the layer number counted from 1, as the ray test reports it, and leaves *height untouched
// on failure.
bool ModelCollisionHeight(HModel model, const float point[3], unsigned layer, float,
                          float* height)
{
    ASSERT_MSG(layer, "layer");
    ASSERT_MSG(height, "height");
    CModel* m = ModelResolve(model, "model");
    if (!(m->m_flags & MODEL_FLAG_VALID) || !m->m_geom ||
        layer > m->m_geom->m_collisionLayers.size())
        return false;
    const float from[3] = {point[0], point[1], point[2] - MDL_HEIGHT_CAST};
    const float down[3] = {0, 0, 1};
    // No upper limit, so the cast runs on past the point and the hit with the lowest z from the
    // start wins. For point z 50 the start is -11950; a surface at z 40 gives d = 11990 and height
    // 40.
    float d = FLT_MAX;
    if (!MdlRayLayer(m->m_geom->m_collisionLayers[layer - 1], MdlInstanceRows(m), from, down, &d))
        return false;
    *height = from[2] + d;
    return true;
}
