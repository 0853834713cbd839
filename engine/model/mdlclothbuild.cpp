// Cloth creation: one graphics-layer cloth per expanded cloth record of a
// geometry, with the constraints of its full and reduced levels, the
// reduced level's transitions, its colliders and its soft-lock weights.
#include "engine/model/mdlint.h"

#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfvf.h"

#include "base/rtl/rtllog.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Device capability bit: normals need no normalising.
const uint32_t MDLCLOTH_CAPS_UNIT_NORMALS = 0x80;

// An expanded record taken apart (arrays copied out: the record bytes carry
// no alignment).
struct MdlClothView
{
    uint32_t m_countA, m_countB;
    uint8_t m_flags;
    unsigned m_texSets;
    unsigned m_vertexCount;
    uint32_t m_indexCount;
    uint32_t m_lockCount;
    uint32_t m_shapeCount;
    // Either zero or, with the soft-lock flag set, one weight for each vertex that is not locked.
    unsigned m_softLockCount;
    // Index 0 is the full level and index 1 the reduced one, here and in m_pairs and m_lengths.
    unsigned m_edges[2];
    unsigned m_reducedVertexCount;
    uint32_t m_reducedIndexCount;
    unsigned m_transitions;
    unsigned m_bindingCount;
    // Offsets of the arrays in the record.
    uint32_t m_listA, m_listB, m_binding, m_vertices, m_indices, m_shapes, m_softLock;
    uint32_t m_pairs[2], m_lengths[2];
    uint32_t m_reducedIndices, m_weights, m_weightIndices;
    // Bytes the record itself takes, which can be fewer than the bytes handed in.
    uint32_t m_size;
};

