// Geometry queries: the normal under a point and over a circle, the first
// ground hit of a segment, and the triangles under an overlay shape.
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/map/terrain/trnqueryint.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>

using namespace ITrnQuery;

namespace {

// Nudge of the inside tests of a hit point, so that a hit on a triangle's
// edge is not lost to rounding on both sides of it.
const double HIT_SLACK = 1e-3;

// Divides in double and narrows to float last. A zero vector, or one whose length is NaN, comes
// out as zero, so callers can receive a normal without unit length.
void Normalize(double x, double y, double z, CVec3* out)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0)
        *out = {float(x / length), float(y / length), float(z / length)};
    else
        *out = {0, 0, 0};
}

// Compares before casting, because converting a negative or too large float to unsigned is
// undefined. Negative values and NaN give 0, and values from `last` upward give `last`: with last
// 31, -1 gives 0 and 40 gives 31.
uint32_t ClampIndex(float v, uint32_t last)
{
    return v >= 0 ? (v < float(last) ? uint32_t(v) : last) : 0;
}

} // namespace

// Works from the full-resolution samples, not from the level of detail being drawn. World z grows
// downward in these queries, so the negative z of the result points up.
void TrnQueryNormal(CTerrain* terrain, float x, float y, CVec3* normal)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(normal, "normal");
    const TrnWorldRect& w = terrain->worldRect;
    // Chunk, then the cell inside it; outside the terrain the nearest cell.
    const float ox = x - w.x0, oy = w.y1 - y;
    // Both grid dimensions must be at least 1, since 0 - 1 would wrap to a huge last index.
    const uint32_t cx = ClampIndex(std::floor(ox / 3072.0f), terrain->m_gridDims.x - 1);
    const uint32_t cy = ClampIndex(std::floor(oy / 3072.0f), terrain->m_gridDims.y - 1);
    // Rows count down from the top edge y1, hence oy. For ox = 3200 the chunk is 1, lx is 128, the
    // cell is 32 + 1 = 33, and fx is 3200 - 3168 = 32.
    const float lx = ox - 3072.0f * float(cx), ly = oy - 3072.0f * float(cy);
    const uint32_t i = 32 * cx + ClampIndex(std::floor(lx / XY_DIST), 31);
    const uint32_t j = 32 * cy + ClampIndex(std::floor(ly / XY_DIST), 31);
    const float fx = ox - XY_DIST * float(i), fy = oy - XY_DIST * float(j);
    const float h00 = Height(terrain, i, j), h10 = Height(terrain, i + 1, j);
    const float h01 = Height(terrain, i, j + 1), h11 = Height(terrain, i + 1, j + 1);
    float nx, ny;
    if (fy < fx) {
        nx = (h11 - h01) * XY_DIST;
        ny = (h10 - h11) * XY_DIST;
    } else {
        nx = (h10 - h00) * XY_DIST;
        ny = (h00 - h01) * XY_DIST;
    }
    // The plane's slopes and the -1 of its z are all scaled by XY_DIST squared, which spares
    // dividing the height differences. This term is never zero, so the length below needs no zero
    // test. Flat ground gives (0, 0, -1).
    const float nz = -XY_DIST * XY_DIST;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    *normal = {nx / length, ny / length, nz / length};
}

