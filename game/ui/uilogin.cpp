// The log-in dialog and the log-in control.
#include "game/ui/uilogin.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/net/cli/gctrans.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/uiactevent.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"
#include "net/diaglib/diaglib.h"
#include "net/gamelib/gmname.h"

#include <string>

namespace {

// Strings.
const uint32_t ACTLOGIN_TEXT_ACCOUNT = 171;
const uint32_t ACTLOGIN_TEXT_CREATE = 174;
const uint32_t ACTLOGIN_TEXT_REMEMBER = 175;
const uint32_t ACTLOGIN_TEXT_FORGOT = 177;
const uint32_t ACTLOGIN_TEXT_TERRITORY = 47364;
const uint32_t ACTLOGIN_TEXT_NET_DIAG = 82770;
const uint32_t ACTLOGIN_TERRITORY_TEXTS[LOGIN_TERRITORIES] = {47369, 47368, 47759};
// Runs parallel to the texts above, and the index is the drop list's row: row 1 is code 5, row 2
// is code 6. ActCtlLoginSuffixCode tests these row numbers directly, so the order must not change
// alone.
const unsigned ACTLOGIN_TERRITORY_CODES[LOGIN_TERRITORIES] = {ACT_LOGIN_TERRITORY_NONE, 5, 6};

const uint32_t ACTLOGIN_TEXT_STYLE_LABEL = 8;
const uint32_t ACTLOGIN_LABEL_STYLES = CTLTEXT_STYLE_VCENTER;
const uint32_t ACTLOGIN_REMEMBER_STYLES = CTLBTN_STYLE_CHECKBOX;
// The button starts disabled; UpdateLoginButton and the control's validity notifications enable
// it.
const uint32_t ACTLOGIN_LOGIN_STYLES = CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND |
                                       CTLBTN_STYLE_DEFAULT | FRAME_STYLE_DISABLED;
const uint32_t ACTLOGIN_SUFFIX_STYLES = CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTLOGIN_SUFFIX_COLOR = 0x60FFFFFF;
const unsigned ACTLOGIN_MARK_REFUSED = 1;
const unsigned ACTLOGIN_EMAIL_FLAGS = 6; // no dot needed, a backslash is the at-sign
const unsigned ACTLOGIN_CHAR_FLAGS = 4;
const uint32_t ACTLOGIN_RESULT_LOGOUT = 8;
const uint32_t ACTLOGIN_RESULT_SHOWN_AS = 3039;
const uint32_t ACTLOGIN_RESULT_SHOWN_CODE = 247;
const unsigned ACTLOGIN_URL_FORGOT = 11;
const unsigned ACTLOGIN_URL_SUPPORT = 13;
const uint32_t ACTLOGIN_NET_DIAG_FADE_MS = 100;
// None of the rows 0 to 2. Until a territory is set, the suffix goes by the text language and the
// client's territory, as it also does for row 0.
const unsigned ACTLOGIN_TERRITORY_INDEX_NONE = 3;
const uint32_t ACTLOGIN_NOTIFY_ENTER = 12; // the control's: Enter in a field
// Sizes of the layout used when no form is found. Both OnMeasure methods answer from them whether
// or not there is a form.
const float ACTLOGIN_ROW = 30;
const float ACTLOGIN_FIELD_WIDTH = 300;
const float ACTLOGIN_LABEL_WIDTH = 110;
const float ACTLOGIN_GAP = 8;

// Territory suffixes by code; settings whose defaults are placeholders.
std::u16string s_suffixes[8] = {u"",
                                u"@region1.invalid",
                                u"",
                                u"@region3.invalid",
                                u"@region4.invalid",
                                u"@region5.invalid",
                                u"@region6.invalid",
                                u""};

// Until the UI's start connects it, the installation's territory is
// unknown (-1).
int ActloginNoTerritory()
{
    return -1;
}
// Never null, because ActDlgLoginSetInstallTerritoryFunc puts the default back when given null;
// callers call it without a test.
int (*s_installTerritory)() = ActloginNoTerritory;

// Guards the index into s_suffixes: each code that passes is below its 8 entries. Code 2 has an
// entry but no suffix.
bool ActloginHasSuffix(unsigned code)
{
    return code == 1 || code == 3 || code == 4 || code == 5 || code == 6;
}

// Returns the text up to its first null. The buffer starts zeroed, so a missing edit gives an
// empty string, and the string's own terminator stops StrLen even if all the characters are
// filled.
std::u16string ActloginEditText(uint32_t edit, unsigned chars)
{
    std::u16string text(chars, u'\0');
    if (edit)
        CtlEditGetText(edit, chars, text.data());
    text.resize(StrLen(text.c_str()));
    return text;
}

// ---------------------------------------------------------------------------
// The log-in control

class CActCtlLogin : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnEnable(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnFrameTime(void* msg) override;

    int32_t OnControlMessage(uint32_t msgId, void* msg, void* out);
    uint32_t Account() const { return FrameGetChild(m_frameId, ACT_CTL_LOGIN_ACCOUNT); }
    uint32_t Password() const { return FrameGetChild(m_frameId, ACT_CTL_LOGIN_PASSWORD); }
    void Read(ActLoginCredentials* credentials);
    bool IsValid();
    void NotifyValidity();
    void Focus(bool preferPassword);
    void OnAccountChanged();
    void UpdateSuffix(bool forced);

    // The row last sent by the dialog. The control keeps its own copy because UpdateSuffix also
    // runs on typing, resizing and language changes, when no row is passed.
    unsigned m_territoryIndex = ACTLOGIN_TERRITORY_INDEX_NONE;
};

void CActCtlLogin::OnCreate(void* msg)
{
    // The message points at the create parameter, which is itself a pointer, hence the double
    // step. The defaults may be null, which leaves the account empty.
    const auto* defaults = *static_cast<const ActLoginDefaults* const*>(msg);
    const uint32_t styles = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT |
                                                           ACT_CTL_LOGIN_STYLE_NO_REMEMBER);
    const uint32_t account =
        FrameCreate(m_frameId, ACTLOGIN_LABEL_STYLES, ACT_CTL_LOGIN_TXT_ACCOUNT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(ACTLOGIN_TEXT_ACCOUNT)), u"TxtAccount");
    FrameSetTextStyle(account, ACTLOGIN_TEXT_STYLE_LABEL);
    const uint32_t box = FrameCreate(m_frameId, CTL_EDIT_STYLE_NO_WHITESPACE, ACT_CTL_LOGIN_ACCOUNT,
                                     UiCtlEditProc, nullptr, u"EditAccount");
    CtlEditSetMaxChars(box, GC_ACCOUNT_CHARS);
    if (styles & ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT)
        FrameEnable(box, 0);
    if (!(styles & ACT_CTL_LOGIN_STYLE_NO_REMEMBER)) {
        const uint32_t remember = FrameCreate(
            m_frameId, ACTLOGIN_REMEMBER_STYLES, ACT_CTL_LOGIN_REMEMBER, UiCtlBtnProc,
            const_cast<char16_t*>(TextEncodeId(ACTLOGIN_TEXT_REMEMBER)), u"BtnRemember");
        CtlBtnSetChecked(remember, PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) != 0);
    }
    const uint32_t password =
        FrameCreate(m_frameId, ACTLOGIN_LABEL_STYLES, ACT_CTL_LOGIN_TXT_PASSWORD, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_PASSWORD)), u"TxtPassword");
    FrameSetTextStyle(password, ACTLOGIN_TEXT_STYLE_LABEL);
    const uint32_t secret =
        FrameCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_PASTE,
                    ACT_CTL_LOGIN_PASSWORD, UiCtlEditProc, nullptr, u"EditPassword");
    // One less than the buffer's size, leaving room for the terminator when Read copies the
    // password into the credentials.
    CtlEditSetMaxChars(secret, GC_PASSWORD_CHARS - 1);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    if (defaults && defaults->account && defaults->account[0])
        CtlEditSetText(box, defaults->account);
    // Called directly so that the marks and the suffix are right from the start, also when the box
    // begins empty.
    OnAccountChanged();
    // Comes after the default text is set, because Focus looks at the account's length: a filled
    // account puts the cursor in the password, an empty one in the account.
    Focus(true);
    FrameSetForm(m_frameId, u"ActCtlLogin");
}

