/*
 * Tests the edit box from its character filter and word search up to typing, selection, scrolling,
 * clipboard and input-method composition. Input goes through the frame system's own entry points
 * to whichever frame has focus, so a test sets focus before it types. Results are read three ways:
 * the stored text, the notices sent, and what was drawn, which a spy procedure subclassed onto
 * each box records in file-level variables. Drawn results need a Step first, while text and
 * notices are read directly after the input. The clipboard and Caps Lock tests use a derived
 * fixture that also starts SDL's video subsystem.
 */
#include "engine/controls/ctledit.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "base/os/win32/osclip.h"
#include "base/os/win32/osinput.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// Key code pressed around every typed character. The text comes from the character event alone, so
// one code serves for all of them.
const uint32_t EDITTEST_CHAR_KEY = 50;

// What the box last drew through message 79.
std::u16string s_editDrawn;
// Its left edge goes negative when the text is scrolled: -80 means that 80 units are hidden on the
// left.
FrameRect s_editDrawnRect;
// Text answered to message 80, or null to leave that message to the box's own procedure.
const char16_t* s_editWarning = nullptr;

// Sits in front of the edit procedure. Draw messages are recorded and passed on, so the box still
// draws; the Caps Lock message is answered here when a text is set.
int32_t EditSpyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* rec = static_cast<const FrameTextRec*>(msg);
        // Copied by count and not up to a terminator, and copied at all because the record is
        // looked at long after the message is over.
        s_editDrawn.assign(rec->text, rec->count);
        s_editDrawnRect = rec->rect;
    } else if (hdr->msgId == CTL_EDIT_MSG_CAPS_WARNING && s_editWarning) {
        static_cast<CtlEditCapsWarningRec*>(out)->createParam = s_editWarning;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class CtlEditTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        // These variables outlive the fixture, so text or a warning left by an earlier test has to
        // go before a box is made.
        s_editDrawn.clear();
        s_editWarning = nullptr;
        m_parent = Parent();
    }

    // A box 200 wide (192 of client) at (100, 100).
    uint32_t Edit(uint32_t styles, float width = 200)
    {
        const uint32_t id = Make(m_parent, CtlEditProc, styles, 100, 100, width, 28);
        // Subclassed before the Step, so that a draw made in that step already passes through the
        // spy.
        FrameSubclass(id, EditSpyProc, 0);
        Step();
        return id;
    }
    void Type(const std::u16string& text)
    {
        // Characters reach the focus while a key is down.
        for (char16_t ch : text) {
            // Each character is a full press, character and release, with no Step in between. A
            // test that looks at the drawing has to Step afterwards.
            FrameOnKeyDown(FrameKeyRec{EDITTEST_CHAR_KEY, 0, 0});
            FrameOnChar(FrameKeyRec{ch, 0, 0});
            FrameOnKeyUp(FrameKeyRec{EDITTEST_CHAR_KEY, 0, 0});
        }
    }
    static std::u16string Text(uint32_t id)
    {
        // Takes up to 511 characters; the test with the very long text asks for the length
        // instead.
        char16_t buffer[512];
        CtlEditGetText(id, 512, buffer);
        return buffer;
    }
    // The display text of the last build.
    static std::u16string Drawn() { return s_editDrawn; }

    uint32_t m_parent = 0;
};

