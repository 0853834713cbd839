// The text button and the selectable text.
#include "engine/controls/ctltextbtn.h"
#include "tests/engine/controls/ctltestutil.h"

#include <map>

namespace {

// The last number text each frame was asked to draw; SetUp empties it so that no test sees
// another's entry.
std::map<uint32_t, std::u16string> s_selNumbers;

// Sits on CtlTextSelectableProc by naming it as the base, and passes every other message on, so
// the control behaves as usual. The number's text is copied by its count and not up to a
// terminator.
int32_t SelTextSpyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlTextSelectableProc);
    if (hdr->msgId == CTLSELTEXT_MSG_DRAW_NUMBER) {
        const auto* rec = static_cast<const FrameTextRec*>(msg);
        s_selNumbers[hdr->frameId] = std::u16string(rec->text, rec->count);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class CtlTextBtnTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_selNumbers.clear();
        m_parent = Parent();
    }
    std::u16string Shown(uint32_t sel)
    {
        TArray<char16_t> text;
        CtlTextSelectableGetText(sel, &text);
        return std::u16string(text.Ptr());
    }
    uint32_t m_parent = 0;
};

} // namespace

// Needs no frame system, so it does without the fixture. In file2 against file10 the digits count
// as 2 and 10, which puts file2 first although '1' sorts before '2'. A result of 0 does not mean
// equal strings: x1 and x01 tie.
TEST(CtlTextCompare, NaturalOrder)
{
    struct
    {
        const char16_t* a;
        const char16_t* b;
        int order;
    } cases[] = {
        {u"file2", u"file10", -1},
        {u"file10", u"file2", 1},
        {u"x1", u"x01", 0},
        {u"a10b", u"a9c", -1},
        {u"abc", u"abd", -1},
        {u"abc", u"abc", 0},
        {u"ab", u"abc", -1},
        // Leading zeros change nothing: digits are always decimal.
        {u"x010", u"x10", 0},
        {u"x010", u"x8", 1},
        {u"x09", u"x10", -1},
        {u"x007", u"x7", 0},
    };
    for (const auto& c : cases) {
        // Copied only so that the failure message can narrow them to char, which works because
        // every case is plain ASCII.
        const std::u16string a(c.a), b(c.b);
        EXPECT_EQ(CtlTextSelectableCompareText(c.a, c.b), c.order)
            << std::string(a.begin(), a.end()) << " " << std::string(b.begin(), b.end());
    }
}

TEST_F(CtlTextBtnTest, TextButtonsClickOnReleaseOrOnPress)
{
    const uint32_t link = Make(m_parent, CtlTextBtnProc, 0, 0, 0, 100, 20, 0, (void*)u"Link");
    const uint32_t quick =
        Make(m_parent, CtlTextBtnProc, CTLTEXTBTN_STYLE_ON_PRESS, 0, 100, 100, 20);
    // The count cuts the text to "Quick", the length of 5 read back below.
    CtlTextBtnSetText(quick, u"Quick and long", 5);
    char16_t buf[32];
    CtlTextBtnGetText(link, buf, 32);
    EXPECT_EQ(std::u16string(buf), u"") << "pending decode";
    Step();
    CtlTextBtnGetText(link, buf, 32);
    EXPECT_EQ(std::u16string(buf), u"Link");
    EXPECT_EQ(CtlTextBtnGetTextLength(quick), 5u);
    // The 8 follows the decode of the coded text. The button whose text was set directly has no
    // such notice in its list below.
    EXPECT_EQ(CtlTest::NoticesOf(link), "8");
    EXPECT_EQ(FrameMeasure(link, FramePoint{0, 0}).x, 40.0f);

    FrameSetFocus(quick);
    FrameOnKeyDown(FrameKeyRec{CTL_KEY_ENTER, 0, 0});
    EXPECT_EQ(CtlTest::NoticesOf(quick), "6");
    FrameOnKeyUp(FrameKeyRec{CTL_KEY_ENTER, 0, 0});
    EXPECT_EQ(CtlTest::NoticesOf(quick), "6") << "not again on the release";

    FrameSetFocus(link);
    FrameOnKeyDown(FrameKeyRec{CTL_KEY_SPACE, 0, 0});
    // Nothing is added on the key's way down; the 6 comes with the release, the reverse of the
    // on-press button above.
    EXPECT_EQ(CtlTest::NoticesOf(link), "8");
    FrameOnKeyUp(FrameKeyRec{CTL_KEY_SPACE, 0, 0});
    EXPECT_EQ(CtlTest::NoticesOf(link), "8 6");
    Click(50, 10);
    EXPECT_EQ(CtlTest::NoticesOf(link), "8 6 7 6") << "hover (7), then the click";
    CtlTextBtnSetColor(link, 0xff010203);
    EXPECT_EQ(CtlTextBtnGetColor(link), 0xff010203u);
}

TEST_F(CtlTextBtnTest, SelectableTextAsksItsListAndHasANumberColumn)
{
    const uint32_t sel = Make(m_parent, SelTextSpyProc, 0, 0, 0, 200, 30);
    CtlTextSelectableSetCoded(sel, u"Name");
    Step();
    EXPECT_EQ(Shown(sel), u"Name");
    CtlTextSelectableSetCoded(sel, u"Name");
    // Read without a Step in between: a second decode would have emptied the text and added
    // another 9.
    EXPECT_EQ(Shown(sel), u"Name") << "the same coded string is not decoded again";
    EXPECT_EQ(CtlTest::NoticesOf(sel), "9");

    // A press asks to be selected and activates; the list selects it.
    Click(50, 15);
    EXPECT_EQ(CtlTest::NoticesOf(sel), "9 7 8");
    // The control does not select itself on a press. The test plays the list's part and sends the
    // message that does.
    FrameSendMessage(sel, CTLSELTEXT_MSG_SELECT, nullptr, nullptr);
    EXPECT_TRUE(CtlTextSelectableIsSelected(sel));
    // Selecting twice is an error, so a list must check before it sends this.
    EXPECT_DEATH(FrameSendMessage(sel, CTLSELTEXT_MSG_SELECT, nullptr, nullptr), "!m_selected");
    Click(50, 15);
    EXPECT_EQ(CtlTest::NoticesOf(sel), "9 7 8 8") << "already selected: only activated";
    FrameEnable(sel, 0);
    EXPECT_EQ(CtlTest::NoticesOf(sel), "9 7 8 8 6") << "disabled while selected";

    const FramePoint plain = FrameMeasure(sel, FramePoint{0, 0});
    CtlTextSelectableSetNumber(sel, 12, 30);
    const FramePoint numbered = FrameMeasure(sel, FramePoint{0, 0});
    // The second argument of 30 is the column's width, and the measured width grows by just that.
    EXPECT_EQ(numbered.x, plain.x + 30);
    Step();
    // The spy hears of the number only when it is drawn, hence the Step before.
    EXPECT_EQ(s_selNumbers[sel], u"12");
    EXPECT_EQ(CtlTextSelectableGetNumber(sel).number, 12);

    CtlTextSelectableSetText(sel, nullptr);
    EXPECT_EQ(Shown(sel), u"");
    CtlTextSelectableSetText(sel, u"b");
    const uint32_t other = Make(m_parent, CtlTextSelectableProc, 0, 0, 50, 200, 30);
    CtlTextSelectableSetText(other, u"a");
    // True means that the first belongs after the second: "b" against "a" gives true, the swapped
    // pair false.
    EXPECT_TRUE(CtlTextSelectableSortHandler(sel, other));
    EXPECT_FALSE(CtlTextSelectableSortHandler(other, sel));
}
