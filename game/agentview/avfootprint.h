// Footprints and visited spots of the agents. Footprints are small quads laid
// onto the terrain's triangles, kept per 3,072-unit map chunk in a vertex
// ring; the visited-spot grid records where the player's character walked.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

const float FOOTPRINT_CHUNK_SIZE = 3072.0f;
const unsigned FOOTPRINT_CHUNK_VERTICES = 512;
const unsigned FOOTPRINT_CHUNKS_MAX = 256;
const float VISITED_CELL_SIZE = 1152.0f;

void AvFootprintInit();
void AvFootprintShutdown();
// Appends the models of the chunk under the camera's eye and its eight
// neighbours, each a new reference the caller closes.
void AvFootprintCollect(TArray<HGrModel>* models);
// A footprint of a foot (kind 0..3: left, right, other left, other right) at
// the foot's point, the agent standing at agentPoint on a plane.
void AvFootprintAdd(const float agentPoint[3], uint32_t plane, const float foot[3],
                    const float facing[2], float scale, uint32_t kind);
void AvVisitedMark(float x, float y);
// The visited-spot grid, row by row; null before a map.
const uint16_t* AvFootprintGetVisitedGrid(unsigned* width, unsigned* height);

// One chunk as the tools and tests see it.
struct AvFootprintChunkInfo
{
    int32_t x, y;            // chunk coordinates (world / 3,072)
    unsigned vertices;       // vertices in use
    unsigned indices;        // indices in use
    unsigned footprints;     // footprints held
};
unsigned AvFootprintChunkCount();
// Chunks from least to most recently used.
bool AvFootprintGetChunk(unsigned index, AvFootprintChunkInfo* info);
// The vertex and index data of a chunk (x, y, z, u, v per vertex).
bool AvFootprintGetChunkData(int32_t x, int32_t y, const float** vertices, unsigned* vertexCount,
                             const uint16_t** indices, unsigned* indexCount);
