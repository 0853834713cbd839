/*
 * Checks g_imgPrecTable, one flat table of segments that convert channel values between bit
 * widths, each read as segment offset plus value. Single entries are compared with worked numbers,
 * then each widening segment is checked against the narrowing one that undoes it.
 */
#include "engine/gr/img/imgprec.h"

#include <gtest/gtest.h>

TEST(ImgPrec, WorkedValues)
{
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 31], 255u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_6 + 63], 255u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_4 + 15], 255u);
    // 16 x 255 / 31 is about 131.6, which rounds to 132.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 16], 132u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + 255], 31u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + 3], 0u);
    // 4 lies halfway between the widened 0 and 8 and goes up, although 4 x 31 / 255 is just under
    // one half.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + 4], 1u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + 1], 0u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + 2], 1u);
    // Where rounding to the nearest would give 0.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_5 + 1], 1u);
    // EQ_UP(8, 5) runs 0, 8, 16, 24, 33, 41 ...
    const uint32_t first[] = {0, 8, 16, 24, 33, 41};
    for (uint32_t a = 0; a < 6; ++a)
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + a], first[a]);
}

TEST(ImgPrec, NarrowingInvertsWideningAndSegmentsAreMonotone)
{
    struct Pair
    {
        uint32_t narrow, wide, up, dn;
    };
    const Pair pairs[] = {
        {4, 5, IMG_PREC_UP_5_4, IMG_PREC_DN_4_5}, {4, 6, IMG_PREC_UP_6_4, IMG_PREC_DN_4_6},
        {4, 8, IMG_PREC_UP_8_4, IMG_PREC_DN_4_8}, {5, 6, IMG_PREC_UP_6_5, IMG_PREC_DN_5_6},
        {5, 8, IMG_PREC_UP_8_5, IMG_PREC_DN_5_8}, {6, 8, IMG_PREC_UP_8_6, IMG_PREC_DN_6_8},
    };
    for (const Pair& p : pairs) {
        // Widening and then narrowing must return every narrow value unchanged.
        for (uint32_t x = 0; x < (1u << p.narrow); ++x)
            EXPECT_EQ(g_imgPrecTable[p.dn + g_imgPrecTable[p.up + x]], x) << p.narrow << p.wide;
        // Starts at 1 because each entry is compared with the one before it.
        for (uint32_t x = 1; x < (1u << p.wide); ++x)
            EXPECT_LE(g_imgPrecTable[p.dn + x - 1], g_imgPrecTable[p.dn + x]);
        EXPECT_EQ(g_imgPrecTable[p.up + (1u << p.narrow) - 1], (1u << p.wide) - 1);
        EXPECT_EQ(g_imgPrecTable[p.dn + (1u << p.wide) - 1], (1u << p.narrow) - 1);
    }
    ImgPrecCheckTable();
}
