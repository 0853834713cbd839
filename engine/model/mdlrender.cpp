// The per-frame face of a model instance: the module's frame update (model
// clock, loader, housekeeping), ModelRender with its level of detail,
// fade-in of late materials, animation, linked children and the queue of
// graphics models, and the instance's position, scale and sound settings.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlseq.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Housekeeping runs every ten seconds of model time.
const int32_t MDL_HOUSEKEEPING_UNITS = 1000000;
// Late materials fade in over 0.4 s.
const int32_t MDL_FADE_UNITS = 40000;
// Detail thresholds of distance squared x 72 / size.
const float MDL_DETAIL_LEVEL2 = 250000.0f;
const float MDL_DETAIL_LEVEL4 = 1562500.0f;
// Skeleton class flags of linked children.
const uint32_t MDL_CLASS_ALWAYS_UPDATE = 0x04;
// The mask also contains the two placement bits below, 0x40 and 0x80, so a child placed by its
// parent's position or orientation counts as one of these classes too.
const uint32_t MDL_CLASS_NO_CLOUDS = 0x02 | 0x10 | 0x20 | 0x40 | 0x80;
const uint32_t MDL_CLASS_AT_PARENT = 0x40;
const uint32_t MDL_CLASS_PARENT_ORIENTATION = 0x80;

// Model units counted since the last purge of expired objects; ModelUpdate adds to it and resets
// it.
int32_t s_housekeeping;
// A nesting count rather than a switch: ModelSetNoImpostor adds or takes one, and a nonzero value
// keeps impostors from being drawn.
int32_t s_noImpostor;
float s_wind[3];

CModel* MdlRenderModel(HModel model)
{
    return ModelResolve(model, "iModel");
}

// Converts seconds to model clock units of 0.00001 s, cutting toward zero and clamping to the
// int32_t range. For example 0.25 s gives 25000.
int32_t MdlRenderUnits(float seconds)
{
    const double units = std::trunc(double(seconds) * 100000.0);
    // The comparison is negated so that a NaN returns here as well; casting a NaN or an
    // out-of-range double to int32_t would be undefined.
    if (!(units > -2147483648.0))
        return INT32_MIN;
    if (!(units < 2147483647.0))
        return INT32_MAX;
    return int32_t(units);
}

// A null handle counts as zero submodels, which lets MdlShowSubmodel and its callers work on an
// instance that has no graphics model.
unsigned MdlSubmodelCount(HGrModel model)
{
    return model ? unsigned(IGrModelFromHandle(model)->m_submodel.size()) : 0;
}

void MdlShowSubmodel(HGrModel model, unsigned index, bool shown)
{
    if (index < MdlSubmodelCount(model))
        GrModelSetSubmodelFlagIndexed(model, index, shown ? 1 : 0);
}

// The scale passed is a fixed 1, so the rows do not carry m_scale; a caller that needs the
// instance's scale has to apply it separately.
void MdlOrientationMatrix(const CModel* m, float rows[3][4])
{
    ModelBuildOrientationMatrix(m->m_position, m->m_forward, m->m_up, 1.0f, rows[0], rows[1],
                                rows[2]);
}

void MdlQueue(const CModel* m, TArray<HGrModel>* queue)
{
    // A model with zero alpha is left out of the queue, while the overlay model below is queued
    // whatever the alpha is.
    if (m->m_grModel && m->m_currentAlpha)
        queue->Push(m->m_grModel);
    if (m->m_overlayModel)
        queue->Push(m->m_overlayModel);
}

bool MdlCheckVector(const float v[3])
{
    // This is the squared length, which saves a root. The tolerance of 0.01 therefore accepts
    // lengths of about 0.995 to 1.005: a length of 1.02 gives 1.0404 and fails.
    const float length = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return std::fabs(length - 1.0f) < 0.01f;
}

