// Account creation: the paged frame, its choice page and its e-mail page.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gctrans.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actint.h"
#include "game/ui/account/actstate.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uitext.h"
#include "net/gamelib/gmname.h"

namespace {

const uint32_t ACTCREATE_TITLE_CHOOSE = 78;
const uint32_t ACTCREATE_TITLE_EMAIL = 76;
const uint32_t ACTCREATE_TEXT_CREATED = 298;
const uint32_t ACTCREATE_TEXT_HEADER = 160;
const uint32_t ACTCREATE_TEXT_CREATE = 162;
// The event code serves twice: OnAppEvent filters on it, and the error box is told which event
// failed.
const uint32_t ACTCREATE_EVENT_CREATED = 13;
const uint32_t ACTCREATE_CANCEL_ALL = 0;
const float ACTCREATE_FADE_SECONDS = 0.25f;
const unsigned ACTCREATE_ART_LAYER = 2;

// The page table of the creation frame.
const uint32_t ACTCREATE_IN_CHOOSE = 1u << CREATE_STATE_CHOOSE;
// Each state has one bit, so a table row can belong to several pages by joining the bits.
const uint32_t ACTCREATE_IN_EMAIL = 1u << CREATE_STATE_EMAIL;
const uint32_t ACTCREATE_IN_ALL = ACTCREATE_IN_CHOOSE | ACTCREATE_IN_EMAIL;
// The bar and the title carry both state bits and so outlast a change of page. Cancel and Next
// belong to the choice page, Back and Create to the e-mail page. The child codes here are the ones
// OnChildNotify switches on.
const ActPageRow ACTCREATE_ROWS[] = {
    {ACT_CREATE_BOTTOM_BAR, u"BottomBar", ActBottomBarProc, ACTCREATE_IN_ALL, -1, 0, 0},
    {ACT_CREATE_EMAIL, u"Email", ActCrEmailProc, ACTCREATE_IN_EMAIL, 0,
     ACT_PAGE_FOCUS | ACT_PAGE_ART, 4},
    {ACT_CREATE_BTN_CANCEL, u"BtnCancel", ActPresetCancelBtnProc, ACTCREATE_IN_CHOOSE, 1, 0, 0},
    {ACT_CREATE_BTN_CREATE, u"BtnCreate", ActCreateBtnCreateProc, ACTCREATE_IN_EMAIL, 1,
     ACT_PAGE_ENABLE_BY_NEXT, 0},
    {ACT_CREATE_CHOOSE, u"Login", ActCreateChoosePageProc, ACTCREATE_IN_CHOOSE, 0, ACT_PAGE_ART, 0},
    {ACT_CREATE_BTN_NEXT, u"BtnNext", ActPresetNextBtnProc, ACTCREATE_IN_CHOOSE, 1,
     ACT_PAGE_ENABLE_BY_NEXT, 0},
    {ACT_CREATE_BTN_PREV, u"BtnPrev", ActPresetPrevBtnProc, ACTCREATE_IN_EMAIL, 1, 0, 0},
    {ACT_CREATE_TITLE, u"TopBarText", ActPresetTitleProc, ACTCREATE_IN_ALL, 1, 0, 0},
};
const unsigned ACTCREATE_ROW_COUNT = sizeof(ACTCREATE_ROWS) / sizeof(ACTCREATE_ROWS[0]);

// Where the children stand when the form file has no "ActCreate-Base".
const FrameFormControl ACTCREATE_FORM[] = {
    {ACT_CREATE_BOTTOM_BAR, 0, 704, 1024, 64,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_CREATE_TITLE, 312, 20, 400, 40, FRAME_FORM_TOP, 0, 0},
    {ACT_CREATE_EMAIL, 212, 110, 600, 470, 0, 0, 0},
    {ACT_CREATE_CHOOSE, 212, 110, 600, 470, 0, 0, 0},
    {ACT_CREATE_BTN_CANCEL, 24, 720, 140, 30, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_CREATE_BTN_PREV, 24, 720, 140, 30, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_CREATE_BTN_NEXT, 860, 720, 140, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_CREATE_BTN_CREATE, 860, 720, 140, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};

// Drives account creation as a small state machine. Notifications from the children change
// m_state, and Refresh then brings the children in line with it. Create leads to Request, whose
// answer comes back later through OnAppEvent. That ends in Finish, or in pages that are enabled
// again for another try.
class CActCreate : public UiCtlInstance
{
  public:
    CActCreate() : m_state(CREATE_STATES, CREATE_STATE_CHOOSE) {}
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnLanguageChange(void* msg) override;

    void Refresh();
    void EnablePages(bool enabled);
    void Request();
    void Finish();

    // The next state also tells whether the player may go on. On the e-mail page CREATE_STATES,
    // the value given to the constructor as its first argument, means that the entries are
    // complete, and NONE that they are not.
    CUiInterfaceState m_state;
    uint32_t m_territory = 0;
};

void CActCreate::OnCreate(void* msg)
{
    // The message holds a pointer to the territory, hence the double indirection. A null pointer
    // and the value 0xffffffff both end up as territory 0.
    const auto* territory = *static_cast<const uint32_t* const*>(msg);
    m_territory = territory && *territory != 0xffffffff ? *territory : 0;
    // OnAppEvent depends on this registration to hear the answer to a creation request.
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    Refresh();
}

// Must follow each change of m_state, since the state object does not update the children. The
// pages come first, so that the title child can exist when its text is set. Both pages share that
// one child, so its text is chosen anew each time.
void CActCreate::Refresh()
{
    ActPagesRefresh(m_frameId, m_state, ACTCREATE_ROWS, ACTCREATE_ROW_COUNT);
    const uint32_t title =
        m_state.GetState() == CREATE_STATE_EMAIL ? ACTCREATE_TITLE_EMAIL : ACTCREATE_TITLE_CHOOSE;
    if (const uint32_t text = FrameGetChild(m_frameId, ACT_CREATE_TITLE))
        CtlTextSetCoded(text, TextEncodeId(title));
    FrameDefineForm(m_frameId, u"ActCreate-Base", GrDims{1024, 768},
                    sizeof(ACTCREATE_FORM) / sizeof(ACTCREATE_FORM[0]), ACTCREATE_FORM);
}

// Request switches the children off, and a cancelled or failed request switches them on again.
// Enabling ends with a Refresh, which applies the current state once more to children that were
// just enabled as a group.
void CActCreate::EnablePages(bool enabled)
{
    ActPagesEnable(m_frameId, ACTCREATE_ROWS, ACTCREATE_ROW_COUNT, enabled);
    if (enabled)
        Refresh();
}

// Starts the request and returns without its result. The pages are disabled first so that the
// entries can't change and Create can't be pressed again while the answer is pending.
void CActCreate::Request()
{
    EnablePages(false);
    // This child is also the sign that a request is pending: OnAppEvent drops an answer when the
    // box does not exist. It therefore has to be open before the request goes out.
    ActNetWaitOpen(m_frameId, ACT_CREATE_NET_WAIT);
    ActCrEmailRecord record;
    // The page leaves the record untouched if it has no instance. Clearing it first means that
    // both strings are then empty and not stack leftovers.
    MemWipe(&record, sizeof(record));
    // The fields belong to the other page, so they are fetched by message. ActCrEmailProc answers
    // it by filling the record through CActCrEmail::Read.
    FrameSendMessage(FrameGetChild(m_frameId, ACT_CREATE_EMAIL), ACT_CR_MSG_READ, &record, nullptr);
    GcApiAccountCreate(record.email, record.password);
    // The record holds the password as plain text, so it is cleared before the function returns.
    MemWipe(&record, sizeof(record));
}

// Reached both from Cancel and from closing the success box, so leaving without an account logs
// out as well.
void CActCreate::Finish()
{
    // The pre-game screen starts again from a fresh log-in.
    GcApiLogout();
    FrameFadeOpacity(m_frameId, 1, 0, ACTCREATE_FADE_SECONDS, 0);
    FrameNotifyParent(m_frameId, ACT_CREATE_NOTIFY_DONE, 0, 0);
}

// Every branch looks at the notification id too, because a child may send ids that do not matter
// here. Those are ignored without a Refresh.
void CActCreate::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    const uint32_t id = rec.notifyId;
    switch (rec.childCode) {
        case ACT_CREATE_CHOOSE:
            if (id == ACT_CREATE_CHOOSE_NOTIFY) {
                // The choice only makes the e-mail page the next state. The page itself changes
                // when Next is clicked.
                m_state.ReplaceState(CREATE_STATE_CHOOSE);
                m_state.SetNextState(CREATE_STATE_EMAIL);
                Refresh();
            }
            return;
        case ACT_CREATE_EMAIL:
            if (id == ACT_CR_NOTIFY_READY || id == ACT_CR_NOTIFY_NOT_READY) {
                // There is no page after this one, so the next state serves as the flag that the
                // Create branch tests. The e-mail page reports after each check, and an entry that
                // becomes wrong takes the flag back.
                m_state.SetNextState(id == ACT_CR_NOTIFY_READY ? CREATE_STATES
                                                               : CUiInterfaceState::NONE);
                Refresh();
            }
            return;
        case ACT_CREATE_BTN_CANCEL:
            if (id == CTLBTN_NOTIFY_CLICKED)
                Finish();
            return;
        case ACT_CREATE_BTN_CREATE:
            // The flag is tested again here, so a click that arrives while the entries are
            // incomplete sends nothing.
            if (id == CTLBTN_NOTIFY_CLICKED && m_state.GetNextState() == CREATE_STATES)
                Request();
            return;
        case ACT_CREATE_BTN_NEXT:
            // The next state can be a marker instead of a page, so it is validated before the
            // move.
            if (id == CTLBTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetNextState())) {
                m_state.GoNext();
                Refresh();
            }
            return;
        case ACT_CREATE_BTN_PREV:
            if (id == CTLBTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetPrevState())) {
                m_state.GoBack();
                Refresh();
            }
            return;
        case ACT_CREATE_NET_WAIT:
            // Only the transactions are cancelled here. The wait box stays and the pages remain
            // disabled until OnAppEvent receives the result.
            if (id == DLG_NET_WAIT_NOTIFY_CANCEL)
                GcApiCancelTransactions(ACTCREATE_CANCEL_ALL);
            return;
        case ACT_CREATE_ERROR:
            // The pages have been disabled since Request and stay so behind the error box. Closing
            // it lets the player correct the entries and try again.
            if (id == UI_ERROR_NOTIFY_CLOSED)
                EnablePages(true);
            return;
        case ACT_CREATE_DONE_BOX:
            if (id == UI_ERROR_NOTIFY_CLOSED)
                Finish();
            return;
        default:
            return;
    }
}

