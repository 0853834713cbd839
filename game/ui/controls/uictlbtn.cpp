// The game button and the game's looks of the engine controls.
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictledit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grgeom.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>

// Gives the engine's controls the game's look through frame procedures layered over the engine's
// own. A procedure typically names its base in FRAME_MSG_GET_BASE, answers the drawing, margin and
// measuring messages it wants to change, and passes the rest down with FrameCallBaseProc. Plain
// looks instead go through UiCtlLookProc with a small init function that styles the frame once it
// is made. The labelled edit box is a composite whose class lays out two children and forwards the
// edit's notifications. Image lists are statics shared by all frames of a class; this pointer is
// the scroll bar look that UiCtlViewProc hands to views.
FrameProc s_viewScrollProc = UiCtlScrollProc;

namespace {

// Shared by all game buttons and managed by the UiCtlClassImageLists call in UiCtlBtnProc, not by
// a single frame. The scroll arrow lists below work the same way in UiCtlScrollProc.
HFrameImageList s_btnCheckImageList;
HFrameImageList s_scrollArrowsVertical;
HFrameImageList s_scrollArrowsHorizontal;

const uint32_t UICTLBTN_TEXT_COLOR = 0xFFFFFFFF;
const uint32_t UICTLBTN_HIGHLIGHT_ART = 134700;

// The highlight of a hovered button or drop list.
void DrawHighlight(uint32_t frameId, const FrameRect& rect, unsigned layer)
{
    UiCtlDrawArt(frameId, rect, UICTLBTN_HIGHLIGHT_ART, GrDims{32, 32}, GrPos{0, 0}, GrDims{32, 32},
                 layer, nullptr, GR_TEXOP_MODULATE_2X, GR_TEXFLAG_DXTL);
}

// ---------------------------------------------------------------------------
// Game button

uint32_t BtnBackgroundArt(uint32_t frameId, uint32_t styles, uint32_t flags, bool pushed)
{
    const bool enabled = FrameIsEnabled(frameId);
    // Check buttons have their own three arts and are handled first, so
    // UI_CTL_BTN_STYLE_DEFAULT_ART has no effect on them.
    if (flags & UI_CTL_BTN_FLAG_CHECK)
        return !enabled ? 134707 : pushed ? 134708 : 134709;
    // The disabled art comes before the default art too: a disabled default button looks like any
    // other disabled one.
    if (!enabled)
        return 134703;
    if (styles & UI_CTL_BTN_STYLE_DEFAULT_ART)
        return pushed ? 195338 : 134702;
    return pushed ? 134704 : 134705;
}

// Picks one of the six images of the check list. Enabled boxes add 1 for pushed and 2 for checked,
// so a checked box being pushed uses image 3. Disabled boxes ignore the pushed state and use 4 for
// checked and 5 for unchecked.
unsigned BtnCheckImage(uint32_t frameId)
{
    const bool checked = CtlBtnGetChecked(frameId);
    if (!FrameIsEnabled(frameId))
        return checked ? 4 : 5;
    const bool pushed = CtlBtnIsPushed(frameId);
    return (pushed ? 1 : 0) + (checked ? 2 : 0);
}

// A checked button is drawn as held down, so the background art and the margins both ask this
// instead of the pushed state alone.
bool BtnPushed(uint32_t frameId)
{
    return CtlBtnGetChecked(frameId) || CtlBtnIsPushed(frameId);
}

// ---------------------------------------------------------------------------
// Labelled edit box

class CUiCtlEditLabel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnEnable(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    // The edit box is child 0 and the label child 1. Code outside the class, such as
    // EditLabelMeasure and UiCtlEditLabelProc, fetches them by the same numbers, so the codes must
    // not change.
    uint32_t Edit() const { return FrameGetChild(m_frameId, 0); }
    uint32_t Label() const { return FrameGetChild(m_frameId, 1); }

  private:
    void Place(float w, float h) const;
};

// Creates the edit box and its label. The create record is optional; without one the edit gets no
// extra styles and the label no text.
void CUiCtlEditLabel::OnCreate(void* msg)
{
    const auto* create =
        FrameCreateParam<UiCtlEditLabelCreate>(msg);
    const uint32_t editStyles = create ? create->editStyles : 0;
    const char16_t* label = create ? create->codedLabel : nullptr;
    FrameCreate(m_frameId, editStyles | FRAME_STYLE_PARENT_RELAYOUT, 0,
                UiCtlEditProc, nullptr, nullptr);
    const uint32_t text =
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT, 1,
                    CtlTextMlProc, const_cast<char16_t*>(label), nullptr);
    CtlTextMlSetTextFlags(text, 16);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    KeepFromBase();
}

