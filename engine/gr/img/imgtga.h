// Truevision TGA files: colour-mapped, true-colour and grey images, raw or
// run-length coded, in any of the four orientations, with or without the
// version 2 footer. One level; the codec convention of imgfile.h.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

const uint32_t TGA_HEADER_BYTES = 18;
const uint32_t TGA_FOOTER_BYTES = 26;

bool ImgTgaProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount);
uint32_t ImgTgaRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// Fills the 256-entry palette from entryCount map entries of entryBits (15,
// 16, 24 or 32) bits starting at entry first; the other entries are opaque
// black. first + entryCount must not exceed 256.
void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* map, uint32_t first, uint32_t entryCount,
                        uint32_t entryBits);
// One level of "ARGB 8888", "ARGB 1555", "RGB 888", "RGB 555", "L 8", "A 8"
// or "P 8", bottom-up, run-length coded when that is smaller, with the footer.
bool ImgTgaWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);
// Codes the pixels of a level (source is its first row) bottom row first,
// packets running on across rows. Returns the bytes written, or more than
// destEnd - dest when they do not fit (nothing is written past destEnd).
uint32_t ImgTgaEncodeRle(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source,
                         uint32_t bytesPerPixel, const ImgDims& dims);
