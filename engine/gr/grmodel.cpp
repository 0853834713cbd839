// Models: submodels pairing geometry with a material, the world and texture
// transforms, colours, model group, light zones and the view snapshot.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grxform.h"

namespace {

// Counts bad world transforms over all models, so that GrModelSetTransform logs only the first
// eight until the count is reset.
unsigned s_badTransforms;

// A geoset is held through two pointers with a reference each, hence two DecRefs. The pointers are
// cleared so that SetGeometry can start from an empty submodel; the ids are left for it to
// rewrite.
void ReleaseGeometry(GrSubmodel* s)
{
    if (s->dynamic)
        s->dynamic->DecRef();
    if (s->geoset)
        s->geoset->DecRef();
    if (s->geoset2)
        s->geoset2->DecRef();
    s->dynamic = nullptr;
    s->geoset = s->geoset2 = nullptr;
}

// Takes new references but drops no old ones, so the submodel must be fresh or have gone through
// ReleaseGeometry. Exactly one of geosetId and dynamicId ends up valid.
void SetGeometry(GrSubmodel* s, CIGrIdObj* geometry)
{
    ASSERT_MSG(geometry, "geometryPtr");
    if (geometry->GetType() == DDI_ID_GEOSET) {
        auto* geoset = static_cast<CIGrGeoset*>(geometry);
        // One reference for geoset and one for geoset2, matching the two releases.
        geoset->IncRef();
        geoset->IncRef();
        s->geoset = s->geoset2 = geoset;
        s->geosetId = geoset->m_id;
        s->dynamicId = DDI_INVALID_ID;
    } else {
        ASSERT_MSG(geometry->GetType() == DDI_ID_DYNAMIC, "ptr->m_type == type");
        auto* dynamic = static_cast<CIGrDynamic*>(geometry);
        dynamic->IncRef();
        s->dynamic = dynamic;
        s->dynamicId = dynamic->m_id;
        s->geosetId = DDI_INVALID_ID;
    }
}

void RefreshMaterialWords(GrSubmodel* s)
{
    GrMaterialDrawInfo info = {};
    // When the material yields no draw info, the submodel keeps its earlier sort order, or gets 2
    // if it has none, so that the check below holds.
    if (!IGrMaterialGetDrawInfo(s->material, &info))
        info.sortOrder = s->sortOrder ? s->sortOrder : 2;
    ASSERT_MSG(info.sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    s->shaderId = info.shaderId;
    s->shaderFlags = info.shaderFlags;
    s->collageId = info.collageId;
    s->materialFlags = info.materialFlags;
    s->sortOrder = info.sortOrder;
}

void SetMaterial(GrSubmodel* s, CIGrMaterial* material)
{
    ASSERT_MSG(material, "materialPtr");
    // The new reference is taken before the old one is dropped, so setting the same material again
    // cannot destroy it in between.
    material->IncRef();
    if (s->material)
        s->material->DecRef();
    s->material = material;
    RefreshMaterialWords(s);
}

// Texture-transform arrays cover every material's range; new entries are
// zero until set.
void SizeTexTransforms(CIGrModel* model)
{
    // The primary range is the largest over all submodels, the secondary one only over those with
    // a bump shader: ranges 2 (bump) and 4 (plain) give 4 and 2. It reads shaderFlags, so
    // SetMaterial must have run first.
    size_t range = 0, secondary = 0;
    for (GrSubmodel& s : model->m_submodel) {
        size_t r = IGrMaterialGetTexTransformRange(s.material);
        range = std::max(range, r);
        if (s.shaderFlags & GR_SHADER_BUMP)
            secondary = std::max(secondary, r);
    }
    // The arrays only grow, so transforms that were already set survive a change of material.
    if (model->m_texTransforms.size() < range)
        model->m_texTransforms.resize(range, GrMatrix{});
    if (model->m_secondaryTexTransforms.size() < secondary)
        model->m_secondaryTexTransforms.resize(secondary, GrMatrix{});
}

// Accepts geosets and dynamics alike; SetGeometry tells them apart by type.
CIGrIdObj* GeometryFromHandle(HGrGeoset geometry)
{
    auto* ptr = dynamic_cast<CIGrIdObj*>(HandleLookup(geometry, HANDLE_KEY_GR_GEOMETRY));
    ASSERT_MSG(ptr, "geometryPtr");
    return ptr;
}

// Guards changes of geometry, material, light zone and captured transforms while the model is
// queued for render. Colours, enables and world transforms are set without it.
void AssertNotQueued(const CIGrModel* model)
{
    ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
}

// To be called after a change of geometry. The save and restore must bracket the compile so that
// the world transforms already set are carried across it.
void Recompile(CIGrModel* model)
{
    IGrCombinerSaveWorld(&model->m_combiner);
    IGrCombinerCompile(&model->m_combiner, unsigned(model->m_submodel.size()),
                       model->m_submodel.data());
    IGrCombinerRestoreWorld(&model->m_combiner);
    IGrIdReleaseEverywhere(DDI_ID_MODEL, model->m_id);
}

} // namespace

CIGrModel::~CIGrModel()
{
    // Closing a model that is still queued or cached is fatal. The tag is logged first, so that
    // the model can be identified.
    if (m_renderRefCount) {
        LogMsg(2, "Model 0x%x closed while queued for render.\n", m_tag);
        FATAL("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogMsg(2, "Model 0x%x closed while cached.\n", m_tag);
        FATAL("Model closed while cached");
    }
    for (size_t i = m_submodel.size(); i-- > 0;) {
        ReleaseGeometry(&m_submodel[i]);
        if (m_submodel[i].material)
            m_submodel[i].material->DecRef();
    }
    if (m_frustum)
        GrTransformStateRelease(m_frustum);
    if (m_lightZone)
        m_lightZone->DecRef();
    if (m_ownLightZone)
        m_ownLightZone->DecRef();
}

// A handle that does not resolve to a model trips the assert, so callers use the result without a
// null test.
CIGrModel* IGrModelFromHandle(HGrModel model)
{
    auto* ptr = static_cast<CIGrModel*>(
        IGrIdFromHandle(reinterpret_cast<HandleRec*>(model), HANDLE_KEY_GR_MODEL, DDI_ID_MODEL));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

// Passes ownership to the handle. The creation reference is dropped only after the handle exists;
// the other order could destroy the model before anything else held it.
HGrModel IGrModelMakeHandle(CIGrModel* model)
{
    HGrModel handle = HandleCreate<HGrModel>(model, "HGrModel", HANDLE_KEY_GR_MODEL);
    model->DecRef();
    return handle;
}

// Returns a model with one reference, which the caller must drop, usually through
// IGrModelMakeHandle. Null enables mean 1 for each submodel and null colors mean 0xFFFFFFFF. A
// count of zero gives a model without submodels and skips the compile.
CIGrModel* IGrModelCreate(unsigned count, CIGrIdObj* const* geometry,
                          CIGrMaterial* const* materials, const uint32_t* enables,
                          const uint32_t* colors)
{
    ASSERT_MSG(geometry, "geoset");
    ASSERT_MSG(materials, "material");
    auto* model = new CIGrModel;
    model->IncRef();
    model->m_submodel.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        GrSubmodel& s = model->m_submodel[i];
        s.constants.reserve(12);
        SetGeometry(&s, geometry[i]);
        s.modelId = model->m_id;
        s.index = i;
        SetMaterial(&s, materials[i]);
        s.enable = enables ? enables[i] : 1;
        s.color = colors ? colors[i] : 0xFFFFFFFF;
        s.snapshotId = DDI_INVALID_ID;
    }
    // Has to follow the loop, since it asks each submodel's material for its range.
    SizeTexTransforms(model);
    if (count)
        IGrCombinerCompile(&model->m_combiner, count, model->m_submodel.data());
    return model;
}

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* enables, const uint32_t* colors)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERT_MSG(geosets, "geoset");
    ASSERT_MSG(materials, "material");
    // All handles are resolved before the model is created, so IGrModelCreate deals in pointers
    // only.
    std::vector<CIGrIdObj*> geometry(count);
    std::vector<CIGrMaterial*> mats(count);
    for (unsigned i = 0; i < count; ++i) {
        geometry[i] = GeometryFromHandle(geosets[i]);
        mats[i] = IGrMaterialFromHandle(materials[i]);
        ASSERT_MSG(geometry[i] && mats[i], "result");
    }
    return IGrModelMakeHandle(IGrModelCreate(count, geometry.data(), mats.data(), enables, colors));
}

