// Animation playback: keyed tracks, quaternion blending and the pose pass
// that turns the slots' times into one matrix per bone, with blends,
// deformers, billboards and action points; texture animations, visibility
// tracks, and the sound and model events that sequences carry.
#include "engine/model/mdlanim.h"

#include "engine/model/mdlseq.h"
#include "engine/gr/grmodelint.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Samples key tracks at the times of a model's two sequence slots and turns them into bone
// matrices, texture transforms and visibility bits. ModelAnimate shows the order: advance the
// sequences, push the world stack, apply the model's own transform, run the pose pass, pop, then
// update visibility. The pose pass walks the bones once, parents first, and leaves its results in
// the model and its graphics models while the matrix stacks end as they began. ModelAnimSource
// decides which skeleton's tracks a sequence reads. The event functions take a time span that
// includes its start and excludes its end, so spans that follow on from each other fire an event
// once.
const float MDL_IDENTITY_QUAT[4] = {0.0f, 0.0f, 0.0f, 1.0f};

GrVec3 MdlVec(const float v[3])
{
    return GrVec3{v[0], v[1], v[2]};
}

// The geo-anim record of a source, or none when the source lacks it.
const MdlGeoAnim* MdlRecord(const CModelSkel* source, size_t index)
{
    // The bone index comes from the model's main skeleton, while the source may be another
    // skeleton with fewer records. A null result makes MdlApplyLocal treat that side as having no
    // tracks.
    if (!source || index >= source->m_anim.m_geoAnims.size())
        return nullptr;
    return &source->m_anim.m_geoAnims[index];
}

// Post-multiplies the world transform by 3 x 4 rows with their flags (a
// scale from file data may be zero or negative, which the transform
// layer's scale call refuses).
void MdlPostMultiply(const float rows[3][4], uint32_t flags)
{
    // The product goes to a local first because its left operand is the stack's top itself, which
    // the load then replaces.
    GrMatrix product;
    GrMatrixPostMultiplyRows(&product, *GrTransformGetTop(GR_TRANSFORM_WORLD), rows[0], rows[1],
                             rows[2], flags);
    GrTransformLoad(GR_TRANSFORM_WORLD, product);
}

// The comparisons are exact: (1, 1, 1) gives 0, (2, 2, 2) gives the scale flag alone, and (2, 2,
// 1) adds the non-uniform flag.
uint32_t MdlScaleFlags(const float s[3])
{
    if (s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f)
        return 0;
    return (s[0] == s[1] && s[1] == s[2]) ? GR_MATRIX_SCALE
                                          : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

// Applies one geo-anim's local transform to the world stack: translation,
// rotation and scale of record A at time A blended with record B at time B
// by w (B may be none), billboarding between rotation and scale. Without a
// billboard and with `fused` the whole local matrix, ending with the move
// back by the pivot, is one product; otherwise the caller moves back.
void MdlApplyLocal(const float pivot[3], const MdlGeoAnim* a, int32_t timeA, const MdlGeoAnim* b,
                   int32_t timeB, float w, uint32_t billboardFlags, bool fused)
{
    // Translation keys are offsets from the pivot, and a side without keys adds nothing. An offset
    // of 4 on side A with no keys on side B and w = 0.25 therefore gives 3: the bone drifts back
    // towards its pivot as w grows.
    float position[3] = {pivot[0], pivot[1], pivot[2]};
    float v[3];
    if (a && AnimSampleVec3(a->m_translation, timeA, v))
        for (unsigned i = 0; i < 3; ++i)
            position[i] += (1.0f - w) * v[i];
    if (b && w != 0.0f && AnimSampleVec3(b->m_translation, timeB, v))
        for (unsigned i = 0; i < 3; ++i)
            position[i] += w * v[i];

    // Both sides start at identity so that a side without rotation keys still takes part in the
    // blend as "no turn".
    float qa[4], qb[4];
    std::memcpy(qa, MDL_IDENTITY_QUAT, sizeof(qa));
    std::memcpy(qb, MDL_IDENTITY_QUAT, sizeof(qb));
    // Each side is sampled into its own result before the two are combined. Sampling inside the ||
    // would skip B whenever A has keys, and the blend would then run towards identity.
    const bool rotA = a && AnimSampleQuat(a->m_rotation, timeA, qa);
    const bool rotB = b && w != 0.0f && AnimSampleQuat(b->m_rotation, timeB, qb);
    const bool rotated = rotA || rotB;
    float rows[3][4];
    if (rotated) {
        float q[4];
        // Without a second side the sampled key needs no blend.
        if (w == 0.0f)
            std::memcpy(q, qa, sizeof(q));
        else
            QuatBlend(qa, qb, w, q);
        QuatToMatrix(q, position, rows);
    } else {
        const float identity[3][4] = {
            {1, 0, 0, position[0]}, {0, 1, 0, position[1]}, {0, 0, 1, position[2]}};
        std::memcpy(rows, identity, sizeof(rows));
    }

    float sa[3] = {1, 1, 1}, sb[3] = {1, 1, 1}, scale[3] = {1, 1, 1};
    const bool scaleA = a && AnimSampleVec3(a->m_scale, timeA, sa);
    const bool scaleB = b && w != 0.0f && AnimSampleVec3(b->m_scale, timeB, sb);
    // A side without scale keys counts as 1, so a scale of 2 on A against none on B at w = 0.5
    // gives 1.5.
    if (scaleA || scaleB)
        for (unsigned i = 0; i < 3; ++i)
            scale[i] = (1.0f - w) * sa[i] + w * sb[i];

    const bool billboard =
        (billboardFlags & (MDL_GEOANIM_BILLBOARD | MDL_GEOANIM_BILLBOARD_UPRIGHT)) != 0;
    if (fused && !billboard) {
        // [R S | p - R S pivot]: rotation, scale and the move back at once.
        for (unsigned r = 0; r < 3; ++r) {
            // Columns are scaled before the last column is worked out, since the move back must
            // use the scaled rotation. With pivot x = 10, scale 2 and no offset, the row becomes
            // 2x + (10 - 20), which maps 10 to 10: the pivot stays where it is.
            for (unsigned c = 0; c < 3; ++c)
                rows[r][c] *= scale[c];
            rows[r][3] -= rows[r][0] * pivot[0] + rows[r][1] * pivot[1] + rows[r][2] * pivot[2];
        }
        MdlPostMultiply(rows, (rotated ? GR_MATRIX_ROTATION : 0) | MdlScaleFlags(scale));
        return;
    }
    MdlPostMultiply(rows, rotated ? GR_MATRIX_ROTATION : 0);
    if (billboard) {
        // The stack's top already holds the turns of the parents and of this bone, so the strip
        // discards the bone's own rotation keys too. The current model view's turn takes their
        // place. Scale is multiplied in afterwards, so it acts along the billboard's own axes and
        // is not touched by the strip.
        GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_ROTATION);
        const MdlModelView* view = ModelViewGetTop();
        const float(*turn)[4] =
            (billboardFlags & MDL_GEOANIM_BILLBOARD_UPRIGHT) ? view->m_upright : view->m_full;
        MdlPostMultiply(turn, GR_MATRIX_ROTATION);
    }
    if (scaleA || scaleB) {
        const float scaleRows[3][4] = {
            {scale[0], 0, 0, 0}, {0, scale[1], 0, 0}, {0, 0, scale[2], 0}};
        MdlPostMultiply(scaleRows, MdlScaleFlags(scale));
    }
}

