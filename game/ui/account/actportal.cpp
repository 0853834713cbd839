// The portal's steps of a log-in: the choice of one of the portal user's
// game accounts, and the second authentication with a code.
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcportal.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <vector>

namespace {

// Runs two log-in dialogs, each bound to its frame procedure by ActBoundProc. The account choice
// fills a sorted list from the portal's accounts and reports the chosen name to its parent, which
// carries on from there. The second authentication sends the typed code itself through
// GcApiPortalSecondaryAuth, then waits for the server's login event before asking its parent to
// close it. Both disable their submitting button once a request is under way.
const uint32_t ACTPORTAL_TEXT_CHOOSE = 88097;
const uint32_t ACTPORTAL_TEXT_STYLES = FRAME_STYLE_PARENT_QUEUE;
// 0x20000: a control style bit the frame list leaves alone.
const uint32_t ACTPORTAL_LIST_STYLES = 0x20000;
const uint32_t ACTPORTAL_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
// Set when a name has been reported to the parent and not cleared afterwards, so the OK button
// stays disabled for the rest of the dialog's life.
const uint32_t ACTPORTAL_FLAG_TRANSACTION_ISSUED = 0x2;
// Both dialogs use this id, and the second one uses it for the address it displays as well as for
// the one it opens.
const unsigned ACTPORTAL_URL_ACCOUNT = 10;
// Counts the terminator, so a stored name holds at most 127 characters; a name of 128 or more is
// cut to 127.
const unsigned ACTPORTAL_NAME_CHARS = 128;
// An account name keeps the list's text style, with a soft shadow.
const uint32_t ACTPORTAL_NAME_FONT_FLAGS = GR_FONT_SOFT_SHADOW;

const uint32_t ACTSECOND_TEXT_REASON_4 = 99707;
const uint32_t ACTSECOND_TEXT_REASON = 88922;
const uint32_t ACTSECOND_TEXT_LINK = 100278;
const uint32_t ACTSECOND_TEXT_LABEL = 100276;
const uint32_t ACTSECOND_TEXT_REMEMBER = 100277;
const uint32_t ACTSECOND_CODE_STYLES =
    CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_NO_WHITESPACE | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTSECOND_REMEMBER_STYLES = CTLBTN_STYLE_CHECKBOX;
const uint32_t ACTSECOND_SUBMIT_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTSECOND_CANCEL_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL | FRAME_STYLE_PARENT_QUEUE;
const unsigned ACTSECOND_CODE_CHARS = 8;
// Larger than the 8 characters given to the edit field, which leaves room for a full code and its
// terminator.
const unsigned ACTSECOND_READ_CHARS = 16;
const unsigned ACTSECOND_URL_BYTES = 256;
const uint32_t ACTSECOND_REASON_4 = 4;

// An account name of the list; the selected one changes colour. A press
// tells the list CTLFRAMELIST_ITEM_NOTIFY_SELECT, which selects the name, or
// ACTPORTAL_ITEM_NOTIFY_DOUBLE_CLICK for a double click.
const uint32_t ACTPORTAL_ITEM_NOTIFY_DOUBLE_CLICK = 8;
int32_t ActportalItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The press ends here and does not reach the text control underneath. Only the lowest bit of
    // doubleClick decides which notification is sent.
    if (hdr->msgId == FRAME_MSG_BUTTON_DOWN) {
        const auto* press = static_cast<const FrameMouseRec*>(msg);
        FrameNotifyParent(hdr->frameId,
                          (press->doubleClick & 1) ? ACTPORTAL_ITEM_NOTIFY_DOUBLE_CLICK
                                                   : CTLFRAMELIST_ITEM_NOTIFY_SELECT,
                          0, 0);
        return 0;
    }
    // These messages come from the list to its items, so the colour follows the selection without
    // the dialog tracking the previously selected item.
    if (hdr->msgId == CTLFRAMELIST_ITEM_SELECT || hdr->msgId == CTLFRAMELIST_ITEM_DESELECT) {
        CtlTextSetColor(hdr->frameId,
                        hdr->msgId == CTLFRAMELIST_ITEM_SELECT ? UI_COLOR_LABEL : UI_COLOR_TEXT);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The list's item codes are indices into m_names. The vector is filled and sorted in OnCreate and
// must not change afterwards, or a selection would name the wrong account.
class CActDlgChooseAcct : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t List() const { return FrameGetChild(m_frameId, ACT_CHOOSE_ACCT_LIST); }
    const std::u16string* Selected() const;
    void Update();

    uint32_t m_flags = 0;
    std::vector<std::u16string> m_names;
    // Holds its own copy of the reported name, because the notification passes a raw character
    // pointer that must stay valid while the parent handles it.
    std::u16string m_chosen;
};

// Creates the controls first, then collects, filters and sorts the names, and only then adds
// items. Update comes last because it looks up both the OK button and the selection.
void CActDlgChooseAcct::OnCreate(void*)
{
    ActCreateMarkup(m_frameId, ACTPORTAL_TEXT_STYLES, ACT_CHOOSE_ACCT_TEXT,
                    TextEncodeId(ACTPORTAL_TEXT_CHOOSE), nullptr);
    // The first name is selected once every item wears its colouring proc
    // (a list that selects its first item as it is added would tell a bare
    // text control).
    const uint32_t list = FrameCreate(m_frameId, ACTPORTAL_LIST_STYLES, ACT_CHOOSE_ACCT_LIST,
                                      CtlFrameListSelProc, nullptr, nullptr);
    ActCreateButton(m_frameId, ACTPORTAL_BUTTON_STYLES, ACT_CHOOSE_ACCT_CANCEL,
                    UI_TEXT_CANCEL, nullptr);
    ActCreateButton(m_frameId, ACTPORTAL_BUTTON_STYLES, ACT_CHOOSE_ACCT_OK, UI_TEXT_LOG_IN,
                    nullptr);
    // Zeroed beforehand, so names stays null if the call fills in nothing; the loop then adds no
    // names and the list stays empty.
    PortalAccountList accounts = {};
    GcApiPortalGetAccountList(&accounts);
    for (uint32_t i = 0; accounts.names && i < accounts.count; ++i) {
        // One element longer than the copy limit and zeroed, so a name that fills all
        // PORTAL_ACCOUNT_CHARS characters is still terminated.
        char16_t name[PORTAL_ACCOUNT_CHARS + 1] = {};
        StrCopy(name, accounts.names[i], PORTAL_ACCOUNT_CHARS);
        // Empty names are dropped, so an index into m_names need not match the index in the
        // portal's account list.
        if (name[0])
            m_names.emplace_back(name, StrLen(name) < ACTPORTAL_NAME_CHARS
                                           ? StrLen(name)
                                           : ACTPORTAL_NAME_CHARS - 1);
    }
    // Must happen before the items are added, since each item's code is its position in the sorted
    // vector. The comparison ignores case, and duplicate names are kept.
    std::sort(m_names.begin(), m_names.end(), [](const std::u16string& a, const std::u16string& b) {
        return StrCmpI(a.c_str(), b.c_str()) < 0;
    });
    for (uint32_t i = 0; i < m_names.size(); ++i) {
        const uint32_t item = CtlFrameListAddItem(list, 0, i, CtlTextProc, nullptr);
        // The subclass has to be in place before any selection, because it is what handles the
        // list's select and deselect messages.
        FrameSubclass(item, ActportalItemProc, 0);
        FrameSetMouseFlags(item, FRAME_MOUSE_LEFT, 0);
        CtlTextSetFlags(item, ACTPORTAL_NAME_FONT_FLAGS);
        CtlTextSetText(item, m_names[i].c_str());
        CtlTextSetColor(item, UI_COLOR_TEXT);
    }
    if (!m_names.empty()) {
        CtlFrameListSelect(list, 0);
        // Colours the first item directly, so its highlight does not depend on a select message
        // having arrived.
        if (const uint32_t first = CtlFrameListGetItemFrameId(list, 0))
            CtlTextSetColor(first, UI_COLOR_LABEL);
    }
    Update();
}

// Returns null when nothing is selected or the code lies beyond the names. Otherwise the pointer
// refers into m_names and is owned by the dialog.
const std::u16string* CActDlgChooseAcct::Selected() const
{
    uint32_t code = 0;
    if (!CtlFrameListGetSelection(List(), &code) || code >= m_names.size())
        return nullptr;
    return &m_names[code];
}

// OK is enabled only if no choice has been reported and the selected name differs from the current
// account's name. With "Ann" as the current name, selecting "Ann" disables the button and
// selecting "Bea" enables it. A missing or empty current name counts as different.
void CActDlgChooseAcct::Update()
{
    const std::u16string* selected = Selected();
    const CharCliAcctNameData* current = CharCliGetAccountNameData();
    const bool differs = selected && (!current || !current->name || !current->name[0] ||
                                      StrCmp(selected->c_str(), current->name) != 0);
    FrameEnable(FrameGetChild(m_frameId, ACT_CHOOSE_ACCT_OK),
                !(m_flags & ACTPORTAL_FLAG_TRANSACTION_ISSUED) && differs);
}

void CActDlgChooseAcct::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_CHOOSE_ACCT_LIST:
            // A cleared selection matters as much as a new one: Selected then returns null and
            // Update disables OK.
            if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED ||
                rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED)
                Update();
            return;
        case ACT_CHOOSE_ACCT_OK: {
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            ASSERT_MSG(!(m_flags & ACTPORTAL_FLAG_TRANSACTION_ISSUED),
                       "!(m_flags & FLAG_TRANSACTION_ISSUED)");
            const std::u16string* selected = Selected();
            // Leaves before the flag is set, so the player can still choose a name afterwards.
            if (!selected)
                return;
            // The order matters: copy the name, set the flag, let Update disable OK from that
            // flag, and notify the parent last, so no member is touched after the parent has
            // reacted.
            m_chosen = *selected;
            m_flags |= ACTPORTAL_FLAG_TRANSACTION_ISSUED;
            Update();
            FrameNotifyParent(m_frameId, ACT_CHOOSE_ACCT_NOTIFY_CHOSEN, 0,
                              uintptr_t(m_chosen.c_str()));
            return;
        }
        case ACT_CHOOSE_ACCT_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_CHOOSE_ACCT_NOTIFY_CANCELLED, 0, 0);
            return;
        case ACT_CHOOSE_ACCT_TEXT:
            // The text reacts only to a click whose parameter is 1; clicks with other values are
            // ignored.
            if (rec.notifyId == CTLTEXTML_NOTIFY_CLICKED && rec.param == 1)
                UiOpenUrlById(ACTPORTAL_URL_ACCOUNT);
            return;
        default:
            return;
    }
}

