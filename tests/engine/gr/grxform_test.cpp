// Transform stacks and snapshots against an independent model.
#include <cstring>

#include "tests/engine/gr/grmathref.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

const double GRXFORM_PI = 3.14159265358979323846;

// Returns a reference to the live slot, not a copy. A later operation on the same stack may
// rewrite that slot or move the top elsewhere, so a test that needs the old value copies the
// matrix first, as PushPopAndCopyOnWrite does with its saved matrix.
const GrMatrix& Top(unsigned transform)
{
    return *GrTransformGetTop(transform);
}

// The projection stack's inverse stays the inverse of its top.
::testing::AssertionResult InverseInStep()
{
    // The expected inverse is computed afresh from the current top on each call, so an update of
    // the stored inverse that was missed or doubled shows up as a mismatch.
    return MatNear(*IGrTransformGetInverseProjection(),
                   RefMat::From(Top(GR_TRANSFORM_PROJECTION)).Inverse(), 1e-3);
}

GrVec3 GrxformApply(const RefMat& m, GrVec3 p)
{
    // The point goes through the model as doubles and is narrowed to float at the very end, so the
    // expected value carries a single rounding per component.
    double in[3] = {p.x, p.y, p.z}, out[3];
    m.Apply(in, 1, out);
    return {float(out[0]), float(out[1]), float(out[2])};
}

void ExpectVecNear(GrVec3 a, GrVec3 b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

class GrTransform : public CGrTest
{
};

TEST_F(GrTransform, OperationsComposeLikeTheModel)
{
    // Each operation post-multiplies the top; the model does the same in
    // double precision. The rotation turns points clockwise about the axis
    // (the model's rotation by the negated angle).
    for (unsigned transform : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_WORLD}) {
        RefMat model = RefMat::Identity();
        GrTransformIdentity(transform);

        GrTransformTranslate(transform, {1, 2, 3});
        model = model * RefMat::Translation(1, 2, 3);
        EXPECT_TRUE(MatNear(Top(transform), model));

        // The axis must have unit length: 0.36 + 0.64 = 1. ChecksOfTheArguments shows that
        // GrTransformRotate refuses one whose squared length is off by 0.02 or more.
        const double axis[3] = {0, 0.6, 0.8};
        GrTransformRotate(transform, {0, 0.6f, 0.8f}, 0.9f);
        model = model * RefMat::Rotation(axis[0], axis[1], axis[2], -0.9);
        EXPECT_TRUE(MatNear(Top(transform), model));
        EXPECT_TRUE(Top(transform).flags & GR_MATRIX_ROTATION);

        GrTransformScale(transform, {2, 3, 4});
        model = model * RefMat::Scale(2, 3, 4);
        EXPECT_TRUE(MatNear(Top(transform), model));
        EXPECT_TRUE(Top(transform).flags & GR_MATRIX_NON_UNIFORM_SCALE);

        GrTransformScaleUniform(transform, 0.5f);
        model = model * RefMat::Scale(0.5, 0.5, 0.5);
        EXPECT_TRUE(MatNear(Top(transform), model));

        GrTransformScaleTranslate(transform, {1, 2, 1}, {-4, 0, 5});
        // The scale acts on the point first and the translation is added unscaled. The point (1,
        // 1, 1) becomes (1, 2, 1) and then (-3, 2, 6), before the earlier operations apply.
        model = model * RefMat::Translation(-4, 0, 5) * RefMat::Scale(1, 2, 1);
        EXPECT_TRUE(MatNear(Top(transform), model));

        // The three arrays are the rows of an affine matrix with the translation in the fourth
        // column. This one sends (x, y, z) to (y + 7, -x, z - 2). The model starts from identity
        // so that its fourth row stays 0, 0, 0, 1.
        const float r0[4] = {0, 1, 0, 7}, r1[4] = {-1, 0, 0, 0}, r2[4] = {0, 0, 1, -2};
        GrTransformMultiply(transform, r0, r1, r2);
        RefMat r = RefMat::Identity();
        for (unsigned j = 0; j < 4; ++j) {
            r.m[0][j] = r0[j];
            r.m[1][j] = r1[j];
            r.m[2][j] = r2[j];
        }
        model = model * r;
        EXPECT_TRUE(MatNear(Top(transform), model));

        GrTransformLookAt(transform, {1, 1, 1}, {4, 5, 1}, {0, 0, 1});
        RefMat look = RefMat::Identity();
        // The view direction is (4, 5, 1) - (1, 1, 1) = (3, 4, 0), which has length 5 and so
        // normalizes to (0.6, 0.8, 0). The side vector is up cross forward, (-0.8, 0.6, 0). As
        // rows of the matrix they make forward the local z, and since the eye is subtracted first,
        // the target ends at (0, 0, 5).
        const double f[3] = {0.6, 0.8, 0}, side[3] = {-0.8, 0.6, 0}, up[3] = {0, 0, 1};
        for (unsigned j = 0; j < 3; ++j) {
            look.m[0][j] = side[j];
            look.m[1][j] = up[j];
            look.m[2][j] = f[j];
        }
        model = model * look * RefMat::Translation(-1, -1, -1);
        EXPECT_TRUE(MatNear(Top(transform), model, 1e-3));

        // One check after all seven operations is enough: the inverse is built up along with the
        // top, so an error in any earlier step would still be in it here.
        if (transform == GR_TRANSFORM_PROJECTION) {
            EXPECT_TRUE(InverseInStep());
        }
    }
}