// Bakes several geosets into one, each with its own world and texture transform, and makes a model
// with a single submodel from it. The first loop adds up the sizes, the second fills buffers of
// exactly that size.
HGrModel GrModelCreateMerged(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorld)[4], const float (*yWorld)[4],
                             const float (*zWorld)[4], const float (*xTexture)[3],
                             const float (*yTexture)[3], uint32_t texFillCode)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERT_MSG(geosets, "geoset");
    ASSERT_MSG(xWorld, "xWorldTransform");
    ASSERT_MSG(yWorld, "yWorldTransform");
    ASSERT_MSG(zWorld, "zWorldTransform");
    ASSERT_MSG(xTexture, "xTextureTransform");
    ASSERT_MSG(yTexture, "yTextureTransform");
    CIGrMaterial* mat = IGrMaterialFromHandle(material);
    std::vector<CIGrGeoset*> parts(count);
    unsigned vertexCount = 0, indexCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        parts[i] = IGrGeosetFromHandle(geosets[i]);
        ASSERT_MSG(IGrGeosetGetGroupCount(parts[i]) <= 1,
                   "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += IGrGeosetGetVertexCount(parts[i]);
        indexCount += IGrGeosetGetIndexCount(parts[i]);
    }
    // texFillCode holds one hex digit per texture-coordinate set, lowest first; the count runs to
    // the highest non-zero digit. 0x201 gives three: set 0 is filled using the world translation,
    // set 1 stays as appended, set 2 is zeroed.
    unsigned nibbles = 0;
    for (uint32_t code = texFillCode; code; code >>= 4)
        ++nibbles;
    // Enough sets for both the material and the fill code; the format below is capped at 8.
    unsigned texSets = std::max(IGrMaterialGetTexArrayRange(mat), nibbles);
    unsigned stride = 0;
    uint32_t fvf = GrFvfMakeFormat(true, std::min(texSets, 8u), 1, &stride);
    // At least one byte is requested, so a merge of nothing does not ask for an empty block.
    auto* vertices = static_cast<uint8_t*>(MEM_ALLOC(std::max(1u, vertexCount * stride)));
    auto* indices =
        static_cast<uint16_t*>(MEM_ALLOC(std::max<size_t>(1, indexCount * sizeof(uint16_t))));
    unsigned vertexOffset = 0, indexOffset = 0;
    for (unsigned i = 0; i < count; ++i) {
        GrMatrix world, texture;
        GrMatrixSetRows(&world, xWorld[i], yWorld[i], zWorld[i]);
        GrMatrixSet2d(&texture, xTexture[i], yTexture[i]);
        // Moves both offsets on past this part, so the fill calls below receive the vertex offset
        // at the part's end, not its start.
        IGrGeosetAppend(parts[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world,
                        &texture);
        for (unsigned j = 0; j < nibbles; ++j) {
            uint32_t value = (texFillCode >> (4 * j)) & 0xF;
            if (value == 1)
                IGrGeosetFillTexCoords(parts[i], vertices, fvf, vertexOffset, j, world.m[0][3],
                                       world.m[1][3]);
            else if (value == 2)
                IGrGeosetZeroTexCoords(parts[i], vertices, fvf, vertexOffset, j);
        }
    }
    ASSERT_MSG(vertexOffset == vertexCount, "vertexOffset == vertexCount");
    ASSERT_MSG(indexOffset == indexCount, "indexOffset == indexCount");
    // The adopt flags hand both buffers to the geoset, so they are not freed here.
    CIGrGeoset* merged = IGrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices,
                                         GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    ASSERT_MSG(merged, "result");
    CIGrIdObj* geometry = merged;
    CIGrModel* model = IGrModelCreate(1, &geometry, &mat, nullptr, nullptr);
    // The model took its own references in SetGeometry, so the creation reference is no longer
    // needed.
    merged->DecRef();
    return IGrModelMakeHandle(model);
}

