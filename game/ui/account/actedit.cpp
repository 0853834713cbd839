// The account editor: a menu by account type whose choices lead to the
// account web page, the password-reset page, and the content page for the
// two account types that have one.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actcontent.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actint.h"
#include "game/ui/account/actstate.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"

namespace {

// Runs the account editor as one frame whose state decides which children, title and form are in
// place. ActEditInitialState picks the first state from the account kind and the reset style, and
// Refresh applies it through three tables: the rows, the states and the fallback form. A click on
// a type button only stores a next state; Next then acts on that number, opening the account URL
// for 2 to 11 and changing the page for another valid one. The password-reset and content pages
// are child frames that report by notification, and the editor reports to its own parent the same
// way.
const unsigned ACTEDIT_URL_PORTAL_EXPLAIN = 34;
const float ACTEDIT_FADE_SECONDS = 0.25f;
const uint32_t ACTEDIT_WEB_MSG_ANSWER = 71;
const uint32_t ACTEDIT_WEB_NOTIFY_DONE = 70;

// Ties a state to its title text and form name; which children the state shows is decided
// separately, by the masks in ACTEDIT_ROWS.
struct ActeditStateRow
{
    uint32_t state;
    uint32_t title;
    const char16_t* form;
};
// A new state needs a row here as well as its bit in the masks below: Refresh leaves title and
// form as they were for a state it can't find. States may share a form, as the two coin states do.
const ActeditStateRow ACTEDIT_STATES[] = {
    {EDIT_STATE_RESET, 339, u"ActEdit-Base"},
    {EDIT_STATE_TYPE_DEFAULT, 149, u"ActEdit-TypeDefault"},
    {EDIT_STATE_CONTENT, 47370, u"ActEdit-Base"},
    {EDIT_STATE_TYPE_COIN_A, 151, u"ActEdit-TypeOrvCoin"},
    {EDIT_STATE_TYPE_COIN_B, 150, u"ActEdit-TypeOrvCoin"},
    {EDIT_STATE_TYPE_PORTAL, 153, u"ActEdit-TypeVrel"},
};

// A linear search that returns a pointer into the constant table, so the caller must not free it;
// null means the state has no row.
const ActeditStateRow* ActeditFindState(uint32_t state)
{
    for (const ActeditStateRow& row : ACTEDIT_STATES)
        if (row.state == state)
            return &row;
    return nullptr;
}

// Declared ahead because ACTEDIT_ROWS takes their addresses, while the bodies follow the class.
int32_t ActeditBtnResetProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditTypeAccountNameBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditTypeAddressBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditTypePasswordBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditVrelExplainProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditBorderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActeditTypeExplainProc(const FrameMsgHdr* hdr, void* msg, void* out);

const uint32_t ACTEDIT_ALL = 0xffffffff;
const uint32_t ACTEDIT_MENUS = ActStateMask({EDIT_STATE_TYPE_DEFAULT, EDIT_STATE_TYPE_COIN_A,
                                             EDIT_STATE_TYPE_COIN_B, EDIT_STATE_TYPE_PORTAL});
// The menus and the content page share Cancel and the border; the reset state has neither.
const uint32_t ACTEDIT_FRAMED = ACTEDIT_MENUS | ActStateMask({EDIT_STATE_CONTENT});
// Must stay disjoint from ACTEDIT_MENUS: Next and Reset have the same rectangle in ACTEDIT_FORM
// and would cover each other in a state that showed both.
const uint32_t ACTEDIT_RESET = ActStateMask({EDIT_STATE_RESET});

// Each mask lists the states in which the child is visible. In the content state, for example, the
// bottom bar, Cancel, the title, the border and the content page are shown, and Next is not.
const ActPageRow ACTEDIT_ROWS[] = {
    {ACT_EDIT_BOTTOM_BAR, u"BottomBar", ActBottomBarProc, ACTEDIT_ALL, -1, 0, 0},
    {ACT_EDIT_BTN_CANCEL, u"BtnCancel", ActPresetCancelBtnProc, ACTEDIT_FRAMED, 1, 0, 0},
    {ACT_EDIT_BTN_NEXT, u"BtnNext", ActPresetNextBtnProc, ACTEDIT_MENUS, 1, ACT_PAGE_ENABLE_BY_NEXT,
     0},
    {ACT_EDIT_BTN_RESET, u"BtnReset", ActeditBtnResetProc, ACTEDIT_RESET, 1,
     ACT_PAGE_ENABLE_BY_NEXT, 0},
    {ACT_EDIT_TITLE, u"TopBarText", ActPresetTitleProc, ACTEDIT_ALL, 1, 0, 0},
    {ACT_EDIT_PASSWORD_RESET, u"PasswordReset", ActEditWebProc, ACTEDIT_RESET, 0,
     ACT_PAGE_FOCUS | ACT_PAGE_ART, 9},
    {ACT_EDIT_TYPE_EXPLAIN, u"TypeExplainText", ActeditTypeExplainProc, ACTEDIT_MENUS, -1,
     ACT_PAGE_ART, 8},
    {ACT_EDIT_TYPE_ACCOUNT_NAME, u"TypeAccountNameBtn", ActeditTypeAccountNameBtnProc,
     ActStateMask({EDIT_STATE_TYPE_DEFAULT}), 0, 0, 0},
    {ACT_EDIT_TYPE_PASSWORD, u"TypePasswordBtn", ActeditTypePasswordBtnProc, ACTEDIT_MENUS, 0, 0,
     0},
    {ACT_EDIT_TYPE_ADDRESS, u"TypeAddressBtn", ActeditTypeAddressBtnProc, ACTEDIT_MENUS, 0, 0, 0},
    {ACT_EDIT_BORDER, u"Border", ActeditBorderProc, ACTEDIT_FRAMED, 0, 0, 0},
    {ACT_EDIT_VREL_EXPLAIN, u"VrelExplain", ActeditVrelExplainProc, ACTEDIT_MENUS, -1, 0, 0},
    {ACT_EDIT_CONTENT, u"Content", ActEdContentProc, ActStateMask({EDIT_STATE_CONTENT}), 0,
     ACT_PAGE_ART, 1},
};
// Counts table rows, 13 here, and not child codes, which have gaps and run up to 24.
const unsigned ACTEDIT_ROW_COUNT = sizeof(ACTEDIT_ROWS) / sizeof(ACTEDIT_ROWS[0]);

// Where the children stand when the form file lacks the state's form.
const FrameFormControl ACTEDIT_FORM[] = {
    {ACT_EDIT_BOTTOM_BAR, 0, 704, 1024, 64, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM,
     0, 0},
    {ACT_EDIT_TITLE, 312, 20, 400, 40, FRAME_FORM_TOP, 0, 0},
    {ACT_EDIT_BORDER, 212, 90, 600, 500, 0, 0, 0},
    {ACT_EDIT_TYPE_EXPLAIN, 232, 100, 560, 80, 0, 0, 0},
    {ACT_EDIT_TYPE_ACCOUNT_NAME, 362, 200, 300, 36, 0, 0, 0},
    {ACT_EDIT_TYPE_PASSWORD, 362, 250, 300, 36, 0, 0, 0},
    {ACT_EDIT_TYPE_ADDRESS, 362, 300, 300, 36, 0, 0, 0},
    {ACT_EDIT_VREL_EXPLAIN, 232, 360, 560, 80, 0, 0, 0},
    {ACT_EDIT_CONTENT, 222, 100, 580, 480, 0, 0, 0},
    {ACT_EDIT_PASSWORD_RESET, 212, 110, 600, 470, 0, 0, 0},
    {ACT_EDIT_BTN_CANCEL, 24, 720, 140, 30, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_EDIT_BTN_NEXT, 860, 720, 140, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_EDIT_BTN_RESET, 860, 720, 140, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};

class CActEdit : public UiCtlInstance
{
  public:
    CActEdit() : m_state(EDIT_STATES, EDIT_STATE_TYPE_DEFAULT) {}
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnLanguageChange(void* msg) override;

    void Refresh();

    // The default menu state is only a placeholder until OnCreate sets the real one, before the
    // first Refresh.
    CUiInterfaceState m_state;
};

void CActEdit::OnCreate(void*)
{
    // The state has to be set before Refresh, which creates the children for whatever state it
    // finds.
    m_state.SetState(ActEditInitialState(GcApiGetAccountKind(),
                                         FrameTestStyles(m_frameId, ACT_EDIT_STYLE_RESET) != 0));
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    Refresh();
}

// Brings the screen in line with m_state and can be called again at any time after creation. It
// runs after each change of the state or the next state, because the rows flagged
// ACT_PAGE_ENABLE_BY_NEXT follow the latter.
void CActEdit::Refresh()
{
    ActPagesRefresh(m_frameId, m_state, ACTEDIT_ROWS, ACTEDIT_ROW_COUNT);
    const ActeditStateRow* row = ActeditFindState(m_state.GetState());
    if (!row)
        return;
    // Looked up after ActPagesRefresh, since on the first call that is what creates the title.
    if (const uint32_t text = FrameGetChild(m_frameId, ACT_EDIT_TITLE))
        CtlTextSetCoded(text, TextEncodeId(row->title));
    // The rectangles passed along are in a 1024 by 768 layout and serve when the named form is not
    // in the form file.
    FrameDefineForm(m_frameId, row->form, GrDims{1024, 768},
                    sizeof(ACTEDIT_FORM) / sizeof(ACTEDIT_FORM[0]), ACTEDIT_FORM);
}

void CActEdit::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    const uint32_t id = rec.notifyId;
    switch (rec.childCode) {
        case ACT_EDIT_BTN_CANCEL:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                FrameFadeOpacity(m_frameId, 1, 0, ACTEDIT_FADE_SECONDS, 0);
                // Sent in the same click as the fade request; nothing here waits for a message
                // that the fade has ended.
                FrameNotifyParent(m_frameId, ACT_EDIT_NOTIFY_DONE, 0, 0);
            }
            return;
        case ACT_EDIT_BTN_NEXT: {
            if (id != CTLBTN_NOTIFY_CLICKED)
                return;
            const uint32_t next = m_state.GetNextState();
            // Next states 2 to 11 have no page in this frame, so they lead to the web and leave
            // m_state as it is. Every value ActEditTypeButtonNext returns (2, 3, 6, 7, 10 or 11)
            // falls in this range: the password button in the default menu gives 3, and Next opens
            // the URL.
            if (next >= 2 && next <= 11) {
                UiOpenUrlById(ACT_EDIT_URL_ACCOUNT);
            } else if (m_state.ValidateState(next)) {
                m_state.GoNext();
                Refresh();
            }
            return;
        }
        case ACT_EDIT_TYPE_ACCOUNT_NAME:
        case ACT_EDIT_TYPE_PASSWORD:
        case ACT_EDIT_TYPE_ADDRESS:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                // Only the next state changes, so the menu stays up; Refresh is needed for the
                // Next button to follow the choice.
                m_state.SetNextState(ActEditTypeButtonNext(rec.childCode, m_state.GetState()));
                Refresh();
            }
            return;
        case ACT_EDIT_PASSWORD_RESET:
            // The notification id is not looked at: the page's report on creation, on being shown
            // and when done all arrive here. The refresh is skipped when ReplaceState returns
            // false.
            if (m_state.ReplaceState(EDIT_STATE_RESET))
                Refresh();
            return;
        case ACT_EDIT_VREL_EXPLAIN:
            // Of the links in the text, only one that reports parameter 1 opens the page; a click
            // with another parameter does nothing.
            if (id == CTLTEXTML_NOTIFY_CLICKED && rec.param == 1)
                UiOpenUrlById(ACTEDIT_URL_PORTAL_EXPLAIN);
            return;
        case ACT_EDIT_CONTENT:
            if (id == ACT_ED_CONTENT_NOTIFY_STORE)
                FrameNotifyParent(m_frameId, ACT_EDIT_NOTIFY_STORE, 0, 0);
            return;
        default:
            return;
    }
}

