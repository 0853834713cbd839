// Placeholder art of the HUD: the bars' rate arrows and the picture the
// test realm's hint shows, flat colours on clear, written as TGA images.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The rate arrow sheet the stat and colour bars draw (32 x 16): image 0,
// texels 0 to 9, points left; image 1, texels 10 to 19, points right.
const uint32_t CONTENT_HUD_RATE_ARROWS = 31522;
const unsigned CONTENT_HUD_RATE_ARROW_WIDTH = 10;
const unsigned CONTENT_HUD_RATE_ARROW_HEIGHT = 16;
// The picture of the world scenario's hint (tools/realm/world.txt), 128 x 128.
const uint32_t CONTENT_HUD_HINT_PICTURE = 0x7b100;

// Every HUD art file, in file id order.
std::vector<ContentArtFile> ContentHudArtBuild();
