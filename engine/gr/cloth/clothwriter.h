// Cloth vertex writers: interleave a cloth's positions, normals and texture
// coordinates into output vertices, one writer for each texture-set count
// (1 to 4) and face side (the back side negates the normals).
#pragma once

#include <cstdint>

#include "engine/gr/grtypes.h"

const uint32_t CLOTH_MAX_TEXTURE_SETS = 4;

class CClothVertexWriter
{
  public:
    constexpr CClothVertexWriter(uint32_t sets, uint32_t backSide)
        : m_sets(sets), m_backSide(backSide)
    {
    }
    // Per vertex: position, normal (negated for the back side), then the
    // vertex's 2 x sets texture coordinates, which lie consecutively.
    // Returns the float after the last vertex written.
    virtual float* Write(float* out, const GrVec3* positions, const GrVec3* normals,
                         const float* texCoords, unsigned count) const = 0;
    // Bytes of one output vertex.
    uint32_t Stride() const { return (6 + 2 * m_sets) * uint32_t(sizeof(float)); }

    uint32_t m_sets;
    uint32_t m_backSide;

  protected:
    ~CClothVertexWriter() = default;
};

// The writer of (sets, back side), or null.
const CClothVertexWriter* ClothVertexWriterFind(uint32_t sets, uint32_t backSide);
