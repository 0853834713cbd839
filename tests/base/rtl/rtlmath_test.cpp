/*
 * Checks the math helpers: rounding, bit scans, fast approximations, plane and space geometry, and
 * smoothing towards a target. Expected values are mostly worked out by hand, while the
 * approximations are measured against double-precision results and the smoothing steps against an
 * exact spring solution. Range violations are death tests that expect exit code 1. The smoothing
 * tests carry value and velocity from step to step in one struct, so the order of their calls
 * matters.
 */
#include "base/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

TEST(MathRound, NearestFloorAndCeilingWithTiesToEven)
{
    struct
    {
        float x;
        // Ties go to the even neighbour: 2.5 rounds to 2 but 3.5 to 4. Floor and ceiling go by
        // sign, so -2.5 gives -3 and -2.
        int round, floor, ceil;
    } cases[] = {
        {2.5f, 2, 2, 3},
        {3.5f, 4, 3, 4},
        {-2.5f, -2, -3, -2},
        {-0.5f, 0, -1, 0},
        {0.0f, 0, 0, 0},
        {2.0f, 2, 2, 2},
        {-7.25f, -7, -8, -7},
        {1.0001f, 1, 1, 2},
        {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF},
        {-0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MathRoundToInt(c.x), c.round) << c.x;
        EXPECT_EQ(MathFloorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(MathCeilToInt(c.x), c.ceil) << c.x;
        // Float equality treats -0.0 and 0.0 as equal, so the -0.5 row passes with either sign of
        // zero.
        EXPECT_EQ(MathRound(c.x), float(c.round));
        EXPECT_EQ(MathFloor(c.x), float(c.floor));
        EXPECT_EQ(MathCeil(c.x), float(c.ceil));
    }
    // -0.5 is the lowest input accepted here; the tie goes to even 0, so the result still fits an
    // unsigned.
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(1.5f), 2u);
    EXPECT_EQ(MathCeilToUnsigned(0.25f), 1u);
    EXPECT_EQ(MathCeilToUnsigned(-0.25f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(0.75f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(0x3FFFFF), 0x3FFFFFu);
    EXPECT_EQ(MathRoundToUnsigned(0x3FFFFF), 0x3FFFFFu);
}

TEST(MathRound, OutOfRangeIsFatal)
{
    // 0x200000 is one above the limit and exact as a float, so this tests the very edge of the
    // range.
    EXPECT_EXIT(MathRoundToInt(0x200000), testing::ExitedWithCode(1), "val <= 0x001FFFFF");
    EXPECT_EXIT(MathFloorToInt(-3e6f), testing::ExitedWithCode(1), "val >= -0x001FFFFF");
    // NaN fails every ordered comparison, so it is caught by the lower bound check.
    EXPECT_EXIT(MathCeilToInt(NAN), testing::ExitedWithCode(1), "val >= -0x001FFFFF");
    EXPECT_EXIT(MathRoundToUnsigned(-0.6f), testing::ExitedWithCode(1), "val >= -0.5f");
    EXPECT_EXIT(MathCeilToUnsigned(0x400000), testing::ExitedWithCode(1), "val <= 0x003FFFFF");
    EXPECT_EXIT(MathFloorToUnsigned(-0.1f), testing::ExitedWithCode(1), "val >= 0");
}

TEST(MathBits, ScansAndPowersOfTwo)
{
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
    // Zero has no set bit, yet the result is 0, the same as for 1. A caller that must tell them
    // apart has to test for zero first; MathLowBitPos is fatal on zero instead.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathLowBitPos(12), 2u);
    EXPECT_EQ(MathLowBitPos(0x80000000u), 31u);
    // Static tables size themselves with the power of two above v.
    EXPECT_EQ(1u << (MathHighBitPos(48) + 1), 64u);
    // The top bit of 160 is bit 7, so the size is 1 << 8 = 256. An exact power of two is doubled
    // by this expression: 64 would give 128.
    EXPECT_EQ(1u << (MathHighBitPos(160) + 1), 256u);
    EXPECT_EQ(MathBitCount(0xF0F0u), 8u);
    EXPECT_TRUE(MathIsPow2(64));
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_FALSE(MathIsPow2(48));
    // Rounds up to a multiple, and a value that already is one stays put. The multiple itself must
    // be a power of two, so 6 is fatal.
    EXPECT_EQ(MathNextMultiplePow2(13, 8), 16u);
    EXPECT_EQ(MathNextMultiplePow2(16, 8), 16u);
    EXPECT_EXIT(MathNextMultiplePow2(13, 6), testing::ExitedWithCode(1),
                "MathIsPow2\\(multiple\\)");
    EXPECT_EXIT(MathLowBitPos(0), testing::ExitedWithCode(1), "v");
    float a = 1.0f;
    float b = -2.0f;
    EXPECT_EQ(MathMinFloat(&a, &b), -2.0f);
    EXPECT_EQ(MathMaxFloat(&a, &b), 1.0f);
}

TEST(MathFast, ApproximationsHoldAboutEightBits)
{
    double worstRecip = 0;
    double worstRsqrt = 0;
    double worstSqrt = 0;
    // Multiplying by a constant ratio spreads roughly 6,800 samples evenly over forty decades; a
    // fixed increment would hardly touch the small values.
    for (double x = 1e-20; x < 1e20; x *= 1.0137) {
        float f = float(x);
        // The reference is the rounded float, not x, so the conversion error is not charged to the
        // approximation.
        double exact = double(f);
        // Each product or quotient would be exactly 1 for a perfect result, so its distance from 1
        // is the relative error.
        worstRecip = std::fmax(worstRecip, std::fabs(MathFastRecip(f) * exact - 1));
        worstRsqrt = std::fmax(worstRsqrt, std::fabs(MathFastRsqrt(f) * std::sqrt(exact) - 1));
        worstSqrt = std::fmax(worstSqrt, std::fabs(MathFastSqrt(f) / std::sqrt(exact) - 1));
    }
    EXPECT_LT(worstRecip, 1.0 / 256);
    EXPECT_LT(worstRsqrt, 1.0 / 128);
    EXPECT_LT(worstSqrt, 1.0 / 128);

    float v = 16.0f;
    // The pointer form overwrites its argument with the result.
    MathFastSqrt(&v);
    EXPECT_NEAR(v, 4.0f, 4.0f / 128);
    v = 4.0f;
    MathFastRsqrt(&v);
    EXPECT_NEAR(v, 0.5f, 0.5f / 128);
    EXPECT_NEAR(MathFastRecip(-8.0f), -0.125f, 0.125f / 256); // the sign is kept
}

TEST(MathGeometry, NormalizeDistancesAndIntersections)
{
    CVec2 v = {3, 4};
    CVec2 unit;
    MathNormalize2(&unit, &v);
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, 0.8f);
    CVec3 zero = {0, 0, 0};
    MathNormalize3InPlace(&zero);
    // The bit patterns are combined because a plain comparison would accept -0.0. All three
    // components must be positive zero.
    EXPECT_EQ(std::bit_cast<uint32_t>(zero.x) | std::bit_cast<uint32_t>(zero.y) |
                  std::bit_cast<uint32_t>(zero.z),
              0u);
    CVec3 w = {0, -2, 0};
    MathNormalize3InPlace(&w);
    EXPECT_FLOAT_EQ(w.y, -1.0f);

    CVec3 out;
    // The point projects beyond the end of the segment, so the result is clamped to x = 2; the
    // next call clamps at the start.
    MathClosestPointOnSegment(&out, {5, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    MathClosestPointOnSegment(&out, {-5, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    MathClosestPointOnSegment(&out, {1.5f, 3, 7}, {0, 0, 0}, {2, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 1.5f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);

    float t = -1;
    // The nearest point is (1, 0), a quarter of the way along, and the squared distance is 2 * 2 =
    // 4.
    EXPECT_FLOAT_EQ(MathDistSqPointSegmentT({1, 2}, {0, 0}, {4, 0}, &t), 4.0f);
    EXPECT_FLOAT_EQ(t, 0.25f);
    // The projection falls past the end, so t is held at 1 and the offset (3, 4) gives 9 + 16 =
    // 25.
    EXPECT_FLOAT_EQ(MathDistSqPointSegmentT({7, 4}, {0, 0}, {4, 0}, &t), 25.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(MathDistSqPointSegment({-3, 0}, {0, 0}, {4, 0}), 9.0f);
    // A segment of zero length acts as a point and must not lead to a division by zero.
    EXPECT_FLOAT_EQ(MathDistSqPointSegment({3, 4}, {0, 0}, {0, 0}), 25.0f);

    float ta;
    float tb;
    // Each line is a point and a direction, not two points: both reach (2, 2) at parameter 2.
    // Parameters beyond 1 are fine because lines have no ends.
    ASSERT_TRUE(MathIntersectLines({0, 0}, {1, 1}, {2, 0}, {0, 1}, &ta, &tb));
    EXPECT_FLOAT_EQ(ta, 2.0f);
    EXPECT_FLOAT_EQ(tb, 2.0f);
    EXPECT_FALSE(MathIntersectLines({0, 0}, {1, 1}, {2, 0}, {2, 2}, &ta, &tb));

    // Segments are also given as start and direction: the second runs from (0, 2) to (2, 0) and
    // crosses at (1, 1).
    EXPECT_TRUE(MathSegmentsIntersect({0, 0}, {2, 2}, {0, 2}, {2, -2}));
    EXPECT_TRUE(MathSegmentsIntersect({0, 0}, {1, 0}, {1, -1}, {0, 2})); // end point touches
    EXPECT_FALSE(MathSegmentsIntersect({0, 0}, {1, 0}, {1.5f, -1}, {0, 2}));
    // These two overlap along the same line, yet parallel segments report no intersection.
    EXPECT_FALSE(MathSegmentsIntersect({0, 0}, {1, 0}, {0, 0}, {2, 0})); // parallel

    CCircle circle = {{0, 0}, 1};
    float t1;
    float t2;
    // The ray enters the unit circle at x = -1 and leaves at x = 1, which is 1 and 3 steps from x
    // = -2.
    ASSERT_TRUE(MathIntersectRayCircle(circle, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 1.0f);
    EXPECT_FLOAT_EQ(t2, 3.0f);
    EXPECT_FALSE(MathIntersectRayCircle(circle, {-2, 2}, {1, 0}, &t1, &t2));
    // A zero direction gives no hit even though the start lies inside the circle.
    EXPECT_FALSE(MathIntersectRayCircle(circle, {0, 0}, {0, 0}, &t1, &t2));
    EXPECT_TRUE(MathIntersectSegmentCircle(circle, {-0.5f, 0}, {1, 0}, &t1, &t2)); // inside
    // The segment ends at x = -0.5, inside the circle, so entering without leaving counts as a
    // hit.
    EXPECT_TRUE(MathIntersectSegmentCircle(circle, {-2, 0}, {1.5f, 0}, &t1, &t2));
    EXPECT_FALSE(MathIntersectSegmentCircle(circle, {-4, 0}, {2, 0}, &t1, &t2)); // stops short
    EXPECT_FALSE(MathIntersectSegmentCircle(circle, {2, 0}, {1, 0}, &t1, &t2));  // points away

    CPlane plane;
    MathPlaneFromPoints(&plane, {0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_FLOAT_EQ(plane.normal.x, 0.0f);
    // The absolute value accepts a normal pointing either way; the next check ties d to whichever
    // sign was chosen.
    EXPECT_FLOAT_EQ(std::fabs(plane.normal.z), 1.0f);
    EXPECT_FLOAT_EQ(plane.normal.z * 5 + plane.d, 0.0f);
}

TEST(MathSmoothCd, OneStepFollowsTheFormulaAndSettlesWithoutOvershoot)
{
    // One step by hand: omega = 2 / 0.5 = 4, x = 0.4.
    CSmoothValue s{0.5f, 0.0f, 10.0f, 0.0f};
    SmoothCdStep(&s, 0.1f);
    // The divisor is 1 + x + x²/2 + x³/6 for x = 0.4, the start of the series for e^x, so k is
    // about 0.6708 where e^-0.4 is about 0.6703.
    const float k = 1.0f / (1.0f + 0.4f + 0.08f + 0.064f / 6.0f);
    // This is dt * (velocity + omega * (value - target)) = -4, which puts the new value near 0.61
    // and the velocity near 10.7.
    const float step = 0.1f * (0.0f + 4.0f * -10.0f);
    EXPECT_NEAR(s.value, 10.0f + k * (-10.0f + step), 1e-5f);
    EXPECT_NEAR(s.velocity, k * (0.0f - 4.0f * step), 1e-5f);

    // Many steps reach the target from below and never pass it.
    for (int i = 0; i < 200; ++i) {
        SmoothCdStep(&s, 1.0f / 60.0f);
        EXPECT_LE(s.value, 10.0f + 1e-4f);
    }
    EXPECT_NEAR(s.value, 10.0f, 1e-3f);

    // The pair and triple forms step each value on its own.
    CSmoothValue2 pair{0.5f, {0.0f, 5.0f}, {10.0f, 5.0f}, {0.0f, 0.0f}};
    // The third value starts 6 below its target where the single one starts 10 below, hence the
    // factor 0.6 further down. The second already rests on its target and must stay there.
    CSmoothValue3 triple{0.5f, {0.0f, 1.0f, -3.0f}, {10.0f, 1.0f, 3.0f}, {0, 0, 0}};
    SmoothCdStep2(&pair, 0.1f);
    SmoothCdStep3(&triple, 0.1f);
    CSmoothValue single{0.5f, 0.0f, 10.0f, 0.0f};
    SmoothCdStep(&single, 0.1f);
    EXPECT_FLOAT_EQ(pair.value[0], single.value);
    EXPECT_FLOAT_EQ(triple.value[0], single.value);
    EXPECT_FLOAT_EQ(pair.value[1], 5.0f);
    EXPECT_FLOAT_EQ(triple.value[1], 1.0f);
    // From rest the step is linear in the distance to the target.
    EXPECT_NEAR(triple.value[2], 3.0f + (single.value - 10.0f) * 0.6f, 1e-5f);

    // A smoothing time of 0 follows the target at once instead of dividing by it.
    CSmoothValue instant{0.0f, 0.0f, 10.0f, 3.0f};
    // The leftover velocity of 3 must be cleared too, or a later step would start with it.
    SmoothCdStep(&instant, 0.1f);
    EXPECT_EQ(instant.value, 10.0f);
    EXPECT_EQ(instant.velocity, 0.0f);
}

// The exact critically damped spring of smoothing time s, in double
// precision: value and velocity after t seconds.
static void SpringClosedForm(double s, double value, double target, double velocity, double t,
                             double* outValue, double* outVelocity)
{
    const double omega = 2.0 / s;
    const double d = value - target;
    // With c = velocity + omega * d, the curve (d + c * t) * e starts at d, and its slope at t = 0
    // is c - omega * d, the given velocity.
    const double c = velocity + omega * d;
    const double e = std::exp(-omega * t);
    *outValue = target + (d + c * t) * e;
    *outVelocity = (velocity - omega * c * t) * e;
}

TEST(MathSmoothCd, StepsFollowTheClosedFormSpring)
{
    struct Case
    {
        float smoothTime, value, target, velocity, dt;
        int steps;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 10.0f, 0.0f, 1.0f / 60.0f, 120},   // from rest, 2 s at 60 Hz
        {0.5f, -3.0f, 2.0f, 25.0f, 1.0f / 120.0f, 240}, // moving away from the target
        {0.2f, 100.0f, 0.0f, -50.0f, 1.0f / 30.0f, 30},
    };
    for (const Case& c : cases) {
        CSmoothValue s{c.smoothTime, c.value, c.target, c.velocity};
        for (int i = 0; i < c.steps; ++i)
            SmoothCdStep(&s, c.dt);
        double value, velocity;
        SpringClosedForm(c.smoothTime, c.value, c.target, c.velocity, double(c.dt) * c.steps,
                         &value, &velocity);
        // Tolerances grow with the size of the motion: the second case has 5 + 25 * 0.5 = 17.5,
        // which allows 0.035 in value and 0.35 in velocity.
        const double scale = std::fabs(c.target - c.value) + std::fabs(c.velocity) * c.smoothTime;
        EXPECT_NEAR(s.value, value, 2e-3 * scale) << c.smoothTime;
        EXPECT_NEAR(s.velocity, velocity, 2e-2 * scale) << c.smoothTime;
    }

    // dt 0 changes nothing; a very large dt lands on the target and stops.
    CSmoothValue2 pair{1.0f, {5.0f, -7.0f}, {1.0f, 2.0f}, {3.0f, -4.0f}};
    const CSmoothValue2 before = pair;
    SmoothCdStep2(&pair, 0.0f);
    // Compared byte for byte, so even a rounding change in the last bit would fail.
    EXPECT_EQ(0, std::memcmp(&before, &pair, sizeof pair));
    // Here x is 2,000,000. The step grows linearly with dt while k shrinks with its cube, so their
    // product vanishes and value and velocity settle.
    SmoothCdStep2(&pair, 1e6f);
    EXPECT_NEAR(pair.value[0], 1.0f, 1e-6f);
    EXPECT_NEAR(pair.value[1], 2.0f, 1e-6f);
    EXPECT_NEAR(pair.velocity[0], 0.0f, 1e-6f);
    EXPECT_NEAR(pair.velocity[1], 0.0f, 1e-6f);
}

TEST(MathVec3Normalize, FastUnitVectors)
{
    const CVec3 cases[] = {{3, 4, 0}, {0, 0, -2}, {1e-3f, 2e-3f, -3e-3f}, {1e4f, -2e4f, 5e3f}};
    for (const CVec3& in : cases) {
        CVec3 out, exact;
        // The output pointer is returned, so the call can be used inside an expression.
        EXPECT_EQ(Vec3Normalize(&out, in), &out);
        MathNormalize3(&exact, &in);
        // The fast form is only held to 0.01 per component, measured against MathNormalize3.
        EXPECT_NEAR(out.x, exact.x, 1e-2f);
        EXPECT_NEAR(out.y, exact.y, 1e-2f);
        EXPECT_NEAR(out.z, exact.z, 1e-2f);
    }
    CVec3 zero;
    Vec3Normalize(&zero, {0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    // In place.
    CVec3 v{0, -5, 0};
    // Input and output are the same object here, so the result must not depend on components
    // already overwritten.
    Vec3Normalize(&v, v);
    EXPECT_NEAR(v.y, -1.0f, 1e-2f);
}
