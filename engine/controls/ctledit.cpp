// The edit box, single-line.
#include "engine/controls/ctledit.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/osclip.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtrec.h"
#include "engine/gr/gr.h"

namespace {

// FRAME_MSG_GET_MARGINS answers this for all four sides.
const float EDIT_PADDING = 4;
// Build scrolls in whole steps of this width, so typing at the edge does not shift the text with
// each character.
const float EDIT_SCROLL_STEP = 80;
// MOUSE_MOVE compares this with a squared distance, so any real movement from the press counts as
// a drag while a move message at the same point does not.
const float EDIT_DRAG_EPSILON = 1.1920929e-7f;
const float EDIT_WARNING_WIDTH = 200;
const float EDIT_WARNING_RIGHT = 16;
const float EDIT_FADE_SECONDS = 0.15f;

const uint32_t EDIT_TEXT_FLAGS = 0x14;
// Far wider than a line of text, so PrefixWidth measures without running into an edge.
const float EDIT_MEASURE_EXTENT = 1e6f;

// Styles under which the filter tests more than case.
const uint32_t EDIT_FILTER_STYLES = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD |
                                    CTL_EDIT_STYLE_NO_NEWLINE | CTL_EDIT_STYLE_NO_WHITESPACE |
                                    CTL_EDIT_STYLE_NUMERIC;
// Both bits together are a third mode, not a conflict: CtlEditFilterChar then capitalizes each
// word's first letter and lowers the rest.
const uint32_t EDIT_CASE_STYLES = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;

} // namespace

