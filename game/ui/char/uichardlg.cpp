// The delete and rename dialogs of character select.
#include "game/ui/char/uichardlg.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/dialog/dlgconfirmname.h"
#include "game/ui/uierror.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uitext.h"

#include <cstring>

namespace {

// Runs the dialogs that delete or rename a character. Deletion is handed to the shared
// confirm-name helpers, while one rename class serves the forced and the paid variant, told apart
// by m_paid. In a rename, edits drive UpdateButtons, accept leads to Send (after a question when
// paid), and Send locks the dialog and raises a wait child. OnAppEvent takes the result only while
// that child exists, then closes the dialog or unlocks it for another try. The old name is copied
// at creation and the new one at sending, so the result can be compared with the request.
const uint32_t UICHARDLG_TEXT_DELETE_QUESTION = 469;
const uint32_t UICHARDLG_TEXT_DELETE = 448;
const uint32_t UICHARDLG_TEXT_FORCED = 446;
const uint32_t UICHARDLG_TEXT_PAID = 87530;
const uint32_t UICHARDLG_TEXT_CONFIRM = 87755;
const int32_t UICHARDLG_TEXT_STYLE = 8;
const float UICHARDLG_MAX_WIDTH = 450;
const float UICHARDLG_BUTTON_WIDTH = 100;
const float UICHARDLG_EDIT_WIDTH = 250;
// Serves both as the side of the square icon and as the distance its text is moved to the right.
const float UICHARDLG_ICON_INDENT = 32;

const uint32_t UICHARDLG_TEXT_LEFT = 87734;
const uint32_t UICHARDLG_TEXT_NONE_LEFT = 87733;
const uint32_t UICHARDLG_TEXT_MATCH = 87736;
const uint32_t UICHARDLG_TEXT_NO_MATCH = 87735;

// A child whose creation parameter is the coded text of the string id.
uint32_t UichardlgCreate(uint32_t parent, uint32_t code, FrameProc proc, uint32_t textId)
{
    return FrameCreate(parent, 0, code, proc, const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
}

const char16_t* UichardlgName(void* msg)
{
    // The message points to the creation parameter, which is itself the pointer to the name, hence
    // the double indirection. A null name becomes an empty string so that StrCopy has a source.
    const auto* name = *static_cast<const char16_t* const*>(msg);
    return name ? name : u"";
}

// ---------------------------------------------------------------------------
// Delete

class CUiCharDeleteDlg : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // Copied because the name is needed for each later notification, long after the creation
        // message.
        StrCopy(m_name, UichardlgName(msg), GC_CHAR_NAME_CHARS);
        FrameSetTextStyle(m_frameId, UICHARDLG_TEXT_STYLE);
        FrameCreate(m_frameId, 0, DLG_CONFIRM_NAME_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(UICHARDLG_TEXT_DELETE_QUESTION,
                                                     TEXT_PARAM_LITERAL_1, m_name,
                                                     TEXT_PARAM_END)),
                    nullptr);
        const uint32_t edit =
            FrameCreate(m_frameId, 0, DLG_CONFIRM_NAME_EDIT, UiCtlEditProc, nullptr, nullptr);
        // Accept starts disabled, as nothing has been typed yet. Later notifications go to
        // DlgConfirmNameProc together with the stored name.
        FrameEnable(UichardlgCreate(m_frameId, DLG_CONFIRM_NAME_ACCEPT, UiCtlBtnProc,
                                    UICHARDLG_TEXT_DELETE),
                    0);
        UichardlgCreate(m_frameId, DLG_CONFIRM_NAME_CANCEL, UiCtlBtnProc, UI_TEXT_CANCEL);
        FrameSetFocus(edit);
    }

    void OnChildNotify(void* msg) override
    {
        DlgConfirmNameProc(m_frameId, m_name, *static_cast<const FrameNotifyRec*>(msg));
    }

    void OnSize(void* msg) override
    {
        DlgConfirmNameLayout(m_frameId, FrameRectChangedSize(msg), true);
    }

    void OnMeasure(void* msg) override
    {
        // The same helper as in OnSize, with its last argument false and a zero size; what it
        // returns becomes the dialog's measured size.
        FrameAnswerMeasure(msg, DlgConfirmNameLayout(m_frameId, FramePoint{0, 0}, false));
    }

    char16_t m_name[GC_CHAR_NAME_CHARS] = {};
};

