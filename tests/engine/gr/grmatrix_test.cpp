// Matrices and bounds against an independent model.
#include <limits>

#include "tests/engine/gr/grmathref.h"

namespace {

// The fast square roots of the bounds are good to about 8 bits.
const float FAST = 0.006f;

// Builds the matrix through GrMatrixSetRows, so its flags are derived from the rows and not chosen
// by the test.
GrMatrix Rows(const float (&r)[3][4])
{
    GrMatrix m;
    GrMatrixSetRows(&m, r[0], r[1], r[2]);
    return m;
}

} // namespace

TEST(GrMatrix, FlagsFollowTheRows)
{
    // Chosen by squared length: rows of 1.005 still count as unscaled, rows of 1.02 do not. The
    // last case mixes two effects: its off-diagonal 0.5 sets the rotation flag, and its squared
    // row lengths 4, 4 and 4.25 differ enough to be non-uniform.
    const float a = std::sqrt(1.005f), b = std::sqrt(1.02f);
    struct Case
    {
        float rows[3][4];
        uint32_t flags;
    } cases[] = {
        {{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}, 0},
        {{{a, 0, 0, 0}, {0, a, 0, 0}, {0, 0, a, 0}}, 0},
        {{{b, 0, 0, 0}, {0, b, 0, 0}, {0, 0, b, 0}}, GR_MATRIX_SCALE},
        {{{b, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATION},
        {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0.5f, 2, 0}},
         GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows(c.rows).flags, c.flags);

    GrMatrix m;
    // The third number of each 2D row is a translation and lands in column 3, so the 1 of uniform0
    // is read back from m[0][3].
    const float uniform0[3] = {2, 0, 1}, uniform1[3] = {0, 2, 3};
    GrMatrixSet2d(&m, uniform0, uniform1);
    EXPECT_EQ(m.flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE); // z keeps scale 1
    EXPECT_EQ(m.m[0][3], 1.0f);
    EXPECT_EQ(m.m[2][2], 1.0f);
    // Both rows have unit length, 0.36 + 0.64 = 1, so no scale flag may appear.
    const float rot0[3] = {0.6f, 0.8f, 0}, rot1[3] = {-0.8f, 0.6f, 0};
    GrMatrixSet2d(&m, rot0, rot1);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
}

TEST(GrMatrix, ProductsMatchTheModel)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        GrMatrix a = RandomMatrix(rng), b = RandomMatrix(rng), out;
        GrMatrixMultiply(&out, a, b);
        EXPECT_TRUE(MatNear(out, RefMat::From(a) * RefMat::From(b)));
        // A product's flags are the union of its factors' flags, not a fresh look at the resulting
        // rows.
        EXPECT_EQ(out.flags, a.flags | b.flags);
        // In place.
        GrMatrix c = a;
        // The output is also the left factor here, so the multiply may not overwrite elements it
        // still has to read.
        GrMatrixMultiply(&c, c, b);
        EXPECT_TRUE(MatNear(c, RefMat::From(a) * RefMat::From(b)));

        // For bare rows the caller states the flags, and the result has those joined with the
        // matrix's own. Passing GR_MATRIX_SHEAR makes the argument visible, as GrMatrixSetRows
        // does not set it in the cases above.
        GrMatrixPreMultiplyRows(&out, a.m[0], a.m[1], a.m[2], GR_MATRIX_SHEAR, b);
        EXPECT_TRUE(MatNear(out, RefMat::From(a) * RefMat::From(b)));
        EXPECT_EQ(out.flags, b.flags | GR_MATRIX_SHEAR);
        // The rows are now the right factor, so the model's product is swapped too.
        GrMatrixPostMultiplyRows(&out, b, a.m[0], a.m[1], a.m[2], 0);
        EXPECT_TRUE(MatNear(out, RefMat::From(b) * RefMat::From(a)));
        EXPECT_EQ(out.flags, b.flags);

        // These values are exact in both float and double, so the model uses the very same offset.
        const GrVec3 offset = {1.5f, -2, 0.25f};
        // A world translation acts after the matrix and just adds to column 3. The local one below
        // acts before it, so the offset is first turned and scaled by the matrix.
        GrMatrixTranslateWorld(&out, a, offset);
        EXPECT_TRUE(MatNear(out, RefMat::Translation(1.5, -2, 0.25) * RefMat::From(a)));
        GrMatrixTranslateLocal(&out, a, offset);
        EXPECT_TRUE(MatNear(out, RefMat::From(a) * RefMat::Translation(1.5, -2, 0.25)));
        EXPECT_EQ(out.flags, a.flags);
    }
}

