// The cloth object inside the layer.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grgeoint.h"

// Holds the state of one cloth, shared by its simulation and its output. Each of the two levels
// has its own positions, constraints and indices, and m_lodLevel picks the ones in use.
// IGrClothStep advances that level by fixed steps of CLOTH_STEP, and OutputVertices blends its
// previous and current points by the time left in m_accumulator.
const float CLOTH_STEP = 1.0f / 30.0f;

struct ClothConstraint
{
    uint32_t first;
    uint32_t second;
    // Already carries the cloth's current scale: a length of 2 at scale 1.5 is stored as 3.
    float rest;
};

struct ClothCollider
{
    uint32_t type;
    uint32_t transform;
    GrVec3 point;
    GrVec3 vector;
    float radius;
};

// Rebuilds a full-level vertex that the reduced level lacks.
struct ClothLodRecord
{
    float weight[3];
    uint16_t vertex[3];
};

struct ClothPositionSet
{
    unsigned Count() const { return current.Count(); }

    TArray<GrVec3> current;
    TArray<GrVec3> previous;
    TArray<ClothConstraint> constraints;
    // Rest points of the locked vertices, which come first in a level; each step transforms them
    // into lockedWorld.
    TArray<GrVec3> lockedRest;
    TArray<GrVec3> lockedWorld;
};

class CIGrCloth : public CIGrDynamic
{
  public:
    CIGrCloth(unsigned groupCount, const uint32_t* transformCounts, unsigned indexCount,
              const uint32_t* transformIndices)
        : CIGrDynamic(groupCount, transformCounts, indexCount, transformIndices)
    {
    }

    uint32_t GetModelTag() const override { return m_modelTag; }
    uint32_t GetFvf() const override { return m_fvf; }
    void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                        unsigned indexCount, uint16_t* indices, const GrMatrix* worldMatrices,
                        const GrMatrix* stateMatrices, uint32_t* worldSpace,
                        uint32_t drawFlags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    ClothPositionSet m_cps[2];
    uint32_t m_modelTag = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    TArray<uint16_t> m_ib[2] = {TArray<uint16_t>(128), TArray<uint16_t>(128)};
    GrMatrix m_newer = {};
    GrMatrix m_older = {};
    float m_scale = 1.0f;
    unsigned m_lodLevel = 0;
    // Time left until the next step, counting down from at most CLOTH_STEP to 0.
    float m_accumulator = 0.0f;
    TArray<GrVec3> m_normals;
    TArray<GrVec3> m_normalsPrev;
    unsigned m_numLockedVerts = 0;
    unsigned m_numLodLevels = 1;
    TArray<ClothCollider> m_colliders;
    unsigned m_stride = 0;
    TArray<float> m_texCoords;
    unsigned m_texSets = 0;
    TArray<ClothLodRecord> m_lodRecords;
    // Vertices of one side; a double-sided cloth outputs twice as many.
    unsigned m_vertexCount[2] = {0, 0};
    TArray<uint32_t> m_vertGroups;
    TArray<GrVec3> m_restPositions;
    // One weight for each unlocked vertex of the full level, so vertex i reads entry i -
    // m_numLockedVerts.
    TArray<float> m_softLock;
};

CIGrCloth* IGrClothFromHandle(HGrCloth cloth);
// The step of one update with the driving model's world matrices given
// directly (count of them, as the model's submodel has).
void IGrClothStep(CIGrCloth* cloth, float elapsed, unsigned iterations, const GrMatrix* matrices,
                  unsigned matrixCount, uint32_t modelTag, const GrVec3& acceleration,
                  float weight);
