// The body scale page and the equipment colour pickers.
#include "game/ui/game/charcreate/crbody.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crframe.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"
#include "game/mission/missiontravel.h"

#include <cmath>

namespace {

const uint32_t CRBODY_TEXT_LABEL = 418;
const uint32_t CRBODY_SOUND_SCALE = 175332;
const uint32_t CRBODY_ART_STRIP = 164461;
const uint32_t CRBODY_ART_MARKER = 164463;
const uint32_t CRBODY_ART_THUMB = 164459;
const float CRBODY_FADE = 1;
const float CRBODY_SLOT_FADE = 0.25f;
// The opacity of an unlit slot, shared by SetOpacities and OnFocus so that a fade starts and ends
// at the level the slots are first given.
const float CRBODY_DIM = 0.1f;
// A fraction of the last stored upper end, not a distance on the screen: CrBodyFollow divides by
// that end before it compares.
const float CRBODY_THRESHOLD = 0.1f;
const float CRBODY_SHOWN_OPACITY = 0.2f;
const uint32_t CRBODY_TEXT_SHOW_HEAD = 409;
// The labels of the body scale and the colour slots.
const int32_t CRBODY_LABEL_TEXT_STYLE = 8;
const uint32_t CRBODY_LABEL_FONT_FLAGS = GR_FONT_SHADOW;

// The colour and item image controls, by the names the creation screen
// registers them under.
const char16_t* const CRBODY_COLOR_PICK = u"UiCtlColorPick";
const char16_t* const CRBODY_ITEM_IMAGE = u"UiCtlItemImage";

// A row's index is the creation slot, the child code of the slot's frame and, with
// CR_COLOR_LABEL_FIRST added, the code of its label: Legs is row 2, frame 2 and label 7.
// Reordering the rows would put names and texts on the wrong slots.
struct CrbodySlot
{
    const char16_t* name;
    const char16_t* label;
    uint32_t text;
};
const CrbodySlot s_crbodySlots[CR_DYE_SLOTS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};

// The property is a 4-bit two's complement number. Moving it to the top of the word and shifting
// back as a signed number copies bit 3 downwards: 13 becomes 0xD0000000 and then -3, while 7 stays
// 7. The results span exactly CR_BODY_SCALE_MIN to CR_BODY_SCALE_MAX.
int32_t CrbodyScaleValue(const CrContext* context)
{
    const uint32_t raw = context->GetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE) & 15;
    return int32_t(raw << 28) >> 28;
}

bool CrbodyHelmless(uint32_t profession)
{
    return profession == 6 || profession == 9;
}

// A label of the body pages: its text style in the label colour, with a shadow.
void CrbodyStyleLabel(uint32_t label)
{
    FrameSetTextStyle(label, CRBODY_LABEL_TEXT_STYLE);
    CtlTextSetColor(label, UI_COLOR_LABEL);
    CtlTextSetFlags(label, CRBODY_LABEL_FONT_FLAGS);
}

//============================================================================
// Body scale
//============================================================================

void CrbodyDrawMarker(uint32_t frameId, const FrameContentBuiltRec& built)
{
    UiCtlDrawBorderArt(frameId, built.clientRect, CRBODY_ART_MARKER, GrDims{32, 32}, 0, nullptr,
                       GR_TEXOP_BLEND_ALPHA);
}

int32_t CrbodyMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_MARGINS) {
        UiCtlSetBorder(out, 1, 3, 1, 3);
        return 0;
    }
    return CrDrawnProc(hdr, msg, out, CrbodyDrawMarker);
}

