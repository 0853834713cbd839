// The small game controls.
#include "game/ui/controls/uictlsmall.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitext.h"
#include "game/ui/uitimer.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <cmath>

// Gives the engine's list, image, page, text and button controls the game's look, and adds a
// toggle, a hover-fading panel and a button that hides the whole UI. Control enters through the
// frame procedures: each answers the messages it changes and passes the others on, either to its
// base control or to an object bound to the frame. The bound objects hold per-frame state such as
// check flags, layouts and the hide countdown. Image lists are shared by the frames of a class.
// The hide-UI toggle exists once at a time and is reached through a file-level pointer, because
// input events arrive outside its frame.
int32_t UiCtlListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlListProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Only the selection bar is replaced; the other list elements still reach the base
            // drawing below.
            if (draw->element != CTL_LIST_DRAW_SELECTION)
                break;
            UiArtDrawHighlight(frameId, UiCtlRectAdd(draw->rect, -3, -1, 5, 1), 4, true, false,
                               draw->modelOut);
            return 0;
        }
        case CTL_LIST_MSG_GET_METRICS:
            *static_cast<CtlListMetrics*>(out) = CtlListMetrics{UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
            return 0;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // The three text messages carry the same record, so they share one body and the
            // message id alone picks the colour. The last branch stands for the selected text.
            const uint32_t color = hdr->msgId == CTL_LIST_MSG_DRAW_TEXT            ? UI_COLOR_TEXT
                                   : hdr->msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? UI_COLOR_DIM
                                                                                   : UI_COLOR_LABEL;
            UiCtlDrawTextRec(frameId, *rec, 0, -1, 0x10, color);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Bullet

namespace {

HFrameImageList s_bulletImageList;
HFrameImageList s_expandImageList;


void SmallSetImage(uint32_t frameId, HFrameImageList list, int32_t index)
{
    // The record lives on the stack, so its address is good only for the length of this send.
    CtlImageRecord rec{list, index};
    FrameSendMessage(frameId, CTLIMAGELIST_MSG_SET_IMAGE, &rec, nullptr);
}

} // namespace

int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // This runs ahead of the switch for each message the bullet gets. A true result means the
    // message was dealt with there and must not go further.
    if (UiCtlClassImageLists(
            hdr, {{&s_bulletImageList,
                   UiCtlBlendedArt(GR_FORMAT_ARGB4444, {13, 13}, {32, 16}, 108147, 2)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlImageListProc);
        case FRAME_MSG_CREATED:
            // Image 0 is also what a true UI_CTL_BULLET_MSG_SET selects, so a new bullet starts in
            // the "true" state.
            SmallSetImage(hdr->frameId, s_bulletImageList, 0);
            break;
        case FRAME_MSG_GET_MARGINS: {
            // The base goes first so that the border written after it is the one that stands,
            // while the base's own result is still returned.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            UiCtlSetBorder(out, 0, 0, 2, 0);
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{10, 10});
            return 0;
        case UI_CTL_BULLET_MSG_SET:
            // The index itself travels in the pointer argument, and the sense is inverted: a
            // non-null msg gives index 0, a null msg gives index 1.
            FrameSendMessage(hdr->frameId, CTLIMAGELIST_MSG_SET_INDEX,
                             reinterpret_cast<void*>(uintptr_t(msg ? 0 : 1)), nullptr);
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Toggle

void UiCtlToggle::SetFlag(uint32_t flag, bool on)
{
    const uint32_t flags = on ? (m_flags | flag) : (m_flags & ~flag);
    // An unchanged value costs no redraw: with flags 0x3, setting 0x2 again returns here, while
    // clearing 0x1 gives 0x2 and goes on to invalidate the content.
    if (flags == m_flags)
        return;
    m_flags = flags;
    FrameInvalidateContent(m_frameId);
}

void UiCtlToggle::OnCreate(void* msg)
{
    // The message points at a pointer-sized creation parameter whose bits are the value, cut to 32
    // bits. Without a message the value starts at 0.
    m_value = msg ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(msg))) : 0;
    // This is the mouse half of the passive style; OnBuildContent handles the other half by
    // leaving out the background.
    if (FrameTestStyles(m_frameId, UI_CTL_TOGGLE_STYLE_PASSIVE))
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
}

// Paints nothing itself but sends one draw request per invalid layer, which the looks in the
// frame's chain answer. Bit 0 of the mask is the background on layer 0, bit 1 the content on layer
// 1, bit 2 the hover mark on layer 2. With mask 0x6 on a checked toggle, only the checked content
// is requested: the background is still valid and the hover mark is not used while checked.
void UiCtlToggle::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    const FrameRect& r = built->frameRect;
    const uint32_t mask = built->invalidLayers;
    const bool checked = m_flags & FLAG_CHECKED;
    if ((mask & 0x1) && !FrameTestStyles(m_frameId, UI_CTL_TOGGLE_STYLE_PASSIVE))
        FrameSendDraw(m_frameId,
                      checked ? UI_CTL_TOGGLE_DRAW_BACK_CHECKED : UI_CTL_TOGGLE_DRAW_BACK, 0, r, 0,
                      nullptr);
    if (mask & 0x2)
        FrameSendDraw(m_frameId,
                      checked ? UI_CTL_TOGGLE_DRAW_CONTENT_CHECKED : UI_CTL_TOGGLE_DRAW_CONTENT,
                      m_value, r, 1, nullptr);
    // The hover mark has two sources, the highlight flag and the mouse focus, and either is
    // enough.
    if ((mask & 0x4) && !checked &&
        ((m_flags & FLAG_HIGHLIGHTED) || FrameHasMouseFocus(m_frameId)))
        FrameSendDraw(m_frameId, UI_CTL_TOGGLE_DRAW_HOVER, 0, r, 2, nullptr);
}

void UiCtlToggle::OnMouseDown(void* msg)
{
    // Button 0 alone toggles; presses of other buttons are dropped here.
    if (static_cast<const FrameMouseRec*>(msg)->button != 0)
        return;
    // The flag flips before the parent is told, so a parent that looks at the toggle from its
    // handler finds the new state. UI_CTL_TOGGLE_MSG_CHECK changes the same flag through SetFlag
    // and sends no notification.
    m_flags ^= FLAG_CHECKED;
    FrameInvalidateContent(m_frameId);
    FrameNotifyParent(m_frameId,
                      (m_flags & FLAG_CHECKED) ? UI_CTL_TOGGLE_NOTIFY_CHECKED
                                               : UI_CTL_TOGGLE_NOTIFY_UNCHECKED,
                      0, 0);
}

void UiCtlToggle::OnMouseHover(void* msg)
{
    // Hovering shares its flag with UI_CTL_TOGGLE_MSG_HIGHLIGHT, so whichever comes last decides
    // whether the entry is highlighted.
    SetFlag(FLAG_HIGHLIGHTED, msg != nullptr);
}

void UiCtlToggle::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // The toggle is a square with a side of at most 24: limits of 100 by 30 give 24, limits of 40
    // by 18 give 18, and a limit of 0 gives 0.
    const float side = std::min(std::min(rec->maxWidth, rec->maxHeight), 24.0f);
    FrameAnswerMeasure(msg, FramePoint{side, side});
}

