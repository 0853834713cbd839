// Lightning: sources fire short-lived jagged bolts at enabled targets; each
// bolt is a camera-facing ribbon whose joints are displaced by midpoint
// subdivision, and the whole effect flickers by reshaping every bolt.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/effect/greffectint.h"

using namespace IGrEffect;

namespace {

// Setup functions fill the tables of sources and targets, and GrLightningUpdate drives the rest:
// it ages the bolts, bounds the survivors, flickers them and then fires new ones. Bolts refer to
// their source and target by index, so moving an end also moves the bolts in flight that hang on
// it. Joint arrays pass between living bolts and a free list instead of being allocated anew for
// each bolt. At draw time the two count methods give the buffer sizes that OutputVertices must
// fill exactly, so the three have to change together.
const float LIGHTNING_TWO_PI = 6.28318530718f;
const float LIGHTNING_MIN_PERIOD = 0.01f;
// Vertices of all bolts must fit 16-bit indices.
const unsigned LIGHTNING_MAX_VERTICES = 65536;

unsigned VerticesPerBolt(const GrLightningParams& p)
{
    // One vertex at each tip and two at each of the numSegments joints between them: 8 segments
    // make 18 vertices.
    return 2 * p.numSegments + 2;
}

// A point on the end's shape, facing `toward` for the hemisphere.
GrVec3 PointOnShape(const GrLightningEnd& end, const GrVec3& toward)
{
    switch (end.shape) {
        case GR_LIGHTNING_SHAPE_CIRCLE: {
            // The circle lies in the xy plane. The radius is drawn evenly by length and not by
            // area, so points crowd towards the centre.
            const float angle = float(Rand15()) / 32767.0f * LIGHTNING_TWO_PI;
            const float r = GrRandRangeDraw(end.range);
            return {end.position.x + r * std::cos(angle), end.position.y + r * std::sin(angle),
                    end.position.z};
        }
        case GR_LIGHTNING_SHAPE_HEMISPHERE:
            // Only the sign of the dot product with `toward` matters, so callers pass it without
            // normalising.
            return Add(end.position, GrRandomHemisphereVector(end.range, toward));
        case GR_LIGHTNING_SHAPE_SPHERE:
            return Add(end.position, GrRandomVector(end.range));
        default:
            // Logged when the end was set: the bolt meets its position.
            return end.position;
    }
}

void CheckShape(unsigned shape)
{
    // This only logs. The shape is stored as given, and PointOnShape falls back to the bare
    // position.
    if (shape >= GR_LIGHTNING_SHAPES)
        LogMsg(2, "GrLightning: unknown shape %u; bolts meet its position", shape);
}

// Midpoint displacement of the joints strictly between a and b.
void Subdivide(GrVec2* offsets, unsigned a, unsigned b, float jitter, unsigned numSegments)
{
    // The left half is handled by recursion and the right half by the loop. Both ends must be set
    // beforehand, as each midpoint starts from their average. The amplitude shrinks with the span:
    // with 7 segments the joints run from 0 to 8, so joint 4 moves by up to jitter * 8/7, joints 2
    // and 6 by 4/7 and the odd ones by 2/7.
    while (b - a > 1) {
        const unsigned m = a + (b - a) / 2;
        const float amplitude = jitter * float(b - a) / float(numSegments);
        // y takes the earlier random number; swapping the two lines would change the shapes a
        // given seed yields.
        const float y = float(Rand15());
        const float x = float(Rand15());
        offsets[m] = {(offsets[a].x + offsets[b].x) / 2 + amplitude * (x * 2 / 32767.0f - 1),
                      (offsets[a].y + offsets[b].y) / 2 + amplitude * (y * 2 / 32767.0f - 1)};
        Subdivide(offsets, a, m, jitter, numSegments);
        a = m;
    }
}

void Reshape(const CIGrLightning* lightning, GrLightningBolt* bolt)
{
    // The array holds n + 2 joints. The two outer ones stay at zero so that the bolt meets its
    // start and end.
    const unsigned n = lightning->m_params.numSegments;
    bolt->offsets[0] = {0, 0};
    bolt->offsets[n + 1] = {0, 0};
    Subdivide(bolt->offsets, 0, n + 1, lightning->m_params.jitter, n);
    bolt->phase = float(Rand15()) / 32767.0f;
}

void Fire(CIGrLightning* lightning, unsigned sourceIndex, uint32_t candidates)
{
    // This reference stays good across m_bolts.New() below, because sources live in a different
    // array.
    const GrLightningSource& source = lightning->m_sources[sourceIndex];
    const uint32_t origBits = source.targetMask & candidates;
    if (!origBits)
        return;
    // Bolts beyond what 16-bit indices reach are not fired.
    const unsigned perBolt = VerticesPerBolt(lightning->m_params);
    if ((lightning->m_bolts.Count() + 1) * perBolt > LIGHTNING_MAX_VERTICES)
        return;
    // Picks one enabled target at random by clearing that many of the lowest set bits. With bits
    // 10110 (targets 1, 2 and 4) and a skip of 1, bit 1 goes and target 2 is taken.
    uint32_t bits = origBits;
    for (unsigned skip = Rand15() % MathBitCount(bits); skip; --skip)
        bits &= bits - 1;
    const unsigned index = MathLowBitPos(bits);
    ASSERT_MSG((1u << index) & origBits, "(1 << index) & origBits");
    const GrLightningEnd& target = lightning->m_targets[index];

    // The fields are all filled here or in Reshape, so nothing depends on what New() leaves in the
    // entry.
    GrLightningBolt* bolt = lightning->m_bolts.New();
    bolt->age = 0;
    bolt->source = sourceIndex;
    bolt->target = index;
    // Each end gets the direction to the other's centre, so hemispheres open towards each other.
    bolt->end = PointOnShape(target, Sub(source.position, target.position));
    bolt->lifetime =
        GrRandRangeDraw({lightning->m_params.lifetimeMin,
                         lightning->m_params.lifetimeMax - lightning->m_params.lifetimeMin});
    bolt->start = PointOnShape(source, Sub(target.position, source.position));
    // Arrays from dead bolts fit without a check because numSegments is set once, at creation.
    if (lightning->m_freeOffsets.Count())
        bolt->offsets = lightning->m_freeOffsets.Pop();
    else
        bolt->offsets = new GrVec2[lightning->m_params.numSegments + 2];
    Reshape(lightning, bolt);
}

bool IsFinite(const GrVec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// All ones for 32 and more.
uint32_t LowBits(unsigned count)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. A count of 3 gives 7,
    // and 0 gives 0.
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

} // namespace

CIGrLightning::~CIGrLightning()
{
    // An offsets array belongs either to one living bolt or to the free list, so the two loops
    // free each array once.
    for (unsigned i = 0; i < m_bolts.Count(); ++i)
        delete[] m_bolts[i].offsets;
    for (unsigned i = 0; i < m_freeOffsets.Count(); ++i)
        delete[] m_freeOffsets[i];
}

CIGrLightning* IGrLightningFromHandle(HGrLightning lightning)
{
    CIGrIdObj* object = IGrIdFromHandle(reinterpret_cast<HandleRec*>(lightning),
                                        HANDLE_KEY_GR_GEOMETRY, DDI_ID_DYNAMIC);
    // Streaks use the same handle key and object kind, so only this cast tells a lightning from
    // them.
    auto* ptr = dynamic_cast<CIGrLightning*>(object);
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

HGrLightning GrLightningCreate(unsigned transformIndex, const GrRange& boltLifetime,
                               float flickerRate, unsigned numSegments, float scrollRate,
                               float textureLength, float halfWidth, float jitter,
                               uint32_t phaseFlag)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERT_MSG(boltLifetime.min <= boltLifetime.max, "range.min <= range.max");
    auto* lightning = new CIGrLightning(transformIndex);
    GrLightningParams& p = lightning->m_params;
    p.lifetimeMin = boltLifetime.min;
    p.lifetimeMax = boltLifetime.max;
    p.phaseFlag = phaseFlag;
    p.flickerRate = flickerRate;
    // At least one segment is needed: Subdivide divides by this number, and the triangle layout
    // counts on one pair of joint vertices.
    p.numSegments = std::clamp(numSegments, 1u, GR_LIGHTNING_MAX_SEGMENTS);
    p.scrollRate = scrollRate;
    p.textureLength = textureLength;
    p.halfWidth = halfWidth;
    p.jitter = jitter;
    lightning->m_flickerTimer = flickerRate > 0 ? 1 / flickerRate : 0;
    // The table must never be empty, since OutputVertices takes Count() - 1 as its last index.
    // Until a ramp is set, bolts are plain white.
    lightning->m_colorTable.Push(0xFFFFFFFF);
    return HandleCreate<HGrLightning>(lightning, "HGrLightning", HANDLE_KEY_GR_GEOMETRY);
}

unsigned GrLightningAddSource(HGrLightning handle, unsigned shape, float period,
                              const GrRange& range, const GrVec3& position, uint32_t targetMask)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    CheckShape(shape);
    GrLightningSource* source = lightning->m_sources.New();
    source->position = position;
    source->shape = shape;
    source->range = GrRandRangeMake(range);
    source->period = std::max(period, LIGHTNING_MIN_PERIOD);
    // A random point within the period, so that sources added together with equal periods do not
    // fire in step.
    source->timer = float(Rand15()) / 32767.0f * source->period;
    source->targetMask = targetMask;
    return lightning->m_sources.Count() - 1;
}