// ---------------------------------------------------------------------------
// Rename (forced and paid)

class CUiCharRenameDlg : public UiCtlInstance
{
  public:
    explicit CUiCharRenameDlg(bool paid = false) : m_paid(paid) {}

    void OnCreate(void* msg) override;
    void OnEnable(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnDestroy() override
    {
        // Undoes the registration at the end of OnCreate. The icons are released for the paid
        // dialog alone, because the forced one does not acquire them.
        FrameUnregisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
        if (m_paid)
            UiNameIconsRelease();
    }

    uint32_t NameEntry() const
    {
        // The codes overlap between the variants: 4 is the new name's entry in the forced dialog
        // but the retyped old name in the paid one, where the entry is 5. Looking up a fixed code
        // would read the wrong box.
        return FrameGetChild(m_frameId, m_paid ? UI_RENAME_NAME_PAID : UI_RENAME_NAME_FORCED);
    }
    void NewName(char16_t name[GC_CHAR_NAME_CHARS]) const;
    bool RetypedMatches() const;
    void UpdateButtons();
    void Send();
    float Arrange(float width, float height, bool place);

    bool m_paid;
    char16_t m_oldName[GC_CHAR_NAME_CHARS] = {};
    char16_t m_newName[GC_CHAR_NAME_CHARS] = {};
};

class CUiCharRenamePaidDlg : public CUiCharRenameDlg
{
  public:
    CUiCharRenamePaidDlg() : CUiCharRenameDlg(true) {}
};

void CUiCharRenameDlg::OnCreate(void* msg)
{
    StrCopy(m_oldName, UichardlgName(msg), GC_CHAR_NAME_CHARS);
    FrameSetTextStyle(m_frameId, UICHARDLG_TEXT_STYLE);
    UichardlgCreate(m_frameId, UI_RENAME_CANCEL, UiCtlBtnProc, UI_TEXT_RENAME_CANCEL);
    UichardlgCreate(m_frameId, UI_RENAME_ACCEPT, UiCtlBtnProc, UI_TEXT_RENAME);
    if (m_paid) {
        const uint32_t retype =
            FrameCreate(m_frameId, 0, UI_RENAME_RETYPE, UiCtlEditProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0, UI_RENAME_NAME_PAID, UiNameCreatorProc,
                    reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHARACTER)), nullptr);
        FrameCreate(m_frameId, 0, 6, CtlTextMlProc, nullptr, nullptr);
        // Picks the icon and the text at creation. UpdateButtons asks for the count again before
        // it allows accept.
        const bool left = UiCharRenamesLeft() != 0;
        UichardlgCreate(m_frameId, UI_RENAME_PAID_TEXT_TYPE, CtlTextProc, UI_TEXT_CURRENT_NAME);
        UichardlgCreate(m_frameId, UI_RENAME_PAID_TEXT_NEW, CtlTextProc, UI_TEXT_NEW_NAME);
        CtlImageRecord leftIcon{UiNameIconsAcquire(),
                                left ? UI_NAME_ICON_PASSED : UI_NAME_ICON_FAILED};
        FrameCreate(m_frameId, 0, UI_RENAME_PAID_LEFT_ICON, CtlImageListProc, &leftIcon, nullptr);
        UichardlgCreate(m_frameId, UI_RENAME_PAID_LEFT_TEXT, CtlTextProc,
                        left ? UICHARDLG_TEXT_LEFT : UICHARDLG_TEXT_NONE_LEFT);
        // Reuses the image list acquired for the first icon, so one acquire stands against the one
        // release in OnDestroy. The icon starts as failed because the old name has not been
        // retyped yet.
        CtlImageRecord matchIcon{leftIcon.imageList, UI_NAME_ICON_FAILED};
        FrameCreate(m_frameId, 0, UI_RENAME_PAID_MATCH_ICON, CtlImageListProc, &matchIcon,
                    nullptr);
        UichardlgCreate(m_frameId, UI_RENAME_PAID_MATCH_TEXT, CtlTextProc, UICHARDLG_TEXT_NO_MATCH);
        FrameSendMessage(FrameGetChild(m_frameId, 6), CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncode(UICHARDLG_TEXT_PAID, TEXT_PARAM_LITERAL_1,
                                                          m_oldName, TEXT_PARAM_NUMBER_1,
                                                          UiCharRenamesLeft(), TEXT_PARAM_END)),
                         nullptr);
        FrameSetFocus(retype);
    } else {
        FrameCreate(m_frameId, 0, UI_RENAME_NAME_FORCED, UiNameCreatorProc,
                    reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHARACTER)), nullptr);
        FrameCreate(m_frameId, 0, UI_RENAME_TEXT_FORCED, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(UICHARDLG_TEXT_FORCED, TEXT_PARAM_LITERAL_1,
                                                     m_oldName, TEXT_PARAM_END)),
                    nullptr);
        FrameSetFocus(NameEntry());
    }
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    // Runs last because it looks up the children by code and reads the name entry, so they must
    // all exist.
    UpdateButtons();
}

