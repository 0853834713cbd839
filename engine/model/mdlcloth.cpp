/*
 * Expands stored cloth records into a fuller block: besides the vertices and faces it writes rest
 * lengths for the edges, per-vertex soft-lock weights and, where possible, a coarser level of the
 * same cloth. The record is read and checked first, then the mesh is reduced and its vertices
 * reordered, then edges are measured, and output is written last. Both levels share one vertex
 * array, the reduced one using only its front part. Locked vertices hold the lowest indices
 * throughout, and much of the code relies on that.
 */
#include "engine/model/mdlcloth.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// Parallel arrays: edge i joins m_pairs[2 * i] and m_pairs[2 * i + 1] and rests at m_lengths[i],
// so both must grow together.
struct CClothEdges
{
    std::vector<uint16_t> m_pairs; // two per edge
    std::vector<float> m_lengths;
};

// The edges of one level: each triangle's sides, then (when asked) the
// bending pairs across shared sides; pairs of two locked vertices drop out.
bool MdlClothEdgeSet(unsigned vertexCount, unsigned vertexSize, const uint8_t* vertices,
                     const std::vector<uint16_t>& indices, unsigned lockCount, bool bending,
                     CClothEdges* edges)
{
    MeshAdjacency adjacency;
    MeshBuildAdjacency(vertexSize, vertexCount, vertices, unsigned(indices.size()), indices.data(),
                       0.1f, &adjacency);
    std::vector<uint32_t> order;
    std::unordered_set<uint32_t> seen;
    auto add = [&](uint32_t a, uint32_t b) {
        // The smaller index goes in the high half, so a side gets one key whichever way a face
        // winds: (7, 3) and (3, 7) both give 0x00030007. The set rejects repeats while the vector
        // keeps first-seen order, which makes the output order repeatable.
        const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
        if (seen.insert(key).second)
            order.push_back(key);
    };
    const unsigned triCount = unsigned(indices.size() / 3);
    for (unsigned t = 0; t < triCount; ++t) {
        const uint16_t* f = &indices[3 * size_t(t)];
        if (f[0] >= vertexCount || f[1] >= vertexCount || f[2] >= vertexCount)
            return false;
        add(f[0], f[1]);
        add(f[1], f[2]);
        add(f[2], f[0]);
    }
    if (bending)
        for (unsigned t = 0; t < triCount; ++t) {
            const uint16_t* f = &indices[3 * size_t(t)];
            for (unsigned k = 0; k < 3; ++k) {
                // Slot 3 * t + k holds the triangle across the side from corner k to corner k + 1,
                // negative at an open border.
                const int32_t n = adjacency.m_byIndex[3 * t + k];
                if (n < 0)
                    continue;
                const uint16_t v0 = f[k], v1 = f[(k + 1) % 3], opposite = f[(k + 2) % 3];
                const uint16_t* g = &indices[3 * size_t(n)];
                // 3 means no corner found: a neighbour made up only of the shared side's two
                // vertices has no far corner to pair with.
                unsigned other = 3;
                for (unsigned i = 0; i < 3; ++i)
                    if (g[i] != v0 && g[i] != v1)
                        other = i;
                if (other == 3)
                    continue;
                // Equal far corners mean two faces over the same three vertices, and a pair would
                // join a vertex to itself. An inner side is visited from both triangles, but add()
                // keeps the pair once.
                if (g[other] != opposite)
                    add(opposite, g[other]);
            }
        }
    for (uint32_t key : order) {
        const uint16_t a = uint16_t(key >> 16), b = uint16_t(key & 0xFFFF);
        // Locked vertices come first, so comparing with lockCount is enough. Skipping here also
        // spares such pairs the length test below, so two locked vertices at the same spot don't
        // reject the cloth.
        if (a < lockCount && b < lockCount)
            continue;
        float pa[3], pb[3];
        std::memcpy(pa, vertices + size_t(a) * vertexSize, 12);
        std::memcpy(pb, vertices + size_t(b) * vertexSize, 12);
        const float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Phrased as a negated range so that NaN fails too, along with infinite lengths and those
        // of 1e-3 or less. Edges already appended stay in the output, so a caller that carries on
        // must clear it.
        if (!(dist > 1e-3f && dist < std::numeric_limits<float>::infinity())) {
            LogMsg(2, "Cloth edge (%u, %u) has a rest length of %g", a, b, double(dist));
            return false;
        }
        edges->m_pairs.push_back(a);
        edges->m_pairs.push_back(b);
        edges->m_lengths.push_back(dist);
    }
    return true;
}