// Fills the record with what would be sent: the typed account with the shown suffix added, and the
// password. Typing joe while the label shows the suffix of code 5 gives joe followed by that
// suffix.
void CActCtlLogin::Read(ActLoginCredentials* credentials)
{
    // The record is cleared first, so callers may pass an uninitialised one and a missing password
    // box leaves an empty password.
    MemWipe(credentials, sizeof(*credentials));
    std::u16string account = ActloginEditText(Account(), GC_ACCOUNT_CHARS);
    // The label exists only while a suffix applies, and UpdateSuffix keeps its code as the user
    // data, so the suffix can be looked up again without repeating the choice.
    if (const uint32_t label = FrameGetChild(Account(), ACT_CTL_LOGIN_SUFFIX))
        account += ActCtlLoginGetSuffix(FrameGetUserData(label));
    StrCopy(credentials->account, account.c_str(), GC_ACCOUNT_CHARS);
    if (const uint32_t secret = Password())
        CtlEditGetText(secret, GC_PASSWORD_CHARS, credentials->password);
}

bool CActCtlLogin::IsValid()
{
    ActLoginCredentials credentials;
    Read(&credentials);
    const bool valid = ActCtlLoginIsValid(credentials.account, credentials.password);
    // This copy holds the password and is needed for the test only, so it is wiped before the
    // method returns.
    ActLoginCredentialsWipe(&credentials);
    return valid;
}

void CActCtlLogin::NotifyValidity()
{
    FrameNotifyParent(m_frameId, ACT_CTL_LOGIN_NOTIFY_VALIDITY, IsValid() ? 1 : 0, 0);
}

// The password gets the focus if it is preferred and the account is filled or disabled; otherwise
// a usable account gets it. With a disabled account and no preference for the password, the focus
// stays where it was.
void CActCtlLogin::Focus(bool preferPassword)
{
    const uint32_t account = Account();
    const bool accountUsable = account && FrameIsEnabled(account);
    if (preferPassword && (!accountUsable || CtlEditGetTextLength(account)))
        FrameSetFocus(Password());
    else if (accountUsable)
        FrameSetFocus(account);
}

// Marks the characters an address may not hold, then the suffix.
void CActCtlLogin::OnAccountChanged()
{
    const std::u16string text = ActloginEditText(Account(), GC_ACCOUNT_CHARS);
    std::vector<uint32_t> marks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Capitals are lowered for the test alone, so they are not marked as refused; the box
        // keeps the text as typed.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        marks[i] = ValidateEmailChar(c, ACTLOGIN_CHAR_FLAGS) ? 0 : ACTLOGIN_MARK_REFUSED;
    }
    // The whole array is sent after each change, with 0 for an accepted character, so a mark goes
    // away once its character is corrected.
    CtlEditSetCharMarks(Account(), uint32_t(marks.size()), marks.data());
    UpdateSuffix(false);
}