TEST(GrMatrix, InversesMatchTheModel)
{
    std::mt19937 rng(11);
    // Counts the matrices really compared, so that the loop cannot pass by skipping them all.
    int inverted = 0;
    for (int i = 0; i < 40; ++i) {
        GrMatrix a = RandomMatrix(rng);
        RefMat ref = RefMat::From(a);
        // The determinant of the upper 3 x 3 part, which is that of the whole matrix because the
        // bottom row is (0, 0, 0, 1). Its sign selects the expected outcome below.
        double det = ref.m[0][0] * (ref.m[1][1] * ref.m[2][2] - ref.m[1][2] * ref.m[2][1]) -
                     ref.m[0][1] * (ref.m[1][0] * ref.m[2][2] - ref.m[1][2] * ref.m[2][0]) +
                     ref.m[0][2] * (ref.m[1][0] * ref.m[2][1] - ref.m[1][1] * ref.m[2][0]);
        GrMatrix inv = a;
        GrMatrixInvert(&inv);
        // Holds for all inputs, including those whose elements are set to zero.
        EXPECT_EQ(inv.flags, a.flags);
        // Determinants above 0 and up to 0.05 are left unchecked: so close to singular, float
        // rounding grows too large for a fixed tolerance.
        if (det > 0.05) {
            EXPECT_TRUE(MatNear(inv, ref.Inverse(), 1e-3));
            ++inverted;
        } else if (det <= 0) {
            // Mirrors and singular matrices have no inverse here.
            for (const auto& row : inv.m)
                for (float v : row)
                    EXPECT_EQ(v, 0.0f);
        }
    }
    EXPECT_GT(inverted, 5);

    // The determinant is -1. A true inverse would keep -1 and 3 in row 0, so the zeros show that
    // the mirror was refused.
    const float mirror[3][4] = {{-1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GrMatrix m = Rows(mirror);
    GrMatrixInvert(&m);
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[0][0], 0.0f);

    // A uniformly scaled rotation with a translation.
    RefMat scaledRotation = RefMat::Translation(4, -1, 2) * RefMat::Rotation(0, 0.6, 0.8, 0.7) *
                            RefMat::Scale(2.5, 2.5, 2.5);
    GrMatrix s;
    float rows[3][4];
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 4; ++j)
            rows[i][j] = float(scaledRotation.m[i][j]);
    GrMatrixSetRows(&s, rows[0], rows[1], rows[2]);
    // Narrowing to float makes the row lengths differ slightly, yet they must still count as
    // uniform, because GrMatrixInvertOrthogonal refuses the non-uniform flag.
    EXPECT_EQ(s.flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    GrMatrix o = s;
    GrMatrixInvertOrthogonal(&o);
    EXPECT_TRUE(MatNear(o, scaledRotation.Inverse(), 1e-4));
    EXPECT_NEAR(GrMatrixGetMaxScale(s), 2.5f, 2.5f * FAST);

    GrVec3 p = GrMatrixTransformPoint(s, {1, 2, 3});
    // Undoes s directly from the forward matrix, without inverting it first, so the round trip
    // must return (1, 2, 3).
    GrVec3 back = GrMatrixInvTransformPoint(s, p.x, p.y, p.z);
    EXPECT_NEAR(back.x, 1, 1e-4);
    EXPECT_NEAR(back.y, 2, 1e-4);
    EXPECT_NEAR(back.z, 3, 1e-4);

    const float stretched[3][4] = {{3, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GrMatrix n = Rows(stretched);
    // The row lengths are 3, 1 and 1, and the largest is reported.
    EXPECT_NEAR(GrMatrixGetMaxScale(n), 3.0f, 3 * FAST);
    // The pattern is a regular expression matched against the assertion text, hence the escaped
    // brackets and bar.
    EXPECT_DEATH(GrMatrixInvertOrthogonal(&n),
                 "!\\(flags & \\(GR_MATRIX_NON_UNIFORM_SCALE \\| GR_MATRIX_SHEAR\\)\\)");
}

TEST(GrMatrix, StripRemovesTheAskedParts)
{
    RefMat rot = RefMat::Rotation(1, 0, 0, 0.5);
    float rows[3][4];
    const double scale[3] = {2, 3, 4};
    for (unsigned i = 0; i < 3; ++i) {
        // Each row is scaled as a whole, as if the scale acted after the rotation. The row lengths
        // are then 2, 3 and 4, and dividing them out leaves exactly the rotation.
        for (unsigned j = 0; j < 3; ++j)
            rows[i][j] = float(rot.m[i][j] * scale[i]);
        rows[i][3] = float(i + 1);
    }
    const GrMatrix base = Rows(rows);
    // Stops the test early, since the later expectations build on these flags.
    ASSERT_EQ(base.flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);

    GrMatrix m = base;
    GrMatrixStrip(&m, GR_STRIP_TRANSLATION);
    EXPECT_EQ(m.m[2][3], 0.0f);
    EXPECT_EQ(m.m[1][1], base.m[1][1]);
    EXPECT_EQ(m.flags, base.flags);

    // Stripping works in place, so each variant starts again from the base.
    m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION);
    for (unsigned i = 0; i < 3; ++i) {
        // Without the rotation each diagonal element holds the length of its row, to the precision
        // of the fast root. The next check samples one off-diagonal element per row: [0][1],
        // [1][2] and [2][0].
        EXPECT_NEAR(m.m[i][i], scale[i], scale[i] * FAST);
        EXPECT_EQ(m.m[i][(i + 1) % 3], 0.0f);
    }
    EXPECT_EQ(m.flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);

    m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION | GR_STRIP_SCALE);
    // With both parts gone the 3 x 3 part is the identity, so the tight default tolerance applies.
    EXPECT_TRUE(MatNear(m, RefMat::Translation(1, 2, 3)));
    EXPECT_EQ(m.flags, 0u);

    m = base;
    GrMatrixStrip(&m, GR_STRIP_SCALE);
    // The rows are divided by approximate lengths, so the wider tolerance is needed. The scale
    // flag is still cleared.
    EXPECT_TRUE(MatNear(m, RefMat::Translation(1, 2, 3) * rot, 2 * FAST));
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
}

TEST(GrMatrix, LookAlongMakesAViewOfTheDirection)
{
    const GrVec3 eye = {3, -4, 2};
    // Already of unit length: 0.36 + 0.64 = 1.
    const GrVec3 dir = {0.6f, 0.8f, 0};
    const GrVec3 up = {0, 0, 1};
    GrMatrix m;
    GrMatrixLookAlong(&m, eye, dir, up);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
    GrVec3 origin = GrMatrixTransformPoint(m, eye);
    EXPECT_NEAR(origin.x, 0, 1e-5);
    EXPECT_NEAR(origin.y, 0, 1e-5);
    EXPECT_NEAR(origin.z, 0, 1e-5);
    // The point is the eye plus 10 times dir, so it must land on the z axis at 10: view depth is
    // +z.
    GrVec3 ahead = GrMatrixTransformPoint(m, {eye.x + 6, eye.y + 8, eye.z});
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_NEAR(ahead.z, 10, 1e-5);
    GrVec3 above = GrMatrixTransformPoint(m, {eye.x, eye.y, eye.z + 1});
    EXPECT_NEAR(above.x, 0, 1e-5);
    EXPECT_NEAR(above.y, 1, 1e-5);
    // Right-handed: x, y and the view direction make the rows.
    GrVec3 right = GrMatrixTransformPoint(m, {eye.x + 0.8f, eye.y - 0.6f, eye.z});
    EXPECT_NEAR(std::fabs(right.x), 1, 1e-5);
}

TEST(GrBounds, BuildersAndBoxTest)
{
    GrBounds b;
    // The extents are half sizes, (1, 2, 3) here, and the sphere encloses the box: sqrt(1 + 4 +
    // 9).
    GrBoundsFromBox(&b, {0, 0, 0}, {2, 4, 6});
    EXPECT_FLOAT_EQ(b.m_center.y, 2);
    EXPECT_FLOAT_EQ(b.m_boxExtent.z, 3);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(14.0), std::sqrt(14.0) * FAST);

    const GrVec3 one = {5, 6, 7};
    GrBoundsFromPoints(&b, 1, &one, sizeof(GrVec3));
    EXPECT_EQ(b.m_center.x, 5);
    EXPECT_EQ(b.m_boxExtent.x, 0);
    EXPECT_EQ(b.m_sphereRadius, 0);
    // A count of zero is allowed and resets the centre, which still held 5 from the call before.
    GrBoundsFromPoints(&b, 0, &one, sizeof(GrVec3));
    EXPECT_EQ(b.m_center.x, 0);

    // Points inside larger vertices, picked by stride.
    struct Vertex
    {
        GrVec3 p;
        // The 9s would shift the centre if the stride were ignored and these fields were read as
        // coordinates.
        float u, v;
    } vertices[3] = {{{0, 0, 0}, 9, 9}, {{4, 0, 0}, 9, 9}, {{4, 2, 0}, 9, 9}};
    GrBoundsFromPoints(&b, 3, &vertices[0].p, sizeof(Vertex));
    EXPECT_FLOAT_EQ(b.m_center.x, 2);
    EXPECT_FLOAT_EQ(b.m_center.y, 1);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(5.0), std::sqrt(5.0) * FAST);

    // Along x the spheres cover -1 to 5, so the centre is 2 and the half size 3; along y only the
    // radius 1 counts.
    const GrSphere spheres[2] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundsFromSpheres(&b, 2, spheres);
    EXPECT_FLOAT_EQ(b.m_center.x, 2);
    EXPECT_FLOAT_EQ(b.m_boxExtent.x, 3);
    EXPECT_FLOAT_EQ(b.m_boxExtent.y, 1);
    // Unlike the points builder, this one asserts that there is at least one sphere.
    EXPECT_DEATH(GrBoundsFromSpheres(&b, 0, spheres), "count");

    GrBoundsFromBox(&b, {0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(GrBoundsTouchBox(b, {1, 1, 1}, {3, 3, 3}));
    EXPECT_FALSE(GrBoundsTouchBox(b, {2, 0, 0}, {3, 2, 2})); // a shared face only
    // Overlapping on x and y is not enough: the gap on z from 2 to 3 separates the boxes.
    EXPECT_FALSE(GrBoundsTouchBox(b, {0, 0, 3}, {2, 2, 4}));
}

TEST(GrBounds, SphereRaysAndCones)
{
    const GrSphere s = {10, 0, 0, 2};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        GrVec3 origin, dir;
        float expected;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 8},    // straight at it
        {{11, 0, 0}, {1, 0, 0}, 0},   // starting inside
        {{0, 3, 0}, {1, 0, 0}, inf},  // passing by
        {{0, 0, 0}, {-1, 0, 0}, inf}, // looking away
        {{0, 1, 0}, {1, 0, 0}, float(10 - std::sqrt(3.0))},
    };
    // In the last case the ray passes 1 from the centre, so it enters sqrt(4 - 1) before the
    // closest point at 10, at about 8.27.
    for (const Case& c : cases) {
        float d = GrSphereRayDistance(s, c.origin, c.dir);
        // Infinity needs an exact comparison, because the difference of two infinities is NaN and
        // would fail EXPECT_NEAR.
        if (c.expected == inf)
            EXPECT_EQ(d, inf);
        else
            EXPECT_NEAR(d, c.expected, 0.02f);
    }

    // The last argument is the cone's widening per unit of distance along its axis. At 0 the cone
    // is a bare ray, which still touches a sphere on the axis.
    EXPECT_TRUE(GrSphereTouchCone(s, {0, 0, 0}, {1, 0, 0}, 0.0f));
    EXPECT_TRUE(GrSphereTouchCone(s, {0, 5, 0}, {1, 0, 0}, 0.5f));   // 10 x 0.5 + 2 >= 5
    EXPECT_FALSE(GrSphereTouchCone(s, {0, 8, 0}, {1, 0, 0}, 0.5f));  // 7 < 8
    EXPECT_FALSE(GrSphereTouchCone(s, {20, 3, 0}, {1, 0, 0}, 1.0f)); // behind the apex
}

