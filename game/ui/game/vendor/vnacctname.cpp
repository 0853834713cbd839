// The account-name page.
#include "game/ui/game/vendor/vnacctname.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/chat/ctapi.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Builds the page on which one of the account's character names is picked as the account name, and
// carries the pick through to the server's answer. VnAcctNameEntries makes the sorted candidates,
// and each becomes a list entry that can be asked for its name. Choose opens a modal box in which
// the name must be typed again. The box's answer reaches Confirmed, which sends the request, and
// OnAnswer then ends it. The page's flags tie these steps together: while one is under way, the
// choose button stays disabled and Choose returns early.
const uint32_t VNACCT_TEXT_INTRO = 58767;
const uint32_t VNACCT_TEXT_CHOOSE = 58766;
const uint32_t VNACCT_TEXT_CONFIRM = 58768;
const uint32_t VNACCT_TEXT_DONE = 58769;
const uint32_t VNACCT_TEXT_CURRENT = 63278;
const uint32_t VNACCT_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNACCT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const float VNACCT_ENTRY_HEIGHT = 32;
// Entry message: copies the name out (out std::u16string).
const uint32_t VNACCT_ENTRY_MSG_GET_NAME = 72;
// The box sends these to the page, which recognises them by the box's child code. The number 6 is
// also VENDOR_PAGE_NOTIFY_CLOSE, but that one goes from the page to the window.
const uint32_t VNACCT_CONFIRM_NOTIFY_OK = 6;
const uint32_t VNACCT_CONFIRM_NOTIFY_CANCEL = 7;

// A null name becomes an empty string, and a name of 20 or more characters keeps its first 19, so
// a 25-character name loses its last six. This leaves room for the terminating zero within
// VN_ACCT_NAME_CHARS.
std::u16string VnacctClip(const char16_t* name)
{
    std::u16string s(name ? name : u"");
    if (s.size() >= VN_ACCT_NAME_CHARS)
        s.resize(VN_ACCT_NAME_CHARS - 1);
    return s;
}

void VnacctPlace(uint32_t frame, float x, float y, float w, float h)
{
    FrameSetRect(frame, FramePoint{x, y}, FramePoint{w, h});
}

// ---------------------------------------------------------------------------
// Name entry

class CVnAcctNameEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The message holds a pointer to the entry record, which lives in the temporary vector of
        // the page's Create. The name is therefore copied and the record is not kept.
        const auto* entry = *static_cast<const VnAcctNameEntry* const*>(msg);
        m_name = entry->name;
        // VnAcctNameEntryProc reaches the selection frame and the name text by their codes 0 and
        // 1, so these must change together with that procedure.
        const uint32_t sel = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, 0, GmCtlSelectionProc,
                                         nullptr, u"Selection");
        FrameSetDepth(sel, -1);
        const uint32_t name = FrameCreate(m_frameId, 0, 1, CtlTextProc, nullptr, u"Name");
        CtlTextSetCoded(name, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, m_name.c_str(),
                                         TEXT_PARAM_END));
        CtlTextSetColor(name, UI_COLOR_TEXT);
        VnacctPlace(name, 4, 4, 200, 24);
        if (entry->current) {
            const uint32_t tag =
                FrameCreate(m_frameId, 0, VN_ACCT_ENTRY_CURRENT, CtlTextProc, nullptr, u"Current");
            CtlTextSetCoded(tag, TextEncodeId(VNACCT_TEXT_CURRENT));
            VnacctPlace(tag, 210, 4, 120, 24);
        }
    }
    void OnMouseDown(void* msg) override { VnItemNotifyClick(m_frameId, msg); }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // An entry takes the full width it is offered, or 340 when no limit is given. The height
        // is the same for all entries.
        FrameAnswerMeasure(
            msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 340, VNACCT_ENTRY_HEIGHT});
        KeepFromBase(1);
    }

    std::u16string m_name;
};

int32_t VnAcctNameEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_ITEM_MSG_UNHIGHLIGHT:
        case VN_ITEM_MSG_HIGHLIGHT: {
            const bool on = hdr->msgId == VN_ITEM_MSG_HIGHLIGHT;
            FrameSendMessage(FrameGetChild(hdr->frameId, 0), GM_CTL_SELECTION_MSG_SET_SELECTED,
                             reinterpret_cast<void*>(uintptr_t(on)), nullptr);
            // The name's colour is switched along with the selection frame, so both show the same
            // state.
            CtlTextSetColor(FrameGetChild(hdr->frameId, 1), on ? UI_COLOR_LABEL : UI_COLOR_TEXT);
            return 0;
        }
        case VNACCT_ENTRY_MSG_GET_NAME:
            // The caller must pass a constructed string, since the name is assigned into it.
            ASSERT_MSG(out, "name");
            *static_cast<std::u16string*>(out) = UiCtlInstanceOf<CVnAcctNameEntry>(hdr)->m_name;
            return 0;
        default:
            return UiCtlBoundProc<CVnAcctNameEntry>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Confirmation: the name typed again.

