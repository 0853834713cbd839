#include "engine/gr/img/imgscale.h"
#include "imgfile_testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using imgtest::Argb;

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, ImgDims sourceDims,
                            ImgDims destDims, float sharpness)
{
    std::vector<uint32_t> dest(size_t(destDims.x) * destDims.y, 0xDEADBEEF);
    ImgScaleResample(reinterpret_cast<uint8_t*>(dest.data()), destDims,
                     reinterpret_cast<const uint8_t*>(source.data()), sourceDims, sharpness);
    return dest;
}

} // namespace

TEST(ImgScale, KernelWeights)
{
    for (float s : {0.0f, 0.5f, 1.0f})
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
            float w[4];
            ImgScaleKernel(w, t, s);
            EXPECT_FLOAT_EQ(w[0] + w[1] + w[2] + w[3], 1.0f);
        }
    float w[4];
    ImgScaleKernel(w, 0.5f, 1.0f);
    EXPECT_EQ(w[0], -0.125f);
    EXPECT_EQ(w[1], 0.625f);
    EXPECT_EQ(w[2], 0.625f);
    EXPECT_EQ(w[3], -0.125f);
    ImgScaleKernel(w, 0.0f, 0.7f);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_EQ(w[3], 0.0f);
}

// Sharpness 0 halves to the average of each 2 x 2 square, rounded with ties
// to even: 1 and 2 give 2, 2 and 3 give 2.
TEST(ImgScale, SmoothHalvingAveragesWithTiesToEven)
{
    std::vector<uint32_t> src(4 * 4);
    const uint32_t column[4] = {1, 2, 2, 3};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            src[y * 4 + x] = Argb(255, column[x], column[x], column[x]);
    const std::vector<uint32_t> out = Scale(src, {4, 4}, {2, 2}, 0.0f);
    for (uint32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(out[y * 2], Argb(255, 2, 2, 2));
        EXPECT_EQ(out[y * 2 + 1], Argb(255, 2, 2, 2));
    }
}

// Sharpness 1 halves with the weights -1/8, 5/8, 5/8, -1/8; a black pair
// between white columns goes below 0 and a white pair between black ones
// above 255, and both are clamped.
TEST(ImgScale, SharpHalvingClamps)
{
    // Columns black, black, white, white: destination texel 0 takes columns
    // 3, 0, 1, 2 (-63.75), texel 1 columns 1, 2, 3, 0 (318.75).
    std::vector<uint32_t> src(4 * 2);
    for (uint32_t i = 0; i < 8; ++i)
        src[i] = i % 4 < 2 ? 0xFF000000 : 0xFFFFFFFF;
    const std::vector<uint32_t> out = Scale(src, {4, 2}, {2, 1}, 1.0f);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
}

// 2 x 2 to 1 x 1: each source row and column has the total weight 0.5
// whatever the sharpness, so each texel counts a quarter.
TEST(ImgScale, TwoByTwoToOne)
{
    const std::vector<uint32_t> src = {Argb(255, 0, 8, 1), Argb(255, 100, 8, 1),
                                       Argb(255, 200, 8, 1), Argb(255, 40, 8, 1)};
    for (float s : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(Scale(src, {2, 2}, {1, 1}, s)[0], Argb(255, 85, 8, 1)) << s;

    // Fully transparent taps: alpha 0, colours by the plain weights.
    const std::vector<uint32_t> clear = {Argb(0, 0, 0, 0), Argb(0, 100, 0, 0), Argb(0, 200, 0, 0),
                                         Argb(0, 40, 0, 0)};
    EXPECT_EQ(Scale(clear, {2, 2}, {1, 1}, 1.0f)[0], Argb(0, 85, 0, 0));

    // An interpolated alpha of 0.25 rounds to 0: plain weights (not 200).
    const std::vector<uint32_t> faint = {Argb(1, 200, 0, 0), Argb(0, 0, 0, 0), Argb(0, 0, 0, 0),
                                         Argb(0, 0, 0, 0)};
    EXPECT_EQ(Scale(faint, {2, 2}, {1, 1}, 0.0f)[0], Argb(0, 50, 0, 0));

    // An interpolated alpha of 191.5 rounds to 192 (ties to even); the
    // colour is weighted by alpha and divided by 191.5: 99.87 gives 100,
    // where plain weights would give 75.
    const std::vector<uint32_t> partly = {Argb(255, 100, 0, 0), Argb(255, 100, 0, 0),
                                          Argb(255, 100, 0, 0), Argb(1, 0, 0, 0)};
    EXPECT_EQ(Scale(partly, {2, 2}, {1, 1}, 0.0f)[0], Argb(192, 100, 0, 0));
}

TEST(ImgScale, EqualSizeIsACopy)
{
    std::mt19937 rng(7);
    std::vector<uint32_t> src(16 * 8);
    for (uint32_t& p : src)
        p = rng();
    for (float s : {0.0f, 1.0f})
        EXPECT_EQ(Scale(src, {16, 8}, {16, 8}, s), src);
}

TEST(ImgScale, TapsWrapAround)
{
    // Enlarging 4 x 1 to 8 x 1 starts at -0.25: the first texel's taps are
    // columns -2, -1, 0, 1, that is 2, 3, 0, 1. Only column 3 is red; it
    // weighs B1(0.75) = 0.296875 at sharpness 1, and 75.7 rounds to 76.
    std::vector<uint32_t> src(4, 0xFF000000);
    src[3] = 0xFFFF0000;
    EXPECT_EQ(Scale(src, {4, 1}, {8, 1}, 1.0f)[0], Argb(255, 76, 0, 0));

    // 6 x 6 to 5 x 5: row -1 is row 5. A light row 5 over grey darkens the
    // first destination row through the negative lobe; row 2 never sees it.
    std::vector<uint32_t> grey(36, Argb(255, 128, 128, 128));
    for (uint32_t x = 0; x < 6; ++x)
        grey[5 * 6 + x] = 0xFFFFFFFF;
    const std::vector<uint32_t> out = Scale(grey, {6, 6}, {5, 5}, 1.0f);
    EXPECT_LT(out[0] & 0xFF, 128u);
    EXPECT_EQ(out[2 * 5], Argb(255, 128, 128, 128));
}

// The halving path gives the generic path's bits, also at sharpness values
// (0.00009) where B1(0.5) and B2(0.5) differ in their last bit.
TEST(ImgScale, HalvingIsTheGenericPath)
{
    std::mt19937 rng(9);
    const ImgDims sizes[] = {{2, 2}, {16, 8}, {4, 32}, {64, 64}};
    for (ImgDims d : sizes)
        for (float s : {0.0f, 0.00009f, 0.3f, 0.5f, 0.77f, 1.0f, 2.5f}) {
            std::vector<uint32_t> src(size_t(d.x) * d.y);
            for (uint32_t& p : src) {
                p = rng();
                if (rng() % 3 == 0)
                    p |= 0xFF000000;
                else if (rng() % 3 == 0)
                    p &= 0x00FFFFFF;
            }
            const ImgDims half = {d.x / 2, d.y / 2};
            std::vector<uint32_t> a(size_t(half.x) * half.y), b(a.size());
            ImgScaleHalve(reinterpret_cast<uint8_t*>(a.data()),
                          reinterpret_cast<const uint8_t*>(src.data()), d, s);
            ImgScaleGeneric(reinterpret_cast<uint8_t*>(b.data()), half,
                            reinterpret_cast<const uint8_t*>(src.data()), d, s);
            ASSERT_EQ(a, b) << d.x << "x" << d.y << " sharpness " << s;
        }
}
