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