// Passes the state on to the edit box alone. The message value is the flag itself, tested against
// null.
void CUiCtlEditLabel::OnEnable(void* msg)
{
    if (const uint32_t edit = Edit())
        FrameEnable(edit, msg != nullptr);
}

// Repeats the edit box's notifications from CHANGED to TAB under their own ids, with parameter and
// data unchanged, so a parent can handle this frame like a plain edit box. Notifications of the
// label go no further.
void CUiCtlEditLabel::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == 0 && rec->notifyId >= CTL_EDIT_NOTIFY_CHANGED &&
        rec->notifyId <= CTL_EDIT_NOTIFY_TAB)
        FrameNotifyParent(m_frameId, rec->notifyId, rec->param, rec->data);
}

void CUiCtlEditLabel::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    Place(size.x, size.y);
}

// Puts the label on the left and the edit box in the remaining width. It does nothing until both
// children exist, since each position depends on the other's size.
void CUiCtlEditLabel::Place(float w, float h) const
{
    const uint32_t edit = Edit();
    const uint32_t label = Label();
    if (!edit || !label)
        return;
    const float editH = FrameMeasure(edit, FramePoint{w, h}).y;
    const float labelH = FrameMeasure(label, FramePoint{w, h}).y;
    // Centres the label against the edit box: heights 30 and 20 shift it by 5. A label taller than
    // the edit box gets 0 instead of a negative shift.
    FrameRect labelMargins{0, std::max(0.0f, (editH - labelH) * 0.5f), w, h};
    FramePlace(label, FRAME_MARGINS_CONSUME_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
               &labelMargins);
    // Starts from the left margin as it stands after the label was placed, so the label has to be
    // placed first. Half a font height is then added as the gap.
    FrameRect editMargins{labelMargins.left, 0, w, h};
    FrameMarginsInset(FrameGetFontHeight(m_frameId) * 0.5f, FRAME_MARGINS_LEFT, &editMargins);
    FramePlace(edit, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &editMargins);
}

// After the base procedures: the full width, the taller of the two.
void EditLabelMeasure(uint32_t frameId, FrameMeasureRec* rec)
{
    // Replaces the answer the base procedures left in the record, so it must be called after them.
    // A missing child counts as height 0.
    const uint32_t edit = FrameGetChild(frameId, 0);
    const uint32_t label = FrameGetChild(frameId, 1);
    const FramePoint max{rec->maxWidth, rec->maxHeight};
    const float editH = edit ? FrameMeasure(edit, max).y : 0;
    const float labelH = label ? FrameMeasure(label, max).y : 0;
    FrameAnswerMeasureRow(rec, std::max(editH, labelH));
}

// ---------------------------------------------------------------------------
// Panels

void PanelContent(const FrameMsgHdr* hdr, const FrameContentBuiltRec* built)
{
    // Draws the panel's border art when the layer it lives on was invalidated. Bit n of the mask
    // stands for layer n: 0x200 for layer 9 of the ALT panel, 0x1 for layer 0 of the others.
    const uint32_t flags = hdr->flags;
    const uint32_t mask = built->invalidLayers;
    const uint32_t color = (flags & UI_CTL_PANEL_FLAG_FADED) ? UI_COLOR_FADED : 0;
    if (flags & UI_CTL_PANEL_FLAG_ALT) {
        if (mask & 0x200)
            UiCtlDrawBorderArtColored(hdr->frameId, built->frameRect, 144524, GrDims{32, 32}, 9,
                                      color);
    } else if (mask & 0x1) {
        uint32_t art = 134698;
        unsigned mode = UI_CTL_ART_MODE;
        // The first matching flag wins, in the order inset, dark, light, plain. Inset also changes
        // the blend mode, not just the art.
        if (flags & UI_CTL_PANEL_FLAG_INSET) {
            art = 156340;
            mode = GR_TEXOP_ADD_ALPHA;
        } else if (flags & UI_CTL_PANEL_FLAG_DARK) {
            art = 134696;
        } else if (flags & UI_CTL_PANEL_FLAG_LIGHT) {
            art = 134697;
        } else if (flags & UI_CTL_PANEL_FLAG_PLAIN) {
            art = 191395;
        }
        UiCtlDrawBorderArtColored(hdr->frameId, built->frameRect, art, GrDims{32, 32}, 0, color,
                                  mode);
    }
}

