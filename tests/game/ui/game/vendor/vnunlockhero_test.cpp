// The hero unlock page: offers listed (a hero beyond the table skipped),
// previewed with the hero's figure, affordable at the exact cost and not
// one point short, an unlocked hero kept locked out, one unlock at a time.
#include "engine/controls/ctlframelist.h"
#include <array>
#include "engine/controls/ctlview.h"
#include "game/const/constattrib.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnunlockhero.h"
#include "game/ui/uicolor.h"
#include "tests/game/ui/game/vendor/vnunlocktest.h"

class VnUnlockHeroTest : public VnUnlockPages
{
  protected:
    static uint32_t StatusColor(uint32_t page)
    {
        return CtlTextGetColor(FrameGetChild(page, VN_UNLOCK_HERO_TXT_STATUS));
    }
};

TEST_F(VnUnlockHeroTest, UnlocksAtTheExactCost)
{
    const uint32_t cost = ConstHeroGet(1)->value;
    ASSERT_GT(cost, 0u);
    SetStat(VN_REWARD_POINTS_STAT, cost - 1);
    const uint32_t page = OpenUnlocks(CHAR_TRANSACTION_UNLOCK_HERO);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Sent().empty());
    Offer({{1, 2, 0}, {2, 3, VN_HERO_FLAG_UNLOCKED}, {3, 4, 0}, {CONST_HEROES, 1, 0}});
    EXPECT_GE(Logged("beyond the hero table"), 1u);
    const uint32_t entries = Entries(page);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(entries, CONST_HEROES));
    // The list chose its first hero.
    EXPECT_EQ(Get(page, VN_UNLOCK_HERO_MSG_GET_SELECTION), 1u);
    // The preview shows the hero's figure beside its name.
    const uint32_t preview =
        FrameGetChild(FrameGetChild(page, VN_UNLOCK_HERO_LIST), VN_HERO_LIST_PREVIEW);
    const uint32_t doll = FrameGetChild(preview, VN_HERO_PREVIEW_DOLL);
    GmDollState figure = {};
    ASSERT_TRUE(GmDollGetState(doll, &figure));
    EXPECT_TRUE(figure.hasModel);
    EXPECT_FALSE(figure.hasComposite);
    EXPECT_TRUE(FrameIsShown(doll));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(preview, VN_HERO_PREVIEW_NAME)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_UNLOCK_HERO_TXT_STATUS)));
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_HERO_BTN_UNLOCK)); // one point short
    EXPECT_EQ(StatusColor(page), UI_COLOR_WARNING);
    const uint32_t entry = CtlFrameListGetItemFrameId(entries, 1);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, VN_HERO_ENTRY_STATUS)), UI_COLOR_WARNING);
    SetStat(VN_REWARD_POINTS_STAT, cost);
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_HERO_BTN_UNLOCK));
    EXPECT_EQ(StatusColor(page), UI_COLOR_TEXT);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, VN_HERO_ENTRY_STATUS)), UI_COLOR_TEXT);

    // An unlocked offer cannot be unlocked again.
    SetStat(VN_REWARD_POINTS_STAT, 1000000);
    CtlFrameListSelect(entries, 2);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_HERO_BTN_UNLOCK));
    EXPECT_EQ(StatusColor(page), UI_COLOR_DIM);

    // Unlocked: the hero's entry says so and it cannot be unlocked again.
    CtlFrameListSelect(entries, 1);
    Click(page, VN_UNLOCK_HERO_BTN_UNLOCK);
    EXPECT_EQ(Sent(), (Records{Rec(0x39, 1u | 0x0E000000u)}));
    Answer(CHAR_TRANSACTION_UNLOCK_HERO);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_HERO_BTN_UNLOCK));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, VN_HERO_ENTRY_STATUS)), UI_COLOR_DIM);
}

// The preview's name is a heading (text style 8) over the profession (7),
// whatever style the page gives its other texts.
TEST_F(VnUnlockHeroTest, ThePreviewNamesTheHeroAboveItsProfession)
{
    const CUiTestTextStyles styles(14);
    const uint32_t page = OpenUnlocks(CHAR_TRANSACTION_UNLOCK_HERO);
    ASSERT_TRUE(page);
    FrameSetTextStyle(page, 2);
    Offer({{1, 2, 0}});
    const uint32_t preview =
        FrameGetChild(FrameGetChild(page, VN_UNLOCK_HERO_LIST), VN_HERO_LIST_PREVIEW);
    const struct
    {
        uint32_t code;
        int32_t textStyle;
    } cases[] = {{VN_HERO_PREVIEW_NAME, 8}, {VN_HERO_PREVIEW_PROFESSION, 7}};
    for (const auto& c : cases) {
        const uint32_t text = FrameGetChild(preview, c.code);
        ASSERT_TRUE(text) << c.code;
        EXPECT_TRUE(FrameIsShown(text)) << c.code;
        EXPECT_EQ(FrameGetFontHeight(text), FrameTextStyleGetHeight(c.textStyle)) << c.code;
    }
}
