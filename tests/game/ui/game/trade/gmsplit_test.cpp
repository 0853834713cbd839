// The gold and item split dialogs on the frame system: what the player types
// or clicks, what they report to their parent, and how the item dialog
// follows its stack.
#include "game/ui/game/trade/gmsplit.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "tests/game/ui/uitest.h"

#include <string>
#include <vector>

namespace {

const uint32_t GMSPLIT_TEST_ITEM = 20;

// One recorded notification. The result is held by value, so it can be checked after the dialog
// that sent it has closed.
struct GmsplitNote
{
    uint32_t notifyId;
    uintptr_t param;
    GmItemSplitResult result;
};

// Kept at file scope because the frame procedure is a plain function with no access to the test
// object. SetUp clears it, so a count such as "exactly one" refers to the current test.
std::vector<GmsplitNote> s_gmsplitNotes;

// The parent keeps the notifications of its dialog.
int32_t GmsplitParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Only notifications numbered from FRAME_NOTIFY_EX upwards are recorded and answered here;
    // every other message goes on to the base procedure.
    if (hdr->msgId == FRAME_MSG_NOTIFY &&
        static_cast<const FrameNotifyRec*>(msg)->notifyId >= FRAME_NOTIFY_EX) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        GmsplitNote note = {rec->notifyId, rec->param, {}};
        // Data that is present is read as a GmItemSplitResult and copied at once. Without data the
        // result stays zeroed and the sender's answer is in param, as with the gold dialog's
        // amount.
        if (rec->data)
            note.result = *reinterpret_cast<const GmItemSplitResult*>(rec->data);
        s_gmsplitNotes.push_back(note);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmSplitTest : public UiTest
{
  protected:
    // The inventory must exist before a test adds gold; the 1 passed here is the same one the gold
    // calls pass. The parent comes last, once the frame system, the empty note list and the item
    // data are ready.
    void SetUp() override
    {
        UiTest::SetUp();
        s_gmsplitNotes.clear();
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 4, 0));
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, GmsplitParentProc, nullptr, u"P");
    }
    // Only the parent is destroyed. The dialogs are created beneath it, and m_dialog may name one
    // that has already closed itself. The item data is reset after the frames are gone.
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        ItemCliReset();
        UiTest::TearDown();
    }

    // Defines the one item that the split dialog works on; its quantity is the upper limit for
    // what can be typed or spun.
    static void Stack(uint32_t quantity)
    {
        ItemCliDefinition def;
        def.itemId = GMSPLIT_TEST_ITEM;
        def.fileId = 0x100;
        def.type = 11;
        ItemCliDetails details;
        details.quantity = quantity;
        details.baseName = TextEncodeId(5000);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
    }

    // The create record is a local and the dialog gets its address, so that address is dead once
    // this returns. The dialog is given a place and size here;
    // UnplacedDialogsTakeTheirSizeAndBorder covers opening without them.
    uint32_t OpenItemSplit()
    {
        GmItemSplitCreate create = {GMSPLIT_TEST_ITEM, TextEncodeId(1), TextEncodeId(2)};
        GmItemSplitCreate* param = &create;
        m_dialog = FrameCreate(m_parent, 0, 5, GmItemSplitProc, param, u"GmItemSplit");
        FrameSetRect(m_dialog, FramePoint{100, 100}, FramePoint{280, 112});
        Step();
        return m_dialog;
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }

    // The player's typing: the edit's text changes and it tells its parent.
    void Type(uint32_t edit, const char16_t* text)
    {
        // The dialog may rewrite the edit while it handles the notification, so reading the text
        // afterwards gives the corrected value: "010" typed reads back as "10".
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }

    // The buffer starts zeroed, so an empty edit reads as an empty string. Its 32 characters leave
    // ample room for the ten digits of the largest 32-bit amount.
    std::u16string Text(uint32_t edit) const
    {
        char16_t text[32] = {};
        CtlEditGetText(edit, 32, text);
        return text;
    }

    void Click(uint32_t parent, uint32_t code) { CtlBtnClick(FrameGetChild(parent, code)); }

    uint32_t m_parent = 0;
    uint32_t m_dialog = 0;
};

