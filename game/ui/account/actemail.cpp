// The e-mail steps after a log-in: the notice that the account's address
// was refused or mail to it came back (change it, send the mail again, go
// on or log out), and the control that changes the address.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gctrans.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uilogin.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"
#include "net/gamelib/gmname.h"

namespace {

// Implements two frames that each send one account request and wait for its answer: a form that
// changes the e-mail address, and a notice that offers links to change it, resend the mail or go
// on. Both follow the same path: disable the frame, open the wait dialog, send the request, and
// take the server's event in OnAppEvent. ActemailRequestAnswered closes the wait and sorts the
// result into cancelled, failed or done. A failure opens an error box whose notification either
// repeats the request or gives the frame back. Success is passed to the parent, which decides what
// comes next.
const uint32_t ACTEMAIL_TEXT_TITLE = 310;
const uint32_t ACTEMAIL_TEXT_EMAIL1 = 312;
const uint32_t ACTEMAIL_TEXT_EMAIL2 = 313;
const uint32_t ACTEMAIL_TEXT_SUBMIT = 33;
const uint32_t ACTEMAIL_TEXT_SAME_ADDRESS = 317;
const uint32_t ACTEMAIL_TEXT_BOXES_DIFFER = 316;
// 0x40000: a control style bit the text control leaves alone.
const uint32_t ACTEMAIL_TITLE_STYLES = 0x40000;
// Each frame hands its own value to GcApiCancelTransactions when its wait dialog is cancelled, 2
// for the change and 4 for the resend.
const uint32_t ACTEMAIL_CANCEL_CHANGE = 2;
const uint32_t ACTEMAIL_CANCEL_RESEND = 4;
const unsigned ACTEMAIL_ADDRESS_CHARS = 64;
// The pitch of the fallback layout: controls are 4 less in height, which leaves the gap between
// rows.
const float ACTEMAIL_ROW = 28;
const float ACTEMAIL_LABEL_WIDTH = 150;

const uint32_t ACTVALID_TEXT_TITLE = 334;
const uint32_t ACTVALID_TEXT_CHANGE = 335;
const uint32_t ACTVALID_TEXT_RESEND = 336;
const uint32_t ACTVALID_TEXT_GO_ON = 337;
const uint32_t ACTVALID_TITLE_STYLES =
    CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ACTVALID_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ACTVALID_BUTTON_STYLES = CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND |
                                        CTLBTN_STYLE_CANCEL | FRAME_STYLE_PARENT_RELAYOUT;

// The answer to the frame's request came (the server's event rec): the wait
// dialog goes; a cancelled request gives the frame back and a refused one
// shows its error in the box child. True when the request went through.
bool ActemailRequestAnswered(uint32_t frame, uint32_t waitCode, uint32_t boxCode,
                             const FrameEventMessageRec& rec)
{
    // The wait goes first, whatever the result, so that it is gone before an error box opens.
    ActNetWaitClose(frame, waitCode);
    const uint32_t result = ActEventResult(rec);
    if (result == GC_TRANS_ERROR_CANCELLED)
        FrameEnable(frame, 1);
    else if (result != 0)
        UiErrorShow(frame, boxCode, rec.messageCode, ActEventRecord(rec));
    // The frame stays disabled on success and on an error. After an error it is the handler of the
    // box that enables it again; after a success the parent has been told and takes over.
    return result == 0;
}

// ---------------------------------------------------------------------------
// The e-mail change

class CActCtlChangeEmail : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // To be called after each change of a field, including changes made by code.
    void UpdateSubmit();
    void Submit();
    void Box(const char16_t* text);
};