TEST_F(CtlEditTest, FilterTable)
{
    struct Case
    {
        uint32_t styles;
        // prev and next are the neighbours of the insertion point, 0 where there is none. An
        // expect of 0 means that the character is refused, otherwise it is what gets inserted.
        char16_t ch, prev, next, expect;
    };
    // Some styles change the character and others refuse it. Lowercase and uppercase together
    // capitalise words: q becomes Q at the start or after a space, and Q becomes q after a letter.
    // With multiword a space needs a letter before it and no space after it, and a tab is turned
    // into a space before that rule applies.
    const Case cases[] = {
        {0, u'\t', u'a', 0, u' '},
        {0, 127, 0, 0, u' '},
        {0, u'\n', 0, 0, u' '},
        {CTL_EDIT_STYLE_MULTILINE, u'\n', 0, 0, u'\n'},
        {CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, u'\n', 0, 0, 0},
        {CTL_EDIT_STYLE_LOWERCASE, u'Q', 0, 0, u'q'},
        {CTL_EDIT_STYLE_UPPERCASE, u'q', 0, 0, u'Q'},
        {CTL_EDIT_STYLE_UPPERCASE, u'\u00e9', 0, 0, u'\u00e9'},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u'q', 0, 0, u'Q'},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u'q', u' ', 0, u'Q'},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u'Q', u'a', 0, u'q'},
        {CTL_EDIT_STYLE_NO_WHITESPACE, u' ', u'a', 0, 0},
        {CTL_EDIT_STYLE_NO_WHITESPACE, u'!', u'a', 0, u'!'},
        {CTL_EDIT_STYLE_NUMERIC, u'7', 0, 0, u'7'},
        {CTL_EDIT_STYLE_NUMERIC, u'x', 0, 0, 0},
        {CTL_EDIT_STYLE_ALPHA, u'x', 0, 0, u'x'},
        {CTL_EDIT_STYLE_ALPHA, u'\u0436', 0, 0, u'\u0436'},
        {CTL_EDIT_STYLE_ALPHA, u'7', 0, 0, 0},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, u'7', 0, 0, u'7'},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u' ', 0, 0, 0},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u' ', u' ', 0, 0},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u' ', u'a', u' ', 0},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u'\t', u'a', 0, u' '},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u'-', u'a', 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CtlEditFilterChar(c.styles, c.ch, c.prev, c.next), c.expect)
            << std::hex << c.styles << " " << unsigned(c.ch);
}

TEST_F(CtlEditTest, WordBoundaries)
{
    // The words start at 0, 5 and 9, and the text is 14 long. Going forward passes the spaces to
    // the next word's start, or to the end at 14; going back lands on the start of the word before
    // the position.
    const char16_t* text = u"one  two three";
    EXPECT_EQ(CtlEditNextWord(text, 0), 5u);
    EXPECT_EQ(CtlEditNextWord(text, 5), 9u);
    EXPECT_EQ(CtlEditNextWord(text, 10), 14u);
    EXPECT_EQ(CtlEditPrevWord(text, 8), 5u);
    EXPECT_EQ(CtlEditPrevWord(text, 4), 0u);
    EXPECT_EQ(CtlEditPrevWord(text, 13), 9u);
}

TEST_F(CtlEditTest, TypingStylesAndNotifications)
{
    const uint32_t words = Edit(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD |
                                CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE);
    FrameSetFocus(words);
    Type(u" heLLO  wORLD ");
    // 14 characters are typed. The leading space and the second of the two inner spaces are
    // refused, which leaves 12. The trailing space is accepted, but both getters leave it out in
    // this style, hence 11.
    EXPECT_EQ(Text(words), u"Hello World");
    EXPECT_EQ(CtlEditGetTextLength(words), 11u);
    // A space in front of an existing one is refused.
    Key(CTL_KEY_HOME);
    Key(CTL_KEY_RIGHT, CTL_MOD_CONTROL); // after "Hello "
    Key(CTL_KEY_LEFT);
    Type(u" ");
    EXPECT_EQ(Text(words), u"Hello World");
    // 7 comes from gaining focus, then one 6 for each of the 12 accepted characters. The refused
    // ones, including the space tried before "World", add nothing.
    EXPECT_EQ(CtlTest::NoticesOf(words), "7 6 6 6 6 6 6 6 6 6 6 6 6");

    const uint32_t numeric = Edit(CTL_EDIT_STYLE_NUMERIC);
    // A text set by the program goes through the same filter as typing: the letters and the space
    // drop out.
    CtlEditSetText(numeric, u"a1b2 c3");
    EXPECT_EQ(Text(numeric), u"123");
    // Set text does not notify.
    EXPECT_EQ(CtlTest::NoticesOf(numeric), "");
}

