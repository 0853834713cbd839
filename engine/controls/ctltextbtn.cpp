// The text button and the selectable text.
#include "engine/controls/ctltextbtn.h"

#include <algorithm>

#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grgeom.h"

namespace {

// Implements two controls that show one string, a button and a selectable text, and report input
// to their parent as notifications. Each has a procedure that creates its instance and then
// switches over the messages, with the string held in a CCodedText that is either plain or waits
// for FRAME_MSG_TEXT_DECODED. The button keeps its own pressed state and reports clicks. The
// selectable text only asks to be selected; m_selected changes when a select or deselect message
// comes back. The parent may destroy the frame while it handles a notification, so handlers that
// would go on afterwards test FrameIsValid first.
const uint32_t LAYER6 = 1u << FRAME_TEXT_LAYER;

// A coded string followed, once decoded, by its text; or a plain text.
struct CCodedText
{
    // Holds up to two terminated strings, the coded one and behind it the decoded one. Keeping the
    // coded one lets Redecode run without the caller's string.
    TArray<char16_t> m_text{128};
    // An index, not a pointer, so it stays right when an append moves the array.
    int32_t m_at = 0; // -1 pending, 0 plain, else where the decoded text starts

    // The sign is tested first, because -1 cast to unsigned would be the largest value. An empty
    // array is not shown, but a lone terminator is, so code that cares about empty text also looks
    // at the first character.
    bool Shown() const { return m_at >= 0 && m_text.Count() > unsigned(m_at); }
    // The result is never null: a cleared or pending text gives an empty string, which can go
    // straight to StrLen.
    const char16_t* Text() const { return Shown() ? m_text.Ptr() + m_at : u""; }
    // Stores at most maxChars characters and adds its own terminator, so the source needs none
    // within that limit: "Start" with a limit of 3 becomes "Sta". The limit is tested before the
    // character is read, so 0 reads nothing and stores an empty string.
    void SetPlain(const char16_t* text, unsigned maxChars)
    {
        unsigned n = 0;
        while (n < maxChars && text[n])
            ++n;
        m_text.Assign(text, n);
        m_text.Push(0);
        // Zero marks the text as plain and also makes Decoded refuse an answer still on its way.
        m_at = 0;
    }
    void SetCoded(uint32_t frameId, const char16_t* coded, uint32_t key)
    {
        m_text.Assign(coded, StrLen(coded) + 1);
        Redecode(frameId, key);
    }
    // Needs a coded string at the front of m_text. Outside callers make sure of that by testing
    // m_at != 0, which is true only from SetCoded until the next SetPlain or Clear.
    void Redecode(uint32_t frameId, uint32_t key)
    {
        // Drops an earlier decoded text. With 4 coded and 6 decoded characters the array holds 12
        // entries and is cut back to 5; right after SetCoded there is nothing to cut.
        m_text.Truncate(StrLen(m_text.Ptr()) + 1);
        m_at = -1;
        FrTextDecodeCoded(frameId, m_text.Ptr(), key);
    }
    // False when no decode was awaited.
    bool Decoded(const char16_t* text)
    {
        if (m_at != -1)
            return false;
        // The count before the append is the index where the decoded text will start, 5 for a
        // coded string of 4 characters.
        m_at = int32_t(m_text.Count());
        m_text.Append(text, StrLen(text) + 1);
        return true;
    }
    // Leaves the array empty, so Shown turns false. SetPlain with an empty string differs: that
    // text is shown with length 0.
    void Clear()
    {
        m_text.SetCount(0);
        m_at = 0;
    }
};

// Key down and key up share this test, so a press and its release are matched by the same set of
// keys.
bool IsEnterKey(uint32_t key)
{
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_PAD_ENTER;
}

// ---------------------------------------------------------------------------
// Text button

class CTextBtn : public CtlInstance<CTextBtn>
{
  public:
    ~CTextBtn() override { ReleaseModels(); }
    void ReleaseModels()
    {
        for (unsigned i = 0; i < m_models.Count(); ++i)
            HandleClose(m_models[i]);
        // Emptied after closing, so that a later build or the destructor does not close the same
        // handles again.
        m_models.SetCount(0);
    }