TEST_F(GrTransform, ProjectionsMapTheirVolumes)
{
    const float d = 100;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // The rectangle lies at depth d and is off centre, hence the shear flag. Its centre is (10,
    // 10) and its half sizes are 30 and 20. For the point (20, 15, 50) the centre line has reached
    // (5, 5), so x is (20 - 5) / 30 = 0.5, y is (15 - 5) / 20 = 0.5 and z is 50 / 100 = 0.5.
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION, {-20, -10, 40, 30}, d);
    const GrMatrix& f = Top(GR_TRANSFORM_PROJECTION);
    EXPECT_EQ(f.flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR);
    // Far corners to (+-1, +-1, 1), the eye to the origin.
    ExpectVecNear(GrMatrixTransformPoint(f, {-20, -10, d}), {-1, -1, 1}, 1e-5f);
    ExpectVecNear(GrMatrixTransformPoint(f, {40, 30, d}), {1, 1, 1}, 1e-5f);
    // Half way, the corner of the cross-section: (1, 1) once divided by depth.
    ExpectVecNear(GrMatrixTransformPoint(f, {20, 15, d / 2}), {0.5f, 0.5f, 0.5f}, 1e-5f);
    EXPECT_TRUE(InverseInStep());

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // The rectangle maps to -1..1 without regard to depth, and z is divided by the far distance.
    // The point (640, 0, 5) therefore gives x = 1 at the right edge, y = -1 at the lower edge and
    // z = 5 / 10.
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, {0, 0, 640, 480}, 10);
    const GrMatrix& o = Top(GR_TRANSFORM_PROJECTION);
    EXPECT_EQ(o.flags, 0x16u);
    ExpectVecNear(GrMatrixTransformPoint(o, {640, 0, 5}), {1, -1, 0.5f}, 1e-5f);
    EXPECT_TRUE(InverseInStep());

    // Perspective: the vertical and horizontal extents of each kind.
    struct Case
    {
        EGrPerspectiveType type;
        float aspect;
        // Half extents of the view per unit of depth. The field of view is 1 radian, so the half
        // angle is 0.5 and its tangent about 0.546. At aspect 2 the vertical kind gives v = 0.546
        // and h = 1.093, while the horizontal kind gives h = 0.546 and v = 0.273.
        double h, v;
    } cases[] = {
        {GR_PERSPECTIVE_VERTICAL, 2.0f, 2 * std::tan(0.5), std::tan(0.5)},
        {GR_PERSPECTIVE_HORIZONTAL, 2.0f, std::tan(0.5), std::tan(0.5) / 2},
        {GR_PERSPECTIVE_DIAGONAL, 1.0f, std::tan(0.5) / std::sqrt(2.0),
         std::tan(0.5) / std::sqrt(2.0)},
        // Wider than 16:9 keeps the vertical extent of 16:9.
        {GR_PERSPECTIVE_DIAGONAL, 2.0f, 2 * std::tan(0.5) / std::sqrt(1.777778 * 1.777778 + 1),
         std::tan(0.5) / std::sqrt(1.777778 * 1.777778 + 1)},
    };
    for (const Case& c : cases) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.0f, d, c.aspect, c.type);
        const GrMatrix& p = Top(GR_TRANSFORM_PROJECTION);
        // The point is the far corner computed from the expected extents, so it lands on (1, 1, 1)
        // just when both extents and the far distance are right. The slopes read back below must
        // be the same h and v.
        GrVec3 corner = GrMatrixTransformPoint(p, {float(c.h * d), float(c.v * d), d});
        ExpectVecNear(corner, {1, 1, 1}, 1e-4f);
        float slopes[2];
        GrTransformGetProjectionSlopes(slopes);
        EXPECT_NEAR(slopes[0], c.h, 1e-5);
        EXPECT_NEAR(slopes[1], c.v, 1e-5);
    }

    // Converting a field of view keeps the same view.
    const float fovV = 1.0f, aspect = 1.5f;
    // Conversion works on the tangent of the half angle, not on the angle. With aspect 1.5 the
    // tangent 0.546 becomes 0.819, a horizontal angle of about 1.37 radians rather than 1.5. The
    // diagonal tangent is the vertical one times sqrt(1.5 * 1.5 + 1), about 0.985.
    float fovH =
        GrTransformConvertFov(fovV, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(std::tan(fovH / 2), std::tan(0.5) * 1.5, 1e-5);
    float fovD =
        GrTransformConvertFov(fovH, aspect, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_DIAGONAL);
    EXPECT_NEAR(std::tan(fovD / 2), std::tan(0.5) * std::sqrt(1.5 * 1.5 + 1), 1e-5);
    // Compared exactly: converting to the same kind must hand the angle back untouched, with no
    // rounding from a trip through the tangent.
    EXPECT_EQ(GrTransformConvertFov(0.7f, 2, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_DIAGONAL),
              0.7f);
    // A death test runs its statement in a child process, so whatever the call changes before it
    // stops is not seen by the lines that follow. This holds for all the death tests below.
    EXPECT_DEATH(GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1, 1, 1, EGrPerspectiveType(3)),
                 "No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTransform, WindowsMapSourceToDestination)
{
    struct Case
    {
        GrRect source, dest;
        GrVec2 offset, scale;
        bool depth;
        uint32_t flags;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {3, 0}, {1, 1}, false, 0},
        {{0, 0, 10, 10}, {0, 0, 20, 20}, {0, 0}, {1, 1}, false, GR_MATRIX_SCALE},
        {{0, 0, 10, 10},
         {5, 5, 25, 45},
         {1, 2},
         {1, 1},
         false,
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {{0, 0, 10, 10},
         {5, 5, 25, 45},
         {1, 2},
         {0.5f, 1},
         true,
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR},
    };
    for (const Case& c : cases) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetWindow(GR_TRANSFORM_PROJECTION, c.source, c.dest, c.offset, c.scale, c.depth);
        const GrMatrix& m = Top(GR_TRANSFORM_PROJECTION);
        // The flags must match exactly. A mere offset sets none, equal scales set the scale flag
        // alone, unequal ones add the non-uniform flag, and the depth form adds shear because its
        // offsets multiply z.
        EXPECT_EQ(m.flags, c.flags);
        // The translation is the difference of the two centres plus the offset, and it is added
        // after scaling. In the third case the scales are 2 and 4 and the translation is (15 - 5 +
        // 1, 25 - 5 + 2) = (11, 22), so (3, 4) goes to (17, 38).
        double sx = (c.dest.x1 - c.dest.x0) / (c.source.x1 - c.source.x0) * c.scale.x;
        double sy = (c.dest.y1 - c.dest.y0) / (c.source.y1 - c.source.y0) * c.scale.y;
        double tx = (c.dest.x0 + c.dest.x1 - c.source.x0 - c.source.x1) / 2 + c.offset.x;
        double ty = (c.dest.y0 + c.dest.y1 - c.source.y0 - c.source.y1) / 2 + c.offset.y;
        // A point at depth 2: the offsets scale with depth in the depth form.
        double z = 2, k = c.depth ? z : 1;
        // In the last case the x scale is halved to 1 and the translation is doubled by the depth
        // of 2, so (3, 4, 2) goes to (3 + 22, 16 + 44, 2) = (25, 60, 2).
        GrVec3 p = GrMatrixTransformPoint(m, {3, 4, float(z)});
        EXPECT_NEAR(p.x, 3 * sx + tx * k, 1e-4);
        EXPECT_NEAR(p.y, 4 * sy + ty * k, 1e-4);
        EXPECT_NEAR(p.z, z, 1e-6);
        EXPECT_TRUE(InverseInStep());
    }
}

