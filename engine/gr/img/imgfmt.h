// The system's pixel formats: names, bit counts, channel layouts, block sizes
// and classes, and the conversion of one packed pixel between two formats.
// Constant data only; every function may run on any thread.
#pragma once

#include <cstdint>

enum : uint32_t
{
    GR_FORMAT_ARGB8888 = 0,
    GR_FORMAT_XRGB8888 = 1,
    GR_FORMAT_ARGB4444 = 2,
    GR_FORMAT_ARGB1555 = 3,
    GR_FORMAT_RGB888 = 4,
    GR_FORMAT_RGB565 = 5,
    GR_FORMAT_RGB555 = 6,
    GR_FORMAT_R32F = 7,
    GR_FORMAT_AL88 = 8,
    GR_FORMAT_AL44 = 9,
    GR_FORMAT_AL8 = 10,
    GR_FORMAT_L8 = 11,
    GR_FORMAT_A8 = 12,
    GR_FORMAT_P8 = 13,
    GR_FORMAT_VU88 = 14,
    GR_FORMAT_DXT1 = 15,
    GR_FORMAT_DXT2 = 16,
    GR_FORMAT_DXT3 = 17,
    GR_FORMAT_DXT4 = 18,
    GR_FORMAT_DXT5 = 19,
    GR_FORMAT_DXTA = 20,
    GR_FORMAT_DXTL = 21,
    GR_FORMAT_DXTN = 22,
    GR_FORMATS = 23, // the number of formats; as a result, no format
};

// Classification flags (ImgFmtClassify).
const uint32_t IMG_FMT_COMPRESSED = 0x001;       // 4 x 4 block-compressed
const uint32_t IMG_FMT_PACKED_COLOR = 0x002;     // packed pixel with colour and/or alpha
const uint32_t IMG_FMT_PACKED_LUMINANCE = 0x004; // packed pixel with a luminance channel
const uint32_t IMG_FMT_PALETTED = 0x008;         // palette index
const uint32_t IMG_FMT_COLOR = 0x010;            // carries red, green and blue
const uint32_t IMG_FMT_ALPHA = 0x020;            // carries alpha
const uint32_t IMG_FMT_ALPHA_1BIT = 0x040;       // alpha is only on or off
const uint32_t IMG_FMT_ALPHA_FULL = 0x080;       // alpha has several levels
const uint32_t IMG_FMT_LUMINANCE = 0x100;        // a single grey channel
const uint32_t IMG_FMT_NORMAL_MAP = 0x200;       // compressed normal map
const uint32_t IMG_FMT_SIGNED = 0x400;           // signed bump-map channels

// Dimensions in pixels, or a block size.
struct ImgDims
{
    uint32_t x;
    uint32_t y;
};

// Channel masks c0 to c3 of a packed pixel, from the low bits up.
struct ImgMasks
{
    uint32_t mask[4];
};

inline bool ImgMasksEqual(const ImgMasks& a, const ImgMasks& b)
{
    return a.mask[0] == b.mask[0] && a.mask[1] == b.mask[1] && a.mask[2] == b.mask[2] &&
           a.mask[3] == b.mask[3];
}

uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtGetBitCount(uint32_t format);
uint32_t ImgFmtGetAlphaBits(uint32_t format);
ImgDims* ImgFmtGetBlockSize(ImgDims* blockSize, uint32_t format);
ImgMasks* ImgFmtGetMasks(ImgMasks* masks, uint32_t format);

// The lowest format of the packed colour class (or, with luminance nonzero,
// the packed luminance class) whose masks all equal these; GR_FORMATS if none.
uint32_t ImgFmtFindByMasks(const ImgMasks& masks, uint32_t luminance);

const char16_t* ImgFmtGetName(uint32_t format);

// One packed pixel value between two packed formats, through 8 bits a channel.
uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t value);
