// The part of a model's collision layer under a point, as world-space
// triangles, for decals laid on a prop's walkable surface.
#include "engine/model/mdlint.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

#include <cstring>
#include <vector>

void ModelGetCollisionGeoset(HModel model, const float point[3], unsigned layer, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, bool* changed)
{
    ASSERT_MSG(layer, "layer");
    ASSERT_MSG(geoset, "geoset");
    ASSERT_MSG(checksum, "checksum");
    ASSERT_MSG(changed, "geosetChanged");
    CModel* m = ModelResolve(model, "iModel");
    const CModelGeom* geom = m->m_geom;

    // Reused between calls: the callers poll every frame.
    static TArray<GrVec3> s_points;
    static std::vector<uint16_t> s_indices;
    s_points.SetCount(0);
    // A layer the model does not have (the map's data names it) gives nothing.
    HGrGeoset source = geom && layer <= geom->m_collisionLayers.size()
                           ? geom->m_collisionLayers[layer - 1].geoset
                           : nullptr;
    if (source) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        ModelApplyWorldTransform(m, false);
        // A cylinder from high above the point straight down (z grows
        // downward).
        GrGeosetGatherTriangles(source, GrVec3{point[0], point[1], point[2] - 12000.0f},
                                GrVec3{0, 0, 1}, radius, &s_points);
        if (s_points.Count())
            GrTransformPoints(GR_TRANSFORM_WORLD, false, s_points.Count(), s_points.Ptr());
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    const unsigned n = s_points.Count() > 0xFFFF ? 0xFFFF - 0xFFFF % 3 : s_points.Count();
    if (!n) {
        *checksum = 0;
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *changed = true;
        return;
    }
    uint32_t sum = n;
    for (unsigned i = 0; i < n; ++i) {
        const GrVec3& v = s_points[i];
        uint32_t bits[3];
        std::memcpy(bits, &v, sizeof(bits));
        sum = (sum << 4) ^ bits[0] ^ bits[1] ^ bits[2];
    }
    if (sum == *checksum && *geoset) {
        *changed = false;
        return;
    }
    s_indices.resize(n);
    for (unsigned i = 0; i < n; ++i)
        s_indices[i] = uint16_t(i);
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s_points.Ptr(), n, s_indices.data(), 0);
    *checksum = *geoset ? sum : 0;
    *changed = true;
}
