// Chunk geometry: the low- and high-resolution vertices of a chunk, sample
// normals, and the per-box error and peak fields that drive the chunk's
// level of detail.
#pragma once

#include "engine/map/terrain/trnbox.h"

#include <cstdint>

struct CTerrain;

// Graphics vertex format 261: position, normal, one texture pair.
struct TrnLowResVertex
{
    float pos[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(TrnLowResVertex) == 32);

// Graphics vertex format 3845: position, normal, three pairs of tile-blend
// words, then the chunk texture's coordinates.
struct TrnHiResVertex
{
    float pos[3];
    float normal[3];
    uint32_t blend[6];
    float uv[2];
};
static_assert(sizeof(TrnHiResVertex) == 56);

const unsigned TRN_HIRES_VERTICES = 4096;
const unsigned TRN_HIRES_INDICES = 6144;

// Texture coordinate i of 33 across a chunk, inset by half a texel of a
// 1024-texel texture.
float TrnTexCoord(unsigned i);

struct TrnNormal
{
    float x, y, z;
};
// Not normalised: ((r - l) / 96, (u - d) / 96, -2), a missing neighbour
// replaced by the sample itself.
TrnNormal TrnSampleNormal(CTerrain* terrain, unsigned x, unsigned y);

// The 1089 low-resolution vertices of chunk (cx, cy), each at the slot of its
// vertex number.
void TrnBuildLowResVertices(CTerrain* terrain, unsigned cx, unsigned cy,
                            TrnLowResVertex out[TRN_VERTICES]);
// Four vertices per sample cell, cells row by row, with the texturing's
// blend words. Returns the atlas layers the chunk uses (TrnBlendHiChunk).
unsigned TrnBuildHiResVertices(CTerrain* terrain, unsigned cx, unsigned cy,
                           TrnHiResVertex out[TRN_HIRES_VERTICES]);
void TrnMakeHiResIndices(uint16_t out[TRN_HIRES_INDICES]);

// Error of boxes 0..340 of a chunk: 4 sqrt(S) / (s + 1)^2 capped at 255, S
// the squared distances of the box's samples from its two corner planes.
void TrnComputeErrors(CTerrain* terrain, unsigned cx, unsigned cy, uint8_t errors[TRN_SPLIT_BOXES]);
// Peak vertex (highest sample, smallest z) of boxes 0..340, and the largest
// and smallest height values of the chunk.
void TrnComputePeaks(CTerrain* terrain, unsigned cx, unsigned cy, uint16_t peaks[TRN_SPLIT_BOXES],
                     float* largest, float* smallest);