TEST_F(CtlEditTest, LimitsAndSelectionReplace)
{
    const uint32_t none = Edit(0);
    // The limit counts the terminator, so 1 leaves room for no character at all.
    CtlEditSetMaxChars(none, 1);
    FrameSetFocus(none);
    Type(u"abc");
    EXPECT_EQ(Text(none), u"");

    const uint32_t box = Edit(0);
    CtlEditSetMaxChars(box, 4); // three characters
    FrameSetFocus(box);
    Type(u"abcd");
    EXPECT_EQ(Text(box), u"abc");
    // A full box with a selection replaces it.
    Key(CTL_KEY_LEFT, CTL_MOD_SHIFT);
    // x replaces the selected c, which fills the box again, so y is refused.
    Type(u"xy");
    EXPECT_EQ(Text(box), u"abx");
    // A lower limit cuts the text and clamps the caret.
    CtlEditSetMaxChars(box, 2);
    EXPECT_EQ(Text(box), u"a");
    Type(u"z");
    EXPECT_EQ(Text(box), u"a");
    // Works because the caret was pulled back from 3 to 1 along with the cut; Backspace then
    // removes the a and makes room for z.
    Key(CTL_KEY_BACKSPACE);
    Type(u"z");
    EXPECT_EQ(Text(box), u"z");

    // The default limit holds 65,534 characters.
    const uint32_t big = Edit(0);
    // Longer than the limit, so that the cut itself is tested. 65,534 is 65,535 less the
    // terminator.
    std::u16string longText(70000, u'k');
    CtlEditSetText(big, longText.c_str());
    EXPECT_EQ(CtlEditGetTextLength(big), 65534u);
}

TEST_F(CtlEditTest, CaretKeysSelectionAndDeletes)
{
    const uint32_t box = Edit(0);
    CtlEditSetText(box, u"alpha  beta gamma");
    FrameSetFocus(box); // selects everything
    // Without this the whole text would still be selected and the > would replace it.
    Key(CTL_KEY_LEFT);  // collapses to the start
    Type(u">");
    EXPECT_EQ(Text(box), u">alpha  beta gamma");
    Key(CTL_KEY_END);
    Key(CTL_KEY_LEFT, CTL_MOD_CONTROL); // start of "gamma"
    Key(CTL_KEY_LEFT, CTL_MOD_CONTROL); // start of "beta", over both spaces
    // Selects from 8, the start of "beta", back to 0. The next key moves the caret to 1 while the
    // anchor stays at 8, so Delete removes positions 1 to 7.
    Key(CTL_KEY_LEFT, CTL_MOD_CONTROL | CTL_MOD_SHIFT);
    Key(CTL_KEY_RIGHT, CTL_MOD_SHIFT);
    Key(CTL_KEY_DELETE); // removes ">alpha  " less its first character
    EXPECT_EQ(Text(box), u">beta gamma");
    // The caret is at 1 after the delete and goes to 6, just past the space, which Backspace then
    // removes.
    Key(CTL_KEY_RIGHT, CTL_MOD_CONTROL); // after "beta "
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(box), u">betagamma");
    Key(CTL_KEY_BACKSPACE, CTL_MOD_ALT); // nothing with Alt
    EXPECT_EQ(Text(box), u">betagamma");
    Key(CTL_KEY_HOME);
    Key(CTL_KEY_DELETE);
    EXPECT_EQ(Text(box), u"betagamma");
    Key('A', CTL_MOD_CONTROL);
    Type(u"q");
    EXPECT_EQ(Text(box), u"q");

    CtlTest::g_notices.clear();
    FrameSubclass(box, CtlTest::CountingProc, 0);
    // Finishes any redraw still pending from the edits above, so that the count taken next is a
    // settled one.
    Step();
    const unsigned before = CtlTest::Builds(box);
    Key(CTL_KEY_ESCAPE);
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    Key(CTL_KEY_TAB);
    // Escape gives 10, and Enter and keypad Enter give 9 each. The closing space shows that
    // another notice follows, whose value is left open.
    EXPECT_EQ(CtlTest::NoticesOf(box).substr(0, 7), "10 9 9 ");
    Step();
    EXPECT_EQ(CtlTest::Builds(box), before) << "notifying keys do not redraw";
}

