// Re-authentication: the player retypes the password of the account that
// is logged in and the client logs in again; and the small prompt other
// windows embed to open it.
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gctrans.h"
#include "game/pref/pref.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uilogin.h"
#include "game/ui/uinetwait.h"

namespace {

const uint32_t ACTAUTH_TEXT_TITLE = 343;
const uint32_t ACTAUTH_TEXT_LOGIN = 344;
const uint32_t ACTAUTH_TEXT_CANCEL = 345;
// 0x2000: a style bit the log-in control leaves alone.
const uint32_t ACTAUTH_CONTROL_FROM_GAME =
    ACT_CTL_LOGIN_STYLE_NO_REMEMBER | 0x2000 | ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT;
// Used when no character is being played; it differs from the set above only in leaving out
// 0x2000.
const uint32_t ACTAUTH_CONTROL_FROM_PREFS =
    ACT_CTL_LOGIN_STYLE_NO_REMEMBER | ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT;
const uint32_t ACTAUTH_RESULT_PASSWORD = 11;
const uint32_t ACTAUTH_RESULT_SHOWN_AS = 3039;
const uint32_t ACTAUTH_RESULT_SHOWN_CODE = 247;
const uint32_t ACTAUTH_RESULT_LOGOUT = 8;
const uint32_t ACTAUTH_CANCEL_LOGIN = 1;
const unsigned ACTAUTH_CHARACTER_CHARS = 20;

const uint32_t UIREAUTH_TEXT_BUTTON = 485;
const uint32_t UIREAUTH_TEXT = 484;
const uint32_t UIREAUTH_BUTTON_STYLES =
    CTLBTN_STYLE_WIDTH_6 | UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT;
const uint32_t UIREAUTH_TEXT_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER;

// Start opens the wait box and sends the log-in, OnAppEvent takes the result, and OnChildNotify
// closes an error box so that the player can try again. The wait child doubles as the marker that
// this dialog has a log-in running; there is no separate state field.
class CActDlgAuth : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t Control() const { return FrameGetChild(m_frameId, ACT_DLG_AUTH_LOGIN); }
    void Start();
};

void CActDlgAuth::OnCreate(void*)
{
    char16_t account[GC_ACCOUNT_CHARS] = {};
    GcApiGetAccountName(account, GC_ACCOUNT_CHARS);
    char16_t character[ACTAUTH_CHARACTER_CHARS + 1] = {};
    const char16_t* playing = GcApiGetCurrentCharacter();
    // A character in play wins over the one stored in the preferences, and the same test picks the
    // control's style. With neither, the name is empty.
    const bool fromGame = playing && playing[0];
    const char16_t* stored = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    StrCopy(character, fromGame ? playing : (stored ? stored : u""), ACTAUTH_CHARACTER_CHARS + 1);
    const uint32_t title =
        ActCreateText(m_frameId, 0, ACT_DLG_AUTH_TITLE, ACTAUTH_TEXT_TITLE, u"TxtTitle");
    FrameSetTextStyle(title, 1);
    // The defaults and both name buffers live on this function's stack, so the control must take
    // what it needs while FrameCreate runs.
    const ActLoginDefaults defaults{account, character};
    FrameCreate(m_frameId, fromGame ? ACTAUTH_CONTROL_FROM_GAME : ACTAUTH_CONTROL_FROM_PREFS,
                ACT_DLG_AUTH_LOGIN, ActCtlLoginProc, const_cast<ActLoginDefaults*>(&defaults),
                u"CtlLogin");
    ActCreateButton(m_frameId, ACT_SUBMIT_STYLES, ACT_DLG_AUTH_BTN_LOGIN, ACTAUTH_TEXT_LOGIN,
                    u"BtnLogin");
    ActCreateButton(m_frameId, ACT_CANCEL_STYLES, ACT_DLG_AUTH_BTN_CANCEL, ACTAUTH_TEXT_CANCEL,
                    u"BtnCancel");
    // Asked once for the button's first state; later changes arrive as validity notifications in
    // OnChildNotify.
    const uint32_t valid = FrameAsk<uint32_t>(Control(), ACT_CTL_LOGIN_MSG_IS_VALID);
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_AUTH_BTN_LOGIN), valid != 0);
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// The wait box must exist before a result can arrive, since OnAppEvent ignores a log-in event when
// it finds none. The dialog then stays disabled until a cancelled result or the closing of an
// error box enables it; success leaves it disabled.
void CActDlgAuth::Start()
{
    ActLoginCredentials credentials;
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_READ, &credentials, nullptr);
    ActNetWaitOpen(m_frameId, ACT_DLG_AUTH_NET_WAIT);
    FrameEnable(m_frameId, 0);
    // An empty password goes as it is (a backslash account needs none).
    GcApiLogin(credentials.account, credentials.password, nullptr);
    // The password is removed from the local record and from the control right after the call, so
    // another attempt needs it typed again.
    ActLoginCredentialsWipe(&credentials);
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
}

