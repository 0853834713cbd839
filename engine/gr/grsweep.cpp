// Swept-shape queries of geometry sets: the nearest distance along a ray, a
// cylinder or a cone, and the triangles such a shape touches. Positions are
// moved into ray space (the sweep runs along +z from the origin), rejected
// by outcodes, then tested exactly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/rtlcore.h"
#include "engine/gr/grgeoint.h"

namespace {

// Measures how far a ray, cylinder or cone can travel before it meets a geometry set, or collects
// the triangles it touches. The public functions choose a shape and call Run, which has Prepare
// move the vertices into ray space and give them outcodes. Run drops triangles by shared outcode
// bits and by winding, then passes the rest to TestTriangle, which tries the plane's contact first
// and the edges after it. The caller's distance is both limit and result, so sweeps over several
// geosets can share one variable. Points and outcodes live in shared scratch arrays, so one sweep
// must end before another begins.
enum EShape
{
    SHAPE_RAY,
    SHAPE_CYLINDER,
    SHAPE_CONE
};

const float GRSWEEP_INF = std::numeric_limits<float>::infinity();

// Scratch arrays of the layer (interactive thread only).
TArray<GrVec3> s_points{256};
TArray<uint8_t> s_codes{256};

struct Sweep
{
    EShape shape;
    float spread; // radius of the cylinder, slope of the cone
};

// Sets a bit for each boundary the point lies beyond, so a bit shared by all three corners proves
// that the triangle misses. Bits 1 to 8 are the sides in x and y, 16 is behind the start and 32 is
// past the limit.
uint8_t OutCode(const Sweep& sweep, const GrVec3& p, float limit)
{
    uint8_t code = 0;
    switch (sweep.shape) {
        case SHAPE_RAY:
            code = (p.x < 0 ? 1 : 2) | (p.y < 0 ? 4 : 8);
            break;
        case SHAPE_CYLINDER: {
            float r = sweep.spread;
            code = (p.x < -r ? 1 : 0) | (p.x > r ? 2 : 0) | (p.y < -r ? 4 : 0) | (p.y > r ? 8 : 0);
            break;
        }
        case SHAPE_CONE:
            if (p.z > 0) {
                // The side planes widen with depth: slope 0.5 at z = 4 gives r = 2, so x = 3 sets
                // bit 2.
                float r = sweep.spread * p.z;
                code =
                    (p.x < -r ? 1 : 0) | (p.x > r ? 2 : 0) | (p.y < -r ? 4 : 0) | (p.y > r ? 8 : 0);
                if (p.z > limit)
                    code |= 32;
                return code;
            }
            // Behind the apex the side planes have crossed over, so a point is beyond at least one
            // plane of each pair and its sign picks which.
            return uint8_t(16 | (p.x < 0 ? 1 : 2) | (p.y < 0 ? 4 : 8));
    }
    if (p.z < 0)
        code |= 16;
    else if (p.z > limit)
        code |= 32;
    return code;
}

GrVec3 GrsweepSub(const GrVec3& a, const GrVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

GrVec3 GrsweepCross(const GrVec3& a, const GrVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit normal of the triangle; false when the cross product is zero or
// not finite (a degenerate or broken triangle is never hit).
bool UnitNormal(const GrVec3& a, const GrVec3& b, const GrVec3& c, GrVec3* n)
{
    GrVec3 x = GrsweepCross(GrsweepSub(b, a), GrsweepSub(c, a));
    float len = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    *n = {x.x / len, x.y / len, x.z / len};
    return std::isfinite(n->x) && std::isfinite(n->y) && std::isfinite(n->z);
}

// Whether (px, py) lies on the non-positive side of every edge.
bool InsideTriangle(const GrVec3* v[3], float px, float py)
{
    for (unsigned e = 0; e < 3; ++e) {
        const GrVec3& a = *v[e];
        const GrVec3& b = *v[(e + 1) % 3];
        // The sign suits the winding that Run lets through. With corners (0,0), (0,4), (4,0) the
        // point (1,1) gives -4, -8, -4 and is inside, while (3,3) gives 8 on the second edge. A
        // point on an edge gives 0 and counts as inside.
        if ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) > 0)
            return false;
    }
    return true;
}

bool InsideShape(const Sweep& sweep, const GrVec3& p)
{
    float d2 = p.x * p.x + p.y * p.y;
    if (sweep.shape == SHAPE_CYLINDER)
        return d2 <= sweep.spread * sweep.spread;
    float r = sweep.spread * p.z;
    return d2 <= r * r;
}

// The z of the first contact of edge a -> b with the shape's surface, or
// +infinity.
float EdgeContact(const Sweep& sweep, const GrVec3& p, const GrVec3& q)
{
    // Putting p + t * e into the surface's equation leaves a * t^2 + b * t + c = 0, with t from 0
    // to 1 along the edge. For radius 1 and an edge from (-2,0,5) to (2,0,9), a = 16, b = -16 and
    // c = 3 give t = 0.25 and 0.75, so the contact is at z = 6.
    GrVec3 e = GrsweepSub(q, p);
    float a, b, c;
    if (sweep.shape == SHAPE_CYLINDER) {
        float r2 = sweep.spread * sweep.spread;
        a = e.x * e.x + e.y * e.y;
        if (a == 0.0f)
            return p.x * p.x + p.y * p.y <= r2 ? std::min(p.z, q.z) : GRSWEEP_INF;
        b = 2 * (p.x * e.x + p.y * e.y);
        c = p.x * p.x + p.y * p.y - r2;
    } else {
        float s2 = sweep.spread * sweep.spread;
        a = e.x * e.x + e.y * e.y - s2 * e.z * e.z;
        b = 2 * (p.x * e.x + p.y * e.y - s2 * p.z * e.z);
        c = p.x * p.x + p.y * p.y - s2 * p.z * p.z;
    }
    float t1, t2;
    if (a == 0.0f) {
        if (b == 0.0f)
            return GRSWEEP_INF;
        t1 = t2 = -c / b;
    } else {
        float disc = b * b - 4 * a * c;
        if (disc < 0)
            return GRSWEEP_INF;
        float root = std::sqrt(disc);
        t1 = (-b - root) / (2 * a);
        t2 = (-b + root) / (2 * a);
        // A steep edge can make a negative for a cone, which turns the order of the roots round.
        if (t1 > t2)
            std::swap(t1, t2);
    }
    auto zAt = [&](float t) { return p.z + t * e.z; };
    bool in1 = t1 >= 0 && t1 <= 1;
    bool in2 = t2 >= 0 && t2 <= 1;
    if (in1 && in2)
        return e.z > 0 ? zAt(t1) : zAt(t2);
    // For a cylinder the edge enters here and ends inside, so a falling edge is nearest at its end
    // q.
    if (in1)
        return e.z < 0 ? q.z : zAt(t1);
    if (in2)
        return e.z < 0 ? zAt(t2) : p.z;
    // A cylinder edge wholly inside also ends here; the neighbouring edges that leave the cylinder
    // account for its corners.
    return GRSWEEP_INF;
}

// The exact test of one triangle; may only lower *dist.
void TestTriangle(const Sweep& sweep, const GrVec3& A, const GrVec3& B, const GrVec3& C,
                  float* dist)
{
    const GrVec3* v[3] = {&A, &B, &C};
    float zmin = std::min({A.z, B.z, C.z});
    if (sweep.shape == SHAPE_RAY) {
        for (unsigned e = 0; e < 3; ++e) {
            const GrVec3& a = *v[e];
            const GrVec3& b = *v[(e + 1) % 3];
            if ((b.x - a.x) * (-a.y) - (b.y - a.y) * (-a.x) > 0)
                return;
        }
        GrVec3 n;
        if (!UnitNormal(A, B, C, &n))
            return;
        float z = zmin;
        if (n.z != 0.0f) {
            z = (n.x * A.x + n.y * A.y + n.z * A.z) / n.z;
            if (!std::isfinite(z))
                return;
            // Near edge-on, dividing by a tiny n.z can throw z off, so it is held within the
            // corners' range.
            z = std::clamp(z, zmin, std::max({A.z, B.z, C.z}));
        }
        *dist = std::min(*dist, z);
        return;
    }
    if (zmin >= *dist)
        return;
    // Both shapes are convex, so three corners inside put the whole triangle inside. Standing
    // before UnitNormal, this test also accepts a triangle without area.
    if (InsideShape(sweep, A) && InsideShape(sweep, B) && InsideShape(sweep, C)) {
        *dist = zmin;
        return;
    }
    GrVec3 n;
    if (!UnitNormal(A, B, C, &n))
        return;
    float d = -(n.x * A.x + n.y * A.y + n.z * A.z);
    if (n.z != 0.0f) {
        float px = 0, py = 0, depth;
        float lateral = std::sqrt(n.x * n.x + n.y * n.y);
        if (lateral == 0.0f) {
            depth = -n.z * d;
        } else {
            // Run's winding test leaves n.z negative here, so the plane comes nearest on the side
            // of the shape opposite the normal's sideways part. For the plane z = 10 + x, whose
            // normal points along (1, 0, -1), and radius 1, the point is (-1, 0) and the depth 9.
            float dx = -n.x / lateral, dy = -n.y / lateral;
            if (sweep.shape == SHAPE_CYLINDER) {
                px = sweep.spread * dx;
                py = sweep.spread * dy;
                depth = -(n.x * px + n.y * py + d) / n.z;
            } else {
                // The cone's radius depends on the depth sought: rho = spread * (t0 + k * rho),
                // solved for rho. The plane z = 10 + x with slope 0.5 has t0 = 10 and k = -1, so
                // rho = 5 / 1.5 = 3.33 and depth = 6.67.
                float t0 = -d / n.z;
                float k = lateral / n.z;
                float rho = t0 * sweep.spread / (1 - k * sweep.spread);
                depth = t0 + k * rho;
                px = rho * dx;
                py = rho * dy;
            }
        }
        // The plane's contact is a lower bound for the whole triangle, so the edges need no test
        // when even this is too far.
        if (!std::isfinite(depth) || depth >= *dist)
            return;
        if (InsideTriangle(v, px, py)) {
            // The plane's contact cannot lie nearer than the triangle's
            // nearest corner.
            *dist = std::max(depth, zmin);
            return;
        }
    }
    // The plane is touched outside the triangle, or runs parallel to the sweep, so the nearest
    // contact is on the border.
    for (unsigned e = 0; e < 3; ++e) {
        float z = EdgeContact(sweep, *v[e], *v[(e + 1) % 3]);
        if (std::isfinite(z))
            *dist = std::min(*dist, std::max(z, zmin));
    }
}

// Moves the active vertices into ray space and their outcodes into the
// scratch arrays; false when the outcodes reject the whole geoset.
bool Prepare(const CIGrGeosetData* data, const GrMatrix* matrices, const GrVec3& origin,
             const GrVec3& direction, const Sweep& sweep, float limit)
{
    GrMatrix frame;
    // The helper axis must not be parallel to the direction: (0, 1, 0) gets the x axis, (0, 0, 1)
    // the y axis.
    GrVec3 aux =
        std::fabs(direction.y) > std::fabs(direction.x) ? GrVec3{1, 0, 0} : GrVec3{0, 1, 0};
    GrMatrixLookAlong(&frame, origin, direction, aux);
    const unsigned count = data->m_activeVertexCount;
    s_points.SetCount(count);
    s_codes.SetCount(count);
    uint8_t all = 0x3F;
    unsigned v = 0;
    for (unsigned g = 0; g < data->m_activeGroupCount && v < count; ++g) {
        GrMatrix m;
        GrMatrixMultiply(&m, frame, matrices[g]);
        // Groups are consecutive runs of vertices, each moved by its own matrix; the minimum keeps
        // an overlong run within the scratch arrays.
        unsigned end = std::min(count, v + data->m_groupVertexCount[g]);
        for (; v < end; ++v) {
            GrVec3 p;
            std::memcpy(&p, data->m_vertex.Ptr() + size_t(v) * data->m_stride, sizeof(p));
            p = GrMatrixTransformPoint(m, p);
            s_points[v] = p;
            s_codes[v] = OutCode(sweep, p, limit);
            all &= s_codes[v];
        }
    }
    return !(all & 0x3F);
}

bool Run(const CIGrGeosetData* data, const GrMatrix* matrices, const GrVec3& origin,
         const GrVec3& direction, const Sweep& sweep, float* distance, TArray<GrVec3>* gather)
{
    const float limit = gather ? GRSWEEP_INF : *distance;
    if (!data->m_activeVertexCount || !Prepare(data, matrices, origin, direction, sweep, limit))
        return false;
    const float start = gather ? GRSWEEP_INF : *distance;
    float best = start;
    const uint16_t* index = data->m_index.Ptr();
    const unsigned count = data->m_activeVertexCount;
    for (unsigned t = 0; t + 2 < data->m_index.Count(); t += 3) {
        unsigned i0 = index[t], i1 = index[t + 1], i2 = index[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        if (s_codes[i0] & s_codes[i1] & s_codes[i2] & 0x3F)
            continue;
        const GrVec3& A = s_points[i0];
        const GrVec3& B = s_points[i1];
        const GrVec3& C = s_points[i2];
        // Drops triangles wound counter-clockwise in ray-space x and y, which InsideTriangle and
        // the plane contact rely on. Edge-on triangles give 0 and stay.
        if ((A.y - B.y) * (C.x - B.x) - (C.y - B.y) * (A.x - B.x) > 0)
            continue;
        if (gather) {
            // A fresh distance for each triangle, so that a near one cannot hide those behind it.
            float own = GRSWEEP_INF;
            TestTriangle(sweep, A, B, C, &own);
            if (std::isfinite(own)) {
                for (unsigned i : {i0, i1, i2}) {
                    GrVec3 p;
                    std::memcpy(&p, data->m_vertex.Ptr() + size_t(i) * data->m_stride, sizeof(p));
                    gather->Push(p);
                }
            }
            continue;
        }
        TestTriangle(sweep, A, B, C, &best);
    }
    if (gather || !(best < start))
        return false;
    *distance = best;
    return true;
}

// The world stack's current matrix for every group of the geoset.
const GrMatrix* GroupMatrices(const CIGrGeosetData* data)
{
    static TArray<GrMatrix> s_matrices{8};
    // The array is static, so the returned pointer holds its values only until the next call.
    s_matrices.SetCount(std::max(1u, data->m_activeGroupCount));
    const GrMatrix* top = GrTransformGetTop(GR_TRANSFORM_WORLD);
    for (unsigned g = 0; g < s_matrices.Count(); ++g)
        s_matrices[g] = *top;
    return s_matrices.Ptr();
}

} // namespace

bool IGrGeosetSweep(const CIGrGeoset* geoset, const GrMatrix* matrices, const GrVec3& origin,
                    const GrVec3& direction, float spread, float* distance)
{
    Sweep sweep = {spread == 0.0f ? SHAPE_RAY : SHAPE_CONE, spread};
    return Run(geoset->m_data, matrices, origin, direction, sweep, distance, nullptr);
}

bool GrGeosetSweepCone(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                       float spread, float* distance)
{
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    Sweep sweep = {spread == 0.0f ? SHAPE_RAY : SHAPE_CONE, spread};
    return Run(data, GroupMatrices(data), origin, direction, sweep, distance, nullptr);
}

bool GrGeosetSweepCylinder(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                           float spread, float* distance)
{
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    Sweep sweep = {spread == 0.0f ? SHAPE_RAY : SHAPE_CYLINDER, spread};
    return Run(data, GroupMatrices(data), origin, direction, sweep, distance, nullptr);
}

void GrGeosetGatherTriangles(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction,
                             float radius, TArray<GrVec3>* points)
{
    ASSERT_MSG(points, "points");
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    Sweep sweep = {radius == 0.0f ? SHAPE_RAY : SHAPE_CYLINDER, radius};
    // Only fills Run's parameter: when gathering, Run neither reads nor writes the distance.
    // Corners are appended to points, untransformed, three for each triangle touched.
    float unused = GRSWEEP_INF;
    Run(data, GroupMatrices(data), origin, direction, sweep, &unused, points);
}