void MdlNormalize(GrVec3* v)
{
    const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A zero vector, as a bone scaled to nothing yields, stays zero instead of being divided by
    // its length.
    if (length > 0.0f) {
        v->x /= length;
        v->y /= length;
        v->z /= length;
    }
}

// Places the action points of one geo-anim through the current matrix:
// linked children, the attach slots' positions and directions.
void MdlPlaceActionPoints(CModel* model, unsigned* cursor, unsigned count,
                          unsigned* emitterCursor)
{
    const std::vector<MdlActionPoint>& points = model->m_skel->m_actionPoints;
    // The cursor belongs to the whole pose pass and is not reset per bone: the skeleton lists its
    // points in bone order, and each bone takes the next count of them. Both arrays are checked,
    // so a count larger than what is left ends the loop early.
    for (unsigned n = 0;
         n < count && *cursor < points.size() && *cursor < model->m_actionPoints.size();
         ++n, ++*cursor) {
        const MdlActionPoint& point = points[*cursor];
        MdlAttachSlot& slot = model->m_actionPoints[*cursor];
        GrVec3 world = MdlVec(point.m_position);
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &world);
        if (slot.m_links) {
            for (CModel* child : *slot.m_links) {
                // A world-linked child gets a plain position and orientation: its forward is the
                // bone's x axis and its up the bone's negative z axis. Both are brought back to
                // unit length because the bone's scale is in the matrix. The dirty flag marks the
                // child as changed.
                if (child->m_flags & MODEL_FLAG_WORLD_LINK) {
                    GrVec3 axes[2] = {{1, 0, 0}, {0, 0, -1}};
                    GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, axes);
                    MdlNormalize(&axes[0]);
                    MdlNormalize(&axes[1]);
                    child->m_position[0] = world.x;
                    child->m_position[1] = world.y;
                    child->m_position[2] = world.z;
                    child->m_forward[0] = axes[0].x;
                    child->m_forward[1] = axes[0].y;
                    child->m_forward[2] = axes[0].z;
                    child->m_up[0] = axes[1].x;
                    child->m_up[1] = axes[1].y;
                    child->m_up[2] = axes[1].z;
                    child->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
                } else {
                    // Other children take the bone's full matrix, scale included, moved to the
                    // point. The graphics model must be set before the pop because it reads the
                    // stack's top, which afterwards is the bone's matrix again.
                    GrTransformPush(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, MdlVec(point.m_position));
                    child->m_linkMatrix = *GrTransformGetTop(GR_TRANSFORM_WORLD);
                    if (child->m_grModel)
                        GrModelSetTransform(child->m_grModel, 0);
                    GrTransformPop(GR_TRANSFORM_WORLD, 1);
                    child->m_position[0] = world.x;
                    child->m_position[1] = world.y;
                    child->m_position[2] = world.z;
                }
            }
        }
        // The slot is filled whether or not anything is linked to it.
        slot.m_position[0] = world.x;
        slot.m_position[1] = world.y;
        slot.m_position[2] = world.z;
        slot.m_key = point.m_key;
        MdlFramePlaceCloudEmitters(model, *cursor, point.m_position, emitterCursor);
        MdlFramePlaceStreakEmitters(model, *cursor);
        GrVec3 direction{0, 1, 0};
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, &direction);
        slot.m_direction[0] = direction.x;
        slot.m_direction[1] = direction.y;
        slot.m_direction[2] = direction.z;
    }
}

