/*
 * Simplifies a triangle mesh by repeatedly merging one end of the cheapest edge into the other, so
 * no new vertex data is made. The constructor builds vertices, shared-position groups, edges and
 * error quadrics from the caller's arrays and the adjacency lists. Run then puts costed edges in a
 * min-heap and works from its top; a successful collapse rewires triangles and costs the touched
 * edges again. Output lists the surviving triangles in the original vertex numbering. Vertices,
 * triangles and edges refer to one another by number, so their tables must change together.
 */
#include "engine/services/meshreduce/meshreduce.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

const float MESH_INFINITE = std::numeric_limits<float>::infinity();
const uint32_t MESH_EDGE_BORDER = 2;
const uint32_t MESH_EDGE_SEAM = 4;
// Marks a missing edge, group or collapse vertex, as 0 is a valid number for each.
const uint32_t MESH_NONE = UINT32_MAX;

// A position quadric: 10 coefficients and the accumulated area.
struct CMeshQuadric
{
    float m_q[11] = {};

    void Add(const CMeshQuadric& other)
    {
        for (unsigned i = 0; i < 11; ++i)
            m_q[i] += other.m_q[i];
    }
    // Expands weight * (ax + by + cz + d)^2 into its coefficients. The normal must have unit
    // length, or be zero for a triangle without area.
    static CMeshQuadric FromPlane(const float n[3], float d, float weight)
    {
        CMeshQuadric q;
        const float a = n[0], b = n[1], c = n[2];
        const float values[10] = {a * a, a * b, a * c, a * d, b * b,
                                  b * c, b * d, c * c, c * d, d * d};
        for (unsigned i = 0; i < 10; ++i)
            q.m_q[i] = weight * values[i];
        q.m_q[10] = weight;
        return q;
    }
    // Gives the weighted sum of squared distances to the planes added so far. For the plane z = 0
    // with weight 2, a point at height 3 gives 2 * 9 = 18. Entry 10 takes no part; callers divide
    // by it.
    float Eval(const float p[3]) const
    {
        const float x = p[0], y = p[1], z = p[2];
        return m_q[0] * x * x + 2 * m_q[1] * x * y + 2 * m_q[2] * x * z + 2 * m_q[3] * x +
               m_q[4] * y * y + 2 * m_q[5] * y * z + 2 * m_q[6] * y + m_q[7] * z * z +
               2 * m_q[8] * z + m_q[9];
    }
};

struct CMeshVertex
{
    float m_pos[3];
    float m_uv[2];
    // Sums in this form can be added across vertices and still yield the total squared u, v
    // distance to a chosen point.
    float m_tex[4]; // w, w u, w v, w (u^2 + v^2)
    CMeshQuadric m_quadric;
    uint32_t m_shared = MESH_NONE; // group number
    bool m_locked = false;
    // Set once the vertex has been merged into another; groups keep listing it, so their readers
    // must skip it.
    bool m_merged = false;
    std::vector<uint32_t> m_tris; // triangles using the vertex, oldest first
};

struct CMeshUse
{
    uint32_t m_tri;
    uint8_t m_side; // edge k of the triangle: from corner k to corner k + 1
};

// An undirected edge between two vertex numbers. It lives as long as some triangle uses it; after
// that its record waits on the free list for reuse.
struct CMeshEdge
{
    uint32_t m_key = 0;
    std::vector<CMeshUse> m_uses;
    float m_priority = 0;
    // The end vertex that goes away if this edge collapses.
    uint32_t m_collapse = MESH_NONE;
    // Border and seam marks, read just while the constraint planes are built; edges made by later
    // merges carry none.
    uint32_t m_flags = 0;
    int32_t m_heap = -1; // position in the queue, -1 when not queued
    bool m_live = false;
};

struct CMeshTri
{
    uint16_t m_v[3];
    // Entry k is the edge from corner k to corner k + 1; stale once the triangle is detached.
    uint32_t m_edge[3];
    bool m_live = true;
};

// Holds the working mesh and its queue for one reduction. The triangle lists of vertices, the use
// lists of edges and the edge table are kept in step by AttachTri and DetachTri, so corners may
// change only between those two calls.
class CMeshReducer
{
  public:
    CMeshReducer(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                 const uint16_t* indices, unsigned lockCount, const uint16_t* locked,
                 const MeshAdjacency& adjacency, float borderWeight, float seamWeight);
    // Collapses while the cheapest cost is below the threshold and fewer than
    // `maxCollapses` were made.
    void Run(float threshold, unsigned maxCollapses);
    void Output(TArray<uint16_t>* out) const;