namespace ICtlEdit {

// The edit box that last gained focus (the one the input method serves).
static uint32_t s_imeFocus = 0;

// Tab, line feed, vertical tab, form feed, carriage return and space. Other Unicode spaces count
// as ordinary characters, for the filter as well as for word moves.
bool IsWhite(char16_t ch)
{
    return (ch >= 9 && ch <= 13) || ch == 32;
}

// Wipes the text whatever the box's styles, and gives up the input-method focus so that s_imeFocus
// does not keep the id of a dead frame.
CEdit::~CEdit()
{
    Wipe(&m_text);
    if (s_imeFocus == m_frameId)
        s_imeFocus = 0;
}

// Overwrites the whole capacity and not just the counted part, since deleted or truncated
// characters can linger past the end. The count stays as it was.
void CEdit::Wipe(TArray<char16_t>* array)
{
    if (array->Capacity())
        MemWipe(array->Ptr(), size_t(array->Capacity()) * sizeof(char16_t));
}

// Makes room for count characters, terminator included. A secret text must not be left behind in a
// released block, so it is copied to a new array and the old block is wiped before it goes.
// Pointers into m_text are stale after a call.
void CEdit::Reserve(unsigned count)
{
    if (count <= m_text.Capacity())
        return;
    if (!Secret()) {
        m_text.Reserve(count);
        return;
    }
    TArray<char16_t> moved;
    // At least doubles, so that typing does not copy and wipe at each character: capacity 16 with
    // 17 wanted gives 32.
    moved.Reserve(std::max(count, m_text.Capacity() * 2));
    moved.Append(m_text.Ptr(), m_text.Count());
    Wipe(&m_text);
    // After the swap the local array owns the wiped block and releases it on return.
    m_text.Swap(moved);
}

// Writes what the box shows: the hint, one star per character of a password, or the text itself.
// Each case ends with a terminator, so callers take Count() - 1 as the shown length.
void CEdit::DisplayText(TArray<char16_t>* out) const
{
    out->SetCount(0);
    if (HintShown()) {
        out->Append(HintText(), StrLen(HintText()) + 1);
    } else if (Password()) {
        // One star per character keeps display indexes equal to text indexes, so caret, selection
        // and hit test need no mapping.
        out->SetCount(Length() + 1);
        for (unsigned i = 0; i < Length(); ++i)
            (*out)[i] = u'*';
        (*out)[Length()] = 0;
    } else {
        out->Append(m_text.Ptr(), m_text.Count());
    }
}

// Width of the first count characters on a single line. This is the x of the edge before character
// count, relative to the start of the text and without m_scrollX.
float CEdit::PrefixWidth(const char16_t* text, unsigned count) const
{
    if (!count)
        return 0;
    return FrameMeasureText(m_frameId, text, count,
                            FrameRect{0, 0, EDIT_MEASURE_EXTENT, EDIT_MEASURE_EXTENT},
                            FRAME_TEXT_SINGLE_LINE, CTL_TEXT_STYLE_OWN, 0, nullptr)
        .x;
}

// Turns an x in text coordinates into the closest gap between characters. With edges at 0, 10, 20
// and 30 and x = 16, the search ends at 1, the last edge not past x; the next edge is 4 away
// against 6, so the result is 2. At x = 15 the tie goes to the left edge, 1.
unsigned CEdit::NearestEdge(const char16_t* line, unsigned length, float x) const
{
    if (x <= 0)
        return 0;
    if (x > PrefixWidth(line, length))
        return length;
    // The last character that starts at or left of x.
    unsigned lo = 0, hi = length;
    // The middle is rounded up because lo = mid must advance. With lo 0 and hi 1, rounding down
    // would give mid 0 and the loop would not end.
    while (lo < hi) {
        const unsigned mid = (lo + hi + 1) / 2;
        if (PrefixWidth(line, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Reached when x is exactly the full width. Returning here keeps the measurement of lo + 1
    // below from running past the text.
    if (lo >= length)
        return length;
    const float before = PrefixWidth(line, lo);
    const float after = PrefixWidth(line, lo + 1);
    return (after - x < x - before) ? lo + 1 : lo;
}

// Maps an x in the box to a text index, using the scroll offset the last Build stored, so the
// result matches what is on screen. With m_scrollX at -80, x = 50 lies at 130 in the text. While
// the hint shows, the index is 0.
unsigned CEdit::HitTest(float x, float /*y*/)
{
    if (HintShown())
        return 0;
    CEditDisplay shown(*this);
    const TArray<char16_t>& display = shown.m_text;
    const unsigned length = display.Count() - 1;
    // Past the right edge of the box the result is the end of the text, even when the text runs on
    // out of view.
    if (x > m_width)
        return length;
    return NearestEdge(display.Ptr(), length, x - m_scrollX);
}

// How many characters can still go in, counting the selection as already replaced. The limit
// includes the terminator: with a limit of 11, "hello" and 2 characters selected, 6 - 2 = 4 are
// used and 7 are free, which ends at 10 characters plus the terminator.
unsigned CEdit::Room() const
{
    const unsigned selLength = SelMax() - SelMin();
    ASSERT_MSG(selLength < m_text.Count(), "selLength < m_text.Count()");
    // A paste or a composition may have taken the text past the limit: no room.
    const unsigned used = m_text.Count() - selLength;
    // The values are unsigned, so a plain subtraction would wrap to a huge room once the text is
    // over the limit.
    return used >= m_maxCharCount ? 0 : m_maxCharCount - used;
}

// Removes the characters from "from" up to but not including "to", then collapses caret and anchor
// onto "from". It neither filters, redraws nor notifies; the callers do that once their whole edit
// is done.
void CEdit::DeleteRange(unsigned from, unsigned to)
{
    ASSERT_MSG(from <= to, "clip.min <= clip.max");
    ASSERT_MSG(to <= Length(), "clip.max <= length");
    if (from == to)
        return;
    // The tail moves with its terminator. Deleting 1 to 3 from "abcdef" moves 7 - 3 = 4 elements
    // ("def" and the terminator) down to index 1 and leaves a count of 5.
    char16_t* p = m_text.Ptr();
    MemMove(p + from, p + to, size_t(m_text.Count() - to) * sizeof(char16_t));
    const unsigned count = m_text.Count() - (to - from);
    // The move leaves old characters between the new and the old end; a secret box clears them
    // before they drop out of the count.
    if (Secret())
        MemZero(p + count, size_t(to - from) * sizeof(char16_t));
    m_text.Truncate(count);
    m_cursorIndex = m_selectionTermIndex = from;
}

// Opens a gap at index and copies the characters in. Limit, filter and caret are the caller's
// business. The source must not lie inside m_text, because Reserve can move that buffer.
void CEdit::Insert(unsigned index, const char16_t* text, unsigned count)
{
    ASSERT_MSG(index <= Length(), "index <= sourceLen");
    if (!count)
        return;
    // Must come before SetCount, so that a secret text grows through the wiping copy in Reserve
    // and not inside the array.
    Reserve(m_text.Count() + count);
    const unsigned old = m_text.Count();
    m_text.SetCount(old + count);
    char16_t* p = m_text.Ptr();
    MemMove(p + index + count, p + index, size_t(old - index) * sizeof(char16_t));
    MemCopy(p + index, text, size_t(count) * sizeof(char16_t));
}

// Brings the stored text back in line with the styles and the limit after an edit. Without
// "always", the filter runs just for styles that judge a character by its neighbours or change
// case; the length check runs on every call. While composing, the filter is skipped, since
// dropping characters would shift the text under the composition ranges.
void CEdit::Refilter(bool always)
{
    const uint32_t styles = Styles();
    if ((always || (styles & (CTL_EDIT_STYLE_MULTIWORD | EDIT_CASE_STYLES))) && !m_composing) {
        char16_t* p = m_text.Ptr();
        const unsigned length = Length();
        unsigned kept = 0;
        unsigned cursor = m_cursorIndex, anchor = m_selectionTermIndex;
        for (unsigned i = 0; i < length; ++i) {
            // The filter compacts in place. The previous character is the last one kept and the
            // next one is still unfiltered, so of a run of spaces the last survives. With
            // MULTIWORD, "a b c" without its "b" is "a", two spaces, "c": the first space is
            // dropped because white follows, the second stays, giving "a c". At the last
            // character, i + 1 reads the terminator.
            const char16_t prev = kept ? p[kept - 1] : 0;
            const char16_t ch = CtlEditFilterChar(styles, p[i], prev, p[i + 1]);
            if (!ch) {
                // Compared with the untouched member while the copy is lowered, so each dropped
                // character left of the caret moves it back by exactly one. The anchor is handled
                // the same way.
                if (i < m_cursorIndex)
                    --cursor;
                if (i < m_selectionTermIndex)
                    --anchor;
                continue;
            }
            p[kept++] = ch;
        }
        if (kept != length) {
            if (Secret())
                MemZero(p + kept, size_t(length - kept) * sizeof(char16_t));
            p[kept] = 0;
            m_text.Truncate(kept + 1);
        }
        m_cursorIndex = std::min<unsigned>(cursor, kept);
        m_selectionTermIndex = std::min<unsigned>(anchor, kept);
    }
    unsigned count = m_text.Count();
    // While composing, the selected part is not counted against the limit.
    if (m_composing)
        count -= SelMax() - SelMin();
    if (count > m_maxCharCount) {
        // The limit includes the terminator, so a limit of 5 cuts "abcdefg" to "abcd".
        // SET_MAX_CHARS asserts a limit of at least 1, which keeps this subtraction from wrapping.
        const unsigned length = m_maxCharCount - 1;
        if (Secret())
            MemZero(m_text.Ptr() + length, size_t(Length() - length) * sizeof(char16_t));
        m_text[length] = 0;
        m_text.Truncate(length + 1);
        m_cursorIndex = std::min<unsigned>(m_cursorIndex, length);
        m_selectionTermIndex = std::min<unsigned>(m_selectionTermIndex, length);
    }
}

// Replaces the whole text and puts the caret at its end; Refilter then drops what the styles
// forbid and cuts to the limit. Unlike Type it sends the parent no change notification.
void CEdit::SetTextFrom(const char16_t* text)
{
    const unsigned length = StrLen(text);
    // The old secret is wiped and emptied first, so that Reserve has nothing of it left to carry
    // into a new block.
    if (Secret()) {
        Wipe(&m_text);
        m_text.Truncate(0);
    }
    Reserve(length + 1);
    m_text.Assign(text, length + 1);
    m_cursorIndex = m_selectionTermIndex = length;
    Refilter(true);
    Redraw();
}

// Puts one typed character in place of the selection. All refusals (read-only, no room, filtered
// out) come before the selection is deleted, so a rejected key leaves text and selection as they
// were and sends no notification.
void CEdit::Type(char16_t ch)
{
    if (m_readOnly)
        return;
    // Typing into a password box takes the Caps Lock warning away, whether or not the character is
    // then accepted.
    if (Password())
        FadeWarning();
    if (!Room())
        return;
    const char16_t prev = m_cursorIndex ? m_text[m_cursorIndex - 1] : 0;
    const char16_t filtered = CtlEditFilterChar(Styles(), ch, prev, m_text[m_cursorIndex]);
    if (!filtered)
        return;
    if (SelMin() != SelMax()) {
        DeleteRange(SelMin(), SelMax());
        Refilter(false);
    }
    // Uses the caret as DeleteRange and Refilter left it, not the position it had on entry.
    Insert(m_cursorIndex, &filtered, 1);
    ++m_cursorIndex;
    m_selectionTermIndex = m_cursorIndex;
    // The new character can change what its right neighbour may be. With word capitals, typing "a"
    // before "Bob" gives "ABob", and this pass makes it "Abob".
    Refilter(false);
    Redraw();
    Relayout();
    // Comes last because the parent may destroy the box in answer; nothing here touches the object
    // afterwards, and the caller checks that the frame is still valid.
    FrameNotifyParent(m_frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// Puts the selection on the clipboard, or the hint while that is showing. The result says whether
// anything was put there. A password is refused outright.
bool CEdit::Copy() const
{
    if (Password())
        return false;
    if (HintShown()) {
        OsClipboardSetText(HintText());
        return true;
    }
    if (SelMin() == SelMax())
        return false;
    TArray<char16_t> piece;
    piece.Append(m_text.Ptr() + SelMin(), SelMax() - SelMin());
    // The piece is cut from the middle of the text, so it needs a terminator of its own.
    piece.Push(0);
    OsClipboardSetText(piece.Ptr());
    return true;
}

// Replaces the selection with clipboard text, cut to the room left and then filtered. It returns
// true once it has got as far as editing, and leaves the change notification to KeyDownSingle.
bool CEdit::Paste()
{
    // A paste finishes a composition first.
    if (m_composing && s_imeFocus == m_frameId)
        GrDeviceImeCommand(FrameGetDevice(), GR_IME_COMPLETE, 0, 0);
    if (m_readOnly || FrameTestStyles(m_frameId, CTL_EDIT_STYLE_NO_PASTE))
        return false;
    // Room already counts the selection as free, so it can be asked before the selection goes, and
    // a refused paste leaves the selection alone.
    const unsigned room = Room();
    if (!room)
        return false;
    TArray<char16_t> clip;
    // One more than the room, for the terminator that the next line takes off again.
    OsClipboardGetText(room + 1, &clip);
    const unsigned count = clip.Count() - 1;
    if (SelMin() != SelMax())
        DeleteRange(SelMin(), SelMax());
    Insert(m_cursorIndex, clip.Ptr(), count);
    if (Secret())
        Wipe(&clip);
    // The caret goes behind the raw paste first, so that Refilter can pull it back. "12ab" pasted
    // into an empty digits-only box sets it to 4; the two dropped letters bring it to 2.
    m_cursorIndex += count;
    m_selectionTermIndex = m_cursorIndex;
    Refilter(true);
    Redraw();
    Relayout();
    return true;
}

// Shows or hides the Caps Lock warning of a password box. The child is created the first time it
// is needed and afterwards just faded in and out; m_warningShown keeps a repeated call from
// restarting the fade.
void CEdit::UpdateCapsWarning(bool capsOn)
{
    if (!Password())
        return;
    const uint32_t warning = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!capsOn) {
        FadeWarning();
        return;
    }
    if (warning) {
        if (!m_warningShown) {
            // Starts from the present opacity, so a warning that is still fading out turns back
            // without a jump.
            FrameFadeOpacity(warning, FrameGetOpacity(warning), 1, EDIT_FADE_SECONDS, 0);
            m_warningShown = true;
        }
        return;
    }
    // The box asks itself for the warning text. CtlEditProc fills in nothing, so a warning appears
    // just where another procedure on the frame supplies a createParam.
    const CtlEditCapsWarningRec answer =
        FrameAsk<CtlEditCapsWarningRec>(m_frameId, CTL_EDIT_MSG_CAPS_WARNING);
    if (!answer.createParam)
        return;
    const uint32_t child = FrameCreate(m_frameId, 0x120, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc,
                                       const_cast<char16_t*>(answer.createParam), nullptr);
    if (answer.proc)
        FrameSubclass(child, answer.proc, 0);
    // Starts invisible, so that the child does not flash at full opacity before the fade.
    FrameSetOpacity(child, 0);
    FrameFadeOpacity(child, 0, 1, EDIT_FADE_SECONDS, 0);
    m_warningShown = true;
    Relayout();
}

// Hides the warning but keeps the child for the next time. Clearing the flag makes further calls,
// one for each character typed, do nothing.
void CEdit::FadeWarning()
{
    const uint32_t warning = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (warning && m_warningShown)
        FrameFadeOpacity(warning, 1, 0, EDIT_FADE_SECONDS, 0);
    m_warningShown = false;
}

// Draws the per-character marks, one rectangle for each run of equal values. Marks 0 1 1 2 give
// element 3 over characters 1 and 2 and element 4 over character 3. Marks beyond the shown text
// are ignored.
void CEdit::DrawMarks(const TArray<char16_t>& display, float height)
{
    const unsigned length = std::min<unsigned>(display.Count() - 1, m_marks.Count());
    unsigned i = 0;
    while (i < length) {
        const uint32_t value = m_marks[i];
        unsigned end = i + 1;
        while (end < length && m_marks[end] == value)
            ++end;
        // Zero means no mark. Other values select element value + 2, and DrawColor accepts
        // elements up to 11, so 9 is the highest value it can colour.
        if (value) {
            const float x1 = m_scrollX + PrefixWidth(display, i);
            const float x2 = m_scrollX + PrefixWidth(display, end);
            // Up is positive here. The band is one line high and centred, then widened by a unit
            // each way: height 30 with a line of 20 gives 5 to 25, drawn as 4 to 26.
            const float top = (height + FrameGetFontHeight(m_frameId)) / 2;
            const float bottom = top - FrameGetFontHeight(m_frameId);
            FrameSendDraw(m_frameId, value + 2, 0, FrameRect{x1, bottom - 1, x2, top + 1},
                          EDIT_LAYER_MARKS, nullptr);
        }
        i = end;
    }
}

// Works out what Build should show, which can differ from the stored caret and anchor. The primary
// index is where the caret stands and what scrolling follows; cursorIndex and selectionIndex bound
// the highlight. Hint and composition override the plain case.
CEditFocusView CEdit::FocusView(unsigned length) const
{
    CEditFocusView v{m_cursorIndex,
                     m_selectionTermIndex,
                     m_cursorIndex,
                     m_selectionTermIndex,
                     !m_readOnly && m_cursorIndex == m_selectionTermIndex,
                     false};
    if (HintShown()) {
        v.primary = v.secondary = 0;
        v.cursorIndex = v.selectionIndex = 0;
        v.caret = false;
        // With focus the whole hint is highlighted, with the caret before its first character.
        // Without focus it shows neither.
        if (FrameHasFocus(m_frameId)) {
            v.cursorIndex = length;
            v.caret = !m_readOnly;
        }
    }
    if (m_composing && !HintShown()) {
        if (m_compositionSelecting) {
            // The input method's own selection inside the composition
            // blinks with the caret layer.
            v.primary = m_selectionTermIndex;
            v.secondary = m_cursorIndex;
            v.caret = false;
            v.blinkSelection = true;
        } else {
            // The target clause shows selected with the caret at its start.
            bool found = false;
            // Ranges are stored as triples of start, end and attribute. The first target range
            // sets the start and the last one the end, so neighbouring targets show as one:
            // targets 2 to 4 and 4 to 6 highlight 2 to 6. With no target the stored caret and
            // anchor are used.
            for (unsigned r = 0; r + 2 < m_compositionRanges.Count(); r += 3) {
                const uint32_t attribute = m_compositionRanges[r + 2];
                if (attribute != 1 && attribute != 3)
                    continue;
                if (!found)
                    v.cursorIndex = m_compositionRanges[r];
                v.selectionIndex = m_compositionRanges[r + 1];
                found = true;
            }
            v.primary = v.cursorIndex;
            v.secondary = v.selectionIndex;
            v.caret = !m_readOnly;
        }
    }
    // Build measures prefixes of the shown text with these indexes, so none may pass its end.
    v.primary = std::min(v.primary, length);
    v.secondary = std::min(v.secondary, length);
    v.cursorIndex = std::min(v.cursorIndex, length);
    v.selectionIndex = std::min(v.selectionIndex, length);
    return v;
}

// Lays out and draws the content. The scroll offset has to be settled before anything is drawn,
// because each x below adds it. The width, the offset and the anchor points stay stored for
// HitTest and PlaceImeWindows, which run between builds.
void CEdit::Build(const FrameContentBuiltRec* rec)
{
    const float w = rec->clientWidth;
    m_width = w;
    const float h = rec->clientHeight;
    CEditDisplay shown(*this);
    const TArray<char16_t>& display = shown.m_text;
    const unsigned length = display.Count() - 1;

    const CEditFocusView view = FocusView(length);
    const unsigned primary = view.primary, secondary = view.secondary;
    const unsigned cursorIndex = view.cursorIndex, selectionIndex = view.selectionIndex;
    const bool caret = view.caret;

    const float line = FrameGetFontHeight(m_frameId);
    // Leaves space for the input-method indicator at the left edge.
    const float indent = m_imeIndicatorState ? 1.2f * line : 0;
    const float total = PrefixWidth(display, length);
    const float xPrimary = PrefixWidth(display, primary);
    const float xSecondary = PrefixWidth(display, secondary);
    const float xCursor = PrefixWidth(display, cursorIndex);
    const float xSelection = PrefixWidth(display, selectionIndex);

    if (total < w - indent) {
        m_scrollX = indent;
    } else {
        // The far end of the selection is brought into view first and the caret end second, so the
        // caret wins when both do not fit.
        const float focus[2] = {xSecondary, xPrimary};
        for (int i = 0; i < 2; ++i) {
            const float x = focus[i];
            if (m_scrollX + x > w) {
                // Whole steps, rounded up. With a width of 200, no scroll and the caret at 250, 50
                // / 80 rounds up to one step; the offset becomes -80 and the caret shows at 170.
                m_scrollX -= std::ceil((m_scrollX + x - w) / EDIT_SCROLL_STEP) * EDIT_SCROLL_STEP;
            } else if (indent - (m_scrollX + x) > 0) {
                const float steps = (indent - m_scrollX - x) / EDIT_SCROLL_STEP;
                // Rounding differs by end: the caret is brought fully back into view, while the
                // far end is left alone if it is less than a step outside.
                m_scrollX += (i == 0 ? std::floor(steps) : std::ceil(steps)) * EDIT_SCROLL_STEP;
            }
        }
        // Keeps the steps from overshooting: no gap opens behind the last character or before the
        // first. A text 250 wide in a box of 200 stops at -50 and not at -80, with its end exactly
        // on the right edge.
        m_scrollX = std::min(std::max(m_scrollX, w - total), indent);
    }

    // Sent to the box itself, so another procedure on the frame can change how the text is drawn;
    // the default handler puts it on the text layer. It is skipped when that layer is still valid.
    if (rec->invalidLayers & (1u << FRAME_TEXT_LAYER) && length)
        FrameSendTextMessage(m_frameId, CTL_EDIT_MSG_DRAW_TEXT, display.Ptr(), length,
                             FrameRect{m_scrollX, 0, w, h}, EDIT_TEXT_FLAGS, 0, 0, nullptr,
                             nullptr);
    if (cursorIndex != selectionIndex) {
        // The highlight is cut to the box, since scrolled text can start left of it and end right
        // of it.
        const float x1 = std::max(0.0f, m_scrollX + std::min(xCursor, xSelection));
        const float x2 = std::min(w, m_scrollX + std::max(xCursor, xSelection));
        if (x2 > x1)
            FrameSendDraw(m_frameId, CTL_EDIT_DRAW_SELECTION, 0, FrameRect{x1, 0, x2, h},
                          view.blinkSelection ? EDIT_LAYER_CARET : EDIT_LAYER_SELECTION, nullptr);
    }
    if (caret) {
        // The caret is two pixel units wide and centred on its edge. At either side of the box it
        // is pushed in by one unit, so at x = 0 it covers 0 to 2 units and not -1 to 1.
        const float unit = FrameGetPixelUnit();
        float x = m_scrollX + xPrimary;
        if (x - unit < 0)
            x += unit;
        else if (x + unit > w)
            x -= unit;
        FrameSendDraw(m_frameId, CTL_EDIT_DRAW_CARET, 0, FrameRect{x - unit, 0, x + unit, h},
                      EDIT_LAYER_CARET, nullptr);
    }
    if (m_imeIndicatorState) {
        const float side = std::max(16 * FrameGetPixelUnit(), line);
        const float bottom = (h - side) / 2;
        FrameSendDraw(m_frameId, CTL_EDIT_DRAW_IME_INDICATOR, 0,
                      FrameRect{1, bottom, 1 + side, bottom + side}, EDIT_LAYER_IME_INDICATOR,
                      nullptr);
    }
    // The input method's windows hang below the caret.
    m_imeAnchor = FramePoint{m_scrollX + xPrimary, 0};
    m_imeAnchorTop = FramePoint{w, h};
    if (m_imeIndicatorState)
        PlaceImeWindows(this);
    // Marks and composition ranges index the real text and mean nothing while the hint is shown.
    if (!HintShown()) {
        DrawMarks(display, h);
        DrawComposition(display, h);
    }
}

// Composition attribute a draws element a + 5 over its range, one unit
// narrower on each side.
void CEdit::DrawComposition(const TArray<char16_t>& display, float height)
{
    if (!m_composing)
        return;
    const unsigned length = display.Count() - 1;
    const float line = FrameGetFontHeight(m_frameId);
    const float top = (height + line) / 2;
    for (unsigned r = 0; r + 2 < m_compositionRanges.Count(); r += 3) {
        const unsigned from = std::min<unsigned>(m_compositionRanges[r], length);
        const unsigned to = std::min<unsigned>(m_compositionRanges[r + 1], length);
        const uint32_t attribute = m_compositionRanges[r + 2];
        // Attribute 6 gives element 11, the last one DrawColor accepts.
        if (from >= to || attribute > 6)
            continue;
        const float x1 = m_scrollX + PrefixWidth(display, from) + 1;
        const float x2 = m_scrollX + PrefixWidth(display, to) - 1;
        // The inset leaves nothing to draw for a range two units wide or narrower.
        if (x2 > x1)
            FrameSendDraw(m_frameId, attribute + 5, 0, FrameRect{x1, top - line - 1, x2, top + 1},
                          EDIT_LAYER_MARKS, nullptr);
    }
}

namespace {

// Gives the default colour of an element. Zero tells the draw handler to paint nothing, which is
// how the input-method indicator is left to other procedures on the frame. Elements 3 to 11 are
// shared by character marks (value + 2) and composition attributes (attribute + 5).
uint32_t DrawColor(const CEdit* edit, uint32_t element)
{
    static const uint32_t MARK_COLORS[] = {0x80fa3232, 0,          0x80c8c832,
                                           0xff64c864, 0x8064c864, 0xff32c8c8,
                                           0x80fa3232, 0x4032c8c8, 0x40c8c832};
    switch (element) {
        case CTL_EDIT_DRAW_BACKGROUND:
            return (FrameHasFocus(edit->m_frameId) && !edit->m_readOnly) ? 0xff555555 : 0xff464646;
        case CTL_EDIT_DRAW_CARET:
            return 0xfff0f0f0;
        case CTL_EDIT_DRAW_IME_INDICATOR:
            return 0;
        case CTL_EDIT_DRAW_SELECTION:
            return 0x60a096dc;
        default:
            ASSERT_MSG(element >= 3 && element <= 11, "element");
            return MARK_COLORS[element - 3];
    }
}

} // namespace

// With shift the anchor stays put and the selection grows or shrinks; without it the anchor
// follows and the selection is gone.
void MoveCaret(CEdit* edit, unsigned to, bool shift)
{
    edit->m_cursorIndex = to;
    if (!shift)
        edit->m_selectionTermIndex = to;
}

// The key handling; false when the frame went away during a notification.
bool KeyDownSingle(CEdit* edit, const FrameKeyRec* key)
{
    // Copied out because the edit object may no longer exist after a notification, when the id is
    // still needed for the validity check.
    const uint32_t frameId = edit->m_frameId;
    if (key->modifiers & CTL_MOD_ALT)
        return true;
    const bool shift = (key->modifiers & CTL_MOD_SHIFT) != 0;
    const bool control = (key->modifiers & CTL_MOD_CONTROL) != 0;
    // The cases note what happened and the end of the function acts on it, so redraw and
    // notification come after the edit is complete.
    bool redraw = true;
    bool changed = false;
    const unsigned length = edit->Length();
    switch (key->key) {
        case OS_KEY_CAPS_LOCK:
            edit->UpdateCapsWarning(OsInputIsCapsLock(OS_KEY_CAPS_LOCK));
            break;
        case CTL_KEY_ESCAPE:
            // Escape, Enter and Tab are handed to the parent, which may close the box, so these
            // cases return at once without touching it again.
            FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ESCAPE, 0, 0);
            return FrameIsValid(frameId);
        case CTL_KEY_ENTER:
        case CTL_KEY_PAD_ENTER:
            FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ENTER, 0, 0);
            return FrameIsValid(frameId);
        case CTL_KEY_TAB:
            FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_TAB, 0, 0);
            return FrameIsValid(frameId);
        case CTL_KEY_BACKSPACE:
        case CTL_KEY_DELETE:
            if (edit->m_readOnly)
                return true;
            // A selection takes precedence for both keys; otherwise Backspace removes the
            // character before the caret and Delete the one after it.
            if (edit->SelMin() != edit->SelMax())
                edit->DeleteRange(edit->SelMin(), edit->SelMax());
            else if (key->key == CTL_KEY_BACKSPACE && edit->m_cursorIndex)
                edit->DeleteRange(edit->m_cursorIndex - 1, edit->m_cursorIndex);
            else if (key->key == CTL_KEY_DELETE && edit->m_cursorIndex < length)
                edit->DeleteRange(edit->m_cursorIndex, edit->m_cursorIndex + 1);
            edit->Refilter(false);
            edit->Relayout();
            changed = true;
            break;
        case CTL_KEY_END:
            MoveCaret(edit, length, shift);
            break;
        case CTL_KEY_HOME:
            MoveCaret(edit, 0, shift);
            break;
        case CTL_KEY_LEFT:
            if (!control) {
                // A plain arrow first drops the selection onto its near edge. With 2 to 5 selected
                // and the caret at 5, Left goes to 2, while Shift+Left moves the caret to 4 and
                // keeps the anchor at 2.
                if (edit->SelMin() != edit->SelMax() && !shift)
                    MoveCaret(edit, edit->SelMin(), false);
                else
                    MoveCaret(edit, edit->m_cursorIndex ? edit->m_cursorIndex - 1 : 0, shift);
            } else if (edit->m_cursorIndex) {
                // The search starts on the character before the caret, otherwise a caret at the
                // start of a word would stay there. In "one two", a caret at 4 searches from 3 and
                // lands on 0.
                MoveCaret(edit, CtlEditPrevWord(edit->m_text.Ptr(), edit->m_cursorIndex - 1),
                          shift);
            } else {
                MoveCaret(edit, 0, shift);
            }
            break;
        case CTL_KEY_RIGHT:
            if (!control) {
                if (edit->SelMin() != edit->SelMax() && !shift)
                    MoveCaret(edit, edit->SelMax(), false);
                else
                    MoveCaret(edit, std::min(edit->m_cursorIndex + 1, length), shift);
            } else if (edit->m_cursorIndex < length) {
                MoveCaret(edit, CtlEditNextWord(edit->m_text.Ptr(), edit->m_cursorIndex + 1),
                          shift);
            } else {
                MoveCaret(edit, length, shift);
            }
            break;
        case 'A':
            // Without Control a letter is not a command here; its text arrives separately through
            // FRAME_MSG_CHAR.
            if (!control)
                return true;
            edit->m_cursorIndex = length;
            edit->m_selectionTermIndex = 0;
            break;
        case 'C':
            if (!control)
                return true;
            edit->Copy();
            redraw = false;
            break;
        case 'V':
            if (!control)
                return true;
            changed = edit->Paste();
            break;
        case 'X':
            if (!control || edit->m_readOnly)
                return true;
            // Copy also reports success for a shown hint, so the selection is tested again before
            // anything is deleted.
            if (edit->Copy() && edit->SelMin() != edit->SelMax()) {
                edit->DeleteRange(edit->SelMin(), edit->SelMax());
                edit->Refilter(false);
                edit->Relayout();
                changed = true;
            }
            break;
        default:
            return true;
    }
    if (redraw)
        edit->Redraw();
    if (changed) {
        // After the redraw request and as the last use of the box, since the parent may destroy it
        // here.
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        return FrameIsValid(frameId);
    }
    return true;
}

bool CEdit::KeyPress(const FrameKeyRec* key)
{
    return KeyDownSingle(this, key);
}

void CEdit::Created()
{
    FrameSetScrollOrigin(m_frameId, FramePoint{0, 0});
}

namespace {

// Input-method requests go through the graphics device's queue and are
// carried out on the window's thread; nobody waits for them.
void ImeQueue(unsigned op, uint32_t value)
{
    GrDeviceImeCommand(FrameGetDevice(), op, 0, value);
}

} // namespace

// A composition in progress is finished by the input method, which then
// sends its final update.
bool ImeIsFocus(const CEdit* edit)
{
    return s_imeFocus == edit->m_frameId;
}

// Only asks. m_composing stays set until the final report reaches ImeComposition, so callers go on
// with the composition still marked as open.
void ImeComplete(const CEdit* edit)
{
    if (edit->m_composing && s_imeFocus == edit->m_frameId)
        ImeQueue(GR_IME_COMPLETE, 0);
}

// Passes text, caret and anchor to the input method. Its reports carry the whole text and replace
// m_text, so it has to hear of edits made outside it, or its next report would bring the old text
// back.
void ImeTellText(const CEdit* edit)
{
    if (s_imeFocus != edit->m_frameId || !edit->m_imeActive)
        return;
    OsInputImeSetText(edit->m_text.Ptr(), edit->Length());
    OsInputImeSetCaret(int(edit->m_cursorIndex), int(edit->m_cursorIndex),
                       int(edit->m_selectionTermIndex));
}

namespace {

void ImeSetCachedState(uint32_t kind, uint32_t state)
{
    EventImeStateData rec{0, int32_t(kind), int32_t(state)};
    EventSetImeState(&rec);
}

void ImeBegin(CEdit* edit)
{
    if (edit->m_imeActive)
        return;
    // Set before ImeTellText, which does nothing for an inactive box.
    edit->m_imeActive = true;
    ImeQueue(GR_IME_ENABLE, 0);
    ImeSetCachedState(edit->m_imeIndicatorKind, 5);
    ImeTellText(edit);
}

// Ends the input method's use of the box; true when it was in use.
bool ImeEnd(CEdit* edit, bool destroying = false)
{
    if (!edit->m_imeActive)
        return false;
    const uint32_t frameId = edit->m_frameId;
    // The state is cleared at once and not when the queued cancel is carried out, so the box stops
    // treating its text as a composition straight away.
    if (edit->m_composing) {
        edit->m_composing = false;
        edit->m_compositionSelecting = false;
        edit->m_compositionRanges.SetCount(0);
        ImeQueue(GR_IME_CANCEL, 0);
    }
    if (const uint32_t cand = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_CANDIDATES)) {
        if (!destroying)
            FrameDestroy(cand);
        ImeQueue(GR_IME_CLOSE_CANDIDATES, 0);
    }
    if (const uint32_t reading = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_READING)) {
        if (!destroying)
            FrameDestroy(reading);
    }
    edit->m_imeActive = false;
    ImeQueue(GR_IME_DISABLE, 0);
    edit->m_imeIndicatorState = 0;
    ImeSetCachedState(edit->m_imeIndicatorKind, 0);
    if (!destroying)
        edit->Redraw();
    return true;
}

// The input method's composition report: the whole text with the
// composition inside it, the caret and anchor, and the attribute ranges.
bool ImeComposition(CEdit* edit, const FrameImeCompositionRec* rec)
{
    if (edit->m_readOnly || !edit->m_imeIndicatorState)
        return true;
    const uint32_t frameId = edit->m_frameId;
    unsigned length = rec->text ? rec->textLength : 0;
    // A terminator inside the report ends the text there.
    for (unsigned i = 0; i < length; ++i) {
        if (!rec->text[i]) {
            length = i;
            break;
        }
    }
    edit->m_text.SetCount(0);
    edit->m_text.Append(rec->text, length);
    edit->m_text.Push(0);
    edit->m_cursorIndex = std::min<uint32_t>(rec->fields[0], length);
    edit->m_selectionTermIndex = std::min<uint32_t>(rec->fields[1], length);
    edit->m_composing = rec->fields[3] != 0;
    edit->m_compositionSelecting = rec->fields[4] != 0;
    edit->m_compositionRanges.SetCount(0);
    const auto* runs = static_cast<const uint8_t*>(rec->runs);
    for (uint32_t i = 0; runs && i < rec->runCount; ++i) {
        uint32_t range[3];
        // Each run is three 32-bit values: start, end and attribute. Copying them from the byte
        // pointer avoids relying on its alignment.
        MemCopy(range, runs + size_t(i) * sizeof(range), sizeof(range));
        range[0] = std::min<uint32_t>(range[0], length);
        range[1] = std::min<uint32_t>(range[1], length);
        // Drops ranges that are empty after clamping. With a length of 4, 3 to 9 is kept as 3 to
        // 4, while 5 to 9 becomes 4 to 4 and goes.
        if (range[0] >= range[1])
            continue;
        edit->m_compositionRanges.Append(range, 3);
    }
    // Needs the new m_composing: during a composition this just enforces the limit, and on the
    // final report it also applies the neighbour and case rules.
    edit->Refilter(false);
    edit->Redraw();
    edit->CaretMoved();
    FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    return FrameIsValid(frameId);
}

} // namespace

