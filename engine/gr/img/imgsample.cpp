#include "engine/gr/img/imgsample.h"

#include "engine/gr/img/imgrtl.h"

uint32_t ImgSampleAlpha(const uint8_t* bits, uint32_t format, const ImgDims& dims, const CVec2& uv)
{
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    const uint32_t x = MathFloorToUnsigned(float(dims.x - 1) * uv.x);
    const uint32_t y = MathFloorToUnsigned(float(dims.y - 1) * uv.y);
    const uint8_t* block = bits + 16 * ((size_t(y / 4) * ((dims.x + 3) / 4)) + x / 4);

    // Texel t of the block: its code among the three bytes of its half
    // (bytes 2-4 for block rows 0 and 1, 5-7 for rows 2 and 3).
    const uint32_t t = 4 * (y % 4) + x % 4;
    const uint8_t* half = block + (t < 8 ? 2 : 5);
    const uint32_t codes = half[0] | (half[1] << 8) | (half[2] << 16);
    const uint32_t code = (codes >> (3 * (t % 8))) & 7;

    const uint32_t a0 = block[0], a1 = block[1];
    if (code < 2)
        return code ? a1 : a0;
    if (a0 > a1)
        return ((8 - code) * a0 + (code - 1) * a1 + 3) / 7;
    if (code >= 6)
        return code == 6 ? 0 : 255;
    return ((6 - code) * a0 + (code - 1) * a1 + 2) / 5;
}
