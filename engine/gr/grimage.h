// The graphics layer's front end onto the image library: decoding image files
// by their signature, encoding them by a file name's extension, converting,
// rescaling and mipping image memory. An image in memory is a table of level
// pointers followed by the levels (and a 256-entry palette for paletted
// formats), as the image library allocates it. Formats are the image
// library's numbers (GR_FORMATS = 23; 23 means none). A maximum level count of
// 0 means all levels.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

// The largest picture a decoded file may describe (pixels of level 0): a
// small file can promise a picture of gigabytes that it never codes, so the
// promise is checked before any memory is taken.
const uint64_t GR_IMAGE_PIXEL_BUDGET = uint64_t(4096) * 4096;

GrImageBits GrImageAlloc(unsigned format, GrDims dims, unsigned levels, uint32_t** paletteOut);
void GrImageFree(GrImageBits bits);
unsigned GrImageCalcLevelCount(GrDims dims);
void GrImageBlt(GrImageBits destBits, uint32_t* destPalette, unsigned destFormat,
                GrImageBits sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                GrDims dims, unsigned maxLevels, unsigned bltFlags);
// Converts the source rectangle (x0, y0, x1, y1) to destPos; positions, dims
// and edges must be whole blocks of the destination format and the dims
// powers of two.
void GrImageBltRect(GrImageBits destBits, uint32_t* destPalette, unsigned destFormat, GrPos destPos,
                    GrDims destDims, GrImageBits sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, const GrTexRect& sourceRect, GrDims sourceDims,
                    unsigned maxLevels, unsigned bltFlags);
// Fills levels levelsProvided .. levelsWanted - 1 (0: the full chain) from the
// level above each; the level table must have room for them.
void GrImageBuildMips(GrImageBits bits, uint32_t* palette, unsigned format, GrDims dims,
                      unsigned levelsProvided, unsigned levelsWanted, float filter);
void GrImageScale(void* destLevel, uint32_t* destPalette, unsigned destFormat, GrDims destDims,
                  const void* sourceLevel, const uint32_t* sourcePalette, unsigned sourceFormat,
                  GrDims sourceDims, float filter);
// Decodes a file by its signature. Outputs may be null when not wanted (the
// palette only together with the levels); a paletted image whose palette is
// not wanted comes back as ARGB 8888 when its palette has alpha, else RGB 888.
// Outputs are cleared first (format 23); false for no data, an unknown
// signature or a picture beyond GR_IMAGE_PIXEL_BUDGET.
bool GrImageLoadFromMemory(uint32_t byteCount, const void* data, GrImageBits* bitsOut,
                           uint32_t** paletteOut, unsigned* formatOut, GrDims* dimsOut,
                           unsigned* levelsOut);
// The same for a content-archive file name or a disk path.
bool GrImageLoadFromFile(const char16_t* name, GrImageBits* bitsOut, uint32_t** paletteOut,
                         unsigned* formatOut, GrDims* dimsOut, unsigned* levelsOut);
// A DDS cube map with all six faces, in its stored format; the faces' level
// tables follow each other as the image library's cube memory lays them out.
bool GrImageLoadCubeDds(uint32_t byteCount, const void* data, void**** facesOut,
                        unsigned* formatOut, GrDims* dimsOut, unsigned* levelsOut);
// Encodes by the extension of `fileName` ("ttex", "tttx", "bmp", "dcx", "dds",
// "jpg", "pcx", "psd", "raw", "rle", "tga", any case); false for another.
bool GrImageSaveToMemory(TArray<uint8_t>* buffer, const char16_t* fileName, GrImageBits bits,
                         const uint32_t* palette, unsigned format, GrDims dims, unsigned maxLevels);
// Writes the image to a file whose format follows the name's extension.
bool GrImageSave(const char16_t* path, GrImageBits bits, const uint32_t* palette, unsigned format,
                 GrDims dims, unsigned maxLevels);
// Rebuilds the missing mip levels of a "TTEX" file into a new one; with a
// step state one step per call (see ImgTtexBloat). False for other data.
struct ImgTtexBloatState;
bool GrImageExpandTtex(uint32_t byteCount, const void* data, TArray<uint8_t>* outBytes,
                       ImgTtexBloatState** state);
