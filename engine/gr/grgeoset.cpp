// Geometry sets: creation from content with its checks, replacement of the
// indices, the accessors of models and the combiner, merging, and the back
// end's callbacks.
#include "engine/gr/grgeoint.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"

namespace {

// Copies count indices into out and then, when adopt is set, frees the caller's block. An adopted
// block is freed even when count is 0, so an empty but allocated list does not leak. The callers
// run FindBadIndex first, since nothing is checked here.
void TakeIndices(TArray<uint16_t>* out, unsigned count, const uint16_t* indices, bool adopt)
{
    out->SetCount(count);
    // With count 0 the source pointer may be null, and memcpy must not be given a null pointer.
    if (count)
        std::memcpy(out->Ptr(), indices, size_t(count) * sizeof(uint16_t));
    // An adopted block belongs to the geoset now; its contents live on in
    // the geoset's own storage.
    if (adopt && indices)
        MEM_FREE(const_cast<uint16_t*>(indices));
}

// First index at or beyond `limit`, or count when none.
unsigned FindBadIndex(unsigned count, const uint16_t* indices, unsigned limit)
{
    // The result equals count when all indices are good, so callers test it with bad < indexCount.
    // For {0, 1, 4} and limit 4 the answer is 2. With limit 0 any index is bad, so a geoset
    // without vertices can only have an empty index list.
    for (unsigned i = 0; i < count; ++i)
        if (indices[i] >= limit)
            return i;
    return count;
}

// Makes an independent copy of everything but the indices: m_index stays empty because both
// callers fill it with TakeIndices right after. A field added to CIGrGeosetData must be added here
// too, or duplicates and geosets with new indices lose it.
CIGrGeosetData* CopyData(const CIGrGeosetData* source)
{
    auto* data = new CIGrGeosetData;
    data->m_activeGroupCount = source->m_activeGroupCount;
    data->m_activeVertexCount = source->m_activeVertexCount;
    data->m_vertex.Append(source->m_vertex.Ptr(), source->m_vertex.Count());
    data->m_groupVertexCount.Append(source->m_groupVertexCount.Ptr(),
                                    source->m_groupVertexCount.Count());
    data->m_groupCount = source->m_groupCount;
    data->m_groupTransformCount.Append(source->m_groupTransformCount.Ptr(),
                                       source->m_groupTransformCount.Count());
    data->m_transformIndex.Append(source->m_transformIndex.Ptr(), source->m_transformIndex.Count());
    data->m_fvf = source->m_fvf;
    data->m_vertexCount = source->m_vertexCount;
    data->m_stride = source->m_stride;
    data->m_transformsNeeded = source->m_transformsNeeded;
    // This count is handed to the geoset that stores the pointer; its destructor or
    // GrGeosetSetIndices gives it back.
    data->IncRef();
    return data;
}

// Sets the active group count by walking the groups as consecutive runs of vertices and stopping
// at the first run that starts past the active vertices. With groups of 4, 4 and 4 vertices and 6
// active, the starts are 0, 4 and 8, so two groups stay active. m_activeVertexCount must be set
// before the call.
void ActivateGroups(CIGrGeosetData* data)
{
    unsigned start = 0, groups = 0;
    for (; groups < data->m_groupCount; ++groups) {
        if (start > data->m_activeVertexCount)
            break;
        start += data->m_groupVertexCount[groups];
    }
    data->m_activeGroupCount = groups;
}

} // namespace

CIGrGeosetData::~CIGrGeosetData()
{
    ASSERT_MSG(!GetRefCount(), "!m_refCount");
}

// The geoset owns one count on its data. The pointer is tested because a geoset exists for a
// moment before its data is attached.
CIGrGeoset::~CIGrGeoset()
{
    if (m_data)
        m_data->DecRef();
}

// Texture coordinates are measured apart from the other fields: each set is two floats, or 8
// bytes, so a format with two sets gets 16 bytes on top of its base stride.
unsigned IGrGeosetStride(uint32_t fvf)
{
    return GrFvfGetStride(fvf & ~GR_FVF_TEXCOORD_MASK) + 8 * GR_FVF_TEXCOORD_COUNT(fvf);
}