  private:
    // The smaller number goes in the high half, so both directions share a key: 7 and 3 give
    // 0x30007. Vertex numbers must therefore fit in 16 bits.
    static uint32_t Key(uint32_t a, uint32_t b) { return a < b ? (a << 16) | b : (b << 16) | a; }
    uint32_t FindEdge(uint32_t a, uint32_t b) const;
    uint32_t FindOrCreateEdge(uint32_t a, uint32_t b);
    void AttachTri(uint32_t tri);
    void DetachTri(uint32_t tri);
    void RemoveTri(uint32_t tri);
    void ReleaseEdge(uint32_t edge);
    uint32_t EdgeStart(const CMeshEdge& edge) const;
    uint32_t EdgeOther(const CMeshEdge& edge, uint32_t v) const;
    float RemoveCost(uint32_t remove, uint32_t keep, const CMeshQuadric& q, const float* tex) const;
    bool MoveIsValid(uint32_t v, uint32_t k) const;
    void ComputeCost(uint32_t edge);
    void SetPriority(uint32_t edge, float priority);
    void Merge(uint32_t v, uint32_t k);
    void Group(uint32_t v, std::vector<uint32_t>* members) const;
    bool CollapseTop(uint32_t edge);

    // The queue: a binary min-heap of edge numbers.
    void HeapPush(uint32_t edge);
    void HeapRemove(uint32_t edge);
    void HeapUp(unsigned pos);
    void HeapDown(unsigned pos);
    void HeapSwap(unsigned a, unsigned b);

    bool m_hasTex;
    std::vector<CMeshVertex> m_verts;
    std::vector<CMeshTri> m_tris;
    std::vector<CMeshEdge> m_edges;
    // Records of released edges, reused before m_edges grows.
    std::vector<uint32_t> m_freeEdges;
    // From key to edge number, for live edges.
    std::unordered_map<uint32_t, uint32_t> m_edgeTable;
    std::vector<std::vector<uint32_t>> m_groups;
    // Edge numbers; each queued edge stores its own place here in its m_heap, so it can be removed
    // from the middle.
    std::vector<uint32_t> m_heap;
};

// Writes the unnormalised normal and returns its squared length; half the root of that is the
// area. Legs of 3 and 4 at a right angle give 144, so an area of 6.
float MeshCross(const float* a, const float* b, const float* c, float n[3])
{
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    return n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
}

float MeshTexArea(const float* a, const float* b, const float* c)
{
    // Half of |first-to-third side| x distance of the second corner from it.
    const float du = c[0] - a[0], dv = c[1] - a[1];
    const float bu = b[0] - a[0], bv = b[1] - a[1];
    // The absolute value makes mirrored texture mappings count like the others. Corners (0, 0),
    // (1, 0) and (0, 1) give 0.5.
    return 0.5f * std::fabs(du * bv - dv * bu);
}

