// Terrain tile textures for tests: 256 x 256 DXT3 images, one colour per
// quarter of the tile with a texel pattern inside each block, and an alpha
// channel that is solid or patterned.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <cstdint>
#include <vector>

struct MapFileTile
{
    // 5:6:5 colour of the top-left, top-right, bottom-left and bottom-right
    // quarters; each block pairs it with a colour of half its brightness.
    uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    // false: alpha 15 everywhere; true: alpha (x / 16 + y / 16) & 15.
    bool patternedAlpha = false;
    // Alpha 15 or 0 in the blend shapes of the four quarters (taking
    // precedence): the top-left quarter covers its lower half, the top-right
    // its top-right corner, the bottom-left its left half, the bottom-right
    // its bottom-right corner.
    bool shapedAlpha = false;
    // With shapedAlpha: the shapes fade in from their open side, reaching 15
    // halfway across the quarter rather than stepping there, as painted
    // tiles do, so that blended ground shows soft borders instead of stairs.
    // With s(t) the fade (0 up to the margin the terrain keeps inside a
    // quarter, 1 from the middle on), the lower half fades by s(v), the left
    // half by s(1 - u), and the corners are cut along the diagonal: s(u + v
    // - 1) for the bottom-right, s(u - v) for the top-right. Along every
    // quarter edge a shape fades as the edge shapes do, so neighbouring
    // quads meet without a step, and a row of corners follows a diagonal
    // border. Such a tile's texels scatter over the block's four colours in
    // place of the diagonal pattern, so that mip levels, whose colours are
    // weighted by alpha along the fades, show no lines there (the terrain
    // lays a tile opaque as the base, whatever its alpha).
    bool softShapes = false;
    // Blocks of one colour (both colours the quarter's, indices 0).
    bool flatColor = false;
};

// Level 0 of the tile: 64 x 64 DXT3 blocks, row by row.
std::vector<uint8_t> MapFileTileBlocks(const MapFileTile& tile);
// The tile as a DDS file (one level), as the content download delivers it.
MapBytes MapFileTileDds(const MapFileTile& tile);
// The tile in the system's texture file format (one level), as the file
// server delivers tile textures.
MapBytes MapFileTileTttx(const MapFileTile& tile);
