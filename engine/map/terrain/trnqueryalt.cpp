// Altitude queries: the highest ground under a circle over the full-
// resolution triangles or over the triangles the terrain draws, the circle
// kernel they share, and the nearest sample of a point.
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trnqueryint.h"

#include <algorithm>
#include <cmath>

namespace ITrnQuery {

// Null means that the caller should use the full-resolution cells, not that nothing is there. The
// result points at the chunk's own index array, so it must not be kept across anything that may
// rebuild the chunk.
const TArray<uint16_t>* DrawnIndices(CTerrain* terrain, uint32_t cx, uint32_t cy, bool wait)
{
    CChunk* chunk = terrain->chunkMgr.GetChunk({cx, cy});
    if (!chunk || !ChunkIsBuilt(chunk))
        return nullptr;
    if (wait)
        terrain->updateMgr.WaitChunk(terrain, chunk, 3);
    // Tested after the wait, so that flag and indices are read as the finished work left them.
    if (chunk->FlagTest(CHUNK_FLAG_HIRES) || chunk->m_indices.Count() < 3)
        return nullptr;
    return &chunk->m_indices;
}

// Turns triangle `index` of a chunk's index list into terrain-wide sample coordinates; `index`
// must be below a third of the index count. Corners 1 and 2 are swapped where needed, because
// TriContains and the sign of the kernel's normal both depend on the winding.
Tri LodTri(const TArray<uint16_t>& indices, unsigned index, uint32_t cx, uint32_t cy)
{
    Tri tri;
    for (unsigned k = 0; k < 3; ++k) {
        unsigned vertex = indices[3 * index + k];
        ASSERT_MSG(vertex < TRN_VERTICES, "vertex < TRN_VERTICES");
        const uint8_t* pos = g_trnLod.vertexPos[vertex];
        tri.v[k][0] = 32 * cx + pos[0];
        tri.v[k][1] = 32 * cy + pos[1];
    }
    // Rows grow downward: the full-resolution order has a positive cross
    // product in sample coordinates.
    int64_t ax = tri.v[1][0] - int64_t(tri.v[0][0]), ay = tri.v[1][1] - int64_t(tri.v[0][1]);
    // Signed 64-bit differences keep the unsigned coordinates from wrapping. For (0,0), (0,32),
    // (32,0) the product is 0 * 0 - 32 * 32 = -1024, so the last two corners change places.
    int64_t bx = tri.v[2][0] - int64_t(tri.v[0][0]), by = tri.v[2][1] - int64_t(tri.v[0][1]);
    if (ax * by - ay * bx < 0)
        for (unsigned k = 0; k < 2; ++k) {
            uint32_t s = tri.v[1][k];
            tri.v[1][k] = tri.v[2][k];
            tri.v[2][k] = s;
        }
    return tri;
}

namespace {

// z of (b - a) x (p - a): not positive for every edge of a clockwise
// triangle (seen from above) when p lies in it.
bool TriContains(const CVec3 v[3], double px, double py)
{
    // Points on an edge count as inside. With the opposite winding the triangle's own interior
    // would be rejected.
    for (unsigned e = 0; e < 3; ++e) {
        const CVec3& a = v[e];
        const CVec3& b = v[e == 2 ? 0 : e + 1];
        double cross = (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
        if (cross > 0)
            return false;
    }
    return true;
}

} // namespace

// The corners are relative to the circle's centre, so the circle is at the origin. Results
// accumulate over calls: *altitude is only ever lowered and *normal is added to, so the caller
// starts them at INFINITY and zero and normalises the sum itself. The return value tells whether
// the triangle was touched.
bool AltitudeKernel(const CVec3 v[3], float radius, unsigned flags, float* altitude, CVec3* normal)
{
    const double r = radius, r2 = r * r;
    bool inside[3];
    for (unsigned k = 0; k < 3; ++k)
        inside[k] = double(v[k].x) * v[k].x + double(v[k].y) * v[k].y < r2;

    // The rim's crossings of the edges, and the corners inside the circle:
    // with the rim's own lowest point they are where a plane over the
    // circle's part of the triangle takes its smallest z.
    bool edgeTouch = false;
    double edgeMin = INFINITY;
    for (unsigned e = 0; e < 3; ++e) {
        const CVec3& a = v[e];
        const unsigned next = e == 2 ? 0 : e + 1;
        const CVec3& b = v[next];
        // A disc is convex, so an edge with both ends inside lies wholly inside, and its lowest z
        // is at one of the ends.
        if (inside[e] && inside[next]) {
            edgeMin = std::fmin(edgeMin, std::fmin(a.z, b.z));
            edgeTouch = true;
            continue;
        }
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double qa = dx * dx + dy * dy;
        // An edge without horizontal extent has no crossing to solve for and would divide by zero
        // below.
        if (qa == 0)
            continue;
        // Solves |a + t(b - a)|^2 = r^2 with the factor 2 taken out of the linear term. For a =
        // (-2, 0), b = (2, 0) and r = 1: qa = 16, qb = -8, qc = 3, disc = 16, so t = 0.25 and
        // 0.75. With z running from 0 to 4 these give 1 and 3, and edgeMin becomes 1.
        const double qb = a.x * dx + a.y * dy;
        const double qc = double(a.x) * a.x + double(a.y) * a.y - r2;
        const double disc = qb * qb - qa * qc;
        if (disc < 0)
            continue;
        const double s = std::sqrt(disc);
        for (double t : {(-qb - s) / qa, (-qb + s) / qa})
            if (t >= 0 && t <= 1) {
                edgeMin = std::fmin(edgeMin, a.z + t * (double(b.z) - a.z));
                edgeTouch = true;
            }
    }
    for (unsigned k = 0; k < 3; ++k)
        if (inside[k])
            edgeMin = std::fmin(edgeMin, v[k].z);

    // Plane: n = unit((C - B) x (A - B)), d = -(n . A).
    const double ux = double(v[2].x) - v[1].x, uy = double(v[2].y) - v[1].y,
                 uz = double(v[2].z) - v[1].z;
    const double wx = double(v[0].x) - v[1].x, wy = double(v[0].y) - v[1].y,
                 wz = double(v[0].z) - v[1].z;
    // Corners (0,0), (0,1), (1,0) at equal height give (0, 0, -1): up is negative z. A triangle
    // without area keeps a zero normal and adds nothing to the sum.
    double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0) {
        nx /= length;
        ny /= length;
        nz /= length;
    }

