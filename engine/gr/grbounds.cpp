// Bounds records (a sphere and a box around one centre), planes, the view
// volume test that culls bounds and gives their depth key, and the extent of
// a set of models around a point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmodelint.h"

namespace {

// Computes bounds from a box, points or spheres, and answers overlap, cone, ray and view volume
// queries about them. The builders get the box centre and half extents from FromMinMax first, then
// measure the sphere radius from that same centre, because GrBoundsCullView tests one centre
// against both shapes. Plane distances are signed, and the view test treats the positive side as
// outside.
const float BOUNDS_TOLERANCE = 1.0f;

float Dot(const GrVec3& a, const GrVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

GrVec3 Sub(const GrVec3& a, const GrVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The table square root answers a tiny value for 0; a point is exactly 0.
float FastSqrt(float x)
{
    return x > 0 ? MathFastSqrt(x) : 0.0f;
}

float Length(const GrVec3& v)
{
    return FastSqrt(Dot(v, v));
}

// One axis is enough, so this fails when the radius falls short of the smallest extent by more
// than the tolerance: extents 10, 4, 6 pass with radius 3, since 3 + 1 >= 4.
bool SphereReachesBox(const GrBounds& b)
{
    return b.m_sphereRadius + BOUNDS_TOLERANCE >= b.m_boxExtent.x ||
           b.m_sphereRadius + BOUNDS_TOLERANCE >= b.m_boxExtent.y ||
           b.m_sphereRadius + BOUNDS_TOLERANCE >= b.m_boxExtent.z;
}

void CheckConsistent(const GrBounds& b)
{
    ASSERT_MSG(SphereReachesBox(b), "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || "
                                    "(m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
                                    "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

void FromMinMax(GrBounds* b, const GrVec3& lo, const GrVec3& hi)
{
    b->m_center = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    b->m_boxExtent = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
}

// The component along `axis` and the part perpendicular to it, with a
// negative component treated as 0 (the whole vector is perpendicular).
float SplitAlong(const GrVec3& v, const GrVec3& axis, GrVec3* perpendicular)
{
    // `axis` must be a unit vector, or t is not a length and the remainder is not perpendicular.
    float t = Dot(v, axis);
    if (t <= 0) {
        *perpendicular = v;
        return 0;
    }
    *perpendicular = {v.x - t * axis.x, v.y - t * axis.y, v.z - t * axis.z};
    return t;
}

} // namespace

void GrBoundsClear(GrBounds* b)
{
    *b = GrBounds{};
}

void GrBoundsFromBox(GrBounds* b, const GrVec3& minimum, const GrVec3& maximum)
{
    FromMinMax(b, minimum, maximum);
    // Half the diagonal reaches the corners: extents 3, 4, 12 give 13.
    b->m_sphereRadius = Length(b->m_boxExtent);
    CheckConsistent(*b);
}

void GrBoundsFromPoints(GrBounds* b, unsigned count, const GrVec3* first, unsigned stride)
{
    if (!count) {
        GrBoundsClear(b);
        return;
    }
    auto point = [&](unsigned i) {
        GrVec3 p;
        // `stride` counts bytes, and the copy allows positions that are not aligned for a GrVec3.
        MemCopy(&p, reinterpret_cast<const uint8_t*>(first) + size_t(i) * stride, sizeof(p));
        return p;
    };
    GrVec3 lo = point(0);
    GrVec3 hi = lo;
    for (unsigned i = 1; i < count; ++i) {
        GrVec3 p = point(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    FromMinMax(b, lo, hi);
    // The radius needs a second pass because the centre is known only after the first. It can be
    // tighter than the half diagonal: points at 1 and -1 on the x and y axes give 1, not 1.41.
    float maxSq = 0;
    for (unsigned i = 0; i < count; ++i) {
        GrVec3 d = Sub(point(i), b->m_center);
        maxSq = std::max(maxSq, Dot(d, d));
    }
    b->m_sphereRadius = FastSqrt(maxSq);
    CheckConsistent(*b);
}

void GrBoundsFromSpheres(GrBounds* b, unsigned count, const GrSphere* spheres)
{
    // The first sphere seeds the box, so count must be at least 1.
    ASSERT_MSG(count, "count");
    GrVec3 lo = {spheres[0].x - spheres[0].r, spheres[0].y - spheres[0].r,
                 spheres[0].z - spheres[0].r};
    GrVec3 hi = {spheres[0].x + spheres[0].r, spheres[0].y + spheres[0].r,
                 spheres[0].z + spheres[0].r};
    for (unsigned i = 1; i < count; ++i) {
        const GrSphere& s = spheres[i];
        lo = {std::min(lo.x, s.x - s.r), std::min(lo.y, s.y - s.r), std::min(lo.z, s.z - s.r)};
        hi = {std::max(hi.x, s.x + s.r), std::max(hi.y, s.y + s.r), std::max(hi.z, s.z + s.r)};
    }
    FromMinMax(b, lo, hi);
    b->m_sphereRadius = Length(b->m_boxExtent);
    // A half diagonal is no shorter than the extents, so this catches broken numbers: three NaN
    // extents fail the comparisons, and the bounds are cleared.
    if (!SphereReachesBox(*b))
        GrBoundsClear(b);
}

bool GrBoundsTouchBox(const GrBounds& b, const GrVec3& boxMin, const GrVec3& boxMax)
{
    const float c[3] = {b.m_center.x, b.m_center.y, b.m_center.z};
    const float e[3] = {b.m_boxExtent.x, b.m_boxExtent.y, b.m_boxExtent.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (unsigned i = 0; i < 3; ++i) {
        // The intervals must overlap by more than a point: 0..4 and 4..8 give 4 < 4 and do not
        // touch. The negated form also makes a NaN limit on both sides count as no contact.
        if (!(std::max(c[i] - e[i], lo[i]) < std::min(c[i] + e[i], hi[i])))
            return false;
    }
    return true;
}

float GrPlaneDistance(const GrVec3& point, const GrPlane& plane)
{
    return plane.nx * point.x + plane.ny * point.y + plane.nz * point.z + plane.d;
}

// The normal is (c - b) x (a - b), so swapping a and c flips it: a = (1,0,0), b = origin, c =
// (0,1,0) gives (0,0,-1). The points must not lie on one line, or there is no normal to scale.
void GrPlaneFromPoints(GrPlane* out, const GrVec3& a, const GrVec3& b, const GrVec3& c)
{
    GrVec3 u = Sub(c, b);
    GrVec3 v = Sub(a, b);
    GrVec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float inv = MathFastRsqrt(Dot(n, n));
    n = {n.x * inv, n.y * inv, n.z * inv};
    *out = {n.x, n.y, n.z, -Dot(n, a)};
}

bool GrSphereTouchCone(const GrSphere& sphere, const GrVec3& apex, const GrVec3& axis, float slope)
{
    GrVec3 perpendicular;
    float t = SplitAlong(Sub({sphere.x, sphere.y, sphere.z}, apex), axis, &perpendicular);
    // t * slope is the cone's radius at the sphere's centre: at t = 10 with slope 0.5, a sphere of
    // radius 1 touches up to 6 from the axis. Behind the apex t is 0, so the distance to the apex
    // itself is compared with the radius.
    return t * slope + sphere.r >= Length(perpendicular);
}

float GrSphereRayDistance(const GrSphere& sphere, const GrVec3& origin, const GrVec3& direction)
{
    GrVec3 perpendicular;
    float t = SplitAlong(Sub({sphere.x, sphere.y, sphere.z}, origin), direction, &perpendicular);
    float q = Dot(perpendicular, perpendicular);
    float r2 = sphere.r * sphere.r;
    if (r2 < q)
        return std::numeric_limits<float>::infinity();
    // Steps back from the closest approach by half the chord: a centre 10 ahead and 3 aside with
    // radius 5 gives 10 - 4 = 6. An origin inside the sphere gives 0.
    return std::max(0.0f, t - FastSqrt(r2 - q));
}

bool GrBoundsCullView(const GrBounds& b, const GrPlane volume[5], float farDistance,
                      unsigned occluderCount, const GrPlane* occluders, float* depth)
{
    const GrVec3& c = b.m_center;
    const float r = b.m_sphereRadius;
    const GrVec3& e = b.m_boxExtent;
    // The box holds a sphere of radius k, so a plane whose distance is at most k cuts the box and
    // needs no corner test.
    const float k = std::min(e.x, std::min(e.y, e.z));
    *depth = 0;
    ASSERT_MSG(k <= r, "minBoxDist <= m_sphereRadius");

    unsigned boxTests = 0;
    float d4 = GrPlaneDistance(c, volume[4]);
    if (d4 > r || d4 < -farDistance - r)
        return false;
    if (d4 > k)
        boxTests |= 0x10;

    // Planes 0 and 2 face each other, as do 1 and 3.
    for (unsigned side = 0; side < 2; ++side) {
        float d = GrPlaneDistance(c, volume[side]);
        if (d > r)
            return false;
        if (d >= -r) {
            if (d > k)
                boxTests |= 1u << side;
        } else {
            // The facing plane is looked at only when the sphere lies wholly inside the first; its
            // bit is side + 2.
            float opposite = GrPlaneDistance(c, volume[side + 2]);
            if (opposite > r)
                return false;
            if (opposite > k)
                boxTests |= 4u << side;
        }
    }

    for (unsigned plane = 0; plane < 5; ++plane) {
        if (!(boxTests >> plane & 1))
            continue;
        const GrPlane& p = volume[plane];
        // Picks the corner farthest against the normal; if even that one is outside, so is the
        // whole box.
        GrVec3 corner = {p.nx > 0 ? c.x - e.x : c.x + e.x, p.ny > 0 ? c.y - e.y : c.y + e.y,
                         p.nz > 0 ? c.z - e.z : c.z + e.z};
        if (GrPlaneDistance(corner, p) > 0)
            return false;
    }

    for (unsigned i = 0; i < occluderCount; ++i) {
        const GrPlane* planes = occluders + 5 * i;
        unsigned inside = 0;
        // An occluder is five planes, and it hides the bounds when the sphere lies wholly inside
        // them all.
        while (inside < 5 && GrPlaneDistance(c, planes[inside]) <= -r)
            ++inside;
        if (inside == 5)
            return false;
    }

    // Nearer bounds get larger keys, measured to the sphere's far side: farDistance 1000, d4 =
    // -490 and r = 10 give 500 / 1000 scaled, about 0.5005. An infinite farDistance makes the
    // quotient NaN, which becomes the base value 1/1024.
    float key = (farDistance + d4 - r) * (1023.0f / 1024.0f) / farDistance + 1.0f / 1024.0f;
    *depth = std::isnan(key) ? 1.0f / 1024.0f : key;
    return true;
}

void GrModelsGetExtent(unsigned count, const HGrModel* models, const GrVec2& point, float* reach,
                       float heightRange[2])
{
    *reach = 0;
    // With no spheres the range stays inverted, low above high, and the reach stays 0.
    heightRange[0] = std::numeric_limits<float>::infinity();
    heightRange[1] = -std::numeric_limits<float>::infinity();
    for (unsigned i = 0; i < count; ++i) {
        CIGrModel* model = IGrModelFromHandle(models[i]);
        unsigned spheres;
        const GrSphere* sphere;
        IGrModelGetCombinedBounds(model, &spheres, &sphere);
        for (unsigned k = 0; k < spheres; ++k, ++sphere) {
            if (sphere->r == 0)
                continue;
            // Reach is measured in the xy plane: a sphere 3 and 4 away with radius 2 reaches 7.
            const float dx = sphere->x - point.x, dy = sphere->y - point.y;
            *reach = std::max(*reach, FastSqrt(dx * dx + dy * dy) + sphere->r);
            heightRange[0] = std::min(heightRange[0], sphere->z - sphere->r);
            heightRange[1] = std::max(heightRange[1], sphere->z + sphere->r);
        }
    }
}
