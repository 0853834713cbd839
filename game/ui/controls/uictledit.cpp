// The game edit box look, the auto-complete edit box and the input-method
// windows.
#include "game/ui/controls/uictledit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/ime/ime.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditauto.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiart.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiservices.h"

namespace IUiCtlEdit {

// Gives the engine's edit box, auto-complete list and input-method windows the game's look. Most
// procedures name their base on FRAME_MSG_GET_BASE, answer the few messages whose look or metrics
// differ, and pass the rest on; EditBoxProc and the panel look are instead laid over a control
// with FrameSubclass when it is created. The controls find each other through answers: the edit
// box names its input-method windows, the auto-complete box its list and entry, and the candidate
// window its buttons, entries and labels. The caret and selection materials and the indicator
// images are shared by the edit boxes, and live from class init to class shutdown.
const uint32_t ART_FOCUSED = 134717;
const uint32_t ART_UNFOCUSED = 134716;
const uint32_t ART_AUTO_LIST = 142998;
const uint32_t ART_IME_INDICATOR = 8959;
const uint32_t ART_PAGE_PUSHED = 134698;
const uint32_t ART_PAGE_HOVER = 134696;
const uint32_t COLOR_CARET = 0xFFF0F0F0;
const uint32_t COLOR_SELECTION = 0x60A096DC;
const uint32_t CAPS_WARNING_TEXT_ID = 42;
// A language for which UiCtlEditGetImeIndicator answers false straight away, without a log line.
const uint32_t IME_LANG_NO_INDICATOR = 5;
const unsigned PANEL_FLAGS = 4;
const uint32_t LABEL_FONT = GR_FONT_BOLD | GR_FONT_SHADOW;

HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_imeIndicatorImageList;

void BuildStatics()
{
    // The caret handle stands for all three: building twice without a release between would
    // overwrite live handles.
    ASSERT_MSG(!s_editCaretMaterial, "!s_editCaretMaterial");
    s_editCaretMaterial = GrBuildColorMaterialEx(COLOR_CARET, GR_MATERIAL_FLAGS_SCREEN, 0);
    s_editSelectionMaterial = GrBuildColorMaterialEx(COLOR_SELECTION, GR_MATERIAL_FLAGS_SCREEN, 0);
    // The image count given here is also the limit that UiCtlEditGetImeIndicator checks its index
    // against, so both must change together.
    s_imeIndicatorImageList = UiCtlImageListFromArt(
        GR_FORMAT_DXT3, GR_TEXOP_BLEND_ALPHA, 0, GrDims{17, 17}, GrDims{128, 128},
        ART_IME_INDICATOR, UI_CTL_EDIT_IME_INDICATOR_IMAGES);
}

void ReleaseStatics()
{
    // The handles go in by address; the assertion in BuildStatics relies on the caret handle being
    // null again before the next build.
    UiCtlRelease(&s_editCaretMaterial);
    UiCtlRelease(&s_editSelectionMaterial);
    UiCtlRelease(&s_imeIndicatorImageList);
}

bool IsReadOnly(uint32_t frameId)
{
    return FrameAsk<uint32_t>(frameId, CTL_EDIT_MSG_IS_READ_ONLY) != 0;
}

uint32_t TextColor(uint32_t frameId)
{
    return FrameIsEnabled(frameId) ? UI_COLOR_TEXT : UI_COLOR_DIM;
}

// The edit box's draw requests of the kinds the game draws; false for the
// others.
bool Draw(uint32_t frameId, const FrameDrawRec* draw)
{
    // True means the request is settled and EditBoxProc returns at once; false lets the base
    // procedure draw the element.
    switch (draw->element) {
        case CTL_EDIT_DRAW_BACKGROUND:
            // A read-only box keeps the unfocused border even while it has the focus, as nothing
            // can be typed into it.
            UiCtlDrawBorderArt(frameId, draw->rect,
                               FrameHasFocus(frameId) && !IsReadOnly(frameId) ? ART_FOCUSED
                                                                              : ART_UNFOCUSED,
                               GrDims{32, 16}, draw->layer, draw->modelOut, UI_CTL_ART_MODE, 0);
            return true;
        case CTL_EDIT_DRAW_CARET:
            FrameSetLayerMaterial(frameId, draw->rect, s_editCaretMaterial, FramePoint{1, 1},
                                  FramePoint{0, 0}, draw->layer, draw->modelOut);
            return true;
        case CTL_EDIT_DRAW_SELECTION:
            FrameSetLayerMaterial(frameId, draw->rect, s_editSelectionMaterial, FramePoint{1, 1},
                                  FramePoint{0, 0}, draw->layer, draw->modelOut);
            return true;
        case CTL_EDIT_DRAW_IME_INDICATOR: {
            unsigned image = 0;
            // The indicator shows in the focused box alone, as it tells the state of the input
            // method now in use. Otherwise the model is set to null, so the requester is not left
            // with an unset one, and the answer is still true to keep the base from drawing its
            // own.
            if (FrameHasFocus(frameId) &&
                UiCtlEditGetImeIndicator(ImeGetLanguage(), ImeGetConversionState(), &image))
                FrameSetLayerImage(frameId, draw->rect, s_imeIndicatorImageList, image, draw->layer,
                                   draw->modelOut);
            else if (draw->modelOut)
                *draw->modelOut = nullptr;
            return true;
        }
        default:
            return false;
    }
}

int32_t EditBoxProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            // Just the call with a zero param builds the shared handles; building on the others
            // too would trip the assertion in BuildStatics. Shutdown uses the same test, so builds
            // and releases pair up.
            if (!hdr->param)
                BuildStatics();
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (!hdr->param)
                ReleaseStatics();
            break;
        case FRAME_MSG_DRAW:
            if (Draw(frameId, static_cast<const FrameDrawRec*>(msg)))
                return 0;
            break;
        case FRAME_MSG_ENABLE:
            // The text colour depends on the enabled state, so the content must be drawn anew. The
            // base still gets the message afterwards.
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 6, 3, 6, 3);
            return 0;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // The request's own text, rectangle and flags are kept; the game adds just the colour,
            // normal or dim.
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags, -1,
                              rec->renderFlags, TextColor(frameId), nullptr, rec->models,
                              FRAME_TEXT_LAYER);
            return 0;
        }
        case CTL_EDIT_MSG_CAPS_WARNING: {
            ASSERT_MSG(out, "out");
            auto* answer = static_cast<CtlEditCapsWarningRec*>(out);
            // The tip procedure takes coded text as its create parameter, so the text id is
            // encoded rather than looked up here. Like the child procedures below, the filled
            // answer still goes on to the base procedure.
            answer->createParam = TextEncodeId(CAPS_WARNING_TEXT_ID);
            answer->proc = UiCtlTipProc;
            break;
        }
        case CTL_EDIT_MSG_CHILD_PROCS: {
            ASSERT_MSG(out, "out");
            // These become the edit box's candidate window, reading window and scroll bar, which
            // is how the input-method procedures further down come into use.
            auto* procs = static_cast<CtlEditChildProcsRec*>(out);
            procs->candidateProc = UiCtlImeCandProc;
            procs->readingProc = UiCtlImeReadingProc;
            procs->scrollProc = UiCtlScrollProc;
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Auto-complete

int32_t EditAutoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlEditAutoCompleteProc);
        case FRAME_MSG_CREATE:
            // Lays the game's edit box look over the auto-complete control, so its draw requests
            // and margins are handled by EditBoxProc before the engine's procedures see them.
            if (hdr->param)
                FrameSubclass(hdr->frameId, UiCtlEditBoxProc, 0);
            break;
        case CTL_EDIT_AUTOCOMPLETE_MSG_LIST_QUERY: {
            // Names the procedures for the entries and for the list that holds them; AutoEntry and
            // AutoListProc then do the drawing.
            ASSERT_MSG(out, "out");
            *static_cast<CtlEditAutoCompleteListRec*>(out) =
                CtlEditAutoCompleteListRec{UiCtlAutoEntryProc, UiCtlAutoListProc, 1, -1, 0, 0, 100};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Whether the list hangs above its edit box: its centre above the centre of
// its parent (the edit box).
bool ListAbove(uint32_t frameId)
{
    const uint32_t parent = FrameGetParent(frameId);
    // Screen y grows upwards here: a list centred at 360 over a box centred at 300 is above. Equal
    // centres count as below.
    return FrameGetScreenCentre(frameId).y > FrameGetScreenCentre(parent).y;
}

// Stands a model on its head within the rect.
void Mirror(HGrModel model, const FrameRect& rect)
{
    static const float ROW0[4] = {1, 0, 0, 0};
    static const float ROW2[4] = {0, 0, 1, 0};
    // Maps y to bottom + top - y. With bottom 10 and top 50, 10 becomes 50, 50 becomes 10 and the
    // middle, 30, stays, so the model is flipped without leaving its rectangle.
    const float row1[4] = {0, -1, 0, rect.bottom + rect.top};
    // The world transform is shared state used as scratch: it starts from identity, is given to
    // the model and is reset to identity. Its former value is not restored, so callers must not
    // count on it.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, ROW0, row1, ROW2);
    GrModelSetTransform(model, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

int32_t AutoListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlViewProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            // The art goes into a local model first, because it may need mirroring before the
            // requester gets it.
            HGrModel model = nullptr;
            UiCtlDrawBorderArt(frameId, draw->rect, ART_AUTO_LIST, GrDims{32, 32}, draw->layer,
                               &model, UI_CTL_ART_MODE, 0);
            // The art is made for a list hanging below its box; above it, the picture is turned
            // over so that the same edge still faces the box.
            if (model && ListAbove(frameId))
                Mirror(model, draw->rect);
            // The model passes to the requester if it gave a place for it; otherwise it has no
            // owner and is closed here, or it would leak.
            if (draw->modelOut)
                *draw->modelOut = model;
            else if (model)
                HandleClose(model);
            return 0;
        }
        case FRAME_MSG_GET_MARGINS:
            // The upper and lower margins, 2 and 4, change places with the mirrored art, so the
            // content keeps clear of the same edge of the picture. This must use the same test as
            // the drawing.
            if (ListAbove(frameId))
                UiCtlSetBorder(out, 4, 2, 4, 4);
            else
                UiCtlSetBorder(out, 4, 4, 4, 2);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t EntryColor(uint32_t frameId)
{
    // Disabled is tested first, so a selected entry that is disabled stays dim.
    if (!FrameIsEnabled(frameId))
        return UI_COLOR_DIM;
    return CtlTextSelectableIsSelected(frameId) ? UI_COLOR_LABEL : UI_COLOR_TEXT;
}

// The candidate entry; extraHighlightLayout goes to the highlighted part's
// text request.
int32_t AutoEntry(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t extraHighlightLayout)
{
    // Shared by the auto-complete entries, which pass 0 as the extra layout, and the input-method
    // candidates, which pass centring.
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextSelectableProc);
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 1, 0, 1, 2);
            return 0;
        case CTLSELTEXT_MSG_DRAW_TEXT:
        case CTLSELTEXT_MSG_DRAW_NUMBER: {
            // The number request is the highlighted part: it gets the extra layout and its own
            // render flags, while the plain text request ignores extraHighlightLayout.
            const bool highlighted = hdr->msgId == CTLSELTEXT_MSG_DRAW_NUMBER;
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            UiCtlDrawTextRec(frameId, *rec,
                             FRAME_TEXT_VCENTER | (highlighted ? extraHighlightLayout : 0), -1,
                             highlighted ? 0x11 : 0x10, EntryColor(frameId));
            return 0;
        }
        case CTLSELTEXT_MSG_DRAW_BACK: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // 0x20 is 1 << 5, the bit of layer 5, the layer passed to the highlight below; the two
            // numbers must agree.
            if (rec->invalidLayers & 0x20)
                UiArtDrawHighlight(
                    frameId, rec->clientRect, 5, CtlTextSelectableIsSelected(frameId),
                    CtlTextSelectableIsSelectable(frameId) && FrameHasMouseFocus(frameId), nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Input-method windows

int32_t ImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlImeCandProc);
        case FRAME_MSG_CREATE:
            // The panel procedure goes over this one and supplies the window's frame and
            // background.
            if (hdr->param)
                FrameSubclass(hdr->frameId, UiCtlPanelProc, PANEL_FLAGS);
            break;
        // Stopped here so that CtlImeCandProc does not get it; the look comes from the panel.
        case FRAME_MSG_CONTENT_BUILT:
            return 0;
        case CTL_IMECAND_MSG_LAYOUT: {
            // The values are matched to the record by position, and the procedures share one type,
            // so a swapped pair would compile and put the wrong control in place. The order is
            // next button, previous button, entry, scroll bar, label.
            ASSERT_MSG(out, "out");
            *static_cast<CtlImeCandLayoutRec*>(out) = CtlImeCandLayoutRec{UiCtlImeNextProc,
                                                                          UiCtlImePrevProc,
                                                                          UiCtlImeEntryProc,
                                                                          UiCtlScrollProc,
                                                                          UiCtlImeLabelProc,
                                                                          2,
                                                                          3,
                                                                          6,
                                                                          16,
                                                                          60,
                                                                          24};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ImePageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlBtnProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Pushed wins over hover. A button in neither state draws no background, and 0 is
            // still returned so that UiCtlBtnProc does not draw its own.
            if (draw->element == 0) {
                if (CtlBtnIsPushed(frameId))
                    UiCtlDrawBorderArt(frameId, draw->rect, ART_PAGE_PUSHED, GrDims{32, 32}, 0,
                                       draw->modelOut);
                else if (FrameHasMouseFocus(frameId))
                    UiCtlDrawBorderArt(frameId, draw->rect, ART_PAGE_HOVER, GrDims{32, 32}, 0,
                                       draw->modelOut);
                return 0;
            }
            // The check mark is drawn just for a checked button; an unchecked one shows nothing in
            // its box. Elements other than these two go to the base.
            if (draw->element == CTLBTN_DRAW_BOX) {
                if (CtlBtnGetChecked(frameId))
                    UiCtlDrawArt(frameId, draw->rect, UI_ART_CHECK_MARKS, GrDims{64, 64},
                                 GrPos{32, 0}, GrDims{32, 32}, 4, draw->modelOut);
                return 0;
            }
            break;
        }
        case FRAME_MSG_GET_MARGINS:
            // Pushing moves the content without resizing it: opposite margins add up to 20 in both
            // states, 12 + 8 when pushed and 10 + 10 when not, so the caption shifts by 2.
            if (CtlBtnIsPushed(frameId))
                UiCtlSetBorder(out, 12, 8, 8, 12);
            else
                UiCtlSetBorder(out, 10, 10, 10, 10);
            return 0;
        case CTLBTN_MSG_GET_BOX:
            // 32 by 32 is also the size of the piece of art drawn for the check mark above.
            ASSERT_MSG(out, "out");
            *static_cast<CtlBtnBoxMetrics*>(out) = CtlBtnBoxMetrics{32, 32, 8};
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ImeTurnProc(const FrameMsgHdr* hdr, void* msg, void* out, const char16_t* caption)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlImePageBtnProc);
        case FRAME_MSG_CREATED:
            // Set once the button has been created rather than during creation, when the base may
            // not be ready to take a text.
            CtlBtnSetText(hdr->frameId, caption);
            break;
        case FRAME_MSG_GET_MARGINS:
            // Replaces the wider margins of ImePageBtnProc with the same trick: 6 + 2 when pushed
            // and 4 + 4 when not, both 8. The drawing is still inherited from it.
            if (CtlBtnIsPushed(hdr->frameId))
                UiCtlSetBorder(out, 6, 2, 2, 6);
            else
                UiCtlSetBorder(out, 4, 4, 4, 4);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ImeLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_CREATED:
            // The flags travel as the value of the message pointer, not as an address.
            FrameSendMessage(hdr->frameId, CTLTEXT_MSG_SET_FLAGS,
                             reinterpret_cast<void*>(uintptr_t(LABEL_FONT)), nullptr);
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlImeReadingProc);
        case FRAME_MSG_CREATE:
            // As with the candidate window, the panel procedure supplies the look.
            if (hdr->param)
                FrameSubclass(hdr->frameId, UiCtlPanelProc, PANEL_FLAGS);
            break;
        case FRAME_MSG_DRAW:
            // Element 0 is swallowed so that CtlImeReadingProc does not draw it over the panel;
            // the other elements still reach it.
            if (static_cast<const FrameDrawRec*>(msg)->element == 0)
                return 0;
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace IUiCtlEdit

