// Vector helpers: interpolation, rotation about an axis against a reference
// rotation, and appending points.
#include "base/rtl/rtlvec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const CVec3& got, const CVec3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

} // namespace

TEST(RtlVec, LerpEndsMiddleAndInPlace)
{
    const CVec3 a = {0, 0, -34}, b = {2, 4, 10};
    CVec3 out;
    VecLerp(&out, a, b, 0);
    ExpectNear(out, a);
    VecLerp(&out, a, b, 1);
    ExpectNear(out, b);
    VecLerp(&out, a, b, 0.25f);
    ExpectNear(out, {0.5f, 1, -23});
    out = a;
    VecLerp(&out, out, b, 0.5f);
    ExpectNear(out, {1, 2, -12});
}

TEST(RtlVec, RotationAboutAnAxisMatchesTheMatrix)
{
    // About z a quarter turn takes x to y; about x it takes y to z.
    CVec3 out;
    VecRotateAxis(&out, {1, 0, 0}, {0, 0, 1}, float(M_PI / 2));
    ExpectNear(out, {0, 1, 0});
    VecRotateAxis(&out, {0, 1, 0}, {1, 0, 0}, float(M_PI / 2));
    ExpectNear(out, {0, 0, 1});
    // A vector along the axis stays; the length is kept for any axis.
    VecRotateAxis(&out, {0, 0, -2}, {0, 0, -1}, 1.3f);
    ExpectNear(out, {0, 0, -2});
    const float n = 1 / std::sqrt(3.0f);
    const CVec3 axis = {n, n, n};
    // A third of a turn about (1,1,1) cycles the axes.
    VecRotateAxis(&out, {1, 0, 0}, axis, float(2 * M_PI / 3));
    ExpectNear(out, {0, 1, 0});
    CVec3 v = {3, -1, 2};
    VecRotateAxis(&v, v, axis, 0.7f);
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 14.0f, 1e-4f);
}

TEST(RtlVec, PushGrowsAndReturnsTheIndex)
{
    TArray<CVec3> points(2);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(ArrayRecPush(&points, {float(i), 0, 1}), i);
    ASSERT_EQ(points.Count(), 5u);
    EXPECT_EQ(points[4].x, 4.0f);
}