void CActDlgAuth::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_DLG_AUTH_LOGIN:
            if (rec.notifyId == ACT_CTL_LOGIN_NOTIFY_VALIDITY)
                FrameEnable(FrameGetChild(m_frameId, ACT_DLG_AUTH_BTN_LOGIN), rec.param != 0);
            return;
        case ACT_DLG_AUTH_BTN_LOGIN:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Start();
            return;
        case ACT_DLG_AUTH_BTN_CANCEL:
            // The dialog only reports the cancel and does not destroy itself. In UiErrorAuthProc
            // the parent does that.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_CANCELLED, 0, 0);
            return;
        case ACT_DLG_AUTH_NET_WAIT:
            // This only asks for the cancellation. Closing the wait box and enabling the dialog
            // happen in OnAppEvent, once the cancelled result arrives.
            if (DlgNetWaitCancelPressed(rec))
                GcApiCancelTransactions(ACTAUTH_CANCEL_LOGIN);
            return;
        case ACT_DLG_AUTH_ERROR_PASSWORD:
        case ACT_DLG_AUTH_ERROR_3039:
        case ACT_DLG_AUTH_ERROR_ACCOUNT:
            if (rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
                // The dialog has been disabled since Start, so it is enabled before the focus is
                // set. An account error leads to the account field, the other two to the control's
                // usual focus.
                ActDestroyChild(m_frameId, rec.childCode);
                FrameEnable(m_frameId, 1);
                FrameSendMessage(Control(),
                                 rec.childCode == ACT_DLG_AUTH_ERROR_ACCOUNT
                                     ? ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT
                                     : ACT_CTL_LOGIN_MSG_FOCUS,
                                 nullptr, nullptr);
            }
            return;
        default:
            return;
    }
}

void CActDlgAuth::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    if (rec.senderId != 0 || rec.messageCode != ACT_SERVER_EVENT_LOGIN)
        return;
    if (!FrameGetChild(m_frameId, ACT_DLG_AUTH_NET_WAIT))
        return; // not this dialog's log-in
    // Closed before the result is judged, so that each outcome leaves the marker cleared for the
    // next attempt.
    ActNetWaitClose(m_frameId, ACT_DLG_AUTH_NET_WAIT);
    UiErrorRecord record = ActEventRecord(rec);
    switch (record.code) {
        case 0:
            FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_DONE, 0, 0);
            return;
        case GC_TRANS_ERROR_CANCELLED:
            // No error box opens for a cancelled log-in, so the dialog must be enabled here rather
            // than on a box's closing.
            FrameEnable(m_frameId, 1);
            return;
        case ACTAUTH_RESULT_PASSWORD:
            UiErrorShow(m_frameId, ACT_DLG_AUTH_ERROR_PASSWORD, ACT_SERVER_EVENT_LOGIN, record);
            return;
        case ACTAUTH_RESULT_SHOWN_AS:
            // The box receives 247 instead of 3039, while its separate child code still lets
            // OnChildNotify recognise it when it closes.
            record.code = ACTAUTH_RESULT_SHOWN_CODE;
            UiErrorShow(m_frameId, ACT_DLG_AUTH_ERROR_3039, ACT_SERVER_EVENT_LOGIN, record);
            return;
        case ACTAUTH_RESULT_LOGOUT:
            // Logs out before the box is shown. Closing the box then leads to the account field,
            // as for results without a case of their own.
            GcApiLogout();
            UiErrorShow(m_frameId, ACT_DLG_AUTH_ERROR_ACCOUNT, ACT_SERVER_EVENT_LOGIN, record);
            return;
        default:
            UiErrorShow(m_frameId, ACT_DLG_AUTH_ERROR_ACCOUNT, ACT_SERVER_EVENT_LOGIN, record);
            return;
    }
}