// Takes the answer to Request. Events from other senders or with other codes are left alone.
void CActCreate::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    if (rec.senderId != 0 || rec.messageCode != ACTCREATE_EVENT_CREATED)
        return;
    if (!FrameGetChild(m_frameId, ACT_CREATE_NET_WAIT))
        return; // no request of this frame
    // Removing the box before the result is looked at ends the pending request. A second event of
    // the same kind then stops at the test above.
    ActDestroyChild(m_frameId, ACT_CREATE_NET_WAIT);
    const uint32_t result = ActEventResult(rec);
    // Result 0 leaves the pages disabled, as closing the success box leads to Finish. A cancelled
    // request gets no error box, because the player asked for it, and the pages come back at once.
    // Any other result is shown as an error, and the pages wait for that box to close.
    if (result == 0)
        UiErrorCreateFrame(m_frameId, ACT_CREATE_DONE_BOX, TextEncodeId(ACTCREATE_TEXT_CREATED),
                           false, true);
    else if (result == GC_TRANS_ERROR_CANCELLED)
        EnablePages(true);
    else
        UiErrorShow(m_frameId, ACT_CREATE_ERROR, ACTCREATE_EVENT_CREATED, ActEventRecord(rec));
}

// Refresh encodes the title again and so renews its text.
void CActCreate::OnLanguageChange(void*)
{
    Refresh();
}