TEST_F(CtlEditTest, MouseHitTestAndDoubleClick)
{
    const uint32_t box = Edit(0);
    CtlEditSetText(box, u"hello world");
    FrameSetFocus(box);
    Step();
    // Client starts at 104; characters are 10 wide: 3.4 characters in is
    // nearer the edge after the third.
    Click(104 + 34, 114);
    Type(u"|");
    EXPECT_EQ(Text(box), u"hel|lo world");
    // 3.6 characters in rounds to the edge after the fourth, so the new bar goes behind the first
    // one.
    Click(104 + 36, 114);
    Type(u"|");
    EXPECT_EQ(Text(box), u"hel||lo world");
    // Shift-press extends, drag moves the caret only.
    Press(104 + 1, 114);
    Move(104 + 20, 114, 1);
    Release(104 + 20, 114);
    // The press at 0.1 characters put the anchor at 0 and the drag took the caret to 2, so the
    // underscore replaces "he".
    Type(u"_");
    EXPECT_EQ(Text(box), u"_l||lo world");
    Click(104 + 84, 114);
    // A second press at the same spot, sent by hand with its position as fractions of the 1024 x
    // 768 screen. 84 units in falls inside "world", which is selected as a whole and then
    // replaced.
    FrameOnMouseDown(FrameMouseEvent{0, 1, (104 + 84) / 1024.f, 114 / 768.f, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, (104 + 84) / 1024.f, 114 / 768.f, 0, 0});
    Type(u"W");
    EXPECT_EQ(Text(box), u"_l||lo W");
}

TEST_F(CtlEditTest, ScrollsInStepsOf80)
{
    const uint32_t box = Edit(0, 108); // 100 of client
    FrameSetFocus(box);
    Type(u"0123456789");
    Step();
    // Ten characters of 10 units fill the 100 units exactly and do not scroll yet.
    EXPECT_EQ(s_editDrawnRect.left, 0);
    Type(u"a");
    Step();
    // Eleven characters are 110 wide. A full step of 80 would leave a gap on the right, so the
    // shift stops at 100 - 110.
    EXPECT_EQ(s_editDrawnRect.left, -10); // a step, clamped to width - text
    Type(u"bcdefghijklmnopqrst");
    Step();
    // 30 characters are 300 wide, and with the caret at the end the shift is 100 - 300.
    EXPECT_EQ(s_editDrawnRect.left, -200);
    Key(CTL_KEY_HOME);
    Step();
    EXPECT_EQ(s_editDrawnRect.left, 0);
    for (int i = 0; i < 11; ++i)
        Key(CTL_KEY_RIGHT);
    Step();
    // The caret at 110 lies past the visible 100, and one step of 80 brings it back into view.
    EXPECT_EQ(s_editDrawnRect.left, -80);
    for (int i = 0; i < 8; ++i)
        Key(CTL_KEY_RIGHT);
    Step();
    // The caret is at 190 while the view shows 80 to 180, so a second step follows.
    EXPECT_EQ(s_editDrawnRect.left, -160);
    for (int i = 0; i < 9; ++i)
        Key(CTL_KEY_LEFT);
    Step();
    // The caret is back at 100, left of a view that starts at 160. One step back is enough, and
    // the view does not jump to the start.
    EXPECT_EQ(s_editDrawnRect.left, -80);
}

