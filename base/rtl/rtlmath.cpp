/*
 * Turns floats into integers, approximates roots and reciprocals, and solves small geometry and
 * smoothing steps. The conversions let a float addition do the rounding and read the integer from
 * the mantissa; floor and ceiling then correct it by one. The approximations take the mantissa
 * from tables built at compile time and the exponent from integer arithmetic. The circle and
 * segment tests narrow the results of the line tests. Nothing changes between calls: smoothing
 * state stays with the caller.
 */
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlcore.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Adding 1.75 * 2^23 puts the nearest integer of x (|x| <= 2^21) in the low
// mantissa bits, rounded with the processor's mode (ties to even).
inline int NearestInt(float val)
{
    // Floats from 2^23 to 2^24 are whole numbers, so the addition itself rounds. The constant
    // leaves a bias of 0x200000 in the low 22 bits for negative values: -3 gives 0x1FFFFD, less
    // 0x200000 is -3.
    uint32_t bits = std::bit_cast<uint32_t>(val + 14680064.0f);
    return int(bits & 0x3FFFFF) - 0x200000;
}

// The same with 1.5 * 2^23 for 0 <= x < 2^22.
inline unsigned NearestUnsigned(float val)
{
    // No bias here: the low 22 bits of the constant are 0. An input of -0.5 ties to the even 0,
    // but -1 would wrap to 0x3FFFFF.
    uint32_t bits = std::bit_cast<uint32_t>(val + 12582912.0f);
    return bits & 0x3FFFFF;
}

inline void CheckSigned(float val)
{
    // The bounds keep the biased value within 22 bits; a NaN fails them too.
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
}

inline void CheckUnsigned(float val)
{
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
}

int FloorInt(float val)
{
    CheckSigned(val);
    int n = NearestInt(val);
    // The nearest integer is at most one too high: 2.7 rounds to 3 and gives 2, -2.5 rounds to -2
    // and gives -3.
    return float(n) > val ? n - 1 : n;
}

int CeilInt(float val)
{
    CheckSigned(val);
    int n = NearestInt(val);
    return float(n) < val ? n + 1 : n;
}

// Square root by Newton's method, for the tables made at compile time.
constexpr double ConstSqrt(double x)
{
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 64; ++i)
        r = 0.5 * (r + x / r);
    return r;
}

// The fast approximations look up 256-entry tables:
// - recip: by the top 8 mantissa bits; the mantissa bits of 2 / (1 + m) at
//   the middle of the interval;
// - rsqrt and sqrt: by the low exponent bit and the top 7 mantissa bits; the
//   value at the upper end of the interval less the exponent part that the
//   formula adds (taken for exponents 126 and 127).
struct CFastTables
{
    uint32_t m_recip[256];
    uint32_t m_rsqrt[256];
    uint32_t m_sqrt[256];

    constexpr CFastTables() : m_recip(), m_rsqrt(), m_sqrt()
    {
        for (int i = 0; i < 256; ++i) {
            // 1 / (1 + m) lies between 0.5 and 1. Doubling it brings it between 1 and 2, so v - 1
            // is a plain mantissa; the exponent sum in MathFastRecip undoes the doubling.
            double v = 2.0 / (1.0 + (i + 0.5) / 256.0);
            m_recip[i] = uint32_t((v - 1.0) * 8388608.0 + 0.5);
        }
        for (int j = 0; j < 256; ++j) {
            int lowExponentBit = j >> 7;
            // Indexes below 128 cover 0.5 to 1, the others 1 to 2. Two exponents are enough,
            // because a factor of 4 in x only moves the root's exponent by one.
            double x = (lowExponentBit ? 1.0 : 0.5) * (1.0 + ((j & 0x7F) + 1) / 128.0);
            double root = ConstSqrt(x);
            const uint32_t k = 63; // (exponent 126 or 127) >> 1
            m_rsqrt[j] = std::bit_cast<uint32_t>(float(1.0 / root)) - ((189 - k) << 23);
            m_sqrt[j] = std::bit_cast<uint32_t>(float(root)) - ((k + 63) << 23);
        }
    }
};

constexpr CFastTables s_fast;

inline float Cross(const CVec2& a, const CVec2& b)
{
    return a.x * b.y - a.y * b.x;
}