HGrModel GrModelDuplicate(HGrModel model)
{
    CIGrModel* source = IGrModelFromHandle(model);
    auto* copy = new CIGrModel;
    copy->IncRef();
    copy->m_combiner = source->m_combiner;
    copy->m_texTransforms = source->m_texTransforms;
    copy->m_secondaryTexTransforms = source->m_secondaryTexTransforms;
    // Copies the raw pointers without counting them; the loop below must add a reference for each
    // pointer, two for a geoset, or the destructors would release more than was taken.
    copy->m_submodel = source->m_submodel;
    for (GrSubmodel& s : copy->m_submodel) {
        // The copied submodels still carry the source's id and must name their new owner.
        s.modelId = copy->m_id;
        if (s.dynamic)
            s.dynamic->IncRef();
        if (s.geoset) {
            s.geoset->IncRef();
            s.geoset2->IncRef();
        }
        s.material->IncRef();
    }
    // The captured transforms and the light zone are shared with the source by reference, while
    // the model's own light zone is duplicated.
    if (source->m_frustum) {
        source->m_frustum->IncRef();
        copy->m_frustum = source->m_frustum;
    }
    if (source->m_lightZone) {
        source->m_lightZone->IncRef();
        copy->m_lightZone = source->m_lightZone;
    }
    if (source->m_ownLightZone)
        copy->m_ownLightZone = IGrLightZoneDuplicate(source->m_ownLightZone);
    return IGrModelMakeHandle(copy);
}

