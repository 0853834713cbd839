// Models inside the layer: the model and submodel records, the combiner that
// turns world transforms into one transform per vertex group, the render
// queues and the sort groups of the model draw.
#pragma once

#include <utility>
#include <vector>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grid.h"

class CIGrMaterial;
class CIGrLightZone;
class CGrTransformState;

const unsigned GR_MODEL_GROUPS = 9; // triangle statistics kept per model group

struct GrConstEntry
{
    uint32_t id;
    float values[4];
};
static_assert(sizeof(GrConstEntry) == 20);

struct GrSubmodel
{
    uint32_t modelId = DDI_INVALID_ID;
    uint32_t index = 0;
    uint32_t dynamicId = DDI_INVALID_ID;
    uint32_t geosetId = DDI_INVALID_ID;
    uint32_t sortOrder = 0;
    float depth = 0;
    uint32_t shaderId = 0;
    uint32_t shaderFlags = 0;
    uint32_t collageId = 0;
    uint32_t materialFlags = 0;
    uint32_t snapshotId = DDI_INVALID_ID;
    uint32_t color = 0xFFFFFFFF;
    CIGrLightZone* lightZone = nullptr;
    CIGrLightZone* ownLightZone = nullptr;
    GrBounds bound = {};
    uint32_t lights = 0;
    std::vector<GrConstEntry> constants;
    CIGrDynamic* dynamic = nullptr;
    CIGrGeoset* geoset = nullptr;
    CIGrGeoset* geoset2 = nullptr;
    CIGrMaterial* material = nullptr;
    uint32_t enable = 1;
};

struct GrCombiner
{
    std::vector<std::pair<CIGrDynamic*, unsigned>> m_dynasetToBound;
    std::vector<GrBounds> m_combinedBound;
    bool m_combinedDirty = false;
    std::vector<unsigned> m_offsets;
    std::vector<GrMatrix> m_storage;
    std::vector<GrSphere> m_combinedTransformedBound;
    std::vector<uint32_t> m_program;
    std::vector<uint32_t> m_worldToCombined;
};

void IGrCombinerCompile(GrCombiner* combiner, unsigned count, GrSubmodel* submodels);
void IGrCombinerRecombine(GrCombiner* combiner, unsigned count, GrSubmodel* submodels,
                          uint32_t modelTag);
void IGrCombinerSaveWorld(const GrCombiner* combiner);
void IGrCombinerRestoreWorld(GrCombiner* combiner);
void IGrCombinerGetSubmodelTransforms(const GrCombiner* combiner, unsigned submodel,
                                      unsigned* count, const GrMatrix** first);

class CIGrModel : public CIGrIdObj
{
  public:
    CIGrModel() : CIGrIdObj(DDI_ID_MODEL) {}
    ~CIGrModel() override;

    uint32_t m_cachedCount = 0;
    GrCombiner m_combiner;
    uint32_t m_tag = 0;
    CGrTransformState* m_frustum = nullptr;
    CIGrLightZone* m_lightZone = nullptr;
    CIGrLightZone* m_ownLightZone = nullptr;
    unsigned m_group = 0;
    std::vector<GrMatrix> m_secondaryTexTransforms;
    uint32_t m_renderRefCount = 0;
    std::vector<GrSubmodel> m_submodel;
    std::vector<GrMatrix> m_texTransforms;
};

CIGrModel* IGrModelFromHandle(HGrModel model);
// The layer's creator (fonts, shapes): objects instead of handles; one
// reference for the caller.
CIGrModel* IGrModelCreate(unsigned count, CIGrIdObj* const* geometry,
                          CIGrMaterial* const* materials, const uint32_t* enables,
                          const uint32_t* colors);
HGrModel IGrModelMakeHandle(CIGrModel* model);
bool IGrModelHasDynamic(const CIGrModel* model);
void IGrModelRecombine(CIGrModel* model);
void IGrModelGetSubmodelTransforms(CIGrModel* model, unsigned submodel, unsigned* count,
                                   const GrMatrix** first);
const GrMatrix* IGrModelGetWorldTransform(CIGrModel* model, unsigned index);
void IGrModelResetTransform(CIGrModel* model, unsigned index);
void IGrModelSetGroup(CIGrModel* model, unsigned group);
uint32_t IGrModelGetTag(const CIGrModel* model);
CIGrIdObj* IGrModelGetSubmodelGeometry(CIGrModel* model, unsigned index);
void IGrModelGetTextureTransforms(CIGrModel* model, unsigned* count, const GrMatrix** transforms);
void IGrModelGetSecondaryTextureTransforms(CIGrModel* model, unsigned* count,
                                           const GrMatrix** transforms);
void IGrModelGetCombinedBounds(CIGrModel* model, unsigned* count, const GrSphere** bounds);
uint32_t DdiModelGetTag(uint32_t modelId);
// The submodel's transforms as the back end's draw code takes them: the
// count, and 12 floats each (the three rows of four, without flags) in a
// process-wide buffer reused by the next call.
const float* DdiModelGetTransforms3x4(uint32_t modelId, unsigned submodel, unsigned* count);
// Counts bad world transforms rejected so far (tests).
void IGrModelResetBadTransformCount();

// Render queues and sweeps.
typedef TArray<GrSubmodel*> GrSortList;
void IGrModelQueueForRender(uint32_t deviceId, CIGrModel* model, float* groupTriangles,
                            uint32_t groupMask, unsigned passFlags, GrSortList* lists);
void IGrModelReleaseRenderQueue(uint32_t deviceId);

// The debug override of the debug modes 2 to 5.
class CIGrDebugOverride : public CRefObj
{
  public:
    ~CIGrDebugOverride() override;
    void GetDrawInfo(uint32_t* shaderId, uint32_t* shaderFlags, uint32_t* collageId,
                     uint32_t* materialFlags) const;

    struct Entry
    {
        CIGrMaterial* m_material = nullptr;
        uint32_t collageId = 0, shaderId = 0, shaderFlags = 0, materialFlags = 0;
    };
    uint32_t m_additive = 0;
    std::vector<Entry> m_entries;
};
// The override of a mode (none for modes 0 and 1) with one reference; the
// public form also tells the default device's back end whether its own
// debug view is on.
CIGrDebugOverride* GrDebugCreateOverride(unsigned mode);
CIGrDebugOverride* IGrDebugMakeOverride(unsigned mode);
// Replaces the device's override by the one of `mode`.
class CGrDevice;
void IGrDebugSetDeviceOverride(CGrDevice* device, unsigned mode);
void IGrDebugAdjustClear(const CIGrDebugOverride* override, uint32_t* clearFlags,
                         uint32_t* clearColor);