// Stops the emitters of the instance and, by recursion, of its linked children, and returns the
// longest remaining time in seconds. The times are combined by maximum because the effects run out
// side by side; 0 means nothing is left to wait for.
float MdlStopEffects(CModel* m, bool hide)
{
    // Particle clouds belong to the instance build; without any nothing is
    // left to wait for.
    float left = 0.0f;
    // ModelSelectDetailInternal reads this flag and hides the instance's geosets, so the clouds
    // can run out without the body being seen.
    if (hide)
        m->m_flags |= MODEL_FLAG_EFFECTS_STOPPED;
    if (m->m_parts) {
        for (const auto& cloud : m->m_parts->m_clouds)
            if (cloud.second)
                left = std::max(left, GrCloudStopEmitters(cloud.second));
    }
    if (left > 0.0f) {
        // Model clock units are 0.00001 s; 0 stands for no ending.
        const double units = double(std::min(left, 10000.0f)) * 100000.0;
        // The sum is made unsigned so that a clock near the top of its range wraps instead of
        // overflowing. The cap of 10000 s keeps the addend at 1,000,000,000 units, which fits; 2.5
        // s adds 250000.
        const int32_t end = int32_t(uint32_t(ModelClockGet()) + uint32_t(units));
        // The end time covers this instance's own clouds, since the children are visited later and
        // set their own. A sum that lands on 0 is moved to 1 to keep it apart from the value for
        // no ending.
        m->m_endingEnd = end ? end : 1;
    }
    for (MdlAttachSlot& slot : m->m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (CModel* child : *slot.m_links)
            left = std::max(left, MdlStopEffects(child, hide));
    }
    return left;
}

// Queues an instance and its visible linked children without updating them, parent before child.
// ModelRender uses it when no update flag is set, so the poses and transforms of an earlier pass
// are drawn again.
void MdlQueueModels(const CModel* m, TArray<HGrModel>* queue)
{
    MdlQueue(m, queue);
    if (!(m->m_flags & MODEL_FLAG_VALID) || !m->m_linkCount)
        return;
    for (const MdlAttachSlot& slot : m->m_actionPoints) {
        if (!slot.m_visible || !slot.m_links)
            continue;
        for (const CModel* child : *slot.m_links)
            MdlQueueModels(child, queue);
    }
}

// Moves the attached sounds along with the instance and drops those that can no longer be placed.
// The flag is cleared first and set again by a sound that accepts its position, so once none is
// left MdlUpdateInstance stops calling this.
void MdlUpdateSounds(CModel* m)
{
    m->m_flags &= ~MODEL_FLAG_SOUNDS_ACTIVE;
    if (m->m_sounds.empty())
        return;
    float rows[3][4];
    MdlOrientationMatrix(m, rows);
    GrMatrix orientation;
    GrMatrixSetRows(&orientation, rows[0], rows[1], rows[2]);
    for (size_t i = 0; i < m->m_sounds.size();) {
        MdlSoundRecord& record = m->m_sounds[i];
        // Record positions are relative to the model, so they go through its orientation matrix
        // before the sound gets them.
        const GrVec3 world = GrMatrixTransformPoint(
            orientation, GrVec3{record.m_position[0], record.m_position[1], record.m_position[2]});
        const float at[3] = {world.x, world.y, world.z};
        if (record.m_sound && SndSetPosition(record.m_sound, at)) {
            m->m_flags |= MODEL_FLAG_SOUNDS_ACTIVE;
            ++i;
            continue;
        }
        // The handle is closed before the last record overwrites this one. The index does not
        // advance, so the record moved in is tested next; the order of the records is not kept.
        HandleCloseSafe(record.m_sound);
        record = m->m_sounds.back();
        m->m_sounds.pop_back();
    }
}

// Declared ahead because MdlUpdateChildren and MdlUpdateInstance call each other down the tree of
// links.
uint32_t MdlUpdateInstance(CModel* m, int32_t dt, TArray<HGrModel>* queue, uint32_t drawFlags);

