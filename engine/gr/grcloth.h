// Cloth: a mesh of point masses hung on a skinned model (capes, banners,
// skirts, hair). Locked vertices follow the model's transforms; the others
// move under a fixed 1/30 s Verlet step with distance constraints and
// colliders, and drawing interpolates between the last two steps. A model
// takes a cloth where it takes geometry (IGrGeometryHandle).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtypes.h"

HANDLE_DECLARE(HGrCloth);

// Creation flags.
const uint32_t GR_CLOTH_DOUBLE_SIDED = 0x1; // a back side with reversed normals
const uint32_t GR_CLOTH_NORMALIZE = 0x2;    // unit normals
const uint32_t GR_CLOTH_SOFT_LOCK = 0x4;    // unlocked vertices pulled towards the skin

// Collider types: a half-infinite cylinder from the point along the vector,
// a plane through the point with the vector as normal, a sphere round the point.
const uint32_t GR_CLOTH_COLLIDER_CYLINDER = 0;
const uint32_t GR_CLOTH_COLLIDER_PLANE = 1;
const uint32_t GR_CLOTH_COLLIDER_SPHERE = 2;

// Vertices are interleaved: a position (3 floats) then texSets pairs of
// texture coordinates. The first lockedCount vertices are locked to the
// transforms vertexTransforms names (one per locked vertex, or one per
// vertex with GR_CLOTH_SOFT_LOCK; zeros when null). Groups as for grouped
// geosets. None (logged) when the vertices or indices do not add up.
HGrCloth GrClothCreate(unsigned texSets, unsigned vertexCount, const float* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned lockedCount,
                       const uint32_t* vertexTransforms, unsigned groupCount,
                       const uint32_t* groupTransformCounts, unsigned transformIndexCount,
                       const uint32_t* transformIndices, uint32_t flags);
// Replaces the constraints of a level: pairs of vertex indices with their
// rest lengths. Pairs outside the level or without a positive length are
// dropped (logged).
void GrClothSetConstraints(HGrCloth cloth, unsigned level, unsigned count,
                           const uint16_t (*pairs)[2], const float* restLengths);
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const GrVec3& point,
                        const GrVec3& vector, float radius);
// The reduced level: its vertices are the first vertexCount of the full
// level; each full-level vertex beyond them is rebuilt from three reduced
// vertices (three weights and three indices per record).
void GrClothAddLod(HGrCloth cloth, unsigned vertexCount, unsigned indexCount,
                   const uint16_t* indices, const float* weights, const uint16_t* vertexIndices);
// One weight per unlocked vertex of the full level: 0 simulated, 1 skinned.
void GrClothSetSoftLock(HGrCloth cloth, unsigned count, const float* weights);
void GrClothSetLod(HGrCloth cloth, unsigned level);
// Runs at most one step of 1/30 s, driven by the model's current transforms
// of the submodel; gravity and wind come in the acceleration.
void GrClothUpdate(HGrCloth cloth, float elapsed, unsigned iterations, HGrModel model,
                   unsigned submodel, const GrVec3& acceleration, float weight);
// Switches every cloth on or off; switched off, cloths neither move nor draw.
void GrClothEnable(bool on);

inline HGrGeoset IGrGeometryHandle(HGrCloth cloth)
{
    return reinterpret_cast<HGrGeoset>(cloth);
}
