// Streaks: each step lays down the quads that are due between the last two
// sampled edges and the current one, and lets every quad fade.
#include "game/agentview/avstreak.h"

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/avview.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Builds and fades the ribbons that trail moving models. AvStreakCreate samples the model's two
// points, sets up a vertex set and graphics model, and puts the streak on a module-wide list.
// AvStreakUpdateAll then steps each streak: old segments fade first, faded ones become free for
// reuse, and the segments now due are laid along a curve through the last three sampled edges. A
// streak that reports itself finished leaves the list, which gives up its reference. The free list
// and the index list are shared by all streaks, so steps must not overlap.
const float STREAK_INF = std::numeric_limits<float>::infinity();
const uint32_t STREAK_PLAIN_COLOUR = 0xFFC04040;
const uint32_t STREAK_TEXTURE_FLAGS = 0x40; // modifiable
const unsigned STREAK_TEX_OP = 7;
const uint32_t STREAK_TEX_ARG = 66;
const uint32_t STREAK_MATERIAL_FLAGS = 194;
const unsigned STREAK_SORT = 2;
const float STREAK_U_STEP = 0.1f;

// The model's two streak points, sampled at the same moment.
struct AvEdge
{
    float a[3];
    float b[3];
};

// One ribbon. Segments live in the vertex set at fixed indices and are overwritten once faded, so
// their order in memory is not their order along the ribbon; m_latest tells where the ribbon's
// newest end is.
class CStreak : public CRefObj
{
  public:
    ~CStreak() override;

    float m_age = 0;
    const ConstStreakClass* m_class = nullptr;
    uint32_t m_classIndex = 0;
    uint8_t m_alpha = 0;
    // Segments due per second: the class's segment count divided by the streak's duration.
    float m_createRate = 0;
    HGrDynaset m_vertexSet = nullptr;
    // Alpha steps lost per second.
    float m_fadeRate = 0;
    float m_fadeTime = 0;
    HGrModel m_grModel = nullptr;
    // The two edges sampled before the current one; they shape the curve and move on only in steps
    // that build segments.
    AvEdge m_beforeLast = {};
    AvEdge m_last = {};
    // Index of the newest segment, or -1 when there is none or it has faded out.
    int32_t m_latest = -1;
    // The bounds start inside out, so the first point added sets both ends. They only grow, and
    // are handed over at each unlock.
    float m_max[3] = {-STREAK_INF, -STREAK_INF, -STREAK_INF};
    float m_min[3] = {STREAK_INF, STREAK_INF, STREAK_INF};
    // Segments built over the streak's whole life, reused places included, so it can exceed
    // m_allocated but never fall below it.
    unsigned m_created = 0;
    HModel m_model = nullptr;
    unsigned m_allocated = 0;
    TLink<CStreak> m_link;
};

struct AvStreakModule
{
    LIST_DECLARE(CStreak, m_link) list;
    // Segments found faded in the current update, reused last in first.
    TArray<uint32_t> freeSegments;
    // 0, 1, 2, ... for the vertex sets' index lists.
    TArray<uint16_t> identity;
};

AvStreakModule s_streak;

CStreak::~CStreak()
{
    // These are the streak's own handles; m_grModel is still null if its creation failed.
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_grModel);
    HandleCloseSafe(m_vertexSet);
}

void StreakExtend(CStreak* s, const float p[3])
{
    for (unsigned i = 0; i < 3; ++i) {
        s->m_min[i] = std::min(s->m_min[i], p[i]);
        s->m_max[i] = std::max(s->m_max[i], p[i]);
    }
}

// The model's points A and B; false when it lacks them.
bool StreakReadPoints(HModel model, AvEdge* out)
{
    float points[6];
    // An infinite first coordinate of the second point is taken to mean that the model lacks it.
    if (!ModelGetActionPoints(model, STREAK_POINT_KEY, 2, points) || points[3] == STREAK_INF)
        return false;
    std::memcpy(out->a, points, sizeof(out->a));
    std::memcpy(out->b, points + 3, sizeof(out->b));
    return true;
}