CMeshReducer::CMeshReducer(uint32_t fvf, unsigned vertexCount, const void* vertices,
                           unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                           const uint16_t* locked, const MeshAdjacency& adjacency,
                           float borderWeight, float seamWeight)
{
    ASSERT_MSG(indexCount % 3 == 0, "indexCount % 3 == 0");
    m_hasTex = (fvf & GR_FVF_TEXCOORD0) != 0;
    const unsigned stride = GrFvfGetStride(fvf);
    ASSERT(stride >= 12);
    // The size of the vertex part described by the low eight format bits serves as the byte offset
    // of the texture coordinates.
    const unsigned texOffset = GrFvfGetStride(fvf & 0xFF);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);

    // 1. Vertices.
    m_verts.resize(vertexCount);
    for (unsigned i = 0; i < vertexCount; ++i) {
        CMeshVertex& v = m_verts[i];
        std::memcpy(v.m_pos, bytes + size_t(i) * stride, 12);
        v.m_uv[0] = v.m_uv[1] = 0;
        if (m_hasTex)
            std::memcpy(v.m_uv, bytes + size_t(i) * stride + texOffset, 8);
        std::memset(v.m_tex, 0, sizeof(v.m_tex));
    }

    // 2. Shared groups.
    const uint16_t* shared = adjacency.m_shared.Ptr();
    const uint16_t* sharedEnd = adjacency.m_shared.Term();
    while (shared < sharedEnd) {
        const unsigned n = *shared++;
        ASSERT_MSG(shared + n <= sharedEnd, "currShared < termShared");
        std::vector<uint32_t> group;
        for (unsigned i = 0; i < n; ++i) {
            const uint16_t v = shared[i];
            ASSERT(v < vertexCount);
            // A vertex may belong to one group at most, because it stores a single group number.
            ASSERT_MSG(m_verts[v].m_shared == MESH_NONE, "v0->shared == NULL");
            m_verts[v].m_shared = uint32_t(m_groups.size());
            group.push_back(v);
        }
        m_groups.push_back(std::move(group));
        shared += n;
    }

    // 3. Triangles, edges and plane quadrics.
    const unsigned triCount = indexCount / 3;
    ASSERT(adjacency.m_byIndex.Count() == indexCount &&
           adjacency.m_byPosition.Count() == indexCount);
    m_tris.resize(triCount);
    m_edges.reserve(indexCount);
    m_edgeTable.reserve(indexCount);
    std::vector<float> triArea(triCount);
    std::vector<float> triNormal(3 * size_t(triCount));
    for (unsigned t = 0; t < triCount; ++t) {
        CMeshTri& tri = m_tris[t];
        for (unsigned k = 0; k < 3; ++k) {
            tri.m_v[k] = indices[3 * t + k];
            ASSERT(tri.m_v[k] < vertexCount);
        }
        // Fills the triangle's edge numbers, which the flag loop below reads.
        AttachTri(t);
        for (unsigned k = 0; k < 3; ++k) {
            CMeshEdge& edge = m_edges[tri.m_edge[k]];
            const int32_t byPos = adjacency.m_byPosition[3 * t + k];
            if (byPos == -1)
                edge.m_flags |= MESH_EDGE_BORDER;
            // A neighbour found by position but not by index means the two triangles use different
            // vertex copies along this edge. On a border both entries are -1, so no seam is
            // marked.
            if (adjacency.m_byIndex[3 * t + k] != byPos)
                edge.m_flags |= MESH_EDGE_SEAM;
        }
        const float* p0 = m_verts[tri.m_v[0]].m_pos;
        float n[3];
        const float lengthSq =
            MeshCross(p0, m_verts[tri.m_v[1]].m_pos, m_verts[tri.m_v[2]].m_pos, n);
        float area = 0;
        if (lengthSq > 0 && std::isfinite(lengthSq)) {
            const float r = MathFastRsqrt(lengthSq);
            n[0] *= r, n[1] *= r, n[2] *= r;
            area = 0.5f * std::sqrt(lengthSq);
        } else {
            // A degenerate triangle gets zero area and a zero normal, so its plane adds nothing to
            // its corners.
            n[0] = n[1] = n[2] = 0;
        }
        triArea[t] = area;
        std::memcpy(&triNormal[3 * size_t(t)], n, 12);
        const float d = -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]);
        const CMeshQuadric q = CMeshQuadric::FromPlane(n, d, area);
        // Each corner takes the triangle's full area as weight, not a third of it.
        for (unsigned k = 0; k < 3; ++k)
            m_verts[tri.m_v[k]].m_quadric.Add(q);
    }

    // 4. Texture quadrics weighted by the area gathered so far.
    if (m_hasTex)
        for (CMeshVertex& v : m_verts) {
            // Must run before the constraint planes are added, since those also raise entry 10 and
            // would inflate the texture weight.
            const float w = v.m_quadric.m_q[10];
            v.m_tex[0] = w;
            v.m_tex[1] = w * v.m_uv[0];
            v.m_tex[2] = w * v.m_uv[1];
            v.m_tex[3] = w * (v.m_uv[0] * v.m_uv[0] + v.m_uv[1] * v.m_uv[1]);
        }

    // 5. Constraint planes along borders and seams.
    for (const CMeshEdge& edge : m_edges) {
        if (!(edge.m_flags & (MESH_EDGE_BORDER | MESH_EDGE_SEAM)))
            continue;
        const float scale = ((edge.m_flags & MESH_EDGE_BORDER) ? borderWeight : 0.0f) +
                            ((edge.m_flags & MESH_EDGE_SEAM) ? seamWeight : 0.0f);
        const uint32_t a = edge.m_key >> 16, b = edge.m_key & 0xFFFF;
        const float* pa = m_verts[a].m_pos;
        const float* pb = m_verts[b].m_pos;
        const float dir[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        for (const CMeshUse& use : edge.m_uses) {
            const float* tn = &triNormal[3 * size_t(use.m_tri)];
            // The cross product of triangle normal and edge direction gives a plane through the
            // edge, upright on the triangle. Sliding along the border then costs nothing, while
            // moving off it does.
            float n[3] = {tn[1] * dir[2] - tn[2] * dir[1], tn[2] * dir[0] - tn[0] * dir[2],
                          tn[0] * dir[1] - tn[1] * dir[0]};
            const float lengthSq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (!(lengthSq > 0) || !std::isfinite(lengthSq))
                continue;
            const float r = 1.0f / std::sqrt(lengthSq);
            n[0] *= r, n[1] *= r, n[2] *= r;
            const float d = -(n[0] * pa[0] + n[1] * pa[1] + n[2] * pa[2]);
            CMeshQuadric q = CMeshQuadric::FromPlane(n, d, triArea[use.m_tri]);
            // Entry 10 is left out, so the scale raises the error without raising the area it is
            // later divided by.
            for (unsigned i = 0; i < 10; ++i)
                q.m_q[i] *= scale;
            m_verts[a].m_quadric.Add(q);
            m_verts[b].m_quadric.Add(q);
        }
    }

    // 6. Members of a shared group carry the group's sums.
    for (const std::vector<uint32_t>& group : m_groups) {
        CMeshQuadric q;
        float tex[4] = {};
        for (uint32_t v : group) {
            q.Add(m_verts[v].m_quadric);
            for (unsigned i = 0; i < 4; ++i)
                tex[i] += m_verts[v].m_tex[i];
        }
        for (uint32_t v : group) {
            m_verts[v].m_quadric = q;
            std::memcpy(m_verts[v].m_tex, tex, sizeof(tex));
        }
    }

    // 7. Locked vertices.
    for (unsigned i = 0; i < lockCount; ++i)
        if (locked[i] < vertexCount)
            m_verts[locked[i]].m_locked = true;
}

