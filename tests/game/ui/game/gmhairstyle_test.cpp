// The stylist's rules: stepping past the last option, composing the packed
// appearance, the hair-colour icons' stand-in styles, random looks that
// keep the height, the window that sends nothing before the question, and
// its preview doll over the player's inventory.
#include "game/ui/game/gmhairstyle.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/game/gmdoll.h"
#include "tests/game/ui/game/inventory/invtest.h"

namespace {

// Fields of the packed appearance word.
const unsigned STYLIST_TEST_FACE = 0, STYLIST_TEST_HAIR_COLOR = 1, STYLIST_TEST_HAIR_STYLE = 2,
               STYLIST_TEST_PROFESSION = 3, STYLIST_TEST_HEIGHT = 5, STYLIST_TEST_SEX = 6,
               STYLIST_TEST_SKIN_COLOR = 7;

// Packs three fields and leaves the others at zero, so a test can OR a face or skin colour into
// the result.
uint32_t StylistTestWord(uint32_t profession, uint32_t sex, uint32_t hairStyle)
{
    return CharCliAppearanceEncode(STYLIST_TEST_PROFESSION, profession) |
           CharCliAppearanceEncode(STYLIST_TEST_SEX, sex) |
           CharCliAppearanceEncode(STYLIST_TEST_HAIR_STYLE, hairStyle);
}

} // namespace

TEST(GmStylistTest, ValuesWrapAndClamp)
{
    const struct
    {
        // One past the highest wraps to the first option, so 6 of 5 shows 0. Anything further out
        // clamps to the highest: 7 shows 5, and so does 0xffffffff, which is what stepping back
        // from 0 gives.
        uint32_t value, highest, shown;
    } cases[] = {{3, 5, 3}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {0xffffffff, 5, 5}, {40, 15, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(StylistClamp(c.value, c.highest), c.shown) << c.value;
}

TEST(GmStylistTest, ComposingKeepsWhatIsOutOfRange)
{
    // Hair colour and height stay zero here, so the values composed below can't be mistaken for
    // ones carried over.
    const uint32_t current = StylistTestWord(3, 0, 7) |
                             CharCliAppearanceEncode(STYLIST_TEST_FACE, 4) |
                             CharCliAppearanceEncode(STYLIST_TEST_SKIN_COLOR, 2);
    // The arguments after the current word are hair style, hair colour, skin colour, face and
    // height, then whether to change the sex. Only the 40 does not fit, and the current skin
    // colour 2 must survive it.
    const uint32_t word = StylistComposeAppearance(current, 9, 5, 40, 1, 12, false);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, word), 9u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_COLOR, word), 5u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SKIN_COLOR, word), 2u); // 40 is out of range
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_FACE, word), 1u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HEIGHT, word), 4u); // height 12 - 8
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_PROFESSION, word), 3u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, word), 0u);
    // Now none of the five values is in range, so the sex is all that may change.
    const uint32_t flipped = StylistComposeAppearance(current, 64, 32, 32, 32, 16, true);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, flipped), 1u);
    // Encoding ~0u gives the mask of the whole sex field. Clearing it from the result must give
    // back the current word, which works because the current sex is 0.
    EXPECT_EQ(flipped & ~CharCliAppearanceEncode(STYLIST_TEST_SEX, ~0u), current);
}

TEST(GmStylistTest, HairColourIconsShowAStyleThatShowsTheColour)
{
    const struct
    {
        uint32_t profession, sex, style, shown;
    } cases[] = {{3, 0, 7, 3}, {3, 0, 9, 9}, {3, 1, 4, 3}, {4, 0, 19, 15},
                 {1, 1, 20, 10}, {10, 0, 1, 0}, {9, 1, 3, 3}};
    for (const auto& c : cases) {
        const uint32_t word = StylistHairColorIconStyle(StylistTestWord(c.profession, c.sex, c.style));
        EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, word), c.shown)
            << c.profession << "/" << c.sex << "/" << c.style;
    }
    // Icon n of the hair-colour picker: colour n, the stand-in style.
    const uint32_t icon = StylistPickerIconWord(StylistTestWord(3, 0, 7), STYLIST_TEST_HAIR_COLOR, 6);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_COLOR, icon), 6u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, icon), 3u);
    const uint32_t style = StylistPickerIconWord(StylistTestWord(3, 0, 7), STYLIST_TEST_HAIR_STYLE, 8);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, style), 8u);
}