TEST_F(GrTransform, PushPopAndCopyOnWrite)
{
    const unsigned W = GR_TRANSFORM_WORLD;
    GrTransformIdentity(W);
    GrTransformTranslate(W, {1, 0, 0});
    GrTransformIdentity(W);
    const GrMatrix* base = &Top(W);
    GrTransformIdentity(W);
    EXPECT_EQ(&Top(W), base); // repeated loads do not climb

    GrTransformTranslate(W, {5, 0, 0});
    // This has to be a copy. The tests after each pop compare it byte by byte, flags included,
    // which holds because a pop goes back to the stored matrix instead of undoing the operations
    // numerically.
    const GrMatrix saved = Top(W);
    // A push by itself writes no matrix. The first change after it takes a new slot, and that is
    // what keeps the pushed value intact for the pop.
    GrTransformPush(W);
    GrTransformTranslate(W, {0, 1, 0});
    const GrMatrix* first = &Top(W);
    EXPECT_NE(first, base); // the saved slot is not written
    GrTransformTranslate(W, {0, 1, 0});
    EXPECT_EQ(&Top(W), first); // the second changes its own slot in place
    GrTransformRotate(W, {0, 0, 1}, 1.0f);
    GrTransformScale(W, {1, 2, 3});
    GrTransformPop(W, 1);
    EXPECT_EQ(std::memcmp(&Top(W), &saved, sizeof(GrMatrix)), 0);

    GrTransformPush(W);
    GrTransformTranslate(W, {0, 0, 9});
    // Drops what was done at this level and opens the level again in one call. The translation by
    // 9 is gone, yet the push count is unchanged, so the next pop still succeeds and the one after
    // it finds nothing left.
    GrTransformPopPush(W, 1);
    EXPECT_EQ(std::memcmp(&Top(W), &saved, sizeof(GrMatrix)), 0);
    GrTransformPop(W, 1); // the level is still there
    EXPECT_DEATH(GrTransformPop(W, 1), "m_pushIndex >= popCount");
    // A count of zero is refused as well, so callers must skip the call when they have nothing to
    // pop.
    EXPECT_DEATH(GrTransformPop(W, 0), "popCount");
    // Pushes have their own limit, apart from the one on matrix slots: no operation is done here,
    // and 30 unmatched pushes are enough to reach it.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 30; ++i)
                GrTransformPush(W);
        },
        "m_pushIndex != PUSH_COUNT");
    EXPECT_DEATH(
        {
            for (int i = 0; i < 96; ++i)
                GrTransformScaleUniform(W, 1);
        },
        "m_matrixIndex != MATRIX_COUNT");

    // The projection's inverse follows pushes and pops.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 50);
    // The scale and translation under this push change the stored inverse too, so the pop has to
    // bring back the inverse of the frustum together with the frustum itself.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformScale(GR_TRANSFORM_PROJECTION, {2, 2, 1});
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, {0.5f, 0, 0});
    EXPECT_TRUE(InverseInStep());
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    EXPECT_TRUE(InverseInStep());
}