// The procedures of the box's children: message 81 preset with the defaults.
CtlEditChildProcsRec ChildProcs(uint32_t frameId)
{
    return FrameAsk<CtlEditChildProcsRec>(
        frameId, CTL_EDIT_MSG_CHILD_PROCS,
        CtlEditChildProcsRec{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc});
}

// The reading window hangs below the caret with the candidate window to its
// right, both moved left so that they end inside the box but never start
// left of it. The input method learns the caret's area in screen pixels.
void PlaceImeWindows(CEdit* edit)
{
    const uint32_t frameId = edit->m_frameId;
    const uint32_t reading = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_READING);
    const uint32_t cand = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_CANDIDATES);
    float x = edit->m_imeAnchor.x;
    for (const uint32_t child : {reading, cand}) {
        if (!child)
            continue;
        const FramePoint size = FrameMeasureUnbounded(child);
        // With a box 100 wide, an anchor at 70, a reading window of 20 and a candidate window of
        // 40, the reading window starts at 70; the candidates would start at 90 but are moved left
        // to 60.
        const float left = std::max(0.0f, std::min(x, edit->m_width - size.x));
        FrameSetRect(child, FramePoint{left, edit->m_imeAnchor.y - size.y}, size);
        x = left + size.x;
    }
    if (!ImeIsFocus(edit) || !edit->m_imeActive)
        return;
    const float unit = FrameGetPixelUnit();
    FramePoint root{0, 0};
    FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
    // Frame coordinates rise upwards while screen pixels count down, so y is taken from the root
    // height. With a unit of 1, a root 600 high and a box from 100 to 120, the area runs from 480
    // to 500.
    const FramePoint low = FrameConvertPoint(frameId, edit->m_imeAnchor, 0);
    const FramePoint high = FrameConvertPoint(frameId, edit->m_imeAnchorTop, 0);
    OsInputImeSetArea(int(low.x / unit), int((root.y - high.y) / unit), int(high.x / unit),
                      int((root.y - low.y) / unit + 0.5f));
}