// Stores the current top of the world stack as the model's transform. The value goes straight into
// the combiner's storage, and the dirty flag leaves the combining to the next IGrModelRecombine. A
// bad matrix is replaced by the identity.
void GrModelSetTransform(HGrModel model, unsigned index)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    GrMatrix m = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    ASSERT_MSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    float rows[3];
    bool bad = false;
    for (unsigned i = 0; i < 3; ++i) {
        // One sum of squares tests three elements at once: a NaN or infinity in any of them
        // carries through, and so does an overflow, as with 1e20 squared.
        rows[i] = m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2];
        // The comparison is negated so that a NaN translation fails it too; the limit is one
        // million on each axis.
        if (!std::isfinite(rows[i]) || !(std::fabs(m.m[i][3]) < 1000000.0f))
            bad = true;
    }
    if (bad) {
        // The count rises for each bad matrix, even once logging has stopped.
        if (s_badTransforms++ < 8) {
            LogMsg(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int(index),
                   ptr->m_tag, double(rows[0]), double(rows[1]), double(rows[2]));
            for (unsigned i = 0; i < 3; ++i)
                LogMsg(2, "(%f, %f, %f, %f)", double(m.m[i][0]), double(m.m[i][1]),
                       double(m.m[i][2]), double(m.m[i][3]));
        }
        GrMatrixIdentity(&m);
    }
    GrCombiner& c = ptr->m_combiner;
    ASSERT_MSG(index < c.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    c.m_storage[c.m_worldToCombined[index]] = m;
    c.m_combinedDirty = true;
}