// Checks the content, copies it into new data and returns a geoset with one count for the caller,
// or null when an index or a group number is out of range. Adopted blocks are used up either way:
// they are freed after copying on success and before returning on failure, so the caller must not
// touch them again.
CIGrGeoset* IGrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFvf, const void* vertices,
                                   unsigned indexCount, const uint16_t* indices,
                                   unsigned groupCount, const uint32_t* groupTransformCount,
                                   unsigned transformIndexCount, const uint32_t* transformIndices,
                                   uint32_t flags)
{
    ASSERT_MSG((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP),
               "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    ASSERT_MSG(vertexFvf & GR_FVF_POSITION, "vertexFvf & GR_FVF_POSITION");
    ASSERT_MSG(!vertexCount || vertices, "vertices");
    ASSERT_MSG(!indexCount || indices, "indices");
    const unsigned stride = IGrGeosetStride(vertexFvf);
    // No groups means one group, so the arrays sized by groupCount below have at least one entry.
    if (groupCount == 0)
        groupCount = 1;

    // Content decides these counts: check them before anything is kept.
    unsigned bad = FindBadIndex(indexCount, indices, vertexCount);
    // Checking before any allocation means that this exit has only the caller's adopted blocks to
    // free.
    if (bad < indexCount) {
        LOG_AT(2, "Geoset: index %u of %u is %u, beyond the %u vertices; geoset not created", bad,
               indexCount, unsigned(indices[bad]), vertexCount);
        if (flags & GR_GEOSET_ADOPT_INDICES)
            MEM_FREE(const_cast<uint16_t*>(indices));
        if (flags & GR_GEOSET_ADOPT_VERTICES)
            MEM_FREE(const_cast<void*>(vertices));
        return nullptr;
    }
    auto* data = new CIGrGeosetData;
    // This count passes to the geoset at the end. If a bad group number turns up first, the DecRef
    // in that branch gives it back.
    data->IncRef();
    data->m_fvf = vertexFvf;
    data->m_stride = stride;
    data->m_vertexCount = vertexCount;
    data->m_groupCount = groupCount;
    data->m_groupVertexCount.SetCount(groupCount);
    std::fill_n(data->m_groupVertexCount.Ptr(), groupCount, 0u);
    if (vertexCount && (vertexFvf & GR_FVF_GROUP)) {
        // The group number is a 32-bit value right after the 12-byte position. It is read with
        // memcpy because the caller's buffer need not be aligned for a uint32_t.
        auto* p = static_cast<const uint8_t*>(vertices) + 12;
        for (unsigned v = 0; v < vertexCount; ++v, p += stride) {
            uint32_t group;
            std::memcpy(&group, p, 4);
            // The number comes from content and is about to index m_groupVertexCount, so it must
            // be tested before the increment below.
            if (group >= groupCount) {
                LOG_AT(2, "Geoset: vertex %u names group %u of %u; geoset not created", v, group,
                       groupCount);
                data->DecRef();
                if (flags & GR_GEOSET_ADOPT_INDICES)
                    MEM_FREE(const_cast<uint16_t*>(indices));
                if (flags & GR_GEOSET_ADOPT_VERTICES)
                    MEM_FREE(const_cast<void*>(vertices));
                return nullptr;
            }
            ++data->m_groupVertexCount[group];
        }
    } else {
        ASSERT_MSG(groupCount == 1, "groupCount == 1");
        // Without a group field no vertex can name another group, so group 0 takes the whole set.
        data->m_groupVertexCount[0] = vertexCount;
    }
    data->m_vertex.SetCount(vertexCount * stride);
    if (vertexCount)
        std::memcpy(data->m_vertex.Ptr(), vertices, size_t(vertexCount) * stride);
    // The group loop and the copy above both read the caller's vertices, so the block can be freed
    // only from here on.
    if ((flags & GR_GEOSET_ADOPT_VERTICES) && vertices)
        MEM_FREE(const_cast<void*>(vertices));
    TakeIndices(&data->m_index, indexCount, indices, flags & GR_GEOSET_ADOPT_INDICES);

    data->m_groupTransformCount.SetCount(groupCount);
    for (unsigned g = 0; g < groupCount; ++g) {
        // Without a table each group uses one transform.
        uint32_t count = groupTransformCount ? groupTransformCount[g] : 1;
        ASSERT_MSG(count, "geo->groupTransformCount[group]");
        data->m_groupTransformCount[g] = count;
    }
    // Keeps at least one transform index per group, so the default of one transform per group has
    // entries to read. Entries beyond the caller's list become 0: three groups and one supplied
    // index 5 give {5, 0, 0}.
    unsigned n = std::max(groupCount, transformIndexCount);
    data->m_transformIndex.SetCount(n);
    data->m_transformsNeeded = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t index = (transformIndices && i < transformIndexCount) ? transformIndices[i] : 0;
        data->m_transformIndex[i] = index;
        // The number needed is the highest index plus one, not the number of entries: {0, 3, 1}
        // needs 4 transforms.
        data->m_transformsNeeded = std::max(data->m_transformsNeeded, unsigned(index + 1));
    }
    data->m_activeVertexCount = vertexCount;
    data->m_activeGroupCount = groupCount;

    auto* geoset = new CIGrGeoset;
    geoset->m_data = data;
    geoset->IncRef();
    return geoset;
}