TEST_F(GrTransform, ChecksOfTheArguments)
{
    // These two calls must succeed. A negative component is accepted by GrTransformScale on the
    // secondary texture stack, and a negative uniform scale on the first texture stack. The same
    // values given to the uniform and scale-translate calls on the secondary stack are refused
    // below.
    GrTransformScale(GR_TRANSFORM_TEXTURE_SECONDARY, {-1, 1, 1});
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, -1);
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_TEXTURE_SECONDARY, -1), "scale > 0");
    EXPECT_DEATH(GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE_SECONDARY, {-1, 1, 1}, {}),
                 "scale.x > 0");
    // It is the stack that is refused, not the values: even a scale by 1 is an error on the view
    // stack.
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_VIEW, {1, 1, 1}), "transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformSetFrustum(GR_TRANSFORM_VIEW, {-1, -1, 1, 1}, 1),
                 "transform != GR_TRANSFORM_VIEW");
    // The squared length is 1.21, off by 0.21 against a limit of 0.02. The expected text is a
    // regular expression, so its parentheses are escaped.
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, {0, 0, 1.1f}, 1),
                 "fabs\\(magSq - 1.0f\\) < 0.02f");
    EXPECT_DEATH(GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}),
                 "fabs\\(upMag - 1.0f\\) < 0.01f");
    // GR_TRANSFORMS is the count of stacks, so it is the first index out of range.
    EXPECT_DEATH(GrTransformIdentity(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
}

TEST_F(GrTransform, InversesAndPointTransforms)
{
    // Pop-inverse leaves the inverse of what was applied since the push.
    const unsigned W = GR_TRANSFORM_WORLD;
    GrTransformIdentity(W);
    GrTransformTranslate(W, {1, 2, 3});
    RefMat base = RefMat::From(Top(W));
    GrTransformPush(W);
    GrTransformRotate(W, {1, 0, 0}, 0.3f);
    GrTransformScaleUniform(W, 2);
    // The angle is negated here for the same reason as in OperationsComposeLikeTheModel.
    RefMat applied = RefMat::Rotation(1, 0, 0, -0.3) * RefMat::Scale(2, 2, 2);
    GrTransformPopInverse(W);
    // The inverse of base * applied, multiplied by base, reduces to the inverse of applied, so the
    // translation by (1, 2, 3) cancels out and the scale of 2 comes back as 0.5.
    EXPECT_TRUE(MatNear(Top(W), (base * applied).Inverse() * base, 1e-4));

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION, {-2, -1, 2, 1}, 10);
    RefMat frustum = RefMat::From(Top(GR_TRANSFORM_PROJECTION));
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, {0, 0, 1});
    RefMat c = RefMat::From(Top(GR_TRANSFORM_PROJECTION));
    GrTransformPopInverse(GR_TRANSFORM_PROJECTION);
    // The frustum cancels in the same way, which leaves a translation by (0, 0, -1) on top of the
    // projection stack.
    EXPECT_TRUE(MatNear(Top(GR_TRANSFORM_PROJECTION), c.Inverse() * frustum, 1e-4));
    EXPECT_TRUE(InverseInStep());

    // Points and vectors, forwards and back.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Looking along +y from (10, 0, 5), the view takes (x, y, z) to (10 - x, z - 5, y). The point
    // (-4, 5, 0) therefore becomes (14, -5, 5).
    GrTransformLookAt(GR_TRANSFORM_VIEW, {10, 0, 5}, {10, 10, 5}, {0, 0, 1});
    RefMat view = RefMat::From(Top(GR_TRANSFORM_VIEW));
    GrVec3 points[2] = {{1, 2, 3}, {-4, 5, 0}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    ExpectVecNear(points[1], GrxformApply(view, {-4, 5, 0}), 1e-4f);
    // The points are transformed in place, so running the inverse over the results of the call
    // before must restore the starting values.
    GrTransformPoints(GR_TRANSFORM_VIEW, true, 2, points);
    ExpectVecNear(points[0], {1, 2, 3}, 1e-4f);
    GrVec3 vector = {0, 1, 0};
    // Vectors ignore the translation. Treated as a point, (0, 1, 0) would give (10, -5, 1) instead
    // of (0, 0, 1).
    GrTransformVectors(GR_TRANSFORM_VIEW, false, 1, &vector);
    ExpectVecNear(vector, {0, 0, 1}, 1e-5f);
    GrTransformVectors(GR_TRANSFORM_VIEW, true, 1, &vector);
    ExpectVecNear(vector, {0, 1, 0}, 1e-5f);
    GrVec3 projected = {1, 1, 5};
    // The top is now a translation by (0, 0, -1), so going back through it adds 1 to z and the
    // expected point is (1, 1, 6).
    GrTransformPoints(GR_TRANSFORM_PROJECTION, true, 1, &projected);
    ExpectVecNear(projected, GrxformApply(frustum.Inverse() * c, {1, 1, 5}), 1e-3f);

    // With the view inverted into the world transform the two cancel.
    GrTransformIdentity(W);
    GrTransformMultiplyInverseView(W);
    EXPECT_TRUE(MatNear(Top(W), view.Inverse(), 1e-4));
    GrTransformStrip(W, GR_STRIP_TRANSLATION);
    EXPECT_EQ(Top(W).m[1][3], 0.0f);

    GrTransformScale(W, {1, 2, 1});
    GrVec3 p = {1, 1, 1};
    // Going back through this world matrix is refused because of its flag. The scale of 2 on y
    // alone is what sets it.
    EXPECT_DEATH(GrTransformPoints(W, true, 1, &p), "GR_MATRIX_NON_UNIFORM_SCALE");
}

