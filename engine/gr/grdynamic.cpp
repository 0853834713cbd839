// Dynamic geometry: the shared object of every kind whose vertices are made
// again for each draw, its back-end callbacks, and dynasets (vertex and index
// arrays the caller fills through locks).
#include <algorithm>
#include <cstring>

#include "base/rtl/rtlprop.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grxform.h"

// The simple form: one group that uses a single transform. The count needed is the highest index
// plus one, so transformIndex 4 needs 5 transforms.
CIGrDynamic::CIGrDynamic(unsigned transformIndex) : CIGrIdObj(DDI_ID_DYNAMIC)
{
    GrBoundsClear(&m_bounds);
    m_groupTransformCount.Push(1);
    m_transformIndex.Push(transformIndex);
    m_transformsNeeded = transformIndex + 1;
}

CIGrDynamic::CIGrDynamic(unsigned groupCount, const uint32_t* transformCounts, unsigned indexCount,
                         const uint32_t* transformIndices)
    : CIGrIdObj(DDI_ID_DYNAMIC)
{
    GrBoundsClear(&m_bounds);
    // There is always at least one group, even for a groupCount of 0.
    m_groupCount = std::max(groupCount, 1u);
    m_groupTransformCount.SetCount(m_groupCount);
    for (unsigned g = 0; g < m_groupCount; ++g) {
        // A group without a given count has one transform. The test against groupCount matters
        // when 0 was raised to 1 above, as the caller's array then has no element to read.
        uint32_t count = transformCounts && g < groupCount ? transformCounts[g] : 1;
        ASSERT_MSG(count, "m_groupTransformCount[group]");
        m_groupTransformCount[g] = count;
    }
    // The index list gets at least one entry per group, and entries the caller did not give refer
    // to transform 0. Three groups with the indices 4 and 2 store 4, 2, 0 and need 5 transforms.
    unsigned n = std::max(m_groupCount, indexCount);
    m_transformIndex.SetCount(n);
    m_transformsNeeded = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t index = transformIndices && i < indexCount ? transformIndices[i] : 0;
        m_transformIndex[i] = index;
        m_transformsNeeded = std::max(m_transformsNeeded, unsigned(index + 1));
    }
}

// Takes a box as the object's bounds. If a corner lies beyond one million units on any axis, the
// bounds are cleared instead; exactly one million is still accepted.
void IGrDynamicSetBounds(CIGrDynamic* object, const GrVec3& minimum, const GrVec3& maximum)
{
    const float LIMIT = 1e6f;
    if (minimum.x < -LIMIT || minimum.y < -LIMIT || minimum.z < -LIMIT || maximum.x > LIMIT ||
        maximum.y > LIMIT || maximum.z > LIMIT) {
        GrBoundsClear(&object->m_bounds);
        return;
    }
    GrBoundsFromBox(&object->m_bounds, minimum, maximum);
}

// Dynamic geometry keeps one bound for the whole object, so each group gets the same copy. The
// output needs room for m_groupCount entries.
void IGrDynamicGetGroupBounds(const CIGrDynamic* object, GrBounds* out)
{
    for (unsigned g = 0; g < object->m_groupCount; ++g)
        out[g] = object->m_bounds;
}

// Hands out pointers into the object's own arrays, not copies, so they are good only while the
// object lives.
void IGrDynamicGetGroupTransforms(const CIGrDynamic* object, const uint32_t** counts,
                                  const uint32_t** indices)
{
    *counts = object->m_groupTransformCount.Ptr();
    *indices = object->m_transformIndex.Ptr();
}

namespace {

// The cast holds because both CIGrDynamic constructors register under DDI_ID_DYNAMIC.
CIGrDynamic* LookupDynamic(uint32_t id)
{
    return static_cast<CIGrDynamic*>(IGrIdLookup(DDI_ID_DYNAMIC, id));
}

} // namespace

uint32_t DdiDynamicGetFvf(uint32_t id)
{
    return LookupDynamic(id)->GetFvf();
}

unsigned DdiDynamicGetIndexCount(uint32_t id)
{
    return LookupDynamic(id)->GetIndexCount();
}

unsigned DdiDynamicGetVertexCount(uint32_t id)
{
    return LookupDynamic(id)->GetVertexCount();
}

