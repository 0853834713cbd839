// The net-wait dialog, the time-out dialog and the key capture field.
#include "game/ui/uinetwait.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"

#include <string>

namespace {

// Styles the two dialogs give their message box: the net-wait dialog is
// hidden until its timer shows it, keeps open when its button is pressed
// and has button 2; the time-out dialog has buttons 4 and 6.
const uint32_t UINETWAIT_NET_STYLES =
    FRAME_STYLE_HIDDEN | DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_KEEP_OPEN;
const uint32_t UINETWAIT_TIMEOUT_STYLES = DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6;
const uint32_t UINETWAIT_TEXT_WAITING = 342;
const uint32_t UINETWAIT_TIMER = 0;

// Keys the capture field treats apart.
const uint32_t UINETWAIT_KEY_UNBOUND = CONST_KEY_UNBOUND;
// The range is inclusive at both ends: the two loops in UiNetWaitSetHotkeys run from 32 to 43, so
// twelve keys are registered.
const uint32_t UINETWAIT_KEY_FUNCTION_FIRST = 32;
const uint32_t UINETWAIT_KEY_FUNCTION_LAST = 43;
// Decodes of key names carry this plus the key (the edit box's own use key 0).
const uint32_t UINETWAIT_DECODE_KEY = 0x10000;

// The time-out dialog: its question, counting down the seconds its timer
// was started with.
class CUiNetWaitTimeout : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const char16_t* coded = FrameCreateParam<char16_t>(msg);
        // The question is kept as a string of our own because Step encodes the body anew on each
        // tick. A null or badly coded parameter falls back to text id 0.
        m_message = coded && TextValidateCoded(coded) ? coded : TextEncodeId(0);
    }

    // Called from the dialog's procedure, not as an operation: the dialog may
    // be gone when it returns.
    void Step(const FrameTimerRec& timer);

  private:
    std::u16string m_message;
};

// The timer's id carries the count: it is the number of seconds that were left when the timer was
// set, so no counter is stored. With id 10 and an elapsed time that rounds to 1, left is 9, and
// the next timer is set with id 9.
void CUiNetWaitTimeout::Step(const FrameTimerRec& timer)
{
    const unsigned seconds = timer.timerId;
    unsigned rounded = MathRoundToUnsigned(timer.elapsed);
    // A late timer may report more time than was left. Without the clamp the unsigned subtraction
    // would wrap: 2 minus 5 would give 4294967293 instead of 0.
    if (rounded > seconds)
        rounded = seconds;
    const unsigned left = seconds - rounded;
    // Copied to a local because the parent may destroy the dialog, and this object with it, while
    // it handles the notification below.
    const uint32_t frameId = m_frameId;
    const char16_t* body =
        TextEncode(DLG_TIMEOUT_TEXT_ID, TEXT_PARAM_CODED_1, m_message.c_str(),
                   TEXT_PARAM_NUMBER_1, left, TEXT_PARAM_END);
    FrameSendMessage(frameId, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(body), nullptr);
    if (left == 0) {
        FrameNotifyParent(frameId, DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
        // The parent may have closed the dialog in its handler, so it is destroyed here only if it
        // still exists.
        if (FrameIsValid(frameId))
            FrameDestroy(frameId);
        return;
    }
    // The remaining count becomes the id of the next one-second timer, which is how the next Step
    // knows where it stands.
    FrameSetTimer(frameId, left, 1);
}

bool UiNetWaitEditHasText(uint32_t frameId)
{
    return CtlEditGetTextLength(frameId) != 0;
}

// Called on each change of focus. Both branches must list the same keys with the same flags, or a
// hotkey would stay registered after the field lost the focus.
void UiNetWaitSetHotkeys(uint32_t frameId, bool focused)
{
    if (focused) {
        FrameRegisterHotkey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (uint32_t key = UINETWAIT_KEY_FUNCTION_FIRST; key <= UINETWAIT_KEY_FUNCTION_LAST; ++key)
            FrameRegisterHotkey(frameId, key, FRAME_KEY_ANY_MODIFIERS);
    } else {
        FrameUnregisterHotkey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (uint32_t key = UINETWAIT_KEY_FUNCTION_FIRST; key <= UINETWAIT_KEY_FUNCTION_LAST; ++key)
            FrameUnregisterHotkey(frameId, key, FRAME_KEY_ANY_MODIFIERS);
    }
}

} // namespace