// Updates the children linked to an instance and gathers their result flags in accumulated. It
// overwrites the top world transform for each child it visits, so the caller must have pushed a
// copy to get its own back.
void MdlUpdateChildren(CModel* m, int32_t dt, TArray<HGrModel>* queue, uint32_t drawFlags,
                       uint32_t* accumulated)
{
    for (MdlAttachSlot& slot : m->m_actionPoints) {
        if (!slot.m_links)
            continue;
        for (size_t i = 0; i < slot.m_links->size();) {
            CModel* child = (*slot.m_links)[i];
            const uint32_t classFlags = child->m_skel->m_classFlags;
            // A hidden slot does not stop a child that is marked, by its own flag or its skeleton
            // class, to be updated regardless.
            const bool visit = slot.m_visible || (child->m_flags & MODEL_FLAG_ALWAYS_UPDATE) ||
                               (classFlags & MDL_CLASS_ALWAYS_UPDATE);
            if (!visit || (child->m_flags & MODEL_FLAG_WORLD_LINK)) {
                ++i;
                continue;
            }
            uint32_t childFlags = drawFlags;
            // With update-only set, the full pass of MdlUpdateInstance still advances and poses
            // the child but does not queue it.
            if ((drawFlags & MODEL_DRAW_HIDE_CLOUDS) && (classFlags & MDL_CLASS_NO_CLOUDS))
                childFlags |= MODEL_DRAW_UPDATE_ONLY;
            // Loading replaces the top matrix rather than multiplying it, so nothing of the
            // previous sibling's transform carries over.
            GrTransformLoad(GR_TRANSFORM_WORLD, child->m_linkMatrix);
            if (child->m_scale != 1.0f)
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->m_scale);
            // The child takes over the parent's position before its detail is chosen, so
            // ModelSelectDetailInternal measures the distance from the parent's position.
            std::memcpy(child->m_position, m->m_position, sizeof(child->m_position));
            // These classes start again from identity, which discards the link matrix and scale
            // loaded above. If both bits are set, the parent's position wins and its orientation
            // is not used.
            if (classFlags & (MDL_CLASS_AT_PARENT | MDL_CLASS_PARENT_ORIENTATION)) {
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                if (classFlags & MDL_CLASS_AT_PARENT) {
                    GrTransformTranslate(
                        GR_TRANSFORM_WORLD,
                        GrVec3{m->m_position[0], m->m_position[1], m->m_position[2]});
                } else {
                    float rows[3][4];
                    MdlOrientationMatrix(m, rows);
                    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
                }
                child->m_linkMatrix = *GrTransformGetTop(GR_TRANSFORM_WORLD);
                if (child->m_grModel)
                    GrModelSetTransform(child->m_grModel, 0);
            }
            // Detail comes before the update because a change of level sets the dirty flag, and
            // MdlUpdateInstance skips the full pass of a child that is neither animated nor dirty.
            ModelSelectDetailInternal(child, childFlags);
            const unsigned before = queue ? queue->Count() : 0;
            const uint32_t result = MdlUpdateInstance(child, dt, queue, childFlags);
            if ((child->m_flags & MODEL_FLAG_TRANSIENT) && !(result & MODEL_FLAG_DIRTY)) {
                // A finished transient child goes; it added nothing to draw.
                ASSERT_MSG(!queue || before == queue->Count(), "oldQueueCount==grModels->Count()");
                // The loop continues without advancing the index, as it counts on the unlink
                // taking the child out of this list and the next one moving into its place.
                ModelUnlinkInternal(m, slot.m_key, child);
                continue;
            }
            *accumulated |= result;
            ++i;
        }
    }
}

// Tells whether the instance can be shown with its materials. A missing set and null entries do
// not hold it back, and during a snapshot pass the answer is yes without a look at the materials.
bool MdlMaterialsReady(const CModel* m)
{
    if (MdlTexIsSnapshotPass())
        return true;
    for (const MdlMtlSet* set : {m->m_materialSet}) {
        if (!set)
            continue;
        for (HGrMaterial material : set->m_materials)
            if (material && !GrMaterialIsReady(material))
                return false;
    }
    return true;
}