namespace {

// Creates the reading window on the first report. If the answered procedure is null there is no
// window and the report is dropped.
void ImeReading(CEdit* edit, const FrameImeReadingRec* rec)
{
    const uint32_t frameId = edit->m_frameId;
    uint32_t reading = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_READING);
    if (!reading) {
        const CtlEditChildProcsRec procs = ChildProcs(frameId);
        if (procs.readingProc)
            reading = FrameCreate(frameId, 0x120, CTL_EDIT_CHILD_IME_READING, procs.readingProc,
                                  nullptr, nullptr);
    }
    if (!reading)
        return;
    FrameSendMessage(reading, CTL_IMEREADING_MSG_UPDATE, const_cast<FrameImeReadingRec*>(rec),
                     nullptr);
    PlaceImeWindows(edit);
}

// Only a show message may create the candidate window; a refresh without one is dropped.
void ImeCandidates(CEdit* edit, const FrameImeCandidateRec* rec, bool open)
{
    const uint32_t frameId = edit->m_frameId;
    uint32_t cand = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_CANDIDATES);
    if (!cand && open) {
        const CtlEditChildProcsRec procs = ChildProcs(frameId);
        if (procs.candidateProc)
            cand = FrameCreate(frameId, 0x120, CTL_EDIT_CHILD_IME_CANDIDATES, procs.candidateProc,
                               nullptr, nullptr);
    }
    if (!cand)
        return;
    FrameSendMessage(cand, CTL_IMECAND_MSG_UPDATE, const_cast<FrameImeCandidateRec*>(rec), nullptr);
    PlaceImeWindows(edit);
}

