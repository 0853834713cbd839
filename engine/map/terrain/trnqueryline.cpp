// The ground profile along a line: where the line crosses the edges of the
// triangles the terrain draws, each with its height, so that a line drawn
// through the points lies on the drawn ground.
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trnqueryint.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ITrnQuery;

namespace {

// Crossings found in one chunk beyond this many are dropped (with a line in
// the log) and the walk goes on with the next chunk.
const unsigned LINE_CHUNK_POINTS = 1000;
// A line this close to an edge's own line runs along it.
const double LINE_ON_EDGE = 1e-4;
const double LINE_SLACK = 1e-9;

struct Crossing
{
    double s; // fraction of start .. end
    CVec3 point;
};

struct LineWalk
{
    CTerrain* terrain;
    double sx, sy; // start
    double dx, dy; // end - start
    std::vector<Crossing> chunkPoints;

    // A triangle corner in world units, with its height.
    void Corner(const Tri& tri, unsigned k, double* p) const
    {
        p[0] = double(terrain->worldRect.x0) + 96.0 * tri.v[k][0];
        p[1] = double(terrain->worldRect.y1) - 96.0 * tri.v[k][1];
        p[2] = Height(terrain, tri.v[k][0], tri.v[k][1]);
    }

    void Add(double s, const double* p, const double* q, double u)
    {
        chunkPoints.push_back({s,
                               {float(p[0] + u * (q[0] - p[0])), float(p[1] + u * (q[1] - p[1])),
                                float(p[2] + u * (q[2] - p[2]))}});
    }

    // The crossings of the line (fractions s0 .. s1) with the triangle's
    // edges; an edge the line runs along gives the ends of their overlap.
    void Edges(const Tri& tri, double s0, double s1)
    {
        double c[3][3];
        for (unsigned k = 0; k < 3; ++k)
            Corner(tri, k, c[k]);
        for (unsigned e = 0; e < 3; ++e) {
            const double* p = c[e];
            const double* q = c[e == 2 ? 0 : e + 1];
            const double ex = q[0] - p[0], ey = q[1] - p[1];
            const double denom = dx * ey - dy * ex;
            const double rx = p[0] - sx, ry = p[1] - sy;
            if (denom == 0) {
                // Parallel: on the edge's line?
                const double edgeLength = std::sqrt(ex * ex + ey * ey);
                if (edgeLength == 0 || std::fabs(rx * ey - ry * ex) / edgeLength > LINE_ON_EDGE)
                    continue;
                const double lineLength2 = dx * dx + dy * dy;
                if (lineLength2 == 0) {
                    // A line of no length lying on the edge.
                    const double u = -(rx * ex + ry * ey) / (edgeLength * edgeLength);
                    if (u >= 0 && u <= 1)
                        Add(s0, p, q, u);
                    continue;
                }
                // Fractions of the line at the edge's two ends.
                double ua = (rx * dx + ry * dy) / lineLength2;
                double ub = ((q[0] - sx) * dx + (q[1] - sy) * dy) / lineLength2;
                const bool flip = ua > ub;
                if (flip)
                    std::swap(ua, ub);
                const double lo = std::max(ua, s0), hi = std::min(ub, s1);
                if (lo > hi)
                    continue;
                for (double s : {lo, hi}) {
                    const double u = ub > ua ? (s - ua) / (ub - ua) : 0;
                    Add(s, p, q, flip ? 1 - u : u);
                }
                continue;
            }
            const double s = (rx * ey - ry * ex) / denom;
            const double u = (rx * dy - ry * dx) / denom;
            if (u < -LINE_SLACK || u > 1 + LINE_SLACK || s < s0 - LINE_SLACK || s > s1 + LINE_SLACK)
                continue;
            Add(std::clamp(s, s0, s1), p, q, std::clamp(u, 0.0, 1.0));
        }
    }