TEST(GrBounds, ViewVolumeCulling)
{
    // A box-shaped volume: |x| <= 10, |z| <= 10, y from 0 to the far plane at 100.
    const GrPlane volume[5] = {
        {-1, 0, 0, -10}, {0, 0, -1, -10}, {1, 0, 0, -10}, {0, 0, 1, -10}, {0, 1, 0, -100}};
    // Must match the last plane of the volume, whose offset is -100. The normals point outwards: a
    // point is inside a plane when normal · point + offset <= 0.
    const float D = 100;
    auto cull = [&](GrVec3 c, float half, float* depth, unsigned occluders = 0,
                    const GrPlane* planes = nullptr) {
        GrBounds b;
        GrBoundsFromBox(&b, {c.x - half, c.y - half, c.z - half},
                        {c.x + half, c.y + half, c.z + half});
        return GrBoundsCullView(b, volume, D, occluders, planes, depth);
    };
    float depth;
    GrBounds probe;
    GrBoundsFromBox(&probe, {-1, -1, -1}, {1, 1, 1});
    // Taken from the layer and not computed as sqrt(3), because its approximate root could be off
    // by more than the 0.01 margins below.
    const float r = probe.m_sphereRadius;

    EXPECT_TRUE(cull({0, 50, 0}, 1, &depth));
    // The sphere's nearest y, from 0 to D, maps onto 1/1024 to 1. Here (50 - 1.732) / 100 gives
    // about 0.483.
    EXPECT_NEAR(depth, (D - 50 - r) * 1023 / 1024 / D + 1.0f / 1024, 1e-6);
    // Just beyond the far distance, and on the eye's side of the far plane.
    EXPECT_FALSE(cull({0, -r - 0.01f, 0}, 1, &depth));
    EXPECT_EQ(depth, 0.0f);
    // A flat record whose near side lies on the far plane.
    GrBounds flat = {{0, 101, 0}, 1, {0, 1, 0}};
    EXPECT_TRUE(GrBoundsCullView(flat, volume, D, 0, nullptr, &depth));
    EXPECT_NEAR(depth, 1.0f, 1e-6);
    EXPECT_FALSE(cull({0, 100 + r + 0.01f, 0}, 1, &depth));

    // The sphere reaches into the volume but the box does not.
    EXPECT_FALSE(cull({-11.5f, 50, 0}, 1, &depth));
    EXPECT_TRUE(cull({-10.9f, 50, 0}, 1, &depth));
    // Wholly inside plane 0: the opposite plane decides.
    EXPECT_FALSE(cull({13, 50, 0}, 1, &depth));
    EXPECT_FALSE(cull({0, 50, 11.5f}, 1, &depth));
    EXPECT_TRUE(cull({0, 50, 10.9f}, 1, &depth));

    // An occluder hiding the box 20 < y < 40 of the middle.
    const GrPlane occluder[5] = {
        {-1, 0, 0, -5}, {1, 0, 0, -5}, {0, 0, -1, -5}, {0, 0, 1, -5}, {0, -1, 0, 20}};
    // The occluder's planes face outwards too and enclose |x| <= 5, |z| <= 5 and y >= 20. A box is
    // hidden only when it lies wholly inside all five, as this one does with y from 29 to 31.
    EXPECT_FALSE(cull({0, 30, 0}, 1, &depth, 1, occluder));
    // The box spans x from 3.5 to 5.5 and so sticks out past the occluder's side at 5.
    EXPECT_TRUE(cull({4.5f, 30, 0}, 1, &depth, 1, occluder)); // partly beside it
    EXPECT_TRUE(cull({0, 19, 0}, 1, &depth, 1, occluder));    // in front of it

    // A half size of 2 on every axis cannot fit in a sphere of radius 1, which breaks the rule the
    // assertion names.
    GrBounds bad = {{0, 50, 0}, 1, {2, 2, 2}};
    EXPECT_DEATH(GrBoundsCullView(bad, volume, D, 0, nullptr, &depth),
                 "minBoxDist <= m_sphereRadius");
}