// Creates, updates or removes the grey suffix behind the typed account. It lives inside the
// account box as a child, and Read takes its presence to mean that the suffix belongs to the
// address.
void CActCtlLogin::UpdateSuffix(bool forced)
{
    const uint32_t box = Account();
    uint32_t label = FrameGetChild(box, ACT_CTL_LOGIN_SUFFIX);
    const std::u16string text = ActloginEditText(box, GC_ACCOUNT_CHARS);
    uint32_t territory = 0;
    const int32_t client = GcApiGetClientTerritory(&territory) == 0 ? int32_t(territory) : -1;
    // A typed at-sign means that the user gives the domain, so the suffix goes; otherwise it would
    // be added to a full address. Deleting the at-sign brings it back.
    const unsigned code = text.find(u'@') != std::u16string::npos
                              ? ACT_LOGIN_TERRITORY_NONE
                              : ActCtlLoginSuffixCode(m_territoryIndex, TextGetLanguage(), client);
    if (!ActloginHasSuffix(code)) {
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label) {
        label = FrameCreate(box, ACTLOGIN_SUFFIX_STYLES, ACT_CTL_LOGIN_SUFFIX, CtlTextProc, nullptr,
                            u"TxtSuffix");
        CtlTextSetColor(label, ACTLOGIN_SUFFIX_COLOR);
        // A new label starts with no territory, so the comparison below differs from the wanted
        // code and its text gets set.
        FrameSetUserData(label, ACT_LOGIN_TERRITORY_NONE);
    }
    // Without forced, the text is rewritten only when the code changes. Forced also picks up a
    // text that ActCtlLoginSetSuffix replaced under the same code.
    if (forced || FrameGetUserData(label) != code) {
        CtlTextSetText(label, ActCtlLoginGetSuffix(code));
        FrameSetUserData(label, code);
    }
    // Right of the typed text.
    const FramePoint typed = FrameMeasureText(box, text.c_str(), unsigned(text.size()),
                                              FrameRect{0, 0, 1e4f, 1e4f}, 0, -1, 0, nullptr);
    // Measured after the text is set, since the label's size depends on it. The position is worked
    // out on each call, so the suffix moves along as the user types.
    const FramePoint size = FrameMeasureUnbounded(label);
    FrameSetRect(label, FramePoint{typed.x + 4, 0}, size);
}

void CActCtlLogin::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_CTL_LOGIN_ACCOUNT:
        case ACT_CTL_LOGIN_PASSWORD:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // Goes before the validity check, because that check reads the account together
                // with the suffix that this call leaves.
                if (rec.childCode == ACT_CTL_LOGIN_ACCOUNT)
                    OnAccountChanged();
                NotifyValidity();
            } else if (rec.notifyId == CTL_EDIT_NOTIFY_TAB) {
                // Tab goes back and forth between the two fields and does not reach the Remember
                // button.
                FrameSetFocus(rec.childCode == ACT_CTL_LOGIN_ACCOUNT ? Password() : Account());
            } else if (rec.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // The control does not log in by itself; the dialog decides whether Enter may
                // click its button.
                FrameNotifyParent(m_frameId, ACTLOGIN_NOTIFY_ENTER, 0, 0);
            } else if (rec.notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST &&
                       rec.childCode == ACT_CTL_LOGIN_PASSWORD) {
                // Where the focus went is known after this message.
                FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
            }
            return;
        case ACT_CTL_LOGIN_REMEMBER:
            // The preference changes at the click, not at log-in. OnLoginResult reads it later to
            // decide whether the address is stored.
            if (rec.notifyId == CTLBTN_NOTIFY_CHECKED)
                PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, 1);
            else if (rec.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, 0);
            return;
        default:
            return;
    }
}

void CActCtlLogin::OnEnable(void* msg)
{
    // The message pointer itself carries the flag: null means disable.
    const bool enabled = uintptr_t(msg) != 0;
    // A fixed account stays disabled even when the rest of the control is enabled, and Focus then
    // chooses the password.
    if (!(FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT)))
        FrameEnable(Account(), enabled);
    FrameEnable(Password(), enabled);
    if (enabled)
        Focus(true);
}

void CActCtlLogin::OnLanguageChange(void*)
{
    // The text language is one of the inputs of the suffix, so a change can add, replace or remove
    // it.
    UpdateSuffix(false);
}

void CActCtlLogin::OnFrameTime(void*)
{
    // The password goes when the focus left its dialog.
    FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
    const uint32_t dialog = FrameGetParent(m_frameId);
    const uint32_t focus = FrameGetFocus();
    // Focus elsewhere in the same dialog keeps the password, or else moving to the Log in button
    // would empty it before the click reads it. No focus at all counts as having left.
    if (focus != Password() && !(dialog && focus && FrameIsAncestor(dialog, focus)))
        CtlEditSetText(Password(), u"");
    NotifyValidity();
}