inline float Dot(const CVec2& a, const CVec2& b)
{
    return a.x * b.x + a.y * b.y;
}

inline CVec2 Sub(const CVec2& a, const CVec2& b)
{
    return {a.x - b.x, a.y - b.y};
}

inline float Dot(const CVec3& a, const CVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline CVec3 Sub(const CVec3& a, const CVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

float MathRound(float val)
{
    CheckSigned(val);
    return float(NearestInt(val));
}

float MathFloor(float val)
{
    return float(FloorInt(val));
}

float MathCeil(float val)
{
    return float(CeilInt(val));
}

int MathRoundToInt(float val)
{
    CheckSigned(val);
    return NearestInt(val);
}

int MathFloorToInt(float val)
{
    return FloorInt(val);
}

int MathCeilToInt(float val)
{
    return CeilInt(val);
}

unsigned MathRoundToUnsigned(float val)
{
    CheckUnsigned(val);
    return NearestUnsigned(val);
}

unsigned MathCeilToUnsigned(float val)
{
    CheckUnsigned(val);
    unsigned n = NearestUnsigned(val);
    return float(n) < val ? n + 1 : n;
}

unsigned MathFloorToUnsigned(float val)
{
    // Stricter than the other unsigned forms: -0.4 would round to 0, which is above -0.4, and n -
    // 1 would wrap.
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    unsigned n = NearestUnsigned(val);
    return float(n) > val ? n - 1 : n;
}

unsigned MathHighBitPos(uint32_t v)
{
    return v ? 31u - unsigned(std::countl_zero(v)) : 0u;
}

unsigned MathLowBitPos(uint32_t v)
{
    ASSERT(v);
    return unsigned(std::countr_zero(v));
}

unsigned MathBitCount(uint32_t v)
{
    return unsigned(std::popcount(v));
}

uint32_t MathNextMultiplePow2(uint32_t v, uint32_t multiple)
{
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // The sum reaches the next boundary and the mask drops the rest: 13 with multiple 8 gives 20 &
    // ~7 = 16, while 16 stays 16. A v above 2^32 - multiple wraps to 0.
    return (v + multiple - 1) & ~(multiple - 1);
}

float MathMinFloat(const float* a, const float* b)
{
    return *a < *b ? *a : *b;
}

float MathMaxFloat(const float* a, const float* b)
{
    return *a > *b ? *a : *b;
}

void MathFastRecip(float* x)
{
    // An exponent field e becomes 253 - e. For 1 the table holds the mantissa of about 1.996 and
    // the field becomes 126, giving about 0.998.
    uint32_t a = std::bit_cast<uint32_t>(*x);
    *x = std::bit_cast<float>(s_fast.m_recip[(a >> 15) & 0xFF] + 0x7E800001u - (a & 0xFF800000u));
}

void MathFastRsqrt(float* x)
{
    // For a positive value a >> 24 is half the exponent field. For 4 it is 64, one above the 63 of
    // the table, so the entry for 1.0078, about 0.996, comes out halved as 0.498.
    uint32_t a = std::bit_cast<uint32_t>(*x);
    *x = std::bit_cast<float>(s_fast.m_rsqrt[(a >> 16) & 0xFF] - ((a >> 24) << 23) + 0x5E800000u);
}

void MathFastSqrt(float* x)
{
    uint32_t a = std::bit_cast<uint32_t>(*x);
    *x = std::bit_cast<float>(s_fast.m_sqrt[(a >> 16) & 0xFF] + (((a >> 24) + 0x3F) << 23));
}

float MathFastRecip(float x)
{
    MathFastRecip(&x);
    return x;
}

float MathFastRsqrt(float x)
{
    MathFastRsqrt(&x);
    return x;
}

float MathFastSqrt(float x)
{
    MathFastSqrt(&x);
    return x;
}

void MathNormalize2(CVec2* dst, const CVec2* src)
{
    ASSERT(dst && src);
    // Components whose squares underflow to 0 also count as length 0. The result is complete
    // before it is stored, so dst may be src.
    float lengthSq = Dot(*src, *src);
    if (lengthSq == 0) {
        *dst = *src;
        return;
    }
    float inv = 1.0f / std::sqrt(lengthSq);
    *dst = {src->x * inv, src->y * inv};
}

void MathNormalize3(CVec3* dst, const CVec3* src)
{
    ASSERT(dst && src);
    float lengthSq = Dot(*src, *src);
    if (lengthSq == 0) {
        *dst = *src;
        return;
    }
    float inv = 1.0f / std::sqrt(lengthSq);
    *dst = {src->x * inv, src->y * inv, src->z * inv};
}

CVec3* Vec3Normalize(CVec3* out, const CVec3& in)
{
    ASSERT(out);
    // A NaN here gives the zero vector, as length 0 does; a squared length that overflows to
    // infinity returns the vector unscaled.
    const float lengthSq = Dot(in, in);
    // The table approximation means nothing outside positive finite values.
    if (!(lengthSq > 0) || !std::isfinite(lengthSq)) {
        *out = lengthSq > 0 ? in : CVec3{0, 0, 0};
        return out;
    }
    const float inv = MathFastRsqrt(lengthSq);
    *out = {in.x * inv, in.y * inv, in.z * inv};
    return out;
}

void MathNormalize2InPlace(CVec2* v)
{
    MathNormalize2(v, v);
}

void MathNormalize3InPlace(CVec3* v)
{
    MathNormalize3(v, v);
}

void MathClosestPointOnSegment(CVec3* out, const CVec3& p, const CVec3& a, const CVec3& b)
{
    ASSERT(out);
    CVec3 d = Sub(b, a);
    // t stays undivided until both end tests are done, so a segment of length 0 returns a and
    // never divides by 0. From the origin to (4, 0, 0) with p = (1, 2, 0), t is 4 of 16, giving
    // (1, 0, 0).
    float t = Dot(Sub(p, a), d);
    if (t <= 0) {
        *out = a;
        return;
    }
    float lengthSq = Dot(d, d);
    if (t >= lengthSq) {
        *out = b;
        return;
    }
    t /= lengthSq;
    *out = {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
}

float MathDistSqPointSegmentT(const CVec2& p, const CVec2& a, const CVec2& b, float* t)
{
    CVec2 d = Sub(b, a);
    float lengthSq = Dot(d, d);
    float s = lengthSq > 0 ? Dot(Sub(p, a), d) / lengthSq : 0.0f;
    s = s < 0 ? 0.0f : (s > 1 ? 1.0f : s);
    if (t)
        *t = s;
    CVec2 offset = {p.x - (a.x + s * d.x), p.y - (a.y + s * d.y)};
    return Dot(offset, offset);
}

float MathDistSqPointSegment(const CVec2& p, const CVec2& a, const CVec2& b)
{
    return MathDistSqPointSegmentT(p, a, b, nullptr);
}

bool MathIntersectLines(const CVec2& a, const CVec2& da, const CVec2& b, const CVec2& db, float* ta,
                        float* tb)
{
    // Crossing a + ta * da = b + tb * db with db removes tb, and with da removes ta. A direction
    // of length 0 also gives 0 here, and then the outputs stay unwritten.
    float cross = Cross(da, db);
    if (cross == 0)
        return false;
    CVec2 w = Sub(b, a);
    if (ta)
        *ta = Cross(w, db) / cross;
    if (tb)
        *tb = Cross(w, da) / cross;
    return true;
}

bool MathIntersectRayCircle(const CCircle& circle, const CVec2& origin, const CVec2& dir, float* t1,
                            float* t2)
{
    ASSERT(t1 && t2);
    CVec2 d = Sub(origin, circle.centre);
    // bTerm is the linear coefficient already negated. For a unit circle at the origin and a ray
    // from (-2, 0) along (1, 0), bTerm is 4, cTerm 3 and disc 4, so t1 = 1 and t2 = 3.
    float bTerm = -2.0f * Dot(d, dir);
    float aTerm = Dot(dir, dir);
    float cTerm = Dot(d, d) - circle.radius * circle.radius;
    float disc = bTerm * bTerm - 4.0f * aTerm * cTerm;
    if (aTerm == 0 || disc < 0)
        return false;
    float root = std::sqrt(disc);
    *t1 = (bTerm - root) / (2.0f * aTerm);
    *t2 = (bTerm + root) / (2.0f * aTerm);
    return true;
}

bool MathIntersectSegmentCircle(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                                float* t1, float* t2)
{
    if (!MathIntersectRayCircle(circle, origin, dir, t1, t2))
        return false;
    // The last case has the crossings beyond opposite ends, so the segment lies inside. t1 and t2
    // are already written even when this is false.
    return (*t1 >= 0 && *t1 <= 1) || (*t2 >= 0 && *t2 <= 1) || (*t1 < 0 && *t2 > 1);
}

bool MathSegmentsIntersect(const CVec2& a, const CVec2& da, const CVec2& b, const CVec2& db)
{
    float ta;
    float tb;
    if (!MathIntersectLines(a, da, b, db, &ta, &tb))
        return false;
    return ta >= 0 && ta <= 1 && tb >= 0 && tb <= 1;
}

void MathPlaneFromPoints(CPlane* out, const CVec3& p0, const CVec3& p1, const CVec3& p2)
{
    ASSERT(out);
    // The order of the points picks the side: (1, 0, 5), (0, 0, 5), (0, 1, 5) give normal (0, 0,
    // -1) and d = 5.
    CVec3 u = Sub(p2, p1);
    CVec3 v = Sub(p0, p1);
    CVec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathNormalize3(&out->normal, &n);
    out->d = -Dot(out->normal, p0);
}

bool MathRectIsEmpty(const CMathRect& rect)
{
    // The negated tests make a rectangle with a NaN edge count as empty.
    return !(rect.left < rect.right) || !(rect.top < rect.bottom);
}

CMathRect* MathRectUnion(CMathRect* out, const CMathRect& a, const CMathRect& b)
{
    ASSERT(out);
    const CMathRect r = {std::min(a.left, b.left), std::min(a.top, b.top),
                         std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    *out = r;
    return out;
}

namespace {

// The decay factor of one step: 1 / (1 + x + x^2/2 + x^3/6), x = omega * t.
float SmoothCdFactor(float omega, float seconds)
{
    const float x = omega * seconds;
    // Stands in for exp(-x) and stays within 0 to 1 for x >= 0: at x = 1 it is 0.375 against
    // 0.368.
    return 1.0f / (1.0f + x + 0.5f * x * x + x * x * x / 6.0f);
}

void SmoothCdStepOne(float omega, float k, float seconds, float* value, float target,
                     float* velocity)
{
    // Both results need the old value and velocity, so d and s come first. With omega 2, seconds
    // 0.5 and k 0.375, a resting value of 10 with target 0 has d = 10 and s = 10: it moves to 7.5
    // with velocity -7.5.
    const float d = *value - target;
    const float s = seconds * (*velocity + omega * d);
    *value = target + k * (d + s);
    *velocity = k * (*velocity - omega * s);
}

} // namespace

void SmoothCdStepValues(float smoothTime, unsigned count, float* value, const float* target,
                        float* velocity, float seconds)
{
    // A smoothing time of 0 (or less) follows the target at once: the step
    // divides by it.
    if (!(smoothTime > 0)) {
        for (unsigned i = 0; i < count; ++i) {
            value[i] = target[i];
            velocity[i] = 0;
        }
        return;
    }
    const float omega = 2.0f / smoothTime;
    const float k = SmoothCdFactor(omega, seconds);
    for (unsigned i = 0; i < count; ++i)
        SmoothCdStepOne(omega, k, seconds, &value[i], target[i], &velocity[i]);
}

void SmoothCdStep(CSmoothValue* smoother, float seconds)
{
    ASSERT(smoother);
    SmoothCdStepValues(smoother->smoothTime, 1, &smoother->value, &smoother->target,
                       &smoother->velocity, seconds);
}

void SmoothCdStep2(CSmoothValue2* smoother, float seconds)
{
    ASSERT(smoother);
    SmoothCdStepValues(smoother->smoothTime, 2, smoother->value, smoother->target,
                       smoother->velocity, seconds);
}

void SmoothCdStep3(CSmoothValue3* smoother, float seconds)
{
    ASSERT(smoother);
    SmoothCdStepValues(smoother->smoothTime, 3, smoother->value, smoother->target,
                       smoother->velocity, seconds);
}
