// Geometry inside the layer: geometry set objects and their data, dynamic
// geometry and dynasets, and what models, the combiner and the back end use
// of them.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grid.h"

// The immutable block a geoset shows; replaced as a whole by new indices.
class CIGrGeosetData : public CRefObj
{
  public:
    ~CIGrGeosetData() override;

    TArray<uint16_t> m_index{64};
    unsigned m_activeGroupCount = 1;
    unsigned m_activeVertexCount = 0;
    TArray<uint8_t> m_vertex{256};
    TArray<uint32_t> m_groupVertexCount{4};
    unsigned m_groupCount = 1;
    TArray<uint32_t> m_groupTransformCount{4};
    TArray<uint32_t> m_transformIndex{4};
    uint32_t m_fvf = 0;
    unsigned m_vertexCount = 0;
    unsigned m_stride = 0;
    unsigned m_transformsNeeded = 1;
};

class CIGrGeoset : public CIGrIdObj
{
  public:
    CIGrGeoset() : CIGrIdObj(DDI_ID_GEOSET) {}
    ~CIGrGeoset() override;

    CIGrGeosetData* m_data = nullptr; // one reference
};

// The geoset stride: texture sets counted up to the highest texture bit.
unsigned IGrGeosetStride(uint32_t fvf);
// The internal creator; null (logged) for indices or group fields out of
// range. One reference for the caller, no handle.
CIGrGeoset* IGrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, uint32_t flags);
CIGrGeoset* IGrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFormat,
                                   const void* vertices, unsigned indexCount,
                                   const uint16_t* indices, unsigned groupCount,
                                   const uint32_t* groupTransformCount,
                                   unsigned transformIndexCount, const uint32_t* transformIndices,
                                   uint32_t flags);
HGrGeoset IGrGeosetMakeHandle(CIGrGeoset* geoset);
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);

unsigned IGrGeosetGetGroupCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetIndexCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetVertexCount(const CIGrGeoset* geoset);
unsigned IGrGeosetGetTransformsNeeded(const CIGrGeoset* geoset);
void IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** counts,
                                 const uint32_t** indices);
// One bound per active group into consecutive records of `out`.
void IGrGeosetComputeGroupBounds(const CIGrGeoset* geoset, GrBounds* out);
// The cone sweep with one matrix per group.
bool IGrGeosetSweep(const CIGrGeoset* geoset, const GrMatrix* matrices, const GrVec3& origin,
                    const GrVec3& direction, float spread, float* distance);

// Merged models: appends the geoset's vertices (through the world matrix
// when given; texture set 0 through the texture matrix) and its indices
// plus the running vertex offset.
void IGrGeosetAppend(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                     uint16_t* indices, unsigned* vertexOffset, unsigned* indexOffset,
                     const GrMatrix* world, const GrMatrix* texture);
// Sets texture set `texCoord` of the geoset's appended run (ending at
// vertexOffset) to (u, v), respectively (0, 0), unless the geoset has it.
void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                            unsigned vertexOffset, unsigned texCoord, float u, float v);
void IGrGeosetZeroTexCoords(const CIGrGeoset* geoset, void* vertices, uint32_t mergedFvf,
                            unsigned vertexOffset, unsigned texCoord);

// Fills the callback slots of geometry and models (slots 10 to 17, 19, 40).
void IGrDdiFillGeometry(DdiCallbacks* table);

// Back-end callbacks.
void DdiGeosetGetIndices(uint32_t geosetId, unsigned* indexCount, const uint16_t** indices,
                         unsigned* activeVertexCount);
void DdiGeosetGetVertices(uint32_t geosetId, unsigned* vertexCount, const void** vertices,
                          uint32_t* vertexFvf);

// ---------------------------------------------------------------------------
// Dynamic geometry

class CIGrDynamic : public CIGrIdObj
{
  public:
    // One group blending transform `transformIndex`.
    explicit CIGrDynamic(unsigned transformIndex);
    // Grouped: counts (each non-zero) or all 1; indices or all 0.
    CIGrDynamic(unsigned groupCount, const uint32_t* transformCounts, unsigned indexCount,
                const uint32_t* transformIndices);

    virtual uint32_t GetModelTag() const { return 0; }
    virtual uint32_t GetFvf() const = 0;
    // Writes the vertices and indices of one draw; *worldSpace tells whether
    // the vertices are already in world space.
    virtual void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                                unsigned indexCount, uint16_t* indices,
                                const GrMatrix* worldMatrices, const GrMatrix* stateMatrices,
                                uint32_t* worldSpace, uint32_t drawFlags) = 0;
    virtual unsigned GetIndexCount() const { return 0; }
    virtual unsigned GetVertexCount() const = 0;

    GrBounds m_bounds;
    TArray<uint32_t> m_groupTransformCount{4};
    TArray<uint32_t> m_transformIndex{4};
    unsigned m_transformsNeeded = 1;
    unsigned m_groupCount = 1;
};

class CIGrDynaset : public CIGrDynamic
{
  public:
    CIGrDynaset(uint32_t fvf, unsigned transformIndex);

    uint32_t GetFvf() const override { return m_vertexFvf; }
    void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                        unsigned indexCount, uint16_t* indices, const GrMatrix* worldMatrices,
                        const GrMatrix* stateMatrices, uint32_t* worldSpace,
                        uint32_t drawFlags) override;
    unsigned GetIndexCount() const override { return m_index.Count(); }
    unsigned GetVertexCount() const override { return m_vertexCount; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index{128};
    TArray<uint8_t> m_vertex{256};
    unsigned m_vertexCount = 0;
    uint32_t m_vertexFvf;
    unsigned m_stride;
};

// Bounds outside +-1e6 empty them.
void IGrDynamicSetBounds(CIGrDynamic* object, const GrVec3& minimum, const GrVec3& maximum);
// The object's bounds once per group.
void IGrDynamicGetGroupBounds(const CIGrDynamic* object, GrBounds* out);
void IGrDynamicGetGroupTransforms(const CIGrDynamic* object, const uint32_t** counts,
                                  const uint32_t** indices);
CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset);

// Back-end callbacks.
uint32_t DdiDynamicGetFvf(uint32_t id);
unsigned DdiDynamicGetIndexCount(uint32_t id);
unsigned DdiDynamicGetVertexCount(uint32_t id);
void DdiDynamicOutput(unsigned vertexCount, void* vertices, uint32_t vertexFvf, unsigned indexCount,
                      uint16_t* indices, uint32_t id, uint32_t stateId,
                      const GrMatrix* worldMatrices, uint32_t* worldSpace, uint32_t drawFlags);
