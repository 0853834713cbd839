/*
 * Tests the edit box that completes what is typed from a set of entries and shows the matches in a
 * child list. The fixture gives every box the same entries, types into it and reads both the text
 * and the list's shown items. The list is fetched by child id each time, because it comes and goes
 * with focus and typing. Its items need a Step to decode before filtering shows, so the tests step
 * between input and checks.
 */
#include "engine/controls/ctleditauto.h"

#include <string>

#include "engine/controls/ctlframelist.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

const uint32_t AUTOTEST_CHAR_KEY = 50;
// Holds an empty entry in the middle, so an empty string cannot mark the end and the length is
// passed along with it. The empty entry yields no item, which leaves four.
const char16_t AUTOTEST_ENTRIES[] = u"Gandalf\0galadriel\0Gimli\0\0Boromir\0";

class CtlEditAutoTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    uint32_t Box(uint32_t styles = 0, float y = 400)
    {
        const uint32_t id = Make(m_parent, CtlEditAutoCompleteProc, styles, 100, y, 200, 28);
        CtlEditAutoCompleteSetEntries(id, AUTOTEST_ENTRIES,
                                      uint32_t(sizeof(AUTOTEST_ENTRIES) / sizeof(char16_t)));
        Step();
        return id;
    }
    void Type(const std::u16string& text)
    {
        for (char16_t ch : text) {
            FrameOnKeyDown(FrameKeyRec{AUTOTEST_CHAR_KEY, 0, 0});
            FrameOnChar(FrameKeyRec{ch, 0, 0});
            FrameOnKeyUp(FrameKeyRec{AUTOTEST_CHAR_KEY, 0, 0});
            // A step after every character lets the list filter and the completion settle before
            // the next one replaces the selected tail.
            Step();
        }
    }
    static std::u16string Text(uint32_t id)
    {
        char16_t buffer[128];
        CtlEditGetText(id, 128, buffer);
        return buffer;
    }
    static uint32_t List(uint32_t box)
    {
        // Gives 0 while there is no list, which the tests use to check that it is gone.
        return FrameGetChild(box, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST);
    }
    static unsigned Shown(uint32_t box)
    {
        unsigned count = 0;
        uint32_t code = 0;
        // code is the cursor of the walk: each call stores the code of the item it found, and the
        // next call asks for the one after it. An id of 0 ends the walk.
        uint32_t item = CtlFrameListGetRelativeShownItem(List(box), CTLFRAMELIST_FIRST, 0, &code);
        while (item) {
            ++count;
            item = CtlFrameListGetRelativeShownItem(List(box), CTLFRAMELIST_AFTER, code, &code);
        }
        return count;
    }

    uint32_t m_parent = 0;
};

TEST_F(CtlEditAutoTest, CompletesWithTheTailSelected)
{
    const uint32_t box = Box();
    FrameSetFocus(box);
    EXPECT_EQ(List(box), 0u);
    Type(u"g");
    ASSERT_NE(List(box), 0u);
    // The list is made on the first character; its texts decode, then filter.
    Step();
    Type(u"a");
    EXPECT_EQ(Shown(box), 2u); // Gandalf, galadriel
    const std::u16string first = Text(box);
    // Both entries match "ga", and the test does not depend on which of them comes first.
    EXPECT_TRUE(first == u"galadriel" || first == u"Gandalf")
        << std::string(first.begin(), first.end());
    // Typing on replaces the selected tail.
    Type(u"n");
    EXPECT_EQ(Text(box), u"Gandalf");
    EXPECT_EQ(Shown(box), 1u);
    // Backspace removes the selected tail and completes nothing.
    Key(CTL_KEY_BACKSPACE);
    Step();
    EXPECT_EQ(Text(box), u"Gan"); // the entry's own case stays
    // Losing focus removes the list.
    FrameSetFocus(0);
    EXPECT_EQ(List(box), 0u);
}

TEST_F(CtlEditAutoTest, UpAndDownStepThroughShownEntries)
{
    const uint32_t box = Box(CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALL);
    FrameSetFocus(box);
    // In this style focus alone opens the list, before anything is typed.
    ASSERT_NE(List(box), 0u);
    Step();
    Step();
    EXPECT_EQ(Shown(box), 4u);
    Key(CTL_KEY_DOWN);
    const std::u16string one = Text(box);
    Key(CTL_KEY_DOWN);
    const std::u16string two = Text(box);
    // Compared with each other and not with fixed names, so the order of the list stays open.
    EXPECT_NE(one, two);
    EXPECT_FALSE(one.empty());
    Key(CTL_KEY_UP);
    EXPECT_EQ(Text(box), one);
    // Past the first: back to what was typed (nothing).
    Key(CTL_KEY_UP);
    EXPECT_EQ(Text(box), u"");

    // Entries replaced: the dropped ones leave the open list.
    const char16_t fewer[] = u"Boromir\0Faramir\0";
    CtlEditAutoCompleteSetEntries(box, fewer, uint32_t(sizeof(fewer) / sizeof(char16_t)));
    Step();
    Step();
    // "Boromir" is in both sets and "Faramir" is new; the other three entries are gone.
    EXPECT_EQ(Shown(box), 2u);
}

} // namespace