    // Set by a press of an enter key or the left mouse button and cleared on release. Without
    // CTLTEXTBTN_STYLE_ON_PRESS, a release gives a click only if this is still set.
    bool m_pressed = false;
    CCodedText m_text;
    uint32_t m_color = 0xff64beeb;
    uint32_t m_hoverColor = 0xff78d2ff;
    // Goes into both measuring and drawing, so a change must be followed by a new measurement.
    uint32_t m_layout = 256;
    TArray<HGrModel> m_models{64};
    uint32_t m_modelColor = 0xffffffff;
};

void TextBtnBuild(CTextBtn* btn, const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    if (!btn->m_text.Shown() || !(rec->invalidLayers & LAYER6))
        return;
    const bool keep = (hdr->styles & CTLTEXTBTN_STYLE_MODELS) != 0;
    // The old handles are closed before the array is handed over to receive the new models.
    if (keep)
        btn->ReleaseModels();
    // The colour is picked when the layer is built, so a change of mouse focus shows only after an
    // invalidation, which the FRAME_MSG_MOUSE_FOCUS case makes.
    const uint32_t color = FrameHasMouseFocus(hdr->frameId) ? btn->m_hoverColor : btn->m_color;
    const char16_t* text = btn->m_text.Text();
    FrameSetLayerText(hdr->frameId, text, StrLen(text), rec->frameRect, FRAME_TEXT_VCENTER,
                      CTL_TEXT_STYLE_OWN, btn->m_layout, color, nullptr,
                      keep ? &btn->m_models : nullptr, FRAME_TEXT_LAYER);
    for (unsigned i = 0; i < btn->m_models.Count(); ++i)
        GrModelSetColor(btn->m_models[i], btn->m_modelColor);
}

// The 1 serves as the answer to CTLTEXTBTN_MSG_CLICK; the input handlers ignore it. After this
// call the frame may be gone, so the instance must not be used again without a FrameIsValid test.
int32_t TextBtnNotifyClick(uint32_t frameId, uintptr_t extra)
{
    FrameNotifyParent(frameId, CTLTEXTBTN_NOTIFY_CLICKED, 0, extra);
    return 1;
}

// ---------------------------------------------------------------------------
// Selectable text

class CSelText : public CtlInstance<CSelText>
{
  public:
    void OnCreate(const FrameMsgHdr* hdr, void*) override
    {
        // The style is turned into layout flags once, at creation, and both measuring and drawing
        // the text use the stored flags.
        if (hdr->styles & CTLSELTEXT_STYLE_ONE_LINE)
            m_layoutFlags = FRAME_TEXT_SINGLE_LINE;
    }