// Builds the labels, fields and buttons by code; the child codes given here are the ones the
// handlers and OnSize use to find them again.
void CActCtlChangeEmail::OnCreate(void*)
{
    char16_t account[GC_ACCOUNT_CHARS] = {};
    GcApiGetAccountName(account, GC_ACCOUNT_CHARS);
    FrameCreate(
        m_frameId, ACTEMAIL_TITLE_STYLES, ACT_CHANGE_EMAIL_TITLE, CtlTextProc,
        const_cast<char16_t*>(TextEncode(ACTEMAIL_TEXT_TITLE, TEXT_PARAM_LITERAL_1, account, 0)),
        u"TxtTitle");
    // One entry makes a label and its field. The labels' codes 4, 5 and 6 are repeated in OnSize
    // and must be changed in both places. The password field takes one character less than
    // GC_PASSWORD_CHARS, the size Submit reads it with.
    const struct
    {
        uint32_t label, labelText, edit;
        const char16_t *labelName, *editName;
        unsigned chars;
        uint32_t styles;
    } rows[3] = {
        {4, ACTEMAIL_TEXT_EMAIL1, ACT_CHANGE_EMAIL_EDIT1, u"TxtEmail1", u"EditEmail1",
         ACTEMAIL_ADDRESS_CHARS, CTL_EDIT_STYLE_NO_WHITESPACE},
        {5, ACTEMAIL_TEXT_EMAIL2, ACT_CHANGE_EMAIL_EDIT2, u"TxtEmail2", u"EditEmail2",
         ACTEMAIL_ADDRESS_CHARS, CTL_EDIT_STYLE_NO_WHITESPACE},
        {6, UI_TEXT_PASSWORD, ACT_CHANGE_EMAIL_PASSWORD, u"TxtPass", u"EditPass",
         GC_PASSWORD_CHARS - 1, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_PASTE},
    };
    for (const auto& row : rows) {
        const uint32_t label = ActCreateText(m_frameId, 0, row.label, row.labelText, row.labelName);
        CtlTextSetColor(label, UI_COLOR_LABEL);
        ActCreateEdit(m_frameId, row.styles, row.edit, row.chars, row.editName);
    }
    ActCreateButton(m_frameId, ACT_SUBMIT_STYLES, ACT_CHANGE_EMAIL_SUBMIT,
                    ACTEMAIL_TEXT_SUBMIT, u"BtnSubmit");
    ActCreateButton(m_frameId, ACT_CANCEL_STYLES, ACT_CHANGE_EMAIL_CANCEL,
                    UI_TEXT_CANCEL, u"BtnCancel");
    // The new fields are still empty, so this starts the form with the submit button disabled.
    UpdateSubmit();
    FrameSetFocus(Child(ACT_CHANGE_EMAIL_EDIT1));
    FrameSetForm(m_frameId, u"ActCtlChangeEmail");
}

// Tests only that no field is empty. Whether the address is well formed and the two entries agree
// is left to Submit, so the button can be enabled for input that is then refused.
void CActCtlChangeEmail::UpdateSubmit()
{
    const bool full = CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_EDIT1)) &&
                      CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_EDIT2)) &&
                      CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_PASSWORD));
    FrameEnable(Child(ACT_CHANGE_EMAIL_SUBMIT), full);
}

void CActCtlChangeEmail::Box(const char16_t* text)
{
    // Any earlier box goes first, so that the child code stands for a single box.
    ActDestroyChild(m_frameId, ACT_CHANGE_EMAIL_BOX);
    UiErrorCreateFrame(m_frameId, ACT_CHANGE_EMAIL_BOX, text, false, true);
}

// Checks the addresses locally and sends the request only when they pass. It reads the fields
// afresh on each call, which lets the error box's retry call it again without any saved input.
void CActCtlChangeEmail::Submit()
{
    std::u16string address = ActEditText(Child(ACT_CHANGE_EMAIL_EDIT1), ACTEMAIL_ADDRESS_CHARS + 1);
    std::u16string again = ActEditText(Child(ACT_CHANGE_EMAIL_EDIT2), ACTEMAIL_ADDRESS_CHARS + 1);
    char16_t current[GC_ACCOUNT_CHARS] = {};
    GcApiGetAccountName(current, GC_ACCOUNT_CHARS);
    // Zero lets the request go out; anything else is the id of the text to show.
    const uint32_t refusal = ActCtlChangeEmailCheck(current, address.c_str(), again.c_str());
    // The name was needed only for the comparison, so the copy on the stack is cleared on both
    // paths.
    MemWipe(current, sizeof(current));
    if (refusal) {
        // The bad-address text alone has a place for the address. The box must be made before the
        // wipe below, since the text is built from that string.
        Box(refusal == UI_TEXT_BAD_ADDRESS
                ? TextEncode(refusal, TEXT_PARAM_LITERAL_1, address.c_str(), 0)
                : TextEncodeId(refusal));
    } else {
        // Read only once the addresses have passed, so a local refusal makes no copy of the
        // password.
        std::u16string password = ActEditText(Child(ACT_CHANGE_EMAIL_PASSWORD), GC_PASSWORD_CHARS);
        // Disabling the frame before the request keeps a second click on submit from sending it
        // twice. It is enabled again when the answer says cancelled or when the error box is
        // closed.
        FrameEnable(m_frameId, 0);
        ActNetWaitOpen(m_frameId, ACT_CHANGE_EMAIL_NET_WAIT);
        GcApiAccountChangeEmail(address.c_str(), password.c_str());
        // Wiped as soon as the call returns; the two address strings are wiped after either
        // branch.
        ActWipe(&password);
    }
    ActWipe(&address);
    ActWipe(&again);
}