// Lays the record out; false when it does not fit or does not hold
// together (counts out of range).
bool MdlClothLayout(const uint8_t* p, uint32_t bytes, MdlClothView* v)
{
    if (bytes < MDL_CLOTH_HEADER)
        return false;
    // The fields are packed, with dwords at 22 and 42, so no plain struct can be laid over them.
    // Bytes 8 to 11 and 13 to 18 are not read here.
    v->m_countA = MdlRead<uint32_t>(p);
    v->m_countB = MdlRead<uint32_t>(p + 4);
    v->m_flags = p[12];
    v->m_texSets = p[19];
    v->m_vertexCount = MdlRead<uint16_t>(p + 20);
    v->m_indexCount = MdlRead<uint32_t>(p + 22);
    v->m_lockCount = MdlRead<uint32_t>(p + 26);
    v->m_shapeCount = MdlRead<uint32_t>(p + 30);
    v->m_softLockCount = MdlRead<uint16_t>(p + 34);
    v->m_edges[0] = MdlRead<uint16_t>(p + 36);
    v->m_edges[1] = MdlRead<uint16_t>(p + 38);
    v->m_reducedVertexCount = MdlRead<uint16_t>(p + 40);
    v->m_reducedIndexCount = MdlRead<uint32_t>(p + 42);
    const bool reduced = !(v->m_flags & MDL_CLOTH_FLAG_NO_REDUCED);
    // These limits come before the subtractions below: a lock count or reduced count above the
    // vertex count would wrap the unsigned difference to a huge number.
    if (!v->m_vertexCount || v->m_lockCount > v->m_vertexCount || v->m_indexCount % 3 ||
        !v->m_indexCount ||
        (reduced && (v->m_reducedVertexCount > v->m_vertexCount || v->m_reducedIndexCount % 3 ||
                     !v->m_reducedIndexCount)))
        return false;
    // With 100 vertices of which 10 are locked, the record must hold 90 weights or none.
    if ((v->m_flags & MDL_CLOTH_FLAG_SOFT_LOCK) && v->m_softLockCount &&
        v->m_softLockCount != v->m_vertexCount - v->m_lockCount)
        return false;
    v->m_transitions = reduced ? v->m_vertexCount - v->m_reducedVertexCount : 0;
    v->m_bindingCount = (v->m_flags & MDL_CLOTH_FLAG_SOFT_LOCK) ? v->m_vertexCount : v->m_lockCount;
    uint64_t at = MDL_CLOTH_HEADER;
    // Each array starts where the one before it ended. The sum is kept in 64 bits because
    // 0x40000000 entries of 4 bytes would wrap a 32-bit offset to where it began and seem to fit.
    // The chain stops at the first array that does not fit, so a stored offset never exceeds
    // `bytes`.
    auto place = [&](uint32_t* offset, uint64_t count, uint64_t size) {
        *offset = uint32_t(at);
        at += count * size;
        return at <= bytes;
    };
    // A position of three floats and two floats per texture set, so 28 bytes for two sets.
    const unsigned vertexSize = 12 + 8 * v->m_texSets;
    // The order of the calls is the order of the arrays in the record. Without a reduced level its
    // indices and transitions take no room, but the pairs and lengths of level 1 are still stepped
    // over by their stored count.
    if (!place(&v->m_listA, v->m_countA, 4) || !place(&v->m_listB, v->m_countB, 4) ||
        !place(&v->m_binding, v->m_bindingCount, 4) ||
        !place(&v->m_vertices, v->m_vertexCount, vertexSize) ||
        !place(&v->m_indices, v->m_indexCount, 2) || !place(&v->m_shapes, v->m_shapeCount, 36) ||
        !place(&v->m_softLock, v->m_softLockCount, 4) || !place(&v->m_pairs[0], v->m_edges[0], 4) ||
        !place(&v->m_lengths[0], v->m_edges[0], 4) || !place(&v->m_pairs[1], v->m_edges[1], 4) ||
        !place(&v->m_lengths[1], v->m_edges[1], 4) ||
        !place(&v->m_reducedIndices, reduced ? v->m_reducedIndexCount : 0, 2) ||
        !place(&v->m_weights, v->m_transitions, 12) ||
        !place(&v->m_weightIndices, v->m_transitions, 6))
        return false;
    v->m_size = uint32_t(at);
    // Groups blend their transforms from list B.
    if (v->m_countA && !MdlFvfGroupsFit(p + v->m_listA, v->m_countA, 4, v->m_countB))
        return false;
    for (uint32_t i = 0; i < v->m_countB; ++i) {
        if (MdlRead<uint32_t>(p + v->m_listB + i * 4) > 255)
            return false;
    }
    // Indices stay inside their levels.
    auto indicesBelow = [&](uint32_t offset, uint64_t count, unsigned limit) {
        for (uint64_t i = 0; i < count; ++i) {
            if (MdlRead<uint16_t>(p + offset + i * 2) >= limit)
                return false;
        }
        return true;
    };
    // Each edge is a pair of vertices, so twice as many indices as edges are tested.
    if (!indicesBelow(v->m_indices, v->m_indexCount, v->m_vertexCount) ||
        !indicesBelow(v->m_pairs[0], uint64_t(v->m_edges[0]) * 2, v->m_vertexCount))
        return false;
    // The reduced level has no vertices of its own and uses the first ones of the full array. If
    // it keeps 40 of 100, index 40 is refused in its triangles, in its edges and in the triangles
    // that place the 60 dropped vertices.
    if (reduced &&
        (!indicesBelow(v->m_reducedIndices, v->m_reducedIndexCount, v->m_reducedVertexCount) ||
         !indicesBelow(v->m_pairs[1], uint64_t(v->m_edges[1]) * 2, v->m_reducedVertexCount) ||
         !indicesBelow(v->m_weightIndices, uint64_t(v->m_transitions) * 3,
                       v->m_reducedVertexCount)))
        return false;
    return true;
}

// The range must already have passed MdlClothLayout, as nothing is checked here. An empty array
// skips the copy, since its data pointer may be null.
template <typename T>
std::vector<T> MdlClothArray(const uint8_t* p, uint32_t offset, size_t count)
{
    std::vector<T> out(count);
    if (count)
        std::memcpy(out.data(), p + offset, count * sizeof(T));
    return out;
}

} // namespace

// Zero means refused; it cannot be a real size, because an accepted record holds at least its
// header.
uint32_t MdlClothRecordSize(const uint8_t* record, uint32_t bytes)
{
    MdlClothView view;
    return MdlClothLayout(record, bytes, &view) ? view.m_size : 0;
}

// The offsets handed out count from the start of the record, so they hold only together with that
// record pointer. On failure `out` keeps its old content.
bool MdlClothGetBoneLists(const uint8_t* record, uint32_t bytes, MdlClothBoneLists* out)
{
    MdlClothView view;
    if (!MdlClothLayout(record, bytes, &view))
        return false;
    *out = {view.m_countA, view.m_listA, view.m_countB, view.m_listB, view.m_shapeCount,
            view.m_shapes, view.m_size};
    return true;
}