// ---------------------------------------------------------------------------
// The choice page

class CActCreateChoosePage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // Code 6 for the header and code 1 for the border are plain numbers here and in OnSize,
        // and the two places must agree.
        const uint32_t header = ActCreateText(m_frameId, 0, 6, ACTCREATE_TEXT_HEADER, u"TxtHeader");
        FrameSetTextStyle(header, 8);
        const uint32_t border =
            FrameCreate(m_frameId, 0, 1, FrameDefProc, nullptr, u"BorderCreate");
        FrameSetDepth(border, -1);
        ActCreateButton(m_frameId, CTLBTN_STYLE_RADIO, ACT_CREATE_CHOOSE_BTN, ACTCREATE_TEXT_CREATE,
                        u"BtnCreate");
        FrameSetForm(m_frameId, u"ActCreate-CreateLogin");
    }

    void OnSize(void* msg) override
    {
        // The named form takes precedence, and the arithmetic below is only a fallback. For a page
        // of 600 by 470 the border lies at 150, 175 and the button at 180, 217. Both are centred
        // on 300, 235, so the button sits inside the border.
        if (FrameSetForm(m_frameId, u"ActCreate-CreateLogin"))
            return;
        const FramePoint size = FrameRectChangedSize(msg);
        const float w = size.x, h = size.y;
        if (const uint32_t header = FrameGetChild(m_frameId, 6))
            FrameSetRect(header, FramePoint{16, h - 56}, FramePoint{w - 32, 40});
        if (const uint32_t border = FrameGetChild(m_frameId, 1))
            FrameSetRect(border, FramePoint{w / 2 - 150, h / 2 - 60}, FramePoint{300, 120});
        if (const uint32_t button = FrameGetChild(m_frameId, ACT_CREATE_CHOOSE_BTN))
            FrameSetRect(button, FramePoint{w / 2 - 120, h / 2 - 18}, FramePoint{240, 36});
    }

    // The page keeps no state of its own. It passes the click to CActCreate, which then sets the
    // next state that the Next button needs.
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == ACT_CREATE_CHOOSE_BTN && rec.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, ACT_CREATE_CHOOSE_NOTIFY, 1, 0);
    }
};