void CActEdit::OnLanguageChange(void*)
{
    // Encodes the title text again and applies the form anew, while the state and the chosen next
    // state stay.
    Refresh();
}

// The small controls of the editor's page table.
int32_t ActeditBtnResetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc,
                         UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT, 31);
}

// The type buttons have the radio style because they mark a choice rather than carry it out: the
// click handler records a next state and Next acts on it.
int32_t ActeditTypeAccountNameBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc, CTLBTN_STYLE_RADIO, 137);
}

int32_t ActeditTypeAddressBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc, CTLBTN_STYLE_RADIO, 138);
}

int32_t ActeditTypePasswordBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc, CTLBTN_STYLE_RADIO, 140);
}

int32_t ActeditVrelExplainProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, CtlTextMlProc, 0, 41047);
}

int32_t ActeditBorderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    // Returning before the base call keeps the base procedure's drawing from running for the
    // border.
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    // The border lies over the type buttons: it takes no mouse input.
    if (hdr->msgId == FRAME_MSG_CREATED)
        FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ActeditTypeExplainProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // ActPresetProc is given control styles and a text id but no text style, so that is set here
    // on creation; the message still goes on to the preset.
    if (hdr->msgId == FRAME_MSG_CREATED)
        FrameSetTextStyle(hdr->frameId, 8);
    return ActPresetProc(hdr, msg, out, CtlTextProc, 0, 136);
}

