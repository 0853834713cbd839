// The multi-line edit box: the display text laid out in wrapped lines, a
// window of whole lines with a scroll bar beside it, and caret movement by
// lines and pages. Every build lays the text out again and works out the
// windows that one line or one page of scrolling would show, and the window
// that brings the caret back; the key, wheel and scroll bar handlers only
// pick one of them.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"

namespace ICtlEdit {
namespace {

const uint32_t EDITML_NO_LINE = 0xffffffff;
// The tallest layout rectangle that still keeps every line (taller ones are
// cut at a thousand lines).
const float EDITML_LAYOUT_HEIGHT = 4194303;
// Layout-rule flags that dock the scroll bar at the right edge.
const uint32_t EDITML_SCROLL_DOCK = 0xA00;
const float EDITML_SCROLL_GAP = 0.25f;

struct CEditRange
{
    uint32_t min, max;
};

// One laid-out line: its first character, the characters drawn and the
// characters consumed (the break included), and its horizontal extent.
struct CEditLine
{
    unsigned start;
    unsigned drawn;
    unsigned consumed;
    float left, right;
};

// Outsets of a range rectangle {left, bottom, right, top}.
const FrameRect EDITML_OUTSET_MARK = {0, -1, 0, 1};
const FrameRect EDITML_OUTSET_COMPOSITION = {1, -1, -1, 1};

class CEditMultiLine : public CEdit
{
  public:
    unsigned HitTest(float x, float y) override;
    void SetTextFrom(const char16_t* text) override;
    void Build(const FrameContentBuiltRec* rec) override;
    void Created() override;
    bool KeyPress(const FrameKeyRec* key) override;
    void Wheel(const FrameMouseRec* rec) override;
    void ChildNotify(const FrameNotifyRec* rec) override;
    void CaretMoved() override;

    uint32_t ScrollBar() const { return FrameGetChild(m_frameId, CTL_EDIT_CHILD_SCROLLBAR); }
    // Lays the display text out in the client size and works out the shown
    // lines, the windows and the caret's line.
    void Layout(const TArray<char16_t>& display, float w, float h);
    // Layout again with the size of the last build (nothing before it).
    bool Refresh(TArray<char16_t>* display);
    unsigned LineOf(unsigned index) const;
    CEditRange Chars(CEditRange lines) const;
    CEditRange CaretWindowFor(unsigned line) const;
    bool Contains(CEditRange lines, unsigned line) const
    {
        return line >= lines.min && line <= lines.max;
    }
    // Shows a window of lines; true when the shown range changed.
    bool Show(CEditRange lines);
    float LineTop(unsigned line) const
    {
        return m_textRect.top - float(line - m_firstLine) * m_pitch;
    }
    float XIn(const TArray<char16_t>& display, unsigned line, unsigned index) const;
    void DrawRange(const TArray<char16_t>& display, unsigned from, unsigned to,
                   const FrameRect& outset, uint32_t element, unsigned layer);
    void KeepCaretShown();
    void MoveByLine(const TArray<char16_t>& display, bool down, bool shift);

    CEditRange m_displayedChars{0, 0};
    CEditRange m_lineUpWindow{0, 0};
    CEditRange m_lineDownWindow{0, 0};
    CEditRange m_pageUpWindow{0, 0};
    CEditRange m_pageDownWindow{0, 0};
    CEditRange m_caretWindow{0, 0};
    CEditRange m_caretLine{0, 0};
    CEditRange m_previousLine{0, 0};
    CEditRange m_nextLine{0, 0};
    uint32_t m_scrollToLine = EDITML_NO_LINE;
    float m_desiredX = 0;
    bool m_desiredXPending = false;
    FrameRect m_textRect{0, 0, 0, 0};

