// The quest-complete window's trophies: six plain models (cups, a shield,
// medals and a star) built from flat-coloured boxes, each carrying the
// sequence keys the window plays on it, with one flat texture each.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The trophies' textures, one file each from this id on.
const uint32_t CONTENT_TROPHY_TEXTURES = 0x7A138;

// The models and their textures under their file ids.
std::vector<ContentArtFile> ContentTrophyBuild();
