#include "engine/gr/img/imgcalc.h"

#include "engine/gr/img/imgrtl.h"

uint32_t ImgCalcLevelCount(const ImgDims& dims)
{
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    const uint32_t h = MathHighBitPos(m);
    uint32_t count = h + 1;
    // Round to the nearer power of two, halfway up.
    if (!MathIsPow2(m) && (m & (1u << (h - 1))))
        ++count;
    return count;
}

uint64_t ImgCalcLevelSize64(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                            uint32_t level)
{
    const ImgDims d = ImgCalcLevelDims(dims, level);
    const uint64_t w = MathNextMultiplePow2(d.x, blockSize.x);
    const uint64_t h = MathNextMultiplePow2(d.y, blockSize.y);
    return w * h * bitCount / 8;
}

uint32_t ImgCalcLevelSize(uint32_t bitCount, const ImgDims& blockSize, const ImgDims& dims,
                          uint32_t level)
{
    return uint32_t(ImgCalcLevelSize64(bitCount, blockSize, dims, level));
}

uint32_t ImgCalcFormatLevelSize(uint32_t format, const ImgDims& dims, uint32_t level)
{
    ImgDims blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), blockSize, dims, level);
}