uint32_t CMeshReducer::FindEdge(uint32_t a, uint32_t b) const
{
    auto it = m_edgeTable.find(Key(a, b));
    return it == m_edgeTable.end() ? MESH_NONE : it->second;
}

uint32_t CMeshReducer::FindOrCreateEdge(uint32_t a, uint32_t b)
{
    const uint32_t key = Key(a, b);
    auto it = m_edgeTable.find(key);
    if (it != m_edgeTable.end())
        return it->second;
    uint32_t number;
    if (!m_freeEdges.empty()) {
        number = m_freeEdges.back();
        m_freeEdges.pop_back();
    } else {
        number = uint32_t(m_edges.size());
        m_edges.emplace_back();
    }
    CMeshEdge& edge = m_edges[number];
    edge.m_key = key;
    // A reused record still holds its former edge's data, so every field is set again. It stays
    // out of the queue until ComputeCost is called for it.
    edge.m_uses.clear();
    edge.m_priority = 0;
    edge.m_collapse = MESH_NONE;
    edge.m_flags = 0;
    edge.m_heap = -1;
    edge.m_live = true;
    m_edgeTable.emplace(key, number);
    return number;
}

// Enters a triangle under its current corners. Call it only for a triangle that is not attached,
// or its edges would list it twice.
void CMeshReducer::AttachTri(uint32_t t)
{
    CMeshTri& tri = m_tris[t];
    for (unsigned k = 0; k < 3; ++k) {
        const uint32_t number = FindOrCreateEdge(tri.m_v[k], tri.m_v[(k + 1) % 3]);
        m_edges[number].m_uses.push_back({t, uint8_t(k)});
        tri.m_edge[k] = number;
        std::vector<uint32_t>& ring = m_verts[tri.m_v[k]].m_tris;
        // A triangle with a repeated corner would otherwise appear twice in that vertex's list.
        if (std::find(ring.begin(), ring.end(), t) == ring.end())
            ring.push_back(t);
    }
}

// Takes a triangle out of its edges and corner lists, releasing edges left without a user. It
// finds them through the stored corners and edge numbers, so it must run before those are changed.
// Afterwards the triangle has to be attached again or marked dead.
void CMeshReducer::DetachTri(uint32_t t)
{
    CMeshTri& tri = m_tris[t];
    for (unsigned k = 0; k < 3; ++k) {
        CMeshEdge& edge = m_edges[tri.m_edge[k]];
        for (auto it = edge.m_uses.begin(); it != edge.m_uses.end(); ++it)
            if (it->m_tri == t) {
                edge.m_uses.erase(it);
                // One use is dropped per side, so a triangle with the same edge on two sides loses
                // both entries by the end.
                break;
            }
        if (edge.m_uses.empty() && edge.m_live)
            ReleaseEdge(tri.m_edge[k]);
        std::vector<uint32_t>& ring = m_verts[tri.m_v[k]].m_tris;
        ring.erase(std::remove(ring.begin(), ring.end(), t), ring.end());
    }
}

void CMeshReducer::RemoveTri(uint32_t t)
{
    if (!m_tris[t].m_live)
        return;
    DetachTri(t);
    m_tris[t].m_live = false;
}