// Returns a texture handle that the caller closes, or null when the source could not be made. A
// class without a file starts from a plain colour, and either source then gets the row's colour
// adjustment.
HGrTexture StreakMakeTexture(const ConstStreakClass* row)
{
    HGrTexture shared;
    if (row->file) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(row->file, name);
        shared = GrTextureCreateFromFile(name, STREAK_TEXTURE_FLAGS);
    } else {
        shared = GrBuildColorTextureEx(STREAK_PLAIN_COLOUR, STREAK_TEXTURE_FLAGS);
    }
    if (!shared)
        return nullptr;
    // The adjustment is this streak's own: the file's texture is shared.
    HGrTexture texture = GrTextureDuplicate(shared);
    HandleClose(shared);
    float hsv[3];
    ConstColorDecodeHsv(row->hue, row->saturation, row->value, hsv);
    GrTextureAdjust(texture, 0.0f, 1.0f, hsv[0], hsv[1], hsv[2]);
    return texture;
}

// Segments share no vertices, so the indices simply count up: three segments need 0..17. The list
// only grows and serves every streak, since a shorter one uses its beginning.
void StreakSetIndices(CStreak* s)
{
    const unsigned count = s->m_allocated * STREAK_SEGMENT_VERTICES;
    while (s_streak.identity.Count() < count)
        s_streak.identity.Push(uint16_t(s_streak.identity.Count()));
    GrDynasetSetIndices(s->m_vertexSet, count, s_streak.identity.Ptr());
}

uint8_t StreakBlend(uint8_t from, uint8_t to, float f)
{
    // Rounds to the nearest step: from 100 to 200 at 0.25 gives 125. With f within 0..1 the result
    // lies between the two ends and fits the byte.
    return uint8_t(std::lround(float(from) + f * (float(to) - float(from))));
}

void StreakSetVertex(AvStreakVertex* v, const float p[3], uint8_t alpha, float u, float tv)
{
    std::memcpy(v->pos, p, sizeof(v->pos));
    v->colour[0] = v->colour[1] = v->colour[2] = 0xFF;
    v->colour[3] = alpha;
    v->u = u;
    v->v = tv;
}

// Builds segment `index` for fraction f of the way from the last edge to
// the current one along the curve through the last three edges.
void StreakBuildSegment(CStreak* s, AvStreakVertex* vertices, uint32_t index, float f,
                        const AvEdge& current)
{
    float lastA[3], lastB[3];
    uint8_t alphaA = s->m_alpha, alphaB = s->m_alpha;
    // The new segment starts at the newest one's far edge, vertices 4 and 5, and takes over its
    // faded alpha, so the ribbon shows no gap or jump in brightness. Without such a segment it
    // starts at the last sampled edge at full alpha.
    if (s->m_latest >= 0) {
        const AvStreakVertex* latest = vertices + size_t(s->m_latest) * STREAK_SEGMENT_VERTICES;
        std::memcpy(lastA, latest[4].pos, sizeof(lastA));
        std::memcpy(lastB, latest[5].pos, sizeof(lastB));
        alphaA = latest[4].colour[3];
        alphaB = latest[5].colour[3];
    } else {
        std::memcpy(lastA, s->m_last.a, sizeof(lastA));
        std::memcpy(lastB, s->m_last.b, sizeof(lastB));
    }
    float newA[3], newB[3];
    uint8_t newAlphaA = s->m_alpha, newAlphaB = s->m_alpha;
    // The step's final segment copies the sampled edge exactly, so rounding in the curve cannot
    // shift it off the point where the next step begins.
    if (f == 1.0f) {
        std::memcpy(newA, current.a, sizeof(newA));
        std::memcpy(newB, current.b, sizeof(newB));
    } else {
        // The weights always add up to 1. At f = 0.5, c is 0.15625 and the weights are -0.09375,
        // 0.6875 and 0.40625. At f = 0 only the last edge counts, and at f = 1 only the current
        // one.
        const float c = -0.25f * f * f * f + 0.75f * f * f;
        const float w0 = c - 0.5f * f, w1 = 1.0f - 2.0f * c, w2 = c + 0.5f * f;
        for (unsigned i = 0; i < 3; ++i) {
            newA[i] = w0 * s->m_beforeLast.a[i] + w1 * s->m_last.a[i] + w2 * current.a[i];
            newB[i] = w0 * s->m_beforeLast.b[i] + w1 * s->m_last.b[i] + w2 * current.b[i];
        }
        // Intermediate edges brighten evenly from the old edge's alpha towards the full one.
        newAlphaA = StreakBlend(alphaA, s->m_alpha, f);
        newAlphaB = StreakBlend(alphaB, s->m_alpha, f);
    }
    // Taken from the count of segments built, not from the index, so the texture runs on along the
    // ribbon when places are reused. With three built, this segment spans 0.3 to 0.4.
    const float u = STREAK_U_STEP * float(s->m_created);
    AvStreakVertex* v = vertices + size_t(index) * STREAK_SEGMENT_VERTICES;
    StreakSetVertex(&v[0], lastB, alphaB, u, 0.0f);
    StreakSetVertex(&v[1], lastA, alphaA, u, 1.0f);
    StreakSetVertex(&v[2], newA, newAlphaA, u + STREAK_U_STEP, 1.0f);
    // Two triangles make the quad: old B, old A, new A, then old B, new A, new B. The repeated
    // corners are copies, which StreakFade has to keep in step.
    v[3] = v[0];
    v[4] = v[2];
    StreakSetVertex(&v[5], newB, newAlphaB, u + STREAK_U_STEP, 0.0f);
    StreakExtend(s, newA);
    StreakExtend(s, newB);
}