// While an instance's impostor is in use (drawn at least once) the
// cross-fade sets the model's alpha; an impostor switched off or stopped
// gives the target alpha back.
bool MdlImpostorHoldsAlpha(const CModel* m)
{
    return m->m_impostorId && (m->m_flags & MODEL_FLAG_IMPOSTOR) && ImpostorsEnabled() &&
           !s_noImpostor && ImpostorGetFade(m->m_impostorId) != -1;
}

// Advances one instance and its children by dt units, and queues what is to be drawn. The caller
// must have made the instance's world transform current. The returned flags tell the parent
// whether more updates are needed and whether a transient child has finished.
uint32_t MdlUpdateInstance(CModel* m, int32_t dt, TArray<HGrModel>* queue, uint32_t drawFlags)
{
    // Sounds come before the early return below, so they are also repositioned for an instance
    // that needs no new pose.
    if (m->m_flags & MODEL_FLAG_SOUNDS_ACTIVE)
        MdlUpdateSounds(m);
    if (!(m->m_flags & MODEL_FLAG_VALID) ||
        !(m->m_flags & (MODEL_FLAG_ANIMATED | MODEL_FLAG_DIRTY))) {
        if (queue) {
            if (m->m_grModel)
                GrModelSetTransform(m->m_grModel, 0);
            MdlQueue(m, queue);
        }
        return m->m_flags;
    }
    // Without a queue the function returns before posing, so the dirty flag stays set and the next
    // pass with a queue still does that work.
    if (queue)
        m->m_flags &= ~MODEL_FLAG_DIRTY;
    const float w = ModelAdvanceSequences(m, dt);
    // In a pass with a queue the flag was just cleared, so finding it clear here means that
    // advancing the sequences asked for nothing more. A transient instance then stops its effects:
    // with no time left it returns without the dirty flag, which makes MdlUpdateChildren unlink
    // it; otherwise the flag is set again to keep it alive.
    if ((m->m_flags & MODEL_FLAG_TRANSIENT) && !(m->m_flags & MODEL_FLAG_DIRTY)) {
        if (MdlStopEffects(m, true) <= 0.0f)
            return m->m_flags;
        m->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!queue)
        return m->m_flags;

    const int32_t clock = ModelClockGet();
    // Materials that are ready at the first check show at once, because the fading flag was never
    // set. If they are late, that flag is set now and the fade starts from the clock of the pass
    // that finds them ready.
    if (!(m->m_renderFlags & MODEL_RENDER_READY)) {
        if (MdlMaterialsReady(m)) {
            m->m_renderFlags |= MODEL_RENDER_READY;
            m->m_fadeStart = clock;
        } else {
            m->m_renderFlags |= MODEL_RENDER_FADING;
        }
        m->m_flags |= MODEL_FLAG_READY_CHECKED;
    }
    // The alpha grows linearly to the target over the fade time. With a target of 255 and 10000
    // units gone, the factor is 0.25 and the alpha is 63.75, cut to 63. The sums use 64 bits so
    // that a start near the end of the clock range cannot overflow.
    if (m->m_fadeStart && (m->m_renderFlags & MODEL_RENDER_FADING) &&
        (m->m_renderFlags & MODEL_RENDER_READY)) {
        float f = 1.0f;
        if (int64_t(clock) < int64_t(m->m_fadeStart) + MDL_FADE_UNITS)
            f = float(int64_t(clock) - m->m_fadeStart) / float(MDL_FADE_UNITS);
        else
            m->m_renderFlags &= ~MODEL_RENDER_FADING;
        // The clamp matters when the clock reads earlier than the start, where the factor would be
        // negative and could not be converted to an unsigned alpha.
        f = std::clamp(f, 0.0f, 1.0f);
        ModelSetAlphaInternal(m, uint32_t(255.0f * (float(m->m_targetAlpha) / 255.0f) * f), false);
    } else if (m->m_targetAlpha != m->m_currentAlpha && !MdlImpostorHoldsAlpha(m)) {
        ModelSetAlphaInternal(m, m->m_targetAlpha, false);
    }
    // Queued ahead of the children, so a parent precedes them in the queue. An instance still
    // waiting for materials is posed and updated below but not drawn.
    if (!(drawFlags & MODEL_DRAW_UPDATE_ONLY) && (m->m_renderFlags & MODEL_RENDER_READY))
        MdlQueue(m, queue);

    // The pass runs on the instance's world transform, which the caller
    // made current; keep it for the children.
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelAnimatePose(m, w);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    m->m_flags |= MODEL_FLAG_POSED;
    ModelUpdateColors(m);
    ModelUpdateMaterials(m);
    ModelUpdateVisibility(m);
    if (ModelUpdateClouds(m, dt))
        m->m_flags |= MODEL_FLAG_CLOUDS_ACTIVE;
    else
        m->m_flags &= ~MODEL_FLAG_CLOUDS_ACTIVE;
    ModelUpdateCloth(m, dt, !(drawFlags & MODEL_DRAW_KEEP_DETAIL));
    ModelUpdateLightning(m, dt);
    ModelUpdateStreaks(m, dt);
    ModelUpdateLights(m, m->m_slotA.m_time);

    uint32_t accumulated = 0;
    if (m->m_linkCount) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        MdlUpdateChildren(m, dt, queue, drawFlags, &accumulated);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // A child that still needs updates marks its parent dirty. Otherwise ModelRender could find no
    // update flag on the root next time and merely queue the tree, and the child would stand
    // still.
    if (accumulated & MODEL_FLAGS_UPDATE)
        m->m_flags |= MODEL_FLAG_DIRTY;
    return m->m_flags;
}