int32_t UiCtlToggleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The toggle's own messages need the bound object. While none is bound, they fall through to
    // UiCtlBoundProc like the rest.
    if (auto* toggle = static_cast<UiCtlToggle*>(UiCtlBoundOrNull(hdr))) {
        switch (hdr->msgId) {
            case UI_CTL_TOGGLE_MSG_HIGHLIGHT:
                toggle->SetFlag(UiCtlToggle::FLAG_HIGHLIGHTED, msg != nullptr);
                return 0;
            case UI_CTL_TOGGLE_MSG_SET_VALUE: {
                // The value is carried in the pointer itself, so a null msg is the value 0 and not
                // a missing argument.
                const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(msg));
                if (UiCtlChange(&toggle->m_value, value))
                    FrameInvalidateContent(hdr->frameId);
                return 0;
            }
            case UI_CTL_TOGGLE_MSG_CHECK:
                toggle->SetFlag(UiCtlToggle::FLAG_CHECKED, msg != nullptr);
                return 0;
            default:
                break;
        }
    }
    return UiCtlBoundProc<UiCtlToggle>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Pages, text line

int32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlPageProc);
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 0, 0, 0, 0);
            return 0;
        case CTLPAGE_MSG_GET_METRICS: {
            auto* metrics = static_cast<CtlPageMetrics*>(out);
            // A null msg gets the game's page and tab procedures with their sizes; a non-null msg
            // gets null procedures and zeros.
            if (!msg) {
                metrics->pageProc = UiCtlPageFrameProc;
                metrics->tabProc = UiCtlPageTabProc;
                metrics->leftInset = 8;
                metrics->tabGap = 0;
                metrics->gapBelowTabs = -2;
                metrics->rowHeight = 26;
                metrics->minTabWidth = 0;
            } else {
                *metrics = CtlPageMetrics{nullptr, nullptr, 0, 0, 0, 0, 0};
            }
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiCtlPageFrameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The border art belongs to layer 0 alone. The message goes on to the base afterwards,
            // so the base can build its own content too.
            if (built->invalidLayers & 0x1)
                UiCtlDrawBorderArt(hdr->frameId, built->frameRect, 134720, GrDims{32, 32}, 0,
                                   nullptr);
            break;
        }
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 8, 8, 8, 12);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (built->invalidLayers & 0x1)
                UiCtlDrawBorderArt(frameId, built->frameRect,
                                   CtlBtnGetChecked(frameId) ? 134721 : 134722, GrDims{32, 32}, 0,
                                   nullptr);
            break;
        }
        case FRAME_MSG_DRAW:
            if (static_cast<const FrameDrawRec*>(msg)->element == 0)
                return 0; // the tab art is the background
            break;
        case FRAME_MSG_GET_MARGINS:
            // Both borders add up to 16 in height (4 + 12 and 2 + 14), so checking a tab keeps its
            // size and only moves the caption by 2. Change the pairs together, or tabs will change
            // height when selected.
            if (CtlBtnGetChecked(frameId))
                UiCtlSetBorder(out, 16, 4, 16, 12);
            else
                UiCtlSetBorder(out, 16, 2, 16, 14);
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            UiCtlDrawTextRec(frameId, *rec, 0, -1, 0x40,
                             FrameIsEnabled(frameId) ? 0xFFFFFFFF : UI_COLOR_DIM);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