// Stores the current world matrix as transform slot k of a graphics model
// that has it.
void MdlStoreSlot(HGrModel grModel, unsigned k)
{
    // A skeleton may have more slots than this graphics model has transforms; the surplus slots
    // are skipped, while the pose itself still keeps them.
    if (grModel && k < IGrModelFromHandle(grModel)->m_combiner.m_worldToCombined.size())
        GrModelSetTransform(grModel, k);
}

// The texture transform of one texture animation.
void MdlTextureTransform(const MdlTexAnim& anim, int32_t timeA, int32_t timeB, float w)
{
    float position[3] = {anim.m_base[0], anim.m_base[1], anim.m_base[2]};
    float scale[3] = {1, 1, 1};
    bool scaled = anim.m_scale.m_count != 0;
    float v[3];
    if (anim.m_flags & MDL_TEXANIM_CLOCK) {
        // Clock-driven tracks repeat over their own length and never blend.
        int32_t period = 0;
        // The last key time of the longer track serves as the period for both, so translation and
        // scale wrap at the same moment.
        if (anim.m_translation.m_count)
            period = anim.m_translation.m_times[anim.m_translation.m_count - 1];
        if (anim.m_scale.m_count)
            period = std::max(period, anim.m_scale.m_times[anim.m_scale.m_count - 1]);
        const int32_t clock = ModelClockGet();
        // The second modulo brings a negative clock into range: -30 with a period of 100 gives
        // -30, then 70. The sum is done in 64 bits because remainder plus period can exceed 32
        // bits. A period of zero or less pins the time to 0.
        const int32_t t = period > 0 ? int32_t(((int64_t(clock) % period) + period) % period) : 0;
        timeA = t;
        w = 0.0f;
    }
    if (AnimSampleVec3(anim.m_translation, timeA, v))
        for (unsigned i = 0; i < 3; ++i)
            position[i] += (1.0f - w) * v[i];
    if (w != 0.0f && AnimSampleVec3(anim.m_translation, timeB, v))
        for (unsigned i = 0; i < 3; ++i)
            position[i] += w * v[i];
    if (scaled) {
        AnimSampleVec3(anim.m_scale, timeA, scale);
        if (w != 0.0f) {
            float sb[3];
            AnimSampleVec3(anim.m_scale, timeB, sb);
            for (unsigned i = 0; i < 3; ++i)
                scale[i] = (1.0f - w) * scale[i] + w * sb[i];
        }
    }
    // The top is reset for each animation, so nothing carries over from the one before.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, MdlVec(position));
    if (scaled)
        GrTransformScale(GR_TRANSFORM_TEXTURE, MdlVec(scale));
    // The calls multiply on the right, so the last one acts first on a coordinate: it is centred
    // on (0.5, 0.5), then scaled, then moved. Scaling thus happens about the middle of the
    // texture.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{-0.5f, -0.5f, 0.0f});
    if (anim.m_flags & MDL_TEXANIM_PROJECTIVE) {
        // This move cancels the centring above, which leaves a halving with y flipped: (1, 1)
        // becomes (0.5, -0.5). Coordinates from -1 to 1 so land in the same centred range of -0.5
        // to 0.5 that the scale and the move expect.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0.0f});
        GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, -0.5f, 1.0f});
    }
}

bool MdlIsFileIdName(const std::u16string& name)
{
    return FileIdFromName(name.c_str()) != 0;
}

// The name of a file a model's content names: a file id as it is; for a
// model from the archive nothing else (content opens no file outside the
// archive); for a model named by a path, a name inside its folder.
bool MdlResolveContentName(const std::u16string& owner, const std::u16string& name,
                           std::u16string* out)
{
    if (MdlIsFileIdName(name)) {
        *out = name;
        return true;
    }
    // The owner decides what is allowed, so this test follows the one for file ids, which are
    // accepted under either kind of owner.
    if (MdlIsFileIdName(owner) || !MdlIsContainedName(name))
        return false;
    // The folder keeps its slash: owner "art/props/tree" and name "leaf" give "art/props/leaf". An
    // owner without a slash adds no folder.
    const size_t slash = owner.find_last_of(u"/\\");
    *out = (slash == std::u16string::npos ? std::u16string() : owner.substr(0, slash + 1)) + name;
    return true;
}

