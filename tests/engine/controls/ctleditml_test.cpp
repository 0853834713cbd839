#include "engine/controls/ctledit.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "platform/ime/imelayer.h"
#include "tests/engine/controls/ctltestutil.h"

// The multi-line box of these tests: 128 x 94 at (100, 100), so a client of
// 120 x 86 at (104, 104). The scroll bar (12 wide) and a gap of a quarter line
// leave 103 units of text: ten characters a line. Lines are 20 high and 22
// apart, four to a page.

namespace {

const uint32_t EDITMLTEST_CHAR_KEY = 50;
const char16_t* const EDITMLTEST_TEN_LINES = u"l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9";

std::u16string s_editMlDrawn;

int32_t EditMlSpyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* rec = static_cast<const FrameTextRec*>(msg);
        s_editMlDrawn.assign(rec->text, rec->count);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

struct EditMlRange
{
    uint32_t min, max, attribute;
};

// A composition report as the event context delivers it to the focus.
void EditMlCompose(const std::u16string& text, uint32_t caret, uint32_t anchor, bool selecting,
                   const std::vector<EditMlRange>& ranges)
{
    std::vector<uint32_t> words = {caret,
                                   anchor,
                                   0,
                                   1,
                                   selecting ? 1u : 0u,
                                   uint32_t(ranges.size()),
                                   uint32_t(text.size() * 2),
                                   uint32_t(ranges.size() * 12),
                                   0};
    std::vector<uint8_t> tail(text.size() * 2);
    if (!text.empty())
        std::memcpy(tail.data(), text.data(), tail.size());
    for (const EditMlRange& r : ranges) {
        const uint32_t run[3] = {r.min, r.max, r.attribute};
        const auto* b = reinterpret_cast<const uint8_t*>(run);
        tail.insert(tail.end(), b, b + sizeof(run));
    }
    words[8] = uint32_t(tail.size());
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    FrKeyboardOnImeEvent(EVENT_IME_COMPOSITION, unsigned(bytes.size()), bytes.data());
}

class CtlEditMlTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_editMlDrawn.clear();
        m_parent = Parent();
    }
    uint32_t Box(uint32_t styles = 0)
    {
        const uint32_t id =
            Make(m_parent, CtlEditProc, CTL_EDIT_STYLE_MULTILINE | styles, 100, 100, 128, 94);
        FrameSubclass(id, EditMlSpyProc, 0);
        Step();
        return id;
    }
    void Type(const std::u16string& text)
    {
        for (char16_t ch : text) {
            FrameOnKeyDown(FrameKeyRec{EDITMLTEST_CHAR_KEY, 0, 0});
            FrameOnChar(FrameKeyRec{ch, 0, 0});
            FrameOnKeyUp(FrameKeyRec{EDITMLTEST_CHAR_KEY, 0, 0});
        }
    }
    static std::u16string Text(uint32_t id)
    {
        char16_t buffer[256];
        CtlEditGetText(id, 256, buffer);
        return buffer;
    }
    // Where the caret stands: the text with a marker typed there (and taken
    // out again).
    std::u16string Caret(uint32_t id)
    {
        Type(u"|");
        const std::u16string marked = Text(id);
        Key(CTL_KEY_BACKSPACE);
        return marked;
    }
    // The shown lines after a build.
    std::u16string Shown()
    {
        Step();
        return s_editMlDrawn;
    }
    static uint32_t Bar(uint32_t id) { return FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR); }
    void Wheel(int delta)
    {
        FrameOnMouseWheel(FrameMouseEvent{delta, 0, 150 / 1024.f, 150 / 768.f, 0, 0});
    }

    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlEditMlTest, WrapsAtSpacesAndNeedsNoScrollingWhenItFits)
{
    const uint32_t box = Box();
    ASSERT_NE(Bar(box), 0u);
    EXPECT_TRUE(FrameIsShown(Bar(box)));
    CtlEditSetText(box, u"aaaa bbbb cccc");
    EXPECT_EQ(Shown(), u"aaaa bbbb cccc");
    // Two lines: the page is the line count.
    EXPECT_EQ(CtlScrollGetPageSize(Bar(box)), 2u);
    EXPECT_EQ(CtlScrollGetRange(Bar(box)).max, 1u);
    EXPECT_EQ(CtlScrollGetPos(Bar(box)), 0u);

    // Selecting everything draws one highlight per line, a unit taller above
    // and below; the wrapped line's ends at its last drawn character.
    FrameSetFocus(box);
    Step();
    const std::vector<HGrModel> selection = Layer(box, 8);
    ASSERT_EQ(selection.size(), 2u);
    const FrameRect first = Bounds(selection[0], false);
    const FrameRect second = Bounds(selection[1], false);
    EXPECT_EQ(first.right - first.left, 90);
    EXPECT_EQ(first.top - first.bottom, 22);
    EXPECT_EQ(second.right - second.left, 40);
    EXPECT_EQ(first.bottom - second.bottom, 22);

    // Marks run over the line break the same way.
    const uint32_t marks[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    CtlEditSetCharMarks(box, 14, marks);
    Step();
    const std::vector<HGrModel> marked = Layer(box, 4);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(Bounds(marked[0], false).right - Bounds(marked[0], false).left, 10);
    EXPECT_EQ(Bounds(marked[1], false).right - Bounds(marked[1], false).left, 30);

    // A press below the last line leaves the caret; one on a line puts it
    // at the nearer character edge.
    Click(104 + 15, 104 + 20);
    EXPECT_EQ(Caret(box), u"aaaa bbbb cccc|");
    Click(104 + 25, 104 + 50);
    EXPECT_EQ(Caret(box), u"aaaa bbbb cc|cc");

    // Without the scroll bar the text takes the whole width: twelve a line.
    const uint32_t bare = Box(CTL_EDIT_STYLE_NO_SCROLLBAR);
    EXPECT_FALSE(FrameIsShown(Bar(bare)));
    CtlEditSetText(bare, u"aaaaaaaaaaaa");
    CtlEditSetText(box, u"aaaaaaaaaaaa");
    Step();
    EXPECT_EQ(CtlScrollGetPageSize(Bar(bare)), 1u);
    EXPECT_EQ(CtlScrollGetPageSize(Bar(box)), 2u);
}

TEST_F(CtlEditMlTest, LineAndPageKeysMoveTheCaretAndTheWindow)
{
    const uint32_t box = Box();
    CtlEditSetText(box, EDITMLTEST_TEN_LINES);
    EXPECT_EQ(Shown(), u"l0\nl1\nl2\nl3\n");
    EXPECT_EQ(CtlScrollGetPageSize(Bar(box)), 1u);
    EXPECT_EQ(CtlScrollGetRange(Bar(box)).max, 6u); // the last first line that fills the box

    FrameSetFocus(box);
    Key(CTL_KEY_HOME, CTL_MOD_CONTROL);
    // End then Down goes to the end of the next line.
    Key(CTL_KEY_END);
    for (int i = 0; i < 3; ++i)
        Key(CTL_KEY_DOWN);
    EXPECT_EQ(Shown(), u"l0\nl1\nl2\nl3\n");
    // Down onto the line below the window scrolls by one line.
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Shown(), u"l1\nl2\nl3\nl4\n");
    EXPECT_EQ(CtlScrollGetPos(Bar(box)), 1u);
    EXPECT_EQ(Caret(box).substr(12, 4), u"l4|\n");
    // Home then Down goes to the start of the next line.
    Key(CTL_KEY_HOME);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Caret(box).substr(15, 3), u"|l5");
    EXPECT_EQ(Shown(), u"l2\nl3\nl4\nl5\n");

    // Page Down shows the lines after the window, the caret at their start;
    // the last page is a full one.
    Key(CTL_KEY_PAGE_DOWN);
    EXPECT_EQ(Shown(), u"l6\nl7\nl8\nl9");
    EXPECT_EQ(CtlScrollGetPos(Bar(box)), 6u);
    EXPECT_EQ(Caret(box).substr(18, 3), u"|l6");
    // Page Up shows the page before it.
    Key(CTL_KEY_PAGE_UP);
    EXPECT_EQ(Shown(), u"l2\nl3\nl4\nl5\n");
    EXPECT_EQ(Caret(box).substr(6, 3), u"|l2");

    // Up on the first line and Down on the last stay on their line, at the
    // character nearest the remembered x.
    Key(CTL_KEY_HOME, CTL_MOD_CONTROL);
    Key(CTL_KEY_RIGHT);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Caret(box).substr(0, 3), u"l|0");
    EXPECT_EQ(Shown(), u"l0\nl1\nl2\nl3\n");
    // Page Up with the caret at 0 does nothing.
    Key(CTL_KEY_LEFT);
    FrameNotifyParent(Bar(box), CTLSCROLL_NOTIFY_SET_POS, 3, 0);
    Key(CTL_KEY_PAGE_UP);
    EXPECT_EQ(Shown(), u"l3\nl4\nl5\nl6\n");
    Key(CTL_KEY_END, CTL_MOD_CONTROL);
    Key(CTL_KEY_LEFT);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Caret(box).substr(27), u"l|9");
}