namespace {

// Handed to UiCtlLookProc as a template argument, which is why no case in the procedure below
// calls it.
void TextStyle8Init(uint32_t frameId)
{
    FrameSetTextStyle(frameId, 8);
}

} // namespace

int32_t UiCtlTextStyle8Proc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_GET_MARGINS: {
            // Vertically centred text gets half a line of room on both sides: a font height of 16
            // gives 8 above and 8 below. Other text gets none.
            const float half = (hdr->styles & CTLTEXT_STYLE_VCENTER)
                                   ? FrameGetFontHeight(hdr->frameId) * 0.5f
                                   : 0;
            UiCtlSetBorder(out, 0, half, 0, half);
            break;
        }
        default:
            break;
    }
    return UiCtlLookProc<TextStyle8Init>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Expand button

int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    if (UiCtlClassImageLists(hdr, {{&s_expandImageList,
                                    {GR_FORMAT_DXT3,
                                     GR_TEXOP_BLEND_ALPHA,
                                     UI_CTL_IMAGE_FLAGS_TINTED,
                                     {16, 16},
                                     {32, 32},
                                     193142,
                                     4}}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The styles and flags are OR-ed in, so those the creator asked for are kept.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlBtnProc;
            // A check box that toggles when the button goes down; its images
            // are the whole button.
            *rec->styles |= CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS | CTLBTN_STYLE_NO_BOX;
            *rec->baseFlags |= 0x18000;
            return 0;
        }
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            // The check state counts 2 and the mouse 1, which gives 0 for unchecked, 1 for
            // unchecked under the mouse, 2 for checked and 3 for checked under the mouse. The
            // images in the list have to stay in that order.
            const unsigned index =
                (CtlBtnGetChecked(frameId) ? 2 : 0) + (FrameHasMouseFocus(frameId) ? 1 : 0);
            FrameSetLayerImage(frameId, draw->rect, s_expandImageList, index, draw->layer,
                               draw->modelOut);
            return 0;
        }
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 0, 0, 0, 0);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Hover-fading panel