    if (!edgeTouch) {
        if (inside[0] || inside[1] || inside[2]) {
            // Wholly inside the circle.
            if (flags & KERNEL_ALTITUDE)
                *altitude = std::fmin(*altitude, std::fmin(v[0].z, std::fmin(v[1].z, v[2].z)));
            if (flags & KERNEL_NORMAL) {
                normal->x += float(nx);
                normal->y += float(ny);
                normal->z += float(nz);
            }
            return true;
        }
        // The circle lies wholly inside the triangle, or misses it.
        if (!TriContains(v, 0, 0))
            return false;
    }

    if (flags & KERNEL_ALTITUDE) {
        double best = edgeMin;
        // On a level plane each point has the same z, and g2 would be zero in the division below.
        if (nx == 0 && ny == 0) {
            best = std::fmin(best, v[0].z);
        } else if (nz != 0) {
            const double d = -(nx * v[0].x + ny * v[0].y + nz * v[0].z);
            const double g2 = nx * nx + ny * ny, g = std::sqrt(g2);
            // The plane's extremes over the whole circle lie on the rim along (nx, ny), and k
            // scales that direction to the lower one. For n = (0.6, 0, -0.8), d = 0, r = 10: z =
            // -7.5 and k * nx = -10. That point counts only if it lies in the triangle, which is
            // already settled when no edge was touched.
            const double z = std::fmin((-d + r * g) / nz, (-d - r * g) / nz);
            const double k = -(d + nz * z) / g2;
            if (!edgeTouch || TriContains(v, k * nx, k * ny))
                best = std::fmin(best, z);
        }
        *altitude = std::fmin(*altitude, float(best));
    }
    // Each touched triangle adds one unit normal, however small the part of it under the circle.
    if (flags & KERNEL_NORMAL) {
        normal->x += float(nx);
        normal->y += float(ny);
        normal->z += float(nz);
    }
    return true;
}

// Gives the cells under the circle's bounding square, ends exclusive, so some of them may lie
// outside the circle itself; the kernel sorts those out. A circle that merely meets the terrain's
// border from outside counts as a miss, and then *cells is not written.
bool CircleCells(const CTerrain* terrain, const TrnCircle& circle, TrnRect* cells)
{
    if (!std::isfinite(circle.x) || !std::isfinite(circle.y) || !std::isfinite(circle.radius))
        return false;
    const TrnWorldRect& w = terrain->worldRect;
    const double r = circle.radius;
    const double lx = std::fmax(circle.x - r, w.x0), hx = std::fmin(circle.x + r, w.x1);
    const double ly = std::fmax(circle.y - r, w.y0), hy = std::fmin(circle.y + r, w.y1);
    if (!(lx < hx && ly < hy))
        return false;
    auto clamp = [](double v, uint32_t limit) {
        // The limits are checked before the conversion, since a negative or too large double has
        // no defined uint32_t value.
        return v <= 0 ? 0u : v >= double(limit) ? limit : uint32_t(v);
    };
    const TrnDims& dims = terrain->dims;
    // Starts round down and ends round up: with the terrain at x0 = 0, a circle at x = 100 of
    // radius 10 spans 90 to 110, which gives cells 0 .. 2, that is columns 0 and 1.
    cells->x0 = clamp(std::floor((lx - w.x0) / XY_DIST), dims.x);
    cells->x1 = clamp(std::ceil((hx - w.x0) / XY_DIST), dims.x);
    cells->y0 = clamp(std::floor((w.y1 - hy) / XY_DIST), dims.y);
    cells->y1 = clamp(std::ceil((w.y1 - ly) / XY_DIST), dims.y);
    return cells->x0 < cells->x1 && cells->y0 < cells->y1;
}

} // namespace ITrnQuery

