// The system's own texture file: one DXT-compressed image with its mip
// levels, each level a record whose simple blocks are coded in a bit stream
// (imgttexblock.h) and whose other block data follows raw. Two variants
// differ only in the magic: "TTEX" and "TTTX", whose writer also leaves out
// the border blocks of the tiles of a 256 x 256 level (terrain textures).
//
// Layout (little-endian): magic (4 ASCII bytes), FourCC of the format
// ("DXT1" ... "DXT5", "DXTA", "DXTL", "DXTN"), width and height (16 bits
// each), then one record per level, level 0 first: record size in bytes
// including its 8-byte head, level flags (TTEX_FLAG_*), body.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgttexblock.h"

// The magics as little-endian words of their four ASCII bytes.
const uint32_t TTEX_MAGIC_TTEX = 0x58455454; // "TTEX"
const uint32_t TTEX_MAGIC_TTTX = 0x58545454; // "TTTX"

const uint32_t TTEX_HEADER_BYTES = 12;
const uint32_t TTEX_LEVEL_HEAD_BYTES = 8; // `TtexLevel`: bytes, flags

// Block coordinates c (column or row) with bit (c & 31) set are tile
// borders: c mod 32 is 0, 1, 30 or 31.
const uint32_t TERRAIN_BORDERS = 0xC0000003;
// The only level size whose borders are left out.
const uint32_t TTEX_TERRAIN_SIZE = 256;

// True when the bytes are a texture file this reader can read: sets the
// format, the dims and the number of level records. Files with a zero
// dimension, or that end inside a record head, are not recognised.
bool ImgTtexProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                  uint32_t* levelCount);

// Decodes levels 0 to levelCount - 1 of a file the probe accepted into image
// memory of the probed format and dims. palette must be null. Returns 0.
uint32_t ImgTtexRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                     uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);

// Writes a texture file with the magic TTEX_MAGIC_TTEX or TTEX_MAGIC_TTTX
// into outBytes (replacing its contents). Returns false, leaving outBytes
// empty, for an uncompressed format, a zero dimension, a dimension of 65,536
// or more, or no levels. palette is ignored.
bool ImgTtexWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                  const ImgDims& dims, uint32_t levelCount, uint32_t magic,
                  TArray<uint8_t>* outBytes);

// A rebuild in progress.
struct ImgTtexBloatState;

// Rebuilds a texture file that carries only its first level (or, for DXTN,
// its first levels) into a "TTEX" file with the full mip chain. With state
// null it does everything in one call. Otherwise each call does one step: the
// first creates the state and stores it through state, each returns true
// while work remains, and the last writes the file, frees the state, clears
// the pointer and returns the writer's result. False when the data is not a
// file the loader recognises, or carries more than one level and is not DXTN.
bool ImgTtexBloat(uint32_t byteCount, const uint8_t* data, TArray<uint8_t>* outBytes,
                  ImgTtexBloatState** state);