int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlMsgBoxProc, UINETWAIT_NET_STYLES);
        case FRAME_MSG_CREATE:
            FrameSendMessage(frameId, DLG_MSG_MSG_SET_TEXT,
                             const_cast<char16_t*>(TextEncodeId(UINETWAIT_TEXT_WAITING)), nullptr);
            FrameSendMessage(frameId, DLG_MSG_MSG_SET_BTN_2,
                             const_cast<char16_t*>(TextEncodeId(UI_TEXT_CANCEL)), nullptr);
            FrameSetTimer(frameId, UINETWAIT_TIMER, DLG_NET_WAIT_SECONDS);
            FrameSubclass(frameId, UiCtlDlgProc, 0);
            return 0;
        case FRAME_MSG_TIMER:
            ASSERT_MSG(static_cast<const FrameTimerRec*>(msg)->timerId == UINETWAIT_TIMER,
                       "((FrameMsgTimer const *)msg)->code == 0");
            FrameShow(frameId, 1);
            FrameSetFocus(frameId);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The timer message goes straight to Step instead of through UiCtlBoundProc, because Step may
// destroy the dialog. Nothing touches the instance after the call.
int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlMsgBoxProc, UINETWAIT_TIMEOUT_STYLES);
        case FRAME_MSG_TIMER:
            UiCtlInstanceOf<CUiNetWaitTimeout>(hdr)->Step(*static_cast<const FrameTimerRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CUiNetWaitTimeout>(hdr, msg, out);
    }
}

void DlgTimeoutStart(uint32_t dialogId, unsigned seconds)
{
    // The delay of 0 makes the first Step come at once and show the full count; the one-second
    // steps follow from there. Starting with 0 seconds expires on that first Step.
    FrameSetTimer(dialogId, seconds, 0);
}

int32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CHAR:
            // Typed characters are swallowed, so the field's text comes from decoded key names and
            // not from typing.
            return 0;
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlEditProc);
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
            const bool hasText = UiNetWaitEditHasText(frameId);
            // While a key is shown, Escape, Enter and Tab keep their usual meaning in the edit
            // box. In an empty field they fall through and are captured like other keys.
            if ((key == CTL_KEY_ESCAPE || key == CTL_KEY_ENTER || key == CTL_KEY_TAB) && hasText)
                return FrameCallBaseProc(hdr, msg, out);
            if (key == CTL_KEY_BACKSPACE && hasText) {
                CtlEditSetText(frameId, u"");
                FrameNotifyParent(frameId, DLG_KEY_CAPTURE_NOTIFY_KEY, uintptr_t(-1), 0);
                return 0;
            }
            if (key == UINETWAIT_KEY_UNBOUND || key >= CONST_INPUT_KEYS)
                return 0;
            // The name comes back in FRAME_MSG_TEXT_DECODED under this number; key 5 is asked for
            // as 0x10005. The parent is told the key here, without waiting for the text.
            FrTextDecodeCoded(frameId, ConstKeyGetName(key), UINETWAIT_DECODE_KEY + key);
            FrameNotifyParent(frameId, DLG_KEY_CAPTURE_NOTIFY_KEY, key, 0);
            return 0;
        }
        case FRAME_MSG_FOCUS:
            UiNetWaitSetHotkeys(frameId, uintptr_t(msg) != 0);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // Only answers to the capture's own requests are taken. Others, such as the edit box's
            // key 0, go on to the base procedure.
            if (rec->key >= UINETWAIT_DECODE_KEY &&
                rec->key < UINETWAIT_DECODE_KEY + CONST_INPUT_KEYS) {
                CtlEditSetText(frameId, rec->text);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool DlgNetWaitCancelPressed(const FrameNotifyRec& rec)
{
    if (rec.notifyId != DLG_NET_WAIT_NOTIFY_CANCEL)
        return false;
    // Greyed before the screen cancels: the answers that brings may close
    // the dialog.
    FrameEnable(rec.childId, 0);
    return true;
}