class CVnAcctConfirm : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnNotify(const FrameNotifyRec& rec);

    std::u16string m_name;
};

void CVnAcctConfirm::OnCreate(void* msg)
{
    // The parameter points into a local string of Choose, so the box takes its own copy to compare
    // against later.
    m_name = *static_cast<const char16_t* const*>(msg);
    const uint32_t text =
        FrameCreate(m_frameId, 0, VN_ACCT_CONFIRM_TEXT, CtlTextMlProc, nullptr, u"Text");
    FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncode(VNACCT_TEXT_CONFIRM, TEXT_PARAM_LITERAL_1,
                                                      m_name.c_str(), TEXT_PARAM_END)),
                     nullptr);
    const uint32_t edit =
        FrameCreate(m_frameId, 0, VN_ACCT_CONFIRM_EDIT, UiCtlEditProc, nullptr, u"Edit");
    // The limit of 19 characters matches the clipping of the names, so an offered name can be
    // typed in full.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS,
                     reinterpret_cast<void*>(uintptr_t(VN_ACCT_NAME_CHARS - 1)), nullptr);
    FrameSetFocus(edit);
    const uint32_t ok =
        FrameCreate(m_frameId, 0, VN_ACCT_CONFIRM_BTN_OK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNACCT_TEXT_CHOOSE)), u"BtnConfirm");
    // The button starts disabled because the edit is still empty. OnNotify enables it once the
    // typed text matches.
    FrameEnable(ok, 0);
    const uint32_t cancel =
        FrameCreate(m_frameId, 0, VN_ACCT_CONFIRM_BTN_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_CANCEL)), u"BtnCancel");
    VnacctPlace(text, 8, 80, 304, 40);
    VnacctPlace(edit, 8, 44, 304, 24);
    VnacctPlace(ok, 104, 8, 100, 24);
    VnacctPlace(cancel, 212, 8, 100, 24);
    // The box sizes itself around its children: the buttons end at y 32, the edit covers 44 to 68
    // and the text 80 to 120, within a height of 128.
    VnacctPlace(m_frameId, 40, 120, 320, 128);
}

void CVnAcctConfirm::OnNotify(const FrameNotifyRec& notify)
{
    const FrameNotifyRec* rec = &notify;
    if (rec->childCode == VN_ACCT_CONFIRM_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // The buffer is zeroed and has one character more than the length passed on, so a full
        // 19-character text still ends in a zero.
        char16_t typed[VN_ACCT_NAME_CHARS] = {};
        CtlEditTextRec get = {VN_ACCT_NAME_CHARS - 1, typed};
        FrameSendMessage(rec->childId, CTL_EDIT_MSG_GET_TEXT, &get, nullptr);
        // The match is exact, including case: for "Ann Lee", typing "ann lee" leaves the button
        // disabled. It is evaluated again on each change, so a later edit can disable the button
        // as well.
        FrameEnable(FrameGetChild(m_frameId, VN_ACCT_CONFIRM_BTN_OK), m_name == typed ? 1 : 0);
    } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        if (rec->childCode == VN_ACCT_CONFIRM_BTN_OK &&
            FrameIsEnabled(FrameGetChild(m_frameId, VN_ACCT_CONFIRM_BTN_OK)))
            FrameNotifyParent(m_frameId, VNACCT_CONFIRM_NOTIFY_OK, 0, 0);
        else if (rec->childCode == VN_ACCT_CONFIRM_BTN_CANCEL)
            FrameNotifyParent(m_frameId, VNACCT_CONFIRM_NOTIFY_CANCEL, 0, 0);
    }
}

int32_t VnAcctNameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The box's own children are handled here and not in a bound method, because OnNotify may lead
    // to the box being destroyed. After it, only the return follows.
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        // The page destroys the box on its answer: nothing touches the box
        // afterwards.
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId >= FRAME_NOTIFY_EX) {
            UiCtlInstanceOf<CVnAcctConfirm>(hdr)->OnNotify(*rec);
            return 0;
        }
    }
    return UiCtlBoundProc<CVnAcctConfirm>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Page

