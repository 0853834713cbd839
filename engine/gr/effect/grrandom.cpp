// The effects' random numbers: one process-wide 15-bit generator (the
// classic linear congruential one), ranges and random vectors.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/greffect.h"

namespace {

// The draws all step this one state, so a seed repeats a sequence only while the order and number
// of calls stay the same. Ranges are held as a minimum and a span, and the vector functions use up
// a varying count of numbers because they retry.
uint32_t s_rand15 = 1;

} // namespace

unsigned Rand15()
{
    // Unsigned arithmetic wraps, as the generator needs. From state 1 the first result is 16838.
    s_rand15 = s_rand15 * 1103515245u + 12345u;
    return (s_rand15 >> 16) & 0x7FFF;
}

void Rand15Seed(uint32_t seed)
{
    s_rand15 = seed;
}

GrRandRange GrRandRangeMake(const GrRange& range)
{
    ASSERT_MSG(range.min <= range.max, "range.min <= range.max");
    return {range.min, range.max - range.min};
}

float GrRandRangeDraw(const GrRandRange& range)
{
    // A range without span uses up no random number.
    if (range.range == 0)
        return range.min;
    return range.min + float(Rand15()) * range.range / 32767.0f;
}

GrVec3 GrRandomVector(const GrRandRange& range)
{
    if (range.min == 0) {
        if (range.range == 0)
            return {0, 0, 0};
        // A point uniform in the ball: tries inside the cube until one lands.
        const float scale = 2 * range.range / 32767.0f;
        const float radiusSq = range.range * range.range;
        for (;;) {
            GrVec3 v = {float(Rand15()) * scale - range.range,
                        float(Rand15()) * scale - range.range,
                        float(Rand15()) * scale - range.range};
            if (v.x * v.x + v.y * v.y + v.z * v.z <= radiusSq)
                return v;
        }
    }
    const float scale = 2 / 32767.0f;
    for (;;) {
        GrVec3 v = {float(Rand15()) * scale - 1, float(Rand15()) * scale - 1,
                    float(Rand15()) * scale - 1};
        float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
        // A zero vector has no direction, and corners of the cube would favour the diagonals, so
        // both are retried.
        if (lengthSq > 0 && lengthSq <= 1) {
            float length = GrRandRangeDraw(range) / MathFastSqrt(lengthSq);
            return {v.x * length, v.y * length, v.z * length};
        }
    }
}

GrVec3 GrRandomHemisphereVector(const GrRandRange& range, const GrVec3& normal)
{
    GrVec3 v = GrRandomVector(range);
    // Mirrors vectors on the far side; the normal's length does not matter.
    if (v.x * normal.x + v.y * normal.y + v.z * normal.z < 0)
        return {-v.x, -v.y, -v.z};
    return v;
}