// ---------------------------------------------------------------------------
// The e-mail page

const uint32_t ACTCREMAIL_EDITS[ACT_CR_EMAIL_RULES] = {
    ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_VERIFY_EDIT, ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_VERIFY_EDIT};

// A check mark: image 1 (right) or 3 (wrong) of the shared check art, by
// user data.
int32_t ActcrCheckProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActArtFrameProc(hdr, msg, out, [](uint32_t frameId, const FrameContentBuiltRec& built) {
        // Draws only when its own layer has to be rebuilt. Layer 2 is bit value 4 in the mask.
        if (!(built.invalidLayers & (1u << ACTCREATE_ART_LAYER)))
            return;
        // The mask keeps the image within 0 to 3, the four cells of 32 by 32 in a 64 by 64 sheet.
        // Image 1 is taken from 32, 0 and image 3 from 32, 32.
        const uint32_t image = FrameGetUserData(frameId) & 3;
        UiCtlDrawArt(frameId, built.clientRect, UI_ART_CHECK_MARKS, GrDims{64, 64},
                     GrPos{(image % 2) * 32, (image / 2) * 32}, GrDims{32, 32}, ACTCREATE_ART_LAYER,
                     nullptr, UI_CTL_ART_MODE, UI_CTL_IMAGE_FLAGS);
    });
}