// The list takes the height left after 140 units for the text, gaps and buttons, so a height of
// 320 gives it 180. It has to be recomputed on each size change.
void CActDlgChooseAcct::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    const ActStackRow rows[] = {{ACT_CHOOSE_ACCT_TEXT, 0, 8, 0},
                                {ACT_CHOOSE_ACCT_LIST, h - 140, 8, 0}};
    ActStackChildren(m_frameId, w, h - 8, rows, 2);
    ActPlaceButtonPair(m_frameId, ACT_CHOOSE_ACCT_CANCEL, ACT_CHOOSE_ACCT_OK, w, 8,
                       FramePoint{120, 28});
}

void CActDlgChooseAcct::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{400, 320});
}

// Keeps no fields of its own: the code and the remember choice live in their controls until
// submission, and the outcome arrives later through OnAppEvent.
class CActDlgSecondaryAuth : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
};

void CActDlgSecondaryAuth::OnCreate(void* msg)
{
    // The creation parameter is a number carried in a pointer, not an address, so it is converted
    // and compared but never dereferenced. A value of 4 picks its own text; all others share the
    // general one.
    const uintptr_t reason = reinterpret_cast<uintptr_t>(*static_cast<void**>(msg));
    // The login outcome comes as an event message, which OnAppEvent handles; without this
    // registration the dialog would not learn of it and would not ask to close.
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    ActCreateMarkup(m_frameId, 0, ACT_SECOND_AUTH_TEXT,
                    TextEncodeId(reason == ACTSECOND_REASON_4 ? ACTSECOND_TEXT_REASON_4
                                                              : ACTSECOND_TEXT_REASON),
                    nullptr);
    char address[ACTSECOND_URL_BYTES] = {};
    UrlGet(ACTPORTAL_URL_ACCOUNT, "", ACTSECOND_URL_BYTES, address);
    char16_t wide[ACTSECOND_URL_BYTES] = {};
    // Both buffers can have the same length, because UTF-8 text never needs more UTF-16 units than
    // it has bytes.
    StrFromUtf8(wide, address, ACTSECOND_URL_BYTES);
    ActCreateMarkup(m_frameId, 0, ACT_SECOND_AUTH_LINK,
                    TextEncode(ACTSECOND_TEXT_LINK, TEXT_PARAM_LITERAL_1, wide, 0), nullptr);
    ActCreateText(m_frameId, 0, ACT_SECOND_AUTH_LABEL, ACTSECOND_TEXT_LABEL, nullptr);
    const uint32_t code = ActCreateEdit(m_frameId, ACTSECOND_CODE_STYLES, ACT_SECOND_AUTH_CODE,
                                        ACTSECOND_CODE_CHARS, nullptr);
    // The code keeps its plain look but stays out of recordings.
    CtlEditSetSecret(code, true);
    // Remembering the computer is the player's choice, never the default.
    const uint32_t remember =
        ActCreateButton(m_frameId, ACTSECOND_REMEMBER_STYLES, ACT_SECOND_AUTH_REMEMBER,
                        ACTSECOND_TEXT_REMEMBER, nullptr);
    CtlBtnSetChecked(remember, false);
    ActCreateButton(m_frameId, ACTSECOND_SUBMIT_STYLES, ACT_SECOND_AUTH_SUBMIT, UI_TEXT_LOG_IN,
                    nullptr);
    ActCreateButton(m_frameId, ACTSECOND_CANCEL_STYLES, ACT_SECOND_AUTH_CANCEL,
                    UI_TEXT_CANCEL, nullptr);
    // Puts the focus in the code field, so the player can type at once.
    FrameSetFocus(code);
}