// Converts one record and appends it to out. Nothing is written until the last check has passed,
// so a false return adds nothing for this record, though the cursor may already have moved.
bool MdlDecompCloth(MdlCursor* cursor, TArray<uint8_t>* out)
{
    // Header fields are packed without padding, for example a float at offset 13, hence the memcpy
    // calls instead of a struct overlay.
    const uint8_t* h = cursor->Take(MDL_CLOTH_STORED_HEADER);
    if (!h)
        return false;
    uint32_t countA, countB, wordC, indexCount;
    float scale;
    uint16_t vertexCount, lockCount, weightCount;
    std::memcpy(&countA, h, 4);
    std::memcpy(&countB, h + 4, 4);
    std::memcpy(&wordC, h + 8, 4);
    uint8_t flags = h[12];
    std::memcpy(&scale, h + 13, 4);
    const uint8_t rigidness = h[17], bending = h[18], texSets = h[19];
    std::memcpy(&vertexCount, h + 20, 2);
    std::memcpy(&indexCount, h + 22, 4);
    std::memcpy(&lockCount, h + 26, 2);
    const uint8_t shapeCount = h[28];
    std::memcpy(&weightCount, h + 29, 2);
    // lockCount may equal vertexCount, a fully locked cloth. Non-zero vertex and index counts let
    // the block check below demand those two pointers unconditionally.
    if (texSets > 8 || !vertexCount || !indexCount || indexCount % 3 || lockCount > vertexCount) {
        LogMsg(2, "Cloth record has %u vertices, %u indices, %u locked", vertexCount, indexCount,
               lockCount);
        return false;
    }
    // Three position floats plus two floats per texture set: 2 sets give 12 + 16 = 28 bytes.
    const unsigned vertexSize = 12 + 8 * texSets;
    // With the soft-lock flag each vertex has a 4-byte binding; otherwise only the locked ones do.
    const unsigned bindingCount = (flags & MDL_CLOTH_FLAG_SOFT_LOCK) ? vertexCount : lockCount;
    // The order of these Take calls is the layout of the record, so they can't be rearranged. A
    // null result is tolerated only for a block whose count is zero.
    const uint8_t* listA = cursor->Take(size_t(countA) * 4);
    const uint8_t* listB = cursor->Take(size_t(countB) * 4);
    const uint8_t* binding = cursor->Take(size_t(bindingCount) * 4);
    const uint8_t* vertexBytes = cursor->Take(size_t(vertexCount) * vertexSize);
    const uint8_t* indexBytes = cursor->Take(size_t(indexCount) * 2);
    const uint8_t* shapes = cursor->Take(size_t(shapeCount) * 36);
    const uint8_t* weightBytes = cursor->Take(size_t(weightCount) * 3);
    if ((countA && !listA) || (countB && !listB) || (bindingCount && !binding) || !vertexBytes ||
        !indexBytes || (shapeCount && !shapes) || (weightCount && !weightBytes))
        return false;
    std::vector<uint16_t> indices(indexCount);
    std::memcpy(indices.data(), indexBytes, size_t(indexCount) * 2);
    for (uint16_t i : indices)
        if (i >= vertexCount) {
            LogMsg(2, "Cloth face index %u beyond its %u vertices", i, vertexCount);
            return false;
        }
    // Working copies, since reordering rewrites vertices, bindings and indices, while listA, listB
    // and shapes pass through unchanged.
    std::vector<uint8_t> vertices(vertexBytes, vertexBytes + size_t(vertexCount) * vertexSize);
    std::vector<uint8_t> bindings(binding, binding + size_t(bindingCount) * 4);
    struct CWeight
    {
        uint16_t m_vertex;
        uint8_t m_weight;
    };
    std::vector<CWeight> weightEntries(weightCount);
    for (unsigned i = 0; i < weightCount; ++i) {
        std::memcpy(&weightEntries[i].m_vertex, weightBytes + 3 * size_t(i), 2);
        weightEntries[i].m_weight = weightBytes[3 * size_t(i) + 2];
        // Only unlocked vertices may carry a weight: softLock has no slot for locked ones, and its
        // subscript is the vertex minus lockCount.
        if (weightEntries[i].m_vertex < lockCount || weightEntries[i].m_vertex >= vertexCount) {
            LogMsg(2, "Cloth weight of vertex %u, locked or missing", weightEntries[i].m_vertex);
            return false;
        }
    }
    if (vertexCount == lockCount)
        flags |= MDL_CLOTH_FLAG_NO_REDUCED;
    // One slot per unlocked vertex, or empty when the record has no weights. Vertices without an
    // entry keep 0. Filling waits until after the reordering, which renumbers the entries.
    std::vector<float> softLock(weightCount ? vertexCount - lockCount : 0, 0.0f);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texSets);

    std::vector<uint16_t> reduced;
    std::vector<float> barycentric;
    std::vector<uint16_t> barycentricIndex;
    unsigned reducedVertexCount = 0;
    if (!(flags & MDL_CLOTH_FLAG_NO_REDUCED)) {
        MeshAdjacency adjacency;
        MeshBuildAdjacency(vertexSize, vertexCount, vertices.data(), indexCount, indices.data(),
                           0.1f, &adjacency);
        std::vector<uint16_t> locked(lockCount);
        for (unsigned i = 0; i < lockCount; ++i)
            locked[i] = uint16_t(i);
        TArray<uint16_t> ib1;
        // indexCount / 6 is half the triangle count: 600 indices are 200 triangles, and 100 is
        // passed. The locked list names the vertices 0 to lockCount - 1.
        MeshReduceToCount(fvf, vertexCount, vertices.data(), indexCount, indices.data(), lockCount,
                          locked.data(), adjacency, indexCount / 6, 100.0f, 100.0f, &ib1);
        if (!ib1.Count()) {
            flags |= MDL_CLOTH_FLAG_NO_REDUCED;
        } else {
            // Locked first, then what the reduced level uses, then the rest.
            std::vector<int32_t> newIndex(vertexCount, -1);
            // order maps new to old and newIndex old to new. With 6 vertices, 2 locked and a
            // reduced face (0, 1, 4), order starts 0, 1, 4, so old vertex 4 becomes 2 and the
            // reduced level needs just the first 3 vertices.
            std::vector<uint16_t> order;
            for (unsigned i = 0; i < lockCount; ++i) {
                newIndex[i] = int32_t(i);
                order.push_back(uint16_t(i));
            }
            auto place = [&](uint16_t v) {
                if (newIndex[v] < 0) {
                    newIndex[v] = int32_t(order.size());
                    order.push_back(v);
                }
            };
            for (unsigned i = 0; i < ib1.Count(); ++i)
                place(ib1[i]);
            for (uint16_t v : indices)
                place(v);
            // Picks up vertices that no face uses, so that order is a complete permutation and the
            // copies below fill each slot.
            for (unsigned v = 0; v < vertexCount; ++v)
                place(uint16_t(v));
            ASSERT_MSG(order.size() == vertexCount, "index == vb->Count() / stride");
            std::vector<uint8_t> moved(vertices.size());
            for (unsigned i = 0; i < vertexCount; ++i)
                std::memcpy(&moved[size_t(i) * vertexSize],
                            &vertices[size_t(order[i]) * vertexSize], vertexSize);
            vertices.swap(moved);
            // Without the flag, bindings cover only locked vertices, whose indices don't change,
            // so there is nothing to move.
            if (flags & MDL_CLOTH_FLAG_SOFT_LOCK) {
                std::vector<uint8_t> movedBinding(bindings.size());
                for (unsigned i = 0; i < vertexCount; ++i)
                    std::memcpy(&movedBinding[4 * size_t(i)], &bindings[4 * size_t(order[i])], 4);
                bindings.swap(movedBinding);
            }
            // Must follow the placing loops, which read the old numbers.
            for (uint16_t& v : indices)
                v = uint16_t(newIndex[v]);
            reduced.resize(ib1.Count());
            unsigned m1 = 0;
            for (unsigned i = 0; i < ib1.Count(); ++i) {
                reduced[i] = uint16_t(newIndex[ib1[i]]);
                m1 = std::max<unsigned>(m1, reduced[i]);
            }
            // Locked vertices kept their places, so a renumbered entry is still at or above
            // lockCount.
            for (CWeight& w : weightEntries)
                w.m_vertex = uint16_t(newIndex[w.m_vertex]);
            // Each dropped vertex hangs on the reduced triangle that rebuilds
            // it best from barycentric weights.
            auto pos = [&](unsigned v) {
                return reinterpret_cast<const float*>(&vertices[size_t(v) * vertexSize]);
            };
            // Vertices past m1 are the ones the reduced level dropped. Each appends one weight
            // triple and one index triple, so entry i belongs to vertex reducedVertexCount + i.
            for (unsigned v = m1 + 1; v < vertexCount; ++v) {
                float q[3];
                std::memcpy(q, pos(v), 12);
                float best = std::numeric_limits<float>::infinity();
                float bestW[3] = {0, 0, 0};
                uint16_t bestI[3] = {0, 0, 0};
                for (size_t t = 0; t + 2 < reduced.size(); t += 3) {
                    float p0[3], p1[3], p2[3];
                    std::memcpy(p0, pos(reduced[t]), 12);
                    std::memcpy(p1, pos(reduced[t + 1]), 12);
                    std::memcpy(p2, pos(reduced[t + 2]), 12);
                    // A corner's weight is the area of the triangle that q forms with the other
                    // two corners, over the sum. For corners (0,0,0), (2,0,0), (0,2,0) and q
                    // (1,0,0) the areas are 1, 1, 0 and the weights 0.5, 0.5, 0, which rebuild q
                    // exactly. A point outside the triangle or off its plane is rebuilt with an
                    // error, and that ranks the candidates.
                    const float a0 = MdlTriangleArea(q, p1, p2), a1 = MdlTriangleArea(q, p2, p0),
                                a2 = MdlTriangleArea(q, p0, p1);
                    const float s = a0 + a1 + a2;
                    // Skips a zero or NaN sum, which can't be divided into usable weights.
                    if (!(s > 0))
                        continue;
                    const float w[3] = {a0 / s, a1 / s, a2 / s};
                    float error = 0;
                    for (unsigned c = 0; c < 3; ++c) {
                        const float d = q[c] - (w[0] * p0[c] + w[1] * p1[c] + w[2] * p2[c]);
                        error += d * d;
                    }
                    // Strict comparison keeps the earliest triangle on a tie. If no candidate is
                    // accepted, weights and indices stay zero.
                    if (error < best) {
                        best = error;
                        std::memcpy(bestW, w, sizeof(w));
                        bestI[0] = reduced[t];
                        bestI[1] = reduced[t + 1];
                        bestI[2] = reduced[t + 2];
                    }
                }
                barycentric.insert(barycentric.end(), bestW, bestW + 3);
                barycentricIndex.insert(barycentricIndex.end(), bestI, bestI + 3);
            }
            reducedVertexCount = m1 + 1;
        }
    }
    // Bytes 0 to 255 become 0.0 to 1.0. When a vertex is listed twice, the later entry wins.
    for (const CWeight& w : weightEntries)
        softLock[w.m_vertex - lockCount] = float(w.m_weight) / 255.0f;

    CClothEdges full, low;
    // A bad edge in the full level rejects the record, whereas trouble in the reduced level below
    // only drops that level.
    if (!MdlClothEdgeSet(vertexCount, vertexSize, vertices.data(), indices, lockCount, bending != 0,
                         &full))
        return false;
    if (!(flags & MDL_CLOTH_FLAG_NO_REDUCED)) {
        const bool edgesOk = MdlClothEdgeSet(reducedVertexCount, vertexSize, vertices.data(),
                                             reduced, lockCount, bending != 0, &low);
        // lockCount is tested first because MdlClothValidate asserts that it is non-zero.
        if (!edgesOk || !lockCount ||
            !MdlClothValidate(reducedVertexCount, unsigned(reduced.size()), reduced.data(),
                              lockCount)) {
            // Clears whatever was built for the level, including edges gathered before a failure.
            // The vertex reordering stays: indices, bindings and weights were all renumbered to
            // match it.
            flags |= MDL_CLOTH_FLAG_NO_REDUCED;
            low = CClothEdges();
            reduced.clear();
            barycentric.clear();
            barycentricIndex.clear();
            reducedVertexCount = 0;
        }
    }
    // Both edge counts are written as 16-bit values, so larger ones would be truncated.
    if (full.m_lengths.size() > 0xFFFF || low.m_lengths.size() > 0xFFFF)
        return false;
    const unsigned transitions = unsigned(barycentric.size() / 3);
    ASSERT_MSG(barycentricIndex.size() == size_t(transitions) * 3,
               "barycentricVertIndex.Count() == transitionCount * 3");

    // The written header has its own order and widths: lockCount and shapeCount grow to 32 bits,
    // and flags may have gained the no-reduced bit. The barycentric count isn't written; when a
    // reduced level exists it equals vertexCount - reducedVertexCount.
    MdlPutValue(out, countA);
    MdlPutValue(out, countB);
    MdlPutValue(out, wordC);
    MdlPutValue(out, flags);
    MdlPutValue(out, scale);
    MdlPutValue(out, rigidness);
    MdlPutValue(out, bending);
    MdlPutValue(out, texSets);
    MdlPutValue(out, vertexCount);
    MdlPutValue(out, indexCount);
    MdlPutValue(out, uint32_t(lockCount));
    MdlPutValue(out, uint32_t(shapeCount));
    MdlPutValue(out, uint16_t(softLock.size()));
    MdlPutValue(out, uint16_t(full.m_lengths.size()));
    MdlPutValue(out, uint16_t(low.m_lengths.size()));
    MdlPutValue(out, uint16_t(reducedVertexCount));
    MdlPutValue(out, uint32_t(reduced.size()));
    auto put = [&](const void* p, size_t n) {
        if (n)
            MdlPut(out, p, n);
    };
    // Blocks follow in a fixed order with no offsets, so a reader has to size each one from the
    // header counts.
    put(listA, size_t(countA) * 4);
    put(listB, size_t(countB) * 4);
    put(bindings.data(), bindings.size());
    put(vertices.data(), vertices.size());
    put(indices.data(), indices.size() * 2);
    put(shapes, size_t(shapeCount) * 36);
    put(softLock.data(), softLock.size() * 4);
    put(full.m_pairs.data(), full.m_pairs.size() * 2);
    put(full.m_lengths.data(), full.m_lengths.size() * 4);
    put(low.m_pairs.data(), low.m_pairs.size() * 2);
    put(low.m_lengths.data(), low.m_lengths.size() * 4);
    put(reduced.data(), reduced.size() * 2);
    put(barycentric.data(), barycentric.size() * 4);
    put(barycentricIndex.data(), barycentricIndex.size() * 2);
    return true;
}

} // namespace

