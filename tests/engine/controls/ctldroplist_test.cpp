/*
 * Exercises the drop list control by sending it mouse, keyboard and direct calls, then reading
 * back its selection, its pop-up list and the notices it sent. The fixture puts one parent frame
 * under every test and builds each drop list on it. The pop-up is an ordinary list frame, fetched
 * as a child of the drop list, so its own rows and selection can be compared with the drop list's.
 * Steps matter: item texts and the pop-up's layout are read after a Step has let the frame system
 * run.
 */
#include "engine/controls/ctldroplist.h"

#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Answers 1 when a belongs after b and 0 otherwise, never a negative number, which is enough here
// to give ascending order. The two item data values are ignored.
int DropTestByText(const char16_t* a, uint32_t, const char16_t* b, uint32_t)
{
    return std::u16string(a) > std::u16string(b);
}

class CtlDropListTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    // A drop list 200 x 24 at (100, y).
    uint32_t Drop(float y, const char16_t* run = nullptr, uint32_t styles = CTL_STYLE_FOCUSABLE)
    {
        // y is the bottom edge, since coordinates grow upwards: Drop(400) covers 400 to 424, so a
        // click at y 412 hits its middle. The run goes in as the create parameter, and a null run
        // makes an empty list.
        const uint32_t id =
            Make(m_parent, CtlDropListProc, styles, 100, y, 200, 24, 0, const_cast<char16_t*>(run));
        Step();
        return id;
    }
    static std::u16string ItemText(uint32_t drop, uint32_t index)
    {
        // Holds 31 characters and the terminator, ample for the short items used here.
        char16_t buffer[32];
        CtlDropListGetItemText(drop, index, 32, buffer);
        return buffer;
    }
    // Valid while the list is open; the tests assert or expect an open list before they use the
    // id.
    static uint32_t Popup(uint32_t drop) { return FrameGetChild(drop, CTL_LIST); }

    uint32_t m_parent = 0;
};

TEST_F(CtlDropListTest, CreateParameterItemsAndSelection)
{
    // The literal's own terminator follows the last \0, so the run ends in an empty string after
    // "Blue".
    const uint32_t drop = Drop(400, u"Red\0Green\0Blue\0");
    EXPECT_EQ(CtlDropListGetCount(drop), 3u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    EXPECT_EQ(ItemText(drop, 1), u"Green");
    EXPECT_EQ(CtlDropListGetItemData(drop, 2), 0u);
    // As an index 0xffffffff stands for the last item, here index 2, which is why the 9 is read
    // back from there.
    CtlDropListSetItemData(drop, 0xffffffff, 9);
    EXPECT_EQ(CtlDropListGetItemData(drop, 2), 9u);
    // A programmatic selection does not notify.
    CtlDropListSetSelection(drop, 0xffffffff);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(CtlTest::NoticesOf(drop), "");

    const uint32_t empty = Drop(300);
    // From the getter the same 0xffffffff means that nothing is selected, so the value reads
    // differently in and out.
    EXPECT_EQ(CtlDropListGetSelection(empty), 0xffffffffu);
    FrameSetFocus(empty);
    Key(CTL_KEY_DOWN); // opens
    EXPECT_TRUE(CtlDropListIsOpen(empty));
    // With the list already open, Down and Up now try to move the selection; with no items it has
    // to stay at none.
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlDropListGetSelection(empty), 0xffffffffu);
}