TEST_F(CtlEditMlTest, WheelAndScrollBarScrollWithoutMovingTheCaret)
{
    const uint32_t box = Box();
    CtlEditSetText(box, EDITMLTEST_TEN_LINES);
    FrameSetFocus(box);
    Key(CTL_KEY_HOME, CTL_MOD_CONTROL);
    for (int i = 0; i < 5; ++i)
        Key(CTL_KEY_DOWN);
    EXPECT_EQ(Shown(), u"l2\nl3\nl4\nl5\n");
    Wheel(-1);
    EXPECT_EQ(Shown(), u"l3\nl4\nl5\nl6\n");
    Wheel(-1);
    Wheel(1);
    EXPECT_EQ(Shown(), u"l3\nl4\nl5\nl6\n");
    EXPECT_EQ(Caret(box).substr(15, 3), u"|l5");

    // The scroll bar's steps: line, page and position.
    const uint32_t bar = Bar(box);
    const struct
    {
        uint32_t notify;
        uintptr_t value;
        uint32_t first;
    } steps[] = {
        {CTLSCROLL_NOTIFY_LINE_INC, 0, 4}, {CTLSCROLL_NOTIFY_PAGE_INC, 0, 6},
        {CTLSCROLL_NOTIFY_LINE_INC, 0, 6}, {CTLSCROLL_NOTIFY_LINE_DEC, 0, 5},
        {CTLSCROLL_NOTIFY_PAGE_DEC, 0, 1}, {CTLSCROLL_NOTIFY_PAGE_DEC, 0, 0},
        {CTLSCROLL_NOTIFY_SET_POS, 4, 4},  {CTLSCROLL_NOTIFY_SET_POS, 9, 6},
        {CTLSCROLL_NOTIFY_SET_POS, 0, 0},
    };
    for (const auto& step : steps) {
        FrameNotifyParent(bar, step.notify, step.value, 0);
        Step();
        EXPECT_EQ(CtlScrollGetPos(bar), step.first) << step.notify << " " << step.value;
    }
    EXPECT_EQ(Shown(), u"l0\nl1\nl2\nl3\n");

    // The next caret movement brings the caret's line back, with a line
    // above and below it.
    Key(CTL_KEY_RIGHT);
    EXPECT_EQ(Shown(), u"l4\nl5\nl6\nl7\n");
    EXPECT_EQ(CtlScrollGetPos(bar), 4u);
    // A click on the third shown line puts the caret there.
    Click(104 + 12, 104 + 30);
    EXPECT_EQ(Caret(box).substr(18, 3), u"l|6");
}