// Collects the address and the password, each typed twice. One index ties everything together:
// field i, rule bit i, check mark i and error text i belong to each other. A change in any field
// runs Check over all four, and the parent learns only whether every rule holds. It fetches the
// entries later through Read.
class CActCrEmail : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    // The extra character leaves room for the terminating zero. The result can be a password, so
    // the caller has to wipe it after use, as Check does.
    std::u16string Text(uint32_t code, unsigned chars) const
    {
        return ActEditText(FrameGetChild(m_frameId, code), chars + 1);
    }
    void Check();
    void Read(ActCrEmailRecord* record);
};

// The labels and the border use plain numbers as child codes, and OnSize repeats the same numbers
// to place them.
void CActCrEmail::OnCreate(void*)
{
    ActCreateText(m_frameId, 0, 0, 31429, u"EmailExplain");
    FrameSetTextStyle(ActCreateText(m_frameId, 0, 1, 54, u"EmailPolicyText"), 8);
    FrameSetTextStyle(ActCreateText(m_frameId, 0, 2, 79267, u"EmailAgeText"), 8);
    ActCreateText(m_frameId, 0, 3, 55, u"EmailText");
    ActCreateEdit(m_frameId, CTL_EDIT_STYLE_NO_WHITESPACE, ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_CHARS,
                  u"EmailEdit");
    ActCreateText(m_frameId, 0, 5, 56, u"EmailVerifyText");
    ActCreateEdit(m_frameId, CTL_EDIT_STYLE_NO_WHITESPACE, ACT_CR_EMAIL_VERIFY_EDIT,
                  ACT_CR_EMAIL_CHARS, u"EmailVerifyEdit");
    ActCreateText(m_frameId, 0, 7, UI_TEXT_PASSWORD, u"PasswordText");
    // Pasting is off in both password fields, so the repeat has to be typed. The limit is one
    // below ACT_CR_PASSWORD_CHARS, which leaves room for the terminating zero when Read passes
    // that size for the record.
    ActCreateEdit(m_frameId, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_PASTE,
                  ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_CHARS - 1, u"PasswordEdit");
    ActCreateText(m_frameId, 0, 9, 57, u"PasswordVerifyText");
    ActCreateEdit(m_frameId, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_PASTE,
                  ACT_CR_PASSWORD_VERIFY_EDIT, ACT_CR_PASSWORD_CHARS - 1, u"PasswordVerifyEdit");
    FrameSetDepth(FrameCreate(m_frameId, 0, 11, FrameDefProc, nullptr, u"Border"), -1);
    // The names and texts below must keep the order of ACTCREMAIL_EDITS, or a mark would stand
    // beside the wrong field.
    const char16_t* imageNames[ACT_CR_EMAIL_RULES] = {
        u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg", u"ErrorPasswordVerifyImg"};
    const char16_t* errorNames[ACT_CR_EMAIL_RULES] = {u"ErrorEmail", u"ErrorEmailVerify",
                                                      u"ErrorPassword", u"ErrorPasswordVerify"};
    const char16_t* errorTexts[ACT_CR_EMAIL_RULES] = {TextEncodeId(52), TextEncodeId(129),
                                                      TextEncode(297, TEXT_PARAM_NUMBER_1, 7u, 0),
                                                      TextEncodeId(53)};
    for (uint32_t i = 0; i < ACT_CR_EMAIL_RULES; ++i) {
        const uint32_t image = FrameCreate(m_frameId, 0, ACT_CR_ERROR_IMG_FIRST + i, ActcrCheckProc,
                                           nullptr, imageNames[i]);
        // The marks start as wrong without a call to Check, because nothing has been typed yet.
        // Check compares against this user data, so it must be set from the start.
        FrameSetUserData(image, ACT_CR_IMAGE_WRONG);
        // 0x2000: a class bit no text header names; the plain text does not read it.
        FrameCreate(m_frameId, 0x2000, ACT_CR_ERROR_TEXT_FIRST + i, CtlTextProc,
                    const_cast<char16_t*>(errorTexts[i]), errorNames[i]);
    }
    FrameSetForm(m_frameId, u"ActCrEmail");
}

// Runs on every edit and always judges the four fields together, because a change in the first
// address can also break the rule for its repeat.
void CActCrEmail::Check()
{
    std::u16string fields[ACT_CR_EMAIL_RULES];
    // Fields 0 and 1 are the addresses, 2 and 3 the passwords, which have a different length
    // limit.
    for (unsigned i = 0; i < ACT_CR_EMAIL_RULES; ++i)
        fields[i] = Text(ACTCREMAIL_EDITS[i], i < 2 ? ACT_CR_EMAIL_CHARS : ACT_CR_PASSWORD_CHARS);
    const unsigned holds =
        ActCrEmailCheck(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str());
    // The check works on pointers into these strings, so they can be wiped only after it. Two of
    // them hold passwords.
    for (auto& field : fields)
        ActWipe(&field);
    for (uint32_t i = 0; i < ACT_CR_EMAIL_RULES; ++i)
        if (const uint32_t image = FrameGetChild(m_frameId, ACT_CR_ERROR_IMG_FIRST + i)) {
            // A valid address with a wrong repeat and two good, equal passwords gives 1 + 4 + 8 =
            // 13. The marks then read right, wrong, right, right.
            const uint32_t shown = (holds >> i) & 1 ? ACT_CR_IMAGE_RIGHT : ACT_CR_IMAGE_WRONG;
            // Marks that keep their state are not redrawn, which saves work on each key press.
            if (FrameGetUserData(image) != shown) {
                FrameSetUserData(image, shown);
                FrameInvalidateContent(image);
            }
        }
    // Four rules give 15, so a single missing bit reports the page as not ready. The report is
    // sent even when nothing has changed.
    const unsigned all = (1u << ACT_CR_EMAIL_RULES) - 1;
    FrameNotifyParent(m_frameId, holds == all ? ACT_CR_NOTIFY_READY : ACT_CR_NOTIFY_NOT_READY, 0,
                      0);
}

// Copies only the first address and the first password. The repeats add nothing, since the page
// reports itself ready only when they match. The caller owns the record and must wipe it, as
// Request does.
void CActCrEmail::Read(ActCrEmailRecord* record)
{
    MemWipe(record, sizeof(*record));
    CtlEditGetText(FrameGetChild(m_frameId, ACT_CR_EMAIL_EDIT), ACT_CR_EMAIL_CHARS, record->email);
    CtlEditGetText(FrameGetChild(m_frameId, ACT_CR_PASSWORD_EDIT), ACT_CR_PASSWORD_CHARS,
                   record->password);
}

void CActCrEmail::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    for (unsigned i = 0; i < ACT_CR_EMAIL_RULES; ++i) {
        if (rec.childCode == ACTCREMAIL_EDITS[i]) {
            // Tab moves to the next field and wraps around: from field 3, (3 + 1) % 4 leads back
            // to field 0.
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Check();
            else if (rec.notifyId == CTL_EDIT_NOTIFY_TAB)
                FrameSetFocus(FrameGetChild(m_frameId, ACTCREMAIL_EDITS[(i + 1) % 4]));
            return;
        }
        // A click on an error text puts the focus into the field it speaks of.
        if (rec.childCode == ACT_CR_ERROR_TEXT_FIRST + i &&
            rec.notifyId == FRAME_NOTIFY_BUTTON_DOWN) {
            FrameSetFocus(FrameGetChild(m_frameId, ACTCREMAIL_EDITS[i]));
            return;
        }
    }
}