void CActDlgSecondaryAuth::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_SECOND_AUTH_SUBMIT: {
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // Disabled before the request goes out, so a second click cannot send another one.
            // Nothing in this dialog enables it again; the login event leads to closing instead.
            FrameEnable(rec.childId, 0);
            char16_t code[ACTSECOND_READ_CHARS] = {};
            CtlEditGetText(FrameGetChild(m_frameId, ACT_SECOND_AUTH_CODE), ACTSECOND_READ_CHARS,
                           code);
            // Emptied as soon as the code is copied out, so the control no longer holds it while
            // the request is pending.
            CtlEditSetText(FrameGetChild(m_frameId, ACT_SECOND_AUTH_CODE), u"");
            const bool remember =
                CtlBtnGetChecked(FrameGetChild(m_frameId, ACT_SECOND_AUTH_REMEMBER));
            GcApiPortalSecondaryAuth(code, remember ? 1 : 0);
            // The wipe must follow the request, which reads this buffer, and it keeps the code
            // from lingering on the stack after the method returns.
            MemWipe(code, sizeof(code));
            return;
        }
        case ACT_SECOND_AUTH_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Guards against a second close notification from repeated clicks. No request is
                // sent on this path.
                FrameEnable(rec.childId, 0);
                FrameNotifyParent(m_frameId, ACT_SECOND_AUTH_NOTIFY_CLOSE, 0, 0);
            }
            return;
        case ACT_SECOND_AUTH_LINK:
            if (rec.notifyId == CTLTEXTML_NOTIFY_CLICKED)
                UiOpenUrlById(ACTPORTAL_URL_ACCOUNT);
            return;
        default:
            return;
    }
}

