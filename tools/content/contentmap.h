// The map windows' test content: the small test world (world 1) with two
// chunk images, its parchment and its satellite images, the parchment and
// satellite of the divided world (world 2), the map image of the test map
// that shows its own image, the pictures of the test world's locations
// (the world map's panel) and of the random mission (the mission select),
// a marker icon, and the flag, arrow, dot, highlight, overlay, marker, fog,
// frontier and grab-cursor art the map windows draw. Written with the
// image library's writers (DDS for DXT, with the whole mip chain where the
// view draws the image shrunk; TGA otherwise).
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

// The picture of a mission left to chance (mission 0's file), which the
// mission select's random entry shows.
const uint32_t CONTENT_MAP_RANDOM_MISSION_PICTURE = 164483;

std::vector<ContentArtFile> ContentMapBuild();
// Of those, the mission pictures: the random mission's and the test world's
// locations'.
std::vector<ContentArtFile> ContentMapMissionPictures();