// Fades the segments; true when one still shows.
bool StreakFade(CStreak* s, AvStreakVertex* vertices, float seconds)
{
    bool visible = false;
    // The same whole number of alpha steps is taken from every vertex: at 400 a second, a step of
    // 0.033 s takes 13.
    const long k = std::lround(seconds * s->m_fadeRate);
    auto lower = [k](uint8_t* alpha) { *alpha = uint8_t(std::max(0L, long(*alpha) - k)); };
    for (uint32_t i = 0; i < s->m_allocated; ++i) {
        AvStreakVertex* v = vertices + size_t(i) * STREAK_SEGMENT_VERTICES;
        // Only the four distinct corners are lowered; the copies at 3 and 4 follow from them.
        for (unsigned j : {0u, 1u, 2u, 5u})
            lower(&v[j].colour[3]);
        v[3].colour[3] = v[0].colour[3];
        v[4].colour[3] = v[2].colour[3];
        // Testing the newer edge is enough, because it is never built with less alpha than the
        // older edge and both lose the same amount.
        if (v[2].colour[3] == 0 && v[5].colour[3] == 0) {
            // Places that faded in earlier steps are found again here, since the list is rebuilt
            // on each update.
            s_streak.freeSegments.Push(i);
            // Must be reset before the place is reused, or StreakBuildSegment would read its start
            // from the segment it is about to overwrite.
            if (s->m_latest == int32_t(i))
                s->m_latest = -1;
        } else {
            visible = true;
        }
    }
    return visible;
}