void GrLightningSetSource(HGrLightning handle, unsigned index, unsigned shape, float period,
                          const GrRange& range, const GrVec3& position, uint32_t targetMask)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_MSG(index < lightning->m_sources.Count(), "index < m_sources.Count()");
    CheckShape(shape);
    GrLightningSource& source = lightning->m_sources[index];
    // Taken before the position is overwritten. Bolts in flight shift by this difference and keep
    // the point they drew on the shape; a new shape or range shows only in later bolts. The timer
    // runs on unchanged.
    const GrVec3 moved = Sub(position, source.position);
    source.position = position;
    source.shape = shape;
    source.range = GrRandRangeMake(range);
    // The same floor as a new source: a period of 0 would fire without end.
    source.period = std::max(period, LIGHTNING_MIN_PERIOD);
    source.targetMask = targetMask;
    for (unsigned i = 0; i < lightning->m_bolts.Count(); ++i) {
        GrLightningBolt& bolt = lightning->m_bolts[i];
        if (bolt.source == index)
            bolt.start = Add(bolt.start, moved);
    }
}

unsigned GrLightningAddTarget(HGrLightning handle, unsigned shape, const GrRange& range,
                              const GrVec3& position)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    // Targets are chosen through a 32-bit mask, so an index has to stay below 32, also for the
    // shift below.
    ASSERT_MSG(lightning->m_targets.Count() < GR_LIGHTNING_MAX_TARGETS, "m_targets.Count() < 32");
    CheckShape(shape);
    lightning->m_targets.Push({position, shape, GrRandRangeMake(range)});
    const unsigned index = lightning->m_targets.Count() - 1;
    lightning->m_targetBits |= 1u << index;
    return index;
}