TEST_F(GrTransform, ScreenPointsAndTheBackEndForm)
{
    const float d = 200;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // A vertical angle of 90 degrees makes the half extent equal to the depth, and aspect 1 does
    // the same for x. With the view below, screen x points to world -x, screen y to world +z and
    // depth to world +y, with the eye at height 10.
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, float(GRXFORM_PI / 2), d, 1,
                              GR_PERSPECTIVE_VERTICAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 10}, {0, 1, 10}, {0, 0, 1});

    // The far corner (1, 1) lies at (d, d, d) from the eye; unit scale reaches
    // the far plane, the other the near plane.
    GrVec3 out;
    // The corner (d, d, d) in view space turns into (-d, d, 10 + d) in the world. The near point
    // at the screen's centre lies 200 / 1024, about 0.195, ahead of the eye.
    GrTransformUnproject(&out, 1, 1, true);
    ExpectVecNear(out, {-d, d, 10 + d}, 1e-2f);
    GrTransformUnproject(&out, 0, 0, false);
    ExpectVecNear(out, {0, d / 1024, 10}, 1e-4f);
    // The result is a unit direction in world space and leaves out the eye's position. Screen (0,
    // 1) is (0, 1, 1) in view space, which is equally far ahead and up.
    GrTransformScreenToDirection(&out, 0, 1);
    ExpectVecNear(out, {0, float(std::sqrt(0.5)), float(std::sqrt(0.5))}, 1e-5f);

    // Depth d / 1024 maps to 0, the far distance to 1 after the divide.
    float pts[3][4] = {{0, 0, d / 1024, 1}, {0, 0, d, 1}, {d, d, d, 1}};
    GrTransformProjectPoints(3, pts);
    EXPECT_NEAR(pts[0][2] / pts[0][3], 0, 1e-5);
    EXPECT_NEAR(pts[1][2] / pts[1][3], 1, 1e-5);
    EXPECT_NEAR(pts[2][0] / pts[2][3], 1, 1e-5);
    EXPECT_NEAR(pts[2][1] / pts[2][3], 1, 1e-5);

    // The view's back-end form is the transposed matrix.
    HGrDevice device = MakeDevice();
    // A snapshot taken with GrTransformStateGet is given back with GrTransformStateRelease. The
    // one from GrTransformGetState in the tests below is the current snapshot, kept between calls,
    // and is not released by its user.
    CGrTransformState* state = GrTransformStateGet();
    float view[16], projection[16], eye[3];
    DdiRecord::DeviceCallbacks(IdOf(device))
        ->transformGetViewProjection(state->m_id, view, projection, eye);
    const GrMatrix& v = Top(GR_TRANSFORM_VIEW);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(view[j * 4 + i], v.m[i][j]);
    // The stored matrix has three rows, so the fourth one, 0, 0, 0, 1, has to be filled in. After
    // transposing, its last element sits at index 15 and the translation at 12 to 14.
    EXPECT_EQ(view[15], 1.0f);
    EXPECT_NEAR(eye[2], 10, 1e-5);
    // This element feeds z into w with factor 1, which makes the later divide a divide by depth.
    EXPECT_NEAR(projection[2 * 4 + 3], 1, 1e-6);
    GrTransformStateRelease(state);
}