    // Only the select and deselect messages change this; a click merely asks the parent.
    bool m_selected = false;
    bool m_selectable = true;
    CCodedText m_text;
    uint32_t m_layoutFlags = 0;
    // -1 means there is no number column. Another value is drawn in a column to the left of the
    // text.
    int32_t m_number = -1;
    float m_columnWidth = 0;
};

void SelTextBuild(CSelText* sel, const FrameMsgHdr* hdr, FrameContentBuiltRec* rec)
{
    const uint32_t frameId = hdr->frameId;
    if (rec->invalidLayers & LAYER6) {
        FrameRect textRect = rec->frameRect;
        if (sel->m_number != -1) {
            // The number column never goes past the right edge. In a rectangle from 0 to 100 a
            // column of 30 leaves 30 to 100 for the text; a column of 150 is cut to 100 and leaves
            // the text no width.
            const float split = std::min(textRect.left + sel->m_columnWidth, textRect.right);
            // An int32_t prints as at most 11 characters, as in "-2147483648", so 16 has room for
            // the terminator.
            char16_t digits[16];
            StrPrintf(digits, 16, u"%i", sel->m_number);
            // Drawing is sent to the frame as a message instead of being done here, so a procedure
            // that uses this one as its base can answer first and draw the part its own way.
            FrameSendTextMessage(frameId, CTLSELTEXT_MSG_DRAW_NUMBER, digits, StrLen(digits),
                                 FrameRect{textRect.left, textRect.bottom, split, textRect.top},
                                 sel->m_layoutFlags, 0, 0, nullptr, nullptr);
            textRect.left = split;
        }
        if (sel->m_text.Shown()) {
            const char16_t* text = sel->m_text.Text();
            FrameSendTextMessage(frameId, CTLSELTEXT_MSG_DRAW_TEXT, text, StrLen(text), textRect,
                                 sel->m_layoutFlags, 0, 0, nullptr, nullptr);
        }
    }
    // Sent even when the text layer is still valid, because the handler tests the bit of its own
    // layer.
    FrameSendMessage(frameId, CTLSELTEXT_MSG_DRAW_BACK, rec, nullptr);
}

bool SelTextMouseOver(uint32_t frameId)
{
    return FrameHasMouseFocus(frameId);
}

} // namespace

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CTextBtn* btn = CTextBtn::Create(hdr, msg);
            // The create parameter points to a slot with the coded string; without one the button
            // starts with no text, and measuring is left to the base procedure.
            if (void* coded = msg ? *static_cast<void**>(msg) : nullptr)
                btn->m_text.SetCoded(frameId, static_cast<const char16_t*>(coded), 0);
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            FrameEnable(frameId, 1);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CTextBtn::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // The cases below need the instance, which is why destruction has returned before this point.
    // Breaking passes the message on to the base procedure.
    CTextBtn* btn = CTextBtn::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            TextBtnBuild(btn, hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_KEY_DOWN:
            if (IsEnterKey(static_cast<const FrameKeyRec*>(msg)->key)) {
                // Set even when the click is reported on press, so the matching key up is handled
                // as the end of this press.
                btn->m_pressed = true;
                if (hdr->styles & CTLTEXTBTN_STYLE_ON_PRESS)
                    TextBtnNotifyClick(frameId, 0);
                return 0;
            }
            break;
        case FRAME_MSG_KEY_UP:
            if (IsEnterKey(static_cast<const FrameKeyRec*>(msg)->key)) {
                // A key that went down while the button did not receive it leaves m_pressed false,
                // and its release gives no click.
                if (btn->m_pressed) {
                    // Cleared before the notification, since the instance may no longer exist
                    // afterwards.
                    btn->m_pressed = false;
                    if (!(hdr->styles & CTLTEXTBTN_STYLE_ON_PRESS))
                        TextBtnNotifyClick(frameId, 0);
                }
                return 0;
            }
            break;
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (m->button == 0) {
                btn->m_pressed = true;
                if (hdr->styles & CTLTEXTBTN_STYLE_ON_PRESS) {
                    // The extra value tells the parent whether this press is a double click.
                    // Clicks reported on release or by key carry 0.
                    TextBtnNotifyClick(frameId, m->doubleClick & 1);
                    // The base procedure must not be called for a frame that the parent has just
                    // destroyed.
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            // While the left button is held, the press follows the pointer: dragging off the
            // button cancels it and dragging back arms it again.
            if (m->buttonState & 1)
                btn->m_pressed = m->over != 0;
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (m->button == 0 && btn->m_pressed) {
                btn->m_pressed = false;
                // Releasing outside ends the press without a click. With the on-press style the
                // click was already reported when the button went down.
                if (m->over && !(hdr->styles & CTLTEXTBTN_STYLE_ON_PRESS)) {
                    TextBtnNotifyClick(frameId, 0);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_FOCUS:
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            // The text colour depends on the mouse focus, so the content is built again before the
            // parent hears of the change.
            FrameInvalidateContent(frameId);
            FrameNotifyParent(frameId, CTLTEXTBTN_NOTIFY_FOCUS, uintptr_t(msg), 0);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // With no text, or with a decode pending, no size is answered here and the base
            // procedure alone handles the message.
            if (btn->m_text.Shown()) {
                const char16_t* text = btn->m_text.Text();
                FrameAnswerMeasure(msg,
                                   FrameMeasureText(frameId, text, StrLen(text),
                                                    FrameRect{0, 0, rec->maxWidth, rec->maxHeight},
                                                    0, CTL_TEXT_STYLE_OWN, btn->m_layout, nullptr));
            }
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // Redraw, new size and notification happen only for an awaited answer; one that
            // arrives after SetPlain changes nothing.
            if (btn->m_text.Decoded(rec->text)) {
                FrameInvalidateContent(frameId);
                FrameUpdateRect(frameId);
                FrameNotifyParent(frameId, CTLTEXTBTN_NOTIFY_DECODED, rec->key, 0);
            }
            return 0;
        }
        case FRAME_MSG_FONTS:
            // Plain text needs no decoding. Nothing is invalidated here, as the
            // FRAME_MSG_TEXT_DECODED case does it when the new text arrives.
            if (btn->m_text.m_at != 0)
                btn->m_text.Redecode(frameId, static_cast<const uint32_t*>(msg)[1]);
            break;
        case CTLTEXTBTN_MSG_CLICK:
            // Answers 0 and notifies nobody while a press is in progress, otherwise reports a
            // click and answers 1.
            return btn->m_pressed ? 0 : TextBtnNotifyClick(frameId, 0);
        case CTLTEXTBTN_MSG_GET_COLOR:
            *static_cast<uint32_t*>(out) = btn->m_color;
            return 0;
        case CTLTEXTBTN_MSG_GET_HOVER_COLOR:
            *static_cast<uint32_t*>(out) = btn->m_hoverColor;
            return 0;
        case CTLTEXTBTN_MSG_GET_TEXT: {
            const auto* buf = static_cast<const CtlTextBtnBuffer*>(msg);
            ASSERT_MSG(buf->text, "text");
            StrCopy(buf->text, btn->m_text.Text(), buf->chars);
            return 0;
        }
        case CTLTEXTBTN_MSG_GET_TEXT_LENGTH:
            ASSERT_MSG(out, "textLen");
            *static_cast<uint32_t*>(out) = StrLen(btn->m_text.Text());
            return 0;
        case CTLTEXTBTN_MSG_SET_COLOR:
            btn->m_color = *static_cast<const uint32_t*>(msg);
            FrameInvalidateContent(frameId);
            return 0;
        case CTLTEXTBTN_MSG_SET_HOVER_COLOR:
            btn->m_hoverColor = *static_cast<const uint32_t*>(msg);
            FrameInvalidateContent(frameId);
            return 0;
        case CTLTEXTBTN_MSG_SET_TEXT_LAYOUT:
            btn->m_layout = *static_cast<const uint32_t*>(msg);
            FrameInvalidateContent(frameId);
            // The layout value also enters the measurement, so the frame may need another size;
            // the colour messages leave this step out.
            FrameUpdateRect(frameId);
            return 0;
        case CTLTEXTBTN_MSG_SET_MODEL_COLOR:
            btn->m_modelColor = *static_cast<const uint32_t*>(msg);
            // Models kept from the last build are recoloured in place, and the stored colour is
            // used for those of the next build.
            for (unsigned i = 0; i < btn->m_models.Count(); ++i)
                GrModelSetColor(btn->m_models[i], btn->m_modelColor);
            return 0;
        case CTLTEXTBTN_MSG_SET_CODED:
            btn->m_text.SetCoded(frameId, static_cast<const char16_t*>(msg), 0);
            return 0;
        case CTLTEXTBTN_MSG_SET_TEXT: {
            const auto* buf = static_cast<const CtlTextBtnBuffer*>(msg);
            // The same record serves both directions: here chars limits how much is read from
            // text, while in CTLTEXTBTN_MSG_GET_TEXT it is the size of the buffer written to.
            btn->m_text.SetPlain(buf->text, buf->chars);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CSelText* sel = CSelText::Create(hdr, msg);
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            if (void* coded = msg ? *static_cast<void**>(msg) : nullptr)
                sel->m_text.SetCoded(frameId, static_cast<const char16_t*>(coded), 0);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CSelText::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CSelText* sel = CSelText::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            SelTextBuild(sel, hdr, static_cast<FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_GET_MARGINS: {
            // The answer is four floats, so out must point to room for all of them.
            float* m = static_cast<float*>(out);
            m[0] = 1;
            m[1] = 0;
            m[2] = 1;
            m[3] = 2;
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (m->button != 0 || !sel->m_selectable)
                break;
            // The selection request goes out before the activation, so a parent that answers it at
            // once has the text selected by the time it is activated. An already selected text is
            // not requested again.
            if (!sel->m_selected) {
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_SELECT, 0, 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            if (!(hdr->styles & CTLSELTEXT_STYLE_ON_RELEASE)) {
                // The notification value is the address of the mouse record, so the parent can
                // read the details of the click from it.
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_ACTIVATE, uintptr_t(msg), 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
            // Each move asks again until the parent has sent the select message, because
            // m_selected does not change here.
            if ((hdr->styles & CTLSELTEXT_STYLE_HOVER_SELECT) && sel->m_selectable &&
                !sel->m_selected) {
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_SELECT, 0, 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_BUTTON_UP: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            // The counterpart of the press case: with the on-release style the activation waits
            // until the left button is let go over the frame.
            if (m->button == 0 && m->over && (hdr->styles & CTLSELTEXT_STYLE_ON_RELEASE) &&
                sel->m_selectable) {
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_ACTIVATE, uintptr_t(msg), 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_ENABLE:
            // The text is drawn grey while the frame is disabled, so the text layer must be built
            // again on either change.
            FrameInvalidateLayers(frameId, LAYER6);
            // A null msg means disabling. A selected text then asks the parent to deselect it and
            // stays selected until the message for that arrives.
            if (!msg && sel->m_selected) {
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_DESELECT, 0, 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            // Only a selectable text has a hover background, so others need no redraw.
            if (sel->m_selectable)
                FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const float line = FrameGetFontHeight(frameId);
            FramePoint size{0, 0};
            // Shown is also true for an empty string, hence the look at the first character; empty
            // text then gets its height from the one-line style, or 0.
            if (sel->m_text.Shown() && *sel->m_text.Text()) {
                const char16_t* text = sel->m_text.Text();
                size = FrameMeasureText(frameId, text, StrLen(text),
                                        FrameRect{0, 0, rec->maxWidth, rec->maxHeight},
                                        sel->m_layoutFlags, CTL_TEXT_STYLE_OWN, 0, nullptr);
            } else if (hdr->styles & CTLSELTEXT_STYLE_ONE_LINE) {
                size.y = std::min(line, rec->maxHeight);
            }
            if (sel->m_number != -1) {
                // The number column is added to the text width and capped: a text 80 wide with a
                // column of 30 and a maximum of 100 gives 100. A number also needs at least one
                // line of height, even beside empty text.
                size.x = std::min(size.x + sel->m_columnWidth, rec->maxWidth);
                size.y = std::max(size.y, std::min(line, rec->maxHeight));
            }
            FrameAnswerMeasure(msg, size);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateLayers(frameId, LAYER6);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            if (sel->m_text.Decoded(rec->text)) {
                FrameInvalidateLayers(frameId, LAYER6);
                FrameUpdateRect(frameId);
                FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_DECODED, rec->key, 0);
            }
            return 0;
        }
        case FRAME_MSG_FONTS:
            // Covers a pending decode as well as a finished one; both still have the coded string
            // at the front.
            if (sel->m_text.m_at != 0)
                sel->m_text.Redecode(frameId, static_cast<const uint32_t*>(msg)[1]);
            break;
        case CTLSELTEXT_MSG_DESELECT:
            // Selecting and deselecting must alternate, so a sender that does not know the state
            // has to ask CTLSELTEXT_MSG_IS_SELECTED first.
            ASSERT_MSG(sel->m_selected, "m_selected");
            sel->m_selected = false;
            FrameInvalidateContent(frameId);
            return 0;
        case CTLSELTEXT_MSG_SELECT:
            ASSERT_MSG(!sel->m_selected, "!m_selected");
            // Selectability has to be set before the selection, not after it.
            ASSERT_MSG(sel->m_selectable, "m_selectable");
            sel->m_selected = true;
            FrameInvalidateContent(frameId);
            return 0;
        case CTLSELTEXT_MSG_GET_NUMBER:
            ASSERT_MSG(out, "param");
            *static_cast<CtlTextSelectableNumber*>(out) =
                CtlTextSelectableNumber{sel->m_number, sel->m_columnWidth};
            return 0;
        case CTLSELTEXT_MSG_IS_SELECTABLE:
            *static_cast<uint32_t*>(out) = sel->m_selectable;
            return 0;
        case CTLSELTEXT_MSG_IS_SELECTED:
            *static_cast<uint32_t*>(out) = sel->m_selected;
            return 0;
        case CTLSELTEXT_MSG_GET_TEXT: {
            ASSERT_MSG(out, "unencodedText");
            auto* array = static_cast<TArray<char16_t>*>(out);
            const char16_t* text = sel->m_text.Text();
            // Replaces what the array held and includes the terminator, so even a cleared or
            // pending text gives one entry.
            array->Assign(text, StrLen(text) + 1);
            return 0;
        }
        case CTLSELTEXT_MSG_SET_NUMBER: {
            const auto* rec = static_cast<const CtlTextSelectableNumber*>(msg);
            // An unchanged number and width cost neither a redraw nor a new size.
            if (rec->number != sel->m_number || rec->columnWidth != sel->m_columnWidth) {
                sel->m_number = rec->number;
                sel->m_columnWidth = rec->columnWidth;
                FrameInvalidateLayers(frameId, LAYER6);
                FrameUpdateRect(frameId);
            }
            return 0;
        }
        case CTLSELTEXT_MSG_SET_SELECTABLE: {
            // The flag is carried by the pointer itself: null is false, anything else true.
            const bool selectable = msg != nullptr;
            if (selectable != sel->m_selectable) {
                sel->m_selectable = selectable;
                FrameInvalidateContent(frameId);
                // The new state is stored before the parent is asked, so its handler already sees
                // the text as not selectable. m_selected is left for the deselect message.
                if (!selectable && sel->m_selected)
                    FrameNotifyParent(frameId, CTLSELTEXT_NOTIFY_DESELECT, 0, 0);
            }
            return 0;
        }
        case CTLSELTEXT_MSG_SET_CODED:
        case CTLSELTEXT_MSG_SET_TEXT: {
            const auto* text = static_cast<const char16_t*>(msg);
            // Null removes the text under either message. The layer and the size are then
            // refreshed below, as for new plain text.
            if (!text) {
                sel->m_text.Clear();
            } else if (hdr->msgId == CTLSELTEXT_MSG_SET_CODED) {
                // The buffer begins with the coded string, so the comparison works both while a
                // decode is pending and after it. Setting the same string again is skipped and
                // saves a decode.
                if (sel->m_text.m_text.Count() && sel->m_text.m_at != 0 &&
                    !StrCmp(sel->m_text.m_text.Ptr(), text))
                    return 0;
                sel->m_text.SetCoded(frameId, text, 0);
                // Redraw and resize are left to the answer, which brings the text to be drawn.
                return 0;
            } else {
                // Requiring m_at to be 0 keeps a coded string with the same characters from
                // passing for the plain text.
                if (sel->m_text.m_at == 0 && sel->m_text.m_text.Count() &&
                    !StrCmp(sel->m_text.m_text.Ptr(), text))
                    return 0;
                sel->m_text.SetPlain(text, StrLen(text));
            }
            FrameInvalidateLayers(frameId, LAYER6);
            FrameUpdateRect(frameId);
            return 0;
        }
        case CTLSELTEXT_MSG_DRAW_TEXT:
        case CTLSELTEXT_MSG_DRAW_NUMBER: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // Colour 0 has alpha 0 and so takes the colour of the text style; a disabled frame
            // uses a fixed grey.
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags,
                              CTL_TEXT_STYLE_OWN, rec->renderFlags,
                              FrameIsEnabled(frameId) ? 0u : 0xff808080u, nullptr, nullptr,
                              FRAME_TEXT_LAYER);
            return 0;
        }
        case CTLSELTEXT_MSG_DRAW_BACK: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit 0 is the layer the background belongs to. A text that cannot be selected has no
            // background.
            if (!(rec->invalidLayers & 1) || !sel->m_selectable)
                return 0;
            const bool over = SelTextMouseOver(frameId);
            // A colour of 0 stands for nothing to draw, the case of a text neither selected nor
            // under the mouse. Selection sets the base shade and the mouse brightens it, from
            // 0xff808080 to 0xff969696.
            uint32_t color = 0;
            if (sel->m_selected)
                color = over ? 0xff969696 : 0xff808080;
            else if (over)
                color = 0xff404040;
            if (color)
                CtlDrawSolid(frameId, rec->clientRect, color, 0, nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Forwarders

int32_t CtlTextBtnClick(uint32_t frameId)
{
    ASSERT(frameId);
    // The result is 1 when the parent was notified and 0 when the button was being pressed at the
    // time.
    return FrameSendMessage(frameId, CTLTEXTBTN_MSG_CLICK, nullptr, nullptr);
}

uint32_t CtlTextBtnGetColor(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLTEXTBTN_MSG_GET_COLOR);
}

uint32_t CtlTextBtnGetHoverColor(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLTEXTBTN_MSG_GET_HOVER_COLOR);
}

void CtlTextBtnGetText(uint32_t frameId, char16_t* text, unsigned chars)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    CtlTextBtnBuffer buf{text, chars};
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_GET_TEXT, &buf, nullptr);
}

unsigned CtlTextBtnGetTextLength(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLTEXTBTN_MSG_GET_TEXT_LENGTH);
}

// Also sends the text layout, because those handlers too read a uint32_t through the pointer. The
// address of the parameter is enough, as they copy the value.
static void SendColor(uint32_t frameId, uint32_t msgId, uint32_t value)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, msgId, &value, nullptr);
}

void CtlTextBtnSetColor(uint32_t frameId, uint32_t color)
{
    SendColor(frameId, CTLTEXTBTN_MSG_SET_COLOR, color);
}

void CtlTextBtnSetHoverColor(uint32_t frameId, uint32_t color)
{
    SendColor(frameId, CTLTEXTBTN_MSG_SET_HOVER_COLOR, color);
}

void CtlTextBtnSetTextLayout(uint32_t frameId, uint32_t layoutValue)
{
    SendColor(frameId, CTLTEXTBTN_MSG_SET_TEXT_LAYOUT, layoutValue);
}

void CtlTextBtnSetModelColor(uint32_t frameId, uint32_t color)
{
    SendColor(frameId, CTLTEXTBTN_MSG_SET_MODEL_COLOR, color);
}

void CtlTextBtnSetCoded(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextBtnSetText(uint32_t frameId, const char16_t* text, unsigned maxChars)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    // The cast only fits the shared record; the handler reads the text and does not write to it.
    CtlTextBtnBuffer buf{const_cast<char16_t*>(text), maxChars};
    FrameSendMessage(frameId, CTLTEXTBTN_MSG_SET_TEXT, &buf, nullptr);
}

CtlTextSelectableNumber CtlTextSelectableGetNumber(uint32_t frameId)
{
    ASSERT(frameId);
    // The starting value describes a text without a number column, the same state a new control
    // has.
    return FrameAsk<CtlTextSelectableNumber>(frameId, CTLSELTEXT_MSG_GET_NUMBER,
                                             CtlTextSelectableNumber{-1, 0});
}

bool CtlTextSelectableIsSelectable(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLSELTEXT_MSG_IS_SELECTABLE) != 0;
}

bool CtlTextSelectableIsSelected(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLSELTEXT_MSG_IS_SELECTED) != 0;
}

