// The quest-complete window's trophies: six plain models (cups, a shield,
// medals and a star) built from flat-coloured boxes, each carrying the
// sequence keys the window plays on it, with one flat texture each.
#pragma once

#include "tools/content/contentart.h"
#include "tools/modeltool/modelwriter.h"

#include <cstdint>
#include <vector>

// The trophies' textures, one file each from this id on.
const uint32_t CONTENT_TROPHY_TEXTURES = 0x7A138;

// A box: centre and half sizes (up is -z; a window's model view looks at
// the origin from +y, a little above).
struct ContentTrophyBox
{
    float centre[3];
    float half[3];
};

// A model shown in a window (nothing to stand on, hit or hear) made of the
// boxes with one texture, carrying the sequences, each `seconds` long.
MwBytes ContentTrophyBoxModel(const std::vector<ContentTrophyBox>& boxes, uint32_t textureFileId,
                              const std::vector<uint32_t>& sequences, float seconds);

// The models and their textures under their file ids.
std::vector<ContentArtFile> ContentTrophyBuild();