void CActCtlChangeEmail::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_CHANGE_EMAIL_EDIT1:
        case ACT_CHANGE_EMAIL_EDIT2:
        case ACT_CHANGE_EMAIL_PASSWORD:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateSubmit();
            return;
        case ACT_CHANGE_EMAIL_SUBMIT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Submit();
            return;
        case ACT_CHANGE_EMAIL_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_CANCELLED, 0, 0);
            return;
        case ACT_CHANGE_EMAIL_NET_WAIT:
            // This only asks for the cancellation. The wait dialog closes and the frame comes back
            // when the event with GC_TRANS_ERROR_CANCELLED reaches ActemailRequestAnswered.
            if (DlgNetWaitCancelPressed(rec))
                GcApiCancelTransactions(ACTEMAIL_CANCEL_CHANGE);
            return;
        case ACT_CHANGE_EMAIL_BOX:
            // Closing the box gives the form back with both addresses kept but the password
            // cleared, so UpdateSubmit disables the button until it is typed again, and the focus
            // goes there.
            if (rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
                CtlEditSetText(Child(ACT_CHANGE_EMAIL_PASSWORD), u"");
                ActDestroyChild(m_frameId, ACT_CHANGE_EMAIL_BOX);
                FrameEnable(m_frameId, 1);
                UpdateSubmit();
                FrameSetFocus(Child(ACT_CHANGE_EMAIL_PASSWORD));
            } else if (rec.notifyId == UI_ERROR_NOTIFY_CANCELLED) {
                // This notification means try again: the box goes and the same fields are sent
                // once more, password included, so nothing may be cleared here.
                ActDestroyChild(m_frameId, ACT_CHANGE_EMAIL_BOX);
                Submit();
            }
            return;
        default:
            return;
    }
}

void CActCtlChangeEmail::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    // Events from another sender or with another code are not the answer to this form and must
    // leave the wait dialog open.
    if (rec.senderId != 0 || rec.messageCode != ACT_SERVER_EVENT_EMAIL_CHANGED)
        return;
    if (!ActemailRequestAnswered(m_frameId, ACT_CHANGE_EMAIL_NET_WAIT, ACT_CHANGE_EMAIL_BOX, rec))
        return;
    ActChangeEmailResult change = {};
    // Copies no more than the structure holds and no more than the event brought. A 20-byte event
    // fills the first 20 bytes and the rest stays zero from the initialisation.
    MemCopy(&change, rec.data, rec.bytes < sizeof(change) ? rec.bytes : unsigned(sizeof(change)));
    // The addresses come from the event's bytes, so their last place is set to zero to make sure
    // that both strings end.
    change.oldAddress[63] = change.newAddress[63] = 0;
    // The parent gets a pointer to a local variable: it must use or copy the result during the
    // notification and not keep the pointer.
    FrameNotifyParent(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_CHANGED, 0, uintptr_t(&change));
}