void CMeshReducer::ReleaseEdge(uint32_t number)
{
    CMeshEdge& edge = m_edges[number];
    // The queue entry goes first: the record may soon be reused, and an entry left behind would
    // then name a different edge.
    if (edge.m_heap >= 0)
        HeapRemove(number);
    m_edgeTable.erase(edge.m_key);
    edge.m_live = false;
    m_freeEdges.push_back(number);
}

// Takes the direction from the oldest use. The edge must be live, which ensures there is at least
// one use.
uint32_t CMeshReducer::EdgeStart(const CMeshEdge& edge) const
{
    const CMeshUse& use = edge.m_uses.front();
    return m_tris[use.m_tri].m_v[use.m_side];
}

// v must be one of the two ends; another number would return the smaller end.
uint32_t CMeshReducer::EdgeOther(const CMeshEdge& edge, uint32_t v) const
{
    const uint32_t a = edge.m_key >> 16, b = edge.m_key & 0xFFFF;
    return v == a ? b : a;
}

// Texture part of the cost of keeping coordinates uv, given the summed weights of both ends.
float MeshTexCost(const float* tex, const float* uv)
{
    const float w = tex[0];
    if (!(w > 0))
        return 0;
    const float u = uv[0], v = uv[1];
    // Equals the weighted sum of squared u, v distances to the kept point. With weight 1 at u = 0
    // and at u = 2, keeping u = 2 gives 2 * 4 - 2 * 4 + 4 = 4. Rounding can make it slightly
    // negative, hence the max.
    const float e = std::max(0.0f, w * (u * u + v * v) - 2 * (u * tex[1] + v * tex[2]) + tex[3]);
    const float r = MathFastSqrt(e / w);
    return MathFastSqrt(w * r * 1.4142135f / 6.2831855f);
}

// Cost of dropping one end and leaving the other where it is. The geometric part is the root mean
// square distance to the gathered planes; it is averaged with the texture part by weight.
float CMeshReducer::RemoveCost(uint32_t remove, uint32_t keep, const CMeshQuadric& q,
                               const float* tex) const
{
    if (m_verts[remove].m_locked)
        return MESH_INFINITE;
    const float area = q.m_q[10];
    // A collapse among triangles of no area moves nothing: it costs 0.
    float cost = 0;
    if (area > 0)
        cost = MathFastSqrt(std::fabs(q.Eval(m_verts[keep].m_pos)) / area) * area;
    if (m_hasTex)
        cost += MeshTexCost(tex, m_verts[keep].m_uv) * tex[0];
    const float divisor = tex[0] + area;
    cost = divisor > 0 ? cost / divisor : 0.0f;
    // Broken positions never reach the queue as NaN: such an edge stays.
    return std::isnan(cost) ? MESH_INFINITE : cost;
}

// Tries out moving v to the place of k on the triangles around v, without changing anything. Fails
// when a triangle would collapse or turn over, or when too much texture area would be lost.
bool CMeshReducer::MoveIsValid(uint32_t v, uint32_t k) const
{
    const float* target = m_verts[k].m_pos;
    const float* targetUv = m_verts[k].m_uv;
    float areaSum = 0, texBefore = 0, texAfter = 0;
    std::vector<uint64_t> seen;
    for (uint32_t t : m_verts[v].m_tris) {
        const CMeshTri& tri = m_tris[t];
        uint16_t sorted[3] = {tri.m_v[0], tri.m_v[1], tri.m_v[2]};
        std::sort(sorted, sorted + 3);
        const uint64_t faceKey =
            (uint64_t(sorted[0]) << 32) | (uint64_t(sorted[1]) << 16) | sorted[2];
        // Triangles on the same three vertices, in whatever order, are measured once.
        if (std::find(seen.begin(), seen.end(), faceKey) != seen.end())
            continue;
        seen.push_back(faceKey);
        const float* p[3];
        const float* uv[3];
        bool hasK = false;
        for (unsigned i = 0; i < 3; ++i) {
            p[i] = m_verts[tri.m_v[i]].m_pos;
            uv[i] = m_verts[tri.m_v[i]].m_uv;
            hasK |= tri.m_v[i] == k;
        }
        float n[3];
        const float oldArea = 0.5f * std::sqrt(MeshCross(p[0], p[1], p[2], n));
        areaSum += oldArea;
        if (m_hasTex)
            texBefore += MeshTexArea(uv[0], uv[1], uv[2]);
        // A triangle that also holds k disappears in the collapse: its area counts before the move
        // but not after.
        if (hasK)
            continue;
        for (unsigned i = 0; i < 3; ++i)
            if (tri.m_v[i] == v) {
                p[i] = target;
                uv[i] = targetUv;
            }
        float nNew[3];
        const float newArea = 0.5f * std::sqrt(MeshCross(p[0], p[1], p[2], nNew));
        if (newArea < 0.001f && areaSum >= 0.001f)
            return false;
        // The normals are not unit length, so besides flips this turns down moves where the two
        // areas multiply to almost nothing.
        if (n[0] * nNew[0] + n[1] * nNew[1] + n[2] * nNew[2] < 0.001f)
            return false;
        if (m_hasTex)
            texAfter += MeshTexArea(uv[0], uv[1], uv[2]);
    }
    // At least 60 percent of the texture area must remain: from 10 before, 7 passes and 5 fails.
    // The negated comparison lets a zero area before pass.
    return !m_hasTex || !(texAfter < 0.6f * texBefore);
}

