// What the agent view's files share besides their own headers: the UI
// broadcasts (with an observer that tests and tools read) and the map
// context built at initialisation.
#pragma once

#include "engine/map/terrain/trnmap.h"

#include <cstdint>

// Every UI message of the agent view also goes to this observer: the id,
// the record and its bytes.
typedef void (*AvUiObserver)(uint32_t msgId, const void* data, unsigned bytes);
void AvSetUiObserver(AvUiObserver observer);
void AvBroadcast(uint32_t msgId, const void* data, unsigned bytes);
void AvBroadcastValue(uint32_t msgId, uint32_t value);

// The map context: the map kind (0 outpost, 1 game map, 2 no map).
const uint32_t AV_MAP_OUTPOST = 0;
const uint32_t AV_MAP_GAME = 1;
const uint32_t AV_MAP_NONE = 2;
uint32_t AvMapGetKind();
// The flags word and the type word of the mission's client data row (0
// without one).
uint32_t AvMapGetFlags();
uint32_t AvMapGetType();
// The terrain grids read once at initialisation: the terrain's sample
// rectangle covering the map, iterators over its bits and its heights, and
// its tile array. Null while the map has no terrain.
struct AvMapTerrain
{
    TrnRect vertexRect;
    TrnMapBitRectIter bits;
    TrnMapRectIter heights;
    const uint32_t* tiles;
    unsigned tileCount;
};
const AvMapTerrain* AvMapGetTerrain();
// The ground under a point of a plane (z grows downwards).
float AvMapGround(float x, float y, uint32_t plane);
