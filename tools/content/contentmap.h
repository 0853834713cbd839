// The map windows' test content: the small test world (world 1) with two
// chunk images, its parchment and its satellite images, the map image of
// the test map that shows its own image, a marker icon, and the flag,
// arrow, dot, highlight, overlay and marker art the map windows draw.
// Written with the image library's writers (DDS for DXT, TGA otherwise).
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The world the map scenario plays in, and the chunks that have images
// (the others are missing, so that the tiles there stay empty).
const uint32_t CONTENT_MAP_WORLD = 1;
// The map scenario's marker icon.
const uint32_t CONTENT_MAP_MARKER_ICON = 0x7A211;
// The map image's size: no multiple of the map window's 256-pixel tiles.
const uint32_t CONTENT_MAP_IMAGE_PIXELS = 300;

std::vector<ContentArtFile> ContentMapBuild();