// The impostor's part of the render: true when the instance is drawn as its
// picture alone (the model is neither updated nor queued).
bool MdlRenderImpostor(CModel* m, TArray<HGrModel>* queue, uint32_t drawFlags)
{
    const uint32_t id = m->m_impostorId;
    // A copy: rendering a picture pushes a model view of its own.
    const MdlModelView view = *ModelViewGetTop();
    // The horizontal direction from the eye to the model, which later turns the picture. With the
    // eye straight above or below, the length is zero and a fixed direction avoids the division.
    float dir[2] = {m->m_position[0] - view.m_eye[0], m->m_position[1] - view.m_eye[1]};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (length > 0.0f) {
        dir[0] /= length;
        dir[1] /= length;
    } else {
        dir[0] = 0.0f;
        dir[1] = 1.0f;
    }
    bool considered = false;
    const bool drawn =
        ImpostorDraw(id, view, m->m_impostorDistanceSq, ModelClockGet(), drawFlags, &considered);
    // A considered impostor with zero fade leaves the drawing to the model alone, so any alpha
    // left over from a cross-fade goes back to the target.
    if (considered && ImpostorGetFade(id) == 0) {
        if (m->m_targetAlpha != m->m_currentAlpha)
            ModelSetAlphaInternal(m, m->m_targetAlpha, false);
        return false;
    }
    // Falling back to the model here also lets the normal path go on checking for late materials.
    if (!drawn || (!(m->m_renderFlags & MODEL_RENDER_READY) && !MdlMaterialsReady(m)))
        return false;
    if (!queue)
        return true;
    HGrModel impostor = ImpostorGetModel(id);
    ASSERT_MSG(impostor, "impostor");
    queue->Push(impostor);
    ImpostorOrient(id, view.m_full, dir, &m->m_scale);
    if (drawFlags & MODEL_DRAW_NO_IMPOSTOR_FADE)
        return true;
    uint8_t alpha = 0;
    // True means that the picture stands alone. Otherwise the impostor is already in the queue and
    // the model follows it with the alpha returned here.
    if (ImpostorFade(id, float(m->m_targetAlpha), &alpha))
        return true;
    // Cross-fade: the model draws too, with the rest of the alpha.
    ModelSetAlphaInternal(m, alpha, false);
    return false;
}

} // namespace