    // The layout of the last build or refresh; the windows above as line
    // indices (first and last line, both included).
    TArray<CEditLine> m_lines;
    unsigned m_firstLine = 0;
    unsigned m_lastLine = 0;
    unsigned m_pageLines = 1;
    unsigned m_caretLineIndex = 0;
    float m_caretX = 0;
    float m_pitch = 1;
    float m_lineHeight = 1;
    CEditRange m_lineUp{0, 0}, m_lineDown{0, 0}, m_pageUp{0, 0}, m_pageDown{0, 0};
    float m_clientWidth = 0;
    float m_clientHeight = 0;
    bool m_built = false;
};

unsigned CEditMultiLine::LineOf(unsigned index) const
{
    // The last line that starts at or before the index: a caret at a wrap
    // point stands at the start of the next line.
    unsigned lo = 0, hi = m_lines.Count() - 1;
    while (lo < hi) {
        const unsigned mid = (lo + hi + 1) / 2;
        if (m_lines[mid].start <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

CEditRange CEditMultiLine::Chars(CEditRange lines) const
{
    const CEditLine& last = m_lines[lines.max];
    return CEditRange{m_lines[lines.min].start, last.start + last.consumed};
}

// The caret's line with as many lines above and below it as the lines below
// and the box's height allow.
CEditRange CEditMultiLine::CaretWindowFor(unsigned line) const
{
    const unsigned below = m_lines.Count() - 1 - line;
    const unsigned k = std::min(below, (m_pageLines - 1) / 2);
    return CEditRange{line >= k ? line - k : 0, line + k};
}

bool CEditMultiLine::Show(CEditRange lines)
{
    const CEditRange chars = Chars(lines);
    const bool changed = chars.min != m_displayedChars.min || chars.max != m_displayedChars.max;
    m_displayedChars = chars;
    return changed;
}

void CEditMultiLine::Layout(const TArray<char16_t>& display, float w, float h)
{
    const unsigned length = display.Count() - 1;
    m_lineHeight = FrameGetFontHeight(m_frameId);
    m_pitch = m_lineHeight + 2 * FrameGetPixelUnit();
    const float indent = m_imeIndicatorState ? 1.2f * m_lineHeight : 0;
    m_textRect = FrameRect{std::min(indent, w), 0, w, h};
    const uint32_t bar = ScrollBar();
    if (bar && !FrameTestStyles(m_frameId, CTL_EDIT_STYLE_NO_SCROLLBAR))
        m_textRect.right = std::max(m_textRect.left, w - FrameMeasureUnbounded(bar).x -
                                                         EDITML_SCROLL_GAP * m_lineHeight);

    // The whole text in unbounded height. A box narrower than a character
    // makes lines that take nothing; at most one per character is asked for.
    TArray<FrameTextLine> lines;
    FrameTextParams params{FRAME_TEXT_WANT_LINES, nullptr, nullptr, &lines, nullptr};
    const float height = std::min(EDITML_LAYOUT_HEIGHT, float(length + 2) * m_pitch + m_lineHeight);
    m_lines.SetCount(0);
    if (length)
        FrameMeasureText(m_frameId, display.Ptr(), length,
                         FrameRect{m_textRect.left, h - height, m_textRect.right, h}, 0,
                         CTL_TEXT_STYLE_OWN, 0, &params);
    unsigned next = 0;
    for (unsigned i = 0; i < lines.Count() && next < length; ++i) {
        const FrameTextLine& line = lines[i];
        CEditLine entry{unsigned(line.text - display.Ptr()), line.drawn, line.consumed, line.x0,
                        line.x1};
        if (!entry.consumed) {
            // Nothing fits: the rest stands on this line.
            entry.drawn = entry.consumed = length - entry.start;
            entry.right = entry.left + PrefixWidth(line.text, entry.drawn);
        }
        m_lines.Push(entry);
        next = entry.start + entry.consumed;
    }
    // An empty text, and a text that ends with a line feed, end on an empty
    // line where the caret can stand.
    if (!m_lines.Count() || display[length - 1] == u'\n' || next < length)
        m_lines.Push(CEditLine{next, 0, length - next, m_textRect.left, m_textRect.left});

    const unsigned count = m_lines.Count();
    m_pageLines =
        h < m_lineHeight ? 1 : unsigned(std::floor((h - m_lineHeight) / m_pitch + 0.001f)) + 1;
    if (count <= m_pageLines) {
        m_firstLine = 0;
        m_lastLine = count - 1;
        if (bar) {
            CtlScrollSetPageSize(bar, count);
            CtlScrollSetRange(bar, 0, count - 1);
            CtlScrollSetPos(bar, 0);
        }
        m_scrollToLine = EDITML_NO_LINE;
    } else {
        // From line `last` on, the rest fills the box exactly.
        const unsigned last = count - m_pageLines;
        unsigned first;
        if (m_scrollToLine != EDITML_NO_LINE) {
            first = std::min(m_scrollToLine, count - 1);
            m_scrollToLine = EDITML_NO_LINE;
        } else {
            first = LineOf(m_displayedChars.min);
        }
        m_firstLine = std::min(first, last);
        m_lastLine = m_firstLine + m_pageLines - 1;
        if (bar) {
            CtlScrollSetPageSize(bar, 1);
            CtlScrollSetRange(bar, 0, last);
            CtlScrollSetPos(bar, m_firstLine);
        }
    }
    ASSERT_MSG(m_lastLine < count, "displayedLinesTerm");
    const CEditRange shown{m_firstLine, m_lastLine};
    m_displayedChars = Chars(shown);
    ASSERT_MSG(m_displayedChars.min <= display.Count(),
               "m_displayedChars.min <= displayText.Count()");
    ASSERT_MSG(m_displayedChars.max <= display.Count(),
               "m_displayedChars.max <= displayText.Count()");

    // The windows; at either end a window is the shown one.
    m_lineUp = m_firstLine ? CEditRange{m_firstLine - 1, m_lastLine - 1} : shown;
    m_lineDown = m_lastLine + 1 < count ? CEditRange{m_firstLine + 1, m_lastLine + 1} : shown;
    if (m_firstLine) {
        const unsigned top = m_firstLine > m_pageLines ? m_firstLine - m_pageLines : 0;
        m_pageUp = CEditRange{top, std::min(top + m_pageLines - 1, count - 1)};
    } else {
        m_pageUp = shown;
    }
    m_pageDown = m_lastLine + 1 < count
                     ? CEditRange{m_lastLine + 1, std::min(m_lastLine + m_pageLines, count - 1)}
                     : shown;
    const unsigned caret = HintShown() ? 0 : std::min<unsigned>(m_cursorIndex, length);
    m_caretLineIndex = LineOf(caret);
    const CEditRange caretWindow = CaretWindowFor(m_caretLineIndex);
    m_lineUpWindow = Chars(m_lineUp);
    m_lineDownWindow = Chars(m_lineDown);
    m_pageUpWindow = Chars(m_pageUp);
    m_pageDownWindow = Chars(m_pageDown);
    m_caretWindow = Chars(caretWindow);

    auto lineRange = [this](unsigned i) {
        return CEditRange{m_lines[i].start, m_lines[i].start + m_lines[i].drawn};
    };
    m_caretLine = lineRange(m_caretLineIndex);
    m_previousLine = lineRange(m_caretLineIndex ? m_caretLineIndex - 1 : 0);
    m_nextLine = lineRange(std::min(m_caretLineIndex + 1, count - 1));
    m_caretX = XIn(display, m_caretLineIndex, caret) - m_lines[m_caretLineIndex].left;
    if (m_desiredXPending) {
        m_desiredX = m_caretX;
        m_desiredXPending = false;
    }
}

bool CEditMultiLine::Refresh(TArray<char16_t>* display)
{
    DisplayText(display);
    if (!m_built)
        return false;
    Layout(*display, m_clientWidth, m_clientHeight);
    return true;
}

// The x of a character index within one of the lines.
float CEditMultiLine::XIn(const TArray<char16_t>& display, unsigned line, unsigned index) const
{
    const CEditLine& l = m_lines[line];
    if (index <= l.start)
        return l.left;
    return l.left + PrefixWidth(display.Ptr() + l.start, index - l.start);
}

// One rectangle per shown line that the range [from, to) touches.
void CEditMultiLine::DrawRange(const TArray<char16_t>& display, unsigned from, unsigned to,
                               const FrameRect& outset, uint32_t element, unsigned layer)
{
    if (from >= to)
        return;
    for (unsigned i = m_firstLine; i <= m_lastLine; ++i) {
        const CEditLine& l = m_lines[i];
        if (l.start >= to)
            break;
        if (l.start + l.consumed <= from)
            continue;
        const float x1 = from <= l.start ? l.left : XIn(display, i, from);
        const float x2 = to >= l.start + l.drawn ? l.right : XIn(display, i, to);
        const float top = LineTop(i);
        const FrameRect r{x1 + outset.left, top - m_lineHeight + outset.bottom, x2 + outset.right,
                          top + outset.top};
        if (r.right > r.left)
            FrameSendDraw(m_frameId, element, 0, r, layer, nullptr);
    }
}

void CEditMultiLine::Build(const FrameContentBuiltRec* rec)
{
    const float w = rec->clientWidth;
    const float h = rec->clientHeight;
    m_width = m_clientWidth = w;
    m_clientHeight = h;
    m_built = true;
    TArray<char16_t> display;
    DisplayText(&display);
    const unsigned length = display.Count() - 1;
    Layout(display, w, h);
    const CEditFocusView view = FocusView(length);

    if (rec->invalidLayers & (1u << FRAME_TEXT_LAYER) &&
        m_displayedChars.max > m_displayedChars.min)
        FrameSendTextMessage(
            m_frameId, CTL_EDIT_MSG_DRAW_TEXT, display.Ptr() + m_displayedChars.min,
            m_displayedChars.max - m_displayedChars.min, m_textRect, 0, 0, 0, nullptr, nullptr);
    if (view.cursorIndex != view.selectionIndex)
        DrawRange(display, std::min(view.cursorIndex, view.selectionIndex),
                  std::max(view.cursorIndex, view.selectionIndex), EDITML_OUTSET_MARK,
                  CTL_EDIT_DRAW_SELECTION,
                  view.blinkSelection ? EDIT_LAYER_CARET : EDIT_LAYER_SELECTION);

    const unsigned focusLine = LineOf(view.primary);
    const bool focusShown = focusLine >= m_firstLine && focusLine <= m_lastLine;
    const float focusX = XIn(display, focusLine, view.primary);
    if (view.caret && focusShown) {
        const float top = LineTop(focusLine);
        FrameSendDraw(m_frameId, CTL_EDIT_DRAW_CARET, 0,
                      FrameRect{focusX - 1, top - m_lineHeight, focusX + 1, top}, EDIT_LAYER_CARET,
                      nullptr);
    }
    // The input method's windows hang below the caret's line.
    const float lineTop = focusShown ? LineTop(focusLine) : m_textRect.top;
    m_imeAnchor = FramePoint{focusX, focusShown ? lineTop - m_lineHeight : m_textRect.bottom};
    m_imeAnchorTop = FramePoint{m_textRect.right, lineTop};
    if (m_imeIndicatorState) {
        const float side = std::max(16 * FrameGetPixelUnit(), m_lineHeight);
        FrameSendDraw(m_frameId, CTL_EDIT_DRAW_IME_INDICATOR, 0, FrameRect{0, h - side, side, h},
                      EDIT_LAYER_IME_INDICATOR, nullptr);
        PlaceImeWindows(this);
    }

    if (HintShown())
        return;
    const unsigned marked = std::min<unsigned>(length, m_marks.Count());
    for (unsigned i = 0; i < marked;) {
        const uint32_t value = m_marks[i];
        unsigned end = i + 1;
        while (end < marked && m_marks[end] == value)
            ++end;
        if (value)
            DrawRange(display, i, end, EDITML_OUTSET_MARK, value + 2, EDIT_LAYER_MARKS);
        i = end;
    }
    if (m_composing) {
        for (unsigned r = 0; r + 2 < m_compositionRanges.Count(); r += 3) {
            const uint32_t attribute = m_compositionRanges[r + 2];
            if (attribute > 6)
                continue;
            DrawRange(display, std::min<unsigned>(m_compositionRanges[r], length),
                      std::min<unsigned>(m_compositionRanges[r + 1], length),
                      EDITML_OUTSET_COMPOSITION, attribute + 5, EDIT_LAYER_MARKS);
        }
    }
}

unsigned CEditMultiLine::HitTest(float x, float y)
{
    if (HintShown())
        return 0;
    TArray<char16_t> display;
    if (!Refresh(&display))
        return m_cursorIndex;
    for (unsigned i = m_firstLine; i <= m_lastLine; ++i) {
        if (LineTop(i) - m_lineHeight >= y)
            continue;
        const CEditLine& l = m_lines[i];
        m_desiredXPending = true;
        return l.start + NearestEdge(display.Ptr() + l.start, l.drawn, x - l.left);
    }
    return m_cursorIndex;
}

void CEditMultiLine::SetTextFrom(const char16_t* text)
{
    CEdit::SetTextFrom(text);
    m_desiredX = 0;
    m_desiredXPending = false;
    m_cursorIndex = m_selectionTermIndex = 0;
    m_displayedChars = m_lineUpWindow = m_lineDownWindow = CEditRange{0, 0};
    m_pageUpWindow = m_pageDownWindow = m_caretWindow = CEditRange{0, 0};
    m_scrollToLine = EDITML_NO_LINE;
}

void CEditMultiLine::Created()
{
    const CtlEditChildProcsRec procs = ChildProcs(m_frameId);
    if (procs.scrollProc) {
        const uint32_t bar =
            FrameCreate(m_frameId, 0, CTL_EDIT_CHILD_SCROLLBAR, procs.scrollProc, nullptr, nullptr);
        if (FrameTestStyles(m_frameId, CTL_EDIT_STYLE_NO_SCROLLBAR))
            FrameShow(bar, 0);
        FrameSetLayoutItem(m_frameId, CTL_EDIT_CHILD_SCROLLBAR, EDITML_SCROLL_DOCK, 0);
    }
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_WHEEL, 0);
    FrameSetScrollOrigin(m_frameId, FramePoint{0, 0});
}

// After the caret moved: when its line left the shown lines, one line of
// scrolling brings it back when that is enough, else its own window.
void CEditMultiLine::KeepCaretShown()
{
    TArray<char16_t> display;
    if (!Refresh(&display))
        return;
    const unsigned line = m_caretLineIndex;
    if (line < m_firstLine || line > m_lastLine) {
        Show(Contains(m_lineDown, line) ? m_lineDown : CaretWindowFor(line));
        Redraw();
    }
    m_desiredXPending = true;
}

void CEditMultiLine::CaretMoved()
{
    KeepCaretShown();
}

// Up and Down: into the line above or below at the character nearest the
// remembered x (the same line at either end of the text).
void CEditMultiLine::MoveByLine(const TArray<char16_t>& display, bool down, bool shift)
{
    if (HintShown())
        return;
    const unsigned count = m_lines.Count();
    unsigned line = m_caretLineIndex;
    if (down)
        line = std::min(line + 1, count - 1);
    else if (line)
        --line;
    const CEditLine& l = m_lines[line];
    const unsigned index = l.start + NearestEdge(display.Ptr() + l.start, l.drawn, m_desiredX);
    MoveCaret(this, std::min(index, Length()), shift);
    if (line < m_firstLine || line > m_lastLine) {
        const CEditRange step = down ? m_lineDown : m_lineUp;
        Show(Contains(step, line) ? step : CaretWindowFor(line));
    }
}

bool CEditMultiLine::KeyPress(const FrameKeyRec* key)
{
    if (key->modifiers & CTL_MOD_ALT)
        return true;
    const uint32_t frameId = m_frameId;
    const bool shift = (key->modifiers & CTL_MOD_SHIFT) != 0;
    const bool control = (key->modifiers & CTL_MOD_CONTROL) != 0;
    TArray<char16_t> display;
    const bool laidOut = Refresh(&display);
    const bool hint = HintShown();
    switch (key->key) {
        case CTL_KEY_ENTER:
        case CTL_KEY_PAD_ENTER:
            ImeComplete(this);
            Type(u'\n');
            if (!FrameIsValid(frameId))
                return false;
            KeepCaretShown();
            FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ENTER, 0, 0);
            if (!FrameIsValid(frameId))
                return false;
            Redraw();
            return true;
        case CTL_KEY_END:
        case CTL_KEY_HOME:
            if (control || !laidOut)
                break;
            if (key->key == CTL_KEY_END) {
                m_desiredX = m_textRect.right - m_textRect.left;
                MoveCaret(this, hint ? 0 : m_caretLine.max, shift);
            } else {
                m_desiredX = 0;
                MoveCaret(this, hint ? 0 : m_caretLine.min, shift);
            }
            m_desiredXPending = false;
            Redraw();
            return true;
        case CTL_KEY_PAGE_DOWN:
        case CTL_KEY_PAGE_UP:
            if (!laidOut)
                return true;
            if (key->key == CTL_KEY_PAGE_UP && !m_cursorIndex)
                return true;
            {
                const CEditRange page = key->key == CTL_KEY_PAGE_DOWN ? m_pageDown : m_pageUp;
                Show(page);
                MoveCaret(this, hint ? 0 : std::min(m_lines[page.min].start, Length()), shift);
                m_desiredXPending = true;
            }
            Redraw();
            return true;
        case CTL_KEY_DOWN:
        case CTL_KEY_UP:
            if (!laidOut)
                return true;
            MoveByLine(display, key->key == CTL_KEY_DOWN, shift);
            Redraw();
            return true;
        default:
            break;
    }
    const unsigned caret = m_cursorIndex;
    const unsigned count = m_text.Count();
    if (!KeyDownSingle(this, key))
        return false;
    if (m_cursorIndex != caret || m_text.Count() != count)
        KeepCaretShown();
    return true;
}

void CEditMultiLine::Wheel(const FrameMouseRec* rec)
{
    TArray<char16_t> display;
    if (!Refresh(&display))
        return;
    if (Show(rec->button < 0 ? m_lineDown : m_lineUp))
        Redraw();
}

void CEditMultiLine::ChildNotify(const FrameNotifyRec* rec)
{
    if (rec->childCode != CTL_EDIT_CHILD_SCROLLBAR || rec->childId != ScrollBar())
        return;
    TArray<char16_t> display;
    if (!Refresh(&display))
        return;
    bool changed = false;
    switch (rec->notifyId) {
        case CTLSCROLL_NOTIFY_LINE_INC:
            changed = Show(m_lineDown);
            break;
        case CTLSCROLL_NOTIFY_LINE_DEC:
            changed = Show(m_lineUp);
            break;
        case CTLSCROLL_NOTIFY_PAGE_INC:
            changed = Show(m_pageDown);
            break;
        case CTLSCROLL_NOTIFY_PAGE_DEC:
            changed = Show(m_pageUp);
            break;
        case CTLSCROLL_NOTIFY_SET_POS:
            ASSERT_MSG(0 <= int(rec->param), "0<=(int)msg.notifyData");
            m_scrollToLine = uint32_t(rec->param);
            changed = true;
            break;
        default:
            return;
    }
    if (changed)
        Redraw();
}

} // namespace

CEdit* MultiLineNew()
{
    return MEM_NEW(CEditMultiLine);
}

} // namespace ICtlEdit
