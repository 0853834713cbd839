// Model vertex formats: the model file's 16-bit vertex format word and its
// graphics form, the interleaving of stored vertex streams, texture
// coordinate comparison, blend groups and triangle areas; plus the default impostor
// distance of a skeleton that names none.
#pragma once

#include <cstdint>

// Model vertex format bits.
const uint32_t MDL_FVF_POSITION = 0x0001;
const uint32_t MDL_FVF_GROUP = 0x0002;
const uint32_t MDL_FVF_NORMAL = 0x0004;
const uint32_t MDL_FVF_TEXCOORD_SHIFT = 4; // bits 4-11: mask of texture sets
const uint32_t MDL_FVF_FRAME1 = 0x1000;
const uint32_t MDL_FVF_FRAME2 = 0x2000;

// The graphics format of a model file's vertex format word (its low 16 bits).
uint32_t MdlConvertFileFvf(uint32_t fileFvf);

// The model format of a stored vertex description, and the vertex size of
// its graphics form.
void MdlFvfFromDesc(bool normal, bool frame1, bool frame2, bool groups, unsigned texSets,
                    unsigned groupCount, uint32_t* modelFvf, unsigned* vertexSize);

// Interleaves vertex streams into `dest` (vertex i at dest + i x stride).
// Null streams are skipped; `texCoords` holds one stream per texture set of
// the format. The group index of a vertex is the group whose run of
// `groupSizes` holds it.
void MdlFvfInterleave(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                      const float* positions, const float* normals, const float* frame1,
                      const float* frame2, const float* const* texCoords, unsigned groupCount,
                      const unsigned* groupSizes);

// Whether every texture coordinate pair of two vertices differs by at most
// 1/256 in u and in v.
bool MdlFvfTexCoordsEqual(uint32_t grFvf, unsigned stride, const void* vertexA,
                          const void* vertexB);

// Whether a vertex's blend groups fit their transform list: each group
// blends one to four transforms, and the groups use the list up exactly.
// `counts` holds a count a group, each `countBytes` (1 or 4) wide.
bool MdlFvfGroupsFit(const uint8_t* counts, uint32_t groups, unsigned countBytes,
                     uint64_t transforms);

// Half the length of (b - a) x (c - a).
float MdlTriangleArea(const float a[3], const float b[3], const float c[3]);

// The impostor distance of a skeleton that gives none: from the radius and
// height of its first bounding cylinder (36 and 72 without one), clamped to
// 3000..16000.
float MdlGetDefaultImpostorDistance(unsigned cylinderCount, const float* firstCylinderValues);
