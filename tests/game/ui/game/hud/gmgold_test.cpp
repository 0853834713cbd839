// The gold display: platinum and gold parts, the colour of an amount the
// player cannot afford, the purses' caps, and the coin icons' tips.
#include "game/ui/game/hud/gmgold.h"

#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/uicolor.h"
#include "tests/game/ui/uitest.h"

#include <gtest/gtest.h>

// Amounts are checked first through plain functions, GoldDisplaySplit for the parts and
// GoldDisplayColor for the colour, and then on live frames. The frame tests create a control from
// its procedure, look up its children by code, then destroy it and step once. The display gets its
// amount by message, so the same frame can be taken across the platinum limit.
TEST(GmGoldTest, AmountsSplitIntoPlatinumAndGold)
{
    const struct
    {
        // A platinum is worth 1000, so 1234 splits into 1 and 234. Below that the platinum part is
        // hidden unless the style forces it, and the single style leaves the whole 100000 in gold.
        uint32_t amount, styles;
        GoldDisplayParts expected;
    } cases[] = {
        {999, 0, {false, 0, 999}},
        {999, GOLD_DISPLAY_STYLE_ALWAYS_PLATINUM, {true, 0, 999}},
        {1000, 0, {true, 1, 0}},
        {1234, 0, {true, 1, 234}},
        {100000, GOLD_DISPLAY_STYLE_SINGLE, {false, 0, 100000}},
    };
    for (const auto& c : cases) {
        const GoldDisplayParts p = GoldDisplaySplit(c.amount, c.styles);
        EXPECT_EQ(p.showPlatinum, c.expected.showPlatinum) << c.amount;
        EXPECT_EQ(p.platinum, c.expected.platinum) << c.amount;
        EXPECT_EQ(p.gold, c.expected.gold) << c.amount;
    }
}

TEST(GmGoldTest, AnAmountBeyondTheAvailableGoldShowsRed)
{
    EXPECT_EQ(GoldDisplayColor(500, 0, 0, 0), UI_COLOR_LABEL);
    // One gold short is enough for the warning, and the 1000 in the other purse does not help
    // under this style. An exact 500 is affordable.
    EXPECT_EQ(GoldDisplayColor(500, GOLD_DISPLAY_STYLE_AFFORD, 499, 1000), UI_COLOR_WARNING);
    EXPECT_EQ(GoldDisplayColor(500, GOLD_DISPLAY_STYLE_AFFORD, 500, 0), UI_COLOR_LABEL);
    // With storage counted, 499 + 1 just reaches 500.
    EXPECT_EQ(GoldDisplayColor(500, GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE, 499, 1),
              UI_COLOR_LABEL);
    // The sum of the purses does not wrap.
    EXPECT_EQ(GoldDisplayColor(0xFFFFFFFF, GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE, 0x80000000,
                               0x80000000),
              UI_COLOR_LABEL);
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the frame tests need a fixture of
// their own.
class GmGoldDisplayTest : public UiTest
{
};

TEST_F(GmGoldDisplayTest, PlatinumShowsOnlyFromAThousand)
{
    const uint32_t display = FrameCreate(0, 0, 1, GoldDisplayProc, nullptr, u"Gold");
    ASSERT_TRUE(display);
    // A missing child and a hidden one both count as not shown, and FrameIsShown is asked only
    // about a child that was found.
    auto shown = [&](uint32_t code) {
        const uint32_t child = FrameGetChild(display, code);
        return child && FrameIsShown(child);
    };
    // The amount travels as the pointer's value, not as an address to read from.
    FrameSendMessage(display, GOLD_DISPLAY_MSG_SET_AMOUNT, reinterpret_cast<void*>(uintptr_t(999)),
                     nullptr);
    EXPECT_FALSE(shown(GOLD_DISPLAY_CHILD_PLATINUM));
    EXPECT_FALSE(shown(GOLD_DISPLAY_CHILD_PLATINUM_ICON));
    EXPECT_TRUE(shown(GOLD_DISPLAY_CHILD_GOLD));
    FrameSendMessage(display, GOLD_DISPLAY_MSG_SET_AMOUNT,
                     reinterpret_cast<void*>(uintptr_t(1000)), nullptr);
    EXPECT_TRUE(shown(GOLD_DISPLAY_CHILD_PLATINUM));
    EXPECT_TRUE(shown(GOLD_DISPLAY_CHILD_PLATINUM_ICON));
    FrameDestroy(display);
    Step();
}

TEST_F(GmGoldDisplayTest, TheDisplayAndTheEditShowBothCoinsWithTheirTips)
{
    const struct
    {
        FrameProc proc;
        uint32_t platinum, gold;
    } cases[] = {
        {GoldDisplayProc, GOLD_DISPLAY_CHILD_PLATINUM_ICON, GOLD_DISPLAY_CHILD_GOLD_ICON},
        {GoldEditProc, GOLD_EDIT_CHILD_ICON_PLATINUM, GOLD_EDIT_CHILD_ICON_GOLD},
    };
    for (const auto& c : cases) {
        const uint32_t frame = FrameCreate(0, 0, 1, c.proc, nullptr, u"Coins");
        ASSERT_TRUE(frame);
        for (uint32_t code : {c.platinum, c.gold}) {
            // No amount has been sent, and the checks ask only that the icon exists and has a tip,
            // not that it is visible.
            const uint32_t icon = FrameGetChild(frame, code);
            ASSERT_TRUE(icon) << code;
            EXPECT_TRUE(FrameHasTooltip(icon)) << code;
        }
        FrameDestroy(frame);
        Step();
    }
}
