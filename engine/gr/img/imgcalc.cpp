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
    // Rounded up to whole blocks in 64 bits (a width near 2^32 must not wrap
    // to 0), and the product saturates instead of wrapping, so an absurd
    // header can never come out as a small size.
    const ImgDims d = ImgCalcLevelDims(dims, level);
    ASSERT_MSG(MathIsPow2(blockSize.x) && MathIsPow2(blockSize.y), "MathIsPow2(multiple)");
    const uint64_t w = (uint64_t(d.x) + blockSize.x - 1) & ~uint64_t(blockSize.x - 1);
    const uint64_t h = (uint64_t(d.y) + blockSize.y - 1) & ~uint64_t(blockSize.y - 1);
    const unsigned __int128 bytes = (unsigned __int128)w * h * bitCount / 8;
    return bytes > UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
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
