// Streaks: trails left by moving edges. Each emitter drops a cross-section
// every period along a smoothed path of its recent edge points; drops drift,
// fade over their life time, and the newest always sits at the edges.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtlprop.h"
#include "engine/gr/effect/greffectint.h"

using namespace IGrEffect;

namespace {

// The smoothed path through the edge points of two updates ago (p0), the
// last update (p1) and now (p2): G(0) = p1, G(1) = p2.
GrVec3 Smooth(float f, const GrVec3& p0, const GrVec3& p1, const GrVec3& p2)
{
    // The three weights sum to 1 for any f. At f = 0.5, a is 0.15625 and they are -0.09375, 0.6875
    // and 0.40625; at f = 1 only p2 is left.
    const float a = 0.75f * f * f - 0.25f * f * f * f;
    return Add(Add(Scale(p0, a - f / 2), Scale(p1, 1 - 2 * a)), Scale(p2, a + f / 2));
}

void EmptyBox(GrStreakEmitter* e)
{
    e->boxMax = {-INFINITY, -INFINITY, -INFINITY};
    e->boxMin = {INFINITY, INFINITY, INFINITY};
}

void DropOldest(GrStreakEmitter* e)
{
    // Needs a count above 0. Only the head moves; the slot keeps its old values until it is
    // reused.
    e->head = (e->head + 1) % unsigned(e->ring.size());
    --e->count;
}

// Appends a drop; a full ring first gives up the oldest.
GrStreakDrop* Append(GrStreakEmitter* e)
{
    if (e->count == e->ring.size())
        DropOldest(e);
    // The slot after the newest drop may still hold an old one, so the caller must set every
    // field.
    GrStreakDrop* drop = &e->Drop(e->count);
    ++e->count;
    return drop;
}

// One emitter's update; `limit` is the most drops it may keep.
void UpdateEmitter(GrStreakEmitter* e, float t, const GrVec3& a, const GrVec3& va, const GrVec3& b,
                   const GrVec3& vb, unsigned limit)
{
    EmptyBox(e);
    // With both past points at the present edges, the first path has no length.
    if (e->firstUpdate) {
        e->firstUpdate = 0;
        e->olderFirst = e->lastFirst = a;
        e->olderSecond = e->lastSecond = b;
    }
    // The tip of the last update moves to the edges now.
    if (e->count > 1)
        --e->count;
    // Here the first edge's travel replaces the time, so period, life time and drift all count in
    // distance.
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        const GrVec3 d = Sub(a, e->lastFirst);
        t = std::sqrt(Dot(d, d));
    }
    if (!(t >= 0 && std::isfinite(t)))
        t = 0;
    const float step = t / e->lifeTime;

    // Age from the oldest; a drop goes once the next newer one has faded.
    for (unsigned i = 0; i < e->count;) {
        // A faded drop stays while its newer neighbour lives, so that the segment between them can
        // fade out. With a step of 0.1, lives of 0.05 and 0.3 keep both, the older at 0, while
        // 0.05 and 0.08 lose the older. Lives rise from oldest to newest, so the one to remove is
        // at the head.
        if (i + 1 < e->count && e->Drop(i + 1).life <= step) {
            DropOldest(e);
            continue;
        }
        GrStreakDrop& drop = e->Drop(i);
        drop.life = std::max(drop.life - step, 0.0f);
        drop.first = Add(drop.first, Scale(drop.firstVelocity, t));
        drop.second = Add(drop.second, Scale(drop.secondVelocity, t));
        Widen(&e->boxMin, &e->boxMax, drop.first);
        Widen(&e->boxMin, &e->boxMax, drop.second);
        ++i;
    }