void GrLightningSetTarget(HGrLightning handle, unsigned index, unsigned shape, const GrRange& range,
                          const GrVec3& position)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_MSG(index < lightning->m_targets.Count(), "index < m_targets.Count()");
    CheckShape(shape);
    GrLightningEnd& target = lightning->m_targets[index];
    // As with sources, the difference must be read before the target is replaced.
    const GrVec3 moved = Sub(position, target.position);
    target = {position, shape, GrRandRangeMake(range)};
    for (unsigned i = 0; i < lightning->m_bolts.Count(); ++i) {
        GrLightningBolt& bolt = lightning->m_bolts[i];
        if (bolt.target == index)
            bolt.end = Add(bolt.end, moved);
    }
}

void GrLightningSetColorRamp(HGrLightning handle, unsigned rampKeyCount, const float* rampTime,
                             const uint32_t* rampColor)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_MSG(rampKeyCount, "rampKeyCount");
    ASSERT_MSG(rampTime, "rampTime");
    ASSERT_MSG(rampColor, "rampColor");
    const float longest = lightning->m_params.lifetimeMax;
    // The rate below divides by the longest lifetime, so without a positive one the ramp shrinks
    // to its first colour. The negated test also catches a value that is not a number.
    if (rampKeyCount < 2 || !(longest > 0)) {
        lightning->m_colorTable.SetCount(1);
        lightning->m_colorTable[0] = rampColor[0];
        lightning->m_colorRate = 0;
        return;
    }
    // About 60 entries a second, 16 at most, the last one standing for the longest lifetime. A
    // lifetime of 0.25 gives 16 entries at a rate of 60; one of 2 seconds also gives 16, at 7.5.
    const unsigned count = unsigned(std::min(std::floor(60 * std::min(longest, 1.0f)) + 1, 16.0f));
    lightning->m_colorRate = float(count - 1) / longest;
    lightning->m_colorTable.SetCount(count);
    IGrRampBakeColors(rampKeyCount, rampTime, rampColor, count, lightning->m_colorRate,
                      lightning->m_colorTable.Ptr());
}