void MousePress(CEdit* edit, const FrameMouseRec* rec)
{
    // A press during a composition only finishes it: the input method's
    // final update must land where the composition stands.
    if (edit->m_composing && FrameHasFocus(edit->m_frameId)) {
        ImeComplete(edit);
        return;
    }
    if (rec->button != 0)
        return;
    // Kept as the origin from which MOUSE_MOVE measures a drag.
    edit->m_lastMouseDown = FramePoint{rec->x, rec->y};
    if (rec->doubleClick & 1) {
        // A double click selects around the caret as it stands, without a new hit test. The spaces
        // after the word are included: in "one two" with the caret at 1 the selection is 0 to 4.
        const unsigned caret = edit->m_cursorIndex;
        edit->m_selectionTermIndex = CtlEditPrevWord(edit->m_text.Ptr(), caret);
        edit->m_cursorIndex = CtlEditNextWord(edit->m_text.Ptr(), caret);
    } else {
        MoveCaret(edit, edit->HitTest(rec->x, rec->y), (rec->modifiers & CTL_MOD_SHIFT) != 0);
    }
    edit->Redraw();
}

// Starts or ends all that depends on focus: input method, private input, Caps Lock warning and
// selection. The closing notification comes last in both directions, since the parent may destroy
// the box.
void Focus(CEdit* edit, const FrameMsgHdr* hdr, bool gained)
{
    const uint32_t frameId = edit->m_frameId;
    const bool password = (hdr->styles & CTL_EDIT_STYLE_PASSWORD) != 0;
    if (gained) {
        // Must precede ImeBegin, whose ImeTellText call serves just the box recorded here.
        s_imeFocus = frameId;
        // Typed secrets stay out of event recordings.
        if (password || edit->m_secret)
            EventRecordSetPrivateInput(true);
        edit->UpdateCapsWarning(OsInputIsCapsLock(OS_KEY_CAPS_LOCK));
        // Gaining focus selects everything with the caret at the end, so typing replaces the old
        // text. Read-only boxes and those with KEEP_SELECTION keep what they had.
        if (!edit->m_readOnly && !(hdr->styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            edit->m_selectionTermIndex = 0;
            edit->m_cursorIndex = edit->Length();
        }
        if (hdr->styles & CTL_EDIT_STYLE_ENABLE_IME)
            ImeBegin(edit);
        edit->Redraw();
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_FOCUS_GAINED, 0, 0);
    } else {
        // Cleared only if it is still this box, as another one may already have taken it.
        if (s_imeFocus == frameId)
            s_imeFocus = 0;
        if (ImeEnd(edit)) {
            FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
            if (!FrameIsValid(frameId))
                return;
        }
        if (password || edit->m_secret)
            EventRecordSetPrivateInput(false);
        if (password)
            edit->FadeWarning();
        if (!(hdr->styles & CTL_EDIT_STYLE_KEEP_SELECTION))
            edit->m_selectionTermIndex = edit->m_cursorIndex;
        edit->Redraw();
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_FOCUS_LOST, 0, 0);
    }
}

