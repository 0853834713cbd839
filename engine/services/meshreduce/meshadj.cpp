/*
 * Works out which vertices of a mesh coincide and which triangle lies across each edge. Vertices
 * are first gathered into position nodes with the help of a coarse hash, and the node numbers then
 * stand in for vertex numbers when edges are matched by position. Edge matching relies on
 * neighbouring triangles running along their common edge in opposite directions.
 */
#include "engine/services/meshreduce/meshadj.h"

#include "base/rtl/rtlcore.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

struct CMeshPosNode
{
    // Taken from the first vertex of the node and never averaged, so tolerance is measured from
    // that vertex.
    float m_pos[3];
    std::vector<uint16_t> m_vertices; // newest first
};

// Order matters: (1, 2) and (2, 1) give different keys, which is what lets the reverse edge be
// looked up.
inline uint64_t MeshPairKey(uint32_t a, uint32_t b)
{
    return (uint64_t(a) << 32) | b;
}

} // namespace

unsigned MeshBuildAdjacency(unsigned vertexSize, unsigned vertexCount, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, float tolerance,
                            MeshAdjacency* result)
{
    ASSERT_MSG(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT_MSG(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_MSG(vertexCount && vertices, "vertexCount && vertex");
    ASSERT_MSG(indexCount && indices, "indexCount && index");
    ASSERT_MSG(result, "result");

    const float radiusSq = tolerance * tolerance;
    // Two positions within tolerance differ in x + y + z by at most about 1.73 tolerances, well
    // under one cell, so looking one key to either side is enough.
    const float cell = 10.0f * tolerance;
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);

    // 1. Shared positions, found through cells of (x + y + z).
    std::vector<CMeshPosNode> nodes;
    nodes.reserve(vertexCount);
    std::unordered_multimap<int64_t, uint32_t> table;
    table.reserve(vertexCount);
    std::vector<uint32_t> nodeOf(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        float p[3];
        std::memcpy(p, bytes + size_t(v) * vertexSize, 12);
        const float sum = (p[0] + p[1] + p[2]) / cell;
        // The clamp keeps the conversion to int64_t in range. A zero tolerance makes the quotient
        // infinite or NaN, so such vertices share key 0 and are compared one by one for exact
        // equality.
        const int64_t key =
            std::isfinite(sum) ? int64_t(std::trunc(std::fmax(std::fmin(sum, 1e15f), -1e15f))) : 0;
        uint32_t found = UINT32_MAX;
        for (int64_t k = key - 1; k <= key + 1 && found == UINT32_MAX; ++k) {
            auto range = table.equal_range(k);
            // The multimap keeps no order within a key: take the oldest node.
            for (auto it = range.first; it != range.second; ++it) {
                const CMeshPosNode& node = nodes[it->second];
                const float dx = node.m_pos[0] - p[0], dy = node.m_pos[1] - p[1],
                            dz = node.m_pos[2] - p[2];
                if (dx * dx + dy * dy + dz * dz <= radiusSq && it->second < found)
                    found = it->second;
            }
        }
        if (found == UINT32_MAX) {
            found = uint32_t(nodes.size());
            CMeshPosNode node;
            std::memcpy(node.m_pos, p, 12);
            nodes.push_back(std::move(node));
            table.emplace(key, found);
        }
        nodes[found].m_vertices.insert(nodes[found].m_vertices.begin(), uint16_t(v));
        nodeOf[v] = found;
    }

    // 2. Directed edges by position and by index; the first triangle keeps one.
    const unsigned triCount = indexCount / 3;
    std::unordered_map<uint64_t, int32_t> posEdges, indexEdges;
    posEdges.reserve(indexCount);
    indexEdges.reserve(indexCount);
    unsigned doubled = 0;
    for (unsigned t = 0; t < triCount; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            // emplace leaves an existing entry alone, so the earliest triangle stays the owner and
            // the failed insert reports the repeated edge.
            if (!posEdges.emplace(MeshPairKey(nodeOf[a], nodeOf[b]), int32_t(t)).second)
                doubled = 1;
            indexEdges.emplace(MeshPairKey(a, b), int32_t(t));
        }

    // 3. The neighbour across each edge holds the reverse directed edge.
    result->m_byIndex.SetCount(indexCount);
    result->m_byPosition.SetCount(indexCount);
    for (unsigned t = 0; t < triCount; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            auto pos = posEdges.find(MeshPairKey(nodeOf[b], nodeOf[a]));
            // With triangles (0, 1, 2) and (2, 1, 3), edge 1 of the first is (1, 2) and the second
            // holds (2, 1), so entry 1 is 1 and entry 3 is 0. If the second used copies of
            // vertices 1 and 2 instead, the match would show up by position but not by index.
            result->m_byPosition[3 * t + k] = pos == posEdges.end() ? -1 : pos->second;
            auto idx = indexEdges.find(MeshPairKey(b, a));
            result->m_byIndex[3 * t + k] = idx == indexEdges.end() ? -1 : idx->second;
        }

    // 4. Shared groups.
    result->m_shared.Clear();
    for (const CMeshPosNode& node : nodes) {
        if (node.m_vertices.size() < 2)
            continue;
        // Vertices 0 and 3 at one position give the block 2, 3, 0, as the newest comes first.
        result->m_shared.Push(uint16_t(node.m_vertices.size()));
        for (uint16_t v : node.m_vertices)
            result->m_shared.Push(v);
    }
    return doubled;
}