// Sums central-difference normals at the samples inside the circle, weighted towards its centre,
// and normalizes the sum. A circle smaller than one cell, or one off the terrain, falls back to
// TrnQueryNormal at its centre.
void TrnQueryMeanNormal(CTerrain* terrain, const TrnCircle& circle, CVec3* normal)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(normal, "normal");
    ASSERT_MSG(circle.radius >= 0, "circle.radius >= 0");
    // Written as a negation so that a NaN radius also takes the single-point path.
    if (!(circle.radius >= XY_DIST)) {
        TrnQueryNormal(terrain, circle.x, circle.y, normal);
        return;
    }
    // The circle's bounding square cut to the terrain. If it merely touches the border, the cut
    // has no width and counts as off the terrain.
    const TrnWorldRect& w = terrain->worldRect;
    const float r = circle.radius;
    const float lx = std::fmax(circle.x - r, w.x0), hx = std::fmin(circle.x + r, w.x1);
    const float ly = std::fmax(circle.y - r, w.y0), hy = std::fmin(circle.y + r, w.y1);
    if (!(lx < hx && ly < hy)) {
        // A circle off the terrain: the normal of the nearest cell.
        static std::atomic<unsigned> s_logged{0};
        if (LogAllowed(&s_logged))
            LogMsg(2, "Terrain: mean normal of a circle off the terrain (%f,%f,%f)",
                   double(circle.x), double(circle.y), double(r));
        TrnQueryNormal(terrain, circle.x, circle.y, normal);
        return;
    }
    const TrnDims& dims = terrain->dims;
    // Starts at 1 because the loop reads sample col - 1, which would wrap below zero at column 0.
    const uint32_t c0 = std::max(1u, uint32_t(std::floor((lx - w.x0) / XY_DIST)));
    uint32_t c1 = std::min(dims.x, uint32_t(std::ceil((hx - w.x0) / XY_DIST)));
    // c1 is exclusive, so after this col + 1 is at most dims.x - 1. The rows below follow the same
    // pattern.
    if (c1 == dims.x)
        --c1;
    const uint32_t r0 = std::max(1u, uint32_t(std::floor((w.y1 - hy) / XY_DIST)));
    uint32_t r1 = std::min(dims.y, uint32_t(std::ceil((w.y1 - ly) / XY_DIST)));
    if (r1 == dims.y)
        --r1;
    const float r2 = r * r;
    float sx = 0, sy = 0, sz = 0;
    for (uint32_t row = r0; row < r1; ++row)
        for (uint32_t col = c0; col < c1; ++col) {
            const float dx = w.x0 + XY_DIST * float(col) - circle.x;
            const float dy = w.y1 - XY_DIST * float(row) - circle.y;
            // Falls from 1 at the centre to 0 on the rim: with a radius of 200, a sample 100 away
            // weighs 1 - 10000 / 40000 = 0.75. Samples in the corners of the bounding square come
            // out negative and are skipped.
            const float weight = 1 - (dx * dx + dy * dy) / r2;
            if (weight < 0)
                continue;
            // The neighbours are two cells, 192 units, apart. Scaling the normal by 192 squared
            // (36864) turns a slope of dh / 192 into 192 * dh. A difference of 192 thus gives
            // 36864 against -36864, a 45 degree slope.
            sx += weight * 192 * (Height(terrain, col + 1, row) - Height(terrain, col - 1, row));
            // Row - 1 lies towards larger y, so the operands are in the opposite order to the
            // columns above.
            sy += weight * 192 * (Height(terrain, col, row - 1) - Height(terrain, col, row + 1));
            sz += weight * -36864.0f;
        }
    // If no sample was weighed, as when the circle overlaps just a strip along the border, the
    // sums are still zero and the result is the zero vector.
    Normalize(sx, sy, sz, normal);
}