// Picks the level of detail from the squared distance and the larger of height and diameter. The
// results 1, 2 and 4 are single bits, which ModelSelectDetailInternal tests and stores directly in
// m_renderFlags.
unsigned ModelDetailLevelFor(float distanceSq, const MdlCylinder& cylinder)
{
    // Heights are measured upward: top minus bottom.
    float size = std::max(cylinder.m_low - cylinder.m_high, 2.0f * cylinder.m_radius);
    // An empty cylinder gets a tiny size in place of a division by zero, so it drops to level 4 at
    // almost any distance.
    if (!(size > 0.0f))
        size = 1e-6f;
    // For a size of 2 the factor is 36, so level 2 starts at a distance of about 83.3 and level 4
    // at about 208.3. Twice the size moves these limits out by the root of two.
    const float x = distanceSq * 72.0f / size;
    return x < MDL_DETAIL_LEVEL2 ? 1 : x < MDL_DETAIL_LEVEL4 ? 2 : 4;
}

// Brings the visible submodels in line with distance and draw flags. Geosets take the first
// submodel indices and clouds follow them, hence geosets + c below. An instance that is not valid
// yet is left alone.
void ModelSelectDetailInternal(CModel* m, uint32_t drawFlags)
{
    if (!(m->m_flags & MODEL_FLAG_VALID))
        return;
    const unsigned geosets = m->m_geom ? unsigned(m->m_geom->m_anim.m_geosetFlags.size()) : 0;
    // With the keep-detail flag the level from an earlier pass stays, and no view is needed.
    if (!(drawFlags & MODEL_DRAW_KEEP_DETAIL)) {
        const float* eye = ModelViewGetTop()->m_eye;
        const float dx = m->m_position[0] - eye[0], dy = m->m_position[1] - eye[1],
                    dz = m->m_position[2] - eye[2];
        unsigned level =
            ModelDetailLevelFor(dx * dx + dy * dy + dz * dz, m->m_skel->m_cylinders[0]);
        if (ModelIsHighDetailForced() || (m->m_flags & MODEL_FLAG_HIGHEST_DETAIL))
            level = 1;
        // Submodels are switched only when the level's bit is not already set, so a steady
        // distance costs nothing and does not make the instance dirty.
        if (!(m->m_renderFlags & level)) {
            // Detail-only geosets show at the two higher levels. The geoset
            // lists of the levels belong to the instance build.
            for (unsigned g = 0; g < geosets; ++g)
                if (m->m_geom->m_anim.m_geosetFlags[g] & MDL_GEOSET_DETAIL_ONLY)
                    MdlShowSubmodel(m->m_grModel, g, level != 4);
            m->m_flags |= MODEL_FLAG_DIRTY;
            m->m_renderFlags = (m->m_renderFlags & ~MODEL_RENDER_LEVEL_MASK) | level;
        }
    }
    if (m->m_flags & MODEL_FLAG_EFFECTS_STOPPED)
        drawFlags |= MODEL_DRAW_HIDE_MAIN;
    const unsigned clouds = m->m_geom ? m->m_geom->m_cloudCount : 0;
    // The hidden bit remembers what was last applied, so the cloud submodels are switched only
    // when the request changes.
    if (drawFlags & MODEL_DRAW_HIDE_CLOUDS) {
        if (!(m->m_renderFlags & MODEL_RENDER_CLOUDS_HIDDEN))
            for (unsigned c = 0; c < clouds; ++c)
                MdlShowSubmodel(m->m_grModel, geosets + c, false);
        m->m_renderFlags |= MODEL_RENDER_CLOUDS_HIDDEN;
    } else if (m->m_renderFlags & MODEL_RENDER_CLOUDS_HIDDEN) {
        for (unsigned c = 0; c < clouds; ++c)
            MdlShowSubmodel(m->m_grModel, geosets + c, true);
        m->m_renderFlags &= ~MODEL_RENDER_CLOUDS_HIDDEN;
    }
    if (drawFlags & MODEL_DRAW_HIDE_MAIN) {
        if (!(m->m_renderFlags & MODEL_RENDER_MAIN_HIDDEN))
            for (unsigned g = 0; g < geosets; ++g)
                MdlShowSubmodel(m->m_grModel, g, false);
        m->m_renderFlags |= MODEL_RENDER_MAIN_HIDDEN;
    } else if (m->m_renderFlags & MODEL_RENDER_MAIN_HIDDEN) {
        for (unsigned g = 0; g < geosets; ++g)
            MdlShowSubmodel(m->m_grModel, g, true);
        m->m_renderFlags &= ~MODEL_RENDER_MAIN_HIDDEN;
    }
}