void CUiCharRenameDlg::NewName(char16_t name[GC_CHAR_NAME_CHARS]) const
{
    // Cleared first, so the name is empty if the entry writes nothing. The size comes from the
    // constant because an array parameter is a pointer here and sizeof would give the pointer's
    // size.
    std::memset(name, 0, GC_CHAR_NAME_CHARS * sizeof(char16_t));
    FrameSendMessage(NameEntry(), NAME_MSG_GET_TEXT,
                     reinterpret_cast<void*>(uintptr_t(GC_CHAR_NAME_CHARS)), name);
}

bool CUiCharRenameDlg::RetypedMatches() const
{
    char16_t typed[NAME_CHECK_CHARS] = {};
    CtlEditGetText(FrameGetChild(m_frameId, UI_RENAME_RETYPE), NAME_CHECK_CHARS, typed);
    return DlgConfirmNameMatches(typed, m_oldName);
}

void CUiCharRenameDlg::UpdateButtons()
{
    // Cancel follows the dialog's own state, so it is locked along with accept while a request is
    // under way.
    const bool enabled = FrameIsEnabled(m_frameId);
    FrameEnable(FrameGetChild(m_frameId, UI_RENAME_CANCEL), enabled ? 1 : 0);
    const uint32_t valid = FrameAsk<uint32_t>(NameEntry(), NAME_MSG_IS_VALID);
    char16_t name[GC_CHAR_NAME_CHARS];
    NewName(name);
    // The new name must be valid and differ from the old one. The paid dialog further needs the
    // old name retyped and a rename left.
    bool allowed = enabled && valid && StrCmp(name, m_oldName) != 0;
    if (m_paid) {
        const bool matches = RetypedMatches();
        CtlImageListSetIndex(FrameGetChild(m_frameId, UI_RENAME_PAID_MATCH_ICON),
                             matches ? UI_NAME_ICON_PASSED : UI_NAME_ICON_FAILED);
        CtlTextSetCoded(FrameGetChild(m_frameId, UI_RENAME_PAID_MATCH_TEXT),
                        TextEncodeId(matches ? UICHARDLG_TEXT_MATCH : UICHARDLG_TEXT_NO_MATCH));
        allowed = allowed && matches && UiCharRenamesLeft() != 0;
    }
    FrameEnable(FrameGetChild(m_frameId, UI_RENAME_ACCEPT), allowed ? 1 : 0);
}

void CUiCharRenameDlg::OnEnable(void* msg)
{
    // The message value is the new state itself, not a pointer to it.
    FrameEnable(NameEntry(), uint32_t(uintptr_t(msg)));
    UpdateButtons();
}

void CUiCharRenameDlg::Send()
{
    NewName(m_newName);
    FrameEnable(m_frameId, 0);
    // The wait child has to exist before the request goes out: OnAppEvent ignores a result that
    // arrives without it.
    FrameCreate(m_frameId, 0, UI_RENAME_WAIT, DlgNetCancelProc, nullptr, nullptr);
    if (m_paid)
        GcApiCharacterRenamePaid(m_oldName, m_newName);
    else
        GcApiCharacterRename(m_oldName, m_newName);
}