bool GrLightningUpdate(HGrLightning handle, float elapsed, uint32_t sourceMask, uint32_t targetMask)
{
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    const float t = std::min(elapsed, 1.0f);
    // Bits for sources and targets that do not exist are cleared here; Fire relies on this when it
    // indexes m_targets.
    const uint32_t sources = sourceMask & LowBits(lightning->m_sources.Count());
    const uint32_t candidates = targetMask & LowBits(lightning->m_targets.Count());

    // Age the bolts; the last one moves into a dead one's place.
    TArray<GrLightningBolt>& bolts = lightning->m_bolts;
    // An inside-out box, so that the first point widened in becomes both corners.
    GrVec3 boxMin = {INFINITY, INFINITY, INFINITY};
    GrVec3 boxMax = {-INFINITY, -INFINITY, -INFINITY};
    bool usable = true;
    for (unsigned i = 0; i < bolts.Count();) {
        GrLightningBolt& bolt = bolts[i];
        bolt.age += t;
        // Written as a negation so that an age that is not a number also ends the bolt. One whose
        // age equals its lifetime still lives.
        if (!(bolt.age <= bolt.lifetime)) {
            // The array must be handed back before the entry is overwritten, or its pointer would
            // be lost. The index then stays put, so the bolt moved in is aged as well.
            lightning->m_freeOffsets.Push(bolt.offsets);
            bolt = bolts[bolts.Count() - 1];
            bolts.Truncate(bolts.Count() - 1);
            continue;
        }
        // Ends out of this world (from bad placements) leave no bounds.
        usable = usable && IsFinite(bolt.start) && IsFinite(bolt.end);
        Widen(&boxMin, &boxMax, bolt.start);
        Widen(&boxMin, &boxMax, bolt.end);
        ++i;
    }
    if (bolts.Count()) {
        if (usable)
            IGrDynamicSetBounds(lightning, boxMin, boxMax);
        else
            GrBoundsClear(&lightning->m_bounds);
    }

    lightning->m_flickerTimer -= t;
    if (lightning->m_flickerTimer <= 0 && lightning->m_params.flickerRate > 0) {
        // One offset shared by all bolts shifts their texture by up to one repeat either way.
        lightning->m_flickerOffset = float(Rand15()) * 2 / 32767.0f - 1;
        // The timer restarts in full instead of carrying the excess, so an update flickers at most
        // once: at rate 10, a step of 0.35 still gives one reshape.
        lightning->m_flickerTimer = 1 / lightning->m_params.flickerRate;
        for (unsigned i = 0; i < bolts.Count(); ++i)
            Reshape(lightning, &bolts[i]);
    }

    // Firing comes after ageing and flicker, so a new bolt is first drawn at age 0. Sources run
    // from last to first, which fixes the order of their random draws.
    for (unsigned i = lightning->m_sources.Count(); i-- > 0;) {
        // The masks hold 32 bits, so later sources do not fire; testing the index first also keeps
        // the shift defined.
        if (i >= 32 || !((sources >> i) & 1))
            continue;
        // Periods are at least 0.01 and t at most 1: a hundred bolts at most.
        // (Counted in double: a timer that reaches the period exactly does
        // not fire, and float rounding must not make it.)
        GrLightningSource& source = lightning->m_sources[i];
        // With a period of 0.25, a timer of 0.2 and a step of 0.35, the sum 0.55 fires twice and
        // leaves 0.05. The time is used up even when Fire finds no target, so bolts do not pile up
        // for later.
        double timer = double(source.timer) + t;
        while (timer > source.period) {
            timer -= source.period;
            Fire(lightning, i, candidates);
        }
        source.timer = float(timer);
    }
    return bolts.Count() != 0;
}

unsigned CIGrLightning::GetVertexCount() const
{
    return m_bolts.Count() * VerticesPerBolt(m_params);
}

unsigned CIGrLightning::GetIndexCount() const
{
    // Two triangles per segment count: the two tips take one each and every gap between
    // neighbouring joints takes two.
    return m_bolts.Count() * 6 * m_params.numSegments;
}