// Validates the whole record first, so the reads below need no checks. The arrays are local copies
// that end with this call. Returns null for a refused record or when the graphics layer creates no
// cloth.
HGrCloth MdlClothCreate(const uint8_t* record, uint32_t bytes)
{
    MdlClothView v;
    if (!MdlClothLayout(record, bytes, &v)) {
        LogMsg(2, "Model: cloth record refused");
        return nullptr;
    }
    uint32_t flags = 0;
    if (v.m_flags & 0x01)
        flags |= GR_CLOTH_DOUBLE_SIDED;
    if (v.m_flags & MDL_CLOTH_FLAG_SOFT_LOCK)
        flags |= GR_CLOTH_SOFT_LOCK;
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MDLCLOTH_CAPS_UNIT_NORMALS))
        flags |= GR_CLOTH_NORMALIZE;

    // Must agree with the vertex size in MdlClothLayout: two sets give 7 floats, which are the 28
    // bytes counted there.
    const unsigned floatsPerVertex = 3 + 2 * v.m_texSets;
    const auto vertices =
        MdlClothArray<float>(record, v.m_vertices, size_t(v.m_vertexCount) * floatsPerVertex);
    const auto indices = MdlClothArray<uint16_t>(record, v.m_indices, v.m_indexCount);
    const auto binding = MdlClothArray<uint32_t>(record, v.m_binding, v.m_bindingCount);
    const auto listA = MdlClothArray<uint32_t>(record, v.m_listA, v.m_countA);
    const auto listB = MdlClothArray<uint32_t>(record, v.m_listB, v.m_countB);
    HGrCloth cloth = GrClothCreate(v.m_texSets, v.m_vertexCount, vertices.data(), v.m_indexCount,
                                   indices.data(), v.m_lockCount, binding.data(), v.m_countA,
                                   listA.data(), v.m_countB, listB.data(), flags);
    if (!cloth)
        return nullptr;

    // Serves both levels. The pairs are copied as a flat list and passed as arrays of two, with
    // one rest length per pair.
    auto constraints = [&](unsigned level) {
        const auto pairs =
            MdlClothArray<uint16_t>(record, v.m_pairs[level], size_t(v.m_edges[level]) * 2);
        const auto lengths = MdlClothArray<float>(record, v.m_lengths[level], v.m_edges[level]);
        GrClothSetConstraints(cloth, level, v.m_edges[level],
                              reinterpret_cast<const uint16_t(*)[2]>(pairs.data()), lengths.data());
    };
    constraints(0);
    // The reduced level is added before its constraints are set as level 1. It passes indices and
    // weights but no vertices, as it shares those of the full level.
    if (!(v.m_flags & MDL_CLOTH_FLAG_NO_REDUCED)) {
        const auto reduced =
            MdlClothArray<uint16_t>(record, v.m_reducedIndices, v.m_reducedIndexCount);
        const auto weights = MdlClothArray<float>(record, v.m_weights, size_t(v.m_transitions) * 3);
        const auto weightIndices =
            MdlClothArray<uint16_t>(record, v.m_weightIndices, size_t(v.m_transitions) * 3);
        GrClothAddLod(cloth, v.m_reducedVertexCount, v.m_reducedIndexCount, reduced.data(),
                      weights.data(), weightIndices.data());
        constraints(1);
    }
    // A shape is two dwords and seven floats, 36 bytes in all. The dword at offset 4 is passed
    // ahead of the one at offset 0.
    for (uint32_t i = 0; i < v.m_shapeCount; ++i) {
        const uint8_t* shape = record + v.m_shapes + i * 36;
        float f[7];
        std::memcpy(f, shape + 8, sizeof(f));
        GrClothAddCollider(cloth, MdlRead<uint32_t>(shape + 4), MdlRead<uint32_t>(shape),
                           GrVec3{f[0], f[1], f[2]}, GrVec3{f[3], f[4], f[5]}, f[6]);
    }
    // Weights stored without the flag take room in the record but are not applied.
    if (v.m_softLockCount && (v.m_flags & MDL_CLOTH_FLAG_SOFT_LOCK)) {
        const auto weights = MdlClothArray<float>(record, v.m_softLock, v.m_softLockCount);
        GrClothSetSoftLock(cloth, v.m_softLockCount, weights.data());
    }
    return cloth;
}