// What the plain looks do once their frame is made.
void EditInit(uint32_t frameId)
{
    // Adds the edit box look as a subclass on top of the finished control, leaving CtlEditProc as
    // its base.
    FrameSubclass(frameId, UiCtlEditBoxProc, 0);
}

void CaptionInit(uint32_t frameId)
{
    CtlTextSetColor(frameId, 0xFFFFFFFF);
    CtlTextSetFlags(frameId, 16);
    FrameSetTextStyle(frameId, 8);
}

void StatValueInit(uint32_t frameId)
{
    CtlTextSetColor(frameId, UI_COLOR_TEXT);
    CtlTextSetFlags(frameId, 64);
    // The thin panel supplies the background and margins, while the text control underneath keeps
    // drawing the value.
    FrameSubclass(frameId, UiCtlPanelThinProc, 0);
}

void TextStyle3Init(uint32_t frameId)
{
    FrameSetTextStyle(frameId, 3);
}

// The base's measure, at least the width wide.
int32_t MeasureAtLeast(const FrameMsgHdr* hdr, void* msg, void* out, float width)
{
    // The base has to measure first, as its answer is then raised: a base width of 60 with a
    // minimum of 100 gives 100. A minimum of 0 leaves ordinary widths alone. The record may come
    // without a size to fill.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    if (rec->size)
        rec->size->x = std::max(rec->size->x, width);
    return result;
}

// Builds the coded "+" once, on first use, and keeps it in a static buffer. UiCtlPlusBtnProc hands
// the pointer out as a create parameter, so the text has to outlive the call; the encoded result
// is copied for that reason.
const char16_t* PlusCaption()
{
    static char16_t s_plus[32];
    if (!s_plus[0])
        StrCopy(s_plus, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"+", TEXT_PARAM_END),
                32);
    return s_plus;
}

} // namespace

// The game button, in a plain and a check variant chosen by UI_CTL_BTN_FLAG_CHECK. Cases that
// break out of the switch, and messages it does not know, end in the engine button's procedure.
int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t flags = hdr->flags;
    const bool check = flags & UI_CTL_BTN_FLAG_CHECK;
    if (UiCtlClassImageLists(hdr, {{&s_btnCheckImageList, UiCtlBlendedArt(GR_FORMAT_DXT3, {21, 21},
                                                                          {128, 32}, 134699, 6)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element == 0) {
                // Without the background style nothing is drawn for this element, and returning
                // here also keeps the engine's own background away.
                if (!(hdr->styles & UI_CTL_BTN_STYLE_BACKGROUND))
                    return 0;
                const uint32_t art =
                    BtnBackgroundArt(frameId, hdr->styles, flags, BtnPushed(frameId));
                UiCtlDrawBorderArt(frameId, draw->rect, art, GrDims{32, 32}, draw->layer,
                                   draw->modelOut);
                // The highlight goes over the border art on the same layer, so it is drawn after
                // it.
                if (FrameHasMouseFocus(frameId))
                    DrawHighlight(frameId, draw->rect, draw->layer);
                return 0;
            }
            if (draw->element == CTLBTN_DRAW_BOX) {
                // The box is left out while the image list does not exist.
                if (s_btnCheckImageList)
                    FrameSetLayerImage(frameId, draw->rect, s_btnCheckImageList,
                                       BtnCheckImage(frameId), draw->layer, draw->modelOut);
                return 0;
            }
            break;
        }
        case FRAME_MSG_GET_MARGINS: {
            // Leaves the margins in out as they came in.
            if (!(hdr->styles & UI_CTL_BTN_STYLE_BACKGROUND))
                return 0;
            if (check)
                UiCtlSetBorder(out, 6, 5, 8, 6);
            else
                UiCtlSetBorder(out, 10, 11, 10, 9);
            // A pushed button moves its content by one unit without changing size: what one side
            // gains the opposite side loses. The plain margins 10, 11, 10, 9 become 11, 10, 9, 10,
            // both pairs still adding up to 20. Check buttons shift in the second direction only,
            // from 6, 5, 8, 6 to 6, 4, 8, 7.
            if (BtnPushed(frameId)) {
                float* b = static_cast<float*>(out);
                if (!check) {
                    b[0] += 1;
                    b[2] -= 1;
                }
                b[1] -= 1;
                b[3] += 1;
            }
            return 0;
        }
        // If both width flags are set, 100 wins. Without either, the minimum is 0 and the base's
        // width stands.
        case FRAME_MSG_MEASURE:
            return MeasureAtLeast(hdr, msg, out,
                                  (flags & UI_CTL_BTN_FLAG_WIDTH_100)   ? 100
                                  : (flags & UI_CTL_BTN_FLAG_WIDTH_120) ? 120
                                                                        : 0);
        case CTLBTN_MSG_DRAW_CAPTION: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // The lowest bit of the record's colour asks for the dim text as well, even on an
            // enabled button.
            const bool grey = !FrameIsEnabled(frameId) || (rec->color & 1);
            UiCtlDrawTextRec(frameId, *rec, 0, CTL_TEXT_STYLE_OWN, 0x40,
                             grey ? UI_COLOR_DIM : UICTLBTN_TEXT_COLOR);
            return 0;
        }
        case CTLBTN_MSG_GET_BOX: {
            auto* box = static_cast<CtlBtnBoxMetrics*>(out);
            *box = CtlBtnBoxMetrics{18, 18, 4};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Keeps the engine's message dialog and only tells it which procedures to use, so its buttons and
// its view get the game's look.
int32_t UiCtlMsgBoxProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, DlgMsgProc);
        case DLG_MSG_MSG_GET_PROCS:
            *static_cast<DlgMsgProcsRec*>(out) =
                DlgMsgProcsRec{UiCtlBtnProc, UiCtlViewProc, UI_CTL_DLG_ART_OUTSET};
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlViewProc);
        // The pointer is read each time a view asks, so a change to s_viewScrollProc reaches the
        // views that ask after it.
        case CTLVIEW_MSG_GET_SKIN:
            *static_cast<FrameProc*>(out) = s_viewScrollProc;
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Creates a game-styled view whose page is an engine frame list. The page record lives on this
// function's stack, so it is good only for the duration of the FrameCreate call.
uint32_t UiCtlFrameListViewCreate(uint32_t parent, uint32_t styles, uint32_t childCode,
                                  const char16_t* name)
{
    CtlViewCreateRec page{0, CtlFrameListProc, nullptr};
    return FrameCreate(parent, styles, childCode, UiCtlViewProc, &page, name);
}