void CActCtlLogin::OnSize(void* msg)
{
    // Without its form: each label left of its field, one row each, the
    // Remember button under the account.
    if (FrameSetForm(m_frameId, u"ActCtlLogin"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    const float height = size.y;
    const float fieldX = ACTLOGIN_LABEL_WIDTH;
    const float width = size.x - fieldX;
    // Rows are counted from the top while positions count from the bottom. At height 90 the
    // account sits at 60, the password at 30 and the Remember button at 0, each 26 high.
    auto row = [&](uint32_t code, float x, float y, float w) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, height - y - ACTLOGIN_ROW},
                         FramePoint{w, ACTLOGIN_ROW - 4});
    };
    row(ACT_CTL_LOGIN_TXT_ACCOUNT, 0, 0, fieldX);
    row(ACT_CTL_LOGIN_ACCOUNT, fieldX, 0, width);
    row(ACT_CTL_LOGIN_TXT_PASSWORD, 0, ACTLOGIN_ROW, fieldX);
    row(ACT_CTL_LOGIN_PASSWORD, fieldX, ACTLOGIN_ROW, width);
    row(ACT_CTL_LOGIN_REMEMBER, fieldX, 2 * ACTLOGIN_ROW, width);
    // The suffix is placed inside the account box, so it is laid out again after the box has its
    // new size.
    UpdateSuffix(false);
}

void CActCtlLogin::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{ACTLOGIN_LABEL_WIDTH + ACTLOGIN_FIELD_WIDTH, 3 * ACTLOGIN_ROW});
}

int32_t CActCtlLogin::OnControlMessage(uint32_t msgId, void* msg, void* out)
{
    switch (msgId) {
        case ACT_CTL_LOGIN_MSG_READ:
            if (msg)
                Read(static_cast<ActLoginCredentials*>(msg));
            return 0;
        case ACT_CTL_LOGIN_MSG_CLEAR:
            if (!(FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT)))
                CtlEditSetText(Account(), u"");
            CtlEditSetText(Password(), u"");
            // The cursor goes to the emptied account. With a fixed account, which keeps its text,
            // this call leaves the focus alone.
            Focus(false);
            NotifyValidity();
            return 0;
        case ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD:
            CtlEditSetText(Password(), u"");
            NotifyValidity();
            return 0;
        case ACT_CTL_LOGIN_MSG_IS_VALID:
            FrameAnswerValue<uint32_t>(out, IsValid() ? 1 : 0);
            return 0;
        case ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT:
            Focus(false);
            return 0;
        case ACT_CTL_LOGIN_MSG_FOCUS:
            Focus(true);
            return 0;
        // The row number travels in the message pointer itself. A row outside the table asserts,
        // so the dialog checks the drop list's value before it sends it.
        case ACT_CTL_LOGIN_MSG_SET_TERRITORY: {
            const unsigned index = unsigned(uintptr_t(msg));
            ASSERT_MSG(index < LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
            m_territoryIndex = index;
            UpdateSuffix(true);
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// The log-in dialog

class CActDlgLogin : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    int32_t OnDialogMessage(uint32_t msgId, void* msg, void* out);
    uint32_t Control() const { return FrameGetChild(m_frameId, ACT_DLG_LOGIN_PAGES); }
    void Start(ActLoginCredentials* credentials);
    void OnLoginResult(const FrameEventMessageRec& rec);
    void Restore();
    void UpdateLoginButton();
    void SelectTerritory(unsigned language);
    void RunNetDiag();

    // Arrives in an event of its own and is handed on with a successful log-in. It keeps its last
    // value until another such event comes.
    uint32_t m_emailStatus = 0;
    // A member and not a local, because the finished notification passes a pointer to it; each
    // result overwrites it.
    GcLoginResult m_record = {};
};

uint32_t ActloginTextButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    const uint32_t button = FrameCreate(parent, 0, code, CtlTextBtnProc,
                                        const_cast<char16_t*>(TextEncodeId(text)), name);
    FrameSendMessage(button, CTLTEXTBTN_MSG_SET_COLOR, const_cast<uint32_t*>(&UI_COLOR_LABEL),
                     nullptr);
    FrameSendMessage(button, CTLTEXTBTN_MSG_SET_HOVER_COLOR,
                     const_cast<uint32_t*>(&UI_COLOR_LINK_HOVER), nullptr);
    FrameSubclass(button, UiArtLinkMarkProc, 0);
    return button;
}

void CActDlgLogin::OnCreate(void*)
{
    // The defaults: the remembered address (when Remember is on), replaced
    // by the command line's; the password is never remembered.
    const bool remember = PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) != 0;
    const char16_t* account = remember ? PrefGetString(PREF_STRING_EMAIL) : u"";
    const char16_t* character = remember ? PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME) : u"";
    const char16_t* optionAccount = ParamGetString(PARAM_STRING_EMAIL);
    const char16_t* optionCharacter = ParamGetString(PARAM_STRING_CHARACTER);
    // The command line wins even when Remember is off, but an empty option does not erase a
    // remembered address.
    if (optionAccount && optionAccount[0])
        account = optionAccount;
    if (optionCharacter && optionCharacter[0])
        character = optionCharacter;
    // This record lives only for the length of this method. The control copies the account text
    // into its box when it is created and keeps no pointer to it.
    const ActLoginDefaults defaults{account ? account : u"", character ? character : u""};
    FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_PAGES, ActCtlLoginProc,
                const_cast<ActLoginDefaults*>(&defaults), u"Login");
    const uint32_t login =
        FrameCreate(m_frameId, ACTLOGIN_LOGIN_STYLES, ACT_DLG_LOGIN_BTN_LOGIN, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_LOG_IN)), u"BtnLogin");
    FrameSetTextStyle(login, 1);
    ActloginTextButton(m_frameId, ACT_DLG_LOGIN_BTN_CREATE, ACTLOGIN_TEXT_CREATE, u"BtnCreate");
    const uint32_t territory = FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_TERRITORY, UiCtlDropListProc,
                                           nullptr, u"DrpTerritory");
    FrameSetDepth(territory, 1);
    // Items are added in table order, so the row reported by the list can be used directly as the
    // territory index.
    for (uint32_t text : ACTLOGIN_TERRITORY_TEXTS) {
        CtlDropListItemRec item = {};
        item.text = TextEncodeId(text);
        FrameSendMessage(territory, CTL_DROPLIST_MSG_ADD_ITEM, &item, nullptr);
    }
    const float width = 100;
    FrameSendMessage(territory, CTL_DROPLIST_MSG_SET_WIDTH, const_cast<float*>(&width), nullptr);
    const uint32_t label =
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_TERRITORY_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(ACTLOGIN_TEXT_TERRITORY)), u"TxtTerritory");
    FrameSetDepth(label, 1);
    ActloginTextButton(m_frameId, ACT_DLG_LOGIN_BTN_FORGOT, ACTLOGIN_TEXT_FORGOT, u"BtnForgot");
    // The link control takes the row of the address table, not the address's id, so the row is
    // searched for. Without a matching row there is no support link.
    for (unsigned i = 0; i < UI_CTL_URL_LINKS; ++i)
        if (s_urlInfo[i].urlId == ACTLOGIN_URL_SUPPORT) {
            const uint32_t link = FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_SUPPORT, UiCtlUrlProc,
                                              reinterpret_cast<void*>(uintptr_t(i)), u"UrlSupport");
            FrameSubclass(link, UiArtLinkMarkProc, 0);
            break;
        }
    ActloginTextButton(m_frameId, ACT_DLG_LOGIN_BTN_NET_DIAG, ACTLOGIN_TEXT_NET_DIAG,
                       u"BtnNetDiag");
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    // Sends to both the drop list and the control, so it has to come after the two are created.
    SelectTerritory(TextGetLanguage());
    // Asks once, because the button was created disabled and a prefilled account with a backslash
    // is valid without a password.
    UpdateLoginButton();
    FrameSetForm(m_frameId, u"ActDlgLogin");
}

