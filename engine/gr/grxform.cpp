// The five process-wide transform stacks (with the inverse of the projection
// kept in step on a sixth), and the transform-state snapshots that freeze a
// projection and view with their view volume for the back end.
#include "engine/gr/grxform.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodelint.h"

namespace {

// Keeps a stack of matrices for each transform and turns the tops of the projection and view
// stacks into reusable snapshots. Most building calls make a 3 x 4 matrix and hand it to
// PostMultiply, which writes the product to a new slot; for the projection it also writes the
// matching inverse to the extra stack, so unprojecting needs no matrix inversion. A push records
// the current slot and a pop returns to it. GrTransformGetState fills a snapshot on demand and
// serves the same one until DropSnapshot gives it up; released snapshots wait on a spare list.
// Stacks and lists are process-wide and take no lock here, so calls must not overlap between
// threads.
const unsigned PUSH_COUNT = 30;
const unsigned MATRIX_COUNT = 96;
// One past the public transforms, so CheckTransform refuses it from callers and only code in here
// can reach that stack.
const unsigned INVERSE_PROJECTION = GR_TRANSFORMS;

// Slot 0 holds the identity and is saved by level 0, so the writers, which go to a slot above the
// saved one, leave it alone. Slots above the saved one belong to the current level and are reused
// after a pop.
struct XformStack
{
    // Entry k is the slot that was current when level k was pushed; entry 0 stays 0.
    unsigned m_push[PUSH_COUNT];
    unsigned m_pushIndex;
    GrMatrix m_slots[MATRIX_COUNT];
    unsigned m_matrixIndex;
};

XformStack s_stacks[GR_TRANSFORMS + 1];
bool s_stacksReady;
// Holds one reference of its own; null means the next GrTransformGetState must fill a snapshot.
CGrTransformState* s_grxformCurrent;
// Linked through m_spareNext. Each entry still has a reference count of 1 but no id.
CGrTransformState* s_spareList;
unsigned s_spareCount;

void ResetStack(XformStack* stack)
{
    stack->m_pushIndex = 0;
    stack->m_push[0] = 0;
    stack->m_matrixIndex = 0;
    GrMatrixIdentity(&stack->m_slots[0]);
}

// The stacks are set up together on first use, whichever is asked for. Without this a fresh stack
// would start from static storage instead of an identity in slot 0.
XformStack& Stack(unsigned index)
{
    if (!s_stacksReady) {
        for (XformStack& stack : s_stacks)
            ResetStack(&stack);
        s_stacksReady = true;
    }
    return s_stacks[index];
}

void CheckTransform(unsigned transform)
{
    ASSERT_MSG(transform < GR_TRANSFORMS, "transform < GR_TRANSFORMS");
}

GrMatrix& Top(XformStack& stack)
{
    return stack.m_slots[stack.m_matrixIndex];
}

unsigned Saved(const XformStack& stack)
{
    return stack.m_push[stack.m_pushIndex];
}

// Makes the slot above the current one current and returns it.
GrMatrix& Advance(XformStack& stack)
{
    // The index moves before the check, so the last usable slot is 95. Products within one level
    // each take a slot, so long chains without a pop or an identity run into this limit.
    ++stack.m_matrixIndex;
    ASSERT_MSG(stack.m_matrixIndex != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return Top(stack);
}

// Copy on write: a new slot only when the current one is saved by the level.
GrMatrix& Writable(XformStack& stack)
{
    // After a push at slot 3 the first edit copies slot 3 to slot 4, and a second edit finds 4
    // above the saved 3 and changes it in place. Writing to slot 3 itself would spoil what the pop
    // must restore.
    if (stack.m_matrixIndex == Saved(stack)) {
        // The value is taken before Advance moves the index, so the result does not depend on
        // which side of an assignment is evaluated first.
        GrMatrix copy = Top(stack);
        Advance(stack) = copy;
    }
    return Top(stack);
}

// Only the projection and the view go into a snapshot, so changes to later transforms leave it
// standing. Code that still holds a reference keeps the old snapshot with its old matrices.
void DropSnapshot(unsigned transform)
{
    if (transform > GR_TRANSFORM_VIEW || !s_grxformCurrent)
        return;
    CGrTransformState* state = s_grxformCurrent;
    // Cleared before the release, because the object may go straight to the spare list and must no
    // longer be handed out as current.
    s_grxformCurrent = nullptr;
    GrTransformStateRelease(state);
}

// M = M x R on the stack; R's inverse (when given) goes on the other side of
// the inverse-projection top for transform 0.
void PostMultiply(unsigned transform, const float r[3][4], uint32_t flags,
                  const float (*inverse)[4])
{
    XformStack& stack = Stack(transform);
    // A copy, since function arguments have no fixed order of evaluation and Top could otherwise
    // name the slot that Advance has just opened.
    GrMatrix m = Top(stack);
    GrMatrixPostMultiplyRows(&Advance(stack), m, r[0], r[1], r[2], flags);
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(inverse);
        XformStack& inv = Stack(INVERSE_PROJECTION);
        GrMatrix im = Top(inv);
        // (M x R)^-1 is R^-1 x M^-1, hence the multiplication from the left. Both stacks advance
        // by one slot, which keeps their levels and slots in step.
        GrMatrixPreMultiplyRows(&Advance(inv), inverse[0], inverse[1], inverse[2], flags, im);
    }
    DropSnapshot(transform);
}

// The inverse of a rotation plus translation.
void RigidInverse(const float r[3][4], float out[3][4])
{
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            out[i][j] = r[j][i];
    for (unsigned i = 0; i < 3; ++i)
        out[i][3] = -(out[i][0] * r[0][3] + out[i][1] * r[1][3] + out[i][2] * r[2][3]);
}

void CheckScale(unsigned transform, const GrVec3& scale, bool exempt)
{
    // The view must stay free of scale: GrTransformMultiplyInverseView inverts it with
    // GrMatrixInvertOrthogonal, the routine GrTransformPopInverse avoids for non-uniform scale and
    // shear.
    ASSERT_MSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    if (!exempt) {
        ASSERT_MSG(scale.x > 0, "scale.x > 0");
        ASSERT_MSG(scale.y > 0, "scale.y > 0");
        ASSERT_MSG(scale.z > 0, "scale.z > 0");
    }
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT_MSG(scale.x, "scale.x");
        ASSERT_MSG(scale.y, "scale.y");
        ASSERT_MSG(scale.z, "scale.z");
    }
}