void CActCrEmail::OnSize(void* msg)
{
    if (FrameSetForm(m_frameId, u"ActCrEmail"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    // The edit takes what the label and the error columns leave over. At a width of 600 it gets
    // 210: the label starts at 16, the edit at 186, the mark at 404 and the error text at 438.
    // That text is 146 wide and ends at 584, which leaves a margin of 16.
    const float row = 30, labelW = 170, editW = w - labelW - 220;
    auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
        // The y given is measured from the top and is turned into a distance from the bottom. With
        // h = 470, y = 180 and ch = 26 the result is 264.
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, h - y - ch}, FramePoint{cw, ch});
    };
    place(0, 16, 16, w - 32, 60);
    place(1, 16, 80, w - 32, 40);
    place(2, 16, 124, w - 32, 40);
    const uint32_t labels[ACT_CR_EMAIL_RULES] = {3, 5, 7, 9};
    for (unsigned i = 0; i < ACT_CR_EMAIL_RULES; ++i) {
        // Rows are 42 apart, so the four start at 180, 222, 264 and 306. The error text is 38 high
        // and still ends before the next row.
        const float y = 180 + float(i) * (row + 12);
        place(labels[i], 16, y, labelW, row - 4);
        place(ACTCREMAIL_EDITS[i], 16 + labelW, y, editW, row - 4);
        place(ACT_CR_ERROR_IMG_FIRST + i, 24 + labelW + editW, y - 2, 28, 28);
        place(ACT_CR_ERROR_TEXT_FIRST + i, 58 + labelW + editW, y, w - 74 - labelW - editW,
              row + 8);
    }
    place(11, 8, 8, w - 16, h - 16);
}