TEST_F(GrTransform, SnapshotsHoldTheViewVolume)
{
    HGrDevice first = MakeDevice();
    HGrDevice second = MakeDevice();
    const float d = 100;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, float(GRXFORM_PI / 2), d, 2,
                              GR_PERSPECTIVE_VERTICAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});

    CGrTransformState* state = GrTransformGetState();
    const GrPlane* planes;
    const GrVec3* points;
    // The volume is a pyramid: point 0 is the eye, points 1 to 4 are the far corners, and there
    // are five planes.
    GrTransformStateGetVolume(state, &planes, &points);
    ExpectVecNear(points[0], {0, 0, 0}, 1e-4f);
    // Looking along +y with x to the left: the far corners span x in [-2d, 2d]
    // and z in [-d, d].
    for (unsigned i = 1; i < 5; ++i) {
        EXPECT_NEAR(points[i].y, d, 1e-3);
        EXPECT_NEAR(std::fabs(points[i].x), 2 * d, 1e-3);
        EXPECT_NEAR(std::fabs(points[i].z), d, 1e-3);
    }
    // Outward normals: a point ahead is inside every plane, points off to
    // each side or beyond the far plane are outside one.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_LT(GrPlaneDistance({0, 50, 0}, planes[i]), 0) << i;
    // At y = 50 the view is 100 wide and 50 high to either side of its axis, so 150 and 80 lie
    // beyond one side plane each. The last point is on the axis but past the far distance of 100.
    unsigned outside = 0;
    for (GrVec3 p : {GrVec3{150, 50, 0}, GrVec3{-150, 50, 0}, GrVec3{0, 50, 80}, GrVec3{0, 50, -80},
                     GrVec3{0, 150, 0}}) {
        unsigned count = 0;
        for (unsigned i = 0; i < 5; ++i)
            count += GrPlaneDistance(p, planes[i]) > 0;
        EXPECT_EQ(count, 1u);
        outside += count;
    }
    EXPECT_EQ(outside, 5u);
    GrTransformStateInfo info;
    GrTransformStateGetInfo(state, &info);
    // The far distance is measured from the near plane, which is at d / 1024: 100 - 0.098 is about
    // 99.902.
    EXPECT_NEAR(info.farDistance, d * (1 - 1.0f / 1024), 0.01);
    EXPECT_EQ(info.occluderCount, 0u);

    // An occluder: a square ahead hides what is behind it.
    const GrVec3 quad[1][4] = {{{-10, 20, -10}, {10, 20, -10}, {10, 20, 10}, {-10, 20, 10}}};
    // Occluders go into the snapshot that already exists, so reading the same state again must
    // report the new one.
    GrTransformSetOccluders(1, quad);
    GrTransformStateGetInfo(state, &info);
    ASSERT_EQ(info.occluderCount, 1u);
    GrBounds hidden, beside;
    GrBoundsFromBox(&hidden, {-1, 40, -1}, {1, 42, 1});
    // Seen from the eye, the square at y = 20 with half width 10 covers 20 to either side at y =
    // 40. The first box is inside that range, while this one at x = 30 is clear of it and still
    // within the view, which reaches 80 there.
    GrBoundsFromBox(&beside, {30, 40, -1}, {32, 42, 1});
    float depth;
    EXPECT_FALSE(
        GrBoundsCullView(hidden, info.planes, info.farDistance, 1, info.occluders, &depth));
    EXPECT_TRUE(GrBoundsCullView(beside, info.planes, info.farDistance, 1, info.occluders, &depth));

    // Two devices built the snapshot; changing the world transform keeps it,
    // changing the view drops it and each device is told to free it.
    for (HGrDevice device : {first, second})
        DdiIdMarkResident(IdOf(device), DDI_ID_TRANSFORM_STATE, state->m_id);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 0, 0});
    EXPECT_EQ(GrTransformGetState(), state);
    // Clears the recorded commands before the change to the view, so that the count covers just
    // the frees it causes. Those are counted after both devices have been flushed.
    DdiRecord::Reset();
    GrTransformTranslate(GR_TRANSFORM_VIEW, {0, 0, -1});
    EXPECT_EQ(IGrTransformGetSpareCount(), 1u);
    GrDeviceFlush(first);
    GrDeviceFlush(second);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_FREE_ID), 2u);
    // The next one comes from the spare list.
    CGrTransformState* next = GrTransformStateGet();
    EXPECT_EQ(next, state);
    EXPECT_EQ(IGrTransformGetSpareCount(), 0u);
    EXPECT_NE(next->m_id, DDI_INVALID_ID);
    GrTransformStateRelease(next);
}