uint32_t GrxformScaleFlags(const GrVec3& s)
{
    float dxy = s.x - s.y;
    float dyz = s.y - s.z;
    uint32_t flags = GR_MATRIX_SCALE;
    // (1, 1.005, 1) sums to 0.00005 and counts as uniform, (1, 1.01, 1) sums to 0.0002 and does
    // not. The negated comparison also sends a NaN to the non-uniform side.
    if (!(dxy * dxy + dyz * dyz < 0.0001f))
        flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    return flags;
}

void ScaleTranslate(unsigned transform, const GrVec3& s, const GrVec3& t)
{
    const float r[3][4] = {{s.x, 0, 0, t.x}, {0, s.y, 0, t.y}, {0, 0, s.z, t.z}};
    // Undoes p * s + t as p / s - t / s. It is worked out for all transforms, but a zero texture
    // scale does no harm to the stacks because the array is passed on for transform 0 alone.
    const float inverse[3][4] = {
        {1 / s.x, 0, 0, -t.x / s.x}, {0, 1 / s.y, 0, -t.y / s.y}, {0, 0, 1 / s.z, -t.z / s.z}};
    PostMultiply(transform, r, GrxformScaleFlags(s), transform ? nullptr : inverse);
}

GrVec3 GrxformSub(const GrVec3& a, const GrVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float GrxformDot(const GrVec3& a, const GrVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

GrVec3 GrxformCross(const GrVec3& a, const GrVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GrVec3 Normalize(const GrVec3& v)
{
    // A zero vector divides by zero, so callers must pass a direction with length.
    float len = std::sqrt(GrxformDot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

// A projection-space point in world space.
GrVec3 ProjectionToWorld(const GrMatrix& inverseProjection, const GrMatrix& view, GrVec3 p)
{
    GrVec3 q = GrMatrixTransformPoint(inverseProjection, p);
    return GrMatrixInvTransformPoint(view, q.x, q.y, q.z);
}

void FillSnapshot(CGrTransformState* state)
{
    state->m_view = Top(Stack(GR_TRANSFORM_VIEW));
    state->m_projection = Top(Stack(GR_TRANSFORM_PROJECTION));
    const GrMatrix& inv = Top(Stack(INVERSE_PROJECTION));
    const GrMatrix& view = state->m_view;

    // The far corners sit at z = 1 because GrTransformSetFrustum and GrTransformSetOrtho scale the
    // far depth to 1 and the rectangle's sides to -1 and 1.
    const GrVec3 corners[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    GrVec3* points = state->m_points;
    points[0] = ProjectionToWorld(inv, view, {0, 0, 0});
    for (unsigned i = 0; i < 4; ++i)
        points[i + 1] = ProjectionToWorld(inv, view, corners[i]);

    if (!(state->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)) {
        // Left, bottom, right, top and far. The four sides share the eye, point 0. The order
        // within a triple fixes which way the normal faces, so swapping two entries flips that
        // plane.
        static const unsigned s_triples[5][3] = {
            {1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
        for (unsigned i = 0; i < 5; ++i)
            GrPlaneFromPoints(&state->m_planes[i], points[s_triples[i][0]], points[s_triples[i][1]],
                              points[s_triples[i][2]]);
    } else {
        // The sides of an orthographic volume are parallel to the view direction and do not meet
        // in one point, so each takes its third point from the z = 0 corners. The planes keep the
        // same order as above.
        const GrVec3 nearCorners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        GrVec3 nearPoints[4];
        for (unsigned i = 0; i < 4; ++i)
            nearPoints[i] = ProjectionToWorld(inv, view, nearCorners[i]);
        static const unsigned s_triples[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
        for (unsigned i = 0; i < 4; ++i)
            GrPlaneFromPoints(&state->m_planes[i], points[s_triples[i][0]], points[s_triples[i][1]],
                              nearPoints[s_triples[i][2]]);
        GrPlaneFromPoints(&state->m_planes[4], points[3], points[4], points[1]);
    }

    // Depth 1/1024 is where IGrProjectionToBackEnd puts the near plane. For a centred frustum with
    // a far distance of 1024 the near centre lies at depth 1 and the far centre at 1024, so
    // m_farDistance becomes 1023.
    GrVec3 nearCentre = ProjectionToWorld(inv, view, {0, 0, 1.0f / 1024.0f});
    GrVec3 farCentre = {0, 0, 0};
    for (unsigned i = 1; i < 5; ++i)
        farCentre = {farCentre.x + points[i].x * 0.25f, farCentre.y + points[i].y * 0.25f,
                     farCentre.z + points[i].z * 0.25f};
    GrVec3 d = GrxformSub(farCentre, nearCentre);
    state->m_farDistance = std::sqrt(GrxformDot(d, d));
}

void TransformPoints(unsigned transform, bool inverse, unsigned count, GrVec3* points,
                     bool translate)
{
    CheckTransform(transform);
    const GrMatrix* m = &Top(Stack(transform));
    // The projection has its inverse ready on the extra stack, so the points go forward through
    // that matrix instead of backward through the projection.
    if (inverse && transform == GR_TRANSFORM_PROJECTION) {
        m = &Top(Stack(INVERSE_PROJECTION));
        inverse = false;
    }
    for (unsigned i = 0; i < count; ++i) {
        GrVec3& p = points[i];
        if (inverse) {
            p = translate ? GrMatrixInvTransformPoint(*m, p.x, p.y, p.z)
                          : GrMatrixInvTransformVector(*m, p.x, p.y, p.z);
        } else {
            // Vectors take the full point transform and then lose the translation column again,
            // which leaves just the 3 x 3 part.
            GrVec3 r = GrMatrixTransformPoint(*m, p);
            if (!translate)
                r = {r.x - m->m[0][3], r.y - m->m[1][3], r.z - m->m[2][3]};
            p = r;
        }
    }
}

// Pops `count` levels and returns the restored slot.
void PopLevels(XformStack& stack, unsigned count)
{
    ASSERT_MSG(count, "popCount");
    ASSERT_MSG(stack.m_pushIndex >= count, "m_pushIndex >= popCount");
    stack.m_pushIndex -= count;
    // The entry above the new level holds the slot from before the oldest popped push. With pushes
    // at slots 3 and 7, a pop of 2 goes from level 2 to 0 and reads entry 1, slot 3.
    stack.m_matrixIndex = stack.m_push[stack.m_pushIndex + 1];
}

} // namespace

void GrTransformIdentity(unsigned transform)
{
    CheckTransform(transform);
    XformStack& stack = Stack(transform);
    // Falls back to the saved slot first, so products made since the last push give up their
    // slots. The identity then goes one above it, and the saved matrix survives for the pop.
    stack.m_matrixIndex = Saved(stack);
    GrMatrixIdentity(&Advance(stack));
    if (transform == GR_TRANSFORM_PROJECTION) {
        XformStack& inv = Stack(INVERSE_PROJECTION);
        inv.m_matrixIndex = Saved(inv);
        GrMatrixIdentity(&Advance(inv));
    }
    DropSnapshot(transform);
}

void GrTransformLoad(unsigned transform, const GrMatrix& matrix)
{
    CheckTransform(transform);
    XformStack& stack = Stack(transform);
    stack.m_matrixIndex = Saved(stack);
    Advance(stack) = matrix;
}

// The pointer leads into the stack itself: a later edit in place, or a pop followed by new
// products, changes what it shows. Copy the matrix to keep it.
const GrMatrix* GrTransformGetTop(unsigned transform)
{
    CheckTransform(transform);
    return &Top(Stack(transform));
}

const GrMatrix* IGrTransformGetInverseProjection()
{
    return &Top(Stack(INVERSE_PROJECTION));
}

// The rows must form a rotation with an optional translation in column 3, as the inverse comes
// from RigidInverse and the product is flagged as a rotation.
void GrTransformMultiply(unsigned transform, const float row0[4], const float row1[4],
                         const float row2[4])
{
    CheckTransform(transform);
    float r[3][4];
    for (unsigned j = 0; j < 4; ++j) {
        r[0][j] = row0[j];
        r[1][j] = row1[j];
        r[2][j] = row2[j];
    }
    float inverse[3][4];
    RigidInverse(r, inverse);
    PostMultiply(transform, r, GR_MATRIX_ROTATION, inverse);
}

void GrTransformTranslate(unsigned transform, const GrVec3& offset)
{
    CheckTransform(transform);
    XformStack& stack = Stack(transform);
    // Edits in place within a level, so repeated translations use at most one new slot, unlike the
    // calls that go through PostMultiply.
    GrMatrix& m = Writable(stack);
    GrMatrixTranslateLocal(&m, m, offset);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix& inv = Writable(Stack(INVERSE_PROJECTION));
        // M x T has the inverse T^-1 x M^-1, so the opposite offset is applied on the outer side
        // of the inverse.
        GrMatrixTranslateWorld(&inv, inv, {-offset.x, -offset.y, -offset.z});
    }
    DropSnapshot(transform);
}

void GrTransformRotate(unsigned transform, const GrVec3& axis, float angle)
{
    CheckTransform(transform);
    float magSq = GrxformDot(axis, axis);
    // The axis is used as given and not normalized; a length away from 1 would make the rows below
    // no longer orthonormal and their transpose no longer the inverse.
    ASSERT_MSG(std::fabs(magSq - 1.0f) < 0.02f, "fabs(magSq - 1.0f) < 0.02f");
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    const float r[3][4] = {
        {c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0},
        {t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0},
        {t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0},
    };
    float inverse[3][4];
    RigidInverse(r, inverse);
    PostMultiply(transform, r, GR_MATRIX_ROTATION, inverse);
}

void GrTransformScale(unsigned transform, const GrVec3& scale)
{
    CheckTransform(transform);
    CheckScale(transform, scale,
               transform == GR_TRANSFORM_TEXTURE || transform == GR_TRANSFORM_TEXTURE_SECONDARY);
    ScaleTranslate(transform, scale, {0, 0, 0});
}

void GrTransformScaleUniform(unsigned transform, float scale)
{
    CheckTransform(transform);
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT_MSG(scale > 0, "scale > 0");
        ASSERT_MSG(scale < 10000.0f, "scale < 10000.0f");
    }
    ASSERT_MSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    if (transform == GR_TRANSFORM_PROJECTION)
        ASSERT_MSG(scale, "scale");
    const float r[3][4] = {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}};
    const float inv = 1 / scale;
    const float inverse[3][4] = {{inv, 0, 0, 0}, {0, inv, 0, 0}, {0, 0, inv, 0}};
    PostMultiply(transform, r, GR_MATRIX_SCALE, transform ? nullptr : inverse);
}

void GrTransformScaleTranslate(unsigned transform, const GrVec3& scale, const GrVec3& offset)
{
    CheckTransform(transform);
    CheckScale(transform, scale, transform == GR_TRANSFORM_TEXTURE);
    ScaleTranslate(transform, scale, offset);
}

// Builds a frame with the eye at the origin and the target on +z. Eye (0, 0, -5), target (0, 0, 0)
// and up (0, 1, 0) give identity rows and a z offset of 5, so the target lands at depth 5. Eye and
// target must differ and up must not lie along the line between them, or a zero vector is
// normalized.
void GrTransformLookAt(unsigned transform, const GrVec3& eye, const GrVec3& target,
                       const GrVec3& up)
{
    CheckTransform(transform);
    float upMag = std::sqrt(GrxformDot(up, up));
    ASSERT_MSG(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    GrVec3 f = Normalize(GrxformSub(target, eye));
    GrVec3 rows[3];
    rows[0] = Normalize(GrxformCross(up, f));
    // Recomputed from the other two axes, so the rows are orthogonal even when up is not at right
    // angles to the view direction.
    rows[1] = Normalize(GrxformCross(f, rows[0]));
    rows[2] = f;
    float r[3][4];
    for (unsigned i = 0; i < 3; ++i) {
        r[i][0] = rows[i].x;
        r[i][1] = rows[i].y;
        r[i][2] = rows[i].z;
        r[i][3] = -GrxformDot(rows[i], eye);
    }
    float inverse[3][4];
    RigidInverse(r, inverse);
    PostMultiply(transform, r, GR_MATRIX_ROTATION, inverse);
}

// Multiplies onto the current top and does not replace it; a caller that wants just this frustum
// must load the identity first. The rectangle lies at farDistance, and its width, height and
// distance must not be zero.
void GrTransformSetFrustum(unsigned transform, const GrRect& farRect, float farDistance)
{
    CheckTransform(transform);
    ASSERT_MSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const float w = farRect.x1 - farRect.x0;
    const float h = farRect.y1 - farRect.y0;
    const float sx = farRect.x1 + farRect.x0;
    const float sy = farRect.y1 + farRect.y0;
    const float d = farDistance;
    // The third row yields z / d, which later becomes the divisor. With a rectangle of -2..2 by
    // -1..1 at distance 10, the corner (2, 1, 10) becomes (1, 1, 1), and (1, 0.5, 5) becomes (0.5,
    // 0.5, 0.5), the same place after division.
    const float r[3][4] = {
        {2 / w, 0, -sx / (w * d), 0}, {0, 2 / h, -sy / (h * d), 0}, {0, 0, 1 / d, 0}};
    const float inverse[3][4] = {{w / 2, 0, sx / 2, 0}, {0, h / 2, sy / 2, 0}, {0, 0, d, 0}};
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // An off-centre rectangle makes x and y depend on z, which GrTransformPopInverse must know to
    // choose the general inversion.
    if (sx != 0 || sy != 0)
        flags |= GR_MATRIX_SHEAR;
    PostMultiply(transform, r, flags, inverse);
}

void GrTransformSetOrtho(unsigned transform, const GrRect& rect, float depth)
{
    CheckTransform(transform);
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    const float sx = rect.x1 + rect.x0;
    const float sy = rect.y1 + rect.y0;
    // The centring goes into the translation column and not the z column, so nothing shifts with
    // depth. For x from 0 to 640, 0 maps to -1 and 640 to 1.
    const float r[3][4] = {{2 / w, 0, 0, -sx / w}, {0, 2 / h, 0, -sy / h}, {0, 0, 1 / depth, 0}};
    const float inverse[3][4] = {{w / 2, 0, 0, sx / 2}, {0, h / 2, 0, sy / 2}, {0, 0, depth, 0}};
    PostMultiply(transform, r,
                 GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC, inverse);
}

void GrTransformSetWindow(unsigned transform, const GrRect& source, const GrRect& dest,
                          GrVec2 offset, GrVec2 scale, bool depth)
{
    CheckTransform(transform);
    ASSERT_MSG(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const float sx = (dest.x1 - dest.x0) / (source.x1 - source.x0) * scale.x;
    const float sy = (dest.y1 - dest.y0) / (source.y1 - source.y0) * scale.y;
    const float tx = (dest.x0 + dest.x1 - source.x0 - source.x1) / 2 + offset.x;
    const float ty = (dest.y0 + dest.y1 - source.y0 - source.y1) / 2 + offset.y;
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // An offset in the z column is divided by depth again later, so it shifts the picture evenly:
    // with tx = 0.2 and z = 0.5, x gains 0.1, and 0.1 / 0.5 is 0.2.
    if (depth && (tx != 0 || ty != 0))
        flags |= GR_MATRIX_SHEAR;
    const unsigned col = depth ? 2 : 3; // with depth the offsets scale with z
    float r[3][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    r[0][col] += tx;
    r[1][col] += ty;
    float inverse[3][4] = {{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}};
    inverse[0][col] -= tx / sx;
    inverse[1][col] -= ty / sy;
    PostMultiply(transform, r, flags, inverse);
}

// Ends the level but keeps its work in inverted form: with C the current top and B the saved
// matrix, the new top is C^-1 x B. If nothing changed since the push, this is the identity.
void GrTransformPopInverse(unsigned transform)
{
    CheckTransform(transform);
    XformStack& stack = Stack(transform);
    // Must be a copy taken before the pop: the Advance below may write to the very slot that held
    // it.
    GrMatrix current = Top(stack);
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        inverse = Top(Stack(INVERSE_PROJECTION));
    } else {
        inverse = current;
        if (current.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInvert(&inverse);
        else
            GrMatrixInvertOrthogonal(&inverse);
    }
    PopLevels(stack, 1);
    GrMatrix restored = Top(stack);
    GrMatrixMultiply(&Advance(stack), inverse, restored);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The inverse of C^-1 x B is B^-1 x C: the restored inverse, then C.
        XformStack& inv = Stack(INVERSE_PROJECTION);
        PopLevels(inv, 1);
        GrMatrix invRestored = Top(inv);
        GrMatrixMultiply(&Advance(inv), invRestored, current);
    }
    DropSnapshot(transform);
}

void GrTransformMultiplyInverseView(unsigned transform)
{
    CheckTransform(transform);
    GrMatrix view = Top(Stack(GR_TRANSFORM_VIEW));
    GrMatrix inverseView = view;
    GrMatrixInvertOrthogonal(&inverseView);
    XformStack& stack = Stack(transform);
    GrMatrix m = Top(stack);
    GrMatrixMultiply(&Advance(stack), m, inverseView);
    if (transform == GR_TRANSFORM_PROJECTION) {
        XformStack& inv = Stack(INVERSE_PROJECTION);
        GrMatrix im = Top(inv);
        // (P x V^-1)^-1 is V x P^-1, so the view itself goes on the left and needs no inversion.
        GrMatrixMultiply(&Advance(inv), view, im);
    }
    DropSnapshot(transform);
}

void GrTransformStrip(unsigned transform, uint32_t parts)
{
    CheckTransform(transform);
    GrMatrixStrip(&Writable(Stack(transform)), parts);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixStrip(&Writable(Stack(INVERSE_PROJECTION)), parts);
    DropSnapshot(transform);
}

// The top keeps its value, so the current snapshot stays valid and is not dropped here.
void GrTransformPush(unsigned transform)
{
    CheckTransform(transform);
    // The second round, on the inverse stack, runs for the projection only; other transforms leave
    // after the first.
    for (unsigned index : {transform, INVERSE_PROJECTION}) {
        XformStack& stack = Stack(index);
        ASSERT_MSG(stack.m_pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
        stack.m_push[++stack.m_pushIndex] = stack.m_matrixIndex;
        if (transform != GR_TRANSFORM_PROJECTION)
            break;
    }
}

void GrTransformPop(unsigned transform, unsigned count)
{
    CheckTransform(transform);
    PopLevels(Stack(transform), count);
    if (transform == GR_TRANSFORM_PROJECTION)
        PopLevels(Stack(INVERSE_PROJECTION), count);
    DropSnapshot(transform);
}

// Same result as popping count levels and pushing once. From level 2 with count 2 it ends at level
// 1 with the slot entry 1 holds, so that entry needs no rewrite. A count of 1 keeps the level and
// undoes its changes.
void GrTransformPopPush(unsigned transform, unsigned count)
{
    CheckTransform(transform);
    for (unsigned index : {transform, INVERSE_PROJECTION}) {
        XformStack& stack = Stack(index);
        ASSERT_MSG(stack.m_pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
        ASSERT_MSG(count, "popCount");
        ASSERT_MSG(stack.m_pushIndex + 1 >= count, "m_pushIndex >= popCount");
        stack.m_pushIndex = stack.m_pushIndex + 1 - count;
        stack.m_matrixIndex = stack.m_push[stack.m_pushIndex];
        if (transform != GR_TRANSFORM_PROJECTION)
            break;
    }
    DropSnapshot(transform);
}

void GrTransformPoints(unsigned transform, bool inverse, unsigned count, GrVec3* points)
{
    TransformPoints(transform, inverse, count, points, true);
}

void GrTransformVectors(unsigned transform, bool inverse, unsigned count, GrVec3* vectors)
{
    TransformPoints(transform, inverse, count, vectors, false);
}

void IGrMatrixToBackEnd(const GrMatrix& m, float out[16])
{
    // Transposes the 3 x 4 matrix, so the translation column ends up in elements 12 to 14.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j)
            out[i * 4 + j] = m.m[j][i];
    out[3] = out[7] = out[11] = 0;
    out[15] = 1;
}

void IGrProjectionToBackEnd(const GrMatrix& m, float out[16])
{
    IGrMatrixToBackEnd(m, out);
    if (m.flags & GR_MATRIX_ORTHOGRAPHIC)
        return;
    const float depthScale = 1.0009775161743164f; // 1024 / 1023
    for (unsigned i = 0; i < 4; ++i) {
        float w = i < 3 ? m.m[2][i] : m.m[2][3];
        out[i * 4 + 3] = w;
        // With w = z / d, z = d gives (1 - 1/1024) * 1024/1023 = 1, equal to w, and z = d / 1024
        // gives 0. The near offset is a constant, so it belongs in the translation row alone.
        out[i * 4 + 2] = (i < 3 ? w : w - 1.0f / 1024.0f) * depthScale;
    }
    float divisor = out[2 * 4 + 3];
    ASSERT_MSG(divisor != 0, "m[2][3]");
    // Scaling all 16 elements by one factor leaves the points after division unchanged, but makes
    // w the plain view depth. For d = 100, w goes from z / 100 to z.
    if (m.m[2][2] != 1) {
        for (unsigned i = 0; i < 16; ++i)
            out[i] /= divisor;
    }
    ASSERT_MSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERT_MSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERT_MSG(out[2 * 4 + 3] == 1, "m[2][3] == 1");
    ASSERT_MSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}

void GrTransformProjectPoints(unsigned count, float (*points)[4])
{
    float m[16];
    IGrProjectionToBackEnd(Top(Stack(GR_TRANSFORM_PROJECTION)), m);
    for (unsigned n = 0; n < count; ++n) {
        // All four inputs are needed for each output, so the row is built aside before it
        // overwrites the point. The results stay homogeneous; the caller divides by w.
        float r[4];
        for (unsigned j = 0; j < 4; ++j)
            r[j] = points[n][0] * m[j] + points[n][1] * m[4 + j] + points[n][2] * m[8 + j] +
                   points[n][3] * m[12 + j];
        for (unsigned j = 0; j < 4; ++j)
            points[n][j] = r[j];
    }
}

// For a frustum of width w at distance d this is (1 / d) / (2 / w) = w / (2d), the half width per
// unit of depth. Width 4 at distance 10 gives 0.2.
void GrTransformGetProjectionSlopes(float out[2])
{
    const GrMatrix& p = Top(Stack(GR_TRANSFORM_PROJECTION));
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformUnproject(GrVec3* out, float x, float y, bool unitScale)
{
    // Picks the far plane or the near one at 1/1024. In a perspective x and y shrink along with
    // the depth, so both choices lie on the same ray from the eye.
    float u = unitScale ? 1.0f : 1.0f / 1024.0f;
    GrVec3 q = GrMatrixTransformPoint(Top(Stack(INVERSE_PROJECTION)), {u * x, u * y, u});
    *out = GrMatrixInvTransformPoint(Top(Stack(GR_TRANSFORM_VIEW)), q.x, q.y, q.z);
}

void GrTransformScreenToDirection(GrVec3* out, float x, float y)
{
    // In view space the eye is the origin, so under a perspective the far point itself is the
    // direction. It is turned into world space as a vector to leave out the eye's position.
    GrVec3 q = GrMatrixTransformPoint(Top(Stack(INVERSE_PROJECTION)), {x, y, 1});
    *out = Normalize(GrMatrixInvTransformVector(Top(Stack(GR_TRANSFORM_VIEW)), q.x, q.y, q.z));
}

void GrTransformSetPerspective(unsigned transform, float fov, float farDistance, float aspect,
                               EGrPerspectiveType type)
{
    // Half the size of the far rectangle along whichever direction the type measures fov.
    float extent = farDistance * std::tan(fov / 2);
    float h, v;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            // For an aspect of 4/3 and an extent of 5, v is 3 and h is 4, so the half diagonal is
            // 5. Past the cap v stops shrinking and wider pictures just gain width.
            float a = std::min(aspect, 1.777778f);
            v = extent / std::sqrt(a * a + 1);
            h = v * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            h = extent;
            v = h / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            v = extent;
            h = v * aspect;
            break;
            DEFAULT_FATAL(EGrPerspectiveType);
    }
    GrTransformSetFrustum(transform, {-h, -v, h, v}, farDistance);
}

void GrTransformSetPerspectiveForDevice(unsigned transform, float fov, float farDistance,
                                        EGrPerspectiveType type)
{
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A zero metric falls back to a square picture, which avoids a division by zero here and a
    // zero aspect later.
    float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformSetPerspective(transform, fov, farDistance, aspect, type);
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType fromType,
                            EGrPerspectiveType toType)
{
    if (fromType == toType)
        return fov;
    // Half extents relative to a half height of 1, so their ratio converts the tangent. 90 degrees
    // horizontal at aspect 2 becomes 2 * atan(1 * 1 / 2), about 53 degrees vertical.
    auto extent = [aspect](EGrPerspectiveType type) {
        switch (type) {
            case GR_PERSPECTIVE_DIAGONAL:
                return std::sqrt(aspect * aspect + 1);
            case GR_PERSPECTIVE_HORIZONTAL:
                return aspect;
            case GR_PERSPECTIVE_VERTICAL:
                return 1.0f;
                DEFAULT_FATAL(EGrPerspectiveType);
        }
    };
    return 2 * std::atan(std::tan(fov / 2) * extent(toType) / extent(fromType));
}

// ---------------------------------------------------------------------------
// Snapshots

CGrTransformState* GrTransformGetState()
{
    ASSERT_MSG(IGrDeviceGetCount(), "IGrDeviceGetCount()");
    if (s_grxformCurrent)
        return s_grxformCurrent;
    CGrTransformState* state = s_spareList;
    if (state) {
        s_spareList = state->m_spareNext;
        state->m_spareNext = nullptr;
        --s_spareCount;
    } else {
        state = new CGrTransformState;
        // This first reference belongs to the module and stays with the object through the spare
        // list, so a reused object needs no new one.
        state->IncRef();
    }
    ASSERT_MSG(state->GetRefCount() == 1, "m_current->GetRefCount() == 1");
    ASSERT_MSG(state->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_MSG(state->m_type == DDI_IDS, "m_type == DDI_IDS");
    // A reused object gets its id assigned anew here, since the release took the old one away.
    IGrIdAssign(state, DDI_ID_TRANSFORM_STATE);
    FillSnapshot(state);
    s_grxformCurrent = state;
    return state;
}

CGrTransformState* GrTransformStateGet()
{
    CGrTransformState* state = GrTransformGetState();
    state->IncRef();
    return state;
}

void GrTransformStateRelease(CGrTransformState* state)
{
    ASSERT_MSG(state, "state");
    if (state->GetRefCount() > 1) {
        state->DecRef();
        return;
    }
    // The last reference keeps the object for reuse; only its id goes.
    IGrIdRelease(state);
    // Occluders belong to one projection and view, so the next user of this object must start with
    // none.
    state->m_occluders.Truncate(0);
    state->m_spareNext = s_spareList;
    s_spareList = state;
    ++s_spareCount;
}

void IGrTransformFreeSpares()
{
    while (CGrTransformState* curr = s_spareList) {
        // The list moves on before DecRef gives up the last reference, as curr must not be read
        // after that.
        s_spareList = curr->m_spareNext;
        --s_spareCount;
        ASSERT_MSG(curr->GetId() == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERT_MSG(curr->GetType() == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERT_MSG(curr->GetRefCount() == 1, "curr->GetRefCount() == 1");
        curr->DecRef();
    }
}

unsigned IGrTransformGetSpareCount()
{
    return s_spareCount;
}

void IGrTransformResetStacks()
{
    for (XformStack& stack : s_stacks)
        ResetStack(&stack);
    s_stacksReady = true;
    if (s_grxformCurrent) {
        CGrTransformState* state = s_grxformCurrent;
        s_grxformCurrent = nullptr;
        GrTransformStateRelease(state);
    }
}

// Attaches to the current snapshot, so the projection and view must be set first: a change to
// either drops the snapshot and the occluders with it. A count of 0 clears them.
void GrTransformSetOccluders(unsigned count, const GrVec3 (*quads)[4])
{
    CGrTransformState* state = GrTransformGetState();
    const GrVec3& eye = state->m_points[0];
    state->m_occluders.SetCount(5 * count);
    for (unsigned n = 0; n < count; ++n) {
        const GrVec3* q = quads[n];
        GrVec3 centre = {(q[0].x + q[1].x + q[2].x + q[3].x) / 4,
                         (q[0].y + q[1].y + q[2].y + q[3].y) / 4,
                         (q[0].z + q[1].z + q[2].z + q[3].z) / 4};
        GrPlane* planes = &state->m_occluders[5 * n];
        // Normals point out of the hidden volume whatever the corners' winding.
        for (unsigned i = 0; i < 4; ++i) {
            // Each side plane runs through the eye and one edge; the modulo closes the loop from
            // corner 3 back to corner 0.
            GrPlaneFromPoints(&planes[i], eye, q[i], q[(i + 1) % 4]);
            if (GrPlaneDistance(centre, planes[i]) > 0)
                planes[i] = {-planes[i].nx, -planes[i].ny, -planes[i].nz, -planes[i].d};
        }
        // The eye lies outside the hidden volume, so it must be on the positive side. A point
        // behind the quad then has no positive distance to any of the five planes. The quad must
        // be flat, as corner 3 is not used here.
        GrPlaneFromPoints(&planes[4], q[0], q[1], q[2]);
        if (GrPlaneDistance(eye, planes[4]) < 0)
            planes[4] = {-planes[4].nx, -planes[4].ny, -planes[4].nz, -planes[4].d};
    }
}

// The pointers lead into the snapshot, so the caller needs a reference while using them; once on
// the spare list the object can be refilled with another view.
void GrTransformStateGetVolume(const CGrTransformState* state, const GrPlane** planes,
                               const GrVec3** points)
{
    *planes = state->m_planes;
    *points = state->m_points;
}

void GrTransformStateGetInfo(const CGrTransformState* state, GrTransformStateInfo* info)
{
    info->id = state->m_id;
    info->planes = state->m_planes;
    info->farDistance = state->m_farDistance;
    info->occluderCount = state->m_occluders.Count() / 5;
    info->occluders = state->m_occluders.Count() ? state->m_occluders.Ptr() : nullptr;
}

// The projection is reached as the second matrix behind the returned one, which ties callers to
// the order of the two members in the class.
const GrMatrix* GrTransformStateGetMatrices(const CGrTransformState* state)
{
    return &state->m_view;
}

void DdiTransformGetViewProjection(uint32_t stateId, float view[16], float projection[16],
                                   float eye[3])
{
    // The result is used at once, so the id must belong to a snapshot that has not been released.
    auto* state = static_cast<CGrTransformState*>(IGrIdLookup(DDI_ID_TRANSFORM_STATE, stateId));
    IGrMatrixToBackEnd(state->m_view, view);
    IGrProjectionToBackEnd(state->m_projection, projection);
    // The view maps the eye to the origin, so taking the origin back through it gives the eye's
    // world position.
    GrVec3 e = GrMatrixInvTransformPoint(state->m_view, 0, 0, 0);
    eye[0] = e.x;
    eye[1] = e.y;
    eye[2] = e.z;
}

namespace {

TArray<float> s_depthPlanes;

} // namespace

const float* DdiTransformGetModelDepthPlanes(uint32_t stateId, uint32_t modelId, unsigned submodel)
{
    auto* state = static_cast<CGrTransformState*>(IGrIdLookup(DDI_ID_TRANSFORM_STATE, stateId));
    auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, modelId));
    // The depth row of projection x view, carried into the space of each of
    // the submodel's transforms.
    GrMatrix product;
    GrMatrixMultiply(&product, state->m_projection, state->m_view);
    const float* r = product.m[2];
    unsigned count;
    const GrMatrix* first;
    IGrModelGetSubmodelTransforms(model, submodel, &count, &first);
    // A vertex without a group reads the first plane: there is always one.
    s_depthPlanes.SetCount(std::max(count, 1u) * 4);
    // Read after SetCount, which may move the storage.
    float* out = s_depthPlanes.Ptr();
    if (!count) {
        std::copy(r, r + 4, out);
        return out;
    }
    for (unsigned i = 0; i < count; ++i, out += 4) {
        const GrMatrix& t = first[i];
        // The transforms have an implied last row of 0 0 0 1, so r[3] adds to the constant term
        // alone. With r = (0, 0, 0.1, 0) and a shift of 5 along z, the constant becomes 0.5.
        for (unsigned j = 0; j < 4; ++j)
            out[j] = r[0] * t.m[0][j] + r[1] * t.m[1][j] + r[2] * t.m[2][j];
        out[3] += r[3];
    }
    // Not out, which by now points past the last plane.
    return s_depthPlanes.Ptr();
}
