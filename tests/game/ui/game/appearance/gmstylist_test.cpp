// The stylist's rules: stepping past the last option, composing the packed
// appearance, the hair-colour icons' stand-in styles, random looks that
// keep the height, the window that sends nothing before the question, and
// its preview doll over the player's inventory.
#include "game/ui/game/appearance/gmstylist.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/appearance/gmdollicon.h"
#include "tests/game/ui/game/inventory/invtest.h"

#include <vector>

namespace {

// Fields of the packed appearance word.
const unsigned STYLIST_TEST_FACE = 0, STYLIST_TEST_HAIR_COLOR = 1, STYLIST_TEST_HAIR_STYLE = 2,
               STYLIST_TEST_PROFESSION = 3, STYLIST_TEST_HEIGHT = 5, STYLIST_TEST_SEX = 6,
               STYLIST_TEST_SKIN_COLOR = 7;

// Fields not named here stay zero, so a test can OR further fields into the result without
// disturbing these three.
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
        // One past the highest wraps to 0, as when stepping forward from the last option. Anything
        // further off is held at the highest: with 5 as the highest, 6 gives 0 but 7 gives 5.
        // Stepping back from 0 underflows to 0xffffffff, which also lands on 5, so both directions
        // wrap.
        uint32_t value, highest, shown;
    } cases[] = {{3, 5, 3}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {0xffffffff, 5, 5}, {40, 15, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(StylistClamp(c.value, c.highest), c.shown) << c.value;
}

TEST(GmStylistTest, ComposingKeepsWhatIsOutOfRange)
{
    // Sex and height are left at 0; the mask comparison at the end of the test depends on sex
    // being 0 here.
    const uint32_t current = StylistTestWord(3, 0, 7) |
                             CharCliAppearanceEncode(STYLIST_TEST_FACE, 4) |
                             CharCliAppearanceEncode(STYLIST_TEST_SKIN_COLOR, 2);
    // The arguments after the current word are hair style, hair colour, skin colour, face, height
    // and whether to flip the sex. A value out of range leaves its own field as it was, without
    // rejecting the others.
    const uint32_t word = StylistComposeAppearance(current, 9, 5, 40, 1, 12, false);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, word), 9u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_COLOR, word), 5u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SKIN_COLOR, word), 2u); // 40 is out of range
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_FACE, word), 1u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HEIGHT, word), 4u); // height 12 - 8
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_PROFESSION, word), 3u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, word), 0u);
    // Every value here is out of range, so the flipped sex is the only change allowed.
    const uint32_t flipped = StylistComposeAppearance(current, 64, 32, 32, 32, 16, true);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, flipped), 1u);
    // All ones encoded into the sex field act as its mask. Clearing it leaves all the other bits
    // to compare, which can equal the current word only because that word has sex 0.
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
    // The hair-style picker puts the index in as the style itself, so icon 8 has style 8.
    const uint32_t style = StylistPickerIconWord(StylistTestWord(3, 0, 7), STYLIST_TEST_HAIR_STYLE, 8);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, style), 8u);
}

TEST(GmStylistTest, RandomKeepsTheHeight)
{
    // Static storage lets the lambda advance the count without a capture. It yields 7, 14, 21 and
    // so on across all the rounds, so each run of the loop sees the same repeatable sequence.
    static uint32_t s_next = 0;
    const auto counter = []() { return s_next += 7; };
    // The last value is the height, the one that must survive every round.
    const StylistValues current{1, 2, 3, 4, 11};
    for (int i = 0; i < 20; ++i) {
        const StylistValues picked = StylistRandom(current, 3, 0, counter);
        EXPECT_EQ(picked.height, 11u);
        // Limits are inclusive highest indices for the same profession and sex that the random
        // look was drawn for.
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
    // Apply starts disabled because nothing differs yet; the gender click makes the first change
    // and enables it.
    const uint32_t apply = FrameGetChild(stylist, STYLIST_CHILD_APPLY);
    EXPECT_FALSE(FrameIsEnabled(apply));
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_GENDER));
    EXPECT_TRUE(FrameIsEnabled(apply));
    CtlBtnClick(apply);
    const uint32_t question = FrameGetChild(stylist, STYLIST_CHILD_CONFIRM);
    ASSERT_TRUE(question);
    EXPECT_TRUE(Sent().empty());
    // The dialog's answer is delivered as a notification from the question itself, so the test
    // needs no button frame inside it.
    FrameNotifyParent(question, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    // Reading the records also empties the log, so they are kept in a local for the checks that
    // follow.
    const GmChanTest::Records sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x53u);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, sent[0][1]), 1u);
    EXPECT_FALSE(FrameIsValid(stylist));
}

