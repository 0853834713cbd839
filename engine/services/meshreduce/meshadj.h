// Mesh adjacency: which vertices of a triangle mesh share a position, and
// for every edge of every triangle the neighbour across it, once by vertex
// index and once by shared position. Mesh reduction reads all three.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct MeshAdjacency
{
    // Three entries per triangle: the triangle holding the reverse of edge
    // k ((i0,i1), (i1,i2), (i2,i0)), or -1.
    TArray<int32_t> m_byIndex;
    TArray<int32_t> m_byPosition;
    // Blocks {n, n vertex indices}, one per position held by two or more
    // vertices, in the order the positions were first met.
    TArray<uint16_t> m_shared;
};

// Fills `result` (its lists are replaced). Vertices start with three float
// positions; positions within `tolerance` are one. Returns 1 when a directed
// edge of positions occurs in more than one triangle, else 0.
unsigned MeshBuildAdjacency(unsigned vertexSize, unsigned vertexCount, const void* vertices,
                            unsigned indexCount, const uint16_t* indices, float tolerance,
                            MeshAdjacency* result);