void CUiCharRenameDlg::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case UI_RENAME_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                FrameNotifyParent(m_frameId, UI_CHARDLG_NOTIFY_CANCEL, 0, 0);
                FrameDestroy(m_frameId);
            }
            return;
        case UI_RENAME_ACCEPT:
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // A paid rename is confirmed first, and the question's button 6 is the one answer that
            // sends it. A forced rename is sent at once.
            if (m_paid) {
                UiCtlQuestionCreate(m_frameId, DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6,
                                    UI_RENAME_CONFIRM, TextEncodeId(UICHARDLG_TEXT_CONFIRM));
            } else {
                Send();
            }
            return;
        case UI_RENAME_CONFIRM:
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                Send();
            return;
        case UI_RENAME_WAIT:
            // Asks for the cancellation and nothing more; the wait child and the lock are removed
            // in OnAppEvent.
            if (rec.notifyId == DLG_NET_WAIT_NOTIFY_CANCEL)
                GcApiCancelTransactions(0x80000013);
            return;
        default:
            // Tested by notification instead of child code, since codes 4 and 5 stand for
            // different children in the two variants.
            if (rec.notifyId == NAME_NOTIFY_CHANGED || rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateButtons();
            return;
    }
}

void CUiCharRenameDlg::OnAppEvent(void* msg)
{
    const auto* event = static_cast<const FrameEventMessageRec*>(msg);
    const uint32_t expected = m_paid ? GC_NOTIFY_CHAR_RENAMED_PAID : GC_NOTIFY_CHAR_RENAMED;
    // The two variants have separate result codes, and a matching event counts only while this
    // dialog is waiting.
    if (!event || event->messageCode != expected || !FrameGetChild(m_frameId, UI_RENAME_WAIT))
        return;
    GcCharacterResult result = {};
    // Checked before the copy, which reads a whole record from the event's data. A longer event is
    // accepted and its extra bytes are ignored.
    if (event->bytes < sizeof(result) || !event->data) {
        LOG_AT(2, "Rename result of %u bytes dropped", event->bytes);
        return;
    }
    std::memcpy(&result, event->data, sizeof(result));
    // The wait child goes and the dialog is enabled before the outcome is looked at, so a failed
    // rename leaves the player able to try again.
    FrameDestroy(FrameGetChild(m_frameId, UI_RENAME_WAIT));
    FrameEnable(m_frameId, 1);
    // A mismatch is turned into an error code here, so it takes the failure path below and is not
    // counted as a used paid rename.
    if (result.error == 0 && !UiCharRenameResultMatches(result, m_oldName, m_newName))
        result.error = UI_CHARSEL_RENAME_MISMATCH;
    if (result.error == 0) {
        if (m_paid)
            GcApiAddPaidRename();
        // Points into this object's buffers and lives on the stack, so the parent has to copy what
        // it wants to keep during the notification; the dialog is destroyed right after.
        UiPregameRenameRec names{m_oldName, m_newName};
        FrameNotifyParent(m_frameId, UI_CHARDLG_NOTIFY_DONE, 0, uintptr_t(&names));
        FrameDestroy(m_frameId);
        return;
    }
    // Error 1 leaves the dialog open without an error message.
    if (result.error == 1)
        return;
    UiErrorRecord record = {};
    record.code = result.error;
    UiErrorShow(m_frameId, UI_RENAME_ERROR, expected, record);
}