// The plain form has one group with one transform, index 0, so it needs a single transform. If the
// format has a group field anyway, each vertex must name group 0 or the creation fails.
CIGrGeoset* IGrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, uint32_t flags)
{
    return IGrGeosetCreateGrouped(vertexCount, vertexFormat, vertices, indexCount, indices, 1,
                                  nullptr, 0, nullptr, flags);
}

// Null passes through, so a failed creation reaches the public caller as a null handle.
HGrGeoset IGrGeosetMakeHandle(CIGrGeoset* geoset)
{
    if (!geoset)
        return nullptr;
    HGrGeoset handle = HandleCreate<HGrGeoset>(geoset, "HGrGeoset", HANDLE_KEY_GR_GEOMETRY);
    // Gives up the count from creation, but only once the handle exists; in the other order the
    // last count would go first.
    geoset->DecRef();
    return handle;
}

// IGrIdFromHandle has already checked the type against DDI_ID_GEOSET, which is what makes the
// static_cast valid.
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset)
{
    auto* ptr = static_cast<CIGrGeoset*>(IGrIdFromHandle(reinterpret_cast<HandleRec*>(geoset),
                                                         HANDLE_KEY_GR_GEOMETRY, DDI_ID_GEOSET));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

HGrGeoset GrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return IGrGeosetMakeHandle(
        IGrGeosetCreate(vertexCount, vertexFormat, vertices, indexCount, indices, flags));
}

HGrGeoset GrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                                unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                                const uint32_t* groupTransformCount, unsigned transformIndexCount,
                                const uint32_t* transformIndices, uint32_t flags)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return IGrGeosetMakeHandle(
        IGrGeosetCreateGrouped(vertexCount, vertexFormat, vertices, indexCount, indices, groupCount,
                               groupTransformCount, transformIndexCount, transformIndices, flags));
}

// Makes a second geoset with its own copy of the source's vertices and groups but other indices;
// later changes to either leave the other alone. On failure the result is null, and an adopted
// index block is freed all the same.
HGrGeoset GrGeosetDuplicateWithIndices(HGrGeoset source, unsigned indexCount,
                                       const uint16_t* indices, uint32_t flags)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    CIGrGeoset* sourcePtr = source ? IGrGeosetFromHandle(source) : nullptr;
    ASSERT_MSG(sourcePtr, "sourcePtr");
    const CIGrGeosetData* from = sourcePtr->m_data;
    unsigned bad = FindBadIndex(indexCount, indices, from->m_vertexCount);
    if (bad < indexCount) {
        LOG_AT(2, "Geoset: index %u of %u is %u, beyond the %u vertices; geoset not created", bad,
               indexCount, unsigned(indices[bad]), from->m_vertexCount);
        if (flags & GR_GEOSET_ADOPT_INDICES)
            MEM_FREE(const_cast<uint16_t*>(indices));
        return nullptr;
    }
    CIGrGeosetData* data = CopyData(from);
    TakeIndices(&data->m_index, indexCount, indices, flags & GR_GEOSET_ADOPT_INDICES);
    auto* geoset = new CIGrGeoset;
    geoset->m_data = data;
    geoset->IncRef();
    return IGrGeosetMakeHandle(geoset);
}