// Runs the shared work of a frame: impostors, clock, preloading and purging. Fades in ModelRender
// read the clock advanced here, while sequences move by the seconds given to ModelRender itself.
void ModelUpdate(float seconds)
{
    // Impostors get the clock as it stood before this frame's advance.
    ImpostorUpdate(ModelClockGet());
    const int32_t units = MdlRenderUnits(seconds);
    ModelClockAdvance(units);
    ModelPreloadUpdate();
    s_housekeeping += units;
    if (s_housekeeping >= MDL_HOUSEKEEPING_UNITS) {
        // The count restarts from zero and any excess is dropped. At 0.016 s a frame, 1600 units,
        // the purge comes every 625 frames.
        s_housekeeping = 0;
        ModelObjectsPurgeExpired();
    }
    MdlTexTrimMaterialSets(units);
}

// Renders one root instance: first the impostor, which may replace the model altogether, then the
// detail level, then either a plain queueing or the full update. A null queue advances the model
// without drawing it.
void ModelRender(HModel model, float seconds, TArray<HGrModel>* queue, uint32_t drawFlags)
{
    CModel* m = MdlRenderModel(model);
    if ((m->m_flags & MODEL_FLAG_IMPOSTOR) && m->m_impostorId && ImpostorsEnabled()) {
        if (s_noImpostor) {
            // Impostors are not drawn: a suppressed instance snaps to its alpha.
            if (m->m_targetAlpha != m->m_currentAlpha)
                ModelSetAlphaInternal(m, m->m_targetAlpha, false);
        } else if (MdlRenderImpostor(m, queue, drawFlags)) {
            return;
        }
    } else if ((m->m_flags & MODEL_FLAG_IMPOSTOR) && s_noImpostor &&
               m->m_targetAlpha != m->m_currentAlpha) {
        ModelSetAlphaInternal(m, m->m_targetAlpha, false);
    }
    ModelSelectDetailInternal(m, drawFlags);
    // Tested after the detail choice, which may just have set the dirty flag.
    if (!(m->m_flags & MODEL_FLAGS_UPDATE)) {
        if (queue)
            MdlQueueModels(m, queue);
        return;
    }
    GrTransformPush(GR_TRANSFORM_WORLD);
    if (queue)
        ModelApplyWorldTransform(m, true);
    else
        ModelApplyWorldTransform(m, false);
    MdlUpdateInstance(m, MdlRenderUnits(seconds), queue, drawFlags);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3])
{
    CModel* m = MdlRenderModel(model);
    if (!MdlCheckVector(forward))
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward[0]),
               double(forward[1]), double(forward[2]));
    std::memcpy(m->m_position, position, sizeof(m->m_position));
    std::memcpy(m->m_forward, forward, sizeof(m->m_forward));
    // Up is fixed along negative z, the default the other position setters use too; a tilted model
    // needs ModelSetPositionUp.
    const float up[3] = {0.0f, 0.0f, -1.0f};
    std::memcpy(m->m_up, up, sizeof(m->m_up));
    m->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    ImpostorSetPosition(m->m_impostorId, position, forward[0], forward[1], forward[2], up);
}