// "ScaleSlider": the engine slider with a wide textured thumb, whose model
// the page gets too (message CR_BODY_MSG_THUMB) to make its texture shimmer.
int32_t CrbodySliderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlSliderProc);
        // Answered from the current screen width, because the thumb is as wide as the half screen
        // that Relayout gives the slider.
        case CTLSLIDER_MSG_GET_METRICS:
            *static_cast<CtlSliderMetrics*>(out) = CrBodySliderMetrics(FrameGetScreenSize().x);
            return 0;
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Element 2 alone gets the texture, and only when the caller takes a model back;
            // everything else leaves the switch and is drawn by the engine slider.
            if (draw->element != 2 || !draw->modelOut)
                break;
            // The thumb's line across the figure's height, blended over the scene.
            HGrMaterial thumb = UiMaterialBlendedFromArt(CRBODY_ART_THUMB, 0);
            // Without the material the engine slider draws its own thumb, so the control stays
            // usable.
            if (!thumb)
                break;
            FrameSetLayerMaterial(hdr->frameId, draw->rect, thumb, FramePoint{1, 1},
                                  FramePoint{0, 0}, draw->layer, draw->modelOut);
            // The material handle belongs to this call and is closed once the layer is set,
            // whether or not a model came back.
            HandleClose(thumb);
            // The page gets a handle of its own: ownership of the duplicate travels with the
            // message, and *modelOut stays with whoever asked for the draw. CrBodyScaleProc must
            // therefore keep or close each one it receives.
            if (*draw->modelOut)
                FrameSendMessage(FrameGetParent(hdr->frameId), CR_BODY_MSG_THUMB,
                                 HandleDuplicate(*draw->modelOut), nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The slider and its marker follow the model: OnFrameRender asks the model frame for its span on
// the screen, CrBodyFollow judges it against the last stored one, and Relayout places the
// children. The value goes the other way, from the slider through OnChildNotify into the context,
// whose events bring it back through SetSlider.
class CCrBodyScale : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        const uint32_t label =
            FrameCreate(m_frameId, 0, CR_BODY_CHILD_LABEL, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(CRBODY_TEXT_LABEL)), u"Label");
        CrbodyStyleLabel(label);
        FrameSetMouseFlags(label, 0, UI_CTL_MOUSE_ALL);
        // Static, so that the range outlives this call and the pointer given to the slider cannot
        // dangle.
        static const CtlSliderRange s_range{CR_BODY_SCALE_MIN, CR_BODY_SCALE_MAX};
        FrameCreate(m_frameId, CTL_SLIDER_STYLE_VERTICAL, CR_BODY_CHILD_SLIDER, CrbodySliderProc,
                    const_cast<CtlSliderRange*>(&s_range), u"ScaleSlider");
        const uint32_t marker = FrameCreate(m_frameId, 0, CR_BODY_CHILD_MARKER, CrbodyMarkerProc,
                                            nullptr, u"SliderMarker");
        // Relayout puts the marker inside the slider's rectangle, so it must not take the mouse
        // from the slider.
        FrameSetMouseFlags(marker, 0, UI_CTL_MOUSE_ALL);
        SetSlider();
        FrameSetForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        // OnFrameRender depends on this registration; both following the model and the shimmer run
        // from it.
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        // The scale is part of the appearance word, and the context keeps one word per race, sex
        // and profession. A change of sex or profession therefore selects another word, which may
        // hold another scale.
        for (uint32_t id : {CR_EVENT_APPEARANCE, CR_EVENT_SEX, CR_EVENT_PROFESSION})
            FrameRegisterMessage(m_frameId, id);
    }
    // Shows the context's value. Should the slider report this change back, OnChildNotify finds
    // the two values equal and does nothing.
    void SetSlider()
    {
        CtlSliderSetValue(FrameGetChild(m_frameId, CR_BODY_CHILD_SLIDER),
                          CrbodyScaleValue(m_context));
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != CR_BODY_CHILD_SLIDER ||
            (rec.notifyId != CTLSLIDER_NOTIFY_CHANGED && rec.notifyId != CTLSLIDER_NOTIFY_ENDED))
            return;
        const int32_t value = CtlSliderGetValue(rec.childId);
        // A drag can report the same whole value many times and then once more when it ends. Only
        // a real change may reach the context and play the sound.
        if (value == CrbodyScaleValue(m_context))
            return;
        // A negative value is passed as its unsigned pattern: -3 goes in as 0xFFFFFFFD, and
        // CrbodyScaleValue gets -3 back from the low four bits.
        m_context->SetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE, uint32_t(value));
        UiPlaySoundFile(CRBODY_SOUND_SCALE);
    }
    void OnShow(void* msg) override
    {
        // The message carries the shown flag by value, so it is tested and never dereferenced.
        if (uintptr_t(msg)) {
            FrameFadeOpacity(m_frameId, 0, 1, CRBODY_FADE, 0);
            SetSlider();
        }
    }
    // The page's place (the right half of the screen) comes from its form.
    void OnSize(void* /*msg*/) override { m_low = m_high = 1; }
    void OnFrameRender(void* msg) override
    {
        const float seconds = msg ? *static_cast<const float*>(msg) : 0;
        // Zeros stand for "no span": if the model frame leaves them untouched, CrSpanOnScreen
        // reports the model as off the screen.
        float span[2] = {0, 0};
        FrameSendMessage(m_context->GetModelFrame(), UI_PREGAME_MSG_GET_SCREEN_SPAN, nullptr, span);
        const float opacity = FrameGetOpacity(FrameGetChild(m_frameId, CR_BODY_CHILD_SLIDER));
        switch (CrBodyFollow(span[0], span[1], m_high, opacity)) {
            case CR_SPAN_OFFSCREEN:
                // This case comes again on each frame while the model is out of view. Relayout
                // starts the fade-out on the first of them only, because m_hidden is set from then
                // on.
                SetSlider();
                Relayout();
                break;
            case CR_SPAN_RELAYOUT:
                // The span is stored only when a relayout happens, so slow drift adds up against
                // the last placed position and finally passes the threshold, instead of being lost
                // frame by frame.
                m_low = span[0];
                m_high = span[1];
                Relayout();
                break;
            case CR_SPAN_KEEP:
                break;
        }
        m_time += seconds;
        m_shimmer = CrBodyThumbShimmer(m_time);
        if (m_thumb) {
            // The texture transform is shared state of the graphics layer: it is loaded with the
            // shift, copied to the thumb's model, and put back to identity so that the shift does
            // not leak into what is set up next.
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{m_shimmer, 0, 0});
            GrModelSetTextureTransform(m_thumb, 0);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        }
    }
    // The thumb handle is the page's own, so it has to be released with the page.
    void OnDestroy() override { KeepThumb(nullptr); }
    // The slider's thumb model (a handle of the page's own); the one before
    // is closed.
    void KeepThumb(HGrModel thumb)
    {
        HandleCloseSafe(m_thumb);
        m_thumb = thumb;
    }
    void Relayout()
    {
        float span[2] = {0, 0};
        FrameSendMessage(m_context->GetModelFrame(), UI_PREGAME_MSG_GET_SCREEN_SPAN, nullptr, span);
        const uint32_t slider = FrameGetChild(m_frameId, CR_BODY_CHILD_SLIDER);
        // With the model out of view the children keep their last rectangles; only the slider is
        // faded out. Returning here also keeps a meaningless span out of the placement below.
        if (!CrSpanOnScreen(span[0], span[1])) {
            if (!m_hidden)
                FrameFadeOpacity(slider, 1, 0, CRBODY_FADE, 0);
            m_hidden = true;
            return;
        }
        if (m_hidden || FrameGetOpacity(slider) != 1)
            FrameFadeOpacity(slider, 0, 1, CRBODY_FADE, 0);
        m_hidden = false;
        // The span is normalised to the screen (-1 bottom, 1 top), while child rectangles are in
        // the page's own units, so both ends are converted first.
        const float yl = FrameNormalizedToFrame(m_frameId, FramePoint{0, span[0]}).y;
        const float yh = FrameNormalizedToFrame(m_frameId, FramePoint{0, span[1]}).y;
        const float w = FrameGetScreenSize().x / 2;
        // The slider starts 48 below the feet and is 32 higher than the figure. With yl 200 and yh
        // 600 it runs from 152 to 584; a thumb 32 high then has 400 of travel, the height of the
        // marker, which runs from 168 to 568. The 32 here and the thumb height in
        // CrBodySliderMetrics must change together.
        FrameSetRect(slider, FramePoint{0, yl - 48}, FramePoint{w, yh - yl + 32});
        FrameSetRect(FrameGetChild(m_frameId, CR_BODY_CHILD_MARKER), FramePoint{w - 32, yl - 32},
                     FramePoint{32, yh - yl});
        const uint32_t label = FrameGetChild(m_frameId, CR_BODY_CHILD_LABEL);
        // The label is placed from the lower end of the span and takes its own measured size, so a
        // longer translation makes it grow rather than be cut.
        FrameSetRect(label, FramePoint{w - 144, yl + 82}, FrameMeasureUnbounded(label));
        ++m_relayouts;
    }

    CrContext* m_context = nullptr;
    float m_low = 1, m_high = 1;
    float m_time = 0, m_shimmer = 0;
    HGrModel m_thumb = nullptr;
    bool m_hidden = false;
    unsigned m_relayouts = 0;
};