void CActDlgLogin::OnSize(void* msg)
{
    if (FrameSetForm(m_frameId, u"ActDlgLogin"))
        return;
    // Without its form: the fields, the log-in button beside the links.
    const FramePoint client = FrameRectChangedSize(msg);
    const float w = client.x, h = client.y;
    const FramePoint fields{ACTLOGIN_LABEL_WIDTH + ACTLOGIN_FIELD_WIDTH, 3 * ACTLOGIN_ROW};
    FrameSetRect(Control(), FramePoint{ACTLOGIN_GAP, h - fields.y - ACTLOGIN_GAP}, fields);
    // The row just below the fields. At the measured height of 240 this is 240 - 90 - 16 - 30 =
    // 104, and the links under it sit at 74, 44 and 14.
    const float linkY = h - fields.y - 2 * ACTLOGIN_GAP - ACTLOGIN_ROW;
    const FramePoint link{(w - 3 * ACTLOGIN_GAP) / 2, ACTLOGIN_ROW - 6};
    auto place = [&](uint32_t code, float x, float y, FramePoint size) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, y}, size);
    };
    place(ACT_DLG_LOGIN_BTN_LOGIN, w - 128 - ACTLOGIN_GAP, linkY, FramePoint{128, ACTLOGIN_ROW});
    place(ACT_DLG_LOGIN_BTN_CREATE, ACTLOGIN_GAP, linkY, link);
    place(ACT_DLG_LOGIN_BTN_FORGOT, ACTLOGIN_GAP, linkY - ACTLOGIN_ROW, link);
    place(ACT_DLG_LOGIN_SUPPORT, ACTLOGIN_GAP, linkY - 2 * ACTLOGIN_ROW, link);
    place(ACT_DLG_LOGIN_BTN_NET_DIAG, ACTLOGIN_GAP, linkY - 3 * ACTLOGIN_ROW, link);
    // The territory choice shares the row of the Forgot link in the right half: at width 426 the
    // label starts at 213 and the list at 297.
    place(ACT_DLG_LOGIN_TERRITORY_TEXT, w / 2, linkY - ACTLOGIN_ROW, FramePoint{80, 24});
    place(ACT_DLG_LOGIN_TERRITORY, w / 2 + 84, linkY - ACTLOGIN_ROW, FramePoint{100, 24});
}

void CActDlgLogin::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{ACTLOGIN_LABEL_WIDTH + ACTLOGIN_FIELD_WIDTH + 2 * ACTLOGIN_GAP,
                                8 * ACTLOGIN_ROW});
}

void CActDlgLogin::UpdateLoginButton()
{
    // The control holds the fields and the rule, so the dialog asks it and keeps no validity of
    // its own that could go stale.
    const uint32_t valid = FrameAsk<uint32_t>(Control(), ACT_CTL_LOGIN_MSG_IS_VALID);
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_LOGIN_BTN_LOGIN), valid != 0);
}