// Puts the warning at the top of the box, 16 units in from the right edge, for a box of the given
// size.
void PlaceWarning(CEdit* edit, float w, float h)
{
    const uint32_t warning = FrameGetChild(edit->m_frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    const FramePoint size = FrameMeasure(warning, FramePoint{EDIT_WARNING_WIDTH, h});
    FrameSetRect(warning, FramePoint{w - EDIT_WARNING_RIGHT - size.x, h - size.y}, size);
}

// m_hint holds the coded hint and, once decoded, the readable text behind it. This cuts it back to
// the coded part and requests a new decode; the result comes back as FRAME_MSG_TEXT_DECODED.
void StartHintDecode(CEdit* edit)
{
    if (edit->m_hintDecodedStart != EDIT_HINT_NONE)
        edit->m_hint.Truncate(edit->m_hintDecodedStart);
    edit->m_hintDecodedStart = EDIT_HINT_NONE;
    FrTextDecodeCoded(edit->m_frameId, edit->m_hint.Ptr(), 0);
}

} // namespace

} // namespace ICtlEdit

using namespace ICtlEdit;

// Judges one character: returns it, perhaps changed, or 0 to drop it. The order matters, as
// control characters become spaces first and then fall under the whitespace rules. Case changes
// cover A to Z alone. ALPHA and NUMERIC add up, so with both set letters and digits pass and other
// characters are dropped.
char16_t CtlEditFilterChar(uint32_t styles, char16_t ch, char16_t prev, char16_t next)
{
    if ((ch < 32 || ch == 127) && !(ch == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        ch = 32;
    const uint32_t caseStyles = styles & EDIT_CASE_STYLES;
    if (caseStyles == CTL_EDIT_STYLE_LOWERCASE) {
        if (ch >= 'A' && ch <= 'Z')
            ch = char16_t(ch + 32);
    } else if (caseStyles == CTL_EDIT_STYLE_UPPERCASE) {
        if (ch >= 'a' && ch <= 'z')
            ch = char16_t(ch - 32);
    } else if (caseStyles == EDIT_CASE_STYLES) {
        // A word starts at the beginning or after white, so "jOHN smith" becomes "John Smith".
        if (!prev || IsWhite(prev)) {
            if (ch >= 'a' && ch <= 'z')
                ch = char16_t(ch - 32);
        } else if (ch >= 'A' && ch <= 'Z') {
            ch = char16_t(ch + 32);
        }
    }
    if (!(styles & EDIT_FILTER_STYLES))
        return ch;
    // Matters for multi-line boxes alone; elsewhere a line feed has already become a space.
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && ch == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsWhite(ch))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsWhite(ch)) {
        // Words stay separated by single spaces: white is dropped at the start, after white and
        // before white. A space at the very end passes, because the next character is then the
        // terminator; this lets a user type on to the next word.
        if (!prev || IsWhite(prev) || IsWhite(next))
            return 0;
        return 32;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return ch;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(ch))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && ch >= '0' && ch <= '9')
        return ch;
    return 0;
}