// The password-reset page as a child frame. It tells the editor when it is created and each time
// it is shown, and the editor answers by putting itself in the reset state.
class CActEditWeb : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        FrameNotifyParent(m_frameId, ACTEDIT_WEB_MSG_ANSWER, 0, 0);
        // Child code 1 is the one OnSize looks up to place the title.
        const uint32_t title =
            FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER, 1, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(97913)), u"Title");
        FrameSetTextStyle(title, 8);
        FrameSetForm(m_frameId, u"ActEditWeb");
    }
    void OnShow(void* msg) override
    {
        // The message pointer is itself the flag here, non-zero for shown, and must not be
        // dereferenced.
        if (uintptr_t(msg))
            FrameNotifyParent(m_frameId, ACTEDIT_WEB_MSG_ANSWER, 0, 0);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == 0 && rec.notifyId == 6)
            FrameNotifyParent(m_frameId, ACTEDIT_WEB_NOTIFY_DONE, 0, 0);
    }
    void OnSize(void* msg) override
    {
        // A form that could be applied has already placed the children; the code below is the
        // fallback.
        if (FrameSetForm(m_frameId, u"ActEditWeb"))
            return;
        const FramePoint size = FrameRectChangedSize(msg);
        // Centres a title 40 high with 16 at each side. In the 600 by 470 rectangle of
        // ACTEDIT_FORM it starts at 16, 215 and is 568 wide.
        if (const uint32_t title = FrameGetChild(m_frameId, 1))
            FrameSetRect(title, FramePoint{16, size.y / 2 - 20}, FramePoint{size.x - 32, 40});
    }
};

} // namespace