// One step of a streak; true when it is finished.
bool StreakUpdate(CStreak* s, float seconds)
{
    bool finished = true;
    s_streak.freeSegments.SetCount(0);
    AvStreakVertex* vertices = nullptr;
    bool locked = false;
    if (s->m_allocated) {
        vertices = static_cast<AvStreakVertex*>(
            GrDynasetLockVertices(s->m_vertexSet, s->m_allocated * STREAK_SEGMENT_VERTICES));
        locked = true;
        // Fading comes before building, so segments made in this step keep their full alpha until
        // the next one.
        if (StreakFade(s, vertices, seconds))
            finished = false;
    }
    // A streak that has built nothing yet is waiting for its first segment, not finished.
    if (!s->m_created)
        finished = false;
    s->m_age += seconds;
    ASSERT_MSG(s->m_age >= 0.0f, "m_age >= 0.0f");
    // Segments that should exist by now, capped at the class's count. Ten segments over 0.5 s make
    // a rate of 20, so at age 0.12 the value 2.4 means two.
    const unsigned target =
        unsigned(std::floor(std::min(s->m_age * s->m_createRate, float(s->m_class->segments))));
    if (s->m_created < target) {
        AvEdge current;
        // Once the points can no longer be read, the streak ends at once, even if older segments
        // still show.
        if (!StreakReadPoints(s->m_model, &current)) {
            finished = true;
        } else {
            finished = false;
            if (!s->m_created) {
                StreakExtend(s, current.a);
                StreakExtend(s, current.b);
            }
            const unsigned n = target - s->m_created;
            for (unsigned i = 1; i <= n; ++i) {
                uint32_t index;
                if (s_streak.freeSegments.Count()) {
                    index = s_streak.freeSegments[s_streak.freeSegments.Count() - 1];
                    s_streak.freeSegments.SetCount(s_streak.freeSegments.Count() - 1);
                } else {
                    // Growing needs a new lock over the larger count. The earlier pointer must not
                    // be used after the unlock, so `vertices` is fetched again, and the index list
                    // is extended to cover the new segment.
                    if (locked)
                        GrDynasetUnlockVertices(s->m_vertexSet,
                                                {s->m_min[0], s->m_min[1], s->m_min[2]},
                                                {s->m_max[0], s->m_max[1], s->m_max[2]});
                    index = s->m_allocated++;
                    vertices = static_cast<AvStreakVertex*>(GrDynasetLockVertices(
                        s->m_vertexSet, s->m_allocated * STREAK_SEGMENT_VERTICES));
                    locked = true;
                    StreakSetIndices(s);
                }
                // The n segments share the way from the last edge evenly: for n = 4 the fractions
                // are 0.25, 0.5, 0.75 and exactly 1.
                StreakBuildSegment(s, vertices, index, i == n ? 1.0f : float(i) / float(n),
                                   current);
                s->m_latest = int32_t(index);
                ++s->m_created;
            }
            // Moved on only after the loop, because all segments of a step use the same three
            // edges.
            s->m_beforeLast = s->m_last;
            s->m_last = current;
        }
    }
    if (locked)
        GrDynasetUnlockVertices(s->m_vertexSet, {s->m_min[0], s->m_min[1], s->m_min[2]},
                                {s->m_max[0], s->m_max[1], s->m_max[2]});
    return finished;
}

CStreak* StreakResolve(HStreak streak)
{
    return static_cast<CStreak*>(HandleLookup(streak, HANDLE_KEY_ANY));
}

void StreakFillState(const CStreak* s, AvStreakState* out)
{
    *out = {s->m_classIndex, s->m_age, s->m_created, s->m_allocated, s->m_latest};
}

} // namespace