namespace {

// The resting opacity. Creation and both fades use it, so a fade in begins at the level where the
// panel was resting.
const float UICTLSMALL_FADE_LOW = 0.7f;
const float UICTLSMALL_FADE_SECONDS = 0.2f;

// Lays a panel's children out in its new size (msg of FRAME_MSG_RECT_CHANGED).
void ApplyLayout(Ui::CLayout& layout, const void* msg)
{
    layout.Apply(FrameRectChangedClient(msg));
}

// Holds the panel's child layout and sets up its resting state. The fades themselves are started
// in UiCtlFadePanelProc, which also reads m_layout to measure the panel.
class CUiCtlFadePanel : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        m_layout.SetFrame(m_frameId);
        FrameSetOpacity(m_frameId, UICTLSMALL_FADE_LOW);
        // The fade case of UiCtlFadePanelProc depends on this registration.
        FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    }
    void OnSize(void* msg) override { ApplyLayout(m_layout, msg); }

    Ui::CLayout m_layout;
};

} // namespace

int32_t UiCtlFadePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_MEASURE: {
            // The bound procedure answers first, and the layout's size then replaces that answer.
            // A layout that measures 0 by 0 leaves the first answer in place; one non-zero side is
            // enough to replace it.
            const int32_t result = UiCtlBoundProc<CUiCtlFadePanel>(hdr, msg, out);
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const FramePoint size = UiCtlInstanceOf<CUiCtlFadePanel>(hdr)->m_layout.Measure(
                FramePoint{rec->maxWidth, rec->maxHeight});
            if (size.x != 0 || size.y != 0)
                FrameAnswerMeasure(msg, size);
            return result;
        }
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            // The message holds two frame ids, the one that gains the mouse and the one that loses
            // it, with 0 for none. Comparing both sides keeps the panel steady while the mouse
            // moves from one child to another: both tests are true and neither fade starts.
            const uint32_t* rec = static_cast<const uint32_t*>(msg);
            const bool inNew = rec[0] && FrameIsAncestor(frameId, rec[0]);
            const bool inOld = rec[1] && FrameIsAncestor(frameId, rec[1]);
            if (inNew && !inOld)
                FrameFadeOpacity(frameId, UICTLSMALL_FADE_LOW, 1, UICTLSMALL_FADE_SECONDS, 0);
            else if (inOld && !inNew)
                FrameFadeOpacity(frameId, 1, UICTLSMALL_FADE_LOW, UICTLSMALL_FADE_SECONDS, 0);
            break;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CUiCtlFadePanel>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Hide-UI toggle

namespace {

const uint32_t UICTLSMALL_HIDE_TEXT = 50513;
// Seconds without input before the countdown begins. With the ten seconds of the countdown, the UI
// goes about 11 seconds after the last input.
const float UICTLSMALL_HIDE_DELAY = 1.0f;
// The countdown runs upwards from -10 to 0, so its negative value is the time left.
const float UICTLSMALL_HIDE_COUNTDOWN = -10.0f;
// The input that counts as activity. SetHandlers both sets and clears from this one list, which
// keeps the two in step.
const unsigned UICTLSMALL_INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN};

