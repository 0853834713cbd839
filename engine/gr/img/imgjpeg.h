// JPEG writing (screenshots): one "XRGB 8888" level encoded at quality 95
// by the platform's image encoder (platform/gdiplus), set up once per
// process on the first write. There is no JPEG reader.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "platform/gdiplus/gdiplus.h"

const int32_t IMG_JPEG_QUALITY = 95;

// The encoder state: whether the encoder is available, its start-up token
// and the class id of its JPEG encoder.
struct ImgJpegState
{
    bool available;
    uint32_t token;
    GdiPlusGuid encoder;
};

// True and the class id stored when the encoder lists one whose MIME type
// is "image/jpeg" (ASCII case ignored).
bool ImgJpegFindEncoder(ImgJpegState* state);

// Appends the JPEG file to outBytes. False, with outBytes unchanged, when the
// format is not "XRGB 8888", a dimension is 0, the level count is not 1, or
// the encoder is unavailable or fails. palette is ignored.
bool ImgJpegWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                  const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes);