// Lists the vertices that still stand at v's position, v included; a vertex without copies is
// listed alone.
void CMeshReducer::Group(uint32_t v, std::vector<uint32_t>* members) const
{
    members->clear();
    if (m_verts[v].m_shared == MESH_NONE)
        members->push_back(v);
    else
        for (uint32_t m : m_groups[m_verts[v].m_shared])
            if (!m_verts[m].m_merged)
                members->push_back(m);
}

// Costs both directions of an edge, records the cheaper one and queues the edge with it. Costs of
// 0.2 for removing a and 0.5 for b choose a at 0.2. Equal costs remove b, the far end of the first
// use.
void CMeshReducer::ComputeCost(uint32_t number)
{
    CMeshEdge& edge = m_edges[number];
    const uint32_t a = EdgeStart(edge);
    const uint32_t b = EdgeOther(edge, a);
    CMeshQuadric q = m_verts[a].m_quadric;
    q.Add(m_verts[b].m_quadric);
    float tex[4];
    for (unsigned i = 0; i < 4; ++i)
        tex[i] = m_verts[a].m_tex[i] + m_verts[b].m_tex[i];
    const float removeA = RemoveCost(a, b, q, tex);
    const float removeB = RemoveCost(b, a, q, tex);
    float priority;
    uint32_t collapse, other;
    if (removeB > removeA) {
        priority = removeA;
        collapse = a;
        other = b;
    } else {
        priority = removeB;
        collapse = b;
        other = a;
    }
    edge.m_collapse = collapse;
    if (priority != MESH_INFINITE) {
        bool valid = MoveIsValid(collapse, other);
        // The other copies of the collapsing position will move too, so their triangles have to
        // stand the move as well.
        if (valid && m_verts[collapse].m_shared != MESH_NONE)
            for (uint32_t m : m_groups[m_verts[collapse].m_shared])
                if (m != collapse && !m_verts[m].m_merged && !MoveIsValid(m, other)) {
                    valid = false;
                    break;
                }
        if (!valid)
            priority *= 4;
    }
    SetPriority(number, priority);
}

void CMeshReducer::SetPriority(uint32_t number, float priority)
{
    CMeshEdge& edge = m_edges[number];
    // Already queued at this priority, so its place is right. An edge that is not queued goes on,
    // even at the same priority, because CollapseTop relies on this to put its edge back.
    if (edge.m_priority == priority && edge.m_heap >= 0)
        return;
    if (edge.m_heap >= 0)
        HeapRemove(number);
    edge.m_priority = priority;
    HeapPush(number);
}

// Moves the triangles of v over to k and retires v. The position of k does not change; it takes
// over v's error sums, so later costs remember the surface v stood for.
void CMeshReducer::Merge(uint32_t v, uint32_t k)
{
    ASSERT_MSG(!m_verts[v].m_locked, "!v0->locked");
    // A copy, because detaching and attaching change the vertex lists during the loop.
    std::vector<uint32_t> tris = m_verts[v].m_tris;
    for (uint32_t t : tris) {
        CMeshTri& tri = m_tris[t];
        if (!tri.m_live)
            continue;
        // Must come before the corner is rewritten, as the lists are found through the old corner
        // numbers.
        DetachTri(t);
        bool degenerate = false;
        for (unsigned i = 0; i < 3; ++i) {
            if (tri.m_v[i] == v)
                tri.m_v[i] = uint16_t(k);
        }
        degenerate =
            tri.m_v[0] == tri.m_v[1] || tri.m_v[1] == tri.m_v[2] || tri.m_v[2] == tri.m_v[0];
        // A triangle that had both v and k now has two equal corners and stays detached for good.
        if (degenerate)
            tri.m_live = false;
        else
            AttachTri(t);
    }
    m_verts[v].m_tris.clear();
    m_verts[v].m_merged = true;
    // Done before the edges are costed below, since ComputeCost reads these sums.
    m_verts[k].m_quadric.Add(m_verts[v].m_quadric);
    for (unsigned i = 0; i < 4; ++i)
        m_verts[k].m_tex[i] += m_verts[v].m_tex[i];
    // Every edge that now touches k is costed again.
    std::vector<uint32_t> edges;
    for (uint32_t t : m_verts[k].m_tris)
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t e = m_tris[t].m_edge[i];
            const uint32_t key = m_edges[e].m_key;
            if (((key >> 16) == k || (key & 0xFFFF) == k) &&
                std::find(edges.begin(), edges.end(), e) == edges.end())
                edges.push_back(e);
        }
    for (uint32_t e : edges)
        ComputeCost(e);
}