namespace {

// A segment as start plus direction. Hits are expressed as the fraction t, so a point on it is a +
// d * t with t from 0 to 1.
struct SegmentHit
{
    CTerrain* terrain;
    double a[3];
    double d[3]; // b - a
    // Hits at a smaller fraction are ignored, which lets a caller pass over ground close to the
    // start.
    double minT;
};

// The plane test of one triangle of sample cell (i, j); k 0 is the
// upper-left triangle, 1 the lower-right.
bool TriangleHit(const SegmentHit& s, uint32_t i, uint32_t j, unsigned k, double* t)
{
    CTerrain* terrain = s.terrain;
    const Tri tri = CellTri(i, j, k);
    // Corners relative to the segment's start.
    double p[3][3];
    for (unsigned n = 0; n < 3; ++n) {
        p[n][0] = double(terrain->worldRect.x0) + 96.0 * tri.v[n][0] - s.a[0];
        p[n][1] = double(terrain->worldRect.y1) - 96.0 * tri.v[n][1] - s.a[1];
        p[n][2] = double(Height(terrain, tri.v[n][0], tri.v[n][1])) - s.a[2];
    }
    // n = (P2 - P1) x (P0 - P1): upward (negative z) for the ground's faces.
    const double u[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const double v[3] = {p[0][0] - p[1][0], p[0][1] - p[1][1], p[0][2] - p[1][2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    // The normal points up, so a positive product means the segment travels upward through the
    // face. A segment parallel to the plane gives 0 and goes on to the side test.
    if (n[0] * s.d[0] + n[1] * s.d[1] + n[2] * s.d[2] > 0)
        return false; // seen from below
    // Signed distances of the segment's two ends from the plane, scaled by the normal's length and
    // positive above ground. The start is the origin here, so its distance needs just one corner.
    const double da = -(n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]);
    const double db = da + n[0] * s.d[0] + n[1] * s.d[1] + n[2] * s.d[2];
    if ((da > 0 && db > 0) || (da < 0 && db < 0))
        return false;
    // After the side test, equal distances mean both are zero: the segment lies in the plane and
    // its start is taken. Otherwise, over flat ground at z 0, a start at z -10 and an end at z 30
    // give da = 92160, db = -276480 and t = 0.25.
    const double hitT = da == db ? 0 : da / (da - db);
    if (hitT < s.minT)
        return false;
    // The hit point inside the triangle's half of the cell.
    const double x = s.d[0] * hitT, y = s.d[1] * hitT;
    // Corner 0 is the cell's top-left for k 0 but its top-right for k 1, hence the shift by 96.
    // Both have the same top.
    const double left = p[0][0] - (k ? 96 : 0), top = p[0][1];
    const double right = left + 96, bottom = top - 96;
    // Two sides and the diagonal bound each half. A point 60 right and 50 down from the top-left
    // corner has 50 > 96 - 60, so it fails the upper-left test; in the lower-right one, 96 - 50 =
    // 46 is not above 60, so it passes.
    if (k == 0) {
        if (x < left - HIT_SLACK || y > top + HIT_SLACK || (top - y) > (right - x) + HIT_SLACK)
            return false;
    } else {
        if (x > right + HIT_SLACK || y < bottom - HIT_SLACK ||
            (y - bottom) > (x - left) + HIT_SLACK)
            return false;
    }
    *t = hitT;
    return true;
}

// The first hit among the cells of chunk (cx, cy) along the segment.
bool ChunkHit(const SegmentHit& s, uint32_t cx, uint32_t cy, double* t)
{
    const TrnWorldRect& w = s.terrain->worldRect;
    const float left = w.x0 + 3072.0f * float(cx), top = w.y1 - 3072.0f * float(cy);
    GridWalk walk;
    // One grid square per sample cell: 32 by 32 cells of 96 units fill the chunk's 3072.
    GridWalkInit(&walk, {left, top - 3072.0f, left + 3072.0f, top}, 32, 32);
    const CVec2 a = {float(s.a[0]), float(s.a[1])};
    const CVec2 b = {float(s.a[0] + s.d[0]), float(s.a[1] + s.d[1])};
    if (a.x == b.x && a.y == b.y) {
        // A vertical segment tests the cell under it. The walk would miss a
        // point on the chunk's top or right edge, which it counts outside;
        // on a cell's edge either neighbour's triangles meet the ground.
        walk.column = int(ClampIndex(std::floor((a.x - left) / XY_DIST), 31));
        walk.row = int(ClampIndex(std::floor((top - a.y) / XY_DIST), 31));
    } else if (!GridWalkSetTarget(&walk, a, b)) {
        return false;
    }
    do {
        // Turns the walk's position within the chunk into a cell of the whole terrain, which is
        // what CellTri and Height expect.
        const uint32_t i = 32 * cx + uint32_t(walk.column), j = 32 * cy + uint32_t(walk.row);
        double best = INFINITY, hit;
        for (unsigned k = 0; k < 2; ++k)
            if (TriangleHit(s, i, j, k, &hit) && hit < best)
                best = hit;
        // Stopping here relies on the walk visiting cells in order from a to b. Within one cell
        // the order is unknown, so both triangles were tested and the smaller fraction kept.
        if (best != INFINITY) {
            *t = best;
            return true;
        }
    } while (!(a.x == b.x && a.y == b.y) && GridWalkStep(&walk));
    return false;
}

// The fraction range [*t0, *t1] of the segment over the chunk's square.
bool ClipToSquare(const SegmentHit& s, double x0, double y0, double side, double* t0, double* t1)
{
    // Intersects the segment's own range 0 to 1 with the range it spends between the square's
    // sides on each axis.
    double lo = 0, hi = 1;
    for (unsigned axis = 0; axis < 2; ++axis) {
        const double from = (axis ? y0 : x0) - s.a[axis], to = from + side, d = s.d[axis];
        // With no movement on this axis there is nothing to divide by: the segment is between the
        // sides throughout, edges included, or not at all.
        if (d == 0) {
            if (from > 0 || to < 0)
                return false;
            continue;
        }
        // Fractions at which the two sides are reached. A start 3072 short of the square with d =
        // 12288 gives 0.25 to 0.5. A negative d reaches the far side first, hence the swap.
        double e0 = from / d, e1 = to / d;
        if (e0 > e1)
            std::swap(e0, e1);
        lo = std::max(lo, e0);
        hi = std::min(hi, e1);
    }
    *t0 = lo;
    *t1 = hi;
    // Equal ends count, so a segment that just touches a corner still gets its chunk tested. The
    // outputs are written even when this is false.
    return lo <= hi;
}

} // namespace

// Walks the chunks along the segment, discards those whose height range it misses, and has
// ChunkHit search the rest cell by cell. The nearer of that hit and the z = 0 plane wins. `*t` is
// left alone when nothing is hit.
bool TrnSegmentHitsTerrain(CTerrain* terrain, const CVec3& a, const CVec3& b, float minT, float* t)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(t, "t");
    const TrnWorldRect& w = terrain->worldRect;
    const SegmentHit s = {
        terrain, {a.x, a.y, a.z}, {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z}, minT};
    // One NaN or infinity among the six values makes the sum non-finite, so a single test covers
    // them all. Sums of finite floats cannot overflow a double.
    if (!std::isfinite(s.d[0] + s.d[1] + s.d[2] + s.a[0] + s.a[1] + s.a[2]))
        return false;
    GridWalk walk;
    GridWalkInit(&walk, {w.x0, w.y0, w.x1, w.y1}, int(terrain->m_gridDims.x),
                 int(terrain->m_gridDims.y));
    // A vertical segment over the terrain, its edges included, tests the
    // chunk under it (the walk counts the top and right edges outside).
    const bool vertical = a.x == b.x && a.y == b.y;
    if (vertical) {
        if (!(a.x >= w.x0 && a.x <= w.x1 && a.y >= w.y0 && a.y <= w.y1))
            return false;
        walk.column =
            int(ClampIndex(std::floor((a.x - w.x0) / 3072.0f), terrain->m_gridDims.x - 1));
        walk.row = int(ClampIndex(std::floor((w.y1 - a.y) / 3072.0f), terrain->m_gridDims.y - 1));
    } else if (!GridWalkSetTarget(&walk, {a.x, a.y}, {b.x, b.y})) {
        return false;
    }

    // The plane z = 0 of a terrain clamped there, seen from above.
    double planeT = INFINITY;
    // Since z grows downward, a negative d[2] is a climbing segment, which would meet the plane
    // from below.
    if ((terrain->mapFlags & 1) && !(s.d[2] < 0)) {
        const double da = -s.a[2], db = -(s.a[2] + s.d[2]);
        if (!(da > 0 && db > 0) && !(da < 0 && db < 0)) {
            // Same scheme as in TriangleHit: a start at z -50 with d[2] = 200 gives da = 50, db =
            // -150 and t = 0.25. A segment lying in the plane hits at its start.
            const double hitT = da == db ? 0 : da / (da - db);
            const double x = s.a[0] + s.d[0] * hitT, y = s.a[1] + s.d[1] * hitT;
            if (hitT >= minT && x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1)
                planeT = hitT;
        }
    }

    double groundT = INFINITY;
    do {
        const uint32_t cx = uint32_t(walk.column), cy = uint32_t(walk.row);
        const TrnBox box = terrain->mapMgr.GetChunkBox(cx, cy, w.x0, w.y1);
        double t0, t1;
        // In a do-while loop `continue` jumps to the condition, so the walk still steps to the
        // next chunk.
        if (!ClipToSquare(s, box.x0, box.y0, 3072.0, &t0, &t1))
            continue;
        // The part of the segment over the chunk must reach its height range.
        const double z0 = s.a[2] + s.d[2] * t0, z1 = s.a[2] + s.d[2] * t1;
        if (std::max(z0, z1) < box.z0 || std::min(z0, z1) > box.z1)
            continue;
        // Later chunks lie further along the segment, so the first ground hit ends the walk.
        // ChunkHit leaves groundT at infinity when it fails.
        if (ChunkHit(s, cx, cy, &groundT))
            break;
    } while (!vertical && GridWalkStep(&walk));

    const double best = std::min(groundT, planeT);
    if (best == INFINITY)
        return false;
    *t = float(best);
    return true;
}

namespace {

// A shape the overlay triangles are gathered under.
struct OverlayShape
{
    // Selects which member is valid: `c` when true, `quad` when false. The bounding rectangle must
    // be filled in either way, as Overlay picks chunks and cells from it.
    bool circle;
    CCircle c;
    CVec2 quad[4];
    // Bounding rectangle.
    float lx, ly, hx, hy;