// Reacts only to login events with sender 0. Each of them makes the dialog ask its parent to
// close, whatever the result was.
void CActDlgSecondaryAuth::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    if (rec.senderId != 0 || rec.messageCode != ACT_SERVER_EVENT_LOGIN)
        return;
    // Cancel stays usable only for the listed results: 42 leaves it enabled, while 43 disables it
    // before the close notification goes out.
    if (!ActDlgSecondaryAuthIsKnownResult(ActEventResult(rec)))
        FrameEnable(FrameGetChild(m_frameId, ACT_SECOND_AUTH_CANCEL), 0);
    FrameNotifyParent(m_frameId, ACT_SECOND_AUTH_NOTIFY_CLOSE, 0, 0);
}

void CActDlgSecondaryAuth::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    const ActStackRow rows[] = {{ACT_SECOND_AUTH_TEXT, 0, 4, 0},
                                {ACT_SECOND_AUTH_LINK, 0, 4, 0},
                                {ACT_SECOND_AUTH_LABEL, 22, 2, 0},
                                {ACT_SECOND_AUTH_CODE, 24, 4, 120},
                                {ACT_SECOND_AUTH_REMEMBER, 24, 4, 0}};
    // The count is passed by hand and must match the array when a row is added or removed. Rows
    // are stacked in array order, so the label stays directly above the code field.
    ActStackChildren(m_frameId, w, h - 4, rows, 5);
    ActPlaceButtonPair(m_frameId, ACT_SECOND_AUTH_SUBMIT, ACT_SECOND_AUTH_CANCEL, w, 4,
                       FramePoint{120, 26});
}

void CActDlgSecondaryAuth::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{400, 200});
}

} // namespace

// Has external linkage, so code outside the dialog can apply the same test that OnAppEvent uses to
// decide about Cancel.
bool ActDlgSecondaryAuthIsKnownResult(uint32_t result)
{
    return result == 42 || result == 49 || result == 241 || result == 244;
}

// The dialog classes are local to the unnamed namespace, so this procedure and
// ActDlgSecondaryAuthProc are how other code creates them. FrameDefProc serves as the base
// procedure for both.
int32_t ActDlgChooseAcctProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActDlgChooseAcct>(hdr, msg, out, FrameDefProc);
}

int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActDlgSecondaryAuth>(hdr, msg, out, FrameDefProc);
}