// Collapses an edge along with the matching edges between the other copies of its two positions,
// so a seam does not tear open. Returns false, with the edge queued again, when a locked copy or a
// dearer matching edge holds it back. The caller must already have taken the edge off the queue.
bool CMeshReducer::CollapseTop(uint32_t number)
{
    const uint32_t collapse = m_edges[number].m_collapse;
    const uint32_t other = EdgeOther(m_edges[number], collapse);
    std::vector<uint32_t> sideC, sideO;
    Group(collapse, &sideC);
    Group(other, &sideO);
    // Two copies of one position joined by an edge: collapse just the pair.
    if (m_verts[collapse].m_shared != MESH_NONE &&
        m_verts[collapse].m_shared == m_verts[other].m_shared) {
        sideC = {collapse};
        sideO = {other};
    }

    struct CParallel
    {
        uint32_t m_edge, m_from, m_to;
    };
    std::vector<CParallel> parallel;
    float highest = m_edges[number].m_priority;
    bool lockedSide = false;
    for (uint32_t m : sideC) {
        lockedSide |= m_verts[m].m_locked;
        for (uint32_t n : sideO) {
            // With copies 3 and 8 on one side and 5 and 9 on the other, edges 3-5 and 8-9 are both
            // found here and collapse together.
            const uint32_t e = FindEdge(m, n);
            if (e == MESH_NONE)
                continue;
            parallel.push_back({e, m, n});
            if (e != number && m_edges[e].m_heap >= 0)
                highest = std::max(highest, m_edges[e].m_priority);
        }
    }
    // A locked vertex on the collapse side never moves: the edge stays.
    if (lockedSide) {
        SetPriority(number, MESH_INFINITE);
        return false;
    }
    // The group costs as much as its dearest edge. The edge waits at that priority and is tried
    // again when it reaches the top.
    if (highest > m_edges[number].m_priority) {
        SetPriority(number, highest);
        return false;
    }

    // Remove the triangles on every parallel edge, then merge.
    for (const CParallel& p : parallel) {
        // Removing triangles for an earlier entry may already have released this edge.
        if (!m_edges[p.m_edge].m_live || m_edges[p.m_edge].m_key != Key(p.m_from, p.m_to))
            continue;
        // Copied because RemoveTri erases from the list being walked.
        std::vector<CMeshUse> uses = m_edges[p.m_edge].m_uses;
        for (const CMeshUse& use : uses)
            RemoveTri(use.m_tri);
    }
    for (const CParallel& p : parallel)
        if (!m_verts[p.m_from].m_merged && !m_verts[p.m_to].m_merged && p.m_from != p.m_to)
            Merge(p.m_from, p.m_to);
    // The rest of the collapse side joins the nearest copy (in u, v) of the
    // kept position.
    for (uint32_t m : sideC) {
        if (m_verts[m].m_merged)
            continue;
        // Without texture coordinates the remaining copies simply join the kept end of the edge.
        uint32_t best = other;
        float bestDist = MESH_INFINITE;
        if (m_hasTex) {
            auto dist = [&](uint32_t n) {
                const float du = m_verts[n].m_uv[0] - m_verts[m].m_uv[0];
                const float dv = m_verts[n].m_uv[1] - m_verts[m].m_uv[1];
                return du * du + dv * dv;
            };
            bestDist = dist(other);
            for (uint32_t n : sideO)
                if (n != other && !m_verts[n].m_merged && dist(n) < bestDist) {
                    best = n;
                    bestDist = dist(n);
                }
        }
        if (m != best && !m_verts[best].m_merged)
            Merge(m, best);
    }
    return true;
}

