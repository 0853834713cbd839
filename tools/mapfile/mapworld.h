// A small world to stand in: flat ground with a slope up to a plateau, a
// wall and a prop, as a delivered map (the Stripped stage, which the client
// expands), with the models it places. The run command's realm serves it
// and the game view's tests look at it.
#pragma once

#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mapterrain.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A terrain of flat ground at altitude 0 (z grows downward) that rises
// along +x with a constant slope from x0 to x1 (world units, the terrain
// starting at `left` with 96 units a sample) to a plateau `rise` units up.
MapFileTerrain MapFileTerrainSlope(uint32_t dimsX, uint32_t dimsY, float left, float x0, float x1,
                                   float rise);
// The altitude of that terrain at x, as written (before the codec rounds).
float MapFileSlopeAltitude(float x, float x0, float x1, float rise);

// A box model standing on its origin: x in -halfX..halfX, y in
// -halfY..halfY, z from 0 up to -height; it wears the texture file given
// and is solid for line of sight.
MapBytes MapFileBoxModel(float halfX, float halfY, float height, uint32_t textureFileId);
// An 8 x 8 texture of one colour (0xRRGGBB), as a DDS file.
MapBytes MapFileFlatTexture(uint32_t rgb);

struct MapFileWorldDesc
{
    float side = 6144; // the map is side x side about the origin
    float slopeX0 = 600, slopeX1 = 1800, rise = 480;
    float start[2] = {-800, 0};    // where the player starts (a path seed)
    float wall[2] = {100, -600};   // the wall's foot
    float wallHalf[2] = {20, 300}; // its half length in x and in y
    float wallHeight = 300;
    float prop[2] = {-300, 300}; // the prop's foot
    float propHalf = 40;
    float propHeight = 120;
    uint32_t wallModel = 0, propModel = 0; // their model files
    // The ground's two tile textures (flat ground, then the slope and the
    // plateau) and the sky dome's texture, in three files from this id on;
    // 0: the map names no ground textures and has no environment.
    uint32_t groundTextures = 0;
    // The water surface's height above the ground, in the environment's
    // up-positive units (the map's z grows downward): far under the ground
    // by default, so the world has no sea.
    float waterHeight = -10000;
};

// The map, read under `fileName`.
CMapFile MapFileWorld(const MapFileWorldDesc& desc, const std::u16string& fileName);
// The map's files besides itself: the wall and prop models and their
// textures from `textureFileId` on, and the ground and sky textures when
// the description names them, {file id, bytes}.
std::vector<std::pair<uint32_t, MapBytes>> MapFileWorldModels(const MapFileWorldDesc& desc,
                                                              uint32_t textureFileId);