// Places the children by hand when the form can't be applied. In the measured size of 460 by 180
// the title lies at height 144, the three fields at 108, 80 and 52, and the buttons at 16.
void CActCtlChangeEmail::OnSize(void* msg)
{
    if (FrameSetForm(m_frameId, u"ActCtlChangeEmail"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    // Takes y as the distance from the top and turns it into a position counted from the bottom; a
    // missing child is skipped.
    auto place = [&](uint32_t code, float x, float y, float cw) {
        if (const uint32_t child = Child(code))
            FrameSetRect(child, FramePoint{x, h - y - ACTEMAIL_ROW},
                         FramePoint{cw, ACTEMAIL_ROW - 4});
    };
    place(ACT_CHANGE_EMAIL_TITLE, 8, 8, w - 16);
    // Fields start where the labels end, at 8 + 150 = 158; in a width of 460 they are 294 wide,
    // with 8 left at the right.
    const float fieldX = ACTEMAIL_LABEL_WIDTH + 8, fieldW = w - fieldX - 8;
    const uint32_t labels[3] = {4, 5, 6};
    const uint32_t edits[3] = {ACT_CHANGE_EMAIL_EDIT1, ACT_CHANGE_EMAIL_EDIT2,
                               ACT_CHANGE_EMAIL_PASSWORD};
    for (unsigned i = 0; i < 3; ++i) {
        place(labels[i], 8, 16 + ACTEMAIL_ROW * float(i + 1), ACTEMAIL_LABEL_WIDTH);
        place(edits[i], fieldX, 16 + ACTEMAIL_ROW * float(i + 1), fieldW);
    }
    // The buttons take the row after the third field. Their y is worked out here because this
    // helper, unlike place, is given the position already counted from the bottom.
    ActPlaceButtonPair(m_frameId, ACT_CHANGE_EMAIL_SUBMIT, ACT_CHANGE_EMAIL_CANCEL, w,
                       h - (24 + 4 * ACTEMAIL_ROW) - ACTEMAIL_ROW,
                       FramePoint{128, ACTEMAIL_ROW - 4});
}

void CActCtlChangeEmail::OnMeasure(void* msg)
{
    // Five rows of 28 (title, three fields, buttons) and 40 for the margins make 180.
    FrameAnswerMeasure(msg, FramePoint{460, 40 + 5 * ACTEMAIL_ROW});
}

// ---------------------------------------------------------------------------
// The validation notice

class CActDlgValidationError : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Resend();
};

void CActDlgValidationError::OnCreate(void* msg)
{
    // The creation parameter arrives as a pointer to the pointer, hence the double step. The inner
    // pointer and its record may be null, which gives an empty account name; a wrong status is
    // logged and the notice is built all the same.
    const auto* done = *static_cast<const ActLoginDone* const*>(msg);
    const char16_t* account = done && done->record ? done->record->accountName : u"";
    // The log-in frame opens the notice only for refused or returned mail.
    if (!done || !ActDlgValidationIsShown(done->emailStatus))
        LogMsg(1, "E-mail validation notice without a refused or returned address");
    FrameCreate(
        m_frameId, ACTVALID_TITLE_STYLES, ACT_VALIDATION_TITLE, CtlTextProc,
        const_cast<char16_t*>(TextEncode(ACTVALID_TEXT_TITLE, TEXT_PARAM_LITERAL_1, account, 0)),
        nullptr);
    // The order must match the child codes, which are counted up from ACT_VALIDATION_CHANGE: the
    // handler tells the choices apart by code alone.
    const uint32_t texts[3] = {ACTVALID_TEXT_CHANGE, ACTVALID_TEXT_RESEND, ACTVALID_TEXT_GO_ON};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t text =
            ActCreateMarkup(m_frameId, ACTVALID_TEXT_STYLES, ACT_VALIDATION_CHANGE + i,
                            TextEncodeId(texts[i]), nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&UI_COLOR_TEXT),
                         nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_COLOR,
                         const_cast<uint32_t*>(&UI_COLOR_LABEL), nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_HOVER_COLOR,
                         const_cast<uint32_t*>(&UI_COLOR_LINK_HOVER), nullptr);
    }
    // The caption is the cancel text, but a click is reported to the parent as a log-out.
    ActCreateButton(m_frameId, ACTVALID_BUTTON_STYLES, ACT_VALIDATION_LOGOUT, UI_TEXT_CANCEL,
                    nullptr);
}

// Shared by the link and by the error box's retry. The request takes no argument, so nothing has
// to be kept between attempts.
void CActDlgValidationError::Resend()
{
    FrameEnable(m_frameId, 0);
    ActNetWaitOpen(m_frameId, ACT_VALIDATION_NET_WAIT);
    GcApiAccountValidateEmail();
}

