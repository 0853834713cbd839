/*
 * Drives the candidate list and the reading window that an edit box opens as its children for an
 * input method. The helpers pack reports as a header of 32-bit words followed by zero-terminated
 * UTF-16 strings and hand them to FrKeyboardOnImeEvent, which delivers them to the focused frame;
 * the fixture therefore focuses the box and reports the input method's state before a test sends
 * anything. Requests in the other direction are read back from the recorded graphics commands,
 * which the tests clear just before the action they check. Layout and measures are checked after a
 * Step.
 */
#include "engine/controls/ctlimecand.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/event/event.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

struct ImeCandList
{
    // The tests fill these by position, so their order matters. The selection is an index into the
    // whole list, 0xffffffff for none; pageCount is the number of candidates on this page, not the
    // number of pages.
    uint32_t vertical, count, firstLabel, selection, pageStart, pageSize, pageCount;
    std::vector<std::u16string> page;
};

// The list report as the event context delivers it to the focus.
void ImeCandSend(unsigned eventId, const ImeCandList& list)
{
    std::u16string strings;
    for (const std::u16string& s : list.page)
        strings += s + u'\0';
    // The last word is the size of the strings in bytes, terminators included: nine two-letter
    // candidates take 9 * 3 * 2 = 54, after a header of 32.
    const uint32_t head[8] = {
        list.vertical,  list.count,    list.firstLabel, list.selection,
        list.pageStart, list.pageSize, list.pageCount,  uint32_t(strings.size() * 2)};
    std::vector<uint8_t> bytes(sizeof(head) + strings.size() * 2);
    std::memcpy(bytes.data(), head, sizeof(head));
    if (!strings.empty())
        std::memcpy(bytes.data() + sizeof(head), strings.data(), strings.size() * 2);
    FrKeyboardOnImeEvent(eventId, unsigned(bytes.size()), bytes.data());
}

// Names candidates by their place in the list: first 18 and count 7 give "cs" to "cy", so a page's
// texts tell which part of the list it shows.
std::vector<std::u16string> ImeCandPage(unsigned count, unsigned first = 0)
{
    std::vector<std::u16string> page;
    for (unsigned i = 0; i < count; ++i)
        page.push_back(u"c" + std::u16string(1, char16_t(u'a' + first + i)));
    return page;
}

// Writes each recorded command as subcommand:first argument, in the order queued; "3:3 2:0" is two
// commands.
std::string ImeCandOps()
{
    std::string out;
    for (const GrRecord::ImeCommand& cmd : GrRecord::ImeCommands())
        out += (out.empty() ? "" : " ") + std::to_string(cmd.subCommand) + ":" +
               std::to_string(cmd.arg1);
    return out;
}

class CtlImeCandTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_box = Make(Parent(), CtlEditProc, CTL_EDIT_STYLE_ENABLE_IME, 100, 400, 300, 28);
        Step();
        FrameSetFocus(m_box);
        const uint32_t state[3] = {0, 1, 1};
        FrKeyboardOnImeEvent(EVENT_IME_STATE, sizeof(state), state);
    }
    // Looked up anew on each call, so it turns 0 as soon as the list is closed.
    uint32_t Cand() const { return FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES); }
    uint32_t Child(uint32_t code) const { return FrameGetChild(Cand(), code); }
    std::u16string PageLabel() const
    {
        TArray<char16_t> text;
        CtlTextGetText(Child(CTL_IMECAND_CHILD_PAGE_LABEL), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // The index counts slots from 0, while the bare child codes in the tests start at 2: slot 8 is
    // child 10.
    std::u16string SlotText(uint32_t index) const
    {
        TArray<char16_t> text;
        CtlTextSelectableGetText(Child(CTL_IMECAND_CHILD_CANDIDATE_FIRST + index), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    uint32_t m_box = 0;
};

} // namespace

TEST_F(CtlImeCandTest, PagesLabelsAndPageLabel)
{
    EXPECT_EQ(Cand(), 0u);
    // A refresh before the list is open changes nothing.
    ImeCandSend(EVENT_IME_CAND_REFRESH, {0, 25, 1, 0xffffffff, 0, 9, 9, ImeCandPage(9)});
    EXPECT_EQ(Cand(), 0u);

    ImeCandSend(EVENT_IME_CAND_SHOW, {0, 25, 1, 0xffffffff, 0, 9, 9, ImeCandPage(9)});
    ASSERT_NE(Cand(), 0u);
    Step();
    // With nothing selected the label counts pages: 25 candidates at 9 a page make 3.
    EXPECT_EQ(PageLabel(), u"1/3");
    EXPECT_EQ(SlotText(0), u"ca");
    EXPECT_EQ(SlotText(8), u"ci");
    // Slot 8 is numbered from the first label: 1 + 8 = 9.
    EXPECT_EQ(CtlTextSelectableGetNumber(Child(10)).number, 9);
    EXPECT_FALSE(FrameIsShown(Child(11))); // tenth slot beyond the page size
    EXPECT_FALSE(FrameIsShown(Child(CTL_IMECAND_CHILD_NEXT)));
    EXPECT_FALSE(CtlTextSelectableIsSelectable(Child(2)));

    // The fifth candidate selected: buttons, "5/25" and the highlight.
    ImeCandSend(EVENT_IME_CAND_REFRESH, {0, 25, 1, 4, 0, 9, 9, ImeCandPage(9)});
    Step();
    EXPECT_EQ(PageLabel(), u"5/25");
    EXPECT_TRUE(FrameIsShown(Child(CTL_IMECAND_CHILD_NEXT)));
    EXPECT_TRUE(FrameIsEnabled(Child(CTL_IMECAND_CHILD_NEXT)));
    EXPECT_FALSE(FrameIsEnabled(Child(CTL_IMECAND_CHILD_PREV)));
    EXPECT_TRUE(CtlTextSelectableIsSelected(Child(6)));
    EXPECT_TRUE(CtlTextSelectableIsSelectable(Child(6)));

    // Last page: 7 candidates on a page of 9; the tenth label reads 0 and a
    // page of more than ten shows the first ten.
    ImeCandSend(EVENT_IME_CAND_REFRESH, {0, 25, 1, 20, 18, 9, 7, ImeCandPage(7, 18)});
    // The page starts at 18, so there are earlier ones; 18 + 9 passes the 25 candidates, so none
    // follows.
    EXPECT_TRUE(FrameIsEnabled(Child(CTL_IMECAND_CHILD_PREV)));
    EXPECT_FALSE(FrameIsEnabled(Child(CTL_IMECAND_CHILD_NEXT)));
    EXPECT_FALSE(CtlTextSelectableIsSelected(Child(6)));
    // Selection 20 on a page starting at 18 is slot 2, child 4; the highlight on child 6 must go.
    EXPECT_TRUE(CtlTextSelectableIsSelected(Child(4)));
    EXPECT_FALSE(FrameIsEnabled(Child(2 + 8)));
    EXPECT_EQ(SlotText(8), u"");
    ImeCandSend(EVENT_IME_CAND_REFRESH, {0, 12, 1, 0xffffffff, 0, 12, 12, ImeCandPage(12)});
    // The tenth label would be 1 + 9 = 10 and shows as the digit 0.
    EXPECT_EQ(CtlTextSelectableGetNumber(Child(11)).number, 0);
    EXPECT_EQ(SlotText(9), u"cj");
    Step();
    const FramePoint size = FrameMeasureUnbounded(Cand());
    EXPECT_GT(size.x, 0);

    // Choosing a candidate selects it in the input method and closes the list.
    GrRecord::ClearCommands();
    // The page starts at 0, so slot 3 is also candidate 3 of the list. The choice has to be queued
    // before the request to close.
    FrameNotifyParent(Child(2 + 3), CTLSELTEXT_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(ImeCandOps(), "3:3 2:0");

    // The commands are only recorded here, so the input method's closing report is sent by hand.
    FrKeyboardOnImeEvent(EVENT_IME_CAND_CLOSE, 0, nullptr);
    EXPECT_EQ(Cand(), 0u);
}

TEST_F(CtlImeCandTest, VerticalListScrollsTheSelection)
{
    ImeCandSend(EVENT_IME_CAND_SHOW, {1, 30, 1, 12, 10, 10, 10, ImeCandPage(10, 10)});
    Step();
    const uint32_t bar = Child(CTL_IMECAND_CHILD_SCROLLBAR);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IMECAND_CHILD_PAGE_LABEL)));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IMECAND_CHILD_NEXT)));
    // The bar follows the start of the page, 10, not the selection, 12; its range ends at the last
    // index, 30 - 1.
    EXPECT_EQ(CtlScrollGetPos(bar), 10u);
    EXPECT_EQ(CtlScrollGetRange(bar).max, 29u);

    GrRecord::ClearCommands();
    FrameNotifyParent(bar, CTLSCROLL_NOTIFY_LINE_INC, 0, 0);
    // One line down asks for 11, the bar's position plus one.
    EXPECT_EQ(ImeCandOps(), "4:11");

    // Losing focus closes the list and tells the input method.
    GrRecord::ClearCommands();
    FrameSetFocus(0);
    EXPECT_EQ(Cand(), 0u);
    EXPECT_EQ(ImeCandOps(), "2:0 0:0");
}