// Serves measuring and placing with one walk over the rows, so both arrive at the same heights.
// Here y is the distance used up from the top, and the result is the full height including the
// buttons. When place is false, height is not read.
float CUiCharRenameDlg::Arrange(float width, float height, bool place)
{
    const float f = FrameGetFontHeight(m_frameId);
    float y = 0;
    // Rows top to bottom: {icon or 0, child, width}.
    struct Row
    {
        uint32_t icon, child;
        float width;
    };
    const Row paid[] = {
        {0, 6, width},
        {UI_RENAME_PAID_LEFT_ICON, UI_RENAME_PAID_LEFT_TEXT, width - UICHARDLG_ICON_INDENT},
        {0, UI_RENAME_PAID_TEXT_TYPE, width},
        {0, UI_RENAME_RETYPE, UICHARDLG_EDIT_WIDTH},
        {UI_RENAME_PAID_MATCH_ICON, UI_RENAME_PAID_MATCH_TEXT, width - UICHARDLG_ICON_INDENT},
        {0, UI_RENAME_PAID_TEXT_NEW, width},
        {0, UI_RENAME_NAME_PAID, width},
    };
    const Row forced[] = {
        {0, UI_RENAME_TEXT_FORCED, width},
        {0, UI_RENAME_NAME_FORCED, width},
    };
    const Row* rows = m_paid ? paid : forced;
    const unsigned count = m_paid ? sizeof(paid) / sizeof(paid[0]) : 2;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t child = FrameGetChild(m_frameId, rows[i].child);
        if (!child)
            continue;
        const float x = rows[i].icon ? UICHARDLG_ICON_INDENT : 0;
        // Measured at the row's own width with no height given, so a text reports the height it
        // needs once wrapped.
        const FramePoint size = FrameMeasure(child, FramePoint{rows[i].width, 0});
        if (place) {
            // Positions count from the bottom. In a dialog 300 high with y at 40, a child 20 high
            // is set at 240, and with a font height of 16 the next row starts at y 76.
            FrameSetRect(child, FramePoint{x, height - y - size.y},
                         FramePoint{rows[i].width, size.y});
            if (rows[i].icon)
                FrameSetRect(FrameGetChild(m_frameId, rows[i].icon),
                             FramePoint{0, height - y - UICHARDLG_ICON_INDENT},
                             FramePoint{UICHARDLG_ICON_INDENT, UICHARDLG_ICON_INDENT});
        }
        // The gap after the last row also separates it from the buttons.
        y += size.y + f;
    }
    const uint32_t cancel = FrameGetChild(m_frameId, UI_RENAME_CANCEL);
    const uint32_t accept = FrameGetChild(m_frameId, UI_RENAME_ACCEPT);
    // Both buttons take the size measured for accept, widened to at least 100. With a width of 450
    // and a font height of 16, cancel covers 117 to 217 and accept starts at 233.
    const FramePoint button = FrameMeasure(accept, FramePoint{UICHARDLG_BUTTON_WIDTH, 0});
    const float bw = button.x > UICHARDLG_BUTTON_WIDTH ? button.x : UICHARDLG_BUTTON_WIDTH;
    if (place) {
        FrameSetRect(cancel, FramePoint{width / 2 - f / 2 - bw, 0}, FramePoint{bw, button.y});
        FrameSetRect(accept, FramePoint{width / 2 + f / 2, 0}, FramePoint{bw, button.y});
    }
    return y + button.y;
}

void CUiCharRenameDlg::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    Arrange(size.x, size.y, true);
}

void CUiCharRenameDlg::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // A limit of 300 gives 300, while 0, a negative limit or 450 and above gives 450.
    const float width = rec->maxWidth > 0 && rec->maxWidth < UICHARDLG_MAX_WIDTH
                            ? rec->maxWidth
                            : UICHARDLG_MAX_WIDTH;
    FrameAnswerMeasure(msg, FramePoint{width, Arrange(width, 0, false)});
}

template <class T>
int32_t UichardlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlDefDlgProc);
    // Without hdr->param the message goes to the base procedure and does not reach the object.
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    return UiCtlBoundProc<T>(hdr, msg, out);
}

} // namespace

bool UiCharRenameResultMatches(const GcCharacterResult& result, const char16_t* oldName,
                               const char16_t* newName)
{
    // StrCmp gives 0 for equal strings, so both the old and the new name have to agree.
    if (!StrCmp(result.name, oldName, GC_CHAR_NAME_CHARS) &&
        !StrCmp(result.newName, newName, GC_CHAR_NAME_CHARS))
        return true;
    LOG_AT(2, "A rename result names other characters than the request; the rename is taken "
              "as failed");
    return false;
}

uint32_t UiCharRenamesLeft()
{
    const uint32_t bought = GcApiGetAccountValue(UI_CHARSEL_VALUE_PAID_RENAMES);
    const uint32_t used = GcApiGetPaidRenameCount();
    // The comparison comes first because the subtraction is unsigned: 3 bought and 1 used leave 2,
    // but 1 bought and 3 used would wrap to a huge count.
    return bought > used ? bought - used : 0;
}

int32_t UiCharDeleteDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UichardlgProc<CUiCharDeleteDlg>(hdr, msg, out);
}

int32_t UiCharRenameDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UichardlgProc<CUiCharRenameDlg>(hdr, msg, out);
}

int32_t UiCharRenamePaidDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UichardlgProc<CUiCharRenamePaidDlg>(hdr, msg, out);
}
