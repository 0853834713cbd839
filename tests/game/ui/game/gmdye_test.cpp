// The dye window's rules: the mix word, the colour signature, the warning
// that keeps Apply disabled, and one stack filling no more slots than its
// quantity.
#include "game/ui/game/gmdye.h"

#include <gtest/gtest.h>

TEST(GmDyeTest, TheWarningSaysWhyAMixCannotBeApplied)
{
    const struct
    {
        const char* name;
        bool item, dyed;
        uint32_t itemColours;
        uint32_t words[DYE_SLOTS];
        uint32_t warning;
    } cases[] = {
        {"no item", false, false, 0, {3}, 56451},
        {"no dye", true, false, 0, {}, 56450},
        {"single with several", true, false, 0, {3, 0x21}, 56400},
        {"one colour twice", true, false, 0, {3, 0, 3}, 56453},
        {"one colour repeated in one dye", true, false, 0, {0x44}, 56453},
        {"two colours", true, false, 0, {3, 5}, 0},
        {"the item's own colours", true, true, 0x53, {3, 5}, 56452},
        {"the item's colours, undyed", true, false, 0x53, {3, 5}, 0},
        {"eight colours", true, false, 0, {0x4321, 0x8765}, 0},
        {"nine colours", true, false, 0, {0x4321, 0x8765, 0x9}, 56400},
        {"ten colours", true, false, 0, {0x4321, 0x8765, 0x21}, 56453},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DyeGetWarning(c.item, c.dyed, c.itemColours, DyeMixColours(c.words)), c.warning)
            << c.name;
}

TEST(GmDyeTest, TheMixWordStopsAtEightColours)
{
    const uint32_t words[DYE_SLOTS] = {0x21, 0, 0x4, 0x8765};
    const DyeMix mix = DyeMixColours(words);
    // Each dye's colours from the lowest, slots in order.
    EXPECT_EQ(mix.word, 0x1245678u);
    EXPECT_EQ(mix.colours, 7u);
    const uint32_t many[DYE_SLOTS] = {0x4321, 0x8765, 0xBA9};
    const DyeMix full = DyeMixColours(many);
    EXPECT_EQ(full.word, 0x12345678u);
    EXPECT_EQ(full.colours, 11u);
}

TEST(GmDyeTest, ColourSignatures)
{
    EXPECT_EQ(DyeCountColours(0), 0u);
    EXPECT_EQ(DyeCountColours(0x3), uint64_t(1) << 6);
    EXPECT_EQ(DyeCountColours(0x33), uint64_t(2) << 6);
    EXPECT_EQ(DyeCountColours(0x333), uint64_t(1) << 8); // the counter carries
    EXPECT_EQ(DyeCountColours(0x35), DyeCountColours(0x53));
    // Colour 15 three times sets the bit above the word.
    EXPECT_EQ(DyeCountColours(0xFFF), uint64_t(1) << 32);
}

TEST(GmDyeTest, AStackFillsNoMoreSlotsThanItsQuantity)
{
    const uint32_t A = 11, B = 12;
    uint32_t dyes[DYE_SLOTS] = {A, 0, 0, 0};
    EXPECT_EQ(DyePlace(dyes, 2, A, 1), 1u << 0);
    EXPECT_EQ(dyes[0], 0u);
    EXPECT_EQ(dyes[2], A);
    EXPECT_EQ(DyePlace(dyes, 0, A, 2), 0u);
    EXPECT_EQ(DyePlace(dyes, 1, B, 1), 0u);
    // A third placement of a stack of two empties the later slot.
    EXPECT_EQ(DyePlace(dyes, 3, A, 2), 1u << 2);
    EXPECT_EQ((std::vector<uint32_t>(dyes, dyes + DYE_SLOTS)),
              (std::vector<uint32_t>{A, B, 0, A}));
    // The same dye again changes nothing; emptying a slot empties only it.
    EXPECT_EQ(DyePlace(dyes, 3, A, 1), 0u);
    EXPECT_EQ(DyePlace(dyes, 1, 0, 0), 0u);
    EXPECT_EQ(dyes[1], 0u);
}
