// The reconnect dialog and its countdown.
#include "game/ui/uireconnect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uitext.h"
#include "game/ui/uitimer.h"

namespace {

// Puts up a modal yes/no dialog as a frame procedure with a CUiReconnect bound to the frame.
// OnCreate checks the create record, makes the children, describes their layout and places the
// dialog; UiReconnectProc applies that layout on the size and measure messages. When a countdown
// is asked for, OnFrameTime runs it and the yes button stays disabled until it ends. OnChildNotify
// turns button clicks into notifications to the parent, which decides what happens to the dialog.
const uint32_t UIRECONNECT_STYLE_MODAL = FRAME_STYLE_MODAL;
const uint32_t UIRECONNECT_ICON_STYLES = 0;
// A control style bit the message text leaves alone.
const uint32_t UIRECONNECT_MESSAGE_STYLES = 0x20000;
const uint32_t UIRECONNECT_TIMER_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_RIGHT;
// The buttons' minimum width: 4.5 times their height.
const uint32_t UIRECONNECT_BUTTON_WIDTH = CTLBTN_STYLE_WIDTH_4_5;
const uint32_t UIRECONNECT_YES_STYLES =
    UIRECONNECT_BUTTON_WIDTH | UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT;
const uint32_t UIRECONNECT_NO_STYLES =
    UIRECONNECT_BUTTON_WIDTH | UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;
const uint32_t UIRECONNECT_ART_ICONS = 144535;
// The art sheet is 256 x 64 with cells of 64 x 64, so it has room for four icons; three are
// declared.
const unsigned UIRECONNECT_ICON_COUNT = 3;
const int32_t UIRECONNECT_ICON = 1;
const float UIRECONNECT_ICON_SIZE = 64;
const float UIRECONNECT_GAP = 8;
const float UIRECONNECT_MESSAGE_WIDTH = 320;

// The dialog icons, shared by every reconnect dialog.
HFrameImageList s_imageList;

class CUiReconnect : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // The countdown; the base runs after it.
    void OnFrameTime(void* msg) override;
    // The buttons' clicks; KeepFromBase().
    void OnChildNotify(void* msg) override;

    Ui::CLayout m_layout;
    // Counts up from -3 and is finished at 0. It moves only while the frame is registered for
    // FRAME_MSG_TIME.
    UiTimer m_timer{0};
};

