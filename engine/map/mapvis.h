// The visibility grid: which 192 x 192-unit blocks of a 25 x 25-chunk window
// around the camera can be seen directly (Normal) or mirrored in the water
// (Reflect). Rays over the terrain's block heights build a horizon from the
// camera's block; each bit map is kept as a pyramid of five levels so that
// a whole area is tested with one word. Process-wide: one map drives it.
#pragma once

#include "engine/map/mapdata.h"
#include "engine/services/partition.h" // MAP_VIS_MIP_LEVELS

#include <cstdint>

const unsigned MAP_VIS_NORMAL = 0;
const unsigned MAP_VIS_REFLECT = 1;
const unsigned MAP_VIS_TYPES = 2;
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
// The number of resets so far (each new map and each toggle of the VisData
// heights); the cast count restarts from 0 with each.
unsigned MapVisGetResetCount();
// The top and bottom of a window block (for the developer views).
void MapVisGetBlockHeights(unsigned x, unsigned y, float* outTop, float* outBottom);

// VisData kind rows.
bool MapVisDataKindLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                        const void* data, const char16_t*, Progress*, CMap* map);
void MapVisDataKindDestroy(unsigned stage, CMap* map);

// The window's first cell column (from the map's x0 edge) and row (from its
// y1 edge); negative where the window reaches beyond the map.
void MapVisGetWindowOrigin(int* outCellX, int* outCellY);

// Developer display: an image of the window around the camera block with
// the level-0 and level-4 bits marked, shown as a screen quad, and boxes on
// the block tops near the camera. Build refreshes both from the last
// update; the render calls append their models; Destroy closes them all.
const unsigned DEBUG_CX = 256;
const unsigned DEBUG_CY = 256;
const uint16_t MAP_VIS_DEBUG_BACKGROUND = 0x5555; // no bit near this block
const uint16_t MAP_VIS_DEBUG_LEVEL4 = 0x8410;     // a level-4 Normal bit covers the block
const uint16_t MAP_VIS_DEBUG_REFLECT = 0x001F;    // only the level-0 Reflect bit is set
const uint16_t MAP_VIS_DEBUG_CAMERA = 0xF800;     // the camera block
// Blocks on each side of the camera block that get a box.
const unsigned MAP_VIS_DEBUG_BOX_RADIUS = 16;

void MapVisDebugBuild();
void MapVisDebugRenderImage(TArray<HGrModel>* models);
void MapVisDebugRender3d(TArray<HGrModel>* models);
void MapVisDebugDestroy();
// The RGB 565 pixels of the last built image (DEBUG_CX x DEBUG_CY, row 0 at
// the window's top), and the number of boxes of the last built box set.
const uint16_t* MapVisDebugGetImage();
unsigned MapVisDebugGetBoxCount();
// The image's texture (null before the first build).
HGrTexture MapVisDebugGetTexture();
// The terrain colour the image gives a block whose level-0 Normal bit is set.
uint16_t MapVisDebugTerrainColor(float bottom);