//============================================================================
// Item colours
//============================================================================

// The colour picker's create record.
struct CrbodyColorPickCreate
{
    // The control is created by name and gets this record through an untyped pointer, so the order
    // and the types of the fields must match what it reads.
    const uint32_t* colors;
    uint32_t kind;
    uint32_t firstBlank;
    uint32_t colorCount;
    uint32_t rowCount;
    int32_t selected;
};
struct CrbodyItemImageItem
{
    uint32_t flags;
    uint32_t item;
    uint32_t value;
};
const uint32_t CRBODY_PICK_MSG_SELECT = 71;
const uint32_t CRBODY_PICK_NOTIFY_SELECTED = 6;
const uint32_t CRBODY_IMAGE_MSG_SET_ITEM = 75;

// One table serves all the pickers. Each CCrColorSlot::OnCreate fills it again with the same
// values, and static storage keeps the pointer in the create record valid afterwards.
uint32_t s_crbodyColors[CR_STARTER_COLORS];

class CCrColorSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;

    uint32_t m_slot = 0;
    uint32_t m_item = 0;
};

// Brings the icon, the swatches and the form in line with one item. Item 0 empties the slot: the
// icon is told 0 and the swatches are shown.
void CrbodySlotShowItem(uint32_t frameId, CCrColorSlot* slot, uint32_t item)
{
    slot->m_item = item;
    CrbodyItemImageItem rec{0, item, 0};
    FrameSendMessage(FrameGetChild(frameId, CR_SLOT_CHILD_ICON), CRBODY_IMAGE_MSG_SET_ITEM, &rec,
                     nullptr);
    // Only the head slot can lose its swatches, and the test for an item comes before
    // ItemCliGetKind so that the kind of item 0 is never asked for.
    const bool hideColors = slot->m_slot == 0 && item && CrbodyHelmless(ItemCliGetKind(item));
    FrameShow(FrameGetChild(frameId, CR_SLOT_CHILD_COLORS), hideColors ? 0 : 1);
    FrameSetForm(frameId, hideColors          ? u"CharCreate-ItemColorNoHelmColor"
                          : slot->m_slot == 0 ? u"CharCreate-ItemColorPickHead"
                                              : u"CharCreate-ItemColorPick");
    FrameInvalidate(frameId);
}

