// The neutral art of the item slots and the colour picker: the slot tiles
// and borders, the key labels, the stack digits and badges, the fixed icon,
// the loading image and the colour swatch strip; and plain item icons for
// the tools that show item slots. Flat colours, outlines and block digits.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentItemArtBuild();
// A 64 x 64 item icon: a gem of the colour on a clear field (the slot shows
// its left 52 columns).
ContentArtFile ContentItemArtIcon(uint32_t fileId, uint32_t color);