    // The fraction range of the line over chunk (cx, cy).
    bool Clip(uint32_t cx, uint32_t cy, double* s0, double* s1) const
    {
        const double x0 = double(terrain->worldRect.x0) + 3072.0 * cx;
        const double y1 = double(terrain->worldRect.y1) - 3072.0 * cy;
        double lo = 0, hi = 1;
        const double from[2] = {x0 - sx, y1 - 3072.0 - sy};
        const double d[2] = {dx, dy};
        for (unsigned axis = 0; axis < 2; ++axis) {
            if (d[axis] == 0) {
                if (from[axis] > 0 || from[axis] + 3072.0 < 0)
                    return false;
                continue;
            }
            double e0 = from[axis] / d[axis], e1 = (from[axis] + 3072.0) / d[axis];
            if (e0 > e1)
                std::swap(e0, e1);
            lo = std::max(lo, e0);
            hi = std::min(hi, e1);
        }
        *s0 = lo;
        *s1 = hi;
        return lo <= hi;
    }

    void Chunk(uint32_t cx, uint32_t cy)
    {
        double s0, s1;
        if (!Clip(cx, cy, &s0, &s1))
            return;
        chunkPoints.clear();
        const TArray<uint16_t>* indices = DrawnIndices(terrain, cx, cy, true);
        if (indices) {
            // Level-of-detail triangles near the line's part over the chunk.
            const double ax = sx + dx * s0, bx = sx + dx * s1;
            const double ay = sy + dy * s0, by = sy + dy * s1;
            const double lx = std::min(ax, bx), hx = std::max(ax, bx);
            const double ly = std::min(ay, by), hy = std::max(ay, by);
            for (unsigned n = 0; n < indices->Count() / 3; ++n) {
                const Tri tri = LodTri(*indices, n, cx, cy);
                double c[3][3];
                for (unsigned k = 0; k < 3; ++k)
                    Corner(tri, k, c[k]);
                if (std::max({c[0][0], c[1][0], c[2][0]}) < lx ||
                    std::min({c[0][0], c[1][0], c[2][0]}) > hx ||
                    std::max({c[0][1], c[1][1], c[2][1]}) < ly ||
                    std::min({c[0][1], c[1][1], c[2][1]}) > hy)
                    continue;
                Edges(tri, s0, s1);
            }
        } else {
            // Full resolution: the cells the line passes.
            const TrnWorldRect& w = terrain->worldRect;
            const float left = w.x0 + 3072.0f * float(cx), top = w.y1 - 3072.0f * float(cy);
            GridWalk walk;
            GridWalkInit(&walk, {left, top - 3072.0f, left + 3072.0f, top}, 32, 32);
            const CVec2 a = {float(sx), float(sy)}, b = {float(sx + dx), float(sy + dy)};
            if (GridWalkSetTarget(&walk, a, b))
                do {
                    const uint32_t i = 32 * cx + uint32_t(walk.column);
                    const uint32_t j = 32 * cy + uint32_t(walk.row);
                    Edges(CellTri(i, j, 0), s0, s1);
                    Edges(CellTri(i, j, 1), s0, s1);
                } while (GridWalkStep(&walk));
        }
        // A stable insertion sort: the walk finds the crossings nearly in
        // order, and it needs no buffer of its own.
        for (size_t i = 1; i < chunkPoints.size(); ++i) {
            const Crossing c = chunkPoints[i];
            size_t k = i;
            for (; k > 0 && c.s < chunkPoints[k - 1].s; --k)
                chunkPoints[k] = chunkPoints[k - 1];
            chunkPoints[k] = c;
        }
        if (chunkPoints.size() > LINE_CHUNK_POINTS) {
            static std::atomic<unsigned> s_logged{0};
            if (LogAllowed(&s_logged))
                LogMsg(2, "Terrain: line crosses %u edges in chunk (%u,%u); %u kept",
                       unsigned(chunkPoints.size()), cx, cy, LINE_CHUNK_POINTS);
            chunkPoints.resize(LINE_CHUNK_POINTS);
        }
    }
};

// The height of the drawn ground at a point inside the terrain.
float DrawnHeight(CTerrain* terrain, double x, double y)
{
    const TrnWorldRect& w = terrain->worldRect;
    const double u = (x - w.x0) / XY_DIST, v = (w.y1 - y) / XY_DIST;
    auto cell = [](double c, uint32_t dims) {
        return c <= 0 ? 0u : c >= dims - 1 ? dims - 1 : uint32_t(c);
    };
    const uint32_t i = cell(std::floor(u), terrain->dims.x);
    const uint32_t j = cell(std::floor(v), terrain->dims.y);
    // Barycentric heights in sample coordinates.
    auto planeAt = [&](const Tri& tri, double* z) {
        const double ax = tri.v[0][0], ay = tri.v[0][1];
        const double bx = tri.v[1][0] - ax, by = tri.v[1][1] - ay;
        const double cx = tri.v[2][0] - ax, cy = tri.v[2][1] - ay;
        const double det = bx * cy - by * cx;
        const double pu = u - ax, pv = v - ay;
        const double l1 = (pu * cy - pv * cx) / det, l2 = (bx * pv - by * pu) / det;
        const double slack = 1e-6;
        if (l1 < -slack || l2 < -slack || l1 + l2 > 1 + slack)
            return false;
        const double h0 = Height(terrain, tri.v[0][0], tri.v[0][1]);
        *z = h0 + l1 * (Height(terrain, tri.v[1][0], tri.v[1][1]) - h0) +
             l2 * (Height(terrain, tri.v[2][0], tri.v[2][1]) - h0);
        return true;
    };
    double z;
    if (const TArray<uint16_t>* indices = DrawnIndices(terrain, i / 32, j / 32, false))
        for (unsigned n = 0; n < indices->Count() / 3; ++n)
            if (planeAt(LodTri(*indices, n, i / 32, j / 32), &z))
                return float(z);
    if (planeAt(CellTri(i, j, 0), &z) || planeAt(CellTri(i, j, 1), &z))
        return float(z);
    return Height(terrain, i, j);
}

} // namespace