// Event models being made right now (a build that attaches its own event
// models comes back here).
std::vector<std::u16string> s_attaching;

} // namespace

// ---------------------------------------------------------------------------
// Keys and quaternions

float AnimKeyFind(const int32_t* times, unsigned count, int32_t t, unsigned* index)
{
    // The result names a pair of neighbouring keys, index and index + 1, so one key is not enough.
    // A time before the first key gives pair 0 with fraction 0; one past the last key gives the
    // final pair with fraction 1, which keeps index + 1 inside the track.
    ASSERT_MSG(count >= 2, "keyCount >= 2");
    if (t <= times[0]) {
        *index = 0;
        return 0.0f;
    }
    if (t >= times[count - 1]) {
        *index = count - 2;
        return 1.0f;
    }
    unsigned lo = 0, hi = count - 1;
    // Throughout the search times[lo] <= t < times[hi]. For keys 0, 100, 300 and t = 150 the
    // middle key 100 becomes lo, and the fraction is 50 / 200 = 0.25. When several keys share a
    // time the search ends on the last of them, so the divisor is not zero.
    while (hi - lo > 1) {
        const unsigned mid = (lo + hi) / 2;
        if (times[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    ASSERT_MSG(times[lo + 1] > times[lo], "keyTimes[lo+1]>keyTimes[lo]");
    *index = lo;
    // The differences are taken in 64 bits because two 32-bit times of opposite sign can lie
    // further apart than 32 bits hold.
    return float(int64_t(t) - times[lo]) / float(int64_t(times[lo + 1]) - times[lo]);
}

// Finds the last key at or before t by counting the keys that are not later and taking one off.
// With keys 0, 100, 300, t = 100 gives 1 and t = 299 gives 1 too. A time before the first key
// gives 0, as does an empty track, so callers must check the count themselves.
unsigned AnimKeyFindStep(const int32_t* times, unsigned count, int32_t t)
{
    const int32_t* end = times + count;
    const int32_t* after = std::upper_bound(times, end, t);
    return after == times ? 0 : unsigned(after - times - 1);
}

// Reads the keys index and index + 1, so index may be at most count - 2, which AnimKeyFind
// ensures.
void AnimInterpVec3(const float* values, unsigned index, float f, float out[3])
{
    const float* a = values + size_t(index) * 3;
    const float* b = a + 3;
    for (unsigned i = 0; i < 3; ++i)
        out[i] = a[i] + f * (b[i] - a[i]);
}

void AnimInterpQuat(const float* values, unsigned index, float f, float out[4])
{
    const float* a = values + size_t(index) * 4;
    QuatBlend(a, a + 4, f, out);
}

// Results are cut off, not rounded: 10 to 20 at f = 0.25 is 12.5 and gives 12. The factor x
// applies to the fourth byte alone and should lie between 0 and 1 so that the product still fits a
// byte.
void AnimInterpColor(const uint8_t* keys, unsigned index, float f, float x, uint8_t out[4])
{
    const uint8_t* a = keys + size_t(index) * 4;
    const uint8_t* b = a + 4;
    for (unsigned i = 0; i < 3; ++i)
        out[i] = uint8_t(int(f * (float(b[i]) - float(a[i])) + float(a[i])));
    out[3] = uint8_t(int(x * (f * (float(b[3]) - float(a[3])) + float(a[3]))));
}

// Blends linearly and brings the result back to unit length. A quaternion and its negative are the
// same rotation, so b is negated when the dot product is negative; otherwise the blend would take
// the long way round.
void QuatBlend(const float a[4], const float b[4], float t, float out[4])
{
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    float r[4];
    for (unsigned i = 0; i < 4; ++i)
        r[i] = (1.0f - t) * a[i] + (t * s) * b[i];
    const float m = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    float k;
    // Close to unit length, two Newton steps for 1 / sqrt(m) starting from 1 replace the square
    // root; m = 1 gives d = 2 and k = 2 * 8 / 16 = 1. Further off the steps are too coarse: two
    // perpendicular unit quaternions at t = 0.5 have m = 0.5 and take the exact branch.
    if (m >= 0.9f && m <= 1.1f) {
        const float d = 3.0f - m;
        k = d * (12.0f - m * d * d) / 16.0f;
    } else {
        k = 1.0f / std::sqrt(m);
    }
    for (unsigned i = 0; i < 4; ++i)
        out[i] = k * r[i];
}

// Expects a unit quaternion, since nothing here divides by its length. The signs of the w terms
// are the reverse of the common column-vector form, so angles turn the other way: (0, 0, 0.7071,
// 0.7071) gives rows[0][1] = 1 and takes the y axis to the x axis. Quaternions from elsewhere must
// follow the same convention.
void QuatToMatrix(const float q[4], const float t[3], float rows[3][4])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + w * z);
    rows[0][2] = 2 * (x * z - w * y);
    rows[0][3] = t[0];
    rows[1][0] = 2 * (x * y - w * z);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + w * x);
    rows[1][3] = t[1];
    rows[2][0] = 2 * (x * z + w * y);
    rows[2][1] = 2 * (y * z - w * x);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = t[2];
}