void ModelSetPositionUp(HModel model, const float position[3], const float forward[3],
                        const float up[3])
{
    CModel* m = MdlRenderModel(model);
    const float defaultForward[3] = {0.0f, 1.0f, 0.0f};
    const float defaultUp[3] = {0.0f, 0.0f, -1.0f};
    // One bad vector replaces both, since a default paired with the caller's other vector might
    // not be perpendicular to it. The pointers are redirected, so the instance and its impostor
    // receive the same values.
    if (!MdlCheckVector(forward) || !MdlCheckVector(up)) {
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
               double(forward[0]), double(forward[1]), double(forward[2]),
               double(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]),
               double(up[0]), double(up[1]), double(up[2]),
               double(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]));
        forward = defaultForward;
        up = defaultUp;
    }
    std::memcpy(m->m_position, position, sizeof(m->m_position));
    std::memcpy(m->m_forward, forward, sizeof(m->m_forward));
    std::memcpy(m->m_up, up, sizeof(m->m_up));
    m->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    ImpostorSetPosition(m->m_impostorId, position, forward[0], forward[1], forward[2], up);
}

void ModelSetPositionOnly(HModel model, const float position[3])
{
    CModel* m = MdlRenderModel(model);
    std::memcpy(m->m_position, position, sizeof(m->m_position));
    const float forward[3] = {0.0f, 1.0f, 0.0f};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    std::memcpy(m->m_forward, forward, sizeof(m->m_forward));
    std::memcpy(m->m_up, up, sizeof(m->m_up));
    // Clearing this flag marks the instance as placed without an orientation of its own; the
    // stored vectors are the defaults.
    m->m_flags &= ~MODEL_FLAG_ORIENTED;
    m->m_flags |= MODEL_FLAG_DIRTY;
    ImpostorSetPosition(m->m_impostorId, position, forward[0], forward[1], forward[2], up);
}

void ModelSetScale(HModel model, float scale)
{
    CModel* m = MdlRenderModel(model);
    // The scale must lie strictly between 0 and 10000.
    ASSERT_MSG(scale > 0, "scale>0");
    ASSERT_MSG(scale < 10000.0f, "scale<10000.0f");
    m->m_scale = scale;
    // Without the dirty flag a still instance would merely be queued by ModelRender, and its world
    // transform would not be applied again with the new scale.
    m->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel model)
{
    return MdlRenderModel(model)->m_scale;
}

// Calls nest and must be paired: after two calls with true, impostors return only after two with
// false.
void ModelSetNoImpostor(bool on)
{
    s_noImpostor += on ? 1 : -1;
}

void ModelSetWind(const float wind[3])
{
    std::memcpy(s_wind, wind, sizeof(s_wind));
}

const float* ModelGetWind()
{
    // The pointer refers to the shared array itself, so it shows the values of a later
    // ModelSetWind; copy them to keep them.
    return s_wind;
}

void ModelSetSoundParam(HModel model, uint32_t key, int32_t value)
{
    CModel* m = MdlRenderModel(model);
    auto& params = m->m_soundParams;
    // The parameters stay sorted by key, which this binary search relies on. Inserting at the
    // position found keeps the order: key 5 goes between 3 and 9.
    auto it = std::lower_bound(
        params.begin(), params.end(), key,
        [](const std::pair<uint32_t, int32_t>& p, uint32_t k) { return p.first < k; });
    if (it != params.end() && it->first == key) {
        if (it->second == value)
            return;
        it->second = value;
    } else {
        params.insert(it, {key, value});
    }
    // A new or changed value is also passed to sounds that already exist, both the attached ones
    // and the ambient ones; an unchanged value has returned above. Linked children are not
    // touched.
    for (const MdlSoundRecord& sound : m->m_sounds)
        if (sound.m_sound)
            SndSetScriptParam(sound.m_sound, key, value);
    if (m->m_parts)
        for (const MdlInstanceParts::Ambient& ambient : m->m_parts->m_ambientSounds)
            if (ambient.m_sound)
                SndSetScriptParam(ambient.m_sound, key, value);
}

// The result is in seconds and covers the linked children, so a caller can wait that long before
// the last particles are gone.
float ModelStopEffects(HModel model, bool hide)
{
    return MdlStopEffects(MdlRenderModel(model), hide);
}