TEST_F(CtlDropListTest, OpensBelowOrAboveAndClosesWithKeys)
{
    const uint32_t drop = Drop(400, u"One\0Two\0Three\0");
    FrameSetFocus(drop);
    Click(150, 412);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Step();
    const FrameRect list = Rect(Popup(drop));
    // The list hangs from the box's bottom edge at 400 and lines up with its left edge at 100.
    EXPECT_FLOAT_EQ(list.top, 400);
    EXPECT_FLOAT_EQ(list.left, 100);
    EXPECT_GE(CtlListGetRowCount(Popup(drop)), 3u);
    // Drops what focusing and opening have sent, so that the string checked below starts with the
    // first Down.
    CtlTest::g_notices.clear();
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN); // never past the last
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(CtlListGetSelection(Popup(drop)), 2u);
    Key(CTL_KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    // Three Downs give just two 6s, for 0 to 1 and 1 to 2; the third changes nothing and is
    // silent. The 7 comes after them, once Enter has closed the list.
    EXPECT_EQ(CtlTest::NoticesOf(drop), "6 6 7");

    // Near the bottom of the screen the list opens above.
    const uint32_t low = Drop(10, u"One\0Two\0Three\0");
    CtlDropListOpen(low);
    Step();
    const FrameRect above = Rect(Popup(low));
    // 34 is the top edge of the box, 10 + 24, so the list stands on it instead of hanging below.
    EXPECT_FLOAT_EQ(above.bottom, 34);
    Key(CTL_KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(low));
}

TEST_F(CtlDropListTest, MouseChoosesARow)
{
    const uint32_t drop = Drop(400, u"One\0Two\0Three\0");
    Click(150, 412);
    Step();
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    const FrameRect list = Rect(Popup(drop));
    // Press on the list's second row and release there.
    CtlTest::g_notices.clear();
    // Rows are 20 high and count down from the top: with the top at 400 the second row covers 380
    // to 360, and y is its middle, 370.
    const float y = list.top - 20 - 10;
    Click(150, y);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    // Just the first notice is compared: the selection change must come before whatever closing
    // sends.
    EXPECT_EQ(CtlTest::NoticesOf(drop).substr(0, 1), "6");
}

// A list closed by a click elsewhere lets go of the keyboard: characters
// typed afterwards reach the focus again.
TEST_F(CtlDropListTest, ClickElsewhereLetsTypingReachTheFocus)
{
    const uint32_t drop = Drop(400, u"One\0Two\0Three\0");
    const uint32_t box = Make(m_parent, CtlEditProc, CTL_STYLE_FOCUSABLE, 100, 100, 200, 30);
    Click(150, 412);
    Step();
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    // A point outside both the drop list and the edit box, so neither takes the click as its own.
    Click(700, 600);
    Step();
    ASSERT_FALSE(CtlDropListIsOpen(drop));
    FrameSetFocus(box);
    for (char16_t ch : std::u16string(u"ab")) {
        // The character is sent between a key press and its release, as real typing would arrive.
        // A list still holding the keyboard would keep it from the box.
        FrameOnKeyDown(FrameKeyRec{50, 0, 0});
        FrameOnChar(FrameKeyRec{ch, 0, 0});
        FrameOnKeyUp(FrameKeyRec{50, 0, 0});
    }
    char16_t text[8];
    CtlEditGetText(box, 8, text);
    EXPECT_EQ(std::u16string(text), u"ab");
}

TEST_F(CtlDropListTest, TypeAheadAndItsReset)
{
    const uint32_t drop = Drop(400, u"apple\0Banana\0blueberry\0Bar\0");
    FrameSetFocus(drop);
    CtlDropListOpen(drop);
    // Matching ignores case and uses the keys typed so far: B finds "Banana" at 1, then B and L
    // together find "blueberry" at 2.
    Key('B');
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Key('L');
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    // 70 steps of 1/60 second are about 1.17 seconds, long enough for the typed prefix to be
    // dropped. Without that, A would extend it to "BLA", which matches no item.
    for (int i = 0; i < 70; ++i)
        Step(1.0f / 60);
    Key('A');
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    // The buffer holds 32 characters at most.
    for (int i = 0; i < 40; ++i)
        Key('Q');
    // No item matches the run of Qs, so the selection stays on "apple" even after more keys than
    // the buffer can take.
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
}