void CIGrLightning::OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                                   unsigned indexCount, uint16_t* indices,
                                   const GrMatrix* worldMatrices, const GrMatrix* stateMatrices,
                                   uint32_t* worldSpace, uint32_t drawFlags)
{
    const unsigned n = m_params.numSegments;
    ASSERT_MSG(vertexFvf == Vertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERT_MSG(vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2),
               "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERT_MSG(indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6),
               "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *worldSpace = 0;

    // The camera in the lightning's own space.
    GrMatrix inverse = stateMatrices[0];
    // The fourth column of the inverse is where the camera's origin lies in the world. The inverse
    // world matrix then brings it into the space of the bolt ends.
    GrMatrixInvert(&inverse);
    GrVec3 eye = {inverse.m[0][3], inverse.m[1][3], inverse.m[2][3]};
    inverse = worldMatrices[0];
    GrMatrixInvert(&inverse);
    eye = GrMatrixTransformPoint(inverse, eye);

    auto* pv = static_cast<Vertex*>(vertices);
    uint16_t* pi = indices;
    const float halfWidth = m_params.halfWidth;
    for (unsigned i = 0; i < m_bolts.Count(); ++i) {
        const GrLightningBolt& bolt = m_bolts[i];
        const GrVec3 a = bolt.start;
        const GrVec3 span = Sub(bolt.end, a);
        const float length = std::sqrt(Dot(span, span));
        // A bolt of no length points anywhere: it draws as nothing.
        const GrVec3 d = length > 0 ? Scale(span, 1 / length) : GrVec3{0, 0, 1};
        // Perpendicular both to the bolt and to the line from the eye to its start, which turns
        // the ribbon's flat side to the camera. If the eye lies on the bolt's own line this is
        // zero, and the ribbon gets no width instead of a division by zero.
        GrVec3 side = Cross(Sub(eye, a), d);
        const float sideSq = Dot(side, side);
        side = sideSq > 0 ? Scale(side, MathFastRsqrt(sideSq)) : GrVec3{0, 0, 0};
        // p1 and p2 are perpendicular to the bolt and to each other. Their length is that of d in
        // the xy plane: 1 for a level bolt, 0 for one along z.
        const GrVec3 p1 = {d.y, -d.x, 0};
        const GrVec3 p2 = Cross(d, p1);

        // The remainder keeps the coordinate small without a visible jump, since it differs from
        // the plain product by whole repeats. Age 0.75 at rate 2 gives -0.5 in place of -1.5.
        float u = m_params.scrollRate != 0
                      ? std::fmod(-bolt.age, 1 / m_params.scrollRate) * m_params.scrollRate
                      : 0;
        u += m_flickerOffset;
        if (m_params.phaseFlag & GR_LIGHTNING_PHASE)
            u += bolt.phase;
        // The texture repeats length / textureLength times along the bolt: with length 6,
        // textureLength 2 and 5 segments, each of the 6 steps adds 0.5.
        const float du =
            m_params.textureLength != 0 ? length / float(n + 1) / m_params.textureLength : 0;
        const unsigned last = m_colorTable.Count() - 1;
        const uint32_t color = IGrEffectHalveColor(
            m_colorTable[std::min(IGrEffectRoundIndex(bolt.age * m_colorRate, last), last)],
            drawFlags);

        *pv++ = {a.x, a.y, a.z, color, u, 0.5f};
        for (unsigned k = 1; k <= n; ++k) {
            const float f = float(k) / float(n + 1);
            const GrVec2& o = bolt.offsets[k];
            // Offsets are in bolt lengths, so a long bolt is jagged in proportion: 0.1 on a level
            // bolt of length 10 moves the joint by 1.
            const GrVec3 c = Add(Add(a, Scale(d, f * length)),
                                 Scale(Add(Scale(p2, o.x), Scale(p1, o.y)), length));
            const GrVec3 top = Add(c, Scale(side, halfWidth));
            const GrVec3 bottom = Sub(c, Scale(side, halfWidth));
            const float tu = u + float(k) * du;
            *pv++ = {top.x, top.y, top.z, color, tu, 0};
            *pv++ = {bottom.x, bottom.y, bottom.z, color, tu, 1};
        }
        *pv++ = {bolt.end.x, bolt.end.y, bolt.end.z, color, u + float(n + 1) * du, 0.5f};

        // The start tip is vertex b, joint k has b + 2k - 1 and b + 2k, and the end tip is b + 2n
        // + 1. For n = 2 and b = 0 the triangles are (0,2,1), (1,2,3), (2,4,3) and (3,4,5), the 12
        // indices GetIndexCount promises.
        const unsigned b = i * (2 * n + 2);
        auto tri = [&pi](unsigned x, unsigned y, unsigned z) {
            *pi++ = uint16_t(x);
            *pi++ = uint16_t(y);
            *pi++ = uint16_t(z);
        };
        tri(b, b + 2, b + 1);
        for (unsigned k = 0; k + 1 < n; ++k) {
            tri(b + 2 * k + 1, b + 2 * k + 2, b + 2 * k + 3);
            tri(b + 2 * k + 2, b + 2 * k + 4, b + 2 * k + 3);
        }
        tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
    }
    ASSERT_MSG(pv == (Vertex*)vertices + vertexCount, "pv == (Vertex *)vertices + vertexCount");
    ASSERT_MSG(pi == indices + indexCount, "pi == indices + indexCount");
}