// Each picker stands under its label, clear of it and of the next label
// by the selected icon's border (4 units), which would hide their text.
TEST_F(GmStylistWindowTest, PickersKeepClearOfTheirLabels)
{
    const uint32_t stylist = FrameCreate(m_listener, 0, 1, HairStyleProc, nullptr, u"Stylist");
    ASSERT_TRUE(stylist);
    // The size is set and a step run before any geometry is read, so the spans describe the
    // laid-out window.
    FrameSetRect(stylist, FramePoint{0, 0}, FramePoint{600, 560});
    Step(0.1f);
    // Rows from the top: label, picker; the height slider's label last.
    const uint32_t rows[][2] = {{6, STYLIST_CHILD_HAIR_STYLE},
                                {5, STYLIST_CHILD_HAIR_COLOR},
                                {9, STYLIST_CHILD_FACE},
                                {7, STYLIST_CHILD_SKIN_COLOR}};
    // The y axis points up: a frame's position is its bottom edge, and a frame higher in the
    // window has larger values.
    const auto span = [&](uint32_t code, float* bottom, float* top) {
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(stylist, code), &pos, &size, nullptr, nullptr);
        *bottom = pos.y;
        *top = pos.y + size.y;
    };
    for (unsigned i = 0; i < 4; ++i) {
        float labelBottom, labelTop, pickerBottom, pickerTop, nextBottom, nextTop;
        span(rows[i][0], &labelBottom, &labelTop);
        span(rows[i][1], &pickerBottom, &pickerTop);
        // The last picker has no row below it, so it is measured against the height slider's
        // label, code 8.
        span(i + 1 < 4 ? rows[i + 1][0] : 8, &nextBottom, &nextTop);
        // A collapsed picker would pass both clearance checks below, so its height is checked
        // first.
        EXPECT_GT(pickerTop - pickerBottom, 40.0f) << i;
        // With a label bottom at 300, for example, the picker's top may reach 296 at most.
        EXPECT_LE(pickerTop + 4, labelBottom) << i;
        EXPECT_LE(nextTop + 4, pickerBottom) << i;
    }
    FrameDestroy(stylist);
}

// A picker: one small doll per index up to the highest, the selection
// marked and kept in view, each icon showing its own value of the field
// (hair colours on a style that shows them), a click naming its index.
TEST_F(GmStylistWindowTest, PickerIconsFollowTheHighestIndexAndNameTheOneClicked)
{
    // The owner procedure has no captures, so the picked indices live in a static. It outlasts the
    // test and is cleared first in case the test runs again in the same process.
    static std::vector<uintptr_t> s_picked;
    s_picked.clear();
    const auto owner = [](const FrameMsgHdr* hdr, void* msg, void* out) -> int32_t {
        // The message is a notify record only for this message id, so everything else goes to the
        // base procedure before the cast.
        if (hdr->msgId != FRAME_MSG_NOTIFY)
            return FrameCallBaseProc(hdr, msg, out);
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == STYLIST_NOTIFY_PICKED)
            s_picked.push_back(rec->param);
        return 0;
    };
    const uint32_t parent = FrameCreate(m_listener, 0, 2, owner, nullptr, u"Owner");
    const uint32_t picker =
        FrameCreate(parent, 0, STYLIST_CHILD_HAIR_COLOR, StylistPickerProc, nullptr, u"Picker");
    ASSERT_TRUE(picker);
    // Room for exactly three icons, which forces the row to scroll once a later option is
    // selected.
    FrameSetRect(picker, FramePoint{0, 0}, FramePoint{3 * GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE});
    // The value travels in the message pointer itself, not in memory it points to.
    const auto send = [&](uint32_t msgId, uint32_t value) {
        FrameSendMessage(picker, msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    };
    const auto icon = [&](uint32_t index) { return FrameGetChild(picker, index); };
    const auto figure = [&](uint32_t index) {
        GmDollState state{};
        EXPECT_TRUE(GmDollGetState(FrameGetChild(icon(index), AGENT_DOLL_CHILD_RENDERER), &state));
        return state;
    };
    // Lists the icons with the selected background. The count must not exceed the icons that
    // exist, since reading a missing doll's state fails the test.
    const auto marked = [&](uint32_t count) {
        std::vector<uint32_t> on;
        for (uint32_t index = 0; index < count; ++index)
            if (figure(index).backColor[0] == 0xf0)
                on.push_back(index);
        return on;
    };
    send(STYLIST_PICKER_MSG_FIELD, STYLIST_TEST_HAIR_COLOR);
    // The highest index is inclusive: 5 makes six icons, 0 to 5. It is set before the selection so
    // that 4 is already a valid option.
    send(STYLIST_PICKER_MSG_HIGHEST, 5);
    send(STYLIST_PICKER_MSG_BASE, StylistTestWord(3, 0, 7));
    send(STYLIST_PICKER_MSG_SELECT, 4);
    EXPECT_TRUE(icon(5));
    EXPECT_FALSE(icon(6));
    EXPECT_EQ(marked(6), std::vector<uint32_t>{4});
    // Three fit: the row scrolls to keep option 4 in view.
    EXPECT_TRUE(FrameIsShown(icon(4)));
    EXPECT_FALSE(FrameIsShown(icon(0)));
    for (uint32_t index = 0; index <= 5; ++index) {
        const uint32_t word = FrameAsk<uint32_t>(picker, STYLIST_PICKER_MSG_ICON_WORD, 0,
                                                 reinterpret_cast<void*>(uintptr_t(index)));
        EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_COLOR, word), index);
        EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HAIR_STYLE, word), 3u) << index;
    }
    EXPECT_EQ(figure(2).alpha, 0u);
    Step(1.0f);
    EXPECT_EQ(figure(2).alpha, 255u) << "the icons fade in";
    // The icons look at the head; a new base word keeps that view without
    // zooming in further.
    send(STYLIST_PICKER_MSG_BASE, StylistTestWord(4, 0, 7));
    Step(1.0f);
    const GmDollState head = figure(2);
    // After the base word changes the model may still be loading; until it is ready, the view it
    // will take is held as pending.
    EXPECT_EQ(head.modelReady ? head.viewKind : head.pendingKind, 3u);
    EXPECT_LT(head.wantedZoom, 0.5f);
    EXPECT_FALSE(head.pendingZoomIn);
    // Fewer options: the selection moves to the last one left.
    send(STYLIST_PICKER_MSG_HIGHEST, 2);
    EXPECT_FALSE(icon(3));
    EXPECT_EQ(marked(3), std::vector<uint32_t>{2});
    FrameNotifyParent(icon(1), AGENT_DOLL_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(s_picked, std::vector<uintptr_t>{1});
    FrameDestroy(parent);
}

