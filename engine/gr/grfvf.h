// Vertex formats: the format word that describes every vertex buffer of the
// layer, its byte layout, and the conversion of vertices between formats
// (optionally through per-group matrices: rigid skinning in software).
#pragma once

#include <cstdint>

#include "engine/gr/grtypes.h"

struct GrMatrix;

// Components, stored in ascending bit order, packed back to back.
const uint32_t GR_FVF_POSITION = 0x0001;      // x, y, z
const uint32_t GR_FVF_GROUP = 0x0002;         // 32-bit group index; matrices use its low byte
const uint32_t GR_FVF_NORMAL = 0x0004;        // 3 floats
const uint32_t GR_FVF_DIFFUSE = 0x0008;       // 32-bit colour
const uint32_t GR_FVF_TANGENT = 0x0010;       // 3 floats
const uint32_t GR_FVF_BITANGENT = 0x0020;     // 3 floats
const uint32_t GR_FVF_TANGENT_FRAME = 0x0040; // normal, tangent, bitangent packed as 3 colours
const uint32_t GR_FVF_TEXCOORD0 = 0x0100;     // texture set i is GR_FVF_TEXCOORD0 << i
const uint32_t GR_FVF_TEXCOORD_MASK = 0xFF00;

// The mask of the first n texture sets.
constexpr uint32_t GR_FVF_TEXCOORDS(unsigned n)
{
    return ((1u << n) - 1) << 8;
}

// The index of the highest texture bit plus one (0 without texture sets).
constexpr unsigned GR_FVF_TEXCOORD_COUNT(uint32_t fvf)
{
    uint32_t bits = (fvf >> 8) & 0xFF;
    unsigned n = 0;
    while (bits) {
        ++n;
        bits >>= 1;
    }
    return n;
}

unsigned GrFvfGetStride(uint32_t fvf);
// Position with `texCount` texture sets, a normal when asked and the group
// field when there is more than one group.
uint32_t GrFvfMakeFormat(bool normal, unsigned texCount, unsigned groupCount, unsigned* stride);

// Writes `count` vertices of destFvf at vertex `firstDest` of destBase from
// `source` in sourceFvf. With transform (or whenever the source has groups
// and the destination has none) positions and vectors go through the
// matrix of each vertex's group (matrix 0 without a group field).
void ConvertFvf(void* destBase, unsigned firstDest, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, unsigned count, const GrMatrix* matrices, bool transform);

// A 2D transform of texture set `texCoord` of `count` vertices.
void GrFvfTransformTexCoords(void* vertices, unsigned firstVertex, uint32_t fvf, unsigned texCoord,
                             unsigned count, const GrMatrix& matrix);
// A unit vector as a colour: bytes x, y, z in red, green, blue; alpha 0.
uint32_t GrFvfPackUnitVector(float x, float y, float z);
GrVec3 GrFvfRotateVector(const GrMatrix& matrix, const GrVec3& vector);
// One float per vertex: the plane (4 floats) of the vertex's group, or the
// first plane without groups, applied to its position.
void GrFvfComputePlaneDistances(float* out, const void* vertices, uint32_t fvf, unsigned count,
                                const float* planes);

// Back-end callback: ConvertFvf from vertex 0 without forced transform.
void DdiFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                   unsigned count, const GrMatrix* matrices);

// Receives the notice of a conversion without a fast converter (tests).
typedef void (*GrFvfTraceProc)(uint32_t sourceFvf, uint32_t destFvf, bool transform);
void IGrFvfSetTraceProc(GrFvfTraceProc proc);
// Whether a fast converter exists for the triple.
bool IGrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform);