// The back end asks for vertex data here at draw time. The ids are resolved to objects, and the
// object's own OutputVertices fills the buffers. For a dynaset the format and both counts must be
// those the DdiDynamicGet callbacks report.
void DdiDynamicOutput(unsigned vertexCount, void* vertices, uint32_t vertexFvf, unsigned indexCount,
                      uint16_t* indices, uint32_t id, uint32_t stateId,
                      const GrMatrix* worldMatrices, uint32_t* worldSpace, uint32_t drawFlags)
{
    CIGrDynamic* object = LookupDynamic(id);
    auto* state = static_cast<CGrTransformState*>(IGrIdLookup(DDI_ID_TRANSFORM_STATE, stateId));
    object->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices, worldMatrices,
                           GrTransformStateGetMatrices(state), worldSpace, drawFlags);
}

// ---------------------------------------------------------------------------
// Dynasets

CIGrDynaset::CIGrDynaset(uint32_t fvf, unsigned transformIndex)
    : CIGrDynamic(transformIndex), m_vertexFvf(fvf), m_stride(GrFvfGetStride(fvf))
{
}

void CIGrDynaset::OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                                 unsigned indexCount, uint16_t* indices, const GrMatrix*,
                                 const GrMatrix*, uint32_t* worldSpace, uint32_t)
{
    // The stored bytes are copied without conversion or transformation, so format and counts must
    // match exactly; a mismatch would overrun the buffers or garble the vertices. The matrices are
    // ignored.
    ASSERT_MSG(vertexFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
    ASSERT_MSG(indexCount == m_index.Count(), "indexCount == m_index.Count()");
    ASSERT_MSG(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
    if (vertexCount)
        std::memcpy(vertices, m_vertex.Ptr(), size_t(vertexCount) * m_stride);
    if (indexCount)
        std::memcpy(indices, m_index.Ptr(), size_t(indexCount) * sizeof(uint16_t));
    *worldSpace = 0;
}

// Resolves a handle by access key and object type. A handle that yields nothing is a program
// error, so callers use the result unchecked.
CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset)
{
    auto* ptr = static_cast<CIGrDynaset*>(IGrIdFromHandle(reinterpret_cast<HandleRec*>(dynaset),
                                                          HANDLE_KEY_GR_GEOMETRY, DDI_ID_DYNAMIC));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

HGrDynaset GrDynasetCreate(uint32_t vertexFormat, unsigned transformIndex)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* dynaset = new CIGrDynaset(vertexFormat, transformIndex);
    return HandleCreate<HGrDynaset>(dynaset, "HGrDynaset", HANDLE_KEY_GR_GEOMETRY);
}

// Opens the vertex array for writing and returns its start. The new count holds from this moment,
// before anything is written. The pointer must not be used after the unlock, as the next lock may
// move the storage.
void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned count)
{
    CIGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_MSG(!ptr->m_verticesLocked, "!m_verticesLocked");
    ptr->m_verticesLocked = 1;
    ptr->m_vertexCount = count;
    unsigned bytes = count * ptr->m_stride;
    // The capacity never shrinks, so refilling each frame settles without new allocations. With a
    // stride of 32, 100 vertices take 3200 bytes; a later lock of 10 keeps that room and sets the
    // size to 320.
    ptr->m_vertex.Resize(std::max(bytes, ptr->m_vertex.Capacity()), bytes);
    return ptr->m_vertex.Ptr();
}

// The caller states the box that encloses what it wrote; the vertices are not examined, so a wrong
// box gives wrong bounds.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& minimum, const GrVec3& maximum)
{
    CIGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_MSG(ptr->m_verticesLocked, "m_verticesLocked");
    ptr->m_verticesLocked = 0;
    IGrDynamicSetBounds(ptr, minimum, maximum);
}

// Works like the vertex lock but with a flag of its own, so both arrays can be open together. The
// count is in indices, not bytes.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned count)
{
    CIGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_MSG(!ptr->m_indicesLocked, "!m_indicesLocked");
    ptr->m_indicesLocked = 1;
    ptr->m_index.Resize(std::max(count, ptr->m_index.Capacity()), count);
    return ptr->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset)
{
    CIGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_MSG(ptr->m_indicesLocked, "m_indicesLocked");
    ptr->m_indicesLocked = 0;
}

// Copies a whole index list in one call, without a lock. A count of 0 empties the list, and
// indices may then be null.
void GrDynasetSetIndices(HGrDynaset dynaset, unsigned count, const uint16_t* indices)
{
    CIGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    if (!count) {
        ptr->m_index.Clear();
        return;
    }
    ASSERT_MSG(indices, "indices");
    ptr->m_index.SetCount(count);
    std::memcpy(ptr->m_index.Ptr(), indices, size_t(count) * sizeof(uint16_t));
}