void CActDlgValidationError::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    // Each text's link is one choice.
    const bool link = rec.notifyId == CTLTEXTML_NOTIFY_CLICKED;
    switch (rec.childCode) {
        case ACT_VALIDATION_CHANGE:
            if (link)
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_CHANGE, 0, 0);
            return;
        case ACT_VALIDATION_RESEND:
            if (link)
                Resend();
            return;
        case ACT_VALIDATION_GO_ON:
            if (link)
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_GO_ON, 0, 0);
            return;
        case ACT_VALIDATION_LOGOUT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_LOGOUT, 0, 0);
            return;
        case ACT_VALIDATION_NET_WAIT:
            if (DlgNetWaitCancelPressed(rec))
                GcApiCancelTransactions(ACTEMAIL_CANCEL_RESEND);
            return;
        case ACT_VALIDATION_BOX:
            // Try again sends the mail once more and leaves the frame disabled; a plain close
            // enables it so that another choice can be made.
            if (rec.notifyId == UI_ERROR_NOTIFY_CANCELLED) {
                ActDestroyChild(m_frameId, ACT_VALIDATION_BOX);
                Resend();
            } else if (rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
                ActDestroyChild(m_frameId, ACT_VALIDATION_BOX);
                FrameEnable(m_frameId, 1);
            }
            return;
        default:
            return;
    }
}

void CActDlgValidationError::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    if (rec.senderId != 0 || rec.messageCode != ACT_SERVER_EVENT_EMAIL_RESENT)
        return;
    // False covers the cancelled and the failed request, both already dealt with inside the call,
    // so only a success reaches the parent.
    if (ActemailRequestAnswered(m_frameId, ACT_VALIDATION_NET_WAIT, ACT_VALIDATION_BOX, rec))
        FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_MAIL_SENT, 0, 0);
}

void CActDlgValidationError::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float font = FrameGetFontHeight(m_frameId);
    // The rows stand in reading order, title first, and their number is repeated in the call
    // below.
    const ActStackRow rows[] = {
        {ACT_VALIDATION_TITLE, 0, font, 0},
        {ACT_VALIDATION_CHANGE, 0, font, 0},
        {ACT_VALIDATION_RESEND, 0, font, 0},
        {ACT_VALIDATION_GO_ON, 0, font, 0},
    };
    ActStackChildren(m_frameId, size.x, size.y, rows, 4);
    // Centred at the bottom: in a width of 460 the button runs from 166 to 294.
    if (const uint32_t button = FrameGetChild(m_frameId, ACT_VALIDATION_LOGOUT))
        FrameSetRect(button, FramePoint{size.x / 2 - 64, 8}, FramePoint{128, 28});
}

void CActDlgValidationError::OnMeasure(void* msg)
{
    // A fixed size that does not depend on how long the texts are in the current language.
    FrameAnswerMeasure(msg, FramePoint{460, 300});
}

} // namespace

// Every status other than these two gives false; the notice uses the same test to log a call that
// does not fit.
bool ActDlgValidationIsShown(uint32_t emailStatus)
{
    return emailStatus == NET_MAIL_VALIDATION_REJECTED ||
           emailStatus == NET_MAIL_VALIDATION_RETURNED;
}

// Returns 0 or the text id of the first rule broken, so the order decides what the player reads: a
// new address equal to the current one gives 317 even if the second entry differs too. A null
// current skips that test, and a null second entry counts as different.
uint32_t ActCtlChangeEmailCheck(const char16_t* current, const char16_t* address,
                                const char16_t* again)
{
    char16_t lowered[ACTEMAIL_ADDRESS_CHARS] = {};
    // Only the result matters; the lowered copy is wiped unread, and the comparisons below use the
    // address as typed.
    const int checked = GmEmailCheck(lowered, address ? address : u"", ACTEMAIL_ADDRESS_CHARS, 0);
    MemWipe(lowered, sizeof(lowered));
    if (checked != 0)
        return UI_TEXT_BAD_ADDRESS;
    if (current && StrCmp(address, current) == 0)
        return ACTEMAIL_TEXT_SAME_ADDRESS;
    if (!again || StrCmp(address, again) != 0)
        return ACTEMAIL_TEXT_BOXES_DIFFER;
    return 0;
}

int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActCtlChangeEmail>(hdr, msg, out, CtlDefDlgProc);
}

int32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActDlgValidationError>(hdr, msg, out, CtlDefDlgProc);
}
