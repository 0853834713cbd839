// The visibility grid: which 192 x 192-unit blocks of a 25 x 25-chunk window
// around the camera can be seen directly (Normal) or mirrored in the water
// (Reflect). Rays over the terrain's block heights build a horizon from the
// camera's block; each bit map is kept as a pyramid of five levels so that
// a whole area is tested with one word. Process-wide: one map drives it.
#pragma once

#include "engine/map/mapdata.h"

#include <cstdint>

const unsigned MAP_VIS_NORMAL = 0;
const unsigned MAP_VIS_REFLECT = 1;
const unsigned MAP_VIS_TYPES = 2;
const unsigned MAP_VIS_MIP_LEVELS = 5;
// Blocks per side of the window, and words per level-0 row.
const unsigned MAP_CX = 400;
const unsigned MAP_CY = 400;
const unsigned MAP_CX_DWORDS = 13;
const unsigned MAP_CHUNK_SIZE = 32; // cells
const unsigned BLOCKS_PER_CHUNK_X = 16;
const unsigned BLOCKS_PER_CHUNK_Y = 16;
const unsigned CAMERA_CHUNK_X = 12;
const unsigned CAMERA_CHUNK_Y = 12;
const float MAP_VIS_BLOCK_UNITS = 192.0f;
const float MAP_VIS_OBJECT_HEIGHT = 240.0f;
// The water z of a map without water: no block is seen mirrored.
const float MAP_NO_WATER_Z = __builtin_inff();

// A map's VisData chunk: tops lowered where tall scenery stands.
struct MapVisData
{
    float objectHeight;
    unsigned columns, rows; // chunks of the map
    TArray<uint8_t> bytes;  // offset table, then the chunk records
};

// The words of a level of a bit map; `outEnd` receives their end.
const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** outEnd);
// Words per row of a level.
unsigned MapVisLevelRowWords(unsigned level);
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterZ, bool* outChanged,
                  bool* outReflectVisible);
void MapVisReset();
void MapVisSetAllVisible();
// Null for a payload that is not a valid VisData chunk (logged).
MapVisData* MapVisDataImport(const MapParams& params, unsigned bytes, const void* data);
void MapVisDataDestroy(MapVisData* visData);
void MapVisToggleDataHeights();

// The camera block of the last ray cast and the number of casts so far.
void MapVisGetCameraBlock(int* outX, int* outY);
unsigned MapVisGetCastCount();
// The top and bottom of a window block (for the developer views).
void MapVisGetBlockHeights(unsigned x, unsigned y, float* outTop, float* outBottom);

// VisData kind rows.
bool MapVisDataKindLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                        const void* data, const char16_t*, Progress*, CMap* map);
void MapVisDataKindDestroy(unsigned stage, CMap* map);