namespace {

void ImeReadingSend(uint32_t horizontal, uint32_t selected, const std::vector<std::u16string>& list)
{
    std::u16string strings;
    for (const std::u16string& s : list)
        strings += s + u'\0';
    // This header has four words, unlike the candidate list's eight, but also ends with the size
    // of the strings in bytes.
    const uint32_t head[4] = {horizontal, uint32_t(list.size()), selected,
                              uint32_t(strings.size() * 2)};
    std::vector<uint8_t> bytes(sizeof(head) + strings.size() * 2);
    std::memcpy(bytes.data(), head, sizeof(head));
    if (!strings.empty())
        std::memcpy(bytes.data() + sizeof(head), strings.data(), strings.size() * 2);
    FrKeyboardOnImeEvent(EVENT_IME_READING, unsigned(bytes.size()), bytes.data());
}

} // namespace

TEST_F(CtlImeCandTest, ReadingWindowMeasuresAndSitsLeftOfTheCandidates)
{
    // Vertical, two strings: room for four lines (20 each) and 6 units of gaps,
    // plus 2 + 2 of padding.
    ImeReadingSend(0, 1, {u"ab", u"abcd"});
    // The id is used to the end of the test: later reports must update this window in place, not
    // open another.
    const uint32_t reading = FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING);
    ASSERT_NE(reading, 0u);
    Step();
    FramePoint size = FrameMeasureUnbounded(reading);
    EXPECT_FLOAT_EQ(size.y, 4 * 20 + 6 + 4);
    // The widest string sets the width: "abcd" is 4 * 10, plus 6 units around it.
    EXPECT_FLOAT_EQ(size.x, 40 + 6);

    // Horizontal: widths plus 3 per gap, one line high.
    ImeReadingSend(1, 0, {u"ab", u"abcd", u"x"});
    Step();
    size = FrameMeasureUnbounded(reading);
    // Three widths, two gaps of 3 and the same 6 units around them: 82.
    EXPECT_FLOAT_EQ(size.x, 20 + 40 + 10 + 6 + 6);
    EXPECT_FLOAT_EQ(size.y, 20 + 4);

    ImeCandSend(EVENT_IME_CAND_SHOW, {0, 3, 1, 0xffffffff, 0, 3, 3, ImeCandPage(3)});
    Step();
    FramePoint readingPos{}, readingSize{}, candPos{}, candSize{};
    FrameGetGeometry(reading, &readingPos, &readingSize, nullptr, nullptr);
    FrameGetGeometry(Cand(), &candPos, &candSize, nullptr, nullptr);
    // Positions are relative to the box with y upwards, so a top edge at 0 touches the box's
    // bottom.
    EXPECT_FLOAT_EQ(candPos.x, readingPos.x + readingSize.x);
    EXPECT_FLOAT_EQ(readingPos.y + readingSize.y, 0); // hangs below the box
    EXPECT_FLOAT_EQ(candPos.y + candSize.y, 0);

    // More than 20 strings keep the first 20; closing destroys the window.
    std::vector<std::u16string> many(25, u"r");
    ImeReadingSend(1, 0, many);
    Step();
    // Twenty strings of 10 with 19 gaps of 3 and the 6 around them come to 263.
    EXPECT_FLOAT_EQ(FrameMeasureUnbounded(reading).x, 20 * 10 + 19 * 3 + 6);
    FrKeyboardOnImeEvent(EVENT_IME_READING_CLOSE, 0, nullptr);
    EXPECT_EQ(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING), 0u);
}