// Skips the rest of the word and then the white after it, giving the start of the next word or the
// end of the text. In "one two", index 1 gives 4.
unsigned CtlEditNextWord(const char16_t* text, unsigned index)
{
    const unsigned length = StrLen(text);
    index = std::min(index, length);
    while (index < length && !IsWhite(text[index]))
        ++index;
    while (index < length && IsWhite(text[index]))
        ++index;
    return index;
}

// Skips white to the left and then the word itself, giving that word's start. In "one two", index
// 5 stops on the space at 3 and gives 4. An index at the end reads the terminator, which is not
// white.
unsigned CtlEditPrevWord(const char16_t* text, unsigned index)
{
    index = std::min(index, StrLen(text));
    while (index > 0 && IsWhite(text[index]))
        --index;
    while (index > 0 && !IsWhite(text[index]))
        --index;
    // The loop stops either on the white before the word, one short of its start, or at index 0 as
    // the start itself.
    return IsWhite(text[index]) ? index + 1 : index;
}

// The message procedure of the box. The first switch serves messages that come before the object
// exists or that end it; the second needs the object. There, leaving a case with break goes on to
// the base procedure, while returning 0 ends the message. Cases that can notify the parent check
// the frame before going on.
int32_t CtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = CtlDefProc;
            // Styles that contradict each other are caught here: a password box has no input
            // method, and MULTIWORD needs an allowed character class and cannot go with a ban on
            // spaces.
            const uint32_t styles = *rec->styles;
            ASSERT_MSG(
                !((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
                "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & "
                "CTL_EDIT_STYLE_PASSWORD) )");
            ASSERT_MSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) &&
                         !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                       "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & "
                       "(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)) )");
            ASSERT_MSG(
                !((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & "
                "CTL_EDIT_STYLE_NO_WHITESPACE) )");
            *rec->styles |= CTL_STYLE_FOCUSABLE;
            return 0;
        }
        case FRAME_MSG_CREATE:
            ASSERT_MSG(!*hdr->param, "!obj");
            if (hdr->styles & CTL_EDIT_STYLE_MULTILINE) {
                CEdit* multi = MultiLineNew();
                *hdr->param = multi;
                multi->m_frameId = frameId;
            } else {
                CEdit::Create(hdr, msg);
            }
            // The fonts message makes the box decode its hint again.
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            // Focus switched private input on for such a box, so one destroyed while it has focus
            // has to switch it off here.
            if (((hdr->styles & CTL_EDIT_STYLE_PASSWORD) ||
                 (*hdr->param && CEdit::Ptr(hdr)->m_secret)) &&
                FrameHasFocus(frameId))
                EventRecordSetPrivateInput(false);
            ASSERT_MSG(*hdr->param, "obj");
            // Before Destroy, because it still reads and writes the object.
            ImeEnd(CEdit::Ptr(hdr), true);
            CEdit::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }

    CEdit* edit = CEdit::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            const uint32_t color = DrawColor(edit, draw->element);
            FrameRect r = draw->rect;
            // The default background is drawn one unit inside the frame on each side.
            if (draw->element == CTL_EDIT_DRAW_BACKGROUND)
                r = FrameRect{r.left + 1, r.bottom + 1, r.right - 1, r.top - 1};
            if (color && r.right > r.left && r.top > r.bottom)
                CtlDrawSolid(frameId, r, color, draw->layer, draw->modelOut);
            return 0;
        }
        case FRAME_MSG_IME_CAND_REFRESH:
        case FRAME_MSG_IME_CAND_SHOW:
            ImeCandidates(edit, static_cast<const FrameImeCandidateRec*>(msg),
                          hdr->msgId == FRAME_MSG_IME_CAND_SHOW);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_IME_READING_STRING:
            ImeReading(edit, static_cast<const FrameImeReadingRec*>(msg));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_IME_CAND_CLOSE:
            if (const uint32_t cand = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_CANDIDATES))
                FrameDestroy(cand);
            break;
        case FRAME_MSG_IME_READING_CLOSE:
            if (const uint32_t reading = FrameGetChild(frameId, CTL_EDIT_CHILD_IME_READING))
                FrameDestroy(reading);
            break;
        case FRAME_MSG_IME_STATE: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The indicator takes space at the left, so a change needs a new layout as well as a
            // redraw.
            if (rec[0] != edit->m_imeIndicatorKind || rec[1] != edit->m_imeIndicatorState) {
                edit->m_imeIndicatorKind = rec[0];
                edit->m_imeIndicatorState = rec[1];
                edit->Redraw();
                edit->Relayout();
            }
            break;
        }
        case FRAME_MSG_IME_SELECTION: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            const unsigned length = edit->Length();
            edit->m_cursorIndex = std::min<uint32_t>(rec[0], length);
            // The report holds the caret and the two ends of the selection; the anchor is
            // whichever end is not the caret. 5, 2, 5 gives anchor 2, and 2, 2, 5 gives anchor 5.
            edit->m_selectionTermIndex =
                std::min<uint32_t>(rec[2] == rec[0] ? rec[1] : rec[2], length);
            edit->Redraw();
            break;
        }
        case FRAME_MSG_IME_COMPOSITION:
            if (!ImeComposition(edit, static_cast<const FrameImeCompositionRec*>(msg)))
                return 0;
            break;
        case FRAME_MSG_CHAR:
            // The composition is asked to finish before the character goes in, and the input
            // method hears of the new text after it.
            ImeComplete(edit);
            edit->Type(char16_t(static_cast<const FrameKeyRec*>(msg)->key & 0xffff));
            if (!FrameIsValid(frameId))
                return 0;
            edit->CaretMoved();
            ImeTellText(edit);
            break;
        case FRAME_MSG_CONTENT_BUILT:
            edit->Build(static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_CREATED:
            edit->Created();
            break;
        case FRAME_MSG_GET_MARGINS: {
            float* m = static_cast<float*>(out);
            m[0] = m[1] = m[2] = m[3] = EDIT_PADDING;
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            if (!edit->KeyPress(static_cast<const FrameKeyRec*>(msg)))
                return 0;
            ImeTellText(edit);
            break;
        case FRAME_MSG_FOCUS:
            Focus(edit, hdr, uintptr_t(msg) == 1);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_BUTTON_DOWN:
            MousePress(edit, static_cast<const FrameMouseRec*>(msg));
            ImeTellText(edit);
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const float dx = rec->x - edit->m_lastMouseDown.x;
            const float dy = rec->y - edit->m_lastMouseDown.y;
            // Measured from the press and not from the last move. Without the distance test, a
            // move message at the point of the press would pull the caret back and spoil a
            // double-click selection. The anchor stays, so dragging extends the selection.
            if (!edit->m_composing && (rec->buttonState & 1) &&
                dx * dx + dy * dy > EDIT_DRAG_EPSILON) {
                edit->m_cursorIndex = edit->HitTest(rec->x, rec->y);
                edit->Redraw();
                ImeTellText(edit);
            }
            break;
        }
        case FRAME_MSG_WHEEL:
            edit->Wheel(static_cast<const FrameMouseRec*>(msg));
            break;
        case FRAME_MSG_NOTIFY:
            edit->ChildNotify(static_cast<const FrameNotifyRec*>(msg));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            PlaceWarning(edit, size[0], size[1]);
            PlaceImeWindows(edit);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            CEditDisplay shown(*edit);
            const TArray<char16_t>& display = shown.m_text;
            // An empty box still asks for one line, as a square of the font height. Otherwise the
            // shown text is measured, so a hint or the stars decide the size.
            if (display.Count() <= 1) {
                const float line = FrameGetFontHeight(frameId);
                FrameAnswerMeasure(msg, FramePoint{line, line});
            } else {
                FrameAnswerMeasure(msg,
                                   FrameMeasureText(frameId, display.Ptr(), display.Count() - 1,
                                                    FrameRect{0, 0, rec->maxWidth, rec->maxHeight},
                                                    16, CTL_TEXT_STYLE_OWN, 0, nullptr));
            }
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            edit->Redraw();
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // An answer can arrive after the hint was removed; it is then dropped.
            if (rec->key != 0 || !edit->m_hint.Count())
                return 0;
            // Removes an earlier decoded text, so repeated answers do not pile up behind the coded
            // part.
            if (edit->m_hintDecodedStart != EDIT_HINT_NONE)
                edit->m_hint.Truncate(edit->m_hintDecodedStart);
            edit->m_hintDecodedStart = edit->m_hint.Count();
            edit->m_hint.Append(rec->text, StrLen(rec->text) + 1);
            if (!edit->Length())
                edit->Redraw();
            return 0;
        }
        case FRAME_MSG_FONTS:
            if (edit->m_hint.Count())
                StartHintDecode(edit);
            break;
        case CTL_EDIT_MSG_IS_READ_ONLY:
            ASSERT_MSG(out, "readOnly");
            *static_cast<uint32_t*>(out) = edit->m_readOnly ? 1 : 0;
            return 0;
        case CTL_EDIT_MSG_GET_TEXT: {
            const auto* rec = static_cast<const CtlEditTextRec*>(msg);
            ASSERT_MSG(rec->buffer, "text");
            StrCopy(rec->buffer, edit->m_text.Ptr(), rec->maxChars);
            // The filter allows one trailing space while typing; callers do not get to see it.
            // Just their copy is trimmed, not the stored text.
            if (hdr->styles & CTL_EDIT_STYLE_MULTIWORD) {
                const unsigned len = StrLen(rec->buffer);
                if (len && IsWhite(rec->buffer[len - 1]))
                    rec->buffer[len - 1] = 0;
            }
            return 0;
        }
        case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
            unsigned length = edit->Length();
            // The same trim as in GET_TEXT, so the two agree. The terminator is not counted, so a
            // buffer needs one more.
            if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && length &&
                IsWhite(edit->m_text[length - 1]))
                --length;
            *static_cast<uint32_t*>(out) = length;
            return 0;
        }
        case CTL_EDIT_MSG_SET_CHAR_MARKS: {
            const auto* rec = static_cast<const CtlEditMarksRec*>(msg);
            // Setting the same marks again costs no redraw.
            if (rec->count == edit->m_marks.Count() &&
                (!rec->count ||
                 std::equal(rec->marks, rec->marks + rec->count, edit->m_marks.Ptr())))
                return 0;
            edit->m_marks.Assign(rec->marks, rec->count);
            edit->Redraw();
            return 0;
        }
        case CTL_EDIT_MSG_SET_MAX_CHARS: {
            // The count includes the terminator, so 1 means a box that stays empty.
            const uint32_t count = uint32_t(uintptr_t(msg));
            ASSERT_MSG(count >= 1, "charCount >= 1");
            edit->m_maxCharCount = count;
            if (count < edit->m_text.Count()) {
                edit->Refilter(false);
                edit->Redraw();
            }
            return 0;
        }
        case CTL_EDIT_MSG_SET_READ_ONLY:
            ImeComplete(edit);
            edit->m_readOnly = uintptr_t(msg) != 0;
            edit->Redraw();
            return 0;
        case CTL_EDIT_MSG_SET_SECRET:
            edit->m_secret = uintptr_t(msg) != 0;
            // Focus sets private input just when it changes, so a switch while focused has to be
            // applied here. A password box has it on in any case.
            if (FrameHasFocus(frameId) && !edit->Password())
                EventRecordSetPrivateInput(edit->m_secret);
            return 0;
        case CTL_EDIT_MSG_SET_HINT: {
            const auto* coded = static_cast<const char16_t*>(msg);
            if (!coded || !*coded) {
                edit->m_hint.Clear();
                edit->m_hintDecodedStart = EDIT_HINT_NONE;
            } else {
                // The coded form is kept, because the fonts message decodes it again.
                edit->m_hint.Assign(coded, StrLen(coded) + 1);
                edit->m_hintDecodedStart = EDIT_HINT_NONE;
                FrTextDecodeCoded(frameId, edit->m_hint.Ptr(), 0);
            }
            edit->Redraw();
            return 0;
        }
        case CTL_EDIT_MSG_SET_SELECTION: {
            const auto* sel = static_cast<const uint32_t*>(msg);
            // An index equal to the length is valid, as Count() includes the terminator.
            ASSERT_MSG(sel[0] < edit->m_text.Count(), "selection.cursorIndex < m_text.Count()");
            ASSERT_MSG(sel[1] < edit->m_text.Count(),
                       "selection.selectionTermIndex < m_text.Count()");
            edit->m_cursorIndex = sel[0];
            edit->m_selectionTermIndex = sel[1];
            edit->Redraw();
            return 0;
        }
        case CTL_EDIT_MSG_SET_TEXT:
            ASSERT_MSG(msg, "text");
            ImeComplete(edit);
            edit->SetTextFrom(static_cast<const char16_t*>(msg));
            ImeTellText(edit);
            return 0;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags,
                              CTL_TEXT_STYLE_OWN, rec->renderFlags, rec->color, rec->params,
                              rec->models, FRAME_TEXT_LAYER);
            return 0;
        }
        case CTL_EDIT_MSG_CAPS_WARNING:
        // Returning without writing leaves the asker's preset values in place, such as the default
        // child procedures.
        case CTL_EDIT_MSG_CHILD_PROCS:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool CtlEditIsReadOnly(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_EDIT_MSG_IS_READ_ONLY) != 0;
}