void QuatBlendToMatrix(const float a[4], const float b[4], float t, float rows[3][4])
{
    float q[4];
    QuatBlend(a, b, t, q);
    const float zero[3] = {0, 0, 0};
    QuatToMatrix(q, zero, rows);
}

// A track with fewer than two keys counts as absent. The output is then left untouched, so the
// defaults a caller has put there remain in force.
bool AnimSampleVec3(const MdlKeyTrack& track, int32_t t, float out[3])
{
    if (track.m_count < 2)
        return false;
    unsigned index = 0;
    const float f = AnimKeyFind(track.m_times, track.m_count, t, &index);
    AnimInterpVec3(track.m_values, index, f, out);
    return true;
}

bool AnimSampleQuat(const MdlKeyTrack& track, int32_t t, float out[4])
{
    if (track.m_count < 2)
        return false;
    unsigned index = 0;
    const float f = AnimKeyFind(track.m_times, track.m_count, t, &index);
    AnimInterpQuat(track.m_values, index, f, out);
    return true;
}

// ---------------------------------------------------------------------------
// The pose pass

const CModelSkel* ModelAnimSource(const CModel* model, const MdlSequence* sequence)
{
    if (!sequence)
        return nullptr;
    // Source 0 is the model's own skeleton, and n stands for lineage entry n - 1, so 2 reads entry
    // 1. A number beyond the lineage gives null, which callers replace with the main skeleton or
    // treat as having no tracks.
    if (!sequence->m_source)
        return model->m_skel;
    const size_t index = sequence->m_source - 1;
    return index < model->m_skel->m_lineage.size() ? model->m_skel->m_lineage[index] : nullptr;
}

