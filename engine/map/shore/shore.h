// Shores: the animated surf along coastlines. Textured strips follow chains
// of points drawn by the map's author; two copies of a wave texture run up
// the beach half a cycle apart, fading in and out. Strips are built per
// 3,072-unit cell, only in a window of at most 10 x 10 cells around the
// camera.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtypes.h"

#include <cstdint>
#include <string>
#include <vector>

const uint32_t SHORE_SIGNATURE = 0x53484f52;
const uint32_t SHORE_VERSION = 3;
const uint32_t SHORE_CHAIN_LOOP = 0x1;
const float SHORE_CELL_UNITS = 3072.0f;
const unsigned SHORE_GRID_DIMS = 11;
// Cells kept on each side of the camera's cell.
const int SHORE_WINDOW_REACH = 5;
// The vertex format of a strip: position, colour, one texture set.
const uint32_t SHORE_VERTEX_FORMAT = 0x109;

struct ShoreChain
{
    float frequency = 0;
    float bounds[4] = {}; // min x, min y, max x, max y
    float height = 0;
    bool loop = false;
    float alpha = 0;
    std::u16string texture;
    unsigned texWidth = 0, texHeight = 0; // 0 until first needed
    std::vector<CVec2> points;
};

struct ShoreVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24);

struct ShoreCell
{
    // Per strip, in chain order: its chain's waves per second.
    std::vector<float> frequencies;
    HGrModel modelA = nullptr;
    HGrModel modelB = nullptr; // A's duplicate, sharing its geosets and materials
};

struct ShoreMap
{
    float camera[3] = {};
    float rect[4] = {};
    int cellsX = 0, cellsY = 0;
    int window[4] = {}; // x0, y0, x1, y1 in cells, upper bounds exclusive
    ShoreCell cells[SHORE_GRID_DIMS * SHORE_GRID_DIMS];
    std::vector<const ShoreChain*> scratch;
    TArray<HGrModel> visible;
    double time = 0;
    float lightDirection[3] = {0, 0, 1};
    uint8_t color[3] = {255, 255, 255};
    // Bit 0: the two-stage material is still to be tried; bit 1: it works.
    unsigned materialState = 1;
    unsigned builds = 0; // cells built so far
};

struct CShore
{
    std::vector<ShoreChain> chains;
    ShoreMap map;
};

CShore* ShoreCreate(const float mapRect[4]);
// A shore from a chunk payload and the chunk's name list; null (logged) for
// a bad payload.
CShore* ShoreImport(const float mapRect[4], unsigned dataBytes, const void* data,
                    const char16_t* names);
void ShoreDestroy(CShore* shore);
// Colours are blue, green, red.
void ShoreSetLight(CShore* shore, const float lightDirection[3], const uint8_t lightColor[3],
                   float lightIntensity, const uint8_t ambientColor[3], float ambientIntensity);
// Moves the cell window with the eye and animates the strips. The strips
// lie at z = 0 unless the water (z of its surface) rises above that.
void ShoreUpdate(CShore* shore, float elapsed, float waterLevel, const float eye[3]);
// Appends the models of the cells the vis grid sees.
void ShoreRender(CShore* shore, TArray<HGrModel>* models);

// The wave of a strip at phase c (0..1): its alpha (0..0.9) and its
// texture's v offset.
void ShoreWave(float phase, float* alpha, float* v);

// The cell grid.
void ShoreMapInit(ShoreMap* map, const float mapRect[4]);
void ShoreMapRelease(ShoreMap* map);
void ShoreMapSetCamera(CShore* shore, const float eye[3]);
void ShoreMapGetVisible(ShoreMap* map, TArray<HGrModel>* models);
// The cell record of cell (row, column) of the window, or null outside it.
ShoreCell* ShoreMapGetCell(ShoreMap* map, int row, int column);

// The strip of a chain's segments that start in the cell, or null.
HGrGeoset ShoreBuildStrip(const float cellRect[4], unsigned pointCount, const CVec2* points,
                          float height, bool loop, const unsigned textureSize[2], float alpha);
// The same as vertices and indices (for tests and the geoset above); false
// when no segment starts in the cell.
bool ShoreBuildStripVertices(const float cellRect[4], unsigned pointCount, const CVec2* points,
                             float height, bool loop, const unsigned textureSize[2], float alpha,
                             std::vector<ShoreVertex>* vertices, std::vector<uint16_t>* indices);