// Allows another eight bad transforms to be logged.
void IGrModelResetBadTransformCount()
{
    s_badTransforms = 0;
}

// The counterpart of GrModelSetTransform: puts the stored matrix back on the world stack. After a
// bad matrix was set, this is the identity.
void GrModelLoadTransform(HGrModel model, unsigned index)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    GrCombiner& c = ptr->m_combiner;
    ASSERT_MSG(index < c.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    GrTransformLoad(GR_TRANSFORM_WORLD, c.m_storage[c.m_worldToCombined[index]]);
}

void GrModelSetTextureTransform(HGrModel model, unsigned index)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    // Grows the array to reach index: with one entry, setting index 3 makes four, and entries 1
    // and 2 stay zero until set. Growth can move the array, so pointers from
    // IGrModelGetTextureTransforms must not be kept across this call.
    if (ptr->m_texTransforms.size() <= index)
        ptr->m_texTransforms.resize(index + 1, GrMatrix{});
    ptr->m_texTransforms[index] = *GrTransformGetTop(GR_TRANSFORM_TEXTURE);
}

void GrModelSetSecondaryTextureTransform(HGrModel model, unsigned index)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    if (ptr->m_secondaryTexTransforms.size() <= index)
        ptr->m_secondaryTexTransforms.resize(index + 1, GrMatrix{});
    ptr->m_secondaryTexTransforms[index] = *GrTransformGetTop(GR_TRANSFORM_TEXTURE_SECONDARY);
}

void GrModelSetColor(HGrModel model, const uint32_t& color)
{
    for (GrSubmodel& s : IGrModelFromHandle(model)->m_submodel)
        s.color = color;
}

void GrModelSetSubmodelColor(HGrModel model, unsigned index, const uint32_t& color)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_MSG(index < ptr->m_submodel.size(), "index < m_submodel.Count()");
    ptr->m_submodel[index].color = color;
}

void GrModelSetAlpha(HGrModel model, unsigned alpha)
{
    // Replaces the top byte and keeps the other three: 0xFF102030 with alpha 0x80 becomes
    // 0x80102030. Only the low 8 bits of alpha count.
    for (GrSubmodel& s : IGrModelFromHandle(model)->m_submodel)
        s.color = (s.color & 0x00FFFFFF) | (uint32_t(alpha & 0xFF) << 24);
}

void GrModelSetSubmodelFlag(HGrModel model, unsigned value)
{
    for (GrSubmodel& s : IGrModelFromHandle(model)->m_submodel)
        s.enable = value;
}

void GrModelSetSubmodelFlagIndexed(HGrModel model, unsigned index, unsigned value)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_MSG(index < ptr->m_submodel.size(), "index < m_submodel.Count()");
    ptr->m_submodel[index].enable = value;
}

// Writes the same field as IGrModelSetGroup.
void GrModelSetSort(HGrModel model, unsigned modelGroup)
{
    IGrModelFromHandle(model)->m_group = modelGroup;
}

void GrModelSetTag(HGrModel model, uint32_t tag)
{
    IGrModelFromHandle(model)->m_tag = tag;
}

void GrModelSetGeoset(HGrModel model, unsigned index, HGrGeoset geometry)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    AssertNotQueued(ptr);
    ASSERT_MSG(index < ptr->m_submodel.size(), "index < m_submodel.Count()");
    // The new handle is resolved before the old geometry is released, so a bad one asserts while
    // the submodel is still whole.
    CIGrIdObj* geometryPtr = GeometryFromHandle(geometry);
    ReleaseGeometry(&ptr->m_submodel[index]);
    SetGeometry(&ptr->m_submodel[index], geometryPtr);
    Recompile(ptr);
}