// The bones come as a flat list in which each says how many levels to pop before its own push.
// Structure, meaning pops, point counts, lights and slots, is read from the main skeleton because
// the model's arrays are laid out by it; only the tracks, pivots and billboard flags may come from
// another source. The caller must have the model's world transform on top of the world stack.
void ModelAnimatePose(CModel* model, float w)
{
    const CModelSkel* main = model->m_skel;
    const std::vector<MdlGeoAnim>& anims = main->m_anim.m_geoAnims;
    if (anims.empty())
        return;
    const CModelSkel* sourceA = ModelAnimSource(model, model->m_slotA.m_sequence);
    const int32_t timeA = model->m_slotA.m_time;
    if (!sourceA)
        sourceA = main;
    const CModelSkel* sourceB =
        w != 0.0f ? ModelAnimSource(model, model->m_slotB.m_sequence) : nullptr;
    // Without a second source the weight must drop to 0, or the first sequence would be faded
    // towards the rest pose by w. The texture animations further down use the corrected weight as
    // well.
    if (!sourceB)
        w = 0.0f;
    const int32_t timeB = model->m_slotB.m_time;

    const std::vector<MdlDeformerEntry>& deformers = model->m_deformers;
    size_t deformer = 0;
    unsigned pointCursor = 0;
    unsigned lightCursor = 0;
    unsigned emitterCursor = 0;
    unsigned slot = 0;
    unsigned depth = 0;
    for (size_t i = 0; i < anims.size(); ++i) {
        const MdlGeoAnim& structure = anims[i];
        const unsigned pop = structure.m_flags & MDL_GEOANIM_POP_MASK;
        if (pop)
            GrTransformPopPush(GR_TRANSFORM_WORLD, pop);
        else
            GrTransformPush(GR_TRANSFORM_WORLD);
        // Follows the stack so that the end can pop what is still open: pops of 0, 0, 1, 2 give
        // depths 1, 2, 2, 1, which leaves one level.
        depth = depth + 1 - pop;

        const MdlGeoAnim* a = MdlRecord(sourceA, i);
        // The pivot goes with the tracks, since translation keys are offsets from it.
        const float* pivot = a ? a->m_pivot : structure.m_pivot;
        const uint32_t billboard = (a ? a->m_flags : structure.m_flags) &
                                   (MDL_GEOANIM_BILLBOARD | MDL_GEOANIM_BILLBOARD_UPRIGHT);
        const unsigned points =
            (structure.m_flags >> MDL_GEOANIM_POINTS_SHIFT) & MDL_GEOANIM_POINTS_MASK;
        // Action points need the bone's frame before the move back.
        const bool fused = !points;
        bool moved = false;
        // The cursor moves forward only, so the deformers must be sorted by bone; one that comes
        // after an entry for a later bone would be passed over.
        while (deformer < deformers.size() && deformers[deformer].m_geoAnim < i)
            ++deformer;
        if (deformer < deformers.size() && deformers[deformer].m_geoAnim == i) {
            for (; deformer < deformers.size() && deformers[deformer].m_geoAnim == i; ++deformer) {
                const MdlDeformerEntry& entry = deformers[deformer];
                const MdlGeoAnim* d = MdlRecord(ModelAnimSource(model, entry.m_sequence), i);
                // Only the last entry of a bone may end with the pivot.
                const bool last =
                    deformer + 1 == deformers.size() || deformers[deformer + 1].m_geoAnim != i;
                // On a deformed bone the deformer's sequence takes the place of slot B: the first
                // slot is blended with the entry at the entry's own time and weight.
                MdlApplyLocal(pivot, a, timeA, d, entry.m_time, entry.m_weight, billboard,
                              fused && last);
                moved = fused && last && !billboard;
            }
        } else {
            MdlApplyLocal(pivot, a, timeA, w != 0.0f ? MdlRecord(sourceB, i) : nullptr, timeB, w,
                          billboard, fused);
            moved = fused && !billboard;
        }

        if (structure.m_flags & MDL_GEOANIM_LIGHT)
            MdlFramePlaceLight(model, &lightCursor);
        if (points)
            MdlPlaceActionPoints(model, &pointCursor, points, &emitterCursor);
        // Bones keep their pivots in model space, so the pivot added by MdlApplyLocal must be
        // taken off exactly once. The moved flag tells whether the fused product has done it; both
        // or neither would shift the bone and its children by a pivot.
        if (!moved)
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{-pivot[0], -pivot[1], -pivot[2]});
        // Slots count only the bones that own one: if bone 1 of three has none, bones 0 and 2 get
        // slots 0 and 1. A bone without a slot still stays on the stack for its children.
        if (!(structure.m_flags & MDL_GEOANIM_NO_SLOT)) {
            if (model->m_pose.size() <= slot)
                model->m_pose.resize(slot + 1);
            model->m_pose[slot] = *GrTransformGetTop(GR_TRANSFORM_WORLD);
            MdlStoreSlot(model->m_grModel, slot);
            if (model->m_flags & MODEL_FLAG_OVERLAY)
                MdlStoreSlot(model->m_overlayModel, slot);
            ++slot;
        }
    }
    // The loader made sure the hierarchy closes; pop what the pass pushed.
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
    // Drops matrices that a longer pose left behind, so that the size equals the number of slots
    // written.
    model->m_pose.resize(slot);

    const std::vector<MdlTexAnim>& texAnims = main->m_anim.m_texAnims;
    if (texAnims.empty())
        return;
    // The index j is shared by the main skeleton's animation, the stored pose and the graphics
    // model's texture transform. One push serves them all.
    model->m_texPose.resize(texAnims.size());
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (size_t j = 0; j < texAnims.size(); ++j) {
        MdlTextureTransform(texAnims[j], timeA, timeB, w);
        model->m_texPose[j] = *GrTransformGetTop(GR_TRANSFORM_TEXTURE);
        if (model->m_grModel)
            GrModelSetTextureTransform(model->m_grModel, unsigned(j));
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

uint32_t ModelPoseChecksum(const CModel* model)
{
    // This is FNV-1a over the matrix entries, each rounded to 1/1024 first, so 0.5 goes in as 512
    // and most tiny differences in floating point vanish. The shifts feed the low byte first on
    // any machine. An empty pose returns the start value.
    uint32_t hash = 2166136261u;
    auto mix = [&hash](int32_t value) {
        for (unsigned b = 0; b < 4; ++b) {
            hash ^= uint32_t(value >> (8 * b)) & 0xFF;
            hash *= 16777619u;
        }
    };
    for (const GrMatrix& m : model->m_pose)
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c)
                mix(int32_t(std::lround(double(m.m[r][c]) * 1024.0)));
    return hash;
}

// ---------------------------------------------------------------------------
// Visibility