class CVnAccountName : public CVendorFormPage
{
  public:
    // Holds VN_ACCT_FLAG_CONFIRMING while the box is open and VN_ACCT_FLAG_ISSUED while a request
    // is unanswered. The two are not set together: Choose starts only from 0, and Confirmed clears
    // the first before it sets the second.
    uint32_t flags = 0;
    std::u16string current;
    // The name of the last request. The answer carries no name, so the success text is made from
    // this copy.
    std::u16string sent;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(VN_ACCT_NAME_LIST)); }

    // Asks the selected entry's frame for its name. The result is empty when nothing is selected,
    // which callers treat as no choice.
    std::u16string Selected() const
    {
        uint32_t code = 0;
        if (CtlFrameListGetSelection(List(), &code))
            return FrameAsk<std::u16string>(CtlFrameListGetItemFrameId(List(), code),
                                            VNACCT_ENTRY_MSG_GET_NAME);
        return {};
    }

    // Enables the choose button only when no step is under way and the selected name differs from
    // the current account name. It must run after every change of the flags or the selection.
    void UpdateChoose()
    {
        const std::u16string sel = Selected();
        FrameEnable(Child(VN_ACCT_NAME_BTN_CHOOSE),
                    !flags && !sel.empty() && (current.empty() || sel != current) ? 1 : 0);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_ACCOUNT_NAME,
                   "service.service == CHAR_TRANSACTION_ACCOUNT_NAME");
        const CharCliAcctNameData* data = CharCliGetAccountNameData();
        current = VnacctClip(data ? data->name : nullptr);
        char16_t own[VN_ACCT_NAME_CHARS] = {};
        const char16_t* raw = CharCliPlayerGetRawNameChecked(MissionCliGetPlayerId());
        // Without a raw name, own stays empty and VnAcctNameEntries adds no entry for it.
        if (raw)
            ChatTrimName(own, raw, VN_ACCT_NAME_CHARS);
        else
            LOG_AT(2, "Account name: the own character has no name; not offered");
        std::vector<std::u16string> characters;
        for (unsigned i = 0, n = GcApiGetCharacterCount(); i < n; ++i) {
            GcCharacter c;
            // A character that can't be read, or whose first field is not 0, still adds an empty
            // string. This keeps positions equal to character indexes, which become the entry
            // codes.
            characters.push_back(GcApiGetCharacter(i, &c) && c.first == 0 ? VnacctClip(c.name)
                                                                          : std::u16string());
        }

        const uint32_t intro =
            FrameCreate(m_frameId, 0, VN_ACCT_NAME_TXT, CtlTextProc, nullptr, u"TxtIntro");
        CtlTextSetCoded(intro, TextEncodeId(VNACCT_TEXT_INTRO));
        CtlViewCreateRec page = {VNACCT_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNACCT_VIEW_STYLES, VN_ACCT_NAME_LIST, UiCtlViewProc, &page,
                    u"ListNames");
        FrameCreate(m_frameId, 0, VN_ACCT_NAME_BTN_EXIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnExit");
        FrameCreate(m_frameId, 0, VN_ACCT_NAME_BTN_CHOOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNACCT_TEXT_CHOOSE)), u"BtnChoose");
        const uint32_t list = List();
        for (const VnAcctNameEntry& entry : VnAcctNameEntries(characters, own, current)) {
            const VnAcctNameEntry* p = &entry;
            CtlFrameListAddItem(list, 0, entry.code, VnAcctNameEntryProc,
                                const_cast<VnAcctNameEntry*>(p));
        }
        Layout();
        // Runs after the entries are added, since it reads the name of the selected one.
        UpdateChoose();
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_DONE);
    }

    void Layout() override
    {
        // With the fallback size of 420 by 480, the buttons cover y 4 to 28, the list 32 to 448
        // and the intro 452 to 476. The list height is held at 0 when the page is lower than 64.
        const FramePoint size = VendorPageClientSize(m_frameId, VENDOR_FORM_SIZE);
        const float w = size.x, h = size.y;
        VnacctPlace(Child(VN_ACCT_NAME_TXT), 8, h - 28, w - 16, 24);
        VnacctPlace(Child(VN_ACCT_NAME_BTN_EXIT), w - 108, 4, 100, 24);
        VnacctPlace(Child(VN_ACCT_NAME_BTN_CHOOSE), w - 212, 4, 100, 24);
        VnacctPlace(Child(VN_ACCT_NAME_LIST), 8, 32, w - 16, h - 64 > 0 ? h - 64 : 0);
    }

    void Choose()
    {
        // A double click on an entry also leads here, without passing through the button, so the
        // button's state is checked as well as the flags.
        if (flags || !FrameIsEnabled(Child(VN_ACCT_NAME_BTN_CHOOSE)))
            return;
        const std::u16string name = Selected();
        if (name.empty())
            return;
        // Set before the box is created, so that a second call can't open another one. Confirmed
        // clears it.
        flags |= VN_ACCT_FLAG_CONFIRMING;
        const char16_t* param = name.c_str();
        FrameCreate(m_frameId, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL, VN_ACCT_NAME_CONFIRM,
                    VnAcctNameConfirmProc, const_cast<char16_t*>(param), u"Confirm");
        UpdateChoose();
    }

    void Confirmed(bool ok)
    {
        if (const uint32_t box = Child(VN_ACCT_NAME_CONFIRM))
            FrameDestroy(box);
        flags &= ~VN_ACCT_FLAG_CONFIRMING;
        if (ok && !(flags & VN_ACCT_FLAG_ISSUED)) {
            sent = Selected();
            // Only a result of 0 marks the request as issued. With another result the flags are
            // back at 0, and the player can choose again.
            if (CharCliSetAccountName(CHAR_TRANSACTION_ACCOUNT_NAME, sent.c_str()) == 0)
                flags |= VN_ACCT_FLAG_ISSUED;
        }
        UpdateChoose();
    }

    void OnNotify(const FrameNotifyRec& notify) override
    {
        const FrameNotifyRec* rec = &notify;
        if (rec->childCode == VN_ACCT_NAME_BTN_EXIT && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
        else if (rec->childCode == VN_ACCT_NAME_BTN_CHOOSE &&
                 rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            Choose();
        else if (rec->childCode == VN_ACCT_NAME_CONFIRM)
            Confirmed(rec->notifyId == VNACCT_CONFIRM_NOTIFY_OK);
        else if (rec->childCode == VN_ACCT_NAME_LIST) {
            // Notifications of the entries arrive through the list and are unwrapped here. A
            // double click acts as the choose button; anything else, such as a changed selection,
            // only updates that button.
            const FrameNotifyRec* item = CtlFrameListItemNotify(*rec);
            if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                Choose();
            else
                UpdateChoose();
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // The flag is tested first, so that an answer arriving while this page has no request out
        // can't raise its error box. TakeAnswer then sorts out answers of other transaction kinds.
        if (!(flags & VN_ACCT_FLAG_ISSUED) ||
            !TakeAnswer(msgId, msg, CHAR_TRANSACTION_ACCOUNT_NAME, VN_ACCT_NAME_ERROR, 0))
            return;
        flags &= ~VN_ACCT_FLAG_ISSUED;
        // After an error the page stays open with its button updated, ready for another try. On
        // success the name is announced before the close notification, because the page may be
        // gone after that.
        if (msgId == VENDOR_UI_MSG_ERROR) {
            sent.clear();
            UpdateChoose();
            return;
        }
        CommCliShowCodedText(
            CHAT_COMM_TYPE_NOTICE,
            TextEncode(VNACCT_TEXT_DONE, TEXT_PARAM_LITERAL_1, sent.c_str(), TEXT_PARAM_END));
        FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
    }
};

} // namespace

// With characters "Cyn", "" and "Ann", own "Bob" and current "Ann", the result is Ann (code 2,
// marked), Bob (code 3), Cyn (code 0). Codes are positions from before the sort, with gaps where
// names are empty, so they must not be used as indexes into the result.
std::vector<VnAcctNameEntry> VnAcctNameEntries(const std::vector<std::u16string>& characters,
                                               const std::u16string& own,
                                               const std::u16string& current)
{
    std::vector<VnAcctNameEntry> entries;
    bool ownMet = false;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].empty())
            continue;
        entries.push_back(
            {uint32_t(i), characters[i], !current.empty() && characters[i] == current});
        ownMet = ownMet || characters[i] == own;
    }
    // The code is one past the last character index, so it can't collide with a listed character.
    if (!own.empty() && !ownMet)
        entries.push_back({uint32_t(characters.size()), own, !current.empty() && own == current});
    // Names compare by character code, so capitals come before small letters. Equal names keep
    // their list order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const VnAcctNameEntry& a, const VnAcctNameEntry& b) { return a.name < b.name; });
    return entries;
}

int32_t VnAccountNameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The state query is answered only once a page is bound to the frame; before that, the message
    // goes on to VendorPageProc like the others.
    if (auto* page = UiCtlBoundAs<CVnAccountName>(hdr)) {
        if (hdr->msgId == VN_ACCT_NAME_MSG_GET_FLAGS) {
            FrameAnswerValue<uint32_t>(out, page->flags);
            return 0;
        }
    }
    return VendorPageProc<CVnAccountName>(hdr, msg, out);
}
