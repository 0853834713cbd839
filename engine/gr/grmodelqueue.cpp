// Model render queues and sweeps: a model's submission into the sort lists
// of a device's draw (cull, count, file), the release of the queues when the
// device consumed a sub-frame, and the nearest surface along a ray or cone.
#include <cmath>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grxform.h"

namespace {

// Indexed by device id. A model stands here once per submission, so one submitted twice has two
// entries, and each entry stands for one count in its m_renderRefCount.
std::vector<std::vector<CIGrModel*>> s_queues;

} // namespace

// The lists receive pointers into model->m_submodel, so that vector must not be resized while a
// list still holds them.
void IGrModelQueueForRender(uint32_t deviceId, CIGrModel* model, float* groupTriangles,
                            uint32_t groupMask, unsigned passFlags, GrSortList* lists)
{
    // The count and the queue entry come before the group test: a model masked out below is queued
    // as well, and the release takes back one count per entry.
    ++model->m_renderRefCount;
    if (s_queues.size() <= deviceId)
        s_queues.resize(deviceId + 1);
    s_queues[deviceId].push_back(model);

    // Only the low five bits of the group pick the mask bit; group 33 tests bit 1.
    if (!(groupMask & (1u << (model->m_group & 31))))
        return;
    IGrModelRecombine(model);
    ASSERT_MSG(model->m_frustum, "m_frustum");
    GrTransformStateInfo info;
    GrTransformStateGetInfo(model->m_frustum, &info);
    const unsigned detail = GrDeviceGetMaterialDetail(deviceId);
    const bool group16Pass = (passFlags & GR_RENDER_GROUP_16_PASS) != 0;
    uint32_t triangles = 0, vertices = 0, kept = 0;
    for (GrSubmodel& s : model->m_submodel) {
        if (!s.enable || !IGrMaterialIsReady(s.material))
            continue;
        float depth = 0;
        if (!GrBoundsCullView(s.bound, info.planes, info.farDistance, info.occluderCount,
                              info.occluders, &depth))
            continue;
        s.depth = (depth > 0) ? depth : 0.0f; // negative and NaN become 0
        // Sort order 16 is filed only by a call with the pass flag, the other orders only by a
        // call without it.
        if (group16Pass != (s.sortOrder == 16))
            continue;
        unsigned tris, verts;
        if (s.dynamic) {
            unsigned indexCount = s.dynamic->GetIndexCount();
            verts = s.dynamic->GetVertexCount();
            // Without indexes the vertices are taken three to a triangle: 36 indexes give 12
            // triangles, no indexes and 8 vertices give 2.
            tris = indexCount ? indexCount / 3 : verts / 3;
        } else {
            tris = IGrGeosetGetIndexCount(s.geoset) / 3;
            verts = IGrGeosetGetVertexCount(s.geoset);
        }
        if (!tris)
            continue;
        ASSERT_MSG(verts, "vertexCount");
        s.snapshotId = info.id;
        s.lightZone = model->m_lightZone;
        s.ownLightZone = model->m_ownLightZone;
        ASSERT_MSG(s.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        lists[s.sortOrder].Push(&s);
        IGrMaterialMarkTextures(s.material, deviceId, detail, int(s.depth));
        // Model groups beyond the statistics array are drawn but not counted.
        if (model->m_group < GR_MODEL_GROUPS)
            groupTriangles[model->m_group] += float(tris);
        triangles += tris;
        vertices += verts;
        ++kept;
    }
    // Reached only by models that pass the group mask. GR_COUNTER_SUBMODELS takes the whole array,
    // disabled and culled entries included; GR_COUNTER_SUBMODELS_DRAWN takes only those filed.
    IGrPerfAddCounter(GR_COUNTER_TRIANGLES, triangles);
    IGrPerfAddCounter(GR_COUNTER_VERTICES, vertices);
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS, unsigned(model->m_submodel.size()));
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS_DRAWN, kept);
    IGrPerfAddCounter(GR_COUNTER_MATRICES, unsigned(model->m_combiner.m_worldToCombined.size() +
                                                    model->m_texTransforms.size()));
}

void IGrModelReleaseRenderQueue(uint32_t deviceId)
{
    if (deviceId >= s_queues.size())
        return;
    for (CIGrModel* model : s_queues[deviceId]) {
        ASSERT_MSG(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    s_queues[deviceId].clear();
}

// *distance is an input as well: it holds the search limit on entry, and the ray test skips
// submodels whose bounding sphere is not nearer than that.
bool GrModelSweep(HGrModel model, const GrVec3& origin, const GrVec3& direction, float spread,
                  float* distance, uint32_t options)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    float lengthSq =
        direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // The tolerance applies to the squared length, so lengths from about 0.990 to 1.010 pass. The
    // negated comparison also refuses NaN.
    if (!(std::fabs(lengthSq - 1.0f) <= 0.02f)) {
        LogMsg(2, "(%g, %g, %g) magnitude %g", double(direction.x), double(direction.y),
               double(direction.z), double(std::sqrt(lengthSq)));
        FATAL("Invalid unit vector");
        return false;
    }
    if (ptr->m_combiner.m_combinedDirty)
        IGrCombinerRecombine(&ptr->m_combiner, unsigned(ptr->m_submodel.size()),
                             ptr->m_submodel.data(), ptr->m_tag);
    bool hit = false;
    // The old value is compared before the decrement, so the unsigned index ends at 0 and an empty
    // model runs no pass.
    for (size_t i = ptr->m_submodel.size(); i-- > 0;) {
        GrSubmodel& s = ptr->m_submodel[i];
        if (!s.enable || !s.geoset2)
            continue;
        if ((options & GR_SWEEP_SKIP_TRANSLUCENT) && (s.shaderFlags & GR_SHADER_TRANSLUCENT))
            continue;
        GrSphere sphere = {s.bound.m_center.x, s.bound.m_center.y, s.bound.m_center.z,
                           s.bound.m_sphereRadius};
        if (spread == 0.0f) {
            if (!(GrSphereRayDistance(sphere, origin, direction) < *distance))
                continue;
        } else if (!GrSphereTouchCone(sphere, origin, direction, spread)) {
            continue;
        }
        unsigned count;
        const GrMatrix* matrices;
        IGrCombinerGetSubmodelTransforms(&ptr->m_combiner, unsigned(i), &count, &matrices);
        // Gathered with |= so that a hit does not end the loop; a later submodel may lie nearer.
        hit |= IGrGeosetSweep(s.geoset2, matrices, origin, direction, spread, distance);
    }
    return hit;
}