// Picks the row from the text language first, then from the client's territory; anything other
// than 5 or 6 ends at the row of no territory. It runs again on a language change and then
// replaces what the user had picked.
void CActDlgLogin::SelectTerritory(unsigned language)
{
    uint32_t client = 0;
    unsigned code = ACT_LOGIN_TERRITORY_NONE;
    if (language == TEXT_LANGUAGE_CHS)
        code = 5;
    else if (GcApiGetClientTerritory(&client) == 0 && (client == 5 || client == 6))
        code = client;
    for (unsigned i = 0; i < LOGIN_TERRITORIES; ++i)
        if (ACTLOGIN_TERRITORY_CODES[i] == code) {
            FrameSendMessage(FrameGetChild(m_frameId, ACT_DLG_LOGIN_TERRITORY),
                             CTL_DROPLIST_MSG_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(i)),
                             nullptr);
            // The control gets the row by its own message, so the suffix is right whether or not
            // the list reports a selection made by code.
            FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY,
                             reinterpret_cast<void*>(uintptr_t(i)), nullptr);
        }
    const int installed = s_installTerritory();
    // Only the visibility depends on the installation. The row is set even when the list is
    // hidden, so the suffix follows it all the same.
    const bool shown = installed == 5 || installed == 6 || language == TEXT_LANGUAGE_CHS;
    FrameShow(FrameGetChild(m_frameId, ACT_DLG_LOGIN_TERRITORY), shown);
    FrameShow(FrameGetChild(m_frameId, ACT_DLG_LOGIN_TERRITORY_TEXT), shown);
}

// Takes the credentials over: they are wiped on both ways out, so the caller must not use them
// afterwards. Whether it refuses or sends, the dialog is left disabled until the error box closes
// or a result arrives.
void CActDlgLogin::Start(ActLoginCredentials* credentials)
{
    // Also stops a second log-in: Enter is ignored while the dialog is disabled.
    FrameEnable(m_frameId, 0);
    FrameEnable(Control(), 0);
    char16_t marked[GC_ACCOUNT_CHARS];
    // Anything but 0 is a refusal, and marked then holds the text that the error message shows.
    if (ActDlgLoginCheckAccount(credentials->account, marked) != 0) {
        // Refused here, before anything is sent; the box's closing enables
        // the dialog again.
        ActLoginCredentialsWipe(credentials);
        UiErrorCreateFrame(m_frameId, ACT_DLG_LOGIN_ERROR,
                           TextEncode(UI_TEXT_BAD_ADDRESS, TEXT_PARAM_LITERAL_1, marked, 0), false,
                           true);
        return;
    }
    // The existence of this frame tells ActDlgLoginProc that a log-in is running, even while the
    // frame is still hidden.
    FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, ACT_DLG_LOGIN_NET_WAIT, DlgNetCancelProc, nullptr,
                nullptr);
    // Registered before the request goes out, so that the result finds the dialog listening.
    // OnLoginResult takes the registration back.
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    // A backslash account may go without a password: it goes empty, never
    // filled from anything remembered.
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    GcApiLogin(credentials->account, credentials->password, character ? character : u"");
    // Must come after the call above, which reads the account and the password from this record.
    ActLoginCredentialsWipe(credentials);
}

// Makes the dialog usable again after a cancelled or failed log-in. The account stays and the
// password goes.
void CActDlgLogin::Restore()
{
    FrameEnable(m_frameId, 1);
    FrameEnable(Control(), 1);
    UpdateLoginButton();
    // Clearing reports the validity again, so the Log in button ends up disabled unless the
    // account holds a backslash.
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    // Last, because the control's Focus looks at whether the account box is enabled and filled.
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// Ends the waiting state first, then sorts the result: success goes to the parent, a cancel
// restores at once, several accounts keep the log-in open, and other errors show a box.
void CActDlgLogin::OnLoginResult(const FrameEventMessageRec& rec)
{
    if (const uint32_t wait = FrameGetChild(m_frameId, ACT_DLG_LOGIN_NET_WAIT))
        FrameDestroy(wait);
    FrameUnregisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    m_record = {};
    // Copies no more than the record holds. A shorter message leaves the remaining fields at the
    // zeros set above.
    if (rec.data)
        MemCopy(&m_record, rec.data, rec.bytes < sizeof(m_record) ? rec.bytes : sizeof(m_record));
    const uint32_t result = m_record.error;
    if (result)
        LogMsg(1, "OnAccountLogin err=%u", result);
    if (result == 0) {
        // The remembered address: the account's only while Remember is on.
        PrefSetString(PREF_STRING_EMAIL,
                      PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) ? m_record.accountName : u"");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
        // The typed password has served its log-in.
        FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        // Lives on the stack and points into this dialog, so the parent must take what it needs
        // while it handles the notification.
        const ActLoginDone done{&m_record, m_emailStatus};
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, 0, uintptr_t(&done));
        return;
    }
    // The user asked for this, so no error box is shown.
    if (result == GC_TRANS_ERROR_CANCELLED) {
        Restore();
        return;
    }
    // A portal user with several game accounts: the page asks which one,
    // and the log-in goes on with it, its result coming back here.
    if (result == GC_LOGIN_ERROR_TOO_MANY_ACCOUNTS) {
        // The registration was dropped above, but another result is still to come. The dialog
        // stays disabled in the meantime.
        FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT, 0, 0);
        return;
    }
    if (result == ACTLOGIN_RESULT_SHOWN_AS) {
        // OnChildNotify has no case for the closing of this box, so the dialog is restored right
        // away instead of when the box closes.
        UiErrorShowCode(m_frameId, ACT_DLG_LOGIN_ERROR_3039, ACTLOGIN_RESULT_SHOWN_CODE);
        Restore();
        return;
    }
    if (result == ACTLOGIN_RESULT_LOGOUT)
        GcApiLogout();
    // The dialog stays disabled behind the box; the closing notification in OnChildNotify restores
    // it.
    UiErrorShowCode(m_frameId, ACT_DLG_LOGIN_ERROR, result);
}