// Replaces the geometry of the first count submodels and leaves the rest alone. One Recompile
// after the loop serves them all.
void GrModelSetGeosets(HGrModel model, unsigned count, const HGrGeoset* geometry)
{
    ASSERT_MSG(count, "count");
    ASSERT_MSG(geometry, "geoset");
    CIGrModel* ptr = IGrModelFromHandle(model);
    AssertNotQueued(ptr);
    ASSERT_MSG(count <= ptr->m_submodel.size(), "count <= m_submodel.Count()");
    for (unsigned i = 0; i < count; ++i) {
        CIGrIdObj* geometryPtr = GeometryFromHandle(geometry[i]);
        ReleaseGeometry(&ptr->m_submodel[i]);
        SetGeometry(&ptr->m_submodel[i], geometryPtr);
    }
    Recompile(ptr);
}

void GrModelSetMaterial(HGrModel model, unsigned index, HGrMaterial material)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    AssertNotQueued(ptr);
    ASSERT_MSG(index < ptr->m_submodel.size(), "index < m_submodel.Count()");
    SetMaterial(&ptr->m_submodel[index], IGrMaterialFromHandle(material));
    // The new material may use more texture transforms than the arrays hold. The geometry is
    // unchanged, so the combiner is not compiled again.
    SizeTexTransforms(ptr);
    IGrIdReleaseEverywhere(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetMaterialAll(HGrModel model, HGrMaterial material)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    AssertNotQueued(ptr);
    CIGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    for (GrSubmodel& s : ptr->m_submodel)
        SetMaterial(&s, materialPtr);
    SizeTexTransforms(ptr);
    IGrIdReleaseEverywhere(DDI_ID_MODEL, ptr->m_id);
}

// Keeps the submodel's constants sorted by id, which the binary search relies on. With ids 3 and 7
// present, setting 5 inserts between them and setting 7 overwrites its values.
void GrModelSetSubmodelConstant(HGrModel model, unsigned submodel, uint32_t constantId,
                                const float values[4])
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_MSG(submodel < ptr->m_submodel.size(), "index < m_submodel.Count()");
    std::vector<GrConstEntry>& list = ptr->m_submodel[submodel].constants;
    auto at = std::lower_bound(list.begin(), list.end(), constantId,
                               [](const GrConstEntry& e, uint32_t id) { return e.id < id; });
    if (at == list.end() || at->id != constantId)
        at = list.insert(at, GrConstEntry{constantId, {}});
    std::memcpy(at->values, values, sizeof(at->values));
}

void GrModelCaptureTransforms(HGrModel model)
{
    CIGrModel* ptr = IGrModelFromHandle(model);
    AssertNotQueued(ptr);
    // The new state is fetched before the old one is released, so a state that is both cannot lose
    // its last reference in between. The model holds it until the next capture or its destruction.
    CGrTransformState* state = GrTransformStateGet();
    if (ptr->m_frustum)
        GrTransformStateRelease(ptr->m_frustum);
    ptr->m_frustum = state;
}

void GrModelsCaptureTransforms(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        GrModelCaptureTransforms(models[i]);
}

namespace {

// Accepts null, which clears the zone. Taking the new reference first makes it harmless to set the
// zone the model already has.
void SetZone(CIGrModel* model, CIGrLightZone* zone)
{
    AssertNotQueued(model);
    if (zone)
        zone->IncRef();
    if (model->m_lightZone)
        model->m_lightZone->DecRef();
    model->m_lightZone = zone;
}

} // namespace

void GrModelSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone)
{
    // A null handle clears the zone of each listed model.
    CIGrLightZone* zonePtr = zone ? IGrLightZoneFromHandle(zone) : nullptr;
    for (unsigned i = 0; i < count; ++i)
        SetZone(IGrModelFromHandle(models[i]), zonePtr);
}

void GrModelsSetCurrentLightZone(unsigned count, const HGrModel* models)
{
    CIGrLightZone* zonePtr = IGrLightZoneGetCurrent();
    for (unsigned i = 0; i < count; ++i)
        SetZone(IGrModelFromHandle(models[i]), zonePtr);
}