void CtlTextSelectableGetText(uint32_t frameId, TArray<char16_t>* unencodedText)
{
    ASSERT(frameId);
    ASSERT_MSG(unencodedText, "unencodedText");
    FrameSendMessage(frameId, CTLSELTEXT_MSG_GET_TEXT, nullptr, unencodedText);
}

// A number of -1 takes the column away, and the width is then ignored in drawing and measuring.
void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float columnWidth)
{
    ASSERT(frameId);
    CtlTextSelectableNumber rec{number, columnWidth};
    FrameSendMessage(frameId, CTLSELTEXT_MSG_SET_NUMBER, &rec, nullptr);
}

void CtlTextSelectableSetSelectable(uint32_t frameId, bool selectable)
{
    CtlSendValue(frameId, CTLSELTEXT_MSG_SET_SELECTABLE, selectable ? 1 : 0);
}

void CtlTextSelectableSetCoded(uint32_t frameId, const char16_t* codedText)
{
    // The text is not asserted, unlike in CtlTextBtnSetCoded, because null is allowed and clears
    // the control.
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLSELTEXT_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextSelectableSetText(uint32_t frameId, const char16_t* text)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLSELTEXT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}

// Returns 1, 0 or -1 after walking both strings together. Where both have a digit, the whole runs
// are read as numbers, so "item2" comes before "item10". A difference in numbers is held back
// until the next pair of numbers or the end, and a differing character in between decides first:
// "item2b" comes after "item10a" because of the letters.
int CtlTextSelectableCompareText(const char16_t* a, const char16_t* b)
{
    ASSERT_MSG(a, "str1");
    ASSERT_MSG(b, "str2");
    bool haveNumbers = false;
    uint32_t numA = 0, numB = 0;
    for (;;) {
        const char16_t ca = *a, cb = *b;
        // Only a common end leaves the loop. If one string ends earlier, its terminator differs
        // from the other character and the shorter one sorts first, so nothing is read past an
        // end.
        if (!ca && !cb)
            break;
        const bool da = ca >= u'0' && ca <= u'9';
        const bool db = cb >= u'0' && cb <= u'9';
        if (da && db) {
            // The earlier pair has to decide now, before it is overwritten: "1a2" against "2a1"
            // gives -1 from 1 and 2, and the later digits do not count.
            if (haveNumbers && numA != numB)
                return numA > numB ? 1 : -1;
            const char16_t* endA = a;
            const char16_t* endB = b;
            // Digits are decimal, leading zeros and all: "010" is ten, as a
            // player reads it.
            numA = StrToUnsigned(a, &endA, 10);
            numB = StrToUnsigned(b, &endB, 10);
            haveNumbers = true;
            // Moves on by at least one character, so the loop cannot stand still if the conversion
            // consumed nothing.
            a = endA > a ? endA : a + 1;
            b = endB > b ? endB : b + 1;
            continue;
        }
        if (ca != cb)
            return ca > cb ? 1 : -1;
        ++a;
        ++b;
    }
    // Decides strings whose last numbers differ and whose remaining characters are equal, such as
    // "item2" and "item10". "010" and "10" end up equal.
    if (haveNumbers && numA != numB)
        return numA > numB ? 1 : -1;
    return 0;
}

// Answers true only when the text of frameA sorts after that of frameB, so equal texts give false.
// Both frames must answer CTLSELTEXT_MSG_GET_TEXT, which fills the arrays with terminated strings.
bool CtlTextSelectableSortHandler(uint32_t frameA, uint32_t frameB)
{
    TArray<char16_t> a(128), b(128);
    a.Reserve(100);
    b.Reserve(100);
    CtlTextSelectableGetText(frameA, &a);
    CtlTextSelectableGetText(frameB, &b);
    return CtlTextSelectableCompareText(a.Ptr(), b.Ptr()) > 0;
}
