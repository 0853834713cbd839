// Expansion of downloaded map files and terrain textures into the forms the
// map loader reads. Runs on the caller's thread (the download's file
// writer); touches neither the current map nor any process-wide setting.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// A map chunk file: converted to the Bloated stage and stored as stream 1 of
// the file in the default archive. 1 on success (the reserved arguments are
// 0).
unsigned MapBloatFile(uint32_t fileId, uint32_t bytes, const void* data, unsigned reserved1,
                      unsigned reserved2, unsigned reserved3);
// A downloaded terrain tile texture (a 256 x 256 DXT3 image); newData
// receives its bloated form. False, with newData empty, for any other image.
bool MapBloatTexture(uint32_t bytes, const void* data, TArray<uint8_t>* newData);