// Records lie back to back without lengths, so one cursor runs through them, and bytes left over
// count as failure. Records converted before a failure remain in out.
bool MdlDecompCloths(uint32_t count, unsigned bytes, const uint8_t* records, TArray<uint8_t>* out)
{
    MdlCursor cursor{records, records + bytes};
    for (uint32_t i = 0; i < count; ++i)
        if (!MdlDecompCloth(&cursor, out))
            return false;
    return cursor.Left() == 0;
}

// Accepts a mesh only if each locked vertex is used by some face and each edge can be reached from
// a locked vertex along other edges. Faces (0, 1, 2) and (3, 4, 5) with one locked vertex fail,
// because nothing ties the second face to vertex 0.
bool MdlClothValidate(unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                      unsigned lockCount)
{
    ASSERT_MSG(indexCount && indices, "indexCount && index");
    ASSERT_MSG(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_MSG(lockCount, "lockCount");
    // Sized for the larger count because a reduced level may end below lockCount; the locked
    // vertices past its end then read as unused and fail the test.
    std::vector<bool> used(std::max(vertexCount, lockCount), false);
    for (unsigned i = 0; i < indexCount; ++i)
        if (indices[i] < used.size())
            used[indices[i]] = true;
    for (unsigned v = 0; v < lockCount; ++v)
        if (!used[v])
            return false;
    // Unique edges, each listed at both of its ends.
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::unordered_set<uint32_t> seen;
    // Covers the highest index as well as vertexCount, so the tables below can be subscripted by
    // any index in the faces. Locked vertices fit too, having just been found in use.
    const unsigned slots =
        std::max<unsigned>(vertexCount, 1 + *std::max_element(indices, indices + indexCount));
    std::vector<std::vector<uint32_t>> ends(slots);
    for (unsigned i = 0; i < indexCount; i += 3)
        for (unsigned k = 0; k < 3; ++k) {
            uint16_t a = indices[i + k], b = indices[i + (k + 1) % 3];
            if (a > b)
                std::swap(a, b);
            // A side shared by two faces is recorded once, under its sorted pair.
            if (!seen.insert((uint32_t(a) << 16) | b).second)
                continue;
            ends[a].push_back(uint32_t(edges.size()));
            ends[b].push_back(uint32_t(edges.size()));
            edges.emplace_back(a, b);
        }
    // Flood fill from each locked vertex not yet reached. Vertices are marked when pushed, so none
    // enters the stack twice and loops in the mesh end.
    std::vector<bool> vertexMark(slots, false), edgeMark(edges.size(), false);
    std::vector<uint16_t> stack;
    for (unsigned v = 0; v < lockCount; ++v) {
        if (vertexMark[v])
            continue;
        vertexMark[v] = true;
        stack.push_back(uint16_t(v));
        while (!stack.empty()) {
            const uint16_t at = stack.back();
            stack.pop_back();
            for (uint32_t e : ends[at]) {
                edgeMark[e] = true;
                const uint16_t next = edges[e].first == at ? edges[e].second : edges[e].first;
                if (!vertexMark[next]) {
                    vertexMark[next] = true;
                    stack.push_back(next);
                }
            }
        }
    }
    // An edge left unmarked belongs to a piece with no locked vertex; the first one found is
    // logged and fails the mesh.
    for (size_t e = 0; e < edges.size(); ++e)
        if (!edgeMark[e]) {
            LogMsg(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[e].first,
                   edges[e].second);
            return false;
        }
    return true;
}