TEST_F(CtlEditTest, PasswordStarsHintAndCapsWarning)
{
    const uint32_t box = Edit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetHint(box, u"Password");
    Step();
    EXPECT_EQ(Drawn(), u"Password"); // the hint in plain text
    FrameSetFocus(box);
    Type(u"secret");
    Step();
    EXPECT_EQ(Text(box), u"secret");
    // One star for each character. The stars exist in the drawing alone; the getter above still
    // returns the real text.
    EXPECT_EQ(Drawn(), u"******");

    // Caps Lock is off here: no warning even with an answer to message 80.
    s_editWarning = u"Caps Lock is on";
    Key(OS_KEY_CAPS_LOCK);
    EXPECT_EQ(FrameGetChild(box, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
}

TEST_F(CtlEditTest, MarksDrawPerRun)
{
    const uint32_t box = Edit(0);
    CtlEditSetText(box, u"abcdef");
    // One mark per character, 0 for none. Neighbours with the same mark form one run, here "bc"
    // and "ef", each two characters or 20 units wide.
    const uint32_t marks[] = {0, 1, 1, 0, 4, 4};
    CtlEditSetCharMarks(box, 6, marks);
    Step();
    const std::vector<HGrModel> layer = Layer(box, 4);
    ASSERT_EQ(layer.size(), 2u);
    const FrameRect first = Bounds(layer[0], false);
    const FrameRect second = Bounds(layer[1], false);
    EXPECT_EQ(first.right - first.left, 20);
    EXPECT_EQ(first.top - first.bottom, 22); // line height and a unit above and below
    EXPECT_EQ(second.right - second.left, 20);
}

// Adds what the clipboard and modifier state need, a running SDL video subsystem. The dummy driver
// lets this work on a machine without a display.
class CtlEditClipTest : public CtlEditTest
{
  protected:
    void SetUp() override
    {
        // Has to come before the init call, which is when SDL picks its driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        CtlEditTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the frames go first, while video is still up.
        CtlEditTest::TearDown();
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static std::u16string Clip()
    {
        TArray<char16_t> text;
        OsClipboardGetText(256, &text);
        return text.Ptr();
    }
    // True when the init succeeded. Tests skip themselves if not, and TearDown quits the subsystem
    // just when it was started.
    bool m_video = false;
};

TEST_F(CtlEditClipTest, CopyCutPasteRoundTrip)
{
    if (!m_video)
        GTEST_SKIP() << "no SDL video driver";
    const uint32_t box = Edit(0);
    CtlEditSetText(box, u"copy me");
    FrameSetFocus(box);
    // Focus has selected the whole text, so the copy takes all of it.
    Key('C', CTL_MOD_CONTROL);
    EXPECT_EQ(Clip(), u"copy me");
    Key(CTL_KEY_END);
    // Selects "me", the last word, for the cut. The space before it stays, and this plain box
    // reports it.
    Key(CTL_KEY_LEFT, CTL_MOD_SHIFT | CTL_MOD_CONTROL);
    Key('X', CTL_MOD_CONTROL);
    EXPECT_EQ(Text(box), u"copy ");
    EXPECT_EQ(Clip(), u"me");
    Key('V', CTL_MOD_CONTROL);
    Key('V', CTL_MOD_CONTROL);
    EXPECT_EQ(Text(box), u"copy meme");

    // Numeric keeps only the digits of a paste; no-paste refuses it.
    OsClipboardSetText(u"a1b2c3");
    const uint32_t digits = Edit(CTL_EDIT_STYLE_NUMERIC);
    FrameSetFocus(digits);
    Key('V', CTL_MOD_CONTROL);
    EXPECT_EQ(Text(digits), u"123");
    const uint32_t refuse = Edit(CTL_EDIT_STYLE_NO_PASTE);
    FrameSetFocus(refuse);
    Key('V', CTL_MOD_CONTROL);
    EXPECT_EQ(Text(refuse), u"");
    // A paste into a limited box takes only the room.
    const uint32_t small = Edit(0);
    // Three with the terminator, so two characters of the six fit.
    CtlEditSetMaxChars(small, 3);
    FrameSetFocus(small);
    Key('V', CTL_MOD_CONTROL);
    EXPECT_EQ(Text(small), u"a1");

    // A password never reaches the clipboard; an empty box copies its hint.
    const uint32_t password = Edit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(password, u"hunter2");
    FrameSetFocus(password);
    Key('C', CTL_MOD_CONTROL);
    Key('X', CTL_MOD_CONTROL);
    // Still the earlier text, so neither key wrote to the clipboard. The cut must not remove the
    // password from the box either.
    EXPECT_EQ(Clip(), u"a1b2c3");
    EXPECT_EQ(Text(password), u"hunter2");
    const uint32_t hinted = Edit(0);
    CtlEditSetHint(hinted, u"Account name");
    Step();
    FrameSetFocus(hinted);
    Key('C', CTL_MOD_CONTROL);
    EXPECT_EQ(Clip(), u"Account name");
}

} // namespace

namespace {

TEST_F(CtlEditClipTest, CapsLockWarningFadesInAndOut)
{
    if (!m_video)
        GTEST_SKIP() << "no SDL video driver";
    // Set before the box gets focus, because that is when the warning is created from it.
    s_editWarning = u"Caps Lock is on";
    const uint32_t box = Edit(CTL_EDIT_STYLE_PASSWORD);
    // Acts as if Caps Lock were on. The state belongs to SDL and not to the box, so it is cleared
    // again at the end of the test.
    SDL_SetModState(KMOD_CAPS);
    FrameSetFocus(box);
    const uint32_t warning = FrameGetChild(box, CTL_EDIT_CHILD_CAPS_WARNING);
    ASSERT_NE(warning, 0u);
    // 20 steps of 0.05 make one second, by which time the fade has finished.
    for (int i = 0; i < 20; ++i)
        Step(0.05f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1);
    // Its right edge 16 units in from the client's, on the client's top.
    const FrameRect box1 = Rect(box);
    const FrameRect r = Rect(warning);
    // The 4 is the border between the box's edge and its client area.
    EXPECT_FLOAT_EQ(r.right, box1.right - 4 - 16);
    EXPECT_FLOAT_EQ(r.top, box1.top - 4);
    // Typing fades it out.
    Type(u"x");
    for (int i = 0; i < 20; ++i)
        Step(0.05f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0);
    SDL_SetModState(KMOD_NONE);
}

} // namespace

namespace {

// The input-method requests queued since the last clear, as "op:value".
std::string EditImeOps()
{
    // Reads the queue without clearing it, so ops keep adding up until a test calls ClearCommands.
    // In these tests 1 turns the input method on, 0 turns it off, 5 cancels a composition and 6
    // finishes it.
    std::string out;
    for (const GrRecord::ImeCommand& cmd : GrRecord::ImeCommands())
        out += (out.empty() ? "" : " ") + std::to_string(cmd.subCommand) + ":" +
               std::to_string(cmd.arg1);
    return out;
}

struct EditImeRange
{
    // min and max are character positions, with max not included: {2, 4} covers "XY" in "abXY".
    // The three words are packed as 12 bytes.
    uint32_t min, max, attribute;
};

// The frame system's input-method events, as the event context delivers them
// to the focus.
void EditImeCompose(const std::u16string& text, uint32_t caret, uint32_t anchor, bool composing,
                    const std::vector<EditImeRange>& ranges)
{
    // Nine header words, followed by the text and then the ranges. The sizes are in bytes: "abXY"
    // with one range has 8 of text and 12 of ranges, a tail of 20, and 56 bytes in all with the
    // header's 36.
    std::vector<uint32_t> words = {caret,
                                   anchor,
                                   0,
                                   composing,
                                   0,
                                   uint32_t(ranges.size()),
                                   uint32_t(text.size() * 2),
                                   uint32_t(ranges.size() * 12),
                                   0};
    std::vector<uint8_t> bytes(words.size() * 4);
    std::vector<uint8_t> tail(text.size() * 2);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for a size
    // of zero.
    if (!text.empty())
        std::memcpy(tail.data(), text.data(), tail.size());
    for (const EditImeRange& r : ranges) {
        const uint32_t run[3] = {r.min, r.max, r.attribute};
        const auto* b = reinterpret_cast<const uint8_t*>(run);
        tail.insert(tail.end(), b, b + sizeof(run));
    }
    // Known once the ranges have been appended, and it must be filled in before the header is
    // copied out on the next line.
    words[8] = uint32_t(tail.size());
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    FrKeyboardOnImeEvent(EVENT_IME_COMPOSITION, unsigned(bytes.size()), bytes.data());
}

void EditImeState(uint32_t kind, uint32_t state)
{
    const uint32_t rec[3] = {0, kind, state};
    FrKeyboardOnImeEvent(EVENT_IME_STATE, sizeof(rec), rec);
}

} // namespace

TEST_F(CtlEditTest, ImeUseFollowsFocusAndCompositionUpdatesText)
{
    const uint32_t box = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    const uint32_t other = Edit(0);
    CtlEditSetText(box, u"ab");
    // Drops what creating the boxes may have queued, so that the ops start with the focus change.
    GrRecord::ClearCommands();

    FrameSetFocus(box);
    EXPECT_EQ(EditImeOps(), "1:0"); // enabled once
    FrameSetFocus(other);
    FrameSetFocus(box);
    // The first op is still in the queue: on, then off when focus moved to the other box, then on
    // again.
    EXPECT_EQ(EditImeOps(), "1:0 0:0 1:0");
    EXPECT_EQ(EventGetImeLanguage(), 5); // (kind 0, state 5)

    // Without an input-method state the reports are ignored.
    EditImeCompose(u"abXY", 4, 2, true, {{2, 4, 1}});
    EXPECT_EQ(Text(box), u"ab");

    EditImeState(1, 1);
    CtlTest::g_notices.clear();
    // The second range starts at 9, past the four characters, and leaves no mark: one model is
    // found on the layer below. The whole report counts as one change and sends one 6.
    EditImeCompose(u"abXY", 4, 2, true, {{2, 4, 1}, {9, 12, 2}});
    EXPECT_EQ(Text(box), u"abXY");
    EXPECT_EQ(CtlTest::NoticesOf(box), "6");
    Step();
    EXPECT_EQ(Drawn(), u"abXY");
    // The target clause (attribute 1) draws one unit narrower on each side,
    // and shows selected with the caret at its start.
    std::vector<HGrModel> marks = Layer(box, 4);
    ASSERT_EQ(marks.size(), 1u);
    const FrameRect clause = Bounds(marks[0], false);
    // "XY" is 20 wide, less one unit on each side.
    EXPECT_EQ(clause.right - clause.left, 18);
    EXPECT_EQ(Layer(box, 8).size(), 1u); // the selection over the clause
    EXPECT_EQ(Layer(box, 7).size(), 1u); // the caret

    // The composition caret report: anchor is b when c equals a.
    const uint32_t caret[3] = {3, 1, 3};
    FrKeyboardOnImeEvent(EVENT_IME_SELECTION, sizeof(caret), caret);

    // Typing, a new text or read-only finish the composition first.
    GrRecord::ClearCommands();
    FrameOnKeyDown(FrameKeyRec{EDITTEST_CHAR_KEY, 0, 0});
    FrameOnChar(FrameKeyRec{u'z', 0, 0});
    FrameOnKeyUp(FrameKeyRec{EDITTEST_CHAR_KEY, 0, 0});
    EXPECT_EQ(Text(box), u"azY"); // z replaced the reported selection [1, 3)
    CtlEditSetText(box, u"new");
    // One finish request for the typed z and one for the new text.
    EXPECT_EQ(EditImeOps(), "6:0 6:0");

    // Losing focus mid-composition cancels it, disables the input method and
    // tells the parent.
    EditImeCompose(u"newQ", 4, 3, true, {{3, 4, 3}});
    GrRecord::ClearCommands();
    CtlTest::g_notices.clear();
    FrameSetFocus(other);
    // The cancel has to be queued before the input method is turned off.
    EXPECT_EQ(EditImeOps(), "5:0 0:0");
    EXPECT_EQ(CtlTest::NoticesOf(box), "6 8");
    EXPECT_EQ(EventGetImeState(), 1); // (kind 1, state 0)
    EXPECT_EQ(EventGetImeLanguage(), 0);
    Type(u"q");
    // The q went to the box that now has focus. The cancelled composition's Q stays in the first
    // box's text.
    EXPECT_EQ(Text(box), u"newQ");
}

TEST_F(CtlEditTest, ImeCompositionKeepsTheLimitAndEndsOnDestroy)
{
    const uint32_t box = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetMaxChars(box, 5);
    FrameSetFocus(box);
    EditImeState(1, 1);
    // A report past the limit (and with ranges past the text) is cut, not
    // trusted.
    EditImeCompose(u"abcdefgh", 8, 8, false, {{6, 40, 1}});
    EXPECT_EQ(Text(box), u"abcd");
    GrRecord::ClearCommands();
    FrameDestroy(box);
    // Destroying the focused box turns the input method off by itself. No cancel comes before it,
    // since the report was not a composition in progress.
    EXPECT_EQ(EditImeOps(), "0:0");
}