    e->dropTimer += t;
    if (e->dropTimer > e->lifeTime) {
        // Drops that would already have faded are skipped.
        const float skipped = std::nearbyint((e->dropTimer - e->lifeTime) / e->dropPeriod);
        // Whatever leaves dropTimer is added to stamp, here and below. Their sum, the tip's stamp,
        // therefore does not jump, and neither does the texture. With life 1, period 0.25 and a
        // timer of 1.6, two periods are skipped and 1.1 remains.
        e->dropTimer -= e->dropPeriod * skipped;
        e->stamp += e->dropPeriod * skipped;
    }
    // No more drops than the ring holds (a time of no meaning makes none).
    const float due = std::floor(e->dropTimer / e->dropPeriod);
    const float ringSize = float(e->ring.size());
    if (due > ringSize) {
        e->dropTimer -= e->dropPeriod * (due - ringSize);
        e->stamp += e->dropPeriod * (due - ringSize);
    }
    // The timer ended the last update below one period, so getting here takes a t above 0 and the
    // division by t holds.
    while (e->dropTimer >= e->dropPeriod) {
        e->stamp += e->dropPeriod;
        e->dropTimer -= e->dropPeriod;
        // How far into this update the drop fell due. With t = 0.5, period 0.25 and a timer of
        // 0.625, two drops are made at f = 0.25 and 0.75; for a life time of 1 they start with
        // lives of 0.625 and 0.875.
        const float f = (t - e->dropTimer) / t;
        GrStreakDrop* drop = Append(e);
        drop->first = Smooth(f, e->olderFirst, e->lastFirst, a);
        drop->second = Smooth(f, e->olderSecond, e->lastSecond, b);
        drop->firstVelocity = va;
        drop->secondVelocity = vb;
        drop->life = 1 - e->dropTimer / e->lifeTime;
        drop->stamp = e->stamp;
        // The drop has already drifted for the time since it fell due.
        drop->first = Add(drop->first, Scale(va, e->dropTimer));
        drop->second = Add(drop->second, Scale(vb, e->dropTimer));
        Widen(&e->boxMin, &e->boxMax, drop->first);
        Widen(&e->boxMin, &e->boxMax, drop->second);
    }

    // Must follow the loop, which still reads the old path, and the older points must be saved
    // before the last ones are replaced.
    e->olderFirst = e->lastFirst;
    e->olderSecond = e->lastSecond;
    e->lastFirst = a;
    e->lastSecond = b;

    // The tip joins the trail to the edges between regular drops. The next update takes it off
    // again, unless it is the only drop.
    GrStreakDrop* tip = Append(e);
    *tip = {a, b, va, vb, 1, e->stamp + e->dropTimer};
    Widen(&e->boxMin, &e->boxMax, a);
    Widen(&e->boxMin, &e->boxMax, b);
    // A streak at its drop limit gives up this emitter's oldest drops.
    while (e->count > limit)
        DropOldest(e);
}

} // namespace

CIGrStreak* IGrStreakFromHandle(HGrStreak streak)
{
    CIGrIdObj* object = IGrIdFromHandle(reinterpret_cast<HandleRec*>(streak),
                                        HANDLE_KEY_GR_GEOMETRY, DDI_ID_DYNAMIC);
    auto* ptr = dynamic_cast<CIGrStreak*>(object);
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

HGrStreak GrStreakCreate(unsigned transformIndex)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* streak = new CIGrStreak(transformIndex);
    return HandleCreate<HGrStreak>(streak, "HGrStreak", HANDLE_KEY_GR_GEOMETRY);
}

unsigned GrStreakAddEmitter(HGrStreak handle, float lifeTime, float period, float textureScale,
                            uint32_t flags)
{
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    // Both values are divisors in each update, so neither may be 0.
    ASSERT_MSG(period > 0, "period > 0");
    ASSERT_MSG(lifeTime > 0, "lifeTime > 0");
    GrStreakEmitter& e = streak->m_emitters.emplace_back();
    e.dropPeriod = period;
    e.lifeTime = lifeTime;
    e.flags = flags;
    e.textureScale = textureScale;
    EmptyBox(&e);
    // The ageing rule keeps at most life / period + 3 drops alive.
    const double capacity = std::ceil(double(lifeTime) / period) + 3;
    // Life 1 and period 0.25 give 7 slots. The minimum is taken in double, before the conversion,
    // so a tiny period cannot overflow it.
    e.ring.resize(size_t(std::min(capacity, double(GR_STREAK_MAX_DROPS))));
    return unsigned(streak->m_emitters.size() - 1);
}

void GrStreakSetEmitterColor(HGrStreak handle, unsigned emitter, uint32_t color)
{
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    ASSERT_MSG(emitter < streak->m_emitters.size(), "emitter < m_emitters.Count()");
    streak->m_emitters[emitter].color = color;
}

void GrStreakUpdateEmitter(HGrStreak handle, unsigned emitter, float elapsed,
                           const GrVec3& firstPoint, const GrVec3& firstVelocity,
                           const GrVec3& secondPoint, const GrVec3& secondVelocity)
{
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    ASSERT_MSG(emitter < streak->m_emitters.size(), "emitter < m_emitters.Count()");
    GrStreakEmitter& e = streak->m_emitters[emitter];
    // m_totalSegments is the sum of the emitters' drop counts. Each emitter may keep only what the
    // others leave of GR_STREAK_MAX_DROPS, so the sum stays within it and the subtraction cannot
    // wrap.
    const unsigned others = streak->m_totalSegments - e.count;
    UpdateEmitter(&e, elapsed, firstPoint, firstVelocity, secondPoint, secondVelocity,
                  GR_STREAK_MAX_DROPS - others);
    streak->m_totalSegments = others + e.count;
}