int32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    const bool horizontal = hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL;
    // Both lists are named whatever this bar's orientation, because the statics serve horizontal
    // and vertical bars alike.
    if (UiCtlClassImageLists(hdr,
                             {{&s_scrollArrowsVertical,
                               UiCtlBlendedArt(GR_FORMAT_DXT3, {16, 16}, {64, 16}, 134723, 4)},
                              {&s_scrollArrowsHorizontal,
                               UiCtlBlendedArt(GR_FORMAT_DXT3, {16, 16}, {64, 16}, 134724, 4)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlScrollProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            const uint32_t active = CtlScrollGetElement(frameId);
            // Each list holds four images: even ones for the decrease arrow, odd ones for the
            // increase arrow, with 2 added while that arrow is the active element. An active
            // increase arrow therefore uses 1 + 2 = 3.
            HFrameImageList arrows = horizontal ? s_scrollArrowsHorizontal : s_scrollArrowsVertical;
            switch (draw->element) {
                case CTLSCROLL_ELEMENT_INC_BUTTON:
                    FrameSetLayerImage(frameId, draw->rect, arrows, active == 1 ? 3 : 1,
                                       draw->layer, draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_DEC_BUTTON:
                    FrameSetLayerImage(frameId, draw->rect, arrows, active == 2 ? 2 : 0,
                                       draw->layer, draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_INC_TRACK: // the whole track
                    UiCtlDrawBorderArt(frameId, draw->rect, horizontal ? 134728 : 134727,
                                       GrDims{16, 16}, draw->layer, draw->modelOut);
                    return 0;
                case CTLSCROLL_ELEMENT_DEC_TRACK: // the thumb
                    UiCtlDrawArt(frameId, draw->rect, horizontal ? 134726 : 134725,
                                 GrDims{16, 16}, GrPos{0, 0}, GrDims{16, 16}, draw->layer,
                                 draw->modelOut);
                    return 0;
                default:
                    break;
            }
            break;
        }
        case CTLSCROLL_MSG_GET_METRICS:
            *static_cast<CtlScrollMetrics*>(out) = CtlScrollMetrics{16, 16};
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Replaces the art of elements 1 and 2 and gives each a separate art for the disabled state. Other
// elements are left to the engine's slider.
int32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlSliderProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            const bool enabled = FrameIsEnabled(frameId);
            if (draw->element == 1) {
                UiCtlDrawBorderArt(frameId, draw->rect, enabled ? 134729 : 205451,
                                   GrDims{32, 16}, draw->layer, draw->modelOut);
                return 0;
            }
            if (draw->element == 2) {
                UiCtlDrawArt(frameId, draw->rect, enabled ? 134730 : 205452, GrDims{32, 32},
                             GrPos{0, 0}, GrDims{32, 32}, draw->layer, draw->modelOut);
                return 0;
            }
            break;
        }
        case FRAME_MSG_ENABLE:
            // The art depends on the enabled state, so the content has to be drawn anew. The
            // message still goes on to the base, which handles the change itself.
            FrameInvalidateContent(frameId);
            break;
        case CTLSLIDER_MSG_GET_METRICS:
            *static_cast<CtlSliderMetrics*>(out) = CtlSliderMetrics{16, 32, 32};
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDropListProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Only the background is replaced; the base draws the other elements.
            if (draw->element != 0)
                break;
            // The open art is chosen before the enabled state is looked at.
            const uint32_t art = CtlDropListIsOpen(frameId) ? 134715
                                 : FrameIsEnabled(frameId)  ? 134713
                                                            : 300838;
            UiCtlDrawBorderArt(frameId, draw->rect, art, GrDims{128, 32}, 0, draw->modelOut);
            // The highlight is drawn 3 units inside the border on each side: a rectangle of 0, 0,
            // 100, 30 becomes 3, 3, 97, 27.
            if (FrameHasMouseFocus(frameId))
                DrawHighlight(frameId, UiCtlRectAdd(draw->rect, 3, 3, -3, -3), 0);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS:
            // Mouse focus switches the highlight, and the enabled state switches both art and text
            // colour, so either change needs a redraw.
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 14, 9, 36, 11);
            return 0;
        // Fills in the popup record and then lets the base see the message too, unlike the other
        // queries here, which return at once.
        case CTL_DROPLIST_MSG_GET_POPUP:
            *static_cast<CtlDropListPopupRec*>(out) =
                CtlDropListPopupRec{UiCtlDropListPopupProc, 4, -4, 5, -5};
            break;
        case CTL_DROPLIST_MSG_DRAW_TEXT: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            UiCtlDrawTextRec(frameId, *rec, 4, CTL_TEXT_STYLE_OWN, 0x10,
                             FrameIsEnabled(frameId) ? UICTLBTN_TEXT_COLOR : UI_COLOR_DIM);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Builds on the game's list rather than the engine's, so the entries keep that look and just the
// background and margins change.
int32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlListProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            UiCtlDrawBorderArt(hdr->frameId, draw->rect, 134714, GrDims{32, 32}, draw->layer,
                               draw->modelOut);
            return 0;
        }
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 4, 4, 4, 2);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlEditProc);
        default:
            // EditInit, run through the look procedure, puts UiCtlEditBoxProc over the control; no
            // drawing is done here.
            return UiCtlLookProc<EditInit>(hdr, msg, out);
    }
}

