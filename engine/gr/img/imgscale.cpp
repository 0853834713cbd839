#include "engine/gr/img/imgscale.h"

#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgconv.h"
#include "engine/gr/img/imgrtl.h"

namespace {

float B0(float t, float s)
{
    return -s * t + 2 * s * t * t - s * t * t * t;
}
float B1(float t, float s)
{
    return 1 + (s - 3) * t * t + (2 - s) * t * t * t;
}
float B2(float t, float s)
{
    return s * t + (3 - 2 * s) * t * t + (s - 2) * t * t * t;
}
float B3(float t, float s)
{
    return s * t * t * t - s * t * t;
}

// Clamped to 0 .. 255 (a value of no meaning to 0) and rounded, ties to even.
uint32_t RoundChannel(float v)
{
    if (!(v >= 0.0f))
        return 0;
    if (v > 255.0f)
        v = 255.0f;
    return MathRoundToUnsigned(v);
}

// One destination texel from its 16 taps (row by row, top tap row first,
// left to right within a row) and their weights. Both paths sum through
// here in this order, which fixes the result to the bit.
uint32_t Filter(const uint32_t taps[16], const float weights[16])
{
    float a = 0.0f;
    for (unsigned k = 0; k < 16; ++k)
        a += weights[k] * float(ImgArgbA(taps[k]));
    if (a < 0.0f)
        a = 0.0f;
    else if (a > 255.0f)
        a = 255.0f;
    const uint32_t alpha = RoundChannel(a);

    // The three colour sums run side by side, each in tap order.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const bool plain = alpha == 0 || alpha == 255;
    for (unsigned k = 0; k < 16; ++k) {
        // Alpha-weighted where partly transparent, so that transparent
        // texels lend no colour.
        const float w = plain ? weights[k] : weights[k] * float(ImgArgbA(taps[k]));
        sum[0] += w * float(taps[k] & 0xFF);
        sum[1] += w * float((taps[k] >> 8) & 0xFF);
        sum[2] += w * float((taps[k] >> 16) & 0xFF);
    }
    uint32_t out = alpha << 24;
    for (unsigned c = 0; c < 3; ++c)
        out |= RoundChannel(plain ? sum[c] : sum[c] / a) << (8 * c);
    return out;
}

inline uint32_t Texel(const uint8_t* image, uint32_t width, uint32_t x, uint32_t y)
{
    return ImgConvLoad<4>(image + 4 * (size_t(y) * width + x));
}

// Index k of a dimension of n texels, the image repeating in both directions.
inline uint32_t Wrap(int64_t k, uint32_t n)
{
    return uint32_t(((k % n) + n) % n);
}

// The source position of destination index i, its floor and its weights.
struct Position
{
    int32_t floor;
    float weights[4];
};

Position SourcePosition(uint32_t i, uint32_t sourceSize, float invDestSize, float sharpness)
{
    const float s = ((float(i) + 0.5f) * float(sourceSize)) * invDestSize - 0.5f;
    Position p;
    p.floor = MathFloorToInt(s);
    ImgScaleKernel(p.weights, s - float(p.floor), sharpness);
    return p;
}

} // namespace

void ImgScaleKernel(float weights[4], float t, float sharpness)
{
    weights[0] = B0(t, sharpness);
    weights[1] = B1(t, sharpness);
    weights[2] = B2(t, sharpness);
    weights[3] = B3(t, sharpness);
}

void ImgScaleResample(uint8_t* dest, const ImgDims& destDims, const uint8_t* source,
                      const ImgDims& sourceDims, float sharpness)
{
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    if (MathIsPow2(destDims.x) && MathIsPow2(destDims.y) &&
        sourceDims.x == uint64_t(2) * destDims.x && sourceDims.y == uint64_t(2) * destDims.y)
        ImgScaleHalve(dest, source, sourceDims, sharpness);
    else
        ImgScaleGeneric(dest, destDims, source, sourceDims, sharpness);
}

void ImgScaleGeneric(uint8_t* dest, const ImgDims& destDims, const uint8_t* source,
                     const ImgDims& sourceDims, float sharpness)
{
    const float invX = 1.0f / float(destDims.x), invY = 1.0f / float(destDims.y);
    for (uint32_t i = 0; i < destDims.y; ++i) {
        const Position py = SourcePosition(i, sourceDims.y, invY, sharpness);
        uint32_t rows[4];
        for (int32_t r = 0; r < 4; ++r)
            rows[r] = Wrap(int64_t(py.floor) - 1 + r, sourceDims.y);
        for (uint32_t j = 0; j < destDims.x; ++j) {
            const Position px = SourcePosition(j, sourceDims.x, invX, sharpness);
            uint32_t taps[16];
            float weights[16];
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c) {
                    taps[4 * r + c] = Texel(source, sourceDims.x,
                                            Wrap(int64_t(px.floor) - 1 + c, sourceDims.x), rows[r]);
                    weights[4 * r + c] = py.weights[r] * px.weights[c];
                }
            ImgConvStore<4>(dest + 4 * (size_t(i) * destDims.x + j), Filter(taps, weights));
        }
    }
}

void ImgScaleHalve(uint8_t* dest, const uint8_t* source, const ImgDims& sourceDims, float sharpness)
{
    // Every position falls at 2i + 0.5: floor 2i, fraction 0.5, the weights
    // of the generic path there (b03, b12, b12, b03 by the kernel's symmetry).
    float w[4];
    ImgScaleKernel(w, 0.5f, sharpness);
    const float b12 = w[2], b03 = w[3];
    ASSERT(b12 == B2(0.5f, sharpness));
    ASSERT(b03 == B3(0.5f, sharpness));
    float weights[16];
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            weights[4 * r + c] = w[r] * w[c];

    const uint32_t width = sourceDims.x, maskX = width - 1, maskY = sourceDims.y - 1;
    const size_t pitch = size_t(width) * 4;
    uint8_t* out = dest;
    for (uint32_t y = 0; y < sourceDims.y; y += 2) {
        // The four tap rows, carried forward by two rows a destination row.
        const uint8_t* rows[4];
        for (uint32_t r = 0; r < 4; ++r)
            rows[r] = source + ((y + r - 1) & maskY) * pitch;
        for (uint32_t x = 0; x < width; x += 2, out += 4) {
            const size_t columns[4] = {4 * ((x - 1) & maskX), 4 * size_t(x), 4 * ((x + 1) & maskX),
                                       4 * ((x + 2) & maskX)};
            uint32_t taps[16];
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    taps[4 * r + c] = ImgConvLoad<4>(rows[r] + columns[c]);
            ImgConvStore<4>(out, Filter(taps, weights));
        }
    }
}
