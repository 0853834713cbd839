#include "engine/gr/img/imgpal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> GreyPalette()
{
    std::vector<uint32_t> pal(256);
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0xFF000000 | (i << 16) | (i << 8) | i;
    return pal;
}

uint32_t Color565(uint32_t r5, uint32_t g6, uint32_t b5)
{
    return (r5 << 11) | (g6 << 5) | b5;
}

} // namespace

TEST(ImgPal, AllOpaqueTransparentByteIsZeroAndGreysMapToThemselves)
{
    std::vector<uint32_t> pal = GreyPalette();
    uint8_t* inv = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 0);
    // A 5:6:5 grey whose channels widen to v, v, v finds entry v exactly.
    EXPECT_EQ(inv[Color565(31, 63, 31)], 255);
    EXPECT_EQ(inv[Color565(0, 0, 0)], 0);
    EXPECT_EQ(inv[Color565(16, 32, 16)], 131); // widens to 132, 130, 132
    ImgPalFreeInverse(inv);
}

TEST(ImgPal, TransparentEntryIsOnlyUsedForTransparentPixels)
{
    std::vector<uint32_t> pal = GreyPalette();
    pal[7] = 0x00070707;
    uint8_t* inv = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 7);
    for (uint32_t c = 0; c < IMG_PAL_INVERSE_COLORS; ++c)
        ASSERT_NE(inv[c], 7) << c;
    ImgPalFreeInverse(inv);
}

TEST(ImgPal, SingleOpaqueEntryServesEveryColour)
{
    std::vector<uint32_t> pal(256, 0x40112233);
    pal[42] = 0x80FF0000;
    pal[100] = 0x10000000;
    uint8_t* inv = ImgPalBuildInverse(pal.data());
    for (uint32_t c = 0; c < IMG_PAL_INVERSE_COLORS; ++c)
        ASSERT_EQ(inv[c], 42);
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 100);
    ImgPalFreeInverse(inv);
}

TEST(ImgPal, EqualEntriesLowerIndexInRegisteredCellsHigherInFilledCells)
{
    // Two equal dark entries and one bright one: cells near the dark colour
    // hold both (walked from the higher index, the lower wins on a tie);
    // empty cells nearest them are filled with the higher index.
    std::vector<uint32_t> pal(256, 0x00000000);
    pal[3] = 0xFF101010;
    pal[9] = 0xFF101010;
    pal[20] = 0xFFF0F0F0;
    uint8_t* inv = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inv[Color565(2, 4, 2)], 3);    // 16, 16, 16: a registered cell
    EXPECT_EQ(inv[Color565(12, 24, 12)], 9); // 99, 97, 99: cell 5, filled by the search
    EXPECT_EQ(inv[Color565(31, 63, 31)], 20);
    ImgPalFreeInverse(inv);
}

TEST(ImgPal, NoOpaqueEntryMakesEveryEntryACandidate)
{
    std::vector<uint32_t> pal(256);
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = ((i & 0x7F) << 24) | (i << 16) | (i << 8) | i;
    uint8_t* inv = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inv[Color565(31, 63, 31)], 255);
    EXPECT_EQ(inv[Color565(0, 0, 0)], 0);
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 0);
    ImgPalFreeInverse(inv);
}

TEST(ImgPal, HasAlpha)
{
    std::vector<uint32_t> pal = GreyPalette();
    EXPECT_FALSE(ImgPalHasAlpha(pal.data()));
    pal[200] = 0xFE000000;
    EXPECT_TRUE(ImgPalHasAlpha(pal.data()));
}

TEST(ImgPal, FreeingNullIsAnAssertion)
{
    EXPECT_EXIT(ImgPalFreeInverse(nullptr), testing::ExitedWithCode(1), "inverse");
}
