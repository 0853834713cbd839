// DirectDraw Surface files (DDS: textures with mip levels, cube maps and
// the DXT formats, including the system's own "DXTA", "DXTL" and "DXTN"
// codes) and DCX files (the multi-page PCX container, here one PCX page a
// mip level). The codec convention of imgfile.h.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

const uint32_t DDS_MAGIC = 0x20534444; // "DDS "
const uint32_t DDS_FILE_HEADER_BYTES = 128;
const uint32_t DCX_MAGIC = 987654321;
const uint32_t DCX_MAX_PAGES = 1024;

// Kinds of DDS file.
const uint32_t DDS_KIND_TEXTURE = 0;
const uint32_t DDS_KIND_VOLUME = 1;
const uint32_t DDS_KIND_CUBE = 2;

// Sum of the sizes of levels 0 to levelCount - 1.
uint64_t ImgDdsCalcDataSize(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                            uint32_t levelCount);

// True for a DDS file it can read; kind as above. A cube map must hold all
// six faces with the levels its header names.
bool ImgDdsProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount, uint32_t* kind);
// The image loader's form: a cube map or volume loads as its first face or
// slice.
bool ImgDdsProbeImage(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                      uint32_t* levelCount);
uint32_t ImgDdsRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// The six faces of a cube map the probe accepted with kind DDS_KIND_CUBE.
uint32_t ImgDdsReadCube(const uint8_t* data, uint32_t byteCount, uint32_t format,
                        const ImgDims& dims, uint32_t levelCount, ImgCubeLevels faceLevelBits);
// False for a paletted format.
bool ImgDdsWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);

// Every page a one-level PCX file of the same format, page n having level
// n's dims; no more pages than the image's full level chain.
bool ImgDcxProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount);
uint32_t ImgDcxRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette);
// 1 to 1,024 levels of a format PCX holds.
bool ImgDcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);