    // Triangle corners in world x and y.
    bool Touches(const CVec2 v[3]) const
    {
        if (circle) {
            // An edge within the radius covers partial overlap and a triangle wholly inside the
            // circle. The centre test that follows covers a circle wholly inside the triangle.
            const float r2 = c.radius * c.radius;
            for (unsigned e = 0; e < 3; ++e)
                if (MathDistSqPointSegment(c.centre, v[e], v[e == 2 ? 0 : e + 1]) <= r2)
                    return true;
            return Inside(v, c.centre);
        }
        // Three tests are needed: a triangle corner in the quad, a quad corner in the triangle,
        // and crossing edges. The last catches shapes that cross like a plus sign, with no corner
        // of one inside the other.
        for (unsigned k = 0; k < 3; ++k)
            if (InQuad(v[k]))
                return true;
        for (const CVec2& q : quad)
            if (Inside(v, q))
                return true;
        for (unsigned e = 0; e < 3; ++e) {
            const CVec2& a = v[e];
            const CVec2& b = v[e == 2 ? 0 : e + 1];
            for (unsigned k = 0; k < 4; ++k) {
                const CVec2& p = quad[k];
                const CVec2& q = quad[(k + 1) & 3];
                // The function is handed a start point and an offset for each segment, not two end
                // points.
                if (MathSegmentsIntersect(a, {b.x - a.x, b.y - a.y}, p, {q.x - p.x, q.y - p.y}))
                    return true;
            }
        }
        return false;
    }