TEST_F(CtlDropListTest, SortingLeavesPendingItemsInPlace)
{
    const uint32_t drop = Drop(400);
    CtlDropListAddItem(drop, u"pear", 1);
    CtlDropListAddItemUnselectable(drop, u"---", 2);
    CtlDropListAddItem(drop, u"fig", 3);
    // Set before any text is decoded, yet it must still take effect once the texts arrive.
    CtlDropListSetSortFunc(drop, DropTestByText);
    // Nothing is decoded yet: the order stands.
    EXPECT_EQ(CtlDropListGetItemData(drop, 0), 1u);
    // Decodes the texts, after which the items are sorted: '-' comes before 'f' and 'f' before
    // 'p'. The unselectable item is sorted along with the others.
    Step();
    EXPECT_EQ(ItemText(drop, 0), u"---");
    EXPECT_EQ(ItemText(drop, 1), u"fig");
    EXPECT_EQ(ItemText(drop, 2), u"pear");
    CtlDropListClear(drop);
    EXPECT_EQ(CtlDropListGetCount(drop), 0u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0xffffffffu);
}

// A selection far down the list opens a pop-up of every row, not of the
// rows from the selection on.
TEST_F(CtlDropListTest, PopupShowsEveryRowWhateverIsSelected)
{
    const uint32_t drop = Drop(600, u"One\0Two\0Three\0Four\0Five\0");
    CtlDropListSetSelection(drop, 3);
    Click(150, 612);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    // Repeated over three steps, so that a later layout pass cannot shrink the pop-up or scroll it
    // to the selection unnoticed.
    for (int i = 0; i < 3; ++i) {
        Step();
        const FrameRect list = Rect(Popup(drop));
        // Five rows of 20 need at least 100 units of height.
        EXPECT_GE(list.top - list.bottom, 5 * 20.0f);
        EXPECT_EQ(CtlListGetFirstRow(Popup(drop)), 0u);
        EXPECT_EQ(CtlListGetSelection(Popup(drop)), 3u);
    }
}

// Keys the walker frame received, in order. It outlives a test, so it is cleared before the part
// that is checked.
std::vector<uint32_t> s_dropTestHotkeys;

// Takes the keys of its hotkeys.
int32_t DropTestHotkeyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_KEY_DOWN:
            s_dropTestHotkeys.push_back(static_cast<const FrameKeyRec*>(msg)->key);
            // Answers the key itself and does not pass it to the base.
            return 1;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Arrow keys bound to commands that another frame takes first (walking in
// the game view) still move an open list; once closed they go back.
TEST_F(CtlDropListTest, OpenListTakesTheArrowsFromPriorityHotkeys)
{
    // The remap table is shared by the whole frame system, so it is saved here and put back at the
    // end of the test.
    uint32_t saved[FRAME_KEY_CODES];
    FrameGetKeyRemapTable(FRAME_KEY_CODES, saved);
    uint32_t remap[FRAME_KEY_CODES];
    for (uint32_t i = 0; i < FRAME_KEY_CODES; ++i)
        remap[i] = i;
    // Every key maps to itself except Down, which arrives as 231. The walker's hotkeys on 231 and
    // on Up then cover both arrows, one remapped and one plain.
    remap[CTL_KEY_DOWN] = 231;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, remap);
    const uint32_t walker = Make(m_parent, DropTestHotkeyProc, 0, 0, 0, 50, 50);
    FrameRegisterHotkey(walker, 231, FRAME_KEY_PRIORITY);
    FrameRegisterHotkey(walker, CTL_KEY_UP, FRAME_KEY_PRIORITY);

    const uint32_t drop = Drop(400, u"One\0Two\0Three\0");
    Click(150, 412);
    Step();
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    s_dropTestHotkeys.clear();
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_UP);
    // Down, Down, Up goes 0, 1, 2, 1, so the list understood the remapped Down as well.
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    EXPECT_TRUE(s_dropTestHotkeys.empty());
    Key(CTL_KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    Key(CTL_KEY_DOWN);
    // With the list closed the same Down reaches the walker again, under its remapped code.
    EXPECT_EQ(s_dropTestHotkeys, std::vector<uint32_t>{231});
    FrameSetKeyRemapTable(FRAME_KEY_CODES, saved);
}

} // namespace