// Hides the UI after a spell without input while its box is checked. Checked sets the input
// handlers and a delay timer; the timer starts the countdown; Tick moves it on with the frame time
// and hides the UI when it reaches 0. Input at any stage goes to OnInput, which shows the UI and
// starts the delay again. Unchecked stops the timer, the countdown and the handlers.
class CUiCtlHideUi : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnNotify(void* msg, void* handled) override;
    void OnTimer(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnSize(void* msg) override { ApplyLayout(m_layout, msg); }
    ~CUiCtlHideUi() override;

    void SetText(bool withTime);
    void Checked();
    void Unchecked();
    void StartCountdown();
    void Tick(float seconds);
    void OnInput();
    void ShowUi();
    void SetHandlers(bool on);

    Ui::CLayout m_layout;
    float m_countdown = 0;
    // False from the end of a countdown until ShowUi runs, which happens on input or on
    // destruction.
    bool m_shown = true;
    // Whether the input handlers are meant to be set; SetHandlers uses it to ignore repeated
    // calls.
    bool m_handlers = false;
    // Mirrors the FRAME_MSG_TIME registration. The two must change together, since this flag alone
    // decides whether to register or unregister.
    bool m_ticking = false;
};

// The event handler is a plain function and finds the toggle through this pointer. OnCreate sets
// it and the destructor clears it.
CUiCtlHideUi* s_hideUiInstance;

void HideUiInputHandler(const EventHdr*, const void*)
{
    if (s_hideUiInstance)
        s_hideUiInstance->OnInput();
}

void CUiCtlHideUi::OnCreate(void* /*msg*/)
{
    KeepFromBase();
    m_layout.SetFrame(m_frameId);
    // The old toggle has to go before the pointer is taken over: its destructor asserts that it is
    // still the registered instance and then clears the pointer, which would wipe out the new one.
    if (s_hideUiInstance)
        FrameDestroy(s_hideUiInstance->m_frameId);
    s_hideUiInstance = this;
    SetText(false);
    m_layout.Apply(FrameRect{0, 0, 0, 0});
}

void CUiCtlHideUi::OnNotify(void* msg, void* /*handled*/)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // A check can change through this notification or through CTLBTN_MSG_SET_CHECKED in
    // UiCtlHideUiProc. Both lead to the same two methods.
    if (rec->notifyId == CTLBTN_NOTIFY_CHECKED)
        Checked();
    else if (rec->notifyId == CTLBTN_NOTIFY_UNCHECKED)
        Unchecked();
}

void CUiCtlHideUi::OnTimer(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    ASSERT_MSG(rec->timerId == TIMER_COUNTDOWN_DELAY, "TIMER_COUNTDOWN_DELAY");
    StartCountdown();
}

void CUiCtlHideUi::OnFrameTime(void* msg)
{
    KeepFromBase();
    Tick(*static_cast<const float*>(msg));
}

CUiCtlHideUi::~CUiCtlHideUi()
{
    // Suspension and the cursor are set without a frame id, so they outlast this frame and must be
    // restored here if the toggle dies while the UI is hidden.
    ShowUi();
    SetHandlers(false);
    ASSERT_MSG(s_hideUiInstance == this, "s_instance == this");
    s_hideUiInstance = nullptr;
}

void CUiCtlHideUi::SetText(bool withTime)
{
    CTextBuffer text(64);
    TextEncodeIdToBuffer(&text, UICTLSMALL_HIDE_TEXT);
    if (withTime) {
        // "%02i" of the minutes and the seconds.
        const int whole = std::abs(int(std::floor(m_countdown)));
        // Minutes stop at 99 so that each part fits the two digits built below. For 65 seconds
        // this gives 1 and 5, shown as 01 and 05.
        const int minutes = std::min(whole / 60, 99), secs = whole % 60;
        const char16_t minutesText[3] = {char16_t(u'0' + minutes / 10),
                                         char16_t(u'0' + minutes % 10), 0};
        const char16_t secondsText[3] = {char16_t(u'0' + secs / 10), char16_t(u'0' + secs % 10),
                                         0};
        TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u" ", TEXT_PARAM_END);
        TextBufferAppend(&text, UI_TIMER_TEXT, TEXT_PARAM_LITERAL_1, minutesText,
                         TEXT_PARAM_LITERAL_2, secondsText, TEXT_PARAM_END);
    }
    CtlBtnSetCoded(m_frameId, text.Ptr());
}

