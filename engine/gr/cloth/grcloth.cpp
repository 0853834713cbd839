// Cloth: Verlet simulation of a mesh hung on a model, its levels of detail,
// colliders and soft lock, and its output as dynamic geometry.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/cloth/clothint.h"
#include "engine/gr/cloth/clothwriter.h"
#include "engine/gr/grmodelint.h"

namespace {

// Simulates cloth in world space and writes it out as triangles. GrClothCreate checks and copies
// the mesh; constraints, colliders, a reduced level and soft-lock weights are added afterwards.
// GrClothUpdate fetches the model's matrices for IGrClothStep, which counts time down, integrates
// the points, then repeats Relax, Collide and the pinning of locked vertices before it refreshes
// bounds and normals. OutputVertices blends the last two states and carries them into the drawing
// matrices. Locked vertices come first in a level, and GrClothSetLod hands the simulated points
// from one level to the other.
const float CLOTH_STEP_SQUARED = 0.0011111113f;
const float CLOTH_JUMP_SQUARED = 1600.0f; // a move of more than 40 units in one step
// Serves both as a threshold for "no length" or "no time" and as a small addend or substitute that
// keeps divisors above zero.
const float CLOTH_TINY = 1e-8f;

// While this is 0 the counts are reported as zero and updates return early, so a cloth keeps its
// last state until it is switched on again.
uint32_t s_clothOn = 1;
// Output scratch shared by every cloth: grown to the largest count, never shrunk.
TArray<GrVec3> s_scratchPositions;
TArray<GrVec3> s_scratchNormals;

GrVec3 ClothAdd(const GrVec3& a, const GrVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

GrVec3 ClothSub(const GrVec3& a, const GrVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

GrVec3 ClothScale(const GrVec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float ClothDot(const GrVec3& a, const GrVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

GrVec3 ClothCross(const GrVec3& a, const GrVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GrVec3 ClothLerp(const GrVec3& a, const GrVec3& b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

GrVec3 ClothTranslation(const GrMatrix& m)
{
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

GrVec3 ClothTransformVector(const GrMatrix& m, const GrVec3& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

// Copies the bytes because reading a float through an integer pointer would break the language's
// aliasing rules.
float Bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

uint32_t BitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Scales both levels, not just the active one, so that m_scale holds for either after a switch of
// level.
void ScaleRestLengths(CIGrCloth* c, float factor)
{
    for (ClothPositionSet& set : c->m_cps)
        for (unsigned i = 0; i < set.constraints.Count(); ++i)
            set.constraints[i].rest *= factor;
}

// Ascending by first index, ties by second: an iterative quicksort with the
// middle element as pivot.
bool Less(const ClothConstraint& a, const ClothConstraint& b)
{
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

// Each range is pushed low bound first and so popped high bound first. Relax works through the
// list in order and every correction sees the earlier ones, so the order set here affects the
// simulated shape.
void SortConstraints(TArray<ClothConstraint>* list)
{
    if (list->Count() < 2)
        return;
    ClothConstraint* c = list->Ptr();
    TArray<int> stack;
    stack.Push(0);
    stack.Push(int(list->Count()) - 1);
    while (stack.Count()) {
        const int hi = stack.Pop();
        const int lo = stack.Pop();
        if (lo >= hi)
            continue;
        // A copy, since the swaps below may move the pivot element to another place.
        const ClothConstraint pivot = c[lo + (hi - lo) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            // Neither scan needs a bounds test: the pivot, or an element already swapped, stops it
            // inside the range.
            while (Less(c[i], pivot))
                ++i;
            while (Less(pivot, c[j]))
                --j;
            if (i <= j) {
                std::swap(c[i], c[j]);
                ++i;
                --j;
            }
        }
        // Here j is below i, so the ranges lo..j and i..hi do not overlap, and anything between
        // them equals the pivot. Ranges of one element or none are discarded when popped.
        stack.Push(lo);
        stack.Push(j);
        stack.Push(i);
        stack.Push(hi);
    }
}

// Level set-up: v vertices from the given points, the indices (with the
// back side appended when double-sided).
void SetUpLevel(CIGrCloth* c, unsigned level, unsigned v, const GrVec3* points, unsigned indexCount,
                const uint16_t* indices)
{
    // Reads m_doubleSided and m_numLockedVerts, so both must be set before a level is built.
    ClothPositionSet& set = c->m_cps[level];
    c->m_vertexCount[level] = v;
    set.current.SetCount(v);
    set.previous.SetCount(v);
    TArray<uint16_t>& ib = c->m_ib[level];
    ib.Assign(indices, indexCount);
    if (c->m_doubleSided) {
        // Back triangles use the second block of v vertices in reversed order, which turns their
        // winding: with v = 4, triangle 0, 1, 2 adds 6, 5, 4. The front indices stay the first
        // half of the list, as ComputeNormals expects.
        for (unsigned t = 0; t + 2 < indexCount; t += 3) {
            ib.Push(uint16_t(indices[t + 2] + v));
            ib.Push(uint16_t(indices[t + 1] + v));
            ib.Push(uint16_t(indices[t] + v));
        }
    }
    memcpy(set.current.Ptr(), points, size_t(v) * sizeof(GrVec3));
    set.lockedRest.Assign(points, c->m_numLockedVerts);
    set.lockedWorld.SetCount(c->m_numLockedVerts);
    // Equal previous and current points mean zero velocity at the start.
    memcpy(set.previous.Ptr(), set.current.Ptr(), size_t(v) * sizeof(GrVec3));
}

// Accepts an empty list even with a null pointer, but only whole triangles: 7 indices fail, and so
// does index 4 in a mesh of 4 vertices.
bool IndicesValid(unsigned indexCount, const uint16_t* indices, unsigned vertexCount)
{
    if (indexCount % 3 || (indexCount && !indices))
        return false;
    for (unsigned i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// Moves the two ends of each constraint towards its rest length, half the correction each.
// Corrections apply at once, so later constraints work on points already moved. Locked vertices
// are moved too; the caller puts them back after each pass.
void Relax(ClothPositionSet& set)
{
    GrVec3* p = set.current.Ptr();
    for (unsigned n = 0; n < set.constraints.Count(); ++n) {
        const ClothConstraint& k = set.constraints[n];
        const GrVec3 d = ClothSub(p[k.second], p[k.first]);
        const float l = k.rest;
        // Estimates the distance without a square root, by one Newton step from the rest length l:
        // (l * l + d * d) / (2 * l). With l = 2 and a true distance of 3, f is 13 and the estimate
        // 3.25. Since l is above zero, f is too, even when the two points coincide.
        const float f = l * l + ClothDot(d, d);
        const float length = f * MathFastRecip(2.0f * l);
        // Approximately one over the distance, capped at 1 so that very short constraints are
        // corrected more gently. In the example s is 4 / 13, push about 0.19, and the distance
        // drops from 3 to about 1.85. A pair that is too close gets a negative push and moves
        // apart.
        const float s = std::min(MathFastRecip(f) * 2.0f * l, 1.0f);
        const float push = 0.5f * s * (length - l);
        p[k.first] = ClothAdd(p[k.first], ClothScale(d, push));
        p[k.second] = ClothSub(p[k.second], ClothScale(d, push));
    }
}

// Pushes unlocked vertices out of each collider in turn, so a later collider sees the positions an
// earlier one left. Collider transforms index the matrices directly; IGrClothStep has compared the
// largest index with the matrix count beforehand.
void Collide(CIGrCloth* c, ClothPositionSet& set, const GrMatrix* matrices)
{
    const unsigned count = set.Count();
    GrVec3* p = set.current.Ptr();
    for (unsigned n = 0; n < c->m_colliders.Count(); ++n) {
        const ClothCollider& col = c->m_colliders[n];
        const GrMatrix& m = matrices[col.transform];
        const GrVec3 a = GrMatrixTransformPoint(m, col.point);
        GrVec3 v = ClothTransformVector(m, col.vector);
        if (col.type != GR_CLOTH_COLLIDER_SPHERE) {
            const float v2 = ClothDot(v, v);
            // Written as a negated comparison so that a NaN length is skipped as well.
            if (!(v2 > CLOTH_TINY))
                continue; // a collapsed transform leaves no direction
            v = ClothScale(v, MathFastRsqrt(v2));
        }
        // Under uneven scaling the radius follows the largest scale, so the collider stays round.
        const float r = col.radius * GrMatrixGetMaxScale(m);
        const float r2 = r * r;
        for (unsigned i = c->m_numLockedVerts; i < count; ++i) {
            switch (col.type) {
                case GR_CLOTH_COLLIDER_CYLINDER: {
                    const GrVec3 q0 = ClothSub(p[i], a);
                    const float s = ClothDot(q0, v);
                    // Points behind the start point are left alone, while the far end has no
                    // limit: the length of the vector given does not bound the cylinder. The break
                    // leaves the switch, and the loop goes on with the next vertex.
                    if (s < 0.0f)
                        break;
                    const GrVec3 q = ClothSub(q0, ClothScale(v, s));
                    const float d2 = ClothDot(q, q);
                    if (d2 < r2) {
                        // The divisor estimates the distance from the axis by a Newton step from
                        // r, again without a square root. It comes out at or above the true
                        // distance, so a deep point moves only part of the way: with r = 2 and a
                        // distance of 1 the divisor is 1.25, k is 1.6, and the point ends 1.6 from
                        // the axis. Further iterations bring it closer to the surface. A zero
                        // radius never gets here, as d2 cannot be below 0.
                        const float k = r / ((d2 + r2) / (2.0f * r) + CLOTH_TINY);
                        p[i] = ClothAdd(ClothAdd(a, ClothScale(v, s)), ClothScale(q, k));
                    }
                    break;
                }
                case GR_CLOTH_COLLIDER_PLANE: {
                    const float dp = ClothDot(v, p[i]), da = ClothDot(v, a);
                    // Moves a point behind the plane straight onto it along v: with v pointing up,
                    // a at height 5 and the point at 3, it rises by 2. The radius plays no part
                    // here.
                    if (dp < da)
                        p[i] = ClothAdd(p[i], ClothScale(v, da - dp));
                    break;
                }
                default: { // sphere (types are checked when added)
                    const GrVec3 q = ClothSub(p[i], a);
                    const float d2 = ClothDot(q, q);
                    if (d2 < r2) {
                        // Same estimate as for the cylinder, measured from the centre. A point
                        // exactly at the centre has a zero q and stays there.
                        const float k = r / ((d2 + r2) / (2.0f * r) + CLOTH_TINY);
                        p[i] = ClothAdd(a, ClothScale(q, k));
                    }
                    break;
                }
            }
        }
    }
}

// Sums face normals into the vertices of the active level. The swap first turns the last result
// into the previous one, which OutputVertices blends from, and its storage is then cleared and
// refilled.
void ComputeNormals(CIGrCloth* c)
{
    ASSERT_MSG(c->m_normals.Count() == c->m_normalsPrev.Count(), "a.Count() == b.Count()");
    c->m_normals.Swap(c->m_normalsPrev);
    GrVec3* n = c->m_normals.Ptr();
    memset(n, 0, c->m_normals.Bytes());
    const ClothPositionSet& set = c->m_cps[c->m_lodLevel];
    const GrVec3* p = set.current.Ptr();
    const TArray<uint16_t>& ib = c->m_ib[c->m_lodLevel];
    // Only the front half of a double-sided list is read: back indices start at the vertex count
    // and would run past the arrays, and the back writer negates the front normals anyway.
    const unsigned indices = c->m_doubleSided ? ib.Count() / 2 : ib.Count();
    for (unsigned t = 0; t + 2 < indices; t += 3) {
        const uint16_t i0 = ib[t], i1 = ib[t + 1], i2 = ib[t + 2];
        // The cross product is left unnormalized, so its length is twice the triangle's area and
        // larger triangles weigh more in the sum.
        const GrVec3 f = ClothCross(ClothSub(p[i1], p[i0]), ClothSub(p[i2], p[i0]));
        n[i0] = ClothAdd(n[i0], f);
        n[i1] = ClothAdd(n[i1], f);
        n[i2] = ClothAdd(n[i2], f);
    }
    if (c->m_flags & GR_CLOTH_NORMALIZE) {
        for (unsigned i = 0; i < c->m_normals.Count(); ++i) {
            const float m = ClothDot(n[i], n[i]);
            // Fast inverse square root: an integer guess from the float's bits, then one
            // correction. For a squared length of 4 the guess is 0.5, the correction factor 1.47 -
            // 0.47 = 1, and y is 0.5. A squared length of zero gives a large but finite y, so a
            // zero normal stays zero.
            const float y0 = Bits((0xBE800000u - BitsOf(m)) >> 1);
            const float y = y0 * (1.47f - 0.47f * m * y0 * y0);
            n[i] = ClothScale(n[i], y);
        }
    }
}

// Takes the world-space box of the active points and converts it to a box in the space of m_newer,
// so m_newer must already hold this step's matrix.
void SetBounds(CIGrCloth* c)
{
    const ClothPositionSet& set = c->m_cps[c->m_lodLevel];
    // Without points the bounds stay as they were.
    if (!set.Count())
        return;
    GrVec3 lo = set.current[0], hi = lo;
    for (unsigned i = 1; i < set.Count(); ++i) {
        const GrVec3& p = set.current[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // One infinite or NaN corner value makes the whole sum non-finite, so a single test covers all
    // six; the bounds are then cleared rather than filled with unusable numbers.
    if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
        GrBoundsClear(&c->m_bounds);
        return;
    }
    // The box in the model's space holds all eight corners mapped back.
    GrVec3 mlo = {}, mhi = {};
    // The low three bits of k choose the corner: k = 5 takes hi.x, lo.y and hi.z. The first corner
    // starts the box, the other seven widen it.
    for (unsigned k = 0; k < 8; ++k) {
        const GrVec3 q = GrMatrixInvTransformPoint(c->m_newer, (k & 1) ? hi.x : lo.x,
                                                   (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
        if (!k) {
            mlo = mhi = q;
            continue;
        }
        mlo = {std::min(mlo.x, q.x), std::min(mlo.y, q.y), std::min(mlo.z, q.z)};
        mhi = {std::max(mhi.x, q.x), std::max(mhi.y, q.y), std::max(mhi.z, q.z)};
    }
    IGrDynamicSetBounds(c, mlo, mhi);
}

// The largest transform index the cloth reads.
uint32_t MaxTransformIndex(const CIGrCloth* c)
{
    uint32_t top = 0;
    for (unsigned i = 0; i < c->m_vertGroups.Count(); ++i)
        top = std::max(top, c->m_vertGroups[i]);
    for (unsigned i = 0; i < c->m_colliders.Count(); ++i)
        top = std::max(top, c->m_colliders[i].transform);
    return top;
}

// The flag belongs to the call site, so each message is logged once for the whole program, not
// once for each cloth.
void ReportOnce(bool* reported, const char* what)
{
    if (!*reported) {
        *reported = true;
        LOG_AT(2, "Cloth: %s", what);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Dynamic geometry

unsigned CIGrCloth::GetIndexCount() const
{
    // The list already contains the back side's triangles, so it needs no doubling, unlike the
    // vertex count.
    return s_clothOn ? m_ib[m_lodLevel].Count() : 0;
}

unsigned CIGrCloth::GetVertexCount() const
{
    if (!s_clothOn)
        return 0;
    return m_vertexCount[m_lodLevel] * (m_doubleSided ? 2 : 1);
}

void CIGrCloth::OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                               unsigned indexCount, uint16_t* indices,
                               const GrMatrix* worldMatrices, const GrMatrix*, uint32_t* worldSpace,
                               uint32_t)
{
    *worldSpace = 1;
    if (!s_clothOn || !vertexCount)
        return;
    // One side's vertices, whereas vertexCount covers both sides of a double-sided cloth.
    const unsigned verts = m_vertexCount[m_lodLevel];
    ASSERT_MSG(vertexFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERT_MSG(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    ASSERT_MSG(vertexCount == GetVertexCount(), "vertexCount == GetVertexCount()");
    ASSERT_MSG(verts <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERT_MSG(verts == m_normals.Count() && verts == m_normalsPrev.Count(),
               "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    ASSERT_MSG(m_vertGroups.Count() >= m_numLockedVerts,
               "m_vertGroups.Count() >= m_numLockedVerts");

    // Turns the countdown into a blend factor: a full step left gives 0, the older state; a
    // quarter of a step left gives 0.75; nothing left gives 1, the newest state.
    const float t = 1.0f - m_accumulator / CLOTH_STEP;
    GrMatrix frame;
    // The driving matrix is blended by the same t as the points, so that both describe the same
    // moment between two steps.
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 4; ++k)
            frame.m[r][k] = m_older.m[r][k] + t * (m_newer.m[r][k] - m_older.m[r][k]);
    frame.flags = m_older.flags | m_newer.flags;
    GrMatrixInvert(&frame);
    // Removes the blended past motion of the driving transform and applies the matrix used for
    // drawing, so the cloth keeps up with the model between steps.
    GrMatrix x;
    GrMatrixMultiply(&x, worldMatrices[0], frame);

    // Only the positions' count is tested, so the two arrays must grow together.
    if (s_scratchPositions.Count() < verts) {
        s_scratchPositions.SetCount(verts);
        s_scratchNormals.SetCount(verts);
    }
    GrVec3* pos = s_scratchPositions.Ptr();
    GrVec3* nrm = s_scratchNormals.Ptr();
    const ClothPositionSet& set = m_cps[m_lodLevel];
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (soft) {
        ASSERT_MSG(m_vertGroups.Count() >= verts, "m_vertGroups.Count() >= verts");
        ASSERT_MSG(m_softLock.Count() == m_cps[0].Count() - m_numLockedVerts,
                   "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
    }
    for (unsigned i = 0; i < verts; ++i) {
        // Locked vertices skip the simulated state and are placed from their rest points with the
        // drawing matrices, so they stay attached to the model with no lag.
        if (i < m_numLockedVerts) {
            pos[i] = GrMatrixTransformPoint(worldMatrices[m_vertGroups[i]], m_restPositions[i]);
            continue;
        }
        const GrVec3 s = GrMatrixTransformPoint(x, ClothLerp(set.previous[i], set.current[i], t));
        if (soft) {
            const GrVec3 k =
                GrMatrixTransformPoint(worldMatrices[m_vertGroups[i]], m_restPositions[i]);
            // A weight of 0 keeps the simulated point and 1 gives the one attached to the model;
            // 0.25 moves a quarter of the way towards the latter.
            pos[i] = ClothAdd(s, ClothScale(ClothSub(k, s), m_softLock[i - m_numLockedVerts]));
        } else {
            pos[i] = s;
        }
    }
    // Only the full level blends its normals between steps; the reduced one uses the latest as
    // they are.
    for (unsigned i = 0; i < verts; ++i) {
        const GrVec3 n =
            m_lodLevel == 0 ? ClothLerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i];
        nrm[i] = ClothTransformVector(x, n);
    }

    const CClothVertexWriter* front = ClothVertexWriterFind(m_texSets, 0);
    ASSERT_MSG(front, "output");
    // Returns the end of the front block, where the back side begins. That puts back vertex i at
    // verts + i, the offset built into the back indices.
    float* out = front->Write(static_cast<float*>(vertices), pos, nrm, m_texCoords.Ptr(), verts);
    if (m_doubleSided) {
        const CClothVertexWriter* back = ClothVertexWriterFind(m_texSets, 1);
        ASSERT_MSG(back, "output");
        back->Write(out, pos, nrm, m_texCoords.Ptr(), verts);
    }
    if (indexCount)
        memcpy(indices, m_ib[m_lodLevel].Ptr(), size_t(indexCount) * sizeof(uint16_t));
}

// ---------------------------------------------------------------------------
// Simulation

void IGrClothStep(CIGrCloth* c, float elapsed, unsigned iterations, const GrMatrix* matrices,
                  unsigned matrixCount, uint32_t modelTag, const GrVec3& acceleration, float weight)
{
    if (!s_clothOn)
        return;
    // A pending reset runs even with no time elapsed, so a new cloth can be placed before time
    // moves.
    if (elapsed < CLOTH_TINY && !c->m_resetPending)
        return;
    // At most one step runs in a call. With 0.01 s left and 0.02 s elapsed the count goes to
    // -0.01, a step runs, and about 0.023 s remain.
    c->m_accumulator -= elapsed;
    if (c->m_accumulator > 0.0f)
        return;
    c->m_accumulator += CLOTH_STEP;
    // After an update longer than a whole step the excess time is dropped instead of being caught
    // up, and the next update steps at once.
    if (c->m_accumulator < 0.0f)
        c->m_accumulator = 0.0f;

    // The weight divides the drag term below, so zero is replaced by a tiny value.
    if (weight == 0.0f)
        weight = CLOTH_TINY;
    c->m_modelTag = modelTag;
    // Everything after this uses stored transform indices without a check of its own. Returning
    // here leaves a pending reset pending, so the cloth is still placed once a model with enough
    // transforms arrives.
    if (!matrixCount || MaxTransformIndex(c) >= matrixCount) {
        static bool s_reported;
        ReportOnce(&s_reported, "the model has fewer transforms than the cloth uses");
        return;
    }
    // The first entry of m_vertGroups always exists, even without locked vertices, and its
    // transform drives the whole cloth.
    const GrMatrix& f = matrices[c->m_vertGroups[0]];
    ClothPositionSet& set = c->m_cps[c->m_lodLevel];
    const unsigned count = set.Count();
    bool jump = false;

    if (c->m_resetPending) {
        // Setting both matrices to f makes the movement test below see no distance.
        c->m_newer = c->m_older = f;
        c->m_scale = GrMatrixGetMaxScale(f);
        if (c->m_scale != 1.0f)
            ScaleRestLengths(c, c->m_scale);
        // Moves the points from rest into world space. Only the active level needs it, because
        // GrClothSetLod fills the other one from these points when it switches.
        for (unsigned i = 0; i < count; ++i)
            set.current[i] = GrMatrixTransformPoint(f, set.current[i]);
        memcpy(set.previous.Ptr(), set.current.Ptr(), set.current.Bytes());
        c->m_resetPending = 0;
        jump = true;
    }

    const GrVec3 d = ClothSub(ClothTranslation(f), ClothTranslation(c->m_newer));
    // Compares squares to save the root: a move of 50 units gives 2500 and counts as a jump. The
    // points are then shifted along with the model, as simulating such a distance would stretch
    // the cloth violently.
    if (ClothDot(d, d) > CLOTH_JUMP_SQUARED) {
        for (unsigned i = 0; i < count; ++i)
            set.current[i] = ClothAdd(set.current[i], d);
        memcpy(set.previous.Ptr(), set.current.Ptr(), set.current.Bytes());
        jump = true;
    }

    // After a jump both matrices are equal, so the output does not sweep between the old place and
    // the new one.
    c->m_older = jump ? f : c->m_newer;
    c->m_newer = f;
    const float scale = GrMatrixGetMaxScale(f);
    // Rest lengths already carry the old scale, so only the ratio is applied: going from scale 2
    // to 3 multiplies them by 1.5.
    if (std::fabs(scale - c->m_scale) > CLOTH_TINY) {
        ScaleRestLengths(c, scale / c->m_scale);
        c->m_scale = scale;
    }

    GrVec3 a = acceleration;
    const GrVec3 m = ClothSub(ClothTranslation(c->m_newer), ClothTranslation(c->m_older));
    const float len = MathFastSqrt(ClothDot(m, m));
    // Adds a drag against the model's movement, equal to -m / CLOTH_STEP / weight: a move of 1
    // unit in a step with weight 2 adds 15 in the opposite direction. A heavier cloth trails less.
    // The length test keeps 1 / len finite.
    if (len > CLOTH_TINY && !jump)
        a = ClothAdd(a, ClothScale(m, -(1.0f / len) * (len / CLOTH_STEP) / weight));

    // Verlet: the new points replace the previous ones, then the blocks swap.
    GrVec3* cur = set.current.Ptr();
    GrVec3* prev = set.previous.Ptr();
    // Acceleration times the step squared, the displacement Verlet adds in one step.
    const GrVec3 push = ClothScale(a, CLOTH_STEP_SQUARED);
    // Velocity is implied by the last two positions: a coordinate that went from 1 to 3 continues
    // to 2 * 3 - 1 = 5, plus push. The result overwrites prev, whose old value is not needed
    // again, and the swap makes it current without copying.
    for (unsigned i = 0; i < count; ++i)
        prev[i] = ClothAdd(ClothSub(ClothScale(cur[i], 2.0f), prev[i]), push);
    set.current.Swap(set.previous);

    // Worked out once, as the matrices do not change during the iterations.
    for (unsigned i = 0; i < c->m_numLockedVerts; ++i)
        set.lockedWorld[i] =
            GrMatrixTransformPoint(matrices[c->m_vertGroups[i]], set.lockedRest[i]);

    // Pinning comes last in each pass because Relax may have moved the locked vertices; the next
    // pass then pulls the free ones towards the right places.
    for (unsigned n = 0; n < iterations; ++n) {
        Relax(set);
        Collide(c, set, matrices);
        if (c->m_numLockedVerts)
            memcpy(set.current.Ptr(), set.lockedWorld.Ptr(), set.lockedWorld.Bytes());
    }
    // Discards the velocity the solver's corrections would otherwise leave after a reset or a
    // jump.
    if (jump)
        memcpy(set.previous.Ptr(), set.current.Ptr(), set.current.Bytes());

    SetBounds(c);
    ComputeNormals(c);
}

// ---------------------------------------------------------------------------
// Public calls

CIGrCloth* IGrClothFromHandle(HGrCloth cloth)
{
    auto* ptr = dynamic_cast<CIGrCloth*>(IGrIdFromHandle(reinterpret_cast<HandleRec*>(cloth),
                                                         HANDLE_KEY_GR_GEOMETRY, DDI_ID_DYNAMIC));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

HGrCloth GrClothCreate(unsigned texSets, unsigned vertexCount, const float* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned lockedCount,
                       const uint32_t* vertexTransforms, unsigned groupCount,
                       const uint32_t* groupTransformCounts, unsigned transformIndexCount,
                       const uint32_t* transformIndices, uint32_t flags)
{
    // The checks come before anything is allocated, so a refused mesh returns null with nothing to
    // free.
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    const bool doubleSided = (flags & GR_CLOTH_DOUBLE_SIDED) != 0;
    // Every output index must fit 16 bits, the back side's included.
    const unsigned maxVertices = doubleSided ? 0x8000 : 0x10000;
    if (texSets < 1 || texSets > CLOTH_MAX_TEXTURE_SETS || !vertexCount || !vertices ||
        vertexCount > maxVertices || lockedCount > vertexCount ||
        !IndicesValid(indexCount, indices, vertexCount)) {
        LOG_AT(2, "Cloth of %u vertices, %u indices, %u locked and %u texture sets refused",
               vertexCount, indexCount, lockedCount, texSets);
        return nullptr;
    }
    auto* c =
        new CIGrCloth(groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    // Soft lock takes effect with its weights (GrClothSetSoftLock).
    c->m_flags = flags & ~GR_CLOTH_SOFT_LOCK;
    // Sides, locked count and vertex transforms are filled in before SetUpLevel, which depends on
    // the first two.
    c->m_doubleSided = doubleSided ? 1 : 0;
    c->m_texSets = texSets;
    c->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texSets);
    c->m_stride = GrFvfGetStride(c->m_fvf);
    c->m_numLockedVerts = lockedCount;

    // Transform indices of the locked vertices (all with soft lock); at
    // least one, which names the frame that drives the cloth.
    const unsigned groups = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    c->m_vertGroups.SetCount(std::max(groups, 1u));
    memset(c->m_vertGroups.Ptr(), 0, c->m_vertGroups.Bytes());
    bool clamped = false;
    for (unsigned i = 0; vertexTransforms && i < groups; ++i) {
        uint32_t g = vertexTransforms[i];
        // An index out of range falls back to the first group, so the cloth is still created; one
        // message covers all such vertices.
        if (g >= c->m_groupCount) {
            g = 0;
            clamped = true;
        }
        c->m_vertGroups[i] = g;
    }
    if (clamped)
        LOG_AT(2, "Cloth vertex transforms beyond its %u groups use the first", c->m_groupCount);

    // Input vertices are a position followed by the texture pairs, with no normal: two sets make 7
    // floats for each vertex.
    const unsigned floats = 3 + 2 * texSets;
    c->m_restPositions.SetCount(vertexCount);
    c->m_texCoords.SetCount(vertexCount * 2 * texSets);
    for (unsigned i = 0; i < vertexCount; ++i) {
        const float* v = vertices + size_t(i) * floats;
        c->m_restPositions[i] = {v[0], v[1], v[2]};
        memcpy(c->m_texCoords.Ptr() + size_t(i) * 2 * texSets, v + 3, 2 * texSets * sizeof(float));
    }
    SetUpLevel(c, 0, vertexCount, c->m_restPositions.Ptr(), indexCount, indices);
    // Both normal arrays always match the active level's vertex count, which ComputeNormals and
    // OutputVertices rely on.
    c->m_normals.SetCount(vertexCount);
    c->m_normalsPrev.SetCount(vertexCount);
    memset(c->m_normals.Ptr(), 0, c->m_normals.Bytes());
    memset(c->m_normalsPrev.Ptr(), 0, c->m_normalsPrev.Bytes());
    GrMatrixIdentity(&c->m_newer);
    GrMatrixIdentity(&c->m_older);
    return HandleCreate<HGrCloth>(c, "HGrCloth", HANDLE_KEY_GR_GEOMETRY);
}

// Replaces the whole list of one level. A reduced level must have been added before its
// constraints can be set.
void GrClothSetConstraints(HGrCloth cloth, unsigned level, unsigned count,
                           const uint16_t (*pairs)[2], const float* restLengths)
{
    CIGrCloth* c = IGrClothFromHandle(cloth);
    ASSERT_MSG(level < c->m_numLodLevels, "level < m_numLodLevels");
    ClothPositionSet& set = c->m_cps[level];
    const unsigned n = set.Count();
    // Returns before the list is cleared, so the old constraints stay in force.
    if (count && (!pairs || !restLengths)) {
        LOG_AT(2, "Cloth level %u: %u constraints without their data", level, count);
        return;
    }
    set.constraints.Clear();
    set.constraints.Reserve(count);
    unsigned dropped = 0;
    for (unsigned i = 0; i < count; ++i) {
        const float rest = restLengths[i];
        // Relax divides by the rest length, so zero, negative, NaN and infinite lengths are
        // dropped; the negated comparison is what catches NaN. Indices are checked here because
        // Relax does not check them.
        if (pairs[i][0] >= n || pairs[i][1] >= n || !(rest > 0.0f) || !std::isfinite(rest)) {
            ++dropped;
            continue;
        }
        // Lengths follow the scale the current ones carry.
        set.constraints.Push({pairs[i][0], pairs[i][1], rest * c->m_scale});
    }
    if (dropped)
        LOG_AT(2, "Cloth level %u: %u of %u constraints dropped", level, dropped, count);
    SortConstraints(&set.constraints);
}

// Adds to the colliders already present. Point and vector are kept in the space of the given
// transform, and Collide moves them into the world on every step.
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const GrVec3& point,
                        const GrVec3& vector, float radius)
{
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const float v2 = vector.x * vector.x + vector.y * vector.y + vector.z * vector.z;
    const bool directed = type != GR_CLOTH_COLLIDER_SPHERE;
    // Collide treats any type it does not name as a sphere, so unknown types must be stopped here.
    // Directed colliders also need a vector long enough to normalize.
    if (type > GR_CLOTH_COLLIDER_SPHERE || transformIndex >= c->m_groupCount ||
        (directed && !(v2 > CLOTH_TINY)) ||
        !std::isfinite(v2 + point.x + point.y + point.z + radius) || radius < 0.0f) {
        LOG_AT(2, "Cloth collider of type %u on transform %u dropped", type, transformIndex);
        return;
    }
    c->m_colliders.Push({type, transformIndex, point, vector, radius});
}

// Adds the one reduced level, made of the first vertexCount vertices of the full mesh. It must
// include all locked vertices, and each vertex it leaves out needs a record of three weights and
// three reduced-level indices to be rebuilt from.
void GrClothAddLod(HGrCloth cloth, unsigned vertexCount, unsigned indexCount,
                   const uint16_t* indices, const float* weights, const uint16_t* vertexIndices)
{
    CIGrCloth* c = IGrClothFromHandle(cloth);
    ASSERT_MSG(c->m_numLodLevels == 1, "m_numLodLevels == 1");
    const unsigned full = c->m_cps[0].Count();
    bool valid = vertexCount >= c->m_numLockedVerts && vertexCount <= full &&
                 IndicesValid(indexCount, indices, vertexCount);
    // The minimum keeps the unsigned subtraction from wrapping when too many vertices are asked
    // for. A full level of 10 reduced to 6 needs 4 records, thus 12 weights and 12 indices.
    const unsigned records = full - std::min(full, vertexCount);
    for (unsigned r = 0; valid && r < records * 3; ++r)
        valid = vertexIndices && weights && vertexIndices[r] < vertexCount;
    if (!valid) {
        LOG_AT(2, "Cloth level of %u vertices and %u indices refused", vertexCount, indexCount);
        return;
    }
    // The reduced level starts from the first positions of the full one.
    TArray<GrVec3> points;
    points.Assign(c->m_cps[0].current.Ptr(), vertexCount);
    SetUpLevel(c, 1, vertexCount, points.Ptr(), indexCount, indices);
    c->m_lodRecords.SetCount(records);
    for (unsigned r = 0; r < records; ++r) {
        for (unsigned k = 0; k < 3; ++k) {
            c->m_lodRecords[r].weight[k] = weights[3 * r + k];
            c->m_lodRecords[r].vertex[k] = vertexIndices[3 * r + k];
        }
    }
    // Raised last, since this count is what lets the other calls reach level 1.
    c->m_numLodLevels = 2;
}

// Stores the weights and only then sets the flag, so OutputVertices never sees soft lock without
// matching weights.
void GrClothSetSoftLock(HGrCloth cloth, unsigned count, const float* weights)
{
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const unsigned full = c->m_cps[0].Count();
    if (count != full - c->m_numLockedVerts || !weights) {
        LOG_AT(2, "Cloth soft lock of %u weights for %u unlocked vertices refused", count,
               full - c->m_numLockedVerts);
        return;
    }
    // A cloth created without the soft-lock flag has transforms for its locked vertices only,
    // while soft lock reads one for every vertex.
    if (c->m_vertGroups.Count() < full) {
        LOG_AT(2, "Cloth soft lock needs a transform for each of its %u vertices", full);
        return;
    }
    c->m_softLock.Assign(weights, count);
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
}

// Switches the simulated level and carries the shape over, without its velocity. A level beyond
// the last is lowered to the last one.
void GrClothSetLod(HGrCloth cloth, unsigned level)
{
    CIGrCloth* c = IGrClothFromHandle(cloth);
    level = std::min(level, c->m_numLodLevels - 1);
    if (level == c->m_lodLevel)
        return;
    // With the countdown at 0 the copied points are shown as they are, and the next update that
    // has time to spend runs a step at once.
    c->m_accumulator = 0.0f;
    const unsigned before = c->m_cps[c->m_lodLevel].Count();
    ClothPositionSet& from = c->m_cps[c->m_lodLevel];
    ClothPositionSet& to = c->m_cps[level];
    const unsigned after = to.Count();
    c->m_normals.SetCount(after);
    c->m_normalsPrev.SetCount(after);
    // Vertices that only the full level has start with zero normals until the next step computes
    // them.
    for (unsigned i = before; i < after; ++i)
        c->m_normals[i] = c->m_normalsPrev[i] = {0, 0, 0};
    const unsigned shared = std::min(before, after);
    memcpy(to.current.Ptr(), from.current.Ptr(), size_t(shared) * sizeof(GrVec3));
    // The previous points also come from the current ones, so both states agree and the cloth
    // starts at rest on the new level.
    memcpy(to.previous.Ptr(), from.current.Ptr(), size_t(shared) * sizeof(GrVec3));
    // Going back to the full level, each vertex the reduced one lacks is rebuilt as a weighted sum
    // of three reduced points. Record 0 belongs to the first vertex after the shared ones: with 6
    // reduced vertices, vertex 8 uses record 2.
    if (level < c->m_lodLevel) {
        ASSERT_MSG(level == 0 && c->m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        const GrVec3* p1 = from.current.Ptr();
        for (unsigned i = before; i < after; ++i) {
            const ClothLodRecord& r = c->m_lodRecords[i - before];
            GrVec3 v = ClothScale(p1[r.vertex[0]], r.weight[0]);
            v = ClothAdd(v, ClothScale(p1[r.vertex[1]], r.weight[1]));
            v = ClothAdd(v, ClothScale(p1[r.vertex[2]], r.weight[2]));
            to.current[i] = to.previous[i] = v;
        }
    }
    c->m_lodLevel = level;
}

// Resolves the handles and passes the submodel's matrices on. It is meant to be called with the
// elapsed time of each frame, as IGrClothStep itself decides whether a step is due.
void GrClothUpdate(HGrCloth cloth, float elapsed, unsigned iterations, HGrModel model,
                   unsigned submodel, const GrVec3& acceleration, float weight)
{
    if (!s_clothOn)
        return;
    CIGrCloth* c = IGrClothFromHandle(cloth);
    CIGrModel* m = IGrModelFromHandle(model);
    unsigned count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetSubmodelTransforms(m, submodel, &count, &matrices);
    IGrClothStep(c, elapsed, iterations, matrices, count, IGrModelGetTag(m), acceleration, weight);
}

// Affects every cloth at once, as the switch is shared.
void GrClothEnable(bool on)
{
    s_clothOn = on ? 1 : 0;
}