void CActDlgLogin::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    // Only events with sender 0 are handled, so the message codes of other senders cannot be
    // mistaken for log-in events.
    if (rec.senderId != 0)
        return;
    switch (rec.messageCode) {
        case ACT_SERVER_EVENT_LOGIN:
            OnLoginResult(rec);
            return;
        case ACT_SERVER_EVENT_EMAIL_STATUS:
            // The size is checked before the four bytes are copied; a shorter message leaves the
            // earlier status in place.
            if (rec.data && rec.bytes >= 4)
                MemCopy(&m_emailStatus, rec.data, 4);
            return;
        case ACT_SERVER_EVENT_SECOND_AUTH: {
            // Stays 0 when the event carries no value, and the parent is still told that a second
            // step is wanted.
            uint32_t reason = 0;
            if (rec.data && rec.bytes >= 4)
                MemCopy(&reason, rec.data, 4);
            FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_SECOND_AUTH, reason, 0);
            return;
        }
        default:
            return;
    }
}

void CActDlgLogin::OnLanguageChange(void*)
{
    SelectTerritory(TextGetLanguage());
}

void CActDlgLogin::RunNetDiag()
{
    // Nothing typed on the page reaches the report.
    SndStopAll(ACTLOGIN_NET_DIAG_FADE_MS);
    char16_t path[MAX_PATH];
    InGetUserDataPath(path, MAX_PATH);
    // The folder may not exist yet, and the report is written into it.
    PathCreateDirectory(path, PATH_CREATE_ALL);
    std::u16string report = path;
    // A separator is added only where it is missing, so the path ends in exactly one before the
    // file name, whichever slash it uses.
    if (!report.empty() && report.back() != u'\\' && report.back() != u'/')
        report += u'\\';
    report += u"NetworkDiag.log";
    NetDiagRun(report.c_str());
}

void CActDlgLogin::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_DLG_LOGIN_PAGES:
            if (rec.notifyId == ACT_CTL_LOGIN_NOTIFY_VALIDITY) {
                FrameEnable(FrameGetChild(m_frameId, ACT_DLG_LOGIN_BTN_LOGIN), rec.param != 0);
            } else if (rec.notifyId == ACTLOGIN_NOTIFY_ENTER) {
                const uint32_t login = FrameGetChild(m_frameId, ACT_DLG_LOGIN_BTN_LOGIN);
                // The button's state says that the fields are valid, the dialog's that no log-in
                // is running. Enter needs both, then takes the same way as a mouse click.
                if (login && FrameIsEnabled(login) && FrameIsEnabled(m_frameId))
                    CtlBtnClick(login);
            }
            return;
        case ACT_DLG_LOGIN_BTN_LOGIN:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Needs no initial value, since the control clears the record before filling it,
                // and Start wipes it afterwards.
                ActLoginCredentials credentials;
                FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_READ, &credentials, nullptr);
                Start(&credentials);
            }
            return;
        case ACT_DLG_LOGIN_BTN_CREATE:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
            return;
        case ACT_DLG_LOGIN_TERRITORY:
            // The control asserts on a row outside the table, so such a value is dropped here.
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && rec.param < LOGIN_TERRITORIES)
                FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY,
                                 reinterpret_cast<void*>(rec.param), nullptr);
            return;
        case ACT_DLG_LOGIN_BTN_FORGOT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                UiOpenUrlById(ACTLOGIN_URL_FORGOT);
            return;
        case ACT_DLG_LOGIN_BTN_NET_DIAG:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                RunNetDiag();
            return;
        case ACT_DLG_LOGIN_NET_WAIT:
            // Only asks for the cancel. The dialog is not restored here; that is left to
            // OnLoginResult.
            if (DlgNetWaitCancelPressed(rec))
                GcApiCancelTransactions(1);
            return;
        case ACT_DLG_LOGIN_ERROR:
            if (rec.notifyId == UI_ERROR_NOTIFY_CLOSED) {
                // The box goes before the dialog is restored, so the focus that Restore sets is
                // not taken while the box still stands.
                if (const uint32_t box = FrameGetChild(m_frameId, ACT_DLG_LOGIN_ERROR))
                    FrameDestroy(box);
                Restore();
            }
            return;
        default:
            return;
    }
}

int32_t CActDlgLogin::OnDialogMessage(uint32_t msgId, void* msg, void* out)
{
    switch (msgId) {
        // Logs in with the account from the box but a password given by the sender. A null message
        // means an empty password, which an account with a backslash may use.
        case ACT_DLG_LOGIN_MSG_SUBMIT: {
            ActLoginCredentials credentials;
            FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_READ, &credentials, nullptr);
            // Drops what was typed, so a missing password in the message cannot fall back to the
            // box's text.
            MemWipe(credentials.password, sizeof(credentials.password));
            if (msg)
                StrCopy(credentials.password, static_cast<const char16_t*>(msg), GC_PASSWORD_CHARS);
            Start(&credentials);
            return 0;
        }
        case ACT_DLG_LOGIN_MSG_CLEAR:
            // These messages are handed to the control, so the owner of the dialog need not know
            // that a separate control holds the fields.
            return FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR, nullptr, out);
        case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
            return FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, out);
        case ACT_DLG_LOGIN_MSG_READ:
            return FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_READ, msg, out);
        default:
            return 0;
    }
}

} // namespace