// Counts one use by a cache, to be matched by GrModelsCacheRelease; the model must not be closed
// before the count is back at zero.
void GrModelsCacheAddRef(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelsCacheRelease(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i) {
        CIGrModel* ptr = IGrModelFromHandle(models[i]);
        ASSERT_MSG(ptr->m_cachedCount, "m_cachedCount");
        --ptr->m_cachedCount;
    }
}

// Answers from the combiner's table, so it reflects the last compile.
bool IGrModelHasDynamic(const CIGrModel* model)
{
    return !model->m_combiner.m_dynasetToBound.empty();
}

// Brings the combined data up to date before it is read. A model with dynamic geometry is
// recombined on each call, even when no world transform has changed.
void IGrModelRecombine(CIGrModel* model)
{
    if (model->m_combiner.m_combinedDirty || IGrModelHasDynamic(model))
        IGrCombinerRecombine(&model->m_combiner, unsigned(model->m_submodel.size()),
                             model->m_submodel.data(), model->m_tag);
}

void IGrModelGetSubmodelTransforms(CIGrModel* model, unsigned submodel, unsigned* count,
                                   const GrMatrix** first)
{
    ASSERT_MSG(submodel < model->m_submodel.size(), "submodel < m_submodel.Count()");
    // Must come before the read, or transforms set since the last recombine would be missed.
    IGrModelRecombine(model);
    IGrCombinerGetSubmodelTransforms(&model->m_combiner, submodel, count, first);
}

// Needs no recombine, because GrModelSetTransform writes directly to this storage. The result
// points into the model and is not a copy.
const GrMatrix* IGrModelGetWorldTransform(CIGrModel* model, unsigned index)
{
    const GrCombiner& c = model->m_combiner;
    ASSERT_MSG(index < c.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    return &c.m_storage[c.m_worldToCombined[index]];
}

void IGrModelResetTransform(CIGrModel* model, unsigned index)
{
    GrCombiner& c = model->m_combiner;
    ASSERT_MSG(index < c.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    GrMatrixIdentity(&c.m_storage[c.m_worldToCombined[index]]);
    // The combined data was built from the old matrix and has to be redone.
    c.m_combinedDirty = true;
}

void IGrModelSetGroup(CIGrModel* model, unsigned group)
{
    model->m_group = group;
}

uint32_t IGrModelGetTag(const CIGrModel* model)
{
    return model->m_tag;
}

// Returns the model's own pointer without adding a reference. The dynamic comes first; SetGeometry
// fills either it or the two geoset pointers.
CIGrIdObj* IGrModelGetSubmodelGeometry(CIGrModel* model, unsigned index)
{
    const GrSubmodel& s = model->m_submodel[index];
    if (s.dynamic)
        return s.dynamic;
    return s.geoset ? s.geoset : s.geoset2;
}

void IGrModelGetTextureTransforms(CIGrModel* model, unsigned* count, const GrMatrix** transforms)
{
    *count = unsigned(model->m_texTransforms.size());
    *transforms = model->m_texTransforms.data();
}

void IGrModelGetSecondaryTextureTransforms(CIGrModel* model, unsigned* count,
                                           const GrMatrix** transforms)
{
    *count = unsigned(model->m_secondaryTexTransforms.size());
    *transforms = model->m_secondaryTexTransforms.data();
}

void IGrModelGetCombinedBounds(CIGrModel* model, unsigned* count, const GrSphere** bounds)
{
    // The bounds depend on the world transforms, so pending changes are combined first.
    IGrModelRecombine(model);
    *count = unsigned(model->m_combiner.m_combinedTransformedBound.size());
    *bounds = model->m_combiner.m_combinedTransformedBound.data();
}

// The lookup result is used directly, so modelId must name a live model.
uint32_t DdiModelGetTag(uint32_t modelId)
{
    return static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId))->m_tag;
}