// The page keeps no colours or items itself. It reads both from the context and the equipment and
// sends them down to the slot frames, while the slots' choices come up through OnChildNotify and
// go to the context. The context's events then start the next update.
class CCrItemColor : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        for (uint32_t slot = 0; slot < CR_DYE_SLOTS; ++slot) {
            // The slot number travels in the create parameter itself, not behind a pointer;
            // CCrColorSlot::OnCreate reads it back the same way.
            const uint32_t frame =
                FrameCreate(m_frameId, 0, slot, CrColorSlotProc,
                            reinterpret_cast<void*>(uintptr_t(slot)), s_crbodySlots[slot].name);
            const uint32_t label =
                FrameCreate(m_frameId, 0, CR_COLOR_LABEL_FIRST + slot, CtlTextProc,
                            const_cast<char16_t*>(TextEncodeId(s_crbodySlots[slot].text)),
                            s_crbodySlots[slot].label);
            CrbodyStyleLabel(label);
            // Sent after the slot's frame is created, because the message is passed on to the
            // picker that CCrColorSlot::OnCreate makes.
            FrameSendMessage(frame, CR_SLOT_MSG_COLOR,
                             reinterpret_cast<void*>(uintptr_t(m_context->GetSlotColor(slot))),
                             nullptr);
            FrameSendMessage(frame, CR_SLOT_MSG_ITEM,
                             reinterpret_cast<void*>(uintptr_t(CrSlotGetEquippedItem(slot))),
                             nullptr);
        }
        SetOpacities();
        for (uint32_t id : {CR_EVENT_SEX, CR_EVENT_SLOT, CR_EVENT_PROFESSION})
            FrameRegisterMessage(m_frameId, id);
        FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        SetPageForm();
    }
    void SetOpacities()
    {
        const uint32_t lit = CrColorSlotHighlighted(m_context->GetProfession());
        for (uint32_t slot = 0; slot < CR_DYE_SLOTS; ++slot) {
            const float opacity = slot == lit ? 1 : CRBODY_DIM;
            FrameSetOpacity(FrameGetChild(m_frameId, slot), opacity);
        }
    }
    void SetPageForm()
    {
        FrameSetForm(m_frameId, CrbodyHelmless(m_context->GetProfession())
                                    ? u"CharCreate-ItemColorGroupNoHelmColor"
                                    : u"CharCreate-ItemColorGroup");
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // The labels have codes 5 to 9 and have nothing to report, so only the slots' own frames,
        // 0 to 4, go further.
        if (rec.childCode >= CR_DYE_SLOTS)
            return;
        // Slots can also report while another state is up, for instance after a selection made by
        // code; that must stay silent.
        if (m_context->GetState() == CREATE_STATE_BODY)
            UiPlaySoundFile(UI_SOUND_CHOICE);
        if (rec.notifyId == CR_SLOT_NOTIFY_SHOW_HEAD) {
            rec.param ? m_context->SetFlags(CR_FLAG_SHOW_HEAD)
                      : m_context->ClearFlags(CR_FLAG_SHOW_HEAD);
        } else if (rec.notifyId == CR_SLOT_NOTIFY_COLOR && rec.param < CR_DYE_SLOTS &&
                   rec.data < CR_STARTER_COLORS) {
            // The picker reports a swatch index and the context stores a colour id, so the index
            // is translated here. Both numbers are checked above because SetSlotColor asserts its
            // slot and CrStarterColor answers 0 past the end of the list.
            m_context->SetSlotColor(uint32_t(rec.param), CrStarterColor(unsigned(rec.data)));
        }
    }
    void OnFocus(uint32_t focus)
    {
        const uint32_t lit = CrChildHolding(m_frameId, CR_DYE_SLOTS, focus);
        // CR_DYE_SLOTS means that no slot holds the focus. The last highlight then stays, so
        // moving the mouse off the page does not dim everything.
        if (lit == CR_DYE_SLOTS)
            return;
        for (uint32_t slot = 0; slot < CR_DYE_SLOTS; ++slot) {
            const uint32_t frame = FrameGetChild(m_frameId, slot);
            if (slot == lit)
                FrameFadeOpacity(frame, CRBODY_DIM, 1, CRBODY_SLOT_FADE, 0);
            else
                FrameFadeOpacity(frame, 1, CRBODY_DIM, CRBODY_SLOT_FADE, 0);
        }
    }
    void OnEvent(uint32_t id, uintptr_t value)
    {
        switch (id) {
            case CR_EVENT_SEX:
                // Another sex changes neither item nor colour, so redrawing the icons is enough.
                for (uint32_t slot = 0; slot < CR_DYE_SLOTS; ++slot)
                    FrameSendMessage(FrameGetChild(m_frameId, slot), CR_SLOT_MSG_REDRAW, nullptr,
                                     nullptr);
                break;
            case CR_EVENT_SLOT:
                // The context reports all equipment slots, but only the first CR_DYE_SLOTS have a
                // frame here; a higher number would reach a label.
                if (value < CR_DYE_SLOTS)
                    UpdateSlot(uint32_t(value));
                break;
            case CR_EVENT_PROFESSION:
                for (uint32_t slot = 0; slot < CR_DYE_SLOTS; ++slot) {
                    // Slots with nothing equipped are left alone here; the CR_EVENT_SLOT of an
                    // item added or removed brings them up to date.
                    if (CrSlotGetEquippedItem(slot))
                        UpdateSlot(slot);
                }
                SetOpacities();
                SetPageForm();
                break;
            default:
                break;
        }
    }
    // The item goes first because it decides the form and whether the swatches show; then the
    // colour is selected and the icon redrawn. If the picker reports that selection back,
    // SetSlotColor sees the colour it already has and sends nothing.
    void UpdateSlot(uint32_t slot)
    {
        const uint32_t frame = FrameGetChild(m_frameId, slot);
        FrameSendMessage(frame, CR_SLOT_MSG_ITEM,
                         reinterpret_cast<void*>(uintptr_t(CrSlotGetEquippedItem(slot))), nullptr);
        FrameSendMessage(frame, CR_SLOT_MSG_COLOR,
                         reinterpret_cast<void*>(uintptr_t(m_context->GetSlotColor(slot))),
                         nullptr);
        FrameSendMessage(frame, CR_SLOT_MSG_REDRAW, nullptr, nullptr);
    }

    CrContext* m_context = nullptr;
};

} // namespace