bool UiCtlEditGetImeIndicator(int32_t language, uint32_t conversionState, unsigned* image)
{
    ASSERT(image);
    // These languages have no indicator, which is an ordinary answer and so is not logged, unlike
    // the failures below. In every false case *image is left as it was, so callers must check the
    // result before using it.
    if (language == IME_LANG_NONE || language == int32_t(IUiCtlEdit::IME_LANG_NO_INDICATOR))
        return false;
    // The upper 16 bits hold the number of the input method's kind and the lower 16 its state. For
    // example, 0x00030001 gives number 3.
    const uint32_t number = conversionState >> 16;
    unsigned index = 0;
    if (!number) {
        // Without a kind number, a state of 0 picks image 0 and any other state picks the image
        // whose index is the language value.
        index = (conversionState & 0xFFFF) ? unsigned(language) : 0;
    } else if (language == IME_LANG_CHT) {
        // The numbered kinds follow in two runs: here kind 1 is image 5 and kind 3 is image 7.
        index = number + 4;
    } else if (language == IME_LANG_CHS) {
        // The second run starts at image 16 for kind 1.
        index = number + 15;
    } else {
        // Only the Chinese input methods number their kinds.
        LogMsgAt(1, __FILE__, __LINE__,
                 "Edit box: input method %d reports kind %u; no indicator shown", language, number);
        return false;
    }
    // Guards the image list against kinds the art does not cover. As the index is unsigned, a
    // negative language value becomes a huge one and is caught here too.
    if (index >= UI_CTL_EDIT_IME_INDICATOR_IMAGES) {
        LogMsgAt(1, __FILE__, __LINE__,
                 "Edit box: input method %d kind %u has no indicator image; none shown", language,
                 number);
        return false;
    }
    *image = index;
    return true;
}

int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::EditBoxProc(hdr, msg, out);
}

int32_t UiCtlEditAutoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::EditAutoProc(hdr, msg, out);
}

int32_t UiCtlAutoListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::AutoListProc(hdr, msg, out);
}

int32_t UiCtlAutoEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // No extra layout: the highlighted part is just centred vertically.
    return IUiCtlEdit::AutoEntry(hdr, msg, out, 0);
}

int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImeCandProc(hdr, msg, out);
}

int32_t UiCtlImeNextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImeTurnProc(hdr, msg, out, u">");
}

int32_t UiCtlImePrevProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImeTurnProc(hdr, msg, out, u"<");
}

int32_t UiCtlImePageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImePageBtnProc(hdr, msg, out);
}

int32_t UiCtlImeEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The same entry as in the auto-complete list, with the highlighted part also centred.
    return IUiCtlEdit::AutoEntry(hdr, msg, out, FRAME_TEXT_CENTER);
}

int32_t UiCtlImeLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImeLabelProc(hdr, msg, out);
}

int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlEdit::ImeReadingProc(hdr, msg, out);
}
