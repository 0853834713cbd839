// Mesh reduction by edge collapse: the cheapest edge by a quadric error
// measure is collapsed (one of its vertices disappears into the other) until
// the next cost reaches a threshold or a number of collapses is done. Input
// vertices are kept, so the result is a new index list over the same vertex
// buffer. Borders and seams are held by weighted constraint planes, vertices
// at one position move together, texture coordinates (set 0) add to the cost,
// and collapses that flip or flatten a triangle or squash its texture area
// cost four times as much. Build the mesh's adjacency first.
#pragma once

#include "engine/services/meshreduce/meshadj.h"

#include <cstdint>

// Appends the reduced mesh's indices to `out`: collapses while the cheapest
// edge costs less than `threshold`.
void MeshReduce(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                const uint16_t* indices, unsigned lockCount, const uint16_t* locked,
                const MeshAdjacency& adjacency, float threshold, float borderWeight,
                float seamWeight, TArray<uint16_t>* out);

// As MeshReduce, performing at most (triangles - targetTriangles) / 2
// collapses.
void MeshReduceToCount(uint32_t fvf, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency,
                       unsigned targetTriangles, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out);