void ModelUpdateVisibility(CModel* model)
{
    // Only slot A counts: visibility is on or off and is not blended with the second sequence.
    const CModelSkel* source = ModelAnimSource(model, model->m_slotA.m_sequence);
    if (!source)
        source = model->m_skel;
    const std::vector<MdlVisTrack>& tracks = source->m_anim.m_visTracks;
    const int32_t time = model->m_slotA.m_time;
    // Each track owns one bit of a 32-bit word, so tracks past the 32nd are ignored.
    const size_t count = std::min<size_t>(tracks.size(), 32);
    for (size_t i = 0; i < count; ++i) {
        const MdlVisTrack& track = tracks[i];
        const uint32_t bit = 1u << i;
        bool on = false;
        // Each key flips the state. With keys 0, 100, 200 and an initial value of 0, time 50 is
        // off, 150 on and 250 off again; an initial value of 1 reverses this. The channel's bit
        // must be on as well. It is read from the word being updated, so a track sees this pass's
        // result for a channel with a lower index and the previous pass's for a higher one.
        if (track.m_keys.m_count && (model->m_visibilityBits & (1u << (track.m_channel & 31))))
            on = (AnimKeyFindStep(track.m_keys.m_times, track.m_keys.m_count, time) & 1) !=
                 track.m_initial;
        // The actions below run only when the bit changes, so parts keep the state given at the
        // last change.
        if (on == ((model->m_visibilityBits & bit) != 0))
            continue;
        // The bit is stored before the geometry is looked at, so it stays right for a model that
        // has none.
        if (on)
            model->m_visibilityBits |= bit;
        else
            model->m_visibilityBits &= ~bit;
        const CModelGeom* geom = model->m_geom;
        if (!geom || i >= geom->m_anim.m_visLists.size())
            continue;
        for (const std::array<uint32_t, 2>& action : geom->m_anim.m_visLists[i]) {
            const uint32_t index = action[1];
            switch (action[0]) {
                case MDL_VIS_GEOSET:
                case MDL_VIS_GEOSET_ALT:
                    for (HGrModel grModel : {model->m_grModel, (model->m_flags & MODEL_FLAG_OVERLAY)
                                                                   ? model->m_overlayModel
                                                                   : HGrModel(nullptr)}) {
                        // The index comes from the content and is checked against each graphics
                        // model on its own, as the overlay may have a different number of
                        // submodels.
                        if (grModel && index < IGrModelFromHandle(grModel)->m_submodel.size())
                            GrModelSetSubmodelFlagIndexed(grModel, index, on ? 1 : 0);
                    }
                    break;
                case MDL_VIS_ACTION_POINT:
                    if (index < model->m_actionPoints.size())
                        model->m_actionPoints[index].m_visible = on ? 1 : 0;
                    break;
                case MDL_VIS_LIGHT:
                case MDL_VIS_CLOUD:
                case MDL_VIS_CLOTH:
                    MdlFrameSetVisible(model, action[0], index, on);
                    break;
                default: {
                    // The counter is shared by all models, so bad content logs eight lines in all
                    // and not eight per frame.
                    static unsigned s_badActions;
                    if (s_badActions++ < 8)
                        LogMsg(2, "Model: visibility action of unknown type %u ignored", action[0]);
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Events

void ModelFireSoundEvents(CModel* model, int32_t from, int32_t to, const MdlSeqSlot& slot)
{
    const CModelSkel* skel = model->m_skel;
    if (skel->m_soundEventSeqs.empty() || (model->m_flags & MODEL_FLAG_MUTE) || !slot.m_sequence ||
        skel->m_sequences.empty())
        return;
    const MdlSequence* first = skel->m_sequences.data();
    // Sound events are filed by position in this skeleton's own sequence array. A sequence that
    // lies outside the array has no such position and plays no sounds.
    if (slot.m_sequence < first || slot.m_sequence >= first + skel->m_sequences.size())
        return;
    const uint32_t seqIndex = uint32_t(slot.m_sequence - first);
    const std::vector<uint32_t>& seqs = skel->m_soundEventSeqs;
    size_t e = size_t(std::lower_bound(seqs.begin(), seqs.end(), seqIndex) - seqs.begin());
    for (; e < seqs.size() && seqs[e] == seqIndex; ++e) {
        // Records are 18 bytes long and run parallel to the sequence list, so entry 1 starts at
        // byte 18. The fields are copied out because that stride leaves them unaligned.
        const uint8_t* record = skel->m_soundEvents.data() + e * 18;
        int32_t time;
        uint32_t pathIndex;
        float value;
        int16_t position[3];
        std::memcpy(&time, record, 4);
        // Stopping here relies on the events of a sequence being sorted by time. For a span from
        // 100 to 200, an event at 100 plays and one at 200 waits for the span that starts there.
        if (time >= to)
            break;
        if (time < from)
            continue;
        std::memcpy(&pathIndex, record + 4, 4);
        std::memcpy(&value, record + 8, 4);
        std::memcpy(position, record + 12, 6);
        if (pathIndex >= skel->m_soundEventPaths.size()) {
            static unsigned s_badSounds;
            if (s_badSounds++ < 8) {
                char16_t display[FILE_DISPLAY_NAME_CHARS];
                LogMsgW(2, u"Model '%s': sound event %u names no sound path",
                        FileGetDisplayName(skel->m_name.c_str(), display), unsigned(e));
            }
            continue;
        }
        const std::u16string& path = skel->m_soundEventPaths[pathIndex];
        MdlSoundRecord sound{nullptr, {float(position[0]), float(position[1]), float(position[2])}};
        float rows[3][4];
        // The event's position is relative to the model, so it is turned by the model's forward
        // and up and moved to its position. The record keeps the relative position, not the world
        // one.
        ModelBuildOrientationMatrix(model->m_position, model->m_forward, model->m_up, 1.0f, rows[0],
                                    rows[1], rows[2]);
        GrMatrix orientation;
        GrMatrixSetRows(&orientation, rows[0], rows[1], rows[2]);
        const GrVec3 world = GrMatrixTransformPoint(orientation, MdlVec(sound.m_position));
        const float at[3] = {world.x, world.y, world.z};
        const uint32_t flags = 0x801 | ((model->m_flags & MODEL_FLAG_SOUND_ALT) ? 0x2000 : 0);
        sound.m_sound = SndPlayAt(path.c_str(), flags, at, value);
        // Parameters set on the model earlier are repeated for the new sound, which would
        // otherwise start without them.
        if (sound.m_sound)
            for (const auto& param : model->m_soundParams)
                SndSetScriptParam(sound.m_sound, param.first, param.second);
        model->m_sounds.push_back(sound);
        model->m_flags |= MODEL_FLAG_SOUNDS_ACTIVE;
    }
}

// Starts at the first event not before from, which needs the times sorted; the pairs run parallel
// to the times.
void ModelFireModelEvents(CModel* model, int32_t from, int32_t to, const MdlSeqSlot& slot)
{
    const CModelSkel* source = ModelAnimSource(model, slot.m_sequence);
    if (!source)
        return;
    const std::vector<int32_t>& times = source->m_anim.m_eventTimes;
    size_t k = size_t(std::lower_bound(times.begin(), times.end(), from) - times.begin());
    for (; k < times.size() && times[k] < to; ++k)
        ModelAttachEventModel(model, times[k], source->m_anim.m_eventPairs[k]);
}

void ModelAttachEventModel(CModel* model, int32_t time, const std::array<uint32_t, 2>& pair)
{
    if (pair[0] != MDL_EVENT_KIND_MODEL)
        return;
    const CModelSkel* skel = model->m_skel;
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    std::u16string name;
    // The index is tested before it is used, and the name must then pass the rules for content
    // names. Either failure skips the event with a log line and leaves the model as it was.
    if (pair[1] >= skel->m_eventModelNames.Count() ||
        !MdlResolveContentName(skel->m_name, skel->m_eventModelNames.m_strings[pair[1]], &name)) {
        LogMsgW(2, u"Model '%s': event model %u refused",
                FileGetDisplayName(skel->m_name.c_str(), display), pair[1]);
        return;
    }
    // A model already in the chain of parents (or being made further up)
    // would attach itself again without end.
    bool cycle = false;
    for (const CModel* a = model; a && !cycle; a = a->m_parent)
        cycle = !StrCmpI(a->m_skel->m_name.c_str(), name.c_str());
    // The parent chain alone is not enough: a model still being loaded has no parent yet, but its
    // name is already on this list. Names are compared without regard to case.
    for (const std::u16string& making : s_attaching)
        cycle = cycle || !StrCmpI(making.c_str(), name.c_str());
    if (cycle) {
        LogMsgW(2, u"Model '%s': event model '%s' is among its own parents",
                FileGetDisplayName(skel->m_name.c_str(), display), name.c_str());
        return;
    }
    // The name must be on the list before the load, because the load can come back into this
    // function. The pop after it takes off the same entry, as inner calls have removed their own
    // by then.
    s_attaching.push_back(name);
    HModel handle = ModelLoad(name.c_str(), model->m_position, 0, nullptr);
    s_attaching.pop_back();
    CModel* child = ModelResolve(handle, "iModel");
    const uint32_t key = child->m_skel->m_skeletonValue;
    // A skeleton value of 0 names nothing to link to, so the child stays unlinked. The handle
    // taken by the load is closed in both cases.
    if (key)
        ModelLinkInternal(model, key, child, time == MDL_EVENT_TIME_PERMANENT ? 0 : 0x1);
    HandleClose(handle);
}

// ---------------------------------------------------------------------------
// Driving an instance without drawing it

float ModelAnimate(HModel model, float seconds)
{
    CModel* m = ModelResolve(model, "iModel");
    // Seconds become units of 1/100000 s, so 1.5 gives 150000. The limits are applied while the
    // value is still a double, since converting one that is out of range to int32_t is undefined.
    const double units = std::trunc(double(seconds) * 100000.0);
    const int32_t dt = units >= 2147483647.0    ? INT32_MAX
                       : units <= -2147483648.0 ? INT32_MIN
                                                : int32_t(units);
    const float w = ModelAdvanceSequences(m, dt);
    // The sequences have already advanced at this point, so a model that is not valid keeps its
    // time running but gets no new pose, visibility or posed flag.
    if (!(m->m_flags & MODEL_FLAG_VALID))
        return w;
    // The push keeps the caller's world matrix intact, since the model's transform and its bones
    // are built on the level above it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelApplyWorldTransform(m, true);
    ModelAnimatePose(m, w);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ModelUpdateVisibility(m);
    m->m_flags |= MODEL_FLAG_POSED;
    return w;
}

uint32_t ModelGetPoseChecksum(HModel model)
{
    return ModelPoseChecksum(ModelResolve(model, "iModel"));
}
