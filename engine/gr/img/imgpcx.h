// ZSoft PCX files (version 5, 8 bits a plane, run-length coded scan lines):
// one plane with a 256-colour palette is "P 8", one plane marked grey is
// "L 8", three planes are "RGB 888". Also the raw dump of a level's pixels,
// which is only written. Single-level files; the codec convention of
// imgfile.h.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

const uint32_t PCX_HEADER_BYTES = 128;
const uint32_t PCX_PALETTE_BYTES = 769; // the byte 12, then 256 x red, green, blue

bool ImgPcxProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount);
// palette may be null; for "P 8" it receives the file's 256 colours, opaque.
uint32_t ImgPcxRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// One level of "RGB 888", "L 8" or "P 8" (with its palette), each dimension
// below 65,536; false for anything else. outBytes holds the whole file.
bool ImgPcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);

// The bytes of level 0 as they are in image memory, no header; false for a
// paletted format or a level count other than 1.
bool ImgRawWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);
