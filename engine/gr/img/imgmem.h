// Image memory: one allocation holding a table of level pointers (level 0
// the largest), an optional 256-entry palette and every level's pixels,
// stored from the smallest level up so that adding or removing the top level
// leaves the others where they are. A cube block holds six such faces.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

const uint32_t IMG_MEM_PALETTE_BYTES = 1024;
const uint32_t IMG_MEM_CUBE_FACES = 6;

// An image block is addressed by its level table; a cube block by its table
// of six face level tables.
typedef uint8_t** ImgLevels;
typedef uint8_t*** ImgCubeLevels;

// Sizes of the parts of a block: header (levelSlots pointers), palette
// (1,024 or 0) and the levels, each level's start rounded up to 4 bytes.
void ImgMemCalcLayout(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                      uint32_t levels, uint32_t levelSlots, bool palette, uint32_t* headerBytes,
                      uint32_t* paletteBytes, uint32_t* dataBytes);

// Writes the level pointers (the smallest level at smallestOffset from the
// table, then upwards) and clears the slots from levels to levelSlots - 1.
void ImgMemFillLevelTable(ImgLevels block, uint32_t bitCount, const ImgDims& blockSize,
                          const ImgDims& dims, uint32_t levels, uint32_t levelSlots,
                          uint32_t smallestOffset);

// A requested level count of 0, or more than the full chain, means the full
// chain. Pixels are not cleared. With palette given, a palette area is laid
// out and its address returned there.
ImgLevels ImgMemAlloc(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                      uint32_t levels, uint32_t** palette);
// A palette area only for a paletted format; otherwise *palette is set to null.
ImgLevels ImgMemAllocFormat(uint32_t format, const ImgDims& dims, uint32_t levels,
                            uint32_t** palette);
// The six faces follow the face table one after another, each laid out as an
// image block without palette and padded to a multiple of 16 bytes, so that
// every face's level table is aligned.
ImgCubeLevels ImgMemAllocCube(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                              uint32_t levels);
ImgCubeLevels ImgMemAllocCubeFormat(uint32_t format, const ImgDims& dims, uint32_t levels);

// The block with a new level count after its top level was added or removed
// (dims are the new level-0 dims): resized in place when it can be, else a
// new block with the kept levels copied (the old one freed). Blocks without
// palette only.
ImgLevels ImgMemSetLevels(ImgLevels block, uint32_t bitCount, const ImgDims& blockSize,
                          const ImgDims& dims, uint32_t levels);
ImgLevels ImgMemSetLevelsFormat(ImgLevels block, uint32_t format, const ImgDims& dims,
                                uint32_t levels);

// 1 when the block has this layout for the values (any slot count above the
// level count), else 0.
uint32_t ImgMemIsValidFormat(const void* block, uint32_t format, const ImgDims& dims,
                             uint32_t levels, bool palette);
uint32_t ImgMemIsValidCube(const void* block, uint32_t bitCount, const ImgDims& blockSize,
                           const ImgDims& dims, uint32_t levels);
uint32_t ImgMemIsValidCubeFormat(const void* block, uint32_t format, const ImgDims& dims,
                                 uint32_t levels);