bool TrnQueryLine(CTerrain* terrain, const CVec2& start, const CVec2& end,
                  TArray<CVec3>* lineVertices)
{
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_MSG(lineVertices, "lineVertices");
    const TrnWorldRect& w = terrain->worldRect;
    GridWalk walk;
    GridWalkInit(&walk, {w.x0, w.y0, w.x1, w.y1}, int(terrain->m_gridDims.x),
                 int(terrain->m_gridDims.y));
    const bool finite = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) &&
                        std::isfinite(end.y);
    const bool found = finite && GridWalkSetTarget(&walk, start, end);
    if (found) {
        // The profile and the crossings' storage stay with the thread: the
        // camera asks every frame.
        thread_local TArray<CVec3> t_profile;
        thread_local std::vector<Crossing> t_points;
        TArray<CVec3>& profile = t_profile;
        profile.Truncate(0);
        // Where the line enters the terrain, at the drawn ground's height.
        float z;
        TrnQueryAltitudeLod(terrain, {walk.position.x, walk.position.y, 0}, &z);
        profile.Push({walk.position.x, walk.position.y, z});
        LineWalk line = {
            terrain, start.x, start.y, double(end.x) - start.x, double(end.y) - start.y, {}};
        line.chunkPoints.swap(t_points);
        do {
            line.Chunk(uint32_t(walk.column), uint32_t(walk.row));
            for (const Crossing& c : line.chunkPoints)
                profile.Push(c.point);
        } while (GridWalkStep(&walk));
        if (end.x >= w.x0 && end.x <= w.x1 && end.y >= w.y0 && end.y <= w.y1)
            profile.Push({end.x, end.y, DrawnHeight(terrain, end.x, end.y)});
        TrnAppendPoints(profile.Ptr(), profile.Count(), lineVertices);
        line.chunkPoints.clear();
        line.chunkPoints.swap(t_points);
    }
    if (lineVertices->Count() < 2) {
        lineVertices->Truncate(0);
        lineVertices->Push({start.x, start.y, 0});
        lineVertices->Push({end.x, end.y, 0});
    }
    return found;
}