//============================================================================
// Public
//============================================================================

bool CrSpanOnScreen(float low, float high)
{
    // A span of exactly 0 to 0 counts as no answer. Otherwise both ends must lie within -1 to 1:
    // -0.6 to 0.7 is on the screen, -1.2 to 0.7 is not.
    return !(low == 0 && high == 0) && high <= 1 && low >= -1;
}

CrSpanAction CrBodyFollow(float low, float high, float lastHigh, float sliderOpacity)
{
    if (!CrSpanOnScreen(low, high))
        return CR_SPAN_OFFSCREEN;
    // The change is relative to the last upper end. From 0.5 to 0.56 it is 0.12 and asks for a
    // relayout; from 0.5 to 0.54 it is 0.08 and, with the slider visible, nothing moves. A last
    // end of 0 cannot be divided by and counts as a full change. The lower end matters only for
    // the test above.
    const float change = lastHigh != 0 ? (high - lastHigh) / lastHigh : 1;
    if (change > CRBODY_THRESHOLD || change < -CRBODY_THRESHOLD ||
        sliderOpacity < CRBODY_SHOWN_OPACITY)
        return CR_SPAN_RELAYOUT;
    return CR_SPAN_KEEP;
}

CtlSliderMetrics CrBodySliderMetrics(float screenWidth)
{
    return CtlSliderMetrics{16, 32, screenWidth / 2};
}

