// The in-game store's content: the five backdrop models behind the store's
// pages (flat-coloured panels under their file ids, each with its texture),
// the store's neutral art (button image lists, panel borders, the top bar,
// the tabs, the entry strip, the background picture, the badge and the
// hover border) and the phone payment page's pictures. The "Store-*" forms
// are in the UI's form file (contentui.cpp).
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The backdrop models, backdrop 0 to 4.
const uint32_t CONTENT_STORE_BACKDROPS[5] = {193159, 193156, 296983, 272066, 200569};
// Their textures, one file each from this id on.
const uint32_t CONTENT_STORE_TEXTURES = 0x7A130;

// The models and the art under their file ids.
std::vector<ContentArtFile> ContentStoreBuild();
