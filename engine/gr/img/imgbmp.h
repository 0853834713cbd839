// Windows bitmap files: uncompressed 8, 16, 24 and 32 bits a pixel, bit
// fields, and 8-bit run-length compression (RLE8), read and written. One
// level; the codec convention of imgfile.h.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

const uint32_t BMP_FILE_HEADER_BYTES = 14;
const uint32_t BMP_INFO_HEADER_BYTES = 40;

// True for a bitmap it can read, bottom-up or (uncompressed) top-down,
// whose pixel data is all there.
bool ImgBmpProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount);
// Fills level 0 and, when palette is given, the 256-entry palette (entries
// beyond the file's colour table opaque black).
uint32_t ImgBmpRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// One level of "XRGB 8888", "RGB 888", "RGB 565", "RGB 555" or "P 8"; with
// rle, a "P 8" image is run-length coded when that is smaller.
bool ImgBmpWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, bool rle, TArray<uint8_t>* outBytes);

// Decodes RLE8 data into a level of one byte a pixel, starting at its last
// row (destRow points at it) and going up; data past dataEnd reads as 0.
void ImgBmpDecodeRle8(uint8_t* destRow, const uint8_t* data, const uint8_t* dataEnd,
                      const ImgDims& dims);
// Codes the rows of a level of one byte a pixel (source is its first row),
// bottom row first. Returns the bytes written, or more than destEnd - dest
// when the coded rows do not fit (nothing is written past destEnd).
uint32_t ImgBmpEncodeRle8(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source,
                          const ImgDims& dims);
