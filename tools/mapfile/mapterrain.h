// Terrain payloads made by the project's own writer: the Stripped stage
// (heights through the block transform and a canonical Huffman code, packed
// tile lists, run-length coded shadow masks) and the Bloated stage the
// client expands it to; and the VisData chunk.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <array>
#include <cstdint>
#include <vector>

struct MapFileTerrain
{
    uint32_t dimsX = 32, dimsY = 32;
    uint8_t viewRange = 8;   // chunks
    uint8_t elevation = 127; // of 254 right angles
    uint16_t shadowColor = 0;
    uint8_t ambient = 64, diffuse = 160;
    std::vector<float> heights;   // row-major dims.x x dims.y
    std::vector<uint8_t> tileIds; // row-major; empty: all 0
    std::vector<uint8_t> tileTypes{0};
    std::vector<uint8_t> tileValues{0};
    std::vector<uint8_t> variants; // row-major, 0..3 per sample; empty: all 0
    // Per chunk (chunk order) a 272 x 272-bit mask of 34-byte rows; a
    // missing or empty entry is all clear.
    std::vector<std::vector<uint8_t>> shadowMasks;
    std::vector<std::array<uint8_t, 128>> quadMasks;
    bool shiny = false;
    float shinyParams[4] = {1, 0, 0, 0};
};

// A terrain of rolling hills with a ridge and a pit, three tiles and a
// shadowed band, for the sample maps.
MapFileTerrain MapFileTerrainHills(uint32_t dimsX, uint32_t dimsY);

// The 16 integer coefficients of a 4 x 4 block of heights (row-major), the
// rounded forward transform of the client's inverse.
void MapFileHeightForward(const float heights[16], int32_t coefficients[16]);
// The heights the client decodes for the terrain, row-major.
std::vector<float> MapFileTerrainExpectedHeights(const MapFileTerrain& terrain);
MapBytes MapFileTerrainStripped(const MapFileTerrain& terrain);
MapBytes MapFileTerrainBloated(const MapFileTerrain& terrain);
// The width field value and the height stream of one chunk (32 x 32 heights,
// rows of 32) alone, byte aligned.
MapBytes MapFileHeightChunk(const float heights[1024]);

// Canonical code lengths (at most maxLength bits) for symbol frequencies.
std::vector<uint8_t> MapFileHuffmanLengths(const std::vector<uint32_t>& frequencies,
                                           unsigned maxLength);

// VisData: per chunk (columns x rows, chunk order; empty = no record) 256
// block values (0 = no value), with the base and scale of its record.
struct MapFileVisChunk
{
    float base = 0, scale = 1;
    std::vector<uint8_t> values;
};
MapBytes MapFileVisDataPayload(float objectHeight, unsigned columns, unsigned rows,
                               const std::vector<MapFileVisChunk>& chunks);