HStreak AvStreakCreate(uint32_t streakClass, HModel model, float seconds, uint32_t flags)
{
    ASSERT_MSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    // Written as a negation so that a NaN duration is refused as well.
    if (!model || !(seconds > 0.0f))
        return nullptr;
    if (!(seconds < STREAK_DURATION_MAX)) {
        LOG_AT(2, "Streak of %g seconds refused", double(seconds));
        return nullptr;
    }
    // The points and the class row are checked before anything is allocated, so a refusal leaves
    // nothing to undo.
    AvEdge points;
    if (!StreakReadPoints(model, &points))
        return nullptr;
    const ConstStreakClass* row = ConstStreakGetClass(streakClass);
    if (!row->segments)
        return nullptr;
    auto* s = new CStreak;
    s->m_class = row;
    s->m_classIndex = streakClass;
    s->m_alpha = row->alpha;
    s->m_createRate = float(row->segments) / seconds;
    s->m_fadeTime = row->fadeTime;
    s->m_fadeRate = row->fadeTime > 0.0f ? float(row->alpha) / row->fadeTime : STREAK_INF;
    // With both earlier edges equal, the first curve starts from rest at the creation point.
    s->m_beforeLast = s->m_last = points;
    s->m_vertexSet = GrDynasetCreate(STREAK_FVF, 0);
    HGrTexture texture = StreakMakeTexture(row);
    const uint32_t texFlags = STREAK_TEX_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &STREAK_TEX_OP, &texFlags, nullptr,
                                            nullptr, STREAK_MATERIAL_FLAGS, 0);
    HandleCloseSafe(texture);
    HGrGeoset geometry = IGrGeometryHandle(s->m_vertexSet);
    s->m_grModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    if (s->m_grModel) {
        // The world matrix is identity while the model takes its transform, so the caller's matrix
        // does not move the ribbon; the pop then ends the temporary matrix.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetSort(s->m_grModel, STREAK_SORT);
    }
    // The streak's own handle keeps the model readable after the caller closes its one; the
    // destructor closes it.
    s->m_model = reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
    // This reference belongs to the list and is given up when the streak finishes or at shutdown.
    s->IncRef();
    s_streak.list.LinkTail(s);
    // Null is returned for success here too, so a caller using this flag cannot tell a refusal
    // from a streak.
    if (flags & STREAK_FLAG_NO_HANDLE)
        return nullptr;
    return HandleCreate<HStreak>(s, "HStreak", HANDLE_KEY_ANY);
}

bool AvStreakUpdateAll(float seconds, TArray<HGrModel>* out)
{
    const unsigned first = out->Count();
    for (CStreak* s = s_streak.list.Head(); s;) {
        // Fetched before the update, because dropping the list's reference may destroy the streak.
        CStreak* next = s_streak.list.Next(s);
        if (StreakUpdate(s, seconds)) {
            s->m_link.Unlink();
            s->DecRef();
        } else if (s->m_grModel) {
            // The list's models are the caller's references.
            out->Push(reinterpret_cast<HGrModel>(
                HandleDuplicate(reinterpret_cast<HandleRec*>(s->m_grModel))));
        }
        s = next;
    }
    // `out` may already hold models of the caller's; only those appended here get their transforms
    // captured.
    const unsigned added = out->Count() - first;
    if (added)
        GrModelsCaptureTransforms(added, out->Ptr() + first);
    return added != 0;
}

void AvStreakShutdown()
{
    // Takes the head again each time, since the one just unlinked may be gone after DecRef.
    while (CStreak* s = s_streak.list.Head()) {
        s->m_link.Unlink();
        s->DecRef();
    }
    s_streak.freeSegments.Clear();
    s_streak.identity.Clear();
}

unsigned AvStreakCount()
{
    unsigned n = 0;
    for (CStreak* s = s_streak.list.Head(); s; s = s_streak.list.Next(s))
        ++n;
    return n;
}

bool AvStreakGetState(unsigned index, AvStreakState* out)
{
    for (CStreak* s = s_streak.list.Head(); s; s = s_streak.list.Next(s))
        if (!index--) {
            StreakFillState(s, out);
            return true;
        }
    return false;
}

bool AvStreakGetState(HStreak streak, AvStreakState* out)
{
    const CStreak* s = StreakResolve(streak);
    if (!s)
        return false;
    StreakFillState(s, out);
    return true;
}

void AvStreakGetVertices(unsigned index, TArray<AvStreakVertex>* out)
{
    // Emptied first, so an index past the end gives an empty array.
    out->SetCount(0);
    for (CStreak* s = s_streak.list.Head(); s; s = s_streak.list.Next(s)) {
        if (index--)
            continue;
        const unsigned count = s->m_allocated * STREAK_SEGMENT_VERTICES;
        auto* v = static_cast<AvStreakVertex*>(GrDynasetLockVertices(s->m_vertexSet, count));
        for (unsigned i = 0; i < count; ++i)
            out->Push(v[i]);
        GrDynasetUnlockVertices(s->m_vertexSet, {s->m_min[0], s->m_min[1], s->m_min[2]},
                                {s->m_max[0], s->m_max[1], s->m_max[2]});
        return;
    }
}