// Costs the edges that are not queued yet, then collapses from the cheapest upwards. Taking an
// edge that CollapseTop merely puts back does not count towards the limit.
void CMeshReducer::Run(float threshold, unsigned maxCollapses)
{
    for (uint32_t e = 0; e < m_edges.size(); ++e)
        if (m_edges[e].m_live && m_edges[e].m_heap < 0)
            ComputeCost(e);
    unsigned collapses = 0;
    while (!m_heap.empty() && collapses < maxCollapses) {
        const uint32_t top = m_heap.front();
        const float priority = m_edges[top].m_priority;
        // The heap's front is the lowest cost, so once it fails the test no other edge can pass.
        if (!(priority < threshold) || priority == MESH_INFINITE)
            break;
        HeapRemove(top);
        if (CollapseTop(top))
            ++collapses;
    }
}

// Appends to the list without clearing it. Triangles keep their original order, and their corners
// still index the caller's vertex array.
void CMeshReducer::Output(TArray<uint16_t>* out) const
{
    for (const CMeshTri& tri : m_tris)
        if (tri.m_live)
            out->Append(tri.m_v, 3);
}

// The places stored in the edges must follow the move, or a later HeapRemove would take out the
// wrong entry.
void CMeshReducer::HeapSwap(unsigned a, unsigned b)
{
    std::swap(m_heap[a], m_heap[b]);
    m_edges[m_heap[a]].m_heap = int32_t(a);
    m_edges[m_heap[b]].m_heap = int32_t(b);
}

void CMeshReducer::HeapUp(unsigned pos)
{
    while (pos) {
        // Entries 3 and 4 both have parent 1. The strict comparison leaves equal priorities where
        // they are.
        const unsigned parent = (pos - 1) / 2;
        if (!(m_edges[m_heap[pos]].m_priority < m_edges[m_heap[parent]].m_priority))
            break;
        HeapSwap(pos, parent);
        pos = parent;
    }
}

void CMeshReducer::HeapDown(unsigned pos)
{
    const unsigned count = unsigned(m_heap.size());
    for (;;) {
        unsigned best = pos;
        // Picks the smaller of the two children, so that after the swap it is not above its
        // sibling.
        for (unsigned child = 2 * pos + 1; child <= 2 * pos + 2 && child < count; ++child)
            if (m_edges[m_heap[child]].m_priority < m_edges[m_heap[best]].m_priority)
                best = child;
        if (best == pos)
            break;
        HeapSwap(pos, best);
        pos = best;
    }
}

void CMeshReducer::HeapPush(uint32_t number)
{
    m_edges[number].m_heap = int32_t(m_heap.size());
    m_heap.push_back(number);
    HeapUp(unsigned(m_heap.size() - 1));
}

// Fills the gap with the last entry and shortens the heap. The edge must be queued, as its stored
// place is used as an index.
void CMeshReducer::HeapRemove(uint32_t number)
{
    const unsigned pos = unsigned(m_edges[number].m_heap);
    const unsigned last = unsigned(m_heap.size() - 1);
    if (pos != last)
        HeapSwap(pos, last);
    m_heap.pop_back();
    m_edges[number].m_heap = -1;
    if (pos < m_heap.size()) {
        // The entry moved here comes from another branch and may be too small or too large for
        // this spot, so both directions are tried; at most one moves it.
        HeapUp(pos);
        HeapDown(pos);
    }
}

} // namespace

void MeshReduce(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                const uint16_t* indices, unsigned lockCount, const uint16_t* locked,
                const MeshAdjacency& adjacency, float threshold, float borderWeight,
                float seamWeight, TArray<uint16_t>* out)
{
    CMeshReducer reducer(fvf, vertexCount, vertices, indexCount, indices, lockCount, locked,
                         adjacency, borderWeight, seamWeight);
    // No limit on the number of collapses: the threshold alone decides when to stop.
    reducer.Run(threshold, UINT32_MAX);
    reducer.Output(out);
}

void MeshReduceToCount(uint32_t fvf, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency,
                       unsigned targetTriangles, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out)
{
    const unsigned triCount = indexCount / 3;
    ASSERT(targetTriangles <= triCount);
    CMeshReducer reducer(fvf, vertexCount, vertices, indexCount, indices, lockCount, locked,
                         adjacency, borderWeight, seamWeight);
    // Counts on two triangles going per collapse, as for an edge inside a surface: 100 down to 60
    // allows 20 collapses. A border edge takes just one with it, and infinite costs stop the run
    // early, so the result can stay above the target.
    reducer.Run(MESH_INFINITE, (triCount - targetTriangles) / 2);
    reducer.Output(out);
}