// Serves the labelled edit box: a few messages are answered here, a range goes to the edit child,
// and the rest reaches the bound CUiCtlEditLabel.
int32_t UiCtlEditLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_MEASURE: {
            // The bound procedure runs first, and EditLabelMeasure then overwrites the size it
            // answered. In the opposite order the combined height of edit and label would be lost.
            const int32_t result = UiCtlBoundProc<CUiCtlEditLabel>(hdr, msg, out);
            EditLabelMeasure(frameId, static_cast<FrameMeasureRec*>(msg));
            return result;
        }
        case UI_CTL_MSG_GET_DESIRED_DIMS: {
            const uint32_t label = FrameGetChild(frameId, 1);
            // Reports the label's natural size, not that of the whole control. Nothing is written
            // when there is no label or no place for the answer.
            if (label && out)
                *static_cast<FramePoint*>(out) = FrameMeasureUnbounded(label);
            return 0;
        }
        case UI_CTL_EDIT_LABEL_MSG_SET_LABEL_COLOR:
            if (const uint32_t label = FrameGetChild(frameId, 1))
                CtlTextMlSetTextColor(label, *static_cast<const uint32_t*>(msg));
            return 0;
        default:
            // Forwards this message range to the edit child, so callers can use the edit box's
            // messages directly on the labelled frame. A new message of this frame needs a case
            // above if its number lies between 70 and 81. Without an edit child the answer is 0.
            if (hdr->msgId >= 70 && hdr->msgId <= 81) {
                const uint32_t edit = FrameGetChild(frameId, 0);
                return edit ? FrameSendMessage(edit, hdr->msgId, msg, out) : 0;
            }
            return UiCtlBoundProc<CUiCtlEditLabel>(hdr, msg, out);
    }
}