float CrBodyThumbShimmer(float seconds)
{
    // A sine with a period of about 1.1 seconds (2 pi / 5.737337) that moves the texture by at
    // most 0.011 of its width to either side.
    return std::sin(seconds * 5.737337f) * 0.011021f;
}

uint32_t CrColorSlotHighlighted(uint32_t profession)
{
    return profession == 6 ? 1 : 0;
}

int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The base handles the rebuild first and its result is what the caller gets; the strip
            // is then laid on layer 0, and only if that layer was marked invalid.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (built->invalidLayers & 1) {
                // A tall strip: drawn through a material (art must be wide).
                HGrMaterial strip = UiMaterialBlendedFromArt(CRBODY_ART_STRIP, 0);
                const float w = built->clientWidth, h = built->clientHeight;
                if (strip) {
                    // The strip fills the last 16 units at the page's right edge over its whole
                    // height, and takes 355 of the texture's 512 rows.
                    FrameSetLayerMaterial(hdr->frameId, FrameRect{w - 16, 0, w, h}, strip,
                                          FramePoint{1, 355.0f / 512}, FramePoint{0, 0}, 0,
                                          nullptr);
                    HandleClose(strip);
                }
            }
            return result;
        }
        case FRAME_MSG_DRAW:
            return 0;
        case CR_EVENT_APPEARANCE:
        case CR_EVENT_SEX:
        case CR_EVENT_PROFESSION:
            // The event can arrive while the frame has no instance, before it is created or after
            // it is destroyed; the instance pointer is tested before use.
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CCrBodyScale>(hdr)->SetSlider();
            return 0;
        case CR_BODY_MSG_THUMB:
            // The message hands over a handle. With an instance the page keeps it until the next
            // thumb or its own end; without one it must be closed here, or it would leak.
            if (hdr->param && *hdr->param)
                UiCtlInstanceOf<CCrBodyScale>(hdr)->KeepThumb(static_cast<HGrModel>(msg));
            else if (msg)
                HandleClose(static_cast<HGrModel>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CCrBodyScale, FrameDefProc>(hdr, msg, out);
    }
}

bool CCrItemColor::OnPageMessage(uint32_t msgId, void* msg)
{
    switch (msgId) {
        case CR_EVENT_SEX:
        case CR_EVENT_SLOT:
        case CR_EVENT_PROFESSION:
            // For these events the value is the pointer itself (a slot number for CR_EVENT_SLOT),
            // while the focus message below points to a frame id.
            OnEvent(msgId, uintptr_t(msg));
            return true;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
            OnFocus(msg ? *static_cast<const uint32_t*>(msg) : 0);
            return true;
        default:
            return false;
    }
}

int32_t CrItemColorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrItemColor>(hdr, msg, out);
}