    // Point in a triangle of either winding, edges included.
    static bool Inside(const CVec2 v[3], const CVec2& p)
    {
        bool neg = false, pos = false;
        for (unsigned e = 0; e < 3; ++e) {
            const CVec2& a = v[e];
            const CVec2& b = v[e == 2 ? 0 : e + 1];
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            neg |= cross < 0;
            pos |= cross > 0;
        }
        // Mixed signs mean the point is left of one edge and right of another, so outside. A point
        // on an edge gives a zero, which sets neither flag.
        return !(neg && pos);
    }

    // Strictly on the same side of all four edges.
    bool InQuad(const CVec2& p) const
    {
        // The same-side rule assumes a convex quad, in either winding. Two equal neighbouring
        // corners make a cross product of 0 and reject all points, leaving the decision to the
        // other tests in Touches.
        bool neg = false, pos = false;
        for (unsigned k = 0; k < 4; ++k) {
            const CVec2& a = quad[k];
            const CVec2& b = quad[(k + 1) & 3];
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            if (cross == 0)
                return false;
            neg |= cross < 0;
            pos |= cross > 0;
        }
        return !(neg && pos);
    }
};

// The vertices of an overlay being gathered, in storage kept from call to
// call (each character's shadow gathers one every frame).
TArray<CVec3>& OverlayScratch()
{
    static thread_local TArray<CVec3> s_vertices{256};
    // Empties the one array this thread has, so a second overlay begun before the first is
    // finished would wipe its vertices.
    s_vertices.Truncate(0);
    return s_vertices;
}

// Holds a reference to the thread's scratch array, so just one list may be in use per thread at a
// time.
struct OverlayList
{
    TArray<CVec3>& vertices = OverlayScratch();
    bool full = false;