void CUiCtlHideUi::SetHandlers(bool on)
{
    if (on == m_handlers)
        return;
    m_handlers = on;
    // At shutdown the event context may be gone with its handlers.
    if (!PropContextGet() || !EventContextGetActive())
        return;
    for (unsigned id : UICTLSMALL_INPUT_EVENTS) {
        if (on)
            EventSetHandler(id, HideUiInputHandler, 0);
        else
            EventClearHandler(id, HideUiInputHandler);
    }
}

void CUiCtlHideUi::Checked()
{
    // With the handlers in place, input during the delay restarts it.
    SetHandlers(true);
    FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, UICTLSMALL_HIDE_DELAY);
}

void CUiCtlHideUi::Unchecked()
{
    // The box can be unchecked during the delay, during the countdown or after it, so each stage
    // is undone whether or not it was reached.
    if (m_ticking) {
        FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
        m_ticking = false;
    }
    FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
    SetText(false);
    SetHandlers(false);
}

void CUiCtlHideUi::StartCountdown()
{
    // A delay that runs out once the box is no longer checked must not start a countdown.
    if (!CtlBtnGetChecked(m_frameId))
        return;
    m_countdown = UICTLSMALL_HIDE_COUNTDOWN;
    // Shows the full ten seconds at once; Tick would not write the text until the first whole
    // second has passed.
    SetText(true);
    if (!m_ticking) {
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        m_ticking = true;
    }
}

void CUiCtlHideUi::Tick(float seconds)
{
    if (!m_ticking)
        return;
    // The label changes once a second, not once a frame. From -9.98 to -9.96 both round down to
    // -10 and nothing happens; from -9.01 to -8.99 the value goes from -10 to -9 and the label is
    // rewritten.
    const float before = std::floor(m_countdown);
    m_countdown += seconds;
    const float now = std::floor(m_countdown);
    if (now == before)
        return;
    if (now < 0) {
        SetText(true);
        return;
    }
    // The countdown is over, so frame time is no longer needed. The input handlers stay set,
    // because the next input has to bring the UI back.
    FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
    m_ticking = false;
    SetText(false);
    if (m_shown) {
        m_shown = false;
        // ShowUi reverses both calls with 1; m_shown keeps each hide matched by one restore.
        FrameSetSuspended(0);
        FrameShowCursor(0);
    }
}

void CUiCtlHideUi::ShowUi()
{
    if (m_shown)
        return;
    m_shown = true;
    FrameSetSuspended(1);
    FrameShowCursor(1);
}

// Brings the toggle back to the start of the delay from whatever stage it is in. Steady mouse
// movement keeps restarting the delay, so the countdown begins only once input stops.
void CUiCtlHideUi::OnInput()
{
    if (m_ticking) {
        FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
        m_ticking = false;
        SetText(false);
    }
    ShowUi();
    FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
    FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, UICTLSMALL_HIDE_DELAY);
}

} // namespace

bool UiCtlHideUiIsHiding()
{
    // Without a toggle the answer is false. It is also false during the delay and the countdown,
    // when the UI is still visible.
    return s_hideUiInstance && !s_hideUiInstance->m_shown;
}

int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlBtnProc;
            *rec->styles |= CTLBTN_STYLE_CHECKBOX;
            *rec->baseFlags |= 0x8000;
            return 0;
        }
        case CTLBTN_MSG_SET_CHECKED: {
            // The state is read on both sides of the base call, which makes the actual change.
            // Setting the state the box already has therefore does not restart the delay.
            const bool was = CtlBtnGetChecked(hdr->frameId);
            const int32_t result = UiCtlBoundProc<CUiCtlHideUi>(hdr, msg, out);
            const bool now = CtlBtnGetChecked(hdr->frameId);
            if (now != was) {
                if (now)
                    UiCtlInstanceOf<CUiCtlHideUi>(hdr)->Checked();
                else
                    UiCtlInstanceOf<CUiCtlHideUi>(hdr)->Unchecked();
            }
            return result;
        }
        default:
            return UiCtlBoundProc<CUiCtlHideUi>(hdr, msg, out);
    }
}