// The buffer must hold maxChars characters; longer text is cut to fit.
void CtlEditGetText(uint32_t frameId, uint32_t maxChars, char16_t* buffer)
{
    ASSERT(frameId);
    ASSERT_MSG(buffer, "text");
    CtlEditTextRec rec{maxChars, buffer};
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT, &rec, nullptr);
}

uint32_t CtlEditGetTextLength(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH);
}

// The box keeps its own copy, so the array may go after the call. A count of 0 removes all marks.
void CtlEditSetCharMarks(uint32_t frameId, uint32_t count, const uint32_t* marks)
{
    ASSERT(frameId);
    CtlEditMarksRec rec{count, marks};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_CHAR_MARKS, &rec, nullptr);
}

// The terminator counts: a limit of 11 allows 10 characters. Longer text is cut at once.
void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxCharCount)
{
    CtlSendValue(frameId, CTL_EDIT_MSG_SET_MAX_CHARS, maxCharCount);
}

void CtlEditSetReadOnly(uint32_t frameId, bool readOnly)
{
    CtlSendValue(frameId, CTL_EDIT_MSG_SET_READ_ONLY, readOnly ? 1 : 0);
}

void CtlEditSetSecret(uint32_t frameId, bool secret)
{
    ASSERT(frameId);
    CtlSendValue(frameId, CTL_EDIT_MSG_SET_SECRET, secret ? 1 : 0);
}

// Null or an empty string removes the hint. The box copies the string.
void CtlEditSetHint(uint32_t frameId, const char16_t* codedString)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_HINT, const_cast<char16_t*>(codedString), nullptr);
}

void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex)
{
    ASSERT(frameId);
    uint32_t sel[2] = {cursorIndex, selectionTermIndex};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, sel, nullptr);
}

// The text passes through the box's filter and limit, so reading it back may give something
// shorter or changed. The parent is not notified by the call itself.
void CtlEditSetText(uint32_t frameId, const char16_t* text)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}