// The whole text must be digits: a sign, a space, a hex prefix or an empty text fails. 4294967295
// is the largest 32-bit value, and one more is refused instead of wrapping to 0.
TEST(GmSplitParse, DecimalDigitsOnly)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {u"010", true, 10},        {u"7", true, 7},
        {u"0", true, 0},           {u"0x10", false, 0},
        {u"1 2", false, 0},        {u"", false, 0},
        {u"-3", false, 0},         {u"4294967295", true, 4294967295u},
        {u"4294967296", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(GmSplitParseDecimal(c.text, &value), c.ok);
        // The output is compared only on success; what a failed parse leaves in it is not part of
        // this check.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(GmSplitTest, TypingIsReadAsDecimalWithinTheStack)
{
    Stack(12);
    OpenItemSplit();
    const uint32_t edit = Child(GM_ITEM_SPLIT_EDIT_VALUE);
    const uint32_t ok = Child(GM_ITEM_SPLIT_BTN_OK);
    EXPECT_EQ(Text(edit), u"1");
    EXPECT_TRUE(FrameIsEnabled(ok));

    Type(edit, u"010"); // ten, not octal eight
    EXPECT_EQ(Text(edit), u"10");
    Type(edit, u"0"); // nothing: the edit empties and OK waits
    EXPECT_EQ(Text(edit), u"");
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(edit, u"7");
    // The limit is 12, so 13 is refused as a whole and not cut down to 12; the edit returns to the
    // last accepted value, 7.
    Type(edit, u"13"); // above the stack: the previous value stays
    EXPECT_EQ(Text(edit), u"7");

    Click(m_dialog, GM_ITEM_SPLIT_BTN_OK);
    Step();
    // Exactly one note also shows that none of the typing above reached the parent; only OK
    // reports.
    ASSERT_EQ(s_gmsplitNotes.size(), 1u);
    EXPECT_EQ(s_gmsplitNotes[0].notifyId, GM_SPLIT_NOTIFY_DONE);
    EXPECT_EQ(s_gmsplitNotes[0].result.itemId, GMSPLIT_TEST_ITEM);
    EXPECT_EQ(s_gmsplitNotes[0].result.value, 7u);
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(GmSplitTest, SpinnerAndMaxStayWithinOneAndTheStack)
{
    Stack(3);
    OpenItemSplit();
    const uint32_t edit = Child(GM_ITEM_SPLIT_EDIT_VALUE);
    const uint32_t spinner = Child(GM_ITEM_SPLIT_SPINNER);
    FrameNotifyParent(spinner, 6, 0, 0); // down from 1: stays
    EXPECT_EQ(Text(edit), u"1");
    // Four steps up from 1 go 2, 3 and then stay at 3, the stack's size.
    for (int i = 0; i < 4; ++i)
        FrameNotifyParent(spinner, 7, 0, 0);
    EXPECT_EQ(Text(edit), u"3");
    FrameNotifyParent(spinner, 6, 0, 0);
    EXPECT_EQ(Text(edit), u"2");
    // Focus is taken away first, so the check at the end proves that the Max button itself puts it
    // on the edit.
    FrameSetFocus(0);
    Click(m_dialog, GM_ITEM_SPLIT_BTN_MAX);
    Step();
    EXPECT_EQ(Text(edit), u"3");
    EXPECT_EQ(FrameGetFocus(), edit);
}

TEST_F(GmSplitTest, FollowsAShrinkingStackAndClosesWhenItGoes)
{
    Stack(10);
    OpenItemSplit();
    const uint32_t edit = Child(GM_ITEM_SPLIT_EDIT_VALUE);
    Type(edit, u"8");
    // Another item's change is not this dialog's.
    uint32_t other[1] = {GMSPLIT_TEST_ITEM + 1};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_CHANGED, other, nullptr);
    EXPECT_EQ(Text(edit), u"8");
    // The chosen 8 no longer fits a stack of 5 and drops to 5. The text is read without a Step, so
    // the dialog has to follow during the call itself.
    ItemCliSetQuantity(GMSPLIT_TEST_ITEM, 5); // the item client announces it
    EXPECT_EQ(Text(edit), u"5");

    // The dialog only has to store the target and hand it back. The read record starts at zero, so
    // 3 and 2 can come only from the dialog.
    GmItemSplitTarget target = {3, 2}, read = {};
    FrameSendMessage(m_dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    FrameSendMessage(m_dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, &read, nullptr);
    EXPECT_EQ(read.targetBag, 3u);
    EXPECT_EQ(read.targetSlot, 2u);

    // Here the item id is the second element, unlike the changed message above, where it is the
    // first.
    uint32_t gone[2] = {0, GMSPLIT_TEST_ITEM};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_LEFT, gone, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(m_dialog));
    // Closing because the item went is silent: the parent gets no result, so it cannot mistake
    // this for a confirmed split.
    EXPECT_TRUE(s_gmsplitNotes.empty());
}

// Platinum counts as 1000 gold, so the carried 1234 reads as 1 platinum and 234 gold. OK is
// enabled only while the amount is above zero.
TEST_F(GmSplitTest, GoldOkWaitsForAnAmountAndMaxTakesTheCarriedGold)
{
    ASSERT_TRUE(ItemCliAddGold(1, 1234));
    GmGoldSplitCreate create = {TextEncodeId(1), TextEncodeId(2)};
    GmGoldSplitCreate* param = &create;
    m_dialog =
        FrameCreate(m_parent, GOLD_EDIT_STYLE_CHARACTER, 6, GmGoldSplitProc, param, u"GmGoldSplit");
    Step();
    const uint32_t goldEdit = Child(GM_GOLD_SPLIT_GOLD_EDIT);
    const uint32_t ok = Child(GM_GOLD_SPLIT_BTN_OK);
    EXPECT_FALSE(FrameIsEnabled(ok));
    const uint32_t box = FrameGetChild(goldEdit, 0);
    // Two platinum is 2000, more than the 1234 carried, so the amount stays at zero and OK stays
    // disabled.
    Type(FrameGetChild(goldEdit, GOLD_EDIT_CHILD_PLATINUM), u"2"); // above what is carried: refused
    EXPECT_FALSE(FrameIsEnabled(ok));
    // Leading zeros are dropped as decimal, giving 100, which lies within 1234.
    Type(box, u"0100");
    EXPECT_TRUE(FrameIsEnabled(ok));
    Type(box, u"0");
    EXPECT_FALSE(FrameIsEnabled(ok));

    Click(m_dialog, GM_GOLD_SPLIT_BTN_MAX);
    EXPECT_TRUE(FrameIsEnabled(ok));
    EXPECT_EQ(Text(box), u"234");
    EXPECT_EQ(Text(FrameGetChild(goldEdit, GOLD_EDIT_CHILD_PLATINUM)), u"1");
    Click(m_dialog, GM_GOLD_SPLIT_BTN_OK);
    Step();
    ASSERT_EQ(s_gmsplitNotes.size(), 1u);
    EXPECT_EQ(s_gmsplitNotes[0].notifyId, GM_SPLIT_NOTIFY_DONE);
    // The gold dialog reports its amount in param, while the item dialog sends a result record.
    EXPECT_EQ(s_gmsplitNotes[0].param, 1234u);
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

// The game view opens both dialogs without a place (styles 0x30): each
// comes up centred at its form's size inside the game dialog border, with
// every button where a click reaches it.
TEST_F(GmSplitTest, UnplacedDialogsTakeTheirSizeAndBorder)
{
    Stack(10);
    ASSERT_TRUE(ItemCliAddGold(1, 50));
    // Both records live in the test body, so they outlast the dialogs that the loop creates from
    // their addresses.
    GmItemSplitCreate item = {GMSPLIT_TEST_ITEM, TextEncodeId(1), TextEncodeId(2)};
    GmGoldSplitCreate gold = {TextEncodeId(1), TextEncodeId(2)};
    const struct
    {
        FrameProc proc;
        void* param;
        uint32_t buttons[2];
    } cases[] = {
        {GmItemSplitProc, &item, {GM_ITEM_SPLIT_BTN_OK, GM_ITEM_SPLIT_BTN_CANCEL}},
        {GmGoldSplitProc, &gold, {GM_GOLD_SPLIT_BTN_MAX, GM_GOLD_SPLIT_BTN_CANCEL}},
    };
    for (const auto& c : cases) {
        m_dialog = FrameCreate(m_parent, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL, 7, c.proc,
                               c.param, u"Split");
        Step();
        FramePoint pos{0, 0}, size{0, 0};
        FrameGetGeometry(m_dialog, &pos, &size, nullptr, nullptr);
        const FrameRect margins = FrameGetMargins(m_dialog);
        // The form size is a lower bound, because the border may add to it; the left margin above
        // zero shows that the border is there.
        EXPECT_GE(size.x, 280.0f);
        EXPECT_GE(size.y, 112.0f);
        EXPECT_GT(margins.left, 0.0f);
        // 512 is half of the 1024-pixel screen width; one pixel of tolerance absorbs rounding.
        EXPECT_NEAR(pos.x + size.x / 2, 512.0f, 1.0f);
        for (uint32_t code : c.buttons) {
            const uint32_t button = Child(code);
            FramePoint bsize{0, 0};
            FrameGetGeometry(button, nullptr, &bsize, nullptr, nullptr);
            // Half the button's size is its middle in its own coordinates; converting to frame 0
            // gives screen coordinates.
            const FramePoint middle =
                FrameConvertPoint(button, FramePoint{bsize.x / 2, bsize.y / 2}, 0);
            // The hit test takes window fractions of the 1024 x 768 screen.
            uint32_t element = 0;
            // The hit test must return the button itself, which fails if another frame covers its
            // middle.
            EXPECT_EQ(FrameHitTest(middle.x / 1024, middle.y / 768, FRAME_MOUSE_LEFT, &element),
                      button)
                << code;
        }
        if (c.proc == GmItemSplitProc) {
            // The spinner's two buttons share its height.
            const uint32_t spinner = Child(GM_ITEM_SPLIT_SPINNER);
            for (uint32_t half : {0u, 1u}) {
                FramePoint hsize{0, 0};
                FrameGetGeometry(FrameGetChild(spinner, half), nullptr, &hsize, nullptr, nullptr);
                EXPECT_EQ(hsize.y, 12.0f) << half;
            }
        }
        // The dialog goes before the next one opens, since both are modal and use the same child
        // code under the same parent.
        FrameDestroy(m_dialog);
        Step();
    }
}

// Each transfer is the smaller of what the source holds and the room left in the target, with
// 100000 for carried gold and 1000000 for storage. With 99500 carried and 3000 stored, 500 can be
// withdrawn; with 50 carried and 999999 stored, 1 can be deposited.
TEST_F(GmSplitTest, TheGoldCapsLeaveRoomInEachPurse)
{
    const struct
    {
        int32_t carried, stored;
        uint32_t withdraw, deposit;
    } cases[] = {
        {99500, 3000, 500, 99500}, {100000, 3000, 0, 100000}, {50, 999999, 99950, 1},
        {50, 1000000, 99950, 0},   {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The add calls are relative, so adding the negative of the current amount empties both
        // purses before each case.
        ItemCliAddGold(1, -int32_t(ItemCliGetGold()));
        ItemCliAddGoldStorage(1, -int32_t(ItemCliGetGoldStorage()));
        ASSERT_TRUE(ItemCliAddGold(1, c.carried));
        ASSERT_TRUE(ItemCliAddGoldStorage(1, c.stored));
        EXPECT_EQ(GoldGetMaxWithdraw(), c.withdraw) << c.carried << " " << c.stored;
        EXPECT_EQ(GoldGetMaxDeposit(), c.deposit) << c.carried << " " << c.stored;
    }
}

TEST_F(GmSplitTest, TheGoldEditTypesPlatinumAndGoldAndStepsWithinItsRange)
{
    ASSERT_TRUE(ItemCliAddGold(1, 9345));
    m_dialog = FrameCreate(m_parent, GOLD_EDIT_STYLE_CHARACTER, 8, GoldEditProc, nullptr, u"Gold");
    FrameSetRect(m_dialog, FramePoint{10, 10}, FramePoint{150, 24});
    Step();
    const uint32_t plat = FrameGetChild(m_dialog, GOLD_EDIT_CHILD_PLATINUM);
    const uint32_t gold = FrameGetChild(m_dialog, GOLD_EDIT_CHILD_GOLD);
    // The amount comes back as the message's return value, so no output buffer is needed.
    auto value = [&] {
        return uint32_t(FrameSendMessage(m_dialog, GOLD_EDIT_MSG_GET_VALUE, nullptr, nullptr));
    };
    EXPECT_EQ(FrameSendMessage(m_dialog, GOLD_EDIT_MSG_GET_MAX, nullptr, nullptr), 9345);

    // The amount travels in the message pointer itself, not behind it. A null pointer therefore
    // means 0, which the later calls use to reset the value and the minimum.
    FrameSendMessage(m_dialog, GOLD_EDIT_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(2345)),
                     nullptr);
    EXPECT_EQ(Text(plat), u"2");
    EXPECT_EQ(Text(gold), u"345");
    Type(plat, u"7"); // 7,345 lies within the range
    EXPECT_EQ(value(), 7345u);
    Type(plat, u"12"); // 12,345 does not: the old amount stays
    EXPECT_EQ(value(), 7345u);
    EXPECT_EQ(Text(plat), u"7");
    // Each box changes only its own part: 7 platinum stay and the gold part goes from 345 to 9,
    // giving 7009.
    Type(gold, u"9");
    EXPECT_EQ(value(), 7009u);

    // Down at 0 stays at 0; up near the top stops at the maximum.
    FrameSendMessage(m_dialog, GOLD_EDIT_MSG_SET_VALUE, nullptr, nullptr);
    // Child 0 of a spinner steps down and child 1 steps up.
    Click(FrameGetChild(m_dialog, GOLD_EDIT_CHILD_SPIN_GOLD), 0);
    EXPECT_EQ(value(), 0u);
    Click(FrameGetChild(m_dialog, GOLD_EDIT_CHILD_SPIN_GOLD), 1);
    EXPECT_EQ(value(), 1u);
    FrameSendMessage(m_dialog, GOLD_EDIT_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(9000)),
                     nullptr);
    // One platinum up from 9000 would be 10000, above the 9345 carried, so the value stops at
    // 9345. The step down then takes a full 1000 and gives 8345.
    Click(FrameGetChild(m_dialog, GOLD_EDIT_CHILD_SPIN_PLATINUM), 1);
    EXPECT_EQ(value(), 9345u);
    Click(FrameGetChild(m_dialog, GOLD_EDIT_CHILD_SPIN_PLATINUM), 0);
    EXPECT_EQ(value(), 8345u);

    // The minimum wins over the maximum; less gold carried lowers the top.
    FrameSendMessage(m_dialog, GOLD_EDIT_MSG_SET_MIN, reinterpret_cast<void*>(uintptr_t(10000)),
                     nullptr);
    // A minimum of 10000 lies above the maximum of 9345, and the value is raised to it all the
    // same.
    EXPECT_EQ(value(), 10000u);
    FrameSendMessage(m_dialog, GOLD_EDIT_MSG_SET_MIN, nullptr, nullptr);
    // Removing 9000 of 9345 leaves 345. The message carries the new amount as its second element,
    // and both the maximum and the current value come down to it.
    ASSERT_TRUE(ItemCliAddGold(1, -9000));
    uint32_t carried[2] = {0, ItemCliGetGold()};
    FrameBroadcastMessage(ITEM_UI_MSG_GOLD, carried, nullptr);
    EXPECT_EQ(FrameSendMessage(m_dialog, GOLD_EDIT_MSG_GET_MAX, nullptr, nullptr), 345);
    EXPECT_EQ(value(), 345u);
}

// The character's gold display lends its icons to a drag of that gold; a
// drop nobody takes comes back to the display's parent as refused.
TEST_F(GmSplitTest, TheGoldIconsDragTheCarriedGold)
{
    ASSERT_TRUE(ItemCliAddGold(1, 500));
    m_dialog = FrameCreate(m_parent, GOLD_DISPLAY_STYLE_CHARACTER | GOLD_DISPLAY_STYLE_LEFT, 9,
                           GoldDisplayProc, nullptr, u"Gold");
    FrameSetRect(m_dialog, FramePoint{100, 100}, FramePoint{200, 32});
    Step();
    const uint32_t icon = FrameGetChild(m_dialog, GOLD_DISPLAY_CHILD_GOLD_ICON);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(FrameIsEnabled(icon));
    FramePoint size{0, 0};
    FrameGetGeometry(icon, nullptr, &size, nullptr, nullptr);
    const FramePoint middle = FrameConvertPoint(icon, FramePoint{size.x / 2, size.y / 2}, 0);
    FrameMouseEvent press = {};
    press.x = middle.x / 1024;
    press.y = middle.y / 768;
    // The pointer moves onto the icon before the button goes down, as it would with a real mouse.
    FrameOnMouseMove(press);
    press.buttonState = 1;
    FrameOnMouseDown(press);
    Step();
    EXPECT_TRUE(FrameGetChild(0, uint32_t(-2))); // the picture under the pointer
    // Copied from the press, so the button still counts as held during the move, which makes it a
    // drag. It is cleared only for the release.
    FrameMouseEvent away = press;
    // 0.9 of the screen is about pixel 922 across and 691 down, well away from the display, which
    // ends at 300 and 132.
    away.x = 0.9f;
    away.y = 0.9f;
    FrameOnMouseMove(away);
    away.buttonState = 0;
    FrameOnMouseUp(away);
    Step();
    EXPECT_FALSE(FrameGetChild(0, uint32_t(-2)));
    ASSERT_FALSE(s_gmsplitNotes.empty());
    // Only the last note is checked, so earlier ones from the same drag do not matter. Its param
    // of 0 marks the drop as refused.
    EXPECT_EQ(s_gmsplitNotes.back().notifyId, GOLD_ICON_NOTIFY_DROPPED);
    EXPECT_EQ(s_gmsplitNotes.back().param, 0u);

    // A display of an amount given lends nothing.
    FrameDestroy(m_dialog);
    // Without the character style the icon still exists but is disabled, so a drag cannot start
    // from it.
    m_dialog = FrameCreate(m_parent, 0, 9, GoldDisplayProc, nullptr, u"Price");
    Step();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_dialog, GOLD_DISPLAY_CHILD_GOLD_ICON)));
}
