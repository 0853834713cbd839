// The engine button.
#include "engine/controls/ctlbutton.h"

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"

namespace {

const uint32_t STATE_CHECKED = 0x1;
// While set, the caption is not drawn, though its layer is still built through
// CTLBTN_MSG_DRAW_CAPTION.
const uint32_t STATE_FLASH_HIDDEN = 0x2;
// Set while the button is held down with the mouse over it; dragging off clears it and dragging
// back sets it again.
const uint32_t STATE_PUSHED = 0x4;

const uint32_t HAS_BOX = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_RADIO;
const float PADDING = 4;
const uint32_t MNEMONIC_RENDER = 2; // the caption's underscore marks its mnemonic

const uint32_t COLOR_CAPTION_HOT = 0xffffffff;
const uint32_t COLOR_CAPTION = 0xffdcdcdc;
const uint32_t COLOR_CAPTION_DISABLED = 0xff808080;
const uint32_t COLOR_BACK_DOWN = 0xff8080ff;
const uint32_t COLOR_BACK_HOT = 0xff808080;
const uint32_t COLOR_BACK = 0xff404040;

// Per-frame state, created on FRAME_MSG_CREATE and destroyed on FRAME_MSG_DESTROY. Handlers must
// not touch it after a call that may have destroyed the frame.
class CBtn : public CtlInstance<CBtn>
{
  public:
    ~CBtn() override
    {
        if (m_imageList)
            HandleClose(m_imageList);
    }

    uint32_t m_state = 0;
    // Holds one zero-terminated string for plain text, or the coded string followed by its decoded
    // form. The coded one is kept so that it can be decoded again when the fonts change.
    TArray<char16_t> m_caption{128};
    // Index where the displayed text starts: 0 for plain text or no caption yet, -1 while a decode
    // is awaited, otherwise just past the coded string's terminator.
    int32_t m_decodedAt = 0;
    // The button's own duplicate of the handle, closed on replacement and in the destructor.
    HFrameImageList m_imageList = nullptr;
    unsigned m_imageIndex = 0;
    // 0 while the caption does not flash.
    float m_flashPeriod = 0;
    uint32_t m_mnemonic = 0; // registered mnemonic key, 0 for none

