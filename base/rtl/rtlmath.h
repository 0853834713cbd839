// Float-to-integer conversions, bit scans, fast approximations and the small
// 2D/3D geometry shared by many modules.
#pragma once

#include <cstdint>

struct CVec2
{
    float x;
    float y;
};

struct CVec3
{
    float x;
    float y;
    float z;
};

// normal . p + d = 0 for the points p of the plane.
struct CPlane
{
    CVec3 normal;
    float d;
};

// An axis-aligned rectangle of floats.
struct CMathRect
{
    float left;
    float top;
    float right;
    float bottom;
};

struct CCircle
{
    CVec2 centre;
    float radius;
};

// Nearest (ties to even), floor and ceiling of x for |x| <= 0x1FFFFF; the
// float forms return the integer as a float. Outside the range is fatal.
float MathRound(float val);
float MathFloor(float val);
float MathCeil(float val);
int MathRoundToInt(float val);
int MathFloorToInt(float val);
int MathCeilToInt(float val);
// The unsigned forms accept -0.5 <= x <= 0x3FFFFF (the floor form 0 <= x).
unsigned MathRoundToUnsigned(float val);
unsigned MathCeilToUnsigned(float val);
unsigned MathFloorToUnsigned(float val);

// Bit scans: index 0-31 of the highest / lowest set bit. MathHighBitPos (0)
// is 0; MathLowBitPos needs a value other than 0.
unsigned MathHighBitPos(uint32_t v);
unsigned MathLowBitPos(uint32_t v);
unsigned MathBitCount(uint32_t v);
constexpr bool MathIsPow2(uint32_t v)
{
    return v && !(v & (v - 1));
}
// v rounded up to a multiple of `multiple`, a power of two.
uint32_t MathNextMultiplePow2(uint32_t v, uint32_t multiple);
float MathMinFloat(const float* a, const float* b);
float MathMaxFloat(const float* a, const float* b);

// Table-driven approximations of 1/x, 1/sqrt(x) and sqrt(x) to about 8 bits,
// in place or as a result. They work on the bit pattern of positive finite
// values; other values give values of no meaning.
void MathFastRecip(float* x);
void MathFastRsqrt(float* x);
void MathFastSqrt(float* x);
float MathFastRecip(float x);
float MathFastRsqrt(float x);
float MathFastSqrt(float x);

// Unit vectors; a vector of length 0 is left as it is.
void MathNormalize2(CVec2* dst, const CVec2* src);
void MathNormalize3(CVec3* dst, const CVec3* src);
void MathNormalize2InPlace(CVec2* v);
void MathNormalize3InPlace(CVec3* v);
// The fast form: in scaled by MathFastRsqrt of its squared length (about 8
// bits); a vector of length 0 gives the zero vector. Returns out, which may
// be in.
CVec3* Vec3Normalize(CVec3* out, const CVec3& in);

// The point of the 3D segment a-b closest to p.
void MathClosestPointOnSegment(CVec3* out, const CVec3& p, const CVec3& a, const CVec3& b);
// Squared 2D distance from p to the segment a-b, and the segment parameter in
// [0, 1] of the closest point (0 for a segment of length 0).
float MathDistSqPointSegment(const CVec2& p, const CVec2& a, const CVec2& b);
float MathDistSqPointSegmentT(const CVec2& p, const CVec2& a, const CVec2& b, float* t);
// The lines a + ta * da and b + tb * db: false when parallel, else both
// parameters of the meeting point.
bool MathIntersectLines(const CVec2& a, const CVec2& da, const CVec2& b, const CVec2& db, float* ta,
                        float* tb);
// The parameters t1 <= t2 at which origin + t * dir meets the circle; false
// when dir is zero or the line misses.
bool MathIntersectRayCircle(const CCircle& circle, const CVec2& origin, const CVec2& dir, float* t1,
                            float* t2);
// As the ray form, true only when the segment origin..origin + dir touches
// the circle: a parameter within [0, 1], or the segment wholly inside.
bool MathIntersectSegmentCircle(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                                float* t1, float* t2);
// Whether the segments a..a + da and b..b + db cross, end points included;
// parallel segments never cross.
bool MathSegmentsIntersect(const CVec2& a, const CVec2& da, const CVec2& b, const CVec2& db);
// normal = unit((p2 - p1) x (p0 - p1)), d = -(normal . p0).
void MathPlaneFromPoints(CPlane* out, const CVec3& p0, const CVec3& p1, const CVec3& p2);

// True when the rectangle has no area: left not below right, or top not below
// bottom.
bool MathRectIsEmpty(const CMathRect& rect);
// The bounding rectangle of a and b into `out` (which may be a or b); empty
// rectangles take part like any other. Returns out.
CMathRect* MathRectUnion(CMathRect* out, const CMathRect& a, const CMathRect& b);

// Critically damped smoothers: a value chases its target over roughly the
// smoothing time without overshoot. One step of `seconds` moves value and
// velocity; the pair and triple forms share one smoothing time.
struct CSmoothValue
{
    float smoothTime;
    float value;
    float target;
    float velocity;
};

struct CSmoothValue2
{
    float smoothTime;
    float value[2];
    float target[2];
    float velocity[2];
};

struct CSmoothValue3
{
    float smoothTime;
    float value[3];
    float target[3];
    float velocity[3];
};

// One step of `count` critically damped values sharing a smoothing time; a
// time of 0 or less follows the targets at once.
void SmoothCdStepValues(float smoothTime, unsigned count, float* value, const float* target,
                        float* velocity, float seconds);
void SmoothCdStep(CSmoothValue* smoother, float seconds);
void SmoothCdStep2(CSmoothValue2* smoother, float seconds);
void SmoothCdStep3(CSmoothValue3* smoother, float seconds);