void ActDlgLoginSetInstallTerritoryFunc(int (*func)())
{
    s_installTerritory = func ? func : ActloginNoTerritory;
}

void ActLoginCredentialsWipe(ActLoginCredentials* credentials)
{
    MemWipe(credentials, sizeof(*credentials));
}

// An account is always needed. The password may be empty only if the account holds a backslash:
// corp\joe passes alone, joe does not.
bool ActCtlLoginIsValid(const char16_t* account, const char16_t* password)
{
    if (!account || !account[0])
        return false;
    if (password && password[0])
        return true;
    for (const char16_t* p = account; *p; ++p)
        if (*p == u'\\')
            return true;
    return false;
}

// The chosen row comes first, then the text language, then the client's territory. Row 1 with
// Korean text gives 5; row 0 with Korean gives 1; row 0 with none of the three languages and
// client territory 3 gives 3.
unsigned ActCtlLoginSuffixCode(unsigned territoryIndex, unsigned language, int32_t clientTerritory)
{
    if (territoryIndex == 2)
        return 6;
    if (territoryIndex == 1)
        return 5;
    if (language == TEXT_LANGUAGE_KOREAN)
        return 1;
    if (language == TEXT_LANGUAGE_CHT)
        return 3;
    if (language == TEXT_LANGUAGE_JAPANESE)
        return 4;
    // Client territories 5 and 6 give no suffix by themselves; they count only through the row
    // that SelectTerritory sets for them.
    if (clientTerritory == 1 || clientTerritory == 3 || clientTerritory == 4)
        return unsigned(clientTerritory);
    return ACT_LOGIN_TERRITORY_NONE;
}

// Null for a code without a suffix. The text belongs to the table, so the pointer should not be
// kept past a later ActCtlLoginSetSuffix for that code.
const char16_t* ActCtlLoginGetSuffix(unsigned code)
{
    return ActloginHasSuffix(code) ? s_suffixes[code].c_str() : nullptr;
}

// Replaces a suffix only if all checks pass; a refused one leaves the old text in place. Labels
// already shown are not touched and change at their next forced update.
bool ActCtlLoginSetSuffix(unsigned code, const char16_t* suffix)
{
    // An at-sign and a domain of address characters, short enough to fit.
    if (!ActloginHasSuffix(code) || !suffix || suffix[0] != u'@' || !suffix[1] ||
        StrLen(suffix) >= GC_ACCOUNT_CHARS / 2)
        return false;
    // Starts behind the leading at-sign, so a second one is refused, as is any character that an
    // address may not hold.
    for (const char16_t* p = suffix + 1; *p; ++p)
        if (*p == u'@' || !ValidateEmailChar(*p, 0))
            return false;
    s_suffixes[code] = suffix;
    return true;
}

// Returns 0 for an accepted address. The caller supplies the buffer for the marked text, which
// must hold GC_ACCOUNT_CHARS characters.
int ActDlgLoginCheckAccount(const char16_t* account, char16_t marked[GC_ACCOUNT_CHARS])
{
    return GmEmailCheck(marked, account, GC_ACCOUNT_CHARS, ACTLOGIN_EMAIL_FLAGS);
}

int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The control's own messages are recognised by their range, so a new one must be numbered
    // between these two or it goes to the general procedure instead.
    if (hdr->msgId >= ACT_CTL_LOGIN_MSG_READ && hdr->msgId <= ACT_CTL_LOGIN_MSG_SET_TERRITORY) {
        CActCtlLogin* control = UiCtlBoundAs<CActCtlLogin>(hdr);
        // Without a bound object the answer is 0 and the message's record is left unfilled.
        return control ? control->OnControlMessage(hdr->msgId, msg, out) : 0;
    }
    return UiCtlBoundProc<CActCtlLogin, FrameDefProc>(hdr, msg, out);
}

int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_SHOW: {
            // The password goes when the dialog hides, except while a log-in
            // runs.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const uint32_t control = FrameGetChild(hdr->frameId, ACT_DLG_LOGIN_PAGES);
            // While a log-in runs, showing or hiding changes neither the password nor the focus;
            // OnLoginResult deals with them when the result comes.
            if (!control || FrameGetChild(hdr->frameId, ACT_DLG_LOGIN_NET_WAIT))
                return result;
            if (uintptr_t(msg) == 0) {
                FrameSendMessage(control, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
            } else {
                FrameSendMessage(control, ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
                // The object is reached through the header's parameter, which is tested first
                // because a show message may come while none is bound.
                if (hdr->param && *hdr->param)
                    UiCtlInstanceOf<CActDlgLogin>(hdr)->UpdateLoginButton();
            }
            return result;
        }
        default:
            break;
    }
    // Recognised by range like the control's messages, so the dialog's ids from submit to read
    // must stay together.
    if (hdr->msgId >= ACT_DLG_LOGIN_MSG_SUBMIT && hdr->msgId <= ACT_DLG_LOGIN_MSG_READ) {
        CActDlgLogin* dialog = UiCtlBoundAs<CActDlgLogin>(hdr);
        return dialog ? dialog->OnDialogMessage(hdr->msgId, msg, out) : 0;
    }
    return UiCtlBoundProc<CActDlgLogin, FrameDefProc>(hdr, msg, out);
}