    // False before a caption is set and while a decode is pending. An empty plain text still
    // counts as a caption, because its terminator is stored.
    bool HasCaption() const
    {
        return m_decodedAt >= 0 && m_caption.Count() > unsigned(m_decodedAt);
    }
    // Valid only when HasCaption is true: with m_decodedAt at -1 it would point before the buffer.
    const char16_t* Caption() const { return m_caption.Ptr() + m_decodedAt; }
};

bool HasBox(uint32_t styles)
{
    return (styles & HAS_BOX) && !(styles & CTLBTN_STYLE_NO_BOX);
}

void Invalidate(uint32_t frameId)
{
    FrameInvalidateContent(frameId);
    FrameInvalidate(frameId);
}

// Each flag combination used in RegisterMnemonic has to be taken back separately. The key is then
// zeroed, so a repeated call does nothing.
void UnregisterMnemonic(CBtn* btn)
{
    if (!btn->m_mnemonic)
        return;
    FrameUnregisterHotkey(btn->m_frameId, btn->m_mnemonic, 0);
    FrameUnregisterHotkey(btn->m_frameId, btn->m_mnemonic, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
    btn->m_mnemonic = 0;
}

// The character after the first underscore becomes the hotkey, so "Save _as" registers A. Only
// that underscore is looked at: in "a__b" it is followed by another underscore, and no key is
// registered.
void RegisterMnemonic(CBtn* btn)
{
    UnregisterMnemonic(btn);
    if (!btn->HasCaption())
        return;
    const char16_t* text = btn->Caption();
    for (; *text && *text != u'_'; ++text) {
    }
    if (!*text)
        return;
    char16_t c = text[1];
    // Letters are registered in upper case, so "_s" and "_S" give the same key.
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - u'a' + u'A');
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
        return;
    btn->m_mnemonic = c;
    FrameRegisterHotkey(btn->m_frameId, c, 0);
    FrameRegisterHotkey(btn->m_frameId, c, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
}

// Called only at creation, so the styles present then decide the keys. The styles are tested
// independently and may add up on one button.
void StyleHotkeys(uint32_t frameId, uint32_t styles)
{
    if (styles & CTLBTN_STYLE_CANCEL)
        FrameRegisterHotkey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
    if (styles & CTLBTN_STYLE_DEFAULT) {
        FrameRegisterHotkey(frameId, CTL_KEY_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterHotkey(frameId, CTL_KEY_PAD_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterHotkey(frameId, CTL_KEY_SPACE, 0);
    }
    if (styles & CTLBTN_STYLE_ENTER_KEYS) {
        FrameRegisterHotkey(frameId, CTL_KEY_ENTER, 0);
        FrameRegisterHotkey(frameId, CTL_KEY_PAD_ENTER, 0);
        FrameRegisterHotkey(frameId, CTL_KEY_SPACE, 0);
    }
}

// The old mnemonic goes first, because the key belongs to the text about to be replaced. Plain
// text is ready at once; coded text shows nothing until FRAME_MSG_TEXT_DECODED arrives.
void SetCaption(CBtn* btn, const char16_t* text, bool coded)
{
    UnregisterMnemonic(btn);
    btn->m_caption.Assign(text, StrLen(text) + 1);
    if (coded) {
        // Must be set before the request: the reply is accepted only while this is -1, even if it
        // arrives during the call.
        btn->m_decodedAt = -1;
        FrTextDecodeCoded(btn->m_frameId, btn->m_caption.Ptr(), 0);
    } else {
        btn->m_decodedAt = 0;
        RegisterMnemonic(btn);
    }
    FrameInvalidateLayers(btn->m_frameId, 1u << FRAME_TEXT_LAYER);
    FrameUpdateRect(btn->m_frameId);
}

// The sizes are asked for by message, so a procedure layered over the button can supply them.
CtlBtnBoxMetrics BoxMetrics(uint32_t frameId)
{
    return FrameAsk<CtlBtnBoxMetrics>(frameId, CTLBTN_MSG_GET_BOX);
}

// Returns whether the state changed. An equal state causes no redraw, and DoClick uses the result
// to decide whether a radio button reports CTLBTN_NOTIFY_CHECKED.
bool SetChecked(CBtn* btn, bool checked)
{
    if (((btn->m_state & STATE_CHECKED) != 0) == checked)
        return false;
    btn->m_state ^= STATE_CHECKED;
    Invalidate(btn->m_frameId);
    return true;
}

// The null message means unchecked. The sibling changes silently, without notifying its parent.
void UncheckSibling(uint32_t sibling)
{
    if (FrameTestStyles(sibling, CTLBTN_STYLE_RADIO))
        FrameSendMessage(sibling, CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
}

// A group is a run of neighbouring button frames that starts at one with CTLBTN_STYLE_RADIO_FIRST.
// With R1 (first), R2, R3 and R4 (first), a click on R3 unchecks R2 and R1 going back and stops at
// R4 going forward. A sibling of another class ends the run; a button that is not a radio is
// passed over unchanged.
void UncheckGroup(uint32_t frameId, uint32_t styles)
{
    const uint32_t parent = FrameGetParent(frameId);
    // The first button of a group must not look back, or it would uncheck the group before it.
    if (!(styles & CTLBTN_STYLE_RADIO_FIRST)) {
        for (uint32_t s = FrameGetRelative(parent, FRAME_REL_PREV_SIBLING, frameId);
             s && FrameHasClass(s, CtlBtnProc);
             s = FrameGetRelative(parent, FRAME_REL_PREV_SIBLING, s)) {
            UncheckSibling(s);
            // Tested after unchecking, because the first button still belongs to this group. The
            // forward loop tests before, because there it opens the next one.
            if (FrameTestStyles(s, CTLBTN_STYLE_RADIO_FIRST))
                break;
        }
    }
    for (uint32_t s = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, frameId);
         s && FrameHasClass(s, CtlBtnProc) && !FrameTestStyles(s, CTLBTN_STYLE_RADIO_FIRST);
         s = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, s))
        UncheckSibling(s);
}

// Updates the check state, notifies the parent, and returns 1, or 0 when the button is disabled or
// did not survive. Callers must check the frame before using the button again.
int32_t DoClick(CBtn* btn, uint32_t styles)
{
    // Kept in a local because a notification may destroy the frame, and the button state with it.
    const uint32_t frameId = btn->m_frameId;
    if (!FrameIsEnabled(frameId))
        return 0;
    if (styles & CTLBTN_STYLE_CHECKBOX) {
        const bool was = (btn->m_state & STATE_CHECKED) != 0;
        SetChecked(btn, !was);
        FrameNotifyParent(frameId, was ? CTLBTN_NOTIFY_UNCHECKED : CTLBTN_NOTIFY_CHECKED, 0, 0);
    } else if (styles & CTLBTN_STYLE_RADIO) {
        // Clicking a radio button that is already checked sends no CTLBTN_NOTIFY_CHECKED, but
        // CTLBTN_NOTIFY_CLICKED below still goes out.
        if (SetChecked(btn, true))
            FrameNotifyParent(frameId, CTLBTN_NOTIFY_CHECKED, 0, 0);
        if (FrameIsValid(frameId) && FrameGetParent(frameId))
            UncheckGroup(frameId, styles);
    }
    if (!FrameIsValid(frameId))
        return 0;
    FrameNotifyParent(frameId, CTLBTN_NOTIFY_CLICKED, 0, 0);
    return 1;
}

// Places the image at the left edge, centred in height: 12 high in a height of 20 gives y from 4
// to 16. An image list takes the place of the box when both apply; with neither, the rectangle has
// no size and has is false.
FrameRect ImageRect(const CBtn* btn, uint32_t styles, const CtlBtnBoxMetrics& box, float height,
                    bool* has)
{
    FramePoint size{0, 0};
    *has = true;
    if (btn->m_imageList)
        size = FrameImageListGetDims(btn->m_imageList);
    else if (HasBox(styles))
        size = FramePoint{box.width, box.height};
    else
        *has = false;
    const float y = (height - size.y) * 0.5f;
    return FrameRect{0, y, size.x, y + size.y};
}

void BuildContent(CBtn* btn, const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    const uint32_t frameId = hdr->frameId;
    const CtlBtnBoxMetrics box = BoxMetrics(frameId);
    const bool hasBox = HasBox(hdr->styles);
    bool hasImage = false;
    const FrameRect image = ImageRect(btn, hdr->styles, box, rec->clientHeight, &hasImage);
    // Bit 4 stands for layer 4, the image or box. Only layers marked invalid are built again.
    if (rec->invalidLayers & 0x10) {
        if (btn->m_imageList)
            FrameSetLayerImage(frameId, image, btn->m_imageList, btn->m_imageIndex, 4, nullptr);
        else if (hasBox)
            FrameSendDraw(frameId, CTLBTN_DRAW_BOX, 0, image, 4, nullptr);
    }
    if ((rec->invalidLayers & (1u << FRAME_TEXT_LAYER)) && btn->HasCaption()) {
        // The caption starts after the image; the gap is added only for buttons with a box, which
        // also align their text left instead of centring it.
        float x = hasImage ? image.right : 0;
        if (hasBox)
            x += box.gap;
        const FrameRect rect{x, 0, rec->clientWidth, rec->clientHeight};
        const char16_t* text = btn->Caption();
        // Drawn by message so that a layered procedure can draw the caption itself. The colour
        // argument is not a colour here: 1 tells CTLBTN_MSG_DRAW_CAPTION that the flash hides the
        // text.
        FrameSendTextMessage(frameId, CTLBTN_MSG_DRAW_CAPTION, text, StrLen(text), rect,
                             hasBox ? FRAME_TEXT_VCENTER : FRAME_TEXT_VCENTER | FRAME_TEXT_CENTER,
                             MNEMONIC_RENDER, (btn->m_state & STATE_FLASH_HIDDEN) ? 1 : 0, nullptr,
                             nullptr);
    }
    if (hasBox)
        FrameSetGamepadAnchor(frameId, FramePoint{box.width * 0.5f, box.height * 0.5f});
}

// Without a caption the size comes from the image list, or else is a square of the font height.
// The minimum width is applied next, and the room for the box comes last.
void Measure(CBtn* btn, const FrameMsgHdr* hdr, void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const uint32_t frameId = hdr->frameId;
    const CtlBtnBoxMetrics box = BoxMetrics(frameId);
    const bool hasBox = HasBox(hdr->styles);
    FramePoint size{0, 0};
    if (!btn->HasCaption()) {
        if (btn->m_imageList) {
            size = FrameImageListGetDims(btn->m_imageList);
        } else {
            const float h = FrameGetFontHeight(frameId);
            size = FramePoint{h, h};
        }
    } else {
        // Indents the measuring rectangle so that the text wraps in the width left beside the box.
        // That room is added to the result further down.
        const float x = hasBox ? box.width + box.gap : 0;
        const char16_t* text = btn->Caption();
        size = FrameMeasureText(
            frameId, text, StrLen(text), FrameRect{x, 0, rec->maxWidth, rec->maxHeight},
            hasBox ? 0 : FRAME_TEXT_SINGLE_LINE, CTL_TEXT_STYLE_OWN, MNEMONIC_RENDER, nullptr);
    }
    static const float FACTORS[4] = {1, 3, 4.5f, 6};
    // The style bits from 20 up pick the least width as a multiple of the height: index 2 with a
    // height of 16 gives at least 72. The mask must not let through an index above 3.
    const float factor = FACTORS[(hdr->styles & CTLBTN_STYLE_WIDTH_MASK) >> 20];
    if (size.x < size.y * factor)
        size.x = size.y * factor;
    if (hasBox) {
        // Added after the minimum width, so the factor covers only the text beside the box.
        size.x += box.width + box.gap;
        if (size.y < box.height)
            size.y = box.height;
    }
    FrameAnswerMeasure(msg, size);
}

// A null period stops the flashing. The timer is touched only on starting or stopping; a new
// period given while it runs takes effect when the timer next fires and is set again.
void SetFlash(CBtn* btn, const float* period)
{
    const bool running = btn->m_flashPeriod != 0;
    const bool wanted = period != nullptr;
    if (running != wanted) {
        btn->m_state ^= STATE_FLASH_HIDDEN;
        if (wanted)
            FrameSetTimer(btn->m_frameId, 0, *period);
        else
            FrameKillTimer(btn->m_frameId, 0);
    }
    btn->m_flashPeriod = period ? *period : 0;
    FrameInvalidateLayers(btn->m_frameId, 1u << FRAME_TEXT_LAYER);
}

} // namespace

// Creation and destruction are handled first and go straight to the base procedure. Every other
// message needs the CBtn instance. Cases that break go on to CtlDefProc for focus and Tab; cases
// that return 0 keep the message from it.
int32_t CtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CBtn* btn = CBtn::Create(hdr, msg);
            // The create parameter is the coded caption; an empty one is none.
            if (const auto* coded = FrameCreateParam<char16_t>(msg);
                coded && *coded)
                SetCaption(btn, coded, true);
            FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_ENABLE_FOCUS, 0);
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            StyleHotkeys(frameId, hdr->styles);
            break;
        }
        case FRAME_MSG_DESTROY:
            CBtn::Destroy(hdr);
            break;
        default:
            break;
    }
    // These two leave before the instance is looked up: after FRAME_MSG_DESTROY it no longer
    // exists.
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return FrameCallBaseProc(hdr, msg, out);

    CBtn* btn = CBtn::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            uint32_t color = COLOR_BACK;
            // Checked and pushed share one colour, which takes precedence over the mouse-over
            // colour.
            if (btn->m_state & (STATE_CHECKED | STATE_PUSHED))
                color = COLOR_BACK_DOWN;
            else if (FrameHasMouseFocus(frameId))
                color = COLOR_BACK_HOT;
            // Leaves a margin of 1 on each side. A rectangle 2 or less wide or high has nothing
            // left and is not drawn.
            const FrameRect r{draw->rect.left + 1, draw->rect.bottom + 1, draw->rect.right - 1,
                              draw->rect.top - 1};
            if (r.right > r.left && r.top > r.bottom)
                CtlDrawSolid(frameId, r, color, draw->layer, draw->modelOut);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT:
            BuildContent(btn, hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_SHOW:
            // These states affect the colours, so the content is rebuilt before the message goes
            // on to the base procedure.
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_GAMEPAD_FIRST: {
            const auto* pad = static_cast<const FrameGamepadRec*>(msg);
            // Only the value 1 clicks; the 1 written to out tells the sender that the button acted
            // on it.
            if (pad->value == 1) {
                DoClick(btn, hdr->styles);
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
            }
            break;
        }
        case FRAME_MSG_GET_MARGINS: {
            // The sender must pass room for four floats.
            float* m = static_cast<float*>(out);
            m[0] = m[1] = m[2] = m[3] = PADDING;
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            // Tab moves the focus on without clicking the control it leaves.
            if (static_cast<const FrameKeyRec*>(msg)->key != CTL_KEY_TAB) {
                DoClick(btn, hdr->styles);
                // The click may have destroyed the frame, and then the base procedure must not see
                // the message.
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_BUTTON_DOWN:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0 && FrameIsEnabled(frameId)) {
                btn->m_state |= STATE_PUSHED;
                FrameInvalidateContent(frameId);
                // With this style the click happens on the press, and the release below leaves it
                // out, so one press never clicks twice.
                if (hdr->styles & CTLBTN_STYLE_ON_PRESS) {
                    DoClick(btn, hdr->styles);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            // Bit 0 of the button state means the button is held. Dragging off the control lifts
            // it and dragging back pushes it again, with a redraw only on a change.
            if ((m->buttonState & 1) && FrameIsEnabled(frameId)) {
                const uint32_t pushed = m->over ? STATE_PUSHED : 0;
                if ((btn->m_state & STATE_PUSHED) != pushed) {
                    btn->m_state ^= STATE_PUSHED;
                    FrameInvalidateContent(frameId);
                }
            }
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            // The pushed state is cleared before the click is sent, so handlers already see the
            // button released. A release outside the control does not click.
            if (m->button == 0 && (btn->m_state & STATE_PUSHED)) {
                btn->m_state &= ~STATE_PUSHED;
                FrameInvalidateContent(frameId);
                if (m->over && !(hdr->styles & CTLBTN_STYLE_ON_PRESS)) {
                    DoClick(btn, hdr->styles);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MEASURE:
            Measure(btn, hdr, msg);
            break;
        case FRAME_MSG_TEXT_STYLE:
            // A new text style can change both the caption and the space it takes, so both layers
            // and the size are redone.
            FrameInvalidateLayers(frameId, 0x10 | (1u << FRAME_TEXT_LAYER));
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // A reply that nobody awaits is dropped, for example when plain text was set after the
            // decode was requested.
            if (btn->m_decodedAt != -1)
                break;
            // The coded part ends at its terminator.
            btn->m_caption.Truncate(StrLen(btn->m_caption.Ptr()) + 1);
            // The decoded text is placed after the coded one: a coded string of 5 characters fills
            // 6 places, so the decoded text starts at index 6.
            btn->m_decodedAt = int32_t(btn->m_caption.Count());
            btn->m_caption.Append(rec->text, StrLen(rec->text) + 1);
            FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            FrameUpdateRect(frameId);
            // Only now is the visible text known, and the mnemonic is taken from it.
            RegisterMnemonic(btn);
            break;
        }
        case FRAME_MSG_TIMER:
            // The timer is set again on each firing with the present period, which is how a
            // changed period takes hold.
            if (static_cast<const FrameTimerRec*>(msg)->timerId == 0 && btn->m_flashPeriod > 0) {
                btn->m_state ^= STATE_FLASH_HIDDEN;
                FrameSetTimer(frameId, 0, btn->m_flashPeriod);
                FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            }
            break;
        case FRAME_MSG_FONTS:
            // Coded text is decoded afresh when the fonts change. The old decoded text is cut off
            // first, leaving the coded string alone in the buffer; a plain caption needs nothing.
            if (btn->m_decodedAt != 0) {
                UnregisterMnemonic(btn);
                btn->m_caption.Truncate(StrLen(btn->m_caption.Ptr()) + 1);
                btn->m_decodedAt = -1;
                FrTextDecodeCoded(frameId, btn->m_caption.Ptr(), 0);
                FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            }
            break;
        case CTLBTN_MSG_CLICK:
            // A click by message is refused while the user holds the button down.
            if (btn->m_state & STATE_PUSHED)
                return 0;
            return DoClick(btn, hdr->styles);
        case CTLBTN_MSG_SET_CHECKED:
            // Sets the state without notifying the parent and without unchecking the rest of a
            // radio group.
            SetChecked(btn, msg != nullptr);
            return 0;
        case CTLBTN_MSG_GET_CHECKED:
            ASSERT_MSG(out, "checked");
            *static_cast<uint32_t*>(out) = (btn->m_state & STATE_CHECKED) ? 1 : 0;
            // The base procedure gets a null out, so it cannot overwrite the answer.
            return FrameCallBaseProc(hdr, msg, nullptr);
        case CTLBTN_MSG_IS_PUSHED:
            ASSERT_MSG(out, "pushed");
            *static_cast<uint32_t*>(out) = (btn->m_state & STATE_PUSHED) ? 1 : 0;
            return FrameCallBaseProc(hdr, msg, nullptr);
        case CTLBTN_MSG_SET_IMAGE_INDEX:
            // The index is carried in the pointer value itself. Only the image layer is redrawn,
            // and the size is left as it is.
            btn->m_imageIndex = unsigned(uintptr_t(msg));
            FrameInvalidateLayers(frameId, 0x10);
            return 0;
        case CTLBTN_MSG_SET_IMAGE_LIST: {
            auto list = static_cast<HFrameImageList>(msg);
            if (btn->m_imageList)
                HandleClose(btn->m_imageList);
            // The button keeps a duplicate, so the caller still owns the handle it passed. Null
            // removes the image.
            btn->m_imageList = list ? HandleDuplicate(list) : nullptr;
            FrameInvalidateLayers(frameId, 0x10);
            // The size of the image enters into Measure, so the frame's rectangle is updated too.
            FrameUpdateRect(frameId);
            return 0;
        }
        case CTLBTN_MSG_SET_CODED:
            SetCaption(btn, static_cast<const char16_t*>(msg), true);
            return 0;
        case CTLBTN_MSG_SET_FLASH:
            SetFlash(btn, static_cast<const float*>(msg));
            return 0;
        case CTLBTN_MSG_SET_TEXT:
            SetCaption(btn, static_cast<const char16_t*>(msg), false);
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // Set by BuildContent as the flash marker, not as a colour.
            if (rec->color)
                return 0; // hidden by the flash
            uint32_t color = COLOR_CAPTION_DISABLED;
            if (FrameIsEnabled(frameId))
                color = FrameHasMouseFocus(frameId) ? COLOR_CAPTION_HOT : COLOR_CAPTION;
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags,
                              CTL_TEXT_STYLE_OWN, rec->renderFlags, color, nullptr, nullptr,
                              FRAME_TEXT_LAYER);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The result is that of DoClick, or 0 when the button is being held down.
int32_t CtlBtnClick(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameSendMessage(frameId, CTLBTN_MSG_CLICK, nullptr, nullptr);
}

// Changes this button only; a caller that checks a radio button has to uncheck the others of its
// group itself.
void CtlBtnSetChecked(uint32_t frameId, bool checked)
{
    CtlSendValue(frameId, CTLBTN_MSG_SET_CHECKED, checked ? 1 : 0);
}

bool CtlBtnGetChecked(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLBTN_MSG_GET_CHECKED) != 0;
}

bool CtlBtnIsPushed(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLBTN_MSG_IS_PUSHED) != 0;
}

void CtlBtnSetImageIndex(uint32_t frameId, unsigned index)
{
    CtlSendValue(frameId, CTLBTN_MSG_SET_IMAGE_INDEX, index);
}

void CtlBtnSetImageList(uint32_t frameId, HFrameImageList imageList)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLBTN_MSG_SET_IMAGE_LIST, imageList, nullptr);
}

// The text shows only after it has been decoded. The const is cast away for the message alone; the
// button copies the text and does not write to it.
void CtlBtnSetCoded(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

// A null period stops the flashing. The value is read during the call, so the pointer need not
// outlive it.
void CtlBtnSetFlash(uint32_t frameId, const float* period)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLBTN_MSG_SET_FLASH, const_cast<float*>(period), nullptr);
}

// The text is used as it is, without decoding, but an underscore in it still marks the mnemonic.
void CtlBtnSetText(uint32_t frameId, const char16_t* text)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    FrameSendMessage(frameId, CTLBTN_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}