    void Add(CTerrain* terrain, const Tri& tri)
    {
        // Checked for a whole triangle before any corner is pushed, so the count stays a multiple
        // of three. Triangles past the limit are dropped.
        if (vertices.Count() + 3 > TRN_OVERLAY_MAX_VERTICES) {
            // The flag keeps one overlay from logging again for each further triangle, while
            // LogAllowed limits the lines over all overlays.
            if (!full) {
                static std::atomic<unsigned> s_logged{0};
                if (LogAllowed(&s_logged))
                    LogMsg(2, "Terrain: overlay stops at %u vertices", vertices.Count());
            }
            full = true;
            return;
        }
        for (unsigned k = 0; k < 3; ++k)
            vertices.Push({terrain->worldRect.x0 + XY_DIST * float(tri.v[k][0]),
                           terrain->worldRect.y1 - XY_DIST * float(tri.v[k][1]),
                           Height(terrain, tri.v[k][0], tri.v[k][1])});
    }
};

// Tests in x and y alone; heights are read in Add, for the triangles that are kept.
void AddIfTouching(CTerrain* terrain, const OverlayShape& shape, const Tri& tri, OverlayList* list)
{
    CVec2 v[3];
    for (unsigned k = 0; k < 3; ++k)
        v[k] = {terrain->worldRect.x0 + XY_DIST * float(tri.v[k][0]),
                terrain->worldRect.y1 - XY_DIST * float(tri.v[k][1])};
    if (shape.Touches(v))
        list->Add(terrain, tri);
}

// Gathers the triangles under the shape, then replaces the caller's geoset if they differ from
// last time. The caller must keep `*geoset` and `*checksum` together between calls, as they are
// both input and output.
void Overlay(CTerrain* terrain, const OverlayShape& shape, HGrGeoset* geoset, uint32_t* checksum,
             bool* changed)
{
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(geoset && checksum && changed, "geoset && checksum && changed");
    OverlayList list;
    const TrnWorldRect& w = terrain->worldRect;
    const float lx = std::fmax(shape.lx, w.x0), hx = std::fmin(shape.hx, w.x1);
    const float ly = std::fmax(shape.ly, w.y0), hy = std::fmin(shape.hy, w.y1);
    if (lx < hx && ly < hy && !(shape.circle && shape.c.radius == 0)) {
        // Chunk range of the shape cut to the active rectangle, with exclusive upper ends. Chunks
        // outside that rectangle add nothing.
        const TrnRect& active = terrain->updateMgr.m_activeRect;
        const uint32_t cx0 = std::max(active.x0, uint32_t(std::floor((lx - w.x0) / 3072.0f)));
        const uint32_t cx1 = std::min(active.x1, uint32_t(std::ceil((hx - w.x0) / 3072.0f)));
        const uint32_t cy0 = std::max(active.y0, uint32_t(std::floor((w.y1 - hy) / 3072.0f)));
        const uint32_t cy1 = std::min(active.y1, uint32_t(std::ceil((w.y1 - ly) / 3072.0f)));
        // Cells of the bounding rectangle.
        const uint32_t i0 = uint32_t(std::floor((lx - w.x0) / XY_DIST));
        const uint32_t i1 = uint32_t(std::ceil((hx - w.x0) / XY_DIST));
        const uint32_t j0 = uint32_t(std::floor((w.y1 - hy) / XY_DIST));
        const uint32_t j1 = uint32_t(std::ceil((w.y1 - ly) / XY_DIST));
        for (uint32_t cy = cy0; cy < cy1 && cy < terrain->m_gridDims.y; ++cy)
            for (uint32_t cx = cx0; cx < cx1 && cx < terrain->m_gridDims.x; ++cx) {
                CChunk* chunk = terrain->chunkMgr.GetChunk({cx, cy});
                const bool built = chunk && ChunkIsBuilt(chunk);
                const TArray<uint16_t>* indices = DrawnIndices(terrain, cx, cy, true);
                if (indices) {
                    // Level-of-detail triangles can span several cells, so the chunk's whole list
                    // is tested instead of a range of cells.
                    for (unsigned n = 0; n < indices->Count() / 3; ++n)
                        AddIfTouching(terrain, shape, LodTri(*indices, n, cx, cy), &list);
                    continue;
                }
                // The part of the shape's cell range inside this chunk. Chunk 1 holds cells 32 to
                // 63, so a range of 40 to 70 becomes 40 to 64, end exclusive.
                const uint32_t x0 = std::max(i0, 32 * cx), x1 = std::min(i1, 32 * cx + 32);
                const uint32_t y0 = std::max(j0, 32 * cy), y1 = std::min(j1, 32 * cy + 32);
                for (uint32_t j = y0; j < y1; ++j)
                    for (uint32_t i = x0; i < x1; ++i)
                        for (unsigned k = 0; k < 2; ++k) {
                            // A chunk not drawn gives every cell of the
                            // shape's bounding square.
                            if (built)
                                AddIfTouching(terrain, shape, CellTri(i, j, k), &list);
                            else
                                list.Add(terrain, CellTri(i, j, k));
                        }
            }
    }

    const unsigned count = list.vertices.Count();
    // Nothing under the shape: the old geoset is closed and the state reset. `changed` is reported
    // even if there was no geoset before.
    if (!count) {
        if (*geoset)
            HandleClose(*geoset);
        *geoset = nullptr;
        *checksum = 0;
        *changed = true;
        return;
    }
    // The hash covers the corner positions with their heights, so edited ground or a new level of
    // detail under an unmoved shape also leads to a rebuild.
    const uint32_t sum = HashBuffer(list.vertices.Ptr(), count * sizeof(CVec3)) ^ count;
    // The geoset is required too: without one, a matching checksum must not stop it from being
    // created.
    if (sum == *checksum && *geoset) {
        *changed = false;
        return;
    }
    *checksum = sum;
    if (*geoset)
        HandleClose(*geoset);
    *geoset = nullptr;
    // When not interactive, no geoset is made and the handle stays null, yet the checksum is
    // stored and `changed` is still set.
    if (PropIsInteractive()) {
        TArray<uint16_t> indices;
        indices.SetCount(count);
        // Corners are not shared between triangles, so the indices simply count up. They are 16
        // bits wide, so TRN_OVERLAY_MAX_VERTICES must not exceed 65536.
        for (unsigned k = 0; k < count; ++k)
            indices[k] = uint16_t(k);
        *geoset =
            GrGeosetCreate(count, GR_FVF_POSITION, list.vertices.Ptr(), count, indices.Ptr(), 0);
    }
    *changed = true;
}

} // namespace

// Wraps the circle and its bounding square in an OverlayShape for Overlay. A radius of 0 selects
// no triangles and so clears the geoset.
void TrnQueryOverlayCircle(CTerrain* terrain, const TrnCircle& circle, HGrGeoset* geoset,
                           uint32_t* checksum, bool* changed)
{
    ASSERT_MSG(circle.radius >= 0, "circle.radius >= 0");
    OverlayShape shape = {};
    shape.circle = true;
    shape.c = {{circle.x, circle.y}, circle.radius};
    shape.lx = circle.x - circle.radius;
    shape.hx = circle.x + circle.radius;
    shape.ly = circle.y - circle.radius;
    shape.hy = circle.y + circle.radius;
    Overlay(terrain, shape, geoset, checksum, changed);
}

// The corners must run around the outline in order, in either direction, because neighbouring
// entries are taken as the quad's edges.
void TrnQueryOverlayQuad(CTerrain* terrain, const CVec2 corners[4], HGrGeoset* geoset,
                         uint32_t* checksum, bool* changed)
{
    ASSERT_MSG(corners, "corners");
    OverlayShape shape = {};
    shape.circle = false;
    // Starts as an inverted, empty rectangle so that the first corner sets all four bounds.
    shape.lx = shape.ly = INFINITY;
    shape.hx = shape.hy = -INFINITY;
    for (unsigned k = 0; k < 4; ++k) {
        shape.quad[k] = corners[k];
        shape.lx = std::fmin(shape.lx, corners[k].x);
        shape.hx = std::fmax(shape.hx, corners[k].x);
        shape.ly = std::fmin(shape.ly, corners[k].y);
        shape.hy = std::fmax(shape.hy, corners[k].y);
    }
    Overlay(terrain, shape, geoset, checksum, changed);
}
