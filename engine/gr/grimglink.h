// The layer's uses of the image library. The files that implement them do not
// include the public graphics header, whose format constants the image
// library names too.
#pragma once

#include <cstdint>

// Without source bits clears the destination image; else converts the
// overlapping pixels from the source format into the destination format.
void IGrReadBackConvert(void* destBits, uint32_t destFormat, uint32_t destWidth,
                        uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                        uint32_t sourceWidth, uint32_t sourceHeight, int32_t sourcePitch);
bool IGrReadBackIsCompressed(uint32_t format);

// The diagnostic report sink (callback slot 1): accepts a message and drops it.
void IGrPerfReport(const char* text);

// The block of a 4 x 4 texture of one colour (bytes blue, green, red,
// alpha): a transparent or opaque DXT1 block, else a DXT5 block.
void IGrBuildColorBlock(uint32_t color, unsigned* format, uint32_t block[4]);