int32_t ActCrBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CActCrEmail>(hdr, msg, out);
}

} // namespace

// Returns one bit per rule: 1 for the address, 2 for its repeat, 4 for the password and 8 for its
// repeat. The bits follow the field order, so Check can use bit i for mark i. A null argument
// counts as a rule that does not hold.
unsigned ActCrEmailCheck(const char16_t* address, const char16_t* addressAgain,
                         const char16_t* password, const char16_t* passwordAgain)
{
    unsigned holds = 0;
    char16_t lowered[ACT_CR_EMAIL_CHARS] = {};
    // Null and empty addresses are sorted out before the check is called. Only its result counts,
    // and the lowered copy is mere scratch space that is wiped afterwards.
    const bool addressOk =
        address && address[0] && GmEmailCheck(lowered, address, ACT_CR_EMAIL_CHARS, 0) == 0;
    MemWipe(lowered, sizeof(lowered));
    const bool passwordOk = password && GmPasswordIsLongEnough(password);
    if (addressOk)
        holds |= 1;
    // A repeat counts only if the first entry is good, so two empty addresses do not pass as
    // equal. The comparison uses the texts as typed, not the lowered copy.
    if (addressOk && addressAgain && StrCmp(address, addressAgain) == 0)
        holds |= 2;
    if (passwordOk)
        holds |= 4;
    // Two equal passwords that fail the length test set neither 4 nor 8.
    if (passwordOk && passwordAgain && StrCmp(password, passwordAgain) == 0)
        holds |= 8;
    return holds;
}

int32_t ActCreateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActCreate>(hdr, msg, out, FrameDefProc, FRAME_STYLE_FILL_PARENT);
}

int32_t ActCreateChoosePageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActCreateChoosePage>(hdr, msg, out, FrameDefProc);
}

// Answers two messages itself and leaves the others to the class. The read request needs this
// place because it carries a record to be filled.
int32_t ActCrEmailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefDlgProc);
        case ACT_CR_MSG_READ:
            // The instance may not exist, so both the parameter and what it points to are tested.
            // In that case the record stays as the sender prepared it, and the answer is 0 either
            // way.
            if (msg && hdr->param && *hdr->param)
                UiCtlInstanceOf<CActCrEmail>(hdr)->Read(static_cast<ActCrEmailRecord*>(msg));
            return 0;
        default:
            return ActCrBoundProc(hdr, msg, out);
    }
}