// Adds a panel background and margins to whatever control it is layered on. It does not answer
// FRAME_MSG_GET_BASE itself, which lets StatValueInit use its thin variant as a subclass.
int32_t UiCtlPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            PanelContent(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_GET_MARGINS:
            // An ALT panel has no margins of its own and takes those of the base.
            if (hdr->flags & UI_CTL_PANEL_FLAG_ALT)
                break;
            UiCtlSetPanelBorder(out, hdr->flags & UI_CTL_PANEL_FLAG_INSET);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlPanelThinProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const int32_t result = UiCtlPanelProc(hdr, msg, out);
    // Runs after the panel procedure because it corrects the border written there. The ALT test
    // repeats the panel's own: in that case the panel has set no border to correct.
    if (hdr->msgId == FRAME_MSG_GET_MARGINS && !(hdr->flags & UI_CTL_PANEL_FLAG_ALT))
        static_cast<float*>(out)[1] -= 2;
    return result;
}

int32_t UiCtlCaptionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit 2 of the mask, for the art on layer 2. The message then continues to the look
            // procedure, so the text itself is still built.
            if (built->invalidLayers & 0x4)
                UiCtlDrawBorderArt(frameId, built->frameRect, 164469, GrDims{512, 32}, 2,
                                   nullptr);
            break;
        }
        case FRAME_MSG_GET_MARGINS: {
            // The base is called for its result, and its margins are then overwritten; setting
            // them before the call could lose them.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlSetBorder(out, 12, 8, 12, 8);
            return result;
        }
        default:
            break;
    }
    return UiCtlLookProc<CaptionInit>(hdr, msg, out);
}

int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc,
                                   CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER |
                                       CTLTEXT_STYLE_CENTER);
        case FRAME_MSG_MEASURE:
            // Keeps short values in a box of even width: a digit measuring 10 still gets 23.
            return MeasureAtLeast(hdr, msg, out, 23);
        default:
            return UiCtlLookProc<StatValueInit>(hdr, msg, out);
    }
}

int32_t UiCtlSectionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const FrameRect& r = built->frameRect;
            // The frame grown by 3 at both sides, 5 below and 12 above. For a frame of 0, 0, 200,
            // 100 this is -3, -5, 203, 112, and the header strip drawn from it is 5, 80, 195, 112,
            // so it rises above the frame.
            const FrameRect g = UiCtlRectAdd(r, -3, -5, 3, 12);
            if (built->invalidLayers & 0x1)
                UiCtlDrawBorderArt(frameId, FrameRect{g.left + 8, g.top - 32, g.right - 8, g.top},
                                   134732, GrDims{128, 32}, 0, nullptr);
            // Bit 3, for the title on layer 3, above the strip on layer 0. A frame with no title
            // or an empty one shows the strip alone.
            if (built->invalidLayers & 0x8) {
                const char16_t* title = FrameGetTitleText(frameId);
                if (title && *title)
                    FrameSetLayerText(frameId, title, StrLen(title),
                                      FrameRect{r.left + 32, r.top - 20, r.right - 32, r.top}, 20,
                                      1, 64, 0xFFDCDCDC, nullptr, nullptr, 3);
            }
            break;
        }
        case FRAME_MSG_GET_MARGINS:
            // Keeps the content out of the top 20 units, where the title is drawn.
            UiCtlSetBorder(out, 0, 0, 0, 20);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A check-style game button with a fixed "+" caption. Styles and flags are added with |= so that
// those already in the record survive, while the base procedure and create parameter are replaced
// outright.
int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->styles |= UI_CTL_BTN_STYLE_BACKGROUND;
            *rec->baseProc = UiCtlBtnProc;
            *rec->baseFlags |= UI_CTL_BTN_FLAG_CHECK;
            *rec->baseCreateParam = const_cast<char16_t*>(PlusCaption());
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Widens the size the base has just measured, so the base call must come first; the
            // size pointer may be null.
            if (FramePoint* size = static_cast<FrameMeasureRec*>(msg)->size)
                size->x += 16;
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// An engine text control whose single difference is text style 3, set by TextStyle3Init.
int32_t UiCtlTextStyle3Proc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc);
        default:
            return UiCtlLookProc<TextStyle3Init>(hdr, msg, out);
    }
}