// Built on the inventory fixture because the preview is checked against equipped items, the shield
// among them.
class GmStylistPreviewTest : public InvTest
{
};

TEST_F(GmStylistPreviewTest, ThePreviewWearsTheChosenLookAndAHelmOnlyWhenAsked)
{
    const uint32_t helmSlot = ItemTypeGetEquipSlot(16), shieldSlot = ItemTypeGetEquipSlot(24);
    // Both slots index the doll's item array below, so a helm slot out of range must stop the test
    // here.
    ASSERT_LT(helmSlot, ITEM_EQUIP_SLOTS);
    const uint32_t helm = 83;
    InvslotDefine(helm, 16, 0);
    // The helm is equipped before the window opens, so its absence from the doll at first is the
    // preview's choice and not a missing item.
    ASSERT_TRUE(ItemCliItemPut(1, helm, 9, helmSlot));
    const uint32_t stylist = FrameCreate(m_listener, 0, 1, HairStyleProc, nullptr, u"Stylist");
    ASSERT_TRUE(stylist);
    const uint32_t preview = FrameGetChild(stylist, STYLIST_CHILD_PREVIEW);
    const auto doll = [&]() {
        GmDollState state;
        EXPECT_TRUE(GmDollGetState(FrameGetChild(preview, 0), &state));
        return state;
    };
    const auto word = [&]() {
        return FrameAsk<uint32_t>(preview, STYLIST_PREVIEW_MSG_GET_WORD, ~0u);
    };
    EXPECT_EQ(doll().items[shieldSlot], INVSLOT_T_SHIELD);
    EXPECT_EQ(doll().items[helmSlot], 0u);
    const uint32_t before = word();
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_HELM));
    EXPECT_EQ(doll().items[helmSlot], helm);
    // The helm option changes only what the doll wears; the appearance word stays the same.
    EXPECT_EQ(word(), before);
    // The other sex and a new height show on the doll before anything is
    // sent.
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_GENDER));
    const uint32_t slider = FrameGetChild(stylist, STYLIST_CHILD_SIZE);
    CtlSliderSetValue(slider, 12);
    // Setting the value is followed by the notice that ends a slider move, sent by hand in the
    // slider's name.
    FrameNotifyParent(slider, CTLSLIDER_NOTIFY_ENDED, 0, 0);
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_SEX, word()),
              1 - CharCliAppearanceGet(STYLIST_TEST_SEX, before));
    // The slider counts from 8 while the packed field counts from 0, so 12 is stored as 4.
    EXPECT_EQ(CharCliAppearanceGet(STYLIST_TEST_HEIGHT, word()), 12u - 8u);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(stylist);
}