TEST_F(CtlEditMlTest, TypingWrapsScrollsByOneLineAndReturnTypesALineFeed)
{
    const uint32_t box = Box();
    CtlEditSetText(box, u"l0\nl1\nl2\nabcd efgh");
    FrameSetFocus(box);
    Key(CTL_KEY_END, CTL_MOD_CONTROL);
    Type(u" ");
    EXPECT_EQ(Shown(), u"l0\nl1\nl2\nabcd efgh ");
    Type(u"i");
    EXPECT_EQ(Shown(), u"l1\nl2\nabcd efgh i");
    EXPECT_EQ(CtlScrollGetPos(Bar(box)), 1u);

    // Set text puts the caret at the start; Return types a line feed and
    // notifies; a box without line feeds only notifies.
    CtlEditSetText(box, u"ab");
    CtlTest::g_notices.clear();
    Key(CTL_KEY_ENTER);
    Type(u"c");
    EXPECT_EQ(Text(box), u"\ncab");
    EXPECT_EQ(CtlTest::NoticesOf(box), "6 9 6");
    EXPECT_EQ(Shown(), u"\ncab");

    const uint32_t single = Box(CTL_EDIT_STYLE_NO_NEWLINE);
    FrameSetFocus(single);
    Type(u"ab");
    Key(CTL_KEY_PAD_ENTER);
    Type(u"c");
    EXPECT_EQ(Text(single), u"abc");
    EXPECT_EQ(CtlTest::NoticesOf(single), "7 6 6 9 6");
}

