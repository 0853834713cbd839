// The model draw: models submit their visible submodels into seventeen sort
// groups; each group is ordered by its rule and the chain of groups is
// written into the device's frame queue as draw batches, cut where a
// submodel's lights no longer fit the hardware slots.
#include <algorithm>
#include <limits>

#include "engine/gr/grdev.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"

namespace {

const float INF = std::numeric_limits<float>::infinity();
// GrBoundsCullView's depth key of a bound whose nearest point lies at the
// eye (keys below it reach behind the eye), and a key past every one of a
// submodel in view (they run to 1 at the far distance).
const float DEPTH_AT_EYE = 1.0f / 1024.0f;
const float DEPTH_UNKNOWN = 2.0f;

// Sort type of each group: 1 front to back by cluster, 2 by state, 3 back
// to front; group 0 stays empty.
const unsigned s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

GrSortList s_groups[GR_SORTS] = {
    GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64},
    GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64},
    GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}, GrSortList{64}};
TArray<float> s_collageNearest{64};
TArray<float> s_shaderNearest{64};

struct ChainEntry
{
    GrSubmodel* submodel;
    unsigned group;
};
TArray<ChainEntry> s_chain{256};
TArray<uint32_t> s_lights{256};

void Cover(TArray<float>* table, uint32_t id, float fill)
{
    if (id == DDI_INVALID_ID)
        return;
    while (table->Count() <= id)
        table->Push(fill);
}

bool LessByState(const GrSubmodel* a, const GrSubmodel* b)
{
    if (a->shaderId != b->shaderId)
        return a->shaderId < b->shaderId;
    if (a->collageId != b->collageId)
        return a->collageId < b->collageId;
    return a->snapshotId < b->snapshotId;
}

// A submodel's weight in its cluster's place in the front-to-back order.
// One whose bound reaches the eye (the ground under the camera, a building
// it stands in) says nothing of what covers what; such
// a cluster goes after the others of its group, so that the models standing
// on or in it are drawn first and the depth test rejects its pixels hidden
// behind them before they are shaded.
float ClusterDepth(float depth)
{
    return depth > DEPTH_AT_EYE ? depth : DEPTH_UNKNOWN;
}

bool LessByCluster(const GrSubmodel* a, const GrSubmodel* b)
{
    if (a->shaderId == b->shaderId) {
        if (a->collageId == b->collageId)
            return a->snapshotId < b->snapshotId;
        float da = s_collageNearest[a->collageId], db = s_collageNearest[b->collageId];
        if (da != db)
            return da < db;
        return a->collageId < b->collageId;
    }
    float da = s_shaderNearest[a->shaderId], db = s_shaderNearest[b->shaderId];
    if (da != db)
        return da < db;
    return a->shaderId < b->shaderId;
}

bool MoreDistant(const GrSubmodel* a, const GrSubmodel* b)
{
    if (a->depth != b->depth)
        return a->depth > b->depth;
    return LessByState(a, b);
}

bool TakesLights(const CGrDevice* device, const GrSubmodel* s)
{
    if (!device->m_debugOverride && !(s->shaderFlags & GR_SHADER_VERTEX_ARG))
        return false;
    return !s->dynamic || (s->dynamic->GetFvf() & GR_FVF_NORMAL);
}

template <class T>
T* GrrenderAppend(CGrDevice* device, unsigned type)
{
    auto* cmd = static_cast<T*>(IGrDeviceAllocCommand(device, GR_QUEUE_FRAME, sizeof(T)));
    cmd->hdr.type = type;
    return cmd;
}

} // namespace