void CUiReconnect::OnCreate(void* msg)
{
    const auto* createParam = FrameCreateParam<UiReconnectCreate>(msg);
    ASSERT_MSG(createParam, "msg.createParam");
    const UiReconnectCreate& create = *createParam;
    const uint32_t frameId = m_frameId;
    m_layout.SetFrame(frameId);
    FrameSubclass(frameId, UiCtlDlgProc, 0);

    FrameCreate(frameId, UIRECONNECT_YES_STYLES, UI_RECONNECT_YES, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_YES)), u"BtnYes");
    FrameCreate(frameId, UIRECONNECT_NO_STYLES, UI_RECONNECT_NO, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_NO)), u"BtnNo");
    // A null or malformed message text is replaced by the coded form of text id 0, so the text
    // control is handed a coded string in both cases.
    const char16_t* text =
        create.text && TextValidateCoded(create.text) ? create.text : TextEncodeId(0);
    FrameCreate(frameId, UIRECONNECT_MESSAGE_STYLES, UI_RECONNECT_MESSAGE, CtlTextMlProc,
                const_cast<char16_t*>(text), u"TxtMessage");
    CtlImageRecord icon{s_imageList, UIRECONNECT_ICON};
    FrameCreate(frameId, UIRECONNECT_ICON_STYLES, UI_RECONNECT_ICON, CtlImageListProc, &icon,
                u"ImgIcon");
    // Only this branch creates the timer text and registers for frame time. Without a countdown
    // the yes button stays enabled and nothing has to be ended later.
    if (create.countdown) {
        UiTimerSet(&m_timer, -UI_RECONNECT_COUNTDOWN_SECONDS);
        FrameEnable(FrameGetChild(frameId, UI_RECONNECT_YES), 0);
        FrameCreate(frameId, UIRECONNECT_TIMER_STYLES, UI_RECONNECT_TIMER, CtlTextProc,
                    const_cast<char16_t*>(UiTimerFormat(m_timer)), u"TxtTimer");
        FrameRegisterMessage(frameId, FRAME_MSG_TIME);
    }

    // Icon beside the message and the countdown, the two buttons below.
    m_layout.BeginColumn();
    m_layout.BeginRow(1, 0, false);
    m_layout.AddFrame(UI_RECONNECT_ICON, 0, 0, false)
        ->SetDims(FramePoint{UIRECONNECT_ICON_SIZE, UIRECONNECT_ICON_SIZE},
                  Ui::CLayout::DIMS_EXACT);
    m_layout.AddFixed(UIRECONNECT_GAP, 0, 0);
    m_layout.BeginColumn(0, 1, false);
    m_layout.AddFrame(UI_RECONNECT_MESSAGE, 0, 0, false)
        ->SetDims(FramePoint{UIRECONNECT_MESSAGE_WIDTH, 0}, Ui::CLayout::DIMS_MAX);
    // The cell is added even without a countdown, and it stays after OnFrameTime destroys the
    // text: the layout names its children by code, not by frame.
    m_layout.AddFrame(UI_RECONNECT_TIMER, 1, 0, false);
    m_layout.End();
    m_layout.End();
    m_layout.AddFixed(UIRECONNECT_GAP, 0, 0);
    m_layout.BeginRow(1, 2, false);
    m_layout.AddFrame(UI_RECONNECT_YES, 0, 1, false);
    m_layout.AddFixed(UIRECONNECT_GAP, 0, 0);
    m_layout.AddFrame(UI_RECONNECT_NO, 0, 1, false);
    m_layout.End();
    m_layout.End();

    if (!FrameSetForm(frameId, u"DlgReconnect")) {
        // Without the form the dialog sits in the middle of the screen.
        const FramePoint screen = FrameGetScreenSize();
        // The dialog is measured against the whole screen, then half of the spare space goes on
        // each side: a width of 400 on a screen of 1024 gives x = (1024 - 400) / 2 = 312.
        const FramePoint size = FrameMeasure(frameId, screen);
        FrameSetRect(frameId, FramePoint{(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
    }
}

void CUiReconnect::OnFrameTime(void* msg)
{
    const float dt = *static_cast<const float*>(msg);
    bool changed = false;
    UiTimerAdvance(&m_timer, dt, &changed);
    // At zero the text goes, the yes button is enabled and the registration is dropped, so this
    // branch runs once. The return skips the text update below, whose child has just been
    // destroyed.
    if (UiTimerGetSeconds(m_timer) >= 0) {
        if (const uint32_t timer = FrameGetChild(m_frameId, UI_RECONNECT_TIMER))
            FrameDestroy(timer);
        FrameEnable(FrameGetChild(m_frameId, UI_RECONNECT_YES), 1);
        FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
        return;
    }
    // The flag comes from UiTimerAdvance, so the text is not set again on every frame.
    if (changed)
        CtlTextSetCoded(FrameGetChild(m_frameId, UI_RECONNECT_TIMER), UiTimerFormat(m_timer));
}

void CUiReconnect::OnChildNotify(void* msg)
{
    // The parent may close the dialog on either answer: nothing of it is
    // read after the notification.
    KeepFromBase();
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    if (rec.childCode == UI_RECONNECT_YES)
        FrameNotifyParent(m_frameId, UI_RECONNECT_NOTIFY_YES, 0, 0);
    else if (rec.childCode == UI_RECONNECT_NO)
        FrameNotifyParent(m_frameId, UI_RECONNECT_NOTIFY_NO, 0, 0);
}

} // namespace

int32_t UiReconnectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A message that UiCtlClassImageLists handles for the shared icon list ends here and does not
    // reach an instance.
    if (UiCtlClassImageLists(
            hdr, {{&s_imageList, UiCtlBlendedArt(GR_FORMAT_DXT3, {64, 64}, {256, 64},
                                                 UIRECONNECT_ART_ICONS, UIRECONNECT_ICON_COUNT)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc, UIRECONNECT_STYLE_MODAL);
        case FRAME_MSG_RECT_CHANGED:
        case FRAME_MSG_MEASURE: {
            // The layout follows the base procedures.
            const bool bound = UiCtlBoundOrNull(hdr) != nullptr;
            const int32_t result = UiCtlBoundProc<CUiReconnect>(hdr, msg, out);
            if (!bound)
                return result;
            Ui::CLayout& layout = UiCtlInstanceOf<CUiReconnect>(hdr)->m_layout;
            if (hdr->msgId == FRAME_MSG_RECT_CHANGED) {
                layout.Apply(FrameRectChangedClient(msg));
            } else {
                auto* rec = static_cast<FrameMeasureRec*>(msg);
                const FramePoint size = layout.Measure(FramePoint{rec->maxWidth, rec->maxHeight});
                // A layout that measures 0 x 0 gives no answer of its own; the one from the base
                // procedures is left in place.
                if (size.x != 0 || size.y != 0)
                    FrameAnswerMeasure(msg, size);
            }
            return result;
        }
        default:
            return UiCtlBoundProc<CUiReconnect>(hdr, msg, out);
    }
}
