// Photoshop files (the published big-endian format) with 8 bits a channel:
// grey is "L 8", indexed "P 8", RGB with 3 channels "RGB 888" and with 4 or
// more "ARGB 8888" (red, green, blue, alpha). Single-level files; the codec
// convention of imgfile.h.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

const uint32_t PSD_HEADER_BYTES = 26;

// Checks everything the reader walks: the section lengths, the compression,
// an indexed file's 768-byte palette and the pixel data (every run-length
// row of the channels read decodes to one row, using exactly its bytes).
bool ImgPsdProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount);
uint32_t ImgPsdRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// One level of "ARGB 8888", "RGB 888", "L 8" or "P 8", uncompressed.
bool ImgPsdWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);