void GrDeviceRenderModels(HGrDevice device, unsigned count, const HGrModel* models,
                          unsigned passFlags)
{
    CGrDevice* dev = IGrDeviceFromHandle(device);
    if (!dev)
        return;
    IGrDeviceBeginSubFrame(dev);
    IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAddCounter(GR_COUNTER_MODELS, count);
    for (GrSortList& group : s_groups)
        group.Truncate(0);
    for (unsigned i = 0; i < count; ++i)
        IGrModelQueueForRender(dev->m_id, IGrModelFromHandle(models[i]), dev->m_groupTriangles,
                               0xFFFFFFFF, passFlags & 0xFF, s_groups);

    if (!(passFlags & GR_RENDER_KEEP_DISTANCES)) {
        for (unsigned i = 0; i < s_collageNearest.Count(); ++i)
            s_collageNearest[i] = INF;
        for (unsigned i = 0; i < s_shaderNearest.Count(); ++i)
            s_shaderNearest[i] = INF;
        for (unsigned g = GR_SORTS - 1; g >= 1; --g)
            for (unsigned i = 0; i < s_groups[g].Count(); ++i) {
                const GrSubmodel* s = s_groups[g][i];
                Cover(&s_collageNearest, s->collageId, INF);
                Cover(&s_shaderNearest, s->shaderId, INF);
                const float nearest = ClusterDepth(s->depth);
                s_collageNearest[s->collageId] = std::min(s_collageNearest[s->collageId], nearest);
                s_shaderNearest[s->shaderId] = std::min(s_shaderNearest[s->shaderId], nearest);
            }
    } else {
        for (unsigned g = 1; g < GR_SORTS; ++g)
            for (unsigned i = 0; i < s_groups[g].Count(); ++i) {
                Cover(&s_collageNearest, s_groups[g][i]->collageId, 0.0f);
                Cover(&s_shaderNearest, s_groups[g][i]->shaderId, 0.0f);
            }
    }
    ASSERT_MSG(!s_groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");

    s_chain.Truncate(0);
    for (unsigned g = 1; g < GR_SORTS; ++g) {
        GrSortList& list = s_groups[g];
        if (list.Count() >= 2) {
            GrSubmodel** first = list.Ptr();
            GrSubmodel** last = list.Ptr() + list.Count();
            switch (s_sortType[g]) {
                case 1:
                    std::sort(first, last, LessByCluster);
                    break;
                case 2:
                    std::sort(first, last, LessByState);
                    break;
                case 3:
                    std::sort(first, last, MoreDistant);
                    break;
                default:
                    FATAL("No valid case for switch variable 's_sortType[sortGroup]'");
            }
        }
        for (unsigned i = 0; i < list.Count(); ++i)
            s_chain.Push({list[i], g});
    }

    const unsigned n = s_chain.Count();
    s_lights.SetCount(n);
    unsigned start = 0;
    while (start < n) {
        // Lights first: their slot commands go ahead of the batch.
        uint32_t used = 0;
        unsigned end = start;
        for (; end < n; ++end) {
            GrSubmodel* s = s_chain[end].submodel;
            uint32_t lights = 0;
            if (TakesLights(dev, s)) {
                bool ok = IGrLightFindForModel(dev->m_id, s->lightZone, s->ownLightZone, s->bound,
                                               true, &lights, &used);
                if (!ok && end > start)
                    break;
            }
            s->lights = lights;
        }
        auto& queue = dev->m_queues[dev->m_queueFlushing == GR_QUEUE_FRAME ? GR_QUEUE_RELEASE
                                                                           : GR_QUEUE_FRAME]
                          .data;
        const unsigned batchOffset = queue.Count();
        auto* batch = GrrenderAppend<DdiCmdDrawBatch>(dev, DDI_CMD_DRAW_BATCH);
        batch->lightSlots = IGrLightGetReservedSlots();
        batch->batchBytes = 0;
        uint32_t shader = DDI_INVALID_ID, collage = DDI_INVALID_ID;
        bool haveShader = false, haveCollage = false;
        unsigned sequence = 0, previousGroup = 0;
        for (unsigned i = start; i < end; ++i) {
            const GrSubmodel* s = s_chain[i].submodel;
            const unsigned group = s_chain[i].group;
            if (!haveShader || s->shaderId != shader) {
                auto* cmd = GrrenderAppend<DdiCmdSetMaterial>(dev, DDI_CMD_SET_MATERIAL);
                cmd->shaderId = s->shaderId;
                cmd->shaderFlags = s->shaderFlags;
                shader = s->shaderId;
                haveShader = true;
            }
            if (!haveCollage || s->collageId != collage) {
                auto* cmd = GrrenderAppend<DdiCmdSetCollage>(dev, DDI_CMD_SET_COLLAGE);
                cmd->collageId = s->collageId;
                cmd->nearestDistance =
                    s->collageId < s_collageNearest.Count() ? s_collageNearest[s->collageId] : 0;
                collage = s->collageId;
                haveCollage = true;
            }
            if (group != previousGroup || s_sortType[group] == 2)
                ++sequence;
            previousGroup = group;
            auto* draw = GrrenderAppend<DdiCmdDrawGeometry>(dev, s->dynamic ? DDI_CMD_DRAW_DYNAMIC
                                                                            : DDI_CMD_DRAW_STATIC);
            draw->modelId = s->modelId;
            draw->submodel = s->index;
            draw->geometryId = s->dynamic ? s->dynamicId : s->geosetId;
            draw->snapshotId = s->snapshotId;
            draw->materialFlags = s->materialFlags;
            draw->color = (s->materialFlags & 0x2000) ? (s->color >> 1) & 0x7F7F7F7F : s->color;
            draw->sequence = sequence;
            draw->lightMask = s->lights;
            draw->constants = s->constants.empty() ? nullptr : s->constants.data();
            draw->constantCount = unsigned(s->constants.size());
        }
        auto* header = reinterpret_cast<DdiCmdDrawBatch*>(queue.Ptr() + batchOffset);
        ASSERT_MSG(header->hdr.type == DDI_CMD_DRAW_BATCH, "batchBytesOffset");
        header->batchBytes = queue.Count() - batchOffset;
        start = end;
    }
}