// Replaces the indices by building new data and swapping it in, so the handle and the id stay the
// same and the old data is never edited. When it returns false the geoset is unchanged, yet an
// adopted block has still been freed.
bool GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                        unsigned activeVertexCount, uint32_t flags)
{
    CIGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    CIGrGeosetData* old = ptr->m_data;
    unsigned bad = FindBadIndex(indexCount, indices, activeVertexCount);
    // Indices are held to the active count, not the stored one: with 10 vertices stored and 8
    // active, index 9 is refused. The active count itself may not exceed what is stored.
    if (activeVertexCount > old->m_vertexCount || bad < indexCount) {
        LOG_AT(2, "Geoset: new indices reach past %u of %u vertices; indices not changed",
               activeVertexCount, old->m_vertexCount);
        if (flags & GR_GEOSET_ADOPT_INDICES)
            MEM_FREE(const_cast<uint16_t*>(indices));
        return false;
    }
    CIGrGeosetData* data = CopyData(old);
    TakeIndices(&data->m_index, indexCount, indices, flags & GR_GEOSET_ADOPT_INDICES);
    data->m_activeVertexCount = activeVertexCount;
    // Reads the active vertex count set on the line above, so the order matters.
    ActivateGroups(data);
    ptr->m_data = data;
    // The old data is released only after the geoset points to the new, so m_data never refers to
    // data that is gone.
    old->DecRef();
    // Devices that built this id hold the old indices. Telling them to drop it clears their
    // residency bits, though the id itself remains valid.
    IGrIdReleaseEverywhere(DDI_ID_GEOSET, ptr->m_id);
    return true;
}

unsigned IGrGeosetGetGroupCount(const CIGrGeoset* geoset)
{
    return geoset->m_data->m_activeGroupCount;
}

unsigned IGrGeosetGetIndexCount(const CIGrGeoset* geoset)
{
    return geoset->m_data->m_index.Count();
}

// Gives the active count, which GrGeosetSetIndices may have set below the number of stored
// vertices.
unsigned IGrGeosetGetVertexCount(const CIGrGeoset* geoset)
{
    return geoset->m_data->m_activeVertexCount;
}

unsigned IGrGeosetGetTransformsNeeded(const CIGrGeoset* geoset)
{
    return geoset->m_data->m_transformsNeeded;
}

// Both pointers lead into the geoset's own data and carry no count. GrGeosetSetIndices swaps that
// data, so fetch them again after it.
void IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** counts,
                                 const uint32_t** indices)
{
    *counts = geoset->m_data->m_groupTransformCount.Ptr();
    *indices = geoset->m_data->m_transformIndex.Ptr();
}

// Fills one entry of out per active group, so out needs room for IGrGeosetGetGroupCount entries.
// Groups are taken as consecutive runs in the vertex array, in group order.
void IGrGeosetComputeGroupBounds(const CIGrGeoset* geoset, GrBounds* out)
{
    const CIGrGeosetData* data = geoset->m_data;
    unsigned start = 0;
    for (unsigned g = 0; g < data->m_activeGroupCount; ++g) {
        unsigned count = data->m_groupVertexCount[g];
        // Cuts a run that would pass the stored vertices: start 8 with count 4 in a set of 10
        // leaves 2, and a start at or past the end leaves 0.
        if (start + count > data->m_vertexCount)
            count = start < data->m_vertexCount ? data->m_vertexCount - start : 0;
        // The position is the first field of a vertex, so the address of the vertex serves as that
        // of a GrVec3, and the stride steps over the rest.
        const auto* first =
            reinterpret_cast<const GrVec3*>(data->m_vertex.Ptr() + size_t(start) * data->m_stride);
        GrBoundsFromPoints(&out[g], count, first, data->m_stride);
        start += data->m_groupVertexCount[g];
    }
}