// The reset request wins over the account type, so type 10 with reset set gives the reset state
// and not the content state. Types without a case get the default menu.
uint32_t ActEditInitialState(uint32_t accountType, bool reset)
{
    if (reset)
        return EDIT_STATE_RESET;
    switch (accountType) {
        case 10:
        case 12:
            return EDIT_STATE_CONTENT;
        case 9:
            return EDIT_STATE_TYPE_COIN_A;
        case 4:
        case 13:
            return EDIT_STATE_TYPE_COIN_B;
        case 8:
            return EDIT_STATE_TYPE_PORTAL;
        default:
            return EDIT_STATE_TYPE_DEFAULT;
    }
}

// The order of the tests matters. The account name button gives 11 in any state; after it, the
// coin states give one value for both remaining buttons; only then does the button decide. Address
// gives 10 in the portal state and 2 in the default one, and password gives 3 in both.
uint32_t ActEditTypeButtonNext(uint32_t button, uint32_t state)
{
    if (button == ACT_EDIT_TYPE_ACCOUNT_NAME)
        return 11;
    if (state == EDIT_STATE_TYPE_COIN_A)
        return 7;
    if (state == EDIT_STATE_TYPE_COIN_B)
        return 6;
    if (button == ACT_EDIT_TYPE_ADDRESS)
        return state == EDIT_STATE_TYPE_PORTAL ? 10 : 2;
    return 3;
}

// The string belongs to the constant table; null is returned for a state without a row, such as
// 14.
const char16_t* ActEditStateForm(uint32_t state)
{
    const ActeditStateRow* row = ActeditFindState(state);
    return row ? row->form : nullptr;
}

int32_t ActEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActEdit>(hdr, msg, out, FrameDefProc, FRAME_STYLE_FILL_PARENT);
}

int32_t ActEditWebProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActEditWeb>(hdr, msg, out, FrameDefProc);
}