TEST(GmStylistTest, RandomKeepsTheHeight)
{
    // A fixed sequence in steps of 7 replaces real random numbers, so a failure repeats. It is
    // static, so the captureless lambda can reach it, and it runs on through the loop, giving each
    // round different numbers.
    static uint32_t s_next = 0;
    const auto counter = []() { return s_next += 7; };
    const StylistValues current{1, 2, 3, 4, 11};
    for (int i = 0; i < 20; ++i) {
        const StylistValues picked = StylistRandom(current, 3, 0, counter);
        EXPECT_EQ(picked.height, 11u);
        // The limits must be asked for the same profession and sex as the random look, here 3 and
        // 0.
        const StylistValues limits = StylistGetLimits(3, 0);
        EXPECT_LE(picked.face, limits.face);
    }
}

class GmStylistWindowTest : public GmMsgTest
{
};

TEST_F(GmStylistWindowTest, NothingIsSentBeforeTheQuestion)
{
    const uint32_t stylist = FrameCreate(m_listener, 0, 1, HairStyleProc, nullptr, u"Stylist");
    ASSERT_TRUE(stylist);
    const uint32_t apply = FrameGetChild(stylist, STYLIST_CHILD_APPLY);
    // Nothing has been changed yet, so there is nothing to apply; the click on the gender button
    // below is what enables it.
    EXPECT_FALSE(FrameIsEnabled(apply));
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_GENDER));
    EXPECT_TRUE(FrameIsEnabled(apply));
    CtlBtnClick(apply);
    // Apply only opens the question as a child of the window. The request waits for its answer, so
    // the channel must still be empty here.
    const uint32_t question = FrameGetChild(stylist, STYLIST_CHILD_CONFIRM);
    ASSERT_TRUE(question);
    EXPECT_TRUE(Sent().empty());
    // The answer is given as the notification the question would send its parent, without clicking
    // a button in it.
    FrameNotifyParent(question, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    const GmChanTest::Records sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The first word of a record is the message id and the second the composed appearance, whose
    // sex is now 1 after the one gender click.
    EXPECT_EQ(sent[0][0], 0x53u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, sent[0][1]), 1u);
    // The answer also closes the window, so the test does not destroy it.
    EXPECT_FALSE(FrameIsValid(stylist));
}

class GmStylistPreviewTest : public InvTest
{
};

TEST_F(GmStylistPreviewTest, ThePreviewWearsTheChosenLookAndAHelmOnlyWhenAsked)
{
    const uint32_t helmSlot = ItemTypeGetEquipSlot(16), shieldSlot = ItemTypeGetEquipSlot(24);
    // The slot indexes the doll's item list below, so the test must stop here if the type has no
    // slot in range.
    ASSERT_LT(helmSlot, ITEM_EQUIP_SLOTS);
    const uint32_t helm = 83;
    InvslotDefine(helm, 16, 0);
    // The helm is worn before the window opens, so its absence from the doll at first is the
    // window's choice and not an empty slot.
    ASSERT_TRUE(ItemCliItemPut(1, helm, 9, helmSlot));
    const uint32_t stylist = FrameCreate(m_listener, 0, 1, HairStyleProc, nullptr, u"Stylist");
    ASSERT_TRUE(stylist);
    const uint32_t preview = FrameGetChild(stylist, STYLIST_CHILD_PREVIEW);
    // Looks the doll up and reads its state afresh on each call, so checks made after a click see
    // the current doll.
    const auto doll = [&]() {
        GmDollState state;
        EXPECT_TRUE(GmDollGetState(FrameGetChild(preview, 0), &state));
        return state;
    };
    // Starts from ~0u so that a message nobody answers does not read as a valid word of zero.
    const auto word = [&]() {
        uint32_t shown = ~0u;
        FrameSendMessage(preview, STYLIST_PREVIEW_MSG_GET_WORD, nullptr, &shown);
        return shown;
    };
    EXPECT_EQ(doll().items[shieldSlot], INVSLOT_T_SHIELD);
    EXPECT_EQ(doll().items[helmSlot], 0u);
    const uint32_t before = word();
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_HELM));
    EXPECT_EQ(doll().items[helmSlot], helm);
    // Showing the helm changes only the doll's items; the appearance word stays as it was.
    EXPECT_EQ(word(), before);
    // The other sex and a new height show on the doll before anything is
    // sent.
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_GENDER));
    const uint32_t slider = FrameGetChild(stylist, STYLIST_CHILD_SIZE);
    CtlSliderSetValue(slider, 12);
    // The test sends the slider's notification itself, so the window reads the new value without
    // depending on CtlSliderSetValue to report it.
    FrameNotifyParent(slider, 8, 0, 0);
    // Comparing with the other sex of `before` holds whichever sex the player started with.
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, word()),
              1 - CharCliAppearanceGet(STYLIST_TEST_SEX, before));
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HEIGHT, word()), 12u - 8u);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(stylist);
}