// Writes this geoset after those already merged and moves both offsets on, so calls can be chained
// with the same two variables. The caller provides buffers big enough for all of them, and merged
// vertex numbers must fit 16 bits.
void IGrGeosetAppend(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                     uint16_t* indices, unsigned* vertexOffset, unsigned* indexOffset,
                     const GrMatrix* world, const GrMatrix* texture)
{
    const CIGrGeosetData* data = geoset->m_data;
    ConvertFvf(vertices, *vertexOffset, mergedFvf, data->m_vertex.Ptr(), data->m_fvf,
               data->m_vertexCount, world, world != nullptr);
    // Works in place on the merged vertices, so it has to follow ConvertFvf.
    if (texture && GR_FVF_TEXCOORD_COUNT(mergedFvf))
        GrFvfTransformTexCoords(vertices, *vertexOffset, mergedFvf, 0, data->m_vertexCount,
                                *texture);
    // Indices are rebased to where the vertices landed: index 3 appended at vertex offset 100
    // becomes 103.
    for (unsigned i = 0; i < data->m_index.Count(); ++i)
        indices[*indexOffset + i] = uint16_t(data->m_index[i] + *vertexOffset);
    *vertexOffset += data->m_vertexCount;
    *indexOffset += data->m_index.Count();
}

namespace {

// Gives one constant pair to a set of coordinates that the geoset lacks. Call it after
// IGrGeosetAppend with the offset as that call left it, because the vertices are found by stepping
// back from there.
void SetTexCoords(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                  unsigned vertexOffset, unsigned texCoord, float u, float v)
{
    const CIGrGeosetData* data = geoset->m_data;
    // A set the geoset brought itself is kept: with one set of its own, set 0 is left alone and
    // set 1 is filled.
    if (texCoord < GR_FVF_TEXCOORD_COUNT(data->m_fvf))
        return;
    ASSERT_MSG(texCoord < GR_FVF_TEXCOORD_COUNT(mergedFvf), "texCoord < texCount");
    const unsigned stride = GrFvfGetStride(mergedFvf);
    // Texture coordinates follow all other fields, so set 1 starts 8 bytes past the stride of the
    // format without them.
    const unsigned offset = GrFvfGetStride(mergedFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * texCoord;
    const float uv[2] = {u, v};
    // After 50 vertices were appended at 100 the offset is 150, and 150 - 50 leads back to the
    // first of them.
    auto* p = static_cast<uint8_t*>(vertices) +
              size_t(vertexOffset - data->m_vertexCount) * stride + offset;
    for (unsigned i = 0; i < data->m_vertexCount; ++i, p += stride)
        std::memcpy(p, uv, sizeof(uv));
}

} // namespace

void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                            unsigned vertexOffset, unsigned texCoord, float u, float v)
{
    SetTexCoords(geoset, vertices, mergedFvf, vertexOffset, texCoord, u, v);
}

void IGrGeosetZeroTexCoords(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                            unsigned vertexOffset, unsigned texCoord)
{
    SetTexCoords(geoset, vertices, mergedFvf, vertexOffset, texCoord, 0.0f, 0.0f);
}

// Returns pointers into the geoset's storage, not copies, so they hold only until the indices are
// replaced or the geoset goes. IGrIdLookup stops on an id that is not live.
void DdiGeosetGetIndices(uint32_t geosetId, unsigned* indexCount, const uint16_t** indices,
                         unsigned* activeVertexCount)
{
    auto* geoset = static_cast<CIGrGeoset*>(IGrIdLookup(DDI_ID_GEOSET, geosetId));
    *indexCount = geoset->m_data->m_index.Count();
    *indices = geoset->m_data->m_index.Ptr();
    *activeVertexCount = geoset->m_data->m_activeVertexCount;
}

// The count here covers all stored vertices; the active part comes from DdiGeosetGetIndices.
void DdiGeosetGetVertices(uint32_t geosetId, unsigned* vertexCount, const void** vertices,
                          uint32_t* vertexFvf)
{
    auto* geoset = static_cast<CIGrGeoset*>(IGrIdLookup(DDI_ID_GEOSET, geosetId));
    *vertexCount = geoset->m_data->m_vertexCount;
    *vertices = geoset->m_data->m_vertex.Ptr();
    *vertexFvf = geoset->m_data->m_fvf;
}
