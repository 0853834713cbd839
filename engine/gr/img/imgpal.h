// Inverse palette tables: for every 5:6:5 colour, the index of the nearest
// mostly opaque entry of a 256-entry ARGB 8888 palette, plus one byte for
// transparent pixels.
#pragma once

#include <cstdint>

const uint32_t IMG_PAL_ENTRIES = 256;
const uint32_t IMG_PAL_INVERSE_COLORS = 65536;      // bytes 0 to 65,535: by 5:6:5 colour
const uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536; // the byte for alpha below 128
const uint32_t IMG_PAL_INVERSE_BYTES = IMG_PAL_INVERSE_COLORS + 1;

// Builds the table (65,537 bytes from the tracked allocator). Entries with
// alpha 128 or more are the candidates; a palette without any such entry
// makes every entry a candidate.
uint8_t* ImgPalBuildInverse(const uint32_t palette[256]);
void ImgPalFreeInverse(uint8_t* inverse);

// True when any entry has an alpha other than 255.
bool ImgPalHasAlpha(const uint32_t palette[256]);