void CCrColorSlot::OnCreate(void* msg)
{
    // The message points to the create parameter, which holds the slot number by value; slot 0 is
    // thus a null parameter and still valid.
    m_slot = msg ? uint32_t(*static_cast<const uintptr_t*>(msg)) : 0;
    ASSERT_MSG(m_slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
    const uint32_t icon =
        UiScreenCreate(m_frameId, 0, CR_SLOT_CHILD_ICON, CRBODY_ITEM_IMAGE, nullptr);
    FrameSetMouseFlags(icon, 0, UI_CTL_MOUSE_ALL);
    for (unsigned i = 0; i < CR_STARTER_COLORS; ++i)
        s_crbodyColors[i] = CrStarterColor(i);
    // The picker starts with nothing selected (-1). The page sends CR_SLOT_MSG_COLOR right after
    // creation, and that selects the swatch of the slot's colour.
    CrbodyColorPickCreate colors{s_crbodyColors, 0, 0, CR_STARTER_COLORS, 2, -1};
    UiScreenCreate(m_frameId, 0, CR_SLOT_CHILD_COLORS, CRBODY_COLOR_PICK, &colors);
    // Only the head slot has the checkbox; in the other slots this child does not exist, so code
    // that looks it up has to test the slot first.
    if (m_slot == 0) {
        const uint32_t check =
            FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, CR_SLOT_CHILD_SHOW_HEAD, CtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(CRBODY_TEXT_SHOW_HEAD)), u"ShowHead");
        FrameSetRect(check, FramePoint{0, 0}, FramePoint{160, 16});
    }
    FrameSetForm(m_frameId,
                 m_slot == 0 ? u"CharCreate-ItemColorPickHead" : u"CharCreate-ItemColorPick");
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_CLOSED);
}

void CCrColorSlot::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.childCode == CR_SLOT_CHILD_SHOW_HEAD &&
        (rec.notifyId == CTLBTN_NOTIFY_CHECKED || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
        UiPlaySoundFile(UI_SOUND_CHOICE);
        FrameNotifyParent(m_frameId, CR_SLOT_NOTIFY_SHOW_HEAD,
                          rec.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
    } else if (rec.childCode == CR_SLOT_CHILD_COLORS &&
               rec.notifyId == CRBODY_PICK_NOTIFY_SELECTED) {
        // The slot only reports upwards. The page turns the swatch index into a colour and changes
        // the context.
        FrameNotifyParent(m_frameId, CR_SLOT_NOTIFY_COLOR, m_slot, rec.param);
        // Choosing a head colour also turns the head piece on, since the colour could not be seen
        // otherwise. The tick and the notification are separate steps, and a repeated one does no
        // harm: SetFlags ignores a flag that is already set.
        if (m_slot == 0) {
            CtlBtnSetChecked(FrameGetChild(m_frameId, CR_SLOT_CHILD_SHOW_HEAD), true);
            FrameNotifyParent(m_frameId, CR_SLOT_NOTIFY_SHOW_HEAD, 1, 0);
        }
    }
}

int32_t CrColorSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (CrPageDefaults(hdr, msg))
        return 0;
    switch (hdr->msgId) {
        case CR_SLOT_MSG_COLOR: {
            const unsigned index = CrStarterColorIndex(uint32_t(uintptr_t(msg)));
            // A colour outside the starter list gives CR_STARTER_COLORS, and the picker then keeps
            // its selection. Colour 9, the first of the list, selects swatch 0.
            if (index < CR_STARTER_COLORS)
                FrameSendMessage(FrameGetChild(hdr->frameId, CR_SLOT_CHILD_COLORS),
                                 CRBODY_PICK_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(index)),
                                 nullptr);
            return 0;
        }
        case CR_SLOT_MSG_ITEM:
            CrbodySlotShowItem(hdr->frameId, UiCtlInstanceOf<CCrColorSlot>(hdr),
                               uint32_t(uintptr_t(msg)));
            return 0;
        case MISSION_UI_MSG_CLOSED:
            // Item 0 drops the item the slot was showing, so the icon does not go on referring to
            // it.
            CrbodySlotShowItem(hdr->frameId, UiCtlInstanceOf<CCrColorSlot>(hdr), 0);
            return 0;
        case CR_SLOT_MSG_REDRAW:
            FrameInvalidateContent(FrameGetChild(hdr->frameId, CR_SLOT_CHILD_ICON));
            return 0;
        default:
            return UiCtlBoundProc<CCrColorSlot>(hdr, msg, out);
    }
}