using namespace ITrnQuery;

namespace {

// Runs the kernel over both triangles of every cell of `cells` inside
// chunk (cx, cy), rows from the top, columns from the left.
bool KernelCells(CTerrain* terrain, const TrnCircle& circle, const TrnRect& cells, uint32_t cx,
                 uint32_t cy, unsigned flags, float* altitude, CVec3* normal)
{
    bool touched = false;
    // Clipped to this chunk, so that adjoining chunks don't count a cell twice in the normal sum.
    const uint32_t x0 = std::max(cells.x0, 32 * cx), x1 = std::min(cells.x1, 32 * cx + 32);
    const uint32_t y0 = std::max(cells.y0, 32 * cy), y1 = std::min(cells.y1, 32 * cy + 32);
    for (uint32_t j = y0; j < y1; ++j)
        for (uint32_t i = x0; i < x1; ++i)
            for (unsigned k = 0; k < 2; ++k) {
                Tri tri = CellTri(i, j, k);
                CVec3 v[3];
                for (unsigned n = 0; n < 3; ++n)
                    v[n] = Relative(terrain, tri.v[n][0], tri.v[n][1], circle.x, circle.y);
                // The |= doesn't short-circuit: the kernel must run for each triangle even after a
                // touch, as each may lower the altitude.
                touched |= AltitudeKernel(v, circle.radius, flags, altitude, normal);
            }
    return touched;
}

TrnCircle AtLeastOne(const TrnCircle& circle)
{
    ASSERT_MSG(circle.radius >= 0, "circle.radius >= 0");
    TrnCircle c = circle;
    // The negated form turns a NaN radius into 1 as well.
    if (!(c.radius >= 1))
        c.radius = 1;
    return c;
}

// The clamp at z = 0 of terrains whose map flag 0x1 is set, and the answer
// of an untouched query.
bool Finish(const CTerrain* terrain, bool touched, float* altitude, CVec3* normal)
{
    // An untouched query arrives here with altitude INFINITY, so on such a terrain it also becomes
    // 0 and succeeds. Ground at z = 50 is replaced by the plane, ground at z = -20 stays.
    if ((terrain->mapFlags & 1) && *altitude > 0) {
        *altitude = 0;
        if (normal)
            *normal = {0, 0, -1};
        return true;
    }
    if (!touched)
        *altitude = 0;
    return touched;
}

} // namespace