void GrStreakUpdateBounds(HGrStreak handle)
{
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    GrVec3 boxMin = {INFINITY, INFINITY, INFINITY};
    GrVec3 boxMax = {-INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    for (const GrStreakEmitter& e : streak->m_emitters) {
        // An empty emitter's box is inside out, and its infinities would spoil the common one.
        // Boxes date from each emitter's last update, so this belongs after those.
        if (!e.count)
            continue;
        any = true;
        Widen(&boxMin, &boxMax, e.boxMin);
        Widen(&boxMin, &boxMax, e.boxMax);
    }
    const bool finite = std::isfinite(boxMin.x) && std::isfinite(boxMin.y) &&
                        std::isfinite(boxMin.z) && std::isfinite(boxMax.x) &&
                        std::isfinite(boxMax.y) && std::isfinite(boxMax.z);
    if (any && finite)
        IGrDynamicSetBounds(streak, boxMin, boxMax);
    else
        GrBoundsClear(&streak->m_bounds);
}

unsigned CIGrStreak::GetIndexCount() const
{
    unsigned count = 0;
    for (const GrStreakEmitter& e : m_emitters)
        if (e.count)
            count += 6 * (e.count - 1);
    return count;
}

void CIGrStreak::OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                                unsigned indexCount, uint16_t* indices, const GrMatrix*,
                                const GrMatrix*, uint32_t* worldSpace, uint32_t drawFlags)
{
    ASSERT_MSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERT_MSG(vertexFvf == Vertex::Fvf, "vertexFvf == Vertex::Fvf");
    *worldSpace = 0;
    auto* pv = static_cast<Vertex*>(vertices);
    Vertex* const pvTerm = pv + vertexCount;
    for (const GrStreakEmitter& e : m_emitters) {
        const uint32_t alpha = e.color >> 24;
        const float tipStamp = e.stamp + e.dropTimer;
        for (unsigned i = 0; i < e.count; ++i) {
            const GrStreakDrop& drop = e.Drop(i);
            // Fading scales the emitter's own alpha: life 0.5 with alpha 200 gives 100. Without
            // fading the alpha is 255, whatever the colour says.
            const uint32_t a = (e.flags & GR_STREAK_NO_FADE)
                                   ? 255
                                   : uint32_t(std::clamp(drop.life, 0.0f, 1.0f) * float(alpha));
            const uint32_t color = IGrEffectHalveColor((a << 24) | (e.color & 0xFFFFFF), drawFlags);
            // A world texture stays fixed to the drops. Otherwise the tip is at 1 and older drops
            // fall behind: at scale 1, half a life time back is 0.5.
            const float u = (e.flags & GR_STREAK_WORLD_TEXTURE)
                                ? drop.stamp / e.lifeTime * e.textureScale
                                : (drop.stamp - tipStamp) / e.lifeTime * e.textureScale + 1;
            *pv++ = {drop.first.x, drop.first.y, drop.first.z, color, u, 0};
            *pv++ = {drop.second.x, drop.second.y, drop.second.z, color, u, 1};
        }
    }
    ASSERT_MSG(pv == pvTerm, "pv == pvTerm");

    uint16_t* pi = indices;
    uint16_t* const piTerm = indices + indexCount;
    unsigned v = 0;
    for (const GrStreakEmitter& e : m_emitters) {
        if (!e.count)
            continue;
        // v is the older drop's first point, v + 1 its second, and v + 2 and v + 3 the newer
        // drop's. Three drops give two quads over vertices 0 to 5.
        for (unsigned i = 0; i + 1 < e.count; ++i, v += 2) {
            *pi++ = uint16_t(v);
            *pi++ = uint16_t(v + 2);
            *pi++ = uint16_t(v + 3);
            *pi++ = uint16_t(v);
            *pi++ = uint16_t(v + 3);
            *pi++ = uint16_t(v + 1);
        }
        // Steps over the emitter's last drop, so that no quad links two emitters. A lone drop has
        // vertices but no indices.
        v += 2;
    }
    ASSERT_MSG(pi == piTerm, "pi == piTerm");
}
