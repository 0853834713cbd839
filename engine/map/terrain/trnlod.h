// Chunk level of detail: the distance metric, the choice of a chunk's
// boxes from its distance to the camera and its per-box errors, and the
// triangle trees of the leaf boxes, stitched across box and chunk edges.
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

// Edges of a box: bit 0x10 marks the vertical ones, 0x20 the horizontal
// ones.
const unsigned EDGE_VERTICAL = 0x10;
const unsigned EDGE_HORIZONTAL = 0x20;
const unsigned EDGE_LEFT = 0x11;
const unsigned EDGE_RIGHT = 0x12;
const unsigned EDGE_TOP = 0x24;
const unsigned EDGE_BOTTOM = 0x28;

// The side (0 left, 1 right, 2 top, 3 bottom) of an edge code.
unsigned TrnEdgeSide(unsigned edge);
// The edge code of a side.
unsigned TrnSideEdge(unsigned side);

// A request to a chunk to send its split list for one side to the
// neighbour there.
struct TrnNotice
{
    uint32_t x, y, direction;
};

// The triangle tree of a leaf box inside a box map's triangle map: the
// chunk-wide right-triangle tree scaled to the box. Roots always exist.
bool TrnTriExists(const CBoxMap& map, unsigned leaf, unsigned node);
bool TrnTriIsSplit(const CBoxMap& map, unsigned leaf, unsigned node);
// Nodes of a leaf box's tree below this index can be split.
unsigned TrnTriSplittable(unsigned leaf);

// The triangles of a box map (its chain built) as vertex numbers, three per
// triangle, leaf box by leaf box in chain order; returns the vertex span
// (highest index + 1, 1 when there is none).
unsigned TrnLodEmitIndices(const CBoxMap& map, TArray<uint16_t>* out);
