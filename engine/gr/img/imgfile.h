// The image files the library reads and writes, behind one convention: a
// probe that recognises a file and tells its format, dims and level count;
// a reader that decodes it into image memory (imgmem.h) the loader
// allocated for the probed values with the full level chain; a writer that
// puts an image into a growable byte array. The loader tries the probes in a
// fixed order and calls the reader of the first that accepts; the saver picks
// the writer by extension. The graphics layer's image loader and saver wrap
// these two.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

typedef bool (*ImgFileProbeProc)(const uint8_t* data, uint32_t byteCount, uint32_t* format,
                                 ImgDims* dims, uint32_t* levelCount);
typedef uint32_t (*ImgFileReadProc)(const uint8_t* data, uint32_t byteCount, uint32_t format,
                                    const ImgDims& dims, uint32_t levelCount,
                                    uint8_t* const* levelBits, uint32_t* palette);
typedef bool (*ImgFileWriteProc)(const uint8_t* const* levelBits, const uint32_t* palette,
                                 uint32_t format, const ImgDims& dims, uint32_t levelCount,
                                 TArray<uint8_t>* outBytes);

struct ImgFileCodec
{
    const char* name;
    ImgFileProbeProc probe;
    ImgFileReadProc read;
};

struct ImgFileWriter
{
    const char* extension;
    ImgFileWriteProc write;
};

// The probes in the loader's order: texture file, DDS, BMP, DCX, PCX, PSD,
// TGA.
extern const ImgFileCodec g_imgFileCodecs[];
extern const uint32_t IMG_FILE_CODECS;

// The writers by extension: "ttex", "tttx", "bmp", "dcx", "dds", "jpg",
// "pcx", "psd", "raw", "rle", "tga".
extern const ImgFileWriter g_imgFileWriters[];
extern const uint32_t IMG_FILE_WRITERS;

// The FourCC of a compressed format ("DXT1" ... "DXT5", "DXTA", "DXTL",
// "DXTN" as little-endian words), and back (GR_FORMATS when unknown).
uint32_t ImgFileFourCCFromFormat(uint32_t format);
uint32_t ImgFileFormatFromFourCC(uint32_t fourCC);

// The codec whose probe accepts the data first, or null.
const ImgFileCodec* ImgFileProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format,
                                 ImgDims* dims, uint32_t* levelCount);

// The loader's default pixel budget: level 0 of a loaded image holds at most
// this many pixels, more than any texture the device is asked to create.
const uint64_t IMG_FILE_PIXEL_BUDGET = uint64_t(8192) * 8192;

// Decodes an image file into new image memory with the full level chain
// (freed with MEM_FREE). palette may be null: then no palette is read; else
// it receives the palette area of a paletted image, or null. False when no
// probe recognises the data, when level 0 would hold more than pixelBudget
// pixels (a small file may promise a huge picture it never codes), or when
// the image would not fit image memory; the last two are logged.
bool ImgFileLoadFromMemory(uint32_t byteCount, const uint8_t* data, ImgLevels* levelBits,
                           uint32_t** palette, uint32_t* format, ImgDims* dims,
                           uint32_t* levelCount, uint64_t pixelBudget = IMG_FILE_PIXEL_BUDGET);

// The writer for an extension or a file name (the text after its last dot),
// compared without regard to ASCII case; null when there is none.
const ImgFileWriter* ImgFileFindWriter(const char16_t* extensionOrName);

// Empties outBytes (its growth step becomes 65,536 bytes) and writes the
// image with the writer the extension picks; the writer's result, false
// without one.
bool ImgFileSave(TArray<uint8_t>* outBytes, const char16_t* extensionOrName,
                 const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount);