TEST_F(GrTransform, OrthographicSnapshot)
{
    HGrDevice device = MakeDevice();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, {-10, -5, 10, 5}, 50);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const GrPlane* planes;
    const GrVec3* points;
    GrTransformStateGetVolume(GrTransformGetState(), &planes, &points);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_LT(GrPlaneDistance({0, 25, 0}, planes[i]), 0) << i;
    // The volume is a box that does not widen with depth: 10 to either side in x, 5 in z, and 50
    // along y. Each point passes one of these limits and stays within the others.
    for (GrVec3 p : {GrVec3{12, 25, 0}, GrVec3{-12, 25, 0}, GrVec3{0, 25, 6}, GrVec3{0, 25, -6},
                     GrVec3{0, 60, 0}}) {
        unsigned count = 0;
        for (unsigned i = 0; i < 5; ++i)
            count += GrPlaneDistance(p, planes[i]) > 0;
        EXPECT_EQ(count, 1u);
    }
    // Building a snapshot needs an open device, so with this one closed and the stacks reset the
    // request must fail on the device count.
    EXPECT_DEATH(
        {
            CloseDevice(device);
            IGrTransformResetStacks();
            GrTransformGetState();
        },
        "IGrDeviceGetCount\\(\\)");
}

TEST_F(GrTransform, LoadsAndDeviceAspect)
{
    HGrDevice device = MakeDevice();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 10);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    CGrTransformState* state = GrTransformGetState();
    const GrMatrix* matrices = GrTransformStateGetMatrices(state);
    EXPECT_EQ(std::memcmp(&matrices[1], &Top(GR_TRANSFORM_PROJECTION), sizeof(GrMatrix)), 0);

    // A load neither drops the snapshot nor touches the projection's inverse.
    const GrMatrix inverseBefore = *IGrTransformGetInverseProjection();
    GrMatrix m;
    const float r0[4] = {2, 0, 0, 1}, r1[4] = {0, 2, 0, 0}, r2[4] = {0, 0, 2, 0};
    GrMatrixSetRows(&m, r0, r1, r2);
    // A load replaces the matrix and its flags as they are, while the stored inverse still belongs
    // to the frustum. Code that needs the inverse cannot rely on it after loading the projection
    // this way.
    GrTransformLoad(GR_TRANSFORM_PROJECTION, m);
    EXPECT_EQ(std::memcmp(&Top(GR_TRANSFORM_PROJECTION), &m, sizeof(GrMatrix)), 0);
    EXPECT_EQ(std::memcmp(IGrTransformGetInverseProjection(), &inverseBefore, sizeof(GrMatrix)), 0);
    EXPECT_EQ(GrTransformGetState(), state);
    GrTransformLoad(GR_TRANSFORM_WORLD, m);
    EXPECT_EQ(Top(GR_TRANSFORM_WORLD).flags, m.flags);

    // The aspect of the device's current mode, or 1 without a size.
    struct Case
    {
        uint32_t width, height;
        double aspect;
    } cases[] = {{1600, 900, 16.0 / 9}, {0, 900, 1}, {800, 0, 1}};
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    for (const Case& c : cases) {
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, c.width);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, c.height);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.0f, 10,
                                           GR_PERSPECTIVE_VERTICAL);
        float slopes[2];
        GrTransformGetProjectionSlopes(slopes);
        // The vertical kind makes the horizontal slope the vertical one times the aspect, so their
        // ratio gives back the aspect used: about 1.778 for 1600 by 900. A width or height of zero
        // must fall back to 1 and not reach a division.
        EXPECT_NEAR(slopes[0] / slopes[1], c.aspect, 1e-5);
    }

    // Stripping the projection strips its inverse alike.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, {1, 2, 3});
    // The top loses (1, 2, 3) and the inverse must lose (-1, -2, -3) as well, leaving identity in
    // both.
    GrTransformStrip(GR_TRANSFORM_PROJECTION, GR_STRIP_TRANSLATION);
    EXPECT_TRUE(MatNear(Top(GR_TRANSFORM_PROJECTION), RefMat::Identity()));
    EXPECT_TRUE(InverseInStep());
}