TEST_F(CtlEditMlTest, CompositionShowsPerLineAndItsSelectionBlinks)
{
    struct Case
    {
        uint32_t styles;
        bool selecting;
        size_t selectionLayer8, selectionLayer7;
    };
    // The input method's own selection draws into the blinking caret layer
    // (and no caret); a target clause shows selected with the caret.
    const Case cases[] = {
        {0, true, 0, 1},
        {0, false, 1, 1},
        {CTL_EDIT_STYLE_MULTILINE, true, 0, 1},
        {CTL_EDIT_STYLE_MULTILINE, false, 1, 1},
    };
    for (const Case& c : cases) {
        const uint32_t box =
            Make(m_parent, CtlEditProc, c.styles | CTL_EDIT_STYLE_ENABLE_IME, 100, 300, 128, 94);
        Step();
        FrameSetFocus(box);
        const uint32_t state[3] = {0, 1, 1};
        FrKeyboardOnImeEvent(EVENT_IME_STATE, sizeof(state), state);
        EditMlCompose(u"abXY", 4, 2, c.selecting, {{2, 4, 1}});
        Step();
        EXPECT_EQ(Layer(box, 8).size(), c.selectionLayer8) << c.styles << c.selecting;
        ASSERT_EQ(Layer(box, 7).size(), c.selectionLayer7) << c.styles << c.selecting;
        const FrameRect r = Bounds(Layer(box, 7)[0], false);
        // The selection spans "XY"; the caret is two units wide.
        EXPECT_EQ(r.right - r.left, c.selecting ? 20 : 2) << c.styles;
        // The caret layer blinks every half second.
        EXPECT_EQ(GrRecord::GetModel(Layer(box, 7)[0])->enabled, 1u);
        Step(0.3f);
        Step(0.3f);
        EXPECT_EQ(GrRecord::GetModel(Layer(box, 7)[0])->enabled, 0u) << c.styles;
        FrameDestroy(box);
        Step();
    }

    // A composition over a line break draws one attribute rectangle a line,
    // a unit narrower at each end.
    const uint32_t box =
        Make(m_parent, CtlEditProc, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_ENABLE_IME, 100, 300,
             128, 94);
    Step();
    FrameSetFocus(box);
    const uint32_t state[3] = {0, 1, 1};
    FrKeyboardOnImeEvent(EVENT_IME_STATE, sizeof(state), state);
    // With the indicator shown the text starts 24 units in: seven a line.
    EditMlCompose(u"abc defgh", 9, 9, false, {{2, 9, 0}});
    Step();
    const std::vector<HGrModel> ranges = Layer(box, 4);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(Bounds(ranges[0], false).right - Bounds(ranges[0], false).left, 10 - 2);
    EXPECT_EQ(Bounds(ranges[1], false).right - Bounds(ranges[1], false).left, 50 - 2);
}

TEST_F(CtlEditMlTest, InputMethodLearnsTheCaretAreaAndItsWindowsHangBelowTheLine)
{
    const uint32_t box =
        Make(m_parent, CtlEditProc, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_ENABLE_IME, 100, 100,
             128, 94);
    Step();
    CtlEditSetText(box, u"ab\ncd");
    FrameSetFocus(box);
    Key(CTL_KEY_END, CTL_MOD_CONTROL); // after "cd", on the second line
    const uint32_t state[3] = {0, 1, 1};
    FrKeyboardOnImeEvent(EVENT_IME_STATE, sizeof(state), state);
    Step();
    // Text from x 24 (the indicator's indent) to 103; the second line spans
    // y 44 to 64 of the client, which starts at (104, 104) on a 768 high
    // screen.
    int area[4] = {-1, -1, -1, -1};
    ImeLayerGetArea(&area[0], &area[1], &area[2], &area[3]);
    EXPECT_EQ(area[0], 104 + 24 + 20);
    EXPECT_EQ(area[1], 768 - (104 + 64));
    EXPECT_EQ(area[2], 104 + 103);
    EXPECT_EQ(area[3], 768 - (104 + 44));

    const std::u16string strings = std::u16string(u"ab") + u'\0';
    const uint32_t head[4] = {1, 1, 0xffffffff, uint32_t(strings.size() * 2)};
    std::vector<uint8_t> bytes(sizeof(head) + strings.size() * 2);
    std::memcpy(bytes.data(), head, sizeof(head));
    std::memcpy(bytes.data() + sizeof(head), strings.data(), strings.size() * 2);
    FrKeyboardOnImeEvent(EVENT_IME_READING, unsigned(bytes.size()), bytes.data());
    Step();
    const uint32_t reading = FrameGetChild(box, CTL_EDIT_CHILD_IME_READING);
    ASSERT_NE(reading, 0u);
    FramePoint pos{}, size{};
    FrameGetGeometry(reading, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.y + size.y, 44);
    EXPECT_FLOAT_EQ(pos.x, std::min(24.0f + 20, 120 - size.x));
}
