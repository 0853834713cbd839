// Chunk level of detail: the distance metric and the choice of a chunk's
// boxes from its distance to the camera and its per-box errors.
#pragma once

#include "engine/map/terrain/trnbox.h"

#include <cstdint>

struct CTerrain;

// Sets the level-of-detail factor g = 1 / max(scale, 0.1) for every terrain
// and asks `terrain` (when given) to re-evaluate its window.
void TrnSetLodScale(CTerrain* terrain, float scale);
// The factor g (distances are multiplied by it when chunks are classified).
float TrnGetLodFactor();

// (d + 1e-13 d^4) / (5000 g), d the distance between c and p.
float TrnLodMetric(const float c[3], const float p[3]);

struct TrnLodChunkInput
{
    float x0c, y0c;        // the chunk's top-left world corner
    float corners[4];      // heights: top-left, top-right, bottom-left, bottom-right
    const uint8_t* errors; // boxes 0..340
};

// Chooses the boxes of a chunk into `current` (reset first), given the box
// map installed before. Returns the edge mask (1 left, 2 right, 4 top,
// 8 bottom) of the chunk edges whose boxes changed; *changed tells whether
// the two maps differ.
unsigned TrnLodSelectBoxes(CBoxMap* current, const CBoxMap& previous, const TrnLodChunkInput& chunk,
                           const float camera[3], bool* changed);

// A chunk's triangulation: the nodes of the chunk-wide right-triangle tree
// that are split. Every triangle of a leaf box exists; a split node's base
// neighbour (across the chunk's edge: the same node of the neighbouring
// chunk) is split too, so no vertex lies inside another triangle's edge,
// inside the chunk or across its edges.
struct TrnTriChunk
{
    const CBoxMap* boxes = nullptr; // its leaf chain built
    uint8_t split[(TRN_TRI_NODES + 7) / 8] = {};
    TrnTriChunk* neighbours[4] = {}; // left, right, up, down
    bool IsSplit(unsigned node) const { return (split[node >> 3] >> (node & 7)) & 1; }
};

// Splits what the chunk's leaf boxes need, and what that forces, here and
// in the neighbours.
void TrnLodTriangulate(TrnTriChunk* chunk);
// The chunk's triangles as vertex numbers (three per triangle), leaf box by
// leaf box in chain order; returns the vertex span (highest index + 1).
unsigned TrnLodEmitIndices(const TrnTriChunk& chunk, TArray<uint16_t>* out);
// Clears the chunk's triangulation and builds it again: its leaf boxes'
// triangles, and the splits its neighbours' edges ask for.
void TrnLodRetriangulate(TrnTriChunk* chunk);
