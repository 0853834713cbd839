// The edit box's instance, shared by the single-line box (ctledit.cpp) and
// the multi-line box (ctleditml.cpp). The procedure lives in ctledit.cpp; it
// calls the virtual operations below, which the multi-line box replaces.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"

namespace ICtlEdit {

const uint32_t EDIT_HINT_NONE = 0xffffffff;
const unsigned EDIT_LAYER_MARKS = 4;
const unsigned EDIT_LAYER_CARET = 7;
const unsigned EDIT_LAYER_SELECTION = 8;
const unsigned EDIT_LAYER_IME_INDICATOR = 9;

bool IsWhite(char16_t ch);

// What a build shows of the caret and the selection: the primary and
// secondary focus are kept in view, the selection runs from cursorIndex to
// selectionIndex, the caret stands at the primary focus. While the input
// method shows its own selection inside the composition, the selection
// blinks with the caret layer.
struct CEditFocusView
{
    unsigned primary;
    unsigned secondary;
    unsigned cursorIndex;
    unsigned selectionIndex;
    bool caret;
    bool blinkSelection;
};

class CEdit : public CtlInstance<CEdit>
{
  public:
    CEdit() { m_text.Push(0); }
    ~CEdit() override;

    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xffffffff); }
    bool Password() const { return FrameTestStyles(m_frameId, CTL_EDIT_STYLE_PASSWORD) != 0; }
    // A box that takes a secret: a password, or a box marked secret (a code,
    // a card answer) that keeps its own style.
    bool Secret() const { return m_secret || Password(); }
    unsigned Length() const { return m_text.Count() - 1; }
    bool HintShown() const
    {
        return Length() == 0 && !m_composing && m_hintDecodedStart != EDIT_HINT_NONE;
    }
    const char16_t* HintText() const { return m_hint.Ptr() + m_hintDecodedStart; }
    unsigned SelMin() const { return std::min(m_cursorIndex, m_selectionTermIndex); }
    unsigned SelMax() const { return std::max(m_cursorIndex, m_selectionTermIndex); }

    // A secret's characters are wiped from every block they leave.
    static void Wipe(TArray<char16_t>* array);
    void Reserve(unsigned count);

    void DisplayText(TArray<char16_t>* out) const;
    CEditFocusView FocusView(unsigned displayLength) const;
    // Width of the first `count` characters of `text` on one line.
    float PrefixWidth(const char16_t* text, unsigned count) const;
    float PrefixWidth(const TArray<char16_t>& display, unsigned count) const
    {
        return PrefixWidth(display.Ptr(), count);
    }
    // The character edge of a line of `length` characters nearest to x
    // (measured from the line's left).
    unsigned NearestEdge(const char16_t* line, unsigned length, float x) const;
    unsigned Room() const;
    void DeleteRange(unsigned from, unsigned to);
    void Insert(unsigned index, const char16_t* text, unsigned count);
    void Refilter(bool always);
    void Redraw() const { FrameInvalidateContent(m_frameId); }
    void Relayout() const { FrameUpdateRect(m_frameId); }
    void Type(char16_t ch);
    bool Copy() const;
    bool Paste();
    void UpdateCapsWarning(bool capsOn);
    void FadeWarning();
    void DrawMarks(const TArray<char16_t>& display, float height);
    void DrawComposition(const TArray<char16_t>& display, float height);

    // The virtual operations; the multi-line box replaces them.
    // Point (client coordinates) to character index.
    virtual unsigned HitTest(float x, float y);
    virtual void SetTextFrom(const char16_t* text);
    virtual void Build(const FrameContentBuiltRec* rec);
    virtual void Created();
    // False when the frame went away during a notification.
    virtual bool KeyPress(const FrameKeyRec* key);
    virtual void Wheel(const FrameMouseRec* /*rec*/) {}
    virtual void ChildNotify(const FrameNotifyRec* /*rec*/) {}
    // The caret or the text changed outside the key handling (typing, a
    // composition update).
    virtual void CaretMoved() {}

    uint32_t m_cursorIndex = 0;
    uint32_t m_selectionTermIndex = 0;
    bool m_composing = false;
    bool m_compositionSelecting = false;
    bool m_imeActive = false;
    uint32_t m_imeIndicatorKind = 0;
    uint32_t m_imeIndicatorState = 0;
    // Attribute ranges of the composition, {min, max, attribute} each.
    TArray<uint32_t> m_compositionRanges;
    // Where the input method's windows hang: below the caret's line.
    FramePoint m_imeAnchor{0, 0};
    // The caret line's opposite corner, for the input method's text area.
    FramePoint m_imeAnchorTop{0, 0};
    float m_scrollX = 0;
    uint32_t m_maxCharCount = CTL_EDIT_MAX_CHARS_DEFAULT;
    bool m_readOnly = false;
    bool m_secret = false;
    TArray<char16_t> m_text;
    TArray<char16_t> m_hint;
    uint32_t m_hintDecodedStart = EDIT_HINT_NONE;
    TArray<uint32_t> m_marks;
    FramePoint m_lastMouseDown{0, 0};
    bool m_warningShown = false;
    // The client width of the last build.
    float m_width = 0;
};

// The single-line key handling, which the multi-line box falls back on.
bool KeyDownSingle(CEdit* edit, const FrameKeyRec* key);
void MoveCaret(CEdit* edit, unsigned to, bool shift);
// Whether the box is the one the input method serves.
bool ImeIsFocus(const CEdit* edit);
// A composition in progress in the focused box is finished first.
void ImeComplete(const CEdit* edit);
// Text and caret to the input method when the box is its focus.
void ImeTellText(const CEdit* edit);
// Places the reading and candidate windows at the anchor and tells the input
// method the caret's area.
void PlaceImeWindows(CEdit* edit);
// The child procedures of message 81, preset with the defaults.
CtlEditChildProcsRec ChildProcs(uint32_t frameId);

CEdit* MultiLineNew();

// The text as the box shows it, for one measure, hit test or draw: a
// secret's copy is wiped when it goes.
struct CEditDisplay
{
    explicit CEditDisplay(const CEdit& edit) : m_secret(edit.Secret())
    {
        edit.DisplayText(&m_text);
    }
    ~CEditDisplay()
    {
        if (m_secret)
            CEdit::Wipe(&m_text);
    }
    CEditDisplay(const CEditDisplay&) = delete;
    CEditDisplay& operator=(const CEditDisplay&) = delete;

    bool m_secret;
    TArray<char16_t> m_text;
};

} // namespace ICtlEdit