void CActDlgAuth::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    // Positions count up from the bottom. With h = 190 the title covers 154 to 182 and the control
    // 48 to 146, which leaves a gap of 8 between them and the strip below 48 for the buttons.
    if (const uint32_t title = FrameGetChild(m_frameId, ACT_DLG_AUTH_TITLE))
        FrameSetRect(title, FramePoint{8, h - 36}, FramePoint{w - 16, 28});
    if (const uint32_t control = Control())
        FrameSetRect(control, FramePoint{8, 48}, FramePoint{w - 16, h - 92});
    ActPlaceButtonPair(m_frameId, ACT_DLG_AUTH_BTN_LOGIN, ACT_DLG_AUTH_BTN_CANCEL, w, 8,
                       FramePoint{128, 30});
}

void CActDlgAuth::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{440, 190});
}

// A text and a button that opens the re-authentication screen as a child. The button is off from
// the click until the child reports that it was closed; other notifications from the child leave
// it off.
class CUiReauthPrompt : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        ActCreateButton(m_frameId, UIREAUTH_BUTTON_STYLES, UI_REAUTH_PROMPT_BUTTON,
                        UIREAUTH_TEXT_BUTTON, nullptr);
        ActCreateText(m_frameId, UIREAUTH_TEXT_STYLES, UI_REAUTH_PROMPT_TEXT, UIREAUTH_TEXT,
                      nullptr);
    }

    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        const uint32_t button = FrameGetChild(m_frameId, UI_REAUTH_PROMPT_BUTTON);
        if (rec.childCode == UI_REAUTH_PROMPT_BUTTON && rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
            // Disabled before the screen opens, so that one click is enough to block the next; the
            // check below keeps an existing screen from being created twice.
            FrameEnable(button, 0);
            if (!FrameGetChild(m_frameId, UI_REAUTH_PROMPT_DIALOG))
                UiScreenCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_REAUTH_PROMPT_DIALOG,
                               UI_SCREEN_REAUTH, nullptr);
        } else if (rec.childCode == UI_REAUTH_PROMPT_DIALOG &&
                   rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
            // Cancelled (the box is gone): the player may try again.
            FrameEnable(button, 1);
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float w = size.x, h = size.y;
        if (const uint32_t text = FrameGetChild(m_frameId, UI_REAUTH_PROMPT_TEXT))
            FrameSetRect(text, FramePoint{0.125f * w, 0.45f * h}, FramePoint{0.75f * w, 0.5f * h});
        if (const uint32_t button = FrameGetChild(m_frameId, UI_REAUTH_PROMPT_BUTTON)) {
            // The button keeps its measured size and is centred: with w = 400 and a wanted width
            // of 100 it starts at 150. Its lower edge is at 0.25 h, beneath the text, which starts
            // at 0.45 h.
            const FramePoint wanted = FrameMeasureUnbounded(button);
            FrameSetRect(button, FramePoint{(w - wanted.x) / 2, 0.25f * h}, wanted);
        }
    }
};

} // namespace

int32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActDlgAuth>(hdr, msg, out, CtlDefDlgProc,
                                     FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
}

// A frame that hosts the log-in dialog in place of an ordinary error box. It translates the
// dialog's two outcomes into error-box answers for its own parent and then destroys itself, so it
// answers once.
int32_t UiErrorAuthProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            // The base handles creation before the dialog is added, and its result is what the
            // caller gets.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const uint32_t dialog = FrameCreate(hdr->frameId, 0, UI_ERROR_AUTH_DIALOG,
                                                ActDlgAuthProc, nullptr, u"ActDlgAuth");
            FrameSubclass(dialog, UiCtlDlgProc, 0);
            return result;
        }
        case FRAME_MSG_DRAW:
            // Answered without the base procedure, so this frame draws nothing of its own around
            // the dialog.
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != UI_ERROR_AUTH_DIALOG)
                return 0;
            // Logged in again: the failed request may be tried again (the
            // error box's second answer); cancelled: the box was closed.
            uint32_t answer;
            if (rec->notifyId == ACT_DLG_AUTH_NOTIFY_DONE)
                answer = UI_ERROR_NOTIFY_CANCELLED;
            else if (rec->notifyId == ACT_DLG_AUTH_NOTIFY_CANCELLED)
                answer = UI_ERROR_NOTIFY_CLOSED;
            else
                return 0;
            // The id is copied before the parent is told, and the frame is destroyed only
            // afterwards, so the answer comes from a frame that still exists. Nothing may use the
            // frame after that.
            const uint32_t self = hdr->frameId;
            FrameNotifyParent(self, answer, 0, 0);
            FrameDestroy(self);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t UiReauthPromptProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CUiReauthPrompt>(hdr, msg, out, FrameDefProc);
}