// Both outputs may be null. The normal is cleared first, so a circle off the terrain leaves it (0,
// 0, 0).
bool TrnQueryAltitude(CTerrain* terrain, const TrnCircle& circle, float* altitude, CVec3* normal)
{
    ASSERT_MSG(terrain, "terrain");
    const TrnCircle c = AtLeastOne(circle);
    if (normal)
        *normal = {0, 0, 0};
    float alt = INFINITY;
    TrnRect cells;
    if (!CircleCells(terrain, c, &cells)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    const unsigned flags = KERNEL_ALTITUDE | (normal ? KERNEL_NORMAL : 0);
    bool touched = false;
    // The cell ends are exclusive and round up to whole chunks: cells 30 .. 40 visit chunks 0 and
    // 1.
    for (uint32_t cy = cells.y0 / 32; cy < (cells.y1 + 31) / 32; ++cy)
        for (uint32_t cx = cells.x0 / 32; cx < (cells.x1 + 31) / 32; ++cx)
            touched |= KernelCells(terrain, c, cells, cx, cy, flags, &alt, normal);
    if (normal && touched) {
        const float length =
            std::sqrt(normal->x * normal->x + normal->y * normal->y + normal->z * normal->z);
        if (length > 0) {
            normal->x /= length;
            normal->y /= length;
            normal->z /= length;
        }
    }
    // Runs last because it may replace the summed normal with that of the plane z = 0.
    touched = Finish(terrain, touched, &alt, normal);
    if (altitude)
        *altitude = alt;
    return touched;
}

// Chunks with a drawn index list and chunks without one feed the same running minimum, so a circle
// can span both kinds.
bool TrnQueryAltitudeLod(CTerrain* terrain, const TrnCircle& circle, float* altitude)
{
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    const TrnCircle c = AtLeastOne(circle);
    float alt = INFINITY;
    TrnRect cells;
    if (!CircleCells(terrain, c, &cells)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    bool touched = false;
    for (uint32_t cy = cells.y0 / 32; cy < (cells.y1 + 31) / 32; ++cy)
        for (uint32_t cx = cells.x0 / 32; cx < (cells.x1 + 31) / 32; ++cx) {
            // Fetched anew for each chunk, with the wait, so pending work is done before the
            // triangles are read.
            const TArray<uint16_t>* indices = DrawnIndices(terrain, cx, cy, true);
            if (!indices) {
                touched |= KernelCells(terrain, c, cells, cx, cy, KERNEL_ALTITUDE, &alt, nullptr);
                continue;
            }
            for (unsigned n = 0; n < indices->Count() / 3; ++n) {
                Tri tri = LodTri(*indices, n, cx, cy);
                CVec3 v[3];
                float lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
                for (unsigned k = 0; k < 3; ++k) {
                    v[k] = Relative(terrain, tri.v[k][0], tri.v[k][1], c.x, c.y);
                    lx = std::fmin(lx, v[k].x);
                    hx = std::fmax(hx, v[k].x);
                    ly = std::fmin(ly, v[k].y);
                    hy = std::fmax(hy, v[k].y);
                }
                // Cheap rejection by bounding box, needed because the list holds the whole chunk's
                // triangles rather than just those in `cells`. The corners are relative to the
                // centre, hence the plain comparison with the radius.
                if (lx > c.radius || hx < -c.radius || ly > c.radius || hy < -c.radius)
                    continue;
                touched |= AltitudeKernel(v, c.radius, KERNEL_ALTITUDE, &alt, nullptr);
            }
        }
    touched = Finish(terrain, touched, &alt, nullptr);
    if (altitude)
        *altitude = alt;
    return touched;
}

bool TrnPointToSample(const TrnWorldRect& rect, TrnDims gridDims, float x, float y, TrnCoord* coord)
{
    ASSERT_MSG(coord, "coord");
    // gridDims counts chunks of 32 cells, so samplesX is also the index of the extra last column.
    const double samplesX = 32.0 * gridDims.x, samplesY = 32.0 * gridDims.y;
    const double dx = double(x) - rect.x0, dy = double(rect.y1) - y;
    // The margin of 48 is half a cell, so an accepted point is no further from its border sample
    // than an inner point can be from its nearest one. NaN fails the test, and *coord stays
    // unwritten.
    if (!(dx >= -48 && dy >= -48 && dx < XY_DIST * samplesX + 48 && dy < XY_DIST * samplesY + 48))
        return false;
    // An offset of 150 is 1.56 cells and gives sample 2; with gridDims.x = 2 an offset of 6190 is
    // 64.48 and gives the last sample, 64.
    const double sx = std::nearbyint(dx / XY_DIST), sy = std::nearbyint(dy / XY_DIST);
    coord->x = uint32_t(std::fmax(0.0, std::fmin(sx, samplesX)));
    coord->y = uint32_t(std::fmax(0.0, std::fmin(sy, samplesY)));
    return true;
}
