// The instance API: resolving HModel handles, links between models, the
// getters of an instance and its shared file objects, alpha and sort, and
// the world transform of an instance.
#include "engine/model/mdlint.h"
#include "engine/model/mdlimpostor.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// A null handle skips the lookup and fails the same assertion as a handle that finds no record.
// The expression text lets each caller name its own argument in that assertion.
CModel* ModelResolve(HModel model, const char* expression)
{
    CModel* record = model ? static_cast<CModel*>(HandleLookup(model, HANDLE_KEY_MODEL)) : nullptr;
    ASSERT_MSG(record, expression);
    return record;
}

namespace {

CModel* ModelOfHandle(HModel model)
{
    return ModelResolve(model, "iModel");
}

bool ModelIsValid(const CModel* model)
{
    return (model->m_flags & MODEL_FLAG_VALID) != 0;
}

// Returns the first slot with the key. When several slots share a key, links go to the first one
// alone, while ModelGetKeyedTransforms reports them all.
MdlAttachSlot* ModelFindSlot(CModel* model, uint32_t key)
{
    for (MdlAttachSlot& slot : model->m_actionPoints) {
        if (slot.m_key == key)
            return &slot;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Links

void ModelLinkInternal(CModel* parent, uint32_t key, CModel* child, uint32_t linkFlags)
{
    // A child has a single m_parent, so it can hang on one parent at a time and must be unlinked
    // before it is linked again.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsg(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    MdlAttachSlot* slot = ModelFindSlot(parent, key);
    // This check and the ones around it come before any change, so a refused link leaves parent,
    // child and reference count as they were.
    if (!slot)
        return;
    if ((linkFlags & 0x1) && !ModelIsValid(child)) {
        // A child whose file has not arrived is normal for a full link: log
        // it and link nothing.
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model %s: invalid model file cannot be linked",
                FileGetDisplayName(child->m_skel->m_name.c_str(), display));
        return;
    }
    // The list is made on the slot's first link and stays allocated when unlinking empties it, so
    // readers must handle both a null list and an empty one.
    if (!slot->m_links)
        slot->m_links = new std::vector<CModel*>;
    slot->m_links->push_back(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    if (linkFlags & 0x1)
        child->m_flags |= MODEL_FLAG_TRANSIENT;
    ++parent->m_linkCount;
    // The link owns this reference; ModelUnlinkInternal gives it back.
    child->IncRef();
    if (linkFlags & 0x4)
        child->m_flags |= MODEL_FLAG_ALWAYS_UPDATE;
    if (!(linkFlags & 0x2)) {
        // The child starts at the parent's target alpha and from now on receives the parent's
        // alpha changes. A child that is not valid keeps the flag, but ModelSetAlphaInternal
        // returns before storing the value.
        child->m_flags |= MODEL_FLAG_FOLLOW_ALPHA;
        ModelSetAlphaInternal(child, parent->m_targetAlpha, true);
    }
    if (!(linkFlags & 0x10)) {
        // The child follows the parent's sequence; playback starts it.
        child->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
    }
    if (linkFlags & 0x8)
        child->m_flags |= MODEL_FLAG_WORLD_LINK;
    child->m_parent = parent;
    ModelSeqStartOnLink(parent, child, linkFlags);
    parent->m_flags |= MODEL_FLAG_DIRTY;
    if (parent->m_flags & MODEL_FLAG_HIGHEST_DETAIL)
        child->m_flags |= MODEL_FLAG_HIGHEST_DETAIL;
}

void ModelUnlinkInternal(CModel* parent, uint32_t key, CModel* child)
{
    // A child that is not linked, a key without a slot and a child that hangs on another slot all
    // end in a quiet return with nothing changed.
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return;
    MdlAttachSlot* slot = ModelFindSlot(parent, key);
    if (!slot || !slot->m_links)
        return;
    auto it = std::find(slot->m_links->begin(), slot->m_links->end(), child);
    if (it == slot->m_links->end())
        return;
    slot->m_links->erase(it);
    // Clearing the linked flag is what lets ModelLinkInternal accept the child again; the follow
    // flags go with it because they describe the link just removed.
    child->m_flags &= ~(MODEL_FLAG_FOLLOW_ALPHA | MODEL_FLAG_FOLLOW_SEQUENCE |
                        MODEL_FLAG_WORLD_LINK | MODEL_FLAG_TRANSIENT | MODEL_FLAG_LINKED);
    child->m_flags |= MODEL_FLAG_DIRTY;
    child->m_parent = nullptr;
    ASSERT_MSG(parent->m_linkCount, "m_linkCount");
    --parent->m_linkCount;
    ASSERT_MSG(child->GetRefCount(), "prevCount");
    // This comes last because it may drop the final reference, after which the child must not be
    // touched.
    child->DecRef();
}

void ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags)
{
    CModel* p = ModelOfHandle(parent);
    CModel* c = ModelResolve(child, "iLink");
    ModelLinkInternal(p, key, c, linkFlags);
}

void ModelUnlink(HModel parent, uint32_t key, HModel child)
{
    CModel* p = ModelOfHandle(parent);
    CModel* c = ModelResolve(child, "iLink");
    ModelUnlinkInternal(p, key, c);
}

// ---------------------------------------------------------------------------
// Queries

bool ModelIsLoaded(HModel model)
{
    return ModelIsValid(ModelOfHandle(model));
}

bool ModelIsPosed(HModel model)
{
    return (ModelOfHandle(model)->m_flags & MODEL_FLAG_POSED) != 0;
}

void ModelGetFileName(HModel model, unsigned chars, char16_t* buffer)
{
    CModel* m = ModelOfHandle(model);
    ASSERT_MSG(buffer, "filename");
    // With zero chars there is no room even for the terminator, and the unsigned chars - 1 below
    // would wrap to a huge limit.
    if (!chars)
        return;
    const std::u16string& name = m->m_skel->m_name;
    // One place is kept for the terminator: with chars 8 and a name of 20 units, 7 are copied and
    // the zero goes to index 7.
    const size_t count = std::min<size_t>(name.size(), chars - 1);
    std::memcpy(buffer, name.data(), count * sizeof(char16_t));
    buffer[count] = 0;
}

uint32_t ModelGetFileValue(HModel model)
{
    return ModelOfHandle(model)->m_geom->m_headerFlags;
}

uint32_t ModelGetSkeletonValue(HModel model)
{
    return ModelOfHandle(model)->m_skel->m_skeletonValue;
}

float ModelGetSkeletonFactor(HModel model)
{
    const float factor = ModelOfHandle(model)->m_skel->m_skeletonFactor;
    // A stored factor of zero counts as not given and reads as 1, so callers can multiply by the
    // result without collapsing to nothing.
    return factor == 0.0f ? 1.0f : factor;
}

uint32_t ModelGetClassFlags(HModel model)
{
    return ModelOfHandle(model)->m_skel->m_classFlags;
}

void ModelGetBoundingCylinder(HModel model, unsigned index, float* radius, float* low, float* high)
{
    CModel* m = ModelOfHandle(model);
    ASSERT_MSG(index < 3, "index < 3");
    const MdlCylinder& cylinder = m->m_skel->m_cylinders[index];
    *radius = cylinder.m_radius;
    *low = cylinder.m_low;
    *high = cylinder.m_high;
}

void ModelGetActionPointKeys(HModel model, TArray<uint32_t>* keys)
{
    for (const MdlActionPoint& point : ModelOfHandle(model)->m_skel->m_actionPoints)
        keys->Push(point.m_key);
}

void ModelGetFilesForKey(HModel model, uint32_t key, TArray<const char16_t*>* files)
{
    const CModelSkel* skel = ModelOfHandle(model)->m_skel;
    ASSERT_MSG(files, "files");
    const auto& keys = skel->m_soundFileKeys;
    // The binary search needs the records sorted ascending by their third word, the key. The first
    // word is an index into the sound paths, and equal keys lie side by side, so the loop walks on
    // until the key changes.
    auto it = std::lower_bound(
        keys.begin(), keys.end(), key,
        [](const std::array<uint32_t, 3>& record, uint32_t value) { return record[2] < value; });
    for (; it != keys.end() && (*it)[2] == key; ++it) {
        // A name index past the sound paths names nothing.
        if ((*it)[0] < skel->m_soundPaths.Count())
            files->Push(skel->m_soundPaths.m_strings[(*it)[0]].c_str());
    }
}

void ModelGetKeyedTransforms(HModel model, uint32_t key, TArray<float>* positions,
                             TArray<float>* directions)
{
    CModel* m = ModelOfHandle(model);
    if (!ModelIsValid(m))
        return;
    for (const MdlAttachSlot& slot : m->m_actionPoints) {
        if (slot.m_key != key)
            continue;
        const bool posed = (m->m_flags & MODEL_FLAG_POSED) != 0;
        // Before the first pose the slots hold no usable place, so each matching slot appends the
        // model's own position; two matches then give the same three floats twice.
        positions->Append(posed ? slot.m_position : m->m_position, 3);
        if (directions)
            directions->Append(posed ? slot.m_direction : m->m_forward, 3);
    }
}

bool ModelGetKeyedPoint(HModel model, uint32_t kind, float point[3], float* radius)
{
    CModel* m = ModelOfHandle(model);
    ASSERT_MSG(radius, "radius");
    if (kind != 2)
        return false;
    static TArray<float> s_points;
    s_points.Clear();
    ModelGetKeyedTransforms(model, MODEL_KEY_POINT_TARGET, &s_points, nullptr);
    // Three floats mean exactly one matching point. No match (0 floats) or two matches (6 floats)
    // return false and leave point and radius untouched.
    if (s_points.Count() != 3)
        return false;
    std::memcpy(point, s_points.Ptr(), 3 * sizeof(float));
    *radius = m->m_skel->m_cylinders[2].m_radius;
    return true;
}

// ---------------------------------------------------------------------------
// Sort and alpha

void ModelSetSortInternal(CModel* model, unsigned sortGroup)
{
    if (model->m_grModel)
        GrModelSetSort(model->m_grModel, sortGroup);
    if (model->m_overlayModel)
        GrModelSetSort(model->m_overlayModel, sortGroup);
}

void ModelSetSort(HModel model, unsigned sortGroup)
{
    ModelSetSortInternal(ModelOfHandle(model), sortGroup);
}

// Sets either the target or the current alpha and passes the same value down the links. A target
// that is already set ends the call at once, children included; an unchanged current alpha skips
// only the material step and still marks the model and visits its children.
void ModelSetAlphaInternal(CModel* model, uint32_t alpha, bool target)
{
    if (!ModelIsValid(model))
        return;
    if (target) {
        if (alpha == model->m_targetAlpha)
            return;
        model->m_targetAlpha = alpha;
    } else if (alpha != model->m_currentAlpha) {
        // Crossing full alpha either way changes the material set in use.
        const bool crossed = (model->m_currentAlpha == 255) != (alpha == 255);
        model->m_currentAlpha = alpha;
        // Going from 255 to 200 or back switches the material set; going from 200 to 100 does not.
        if (crossed)
            ModelApplyMaterialSet(model);
    }
    model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_CHANGED;
    for (MdlAttachSlot& slot : model->m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (CModel* child : *slot.m_links) {
            // A child without the follow flag ends the walk on its branch, so models linked below
            // it are not reached either.
            if (child->m_flags & MODEL_FLAG_FOLLOW_ALPHA)
                ModelSetAlphaInternal(child, alpha, target);
        }
    }
}

void ModelSetTargetAlpha(HModel model, uint8_t alpha)
{
    ModelSetAlphaInternal(ModelOfHandle(model), alpha, true);
}

void ModelSetLodDistance(HModel model, float distance)
{
    CModel* m = ModelOfHandle(model);
    if (!(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !ModelIsValid(m))
        return;
    // Zero is replaced before the squaring, so the skeleton's default goes through the same steps
    // as a distance given by the caller.
    if (distance == 0.0f)
        distance = m->m_skel->m_impostorDistance;
    // Multiplying by the absolute value squares the distance but keeps its sign: 50 gives 2500 and
    // -50 gives -2500. Infinity stays infinite.
    m->m_impostorDistanceSq = distance * std::fabs(distance);
    if (distance >= std::numeric_limits<float>::infinity()) {
        m->m_flags &= ~MODEL_FLAG_IMPOSTOR;
        m->m_flags |= MODEL_FLAG_DIRTY;
    } else if (m->m_impostorId) {
        // The flag comes back only for an instance that has an impostor id; without one, just the
        // stored distance changes.
        m->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

void ModelSetMaterialParam(HModel model, unsigned index, const float value[4])
{
    CModel* m = ModelOfHandle(model);
    ASSERT_MSG(index < 4, "index < 4");
    if (!ModelIsValid(m))
        return;
    std::memcpy(m->m_materialParams[index], value, 4 * sizeof(float));
}

// ---------------------------------------------------------------------------
// Transforms

void ModelBuildOrientationMatrix(const float position[3], const float forward[3], const float up[3],
                                 float scale, float row0[4], float row1[4], float row2[4])
{
    // s = forward x up; the vertical axis points down.
    const float s[3] = {forward[1] * up[2] - forward[2] * up[1],
                        forward[2] * up[0] - forward[0] * up[2],
                        forward[0] * up[1] - forward[1] * up[0]};
    // Each axis fills one row, with its x and z negated. Forward (0, 1, 0) and up (0, 0, -1) give
    // s = (-1, 0, 0), and at scale 1 the rows become the identity. The position in the fourth
    // column is not scaled.
    const float* axes[3] = {s, forward, up};
    float* rows[3] = {row0, row1, row2};
    for (unsigned r = 0; r < 3; ++r) {
        rows[r][0] = -axes[r][0] * scale;
        rows[r][1] = axes[r][1] * scale;
        rows[r][2] = -axes[r][2] * scale;
        rows[r][3] = position[r];
    }
}

void ModelApplyWorldTransform(CModel* model, bool setModels)
{
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (model->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        // The scale passed is 1 because m_scale is applied once further down, for oriented and
        // unoriented models alike; passing it here too would scale oriented models twice.
        ModelBuildOrientationMatrix(model->m_position, model->m_forward, model->m_up, 1.0f, rows[0],
                                    rows[1], rows[2]);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{model->m_position[0], model->m_position[1],
                                                        model->m_position[2]});
    }
    if (model->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, model->m_scale);
    // Without setModels the result is left only in the world transform, and the graphics models
    // keep the transform they had.
    if (!setModels)
        return;
    if (model->m_grModel)
        GrModelSetTransform(model->m_grModel, 0);
    if (model->m_overlayModel)
        GrModelSetTransform(model->m_overlayModel, 0);
}

// ---------------------------------------------------------------------------
// Shut-down

void ModelFlushUnused()
{
    // Preload records keep made models, so they are dropped before the purge of the model objects.
    ModelPreloadFlush();
    ImpostorShutdown();
    ModelObjectsPurgeAll();
    // The texture module goes last, after the model objects, and is skipped when it is not
    // initialized.
    if (MdlTexIsInitialized())
        MdlTexDestroy();
}
