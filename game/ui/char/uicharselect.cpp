// The character-select page.
#include "game/ui/char/uicharselect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/friend/friendtable.h"
#include "game/pref/pref.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uicharinfo.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicharsummary.h"
#include "game/ui/uicharview.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiurl.h"
#include "game/mission/missionmsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Shared by the page's fade-in on creation and by the info panel's fades in ShowInfo and HideInfo.
const float UICHARSEL_FADE_SECONDS = 0.25f;
const uint32_t UICHARSEL_DIALOG_STYLES = FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL;
const uint32_t UICHARSEL_SORT_LIST_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// The slot count keeps the screen's text style, outlined.
const uint32_t UICHARSEL_SLOT_COUNT_FONT_FLAGS = GR_FONT_OUTLINE;
// These two numbers go to GcApiCancelTransactions when the matching wait frame reports a cancel:
// 12 for a pending delete, 17 for a pending play request.
const uint32_t UICHARSEL_CANCEL_DELETE = 12;
const uint32_t UICHARSEL_CANCEL_PLAY = 17;

// One row per plain push button: the child code that OnChildNotify switches on, the frame's name,
// and the text id that OnCreate encodes as the label.
struct UicharselButton
{
    uint32_t code;
    const char16_t* name;
    uint32_t text;
};
// Play and Create each appear twice with the same label. The twins share one rectangle in
// s_uicharselForm, and UpdateButtons shows one of each pair depending on whether a character is
// selected, so a new twin needs a row in both tables and an entry in UpdateButtons.
const UicharselButton s_uicharselButtons[] = {
    {UI_CHARSEL_PLAY, u"Play", 451},
    {UI_CHARSEL_CREATE, u"CharCreate", 447},
    {UI_CHARSEL_PLAY_NO_CHAR, u"PlayNoChar", 451},
    {UI_CHARSEL_CREATE_NO_CHAR, u"CharCreateNoChar", 447},
    {UI_CHARSEL_DELETE, u"CharDelete", 448},
    {UI_CHARSEL_LOGOUT, u"Logout", 450},
    {UI_CHARSEL_EDIT_ACCOUNT, u"EditAcct", 449},
    {UI_CHARSEL_RENAME, u"CharRename", 87533},
};
// The friend-status items: text and the status entered with.
const uint32_t s_uicharselStatusText[FRIEND_STATUSES] = {71971, 71968, 71969, 71970};
// Parallel to s_uicharselStatusText: entry i is stored as the item data of list item i, and Enter
// reads it back from there. Enter asserts that the value is below FRIEND_STATUSES, so the two
// arrays must be reordered together.
const uint32_t s_uicharselStatusValue[FRIEND_STATUSES] = {1, 3, 2, 0};
// The index is also the item data and the sort mode handed to Refresh, so the order of these texts
// must follow the UI_CHARSEL_SORT values.
const uint32_t s_uicharselSortText[3] = {33901, 33903, 34767};
const uint32_t UICHARSEL_TEXT_SORT_LABEL = 36213;

// Where the children stand when the form file has no "UiCharSelect".
const FrameFormControl s_uicharselForm[] = {
    {UI_CHARSEL_SELECTOR, 0, 0, 1024, 300, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
    {UI_CHARSEL_INFO, 24, 320, 280, 180, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {UI_CHARSEL_SORT, 720, 320, 280, 28, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {UI_CHARSEL_SLOT_COUNT, 720, 356, 280, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {UI_CHARSEL_STATUS_OVERRIDE, 452, 660, 120, 28, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_PLAY, 452, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_PLAY_NO_CHAR, 452, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_CREATE, 300, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_CREATE_NO_CHAR, 300, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_DELETE, 604, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_RENAME, 756, 700, 120, 32, FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_LOGOUT, 24, 700, 120, 32, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_EDIT_ACCOUNT, 880, 700, 120, 32, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {UI_CHARSEL_PURCHASE, 720, 460, 280, 40, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};

void UicharselClick()
{
    UiPlaySoundFile(UI_SOUND_BUTTON);
}

// Decodes the packed summary of a character. The answer is true only when the decoder succeeds and
// also leaves its invalid flag unset.
bool UicharselSummary(const GcCharacter& character, UiCharSummary* summary)
{
    bool invalid = false;
    // The byte count comes with the record, so it is capped at the size of the summary array; a
    // larger count would make the decoder read past its end.
    const unsigned bytes = character.summaryBytes < GC_CHAR_SUMMARY_BYTES ? character.summaryBytes
                                                                          : GC_CHAR_SUMMARY_BYTES;
    return UiCharSummaryDecode(summary, bytes, character.summary, &invalid) && !invalid;
}

// The sort control: a drop list of the sort orders and its label.
int32_t UicharselSortProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        // Child 0 is the list and child 1 the label. The layout and notify cases below find them
        // by these codes.
        case FRAME_MSG_CREATE: {
            const uint32_t list = FrameCreate(hdr->frameId, UICHARSEL_SORT_LIST_STYLES, 0,
                                              UiCtlDropListProc, nullptr, nullptr);
            for (uint32_t i = 0; i < 3; ++i)
                CtlDropListAddItem(list, TextEncodeId(s_uicharselSortText[i]), i);
            const int32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
            // A stored mode outside 0 to 2 has no item in the list, so item 0 is selected instead.
            CtlDropListSetSelection(list, mode >= 0 && mode < 3 ? uint32_t(mode) : 0);
            const uint32_t label =
                FrameCreate(hdr->frameId, 0, 1, CtlTextProc,
                            const_cast<char16_t*>(TextEncodeId(UICHARSEL_TEXT_SORT_LABEL)), nullptr);
            FrameSetTextStyle(label, 8);
            return FrameCallBaseProc(hdr, msg, out);
        }
        // The label gets its measured width, held to half the control, and the list takes what is
        // left after a gap of half a font height. With a width of 280, a label of 80 and a gap of
        // 8, the list starts at 88 and is 192 wide.
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const FramePoint size = FrameRectChangedSize(msg);
            const uint32_t list = FrameGetChild(hdr->frameId, 0);
            const uint32_t label = FrameGetChild(hdr->frameId, 1);
            const FramePoint labelSize = FrameMeasure(label, FramePoint{size.x / 2, size.y});
            const float gap = FrameGetFontHeight(hdr->frameId) / 2;
            FrameSetRect(label, FramePoint{0, 0}, FramePoint{labelSize.x, size.y});
            FrameSetRect(list, FramePoint{labelSize.x + gap, 0},
                         FramePoint{size.x - labelSize.x - gap, size.y});
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The list's own notifications are sent on from this frame, so the page receives them
            // under UI_CHARSEL_SORT and need not know about the list inside. Lower ids stay here.
            if (rec->notifyId >= FRAME_NOTIFY_EX && rec->childCode == 0)
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, rec->data);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The store offer banner: a button that opens the store's page. Which
// offer a flag word names is not known to the client yet: every offer shows
// the same banner.
const uint32_t UICHARSEL_TEXT_PURCHASE = 60;
// The flag word travels in the msg pointer itself, not in memory it points to, so a value of 0
// arrives as a null msg.
const uint32_t UICHARSEL_PURCHASE_MSG_SET_FLAGS = 70;

int32_t UicharselPurchaseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(UICHARSEL_TEXT_PURCHASE)), nullptr);
            return FrameCallBaseProc(hdr, msg, out);
        case UICHARSEL_PURCHASE_MSG_SET_FLAGS:
            FrameSetUserData(hdr->frameId, uint32_t(uintptr_t(msg)));
            return 0;
        // The inner button's click is sent again from this frame, which lets the page handle it
        // under UI_CHARSEL_PURCHASE.
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == 0 && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(hdr->frameId, CTLBTN_NOTIFY_CLICKED, 0, 0);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The page behind UiCharSelectProc. Refresh rebuilds the slot list from the account and hands it
// slot by slot to the parent and to the selector, so both see the same order. Select changes the
// chosen character and keeps the info panel, buttons, parent and selector in step. Play and delete
// requests disable the page and put up a wait frame; OnAppEvent takes it down when the answer
// comes. Handlers in the parent can destroy the page, which is why several methods test the frame
// after a notification.
class CUiCharSelect : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnEnable(void* msg) override;
    void OnShow(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;

    // The code tests the result against 0 for a child that does not exist, as with the info panel
    // before its first use and the wait frames while no request is pending.
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Refresh(unsigned sortMode);
    void Select(const char16_t* name, bool notify);
    void ShowInfo(const char16_t* name);
    void HideInfo();
    void UpdateButtons();
    void Play();
    void Enter(const char16_t* name);
    void Create();
    void RemoveChar(const char16_t* name);
    void OnAccountValues();
    void SetSlotCountText();
    void OpenDialog(uint32_t code, FrameProc proc);
    void DialogShown(uint32_t notifyId);
    bool IsLastPlayed(const char16_t* name) const;

    // Named slots in m_slots. Refresh counts them, and RemoveChar takes one off before it
    // refreshes.
    unsigned m_charCount = 0;
    // An empty string means that no character is selected. Dialogs get this buffer as their create
    // parameter and m_enter.name points to it, so writing here changes what they see.
    char16_t m_selectedChar[GC_CHAR_NAME_CHARS] = {};
    // Kept at 0 or above: a selector answer of -1 is stored as 0. Create falls back on it when the
    // selector has no selection.
    int32_t m_selectedSlot = 0;
    // Refresh sets it from the account value, up or down; OnAccountValues can only raise it.
    unsigned m_slotCount = 0;
    unsigned m_sortMode = 0;
    uint32_t m_offerFlags = 0;
    // In display order as of the last Refresh, with slots gained since then appended as empty
    // ones.
    std::vector<UiCharSlot> m_slots;
    // A member and not a local, because the parent gets its address in UI_SELECT_NOTIFY_PLAY and
    // the name inside points to m_selectedChar; both last as long as the page.
    UiPlayCharacterRec m_enter = {};
};

// Borrowed pointers to the live pages, added in OnCreate and removed in OnDestroy.
// UiCharSelectGetInfo searches them by frame id.
std::vector<CUiCharSelect*> s_uicharselPages;

// Asks for index 0, 1, 2 and so on until the getter refuses, so the indexes must have no gaps.
// Entries with a nonzero first are included here; UiCharSelectBuildList drops them.
std::vector<GcCharacter> UicharselCharacters()
{
    std::vector<GcCharacter> list;
    GcCharacter character;
    for (unsigned i = 0; GcApiGetCharacter(i, &character); ++i)
        list.push_back(character);
    return list;
}

// The order matters: Refresh sends messages to the selector and the slot count, so these must be
// created before it runs. The info panel is missing here because ShowInfo creates it when a
// character is first shown.
void CUiCharSelect::OnCreate(void* /*msg*/)
{
    s_uicharselPages.push_back(this);
    const uint32_t frameId = m_frameId;
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    for (const UicharselButton& button : s_uicharselButtons)
        FrameCreate(frameId, 0, button.code, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(button.text)), button.name);
    // UpdateButtons leaves the rename button alone while no renames are left, so its hidden state
    // has to be set here. OnAccountValues brings it back when renames arrive.
    if (UiCharRenamesLeft() == 0) {
        FrameShow(Child(UI_CHARSEL_RENAME), 0);
        FrameEnable(Child(UI_CHARSEL_RENAME), 0);
    }
    const uint32_t status = FrameCreate(frameId, 0, UI_CHARSEL_STATUS_OVERRIDE, UiCtlDropListProc,
                                        nullptr, u"StatusOverride");
    // The item data is the status value, not the position: the first item carries 1 and the last
    // 0.
    for (unsigned i = 0; i < FRIEND_STATUSES; ++i)
        CtlDropListAddItem(status, TextEncodeId(s_uicharselStatusText[i]),
                           s_uicharselStatusValue[i]);
    CtlDropListSetSelection(status, 0);
    // The account's offers (notification 193) show the purchase banner.
    if (GcApiGetAccountTerritory() <= 3)
        GcApiRequestOffers();
    const uint32_t selector =
        FrameCreate(frameId, 0, UI_CHARSEL_SELECTOR, UiCharSelectorProc, nullptr, u"Selector");
    FrameSetDepth(selector, -1);
    const uint32_t sort =
        FrameCreate(frameId, 0, UI_CHARSEL_SORT, UicharselSortProc, nullptr, u"Sort");
    FrameSetDepth(sort, 2);
    const uint32_t slots =
        FrameCreate(frameId, 0, UI_CHARSEL_SLOT_COUNT, CtlTextProc, nullptr, u"SlotCount");
    CtlTextSetFlags(slots, UICHARSEL_SLOT_COUNT_FONT_FLAGS);
    // With no selection, Refresh preselects the character that the account lookup answers for a
    // null name.
    m_selectedChar[0] = 0;
    // A negative preference becomes mode 0. The mode is remembered, so that later refreshes keep
    // the order.
    const int32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
    Refresh(mode >= 0 ? unsigned(mode) : 0);
    FrameFadeOpacity(frameId, 0, 1, UICHARSEL_FADE_SECONDS, 0);
    // With no character to show, the page asks the parent for character creation at once, without
    // waiting for a click.
    if (m_charCount == 0)
        Create();
    // The rectangles are laid out on a 1024 by 768 page. The bottom buttons start at 700 and are
    // 32 high, so they end 36 above the lower edge. The row count comes from the array, so a row
    // can be added without touching this call.
    FrameDefineForm(frameId, u"UiCharSelect", GrDims{1024, 768},
                    sizeof(s_uicharselForm) / sizeof(s_uicharselForm[0]), s_uicharselForm);
    // UiCharSelectProc answers the first message with OnAccountValues; the second carries the
    // notices that OnAppEvent handles. Both registrations are undone in OnDestroy.
    FrameRegisterMessage(frameId, MISSION_UI_MSG_ACCOUNT_VALUES);
    FrameRegisterMessage(frameId, FRAME_MSG_EVENT_MESSAGE);
}

void CUiCharSelect::OnDestroy()
{
    // Leaving the list here keeps UiCharSelectGetInfo from reaching a page that is being
    // destroyed.
    std::erase(s_uicharselPages, this);
    FrameUnregisterMessage(m_frameId, MISSION_UI_MSG_ACCOUNT_VALUES);
    FrameUnregisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
}

// Number 1 is the slot total and number 2 the characters in use. It reads the members, so callers
// update m_slotCount and m_charCount first.
void CUiCharSelect::SetSlotCountText()
{
    CtlTextSetCoded(Child(UI_CHARSEL_SLOT_COUNT),
                    TextEncode(UI_CHARSEL_TEXT_SLOT_COUNT, TEXT_PARAM_NUMBER_1, m_slotCount,
                               TEXT_PARAM_NUMBER_2, m_charCount, TEXT_PARAM_END));
}

// Rebuilds the page from the account: slot count, list, character count and order first, then the
// cards, then the selection. A selected name is kept; without one, a default is looked up.
void CUiCharSelect::Refresh(unsigned sortMode)
{
    m_sortMode = sortMode;
    m_slotCount = UiCharSelectSlotCount(GcApiGetAccountValue(UI_CHARSEL_VALUE_SLOTS));
    m_slots = UiCharSelectBuildList(UicharselCharacters(), m_slotCount);
    m_charCount = 0;
    for (const UiCharSlot& slot : m_slots)
        m_charCount += slot.character.name[0] != 0;
    SetSlotCountText();
    // The order made here decides the order of the cards, since the loop below adds them one by
    // one after both receivers have been emptied.
    UiCharSelectSortSlots(&m_slots, sortMode, m_slotCount);

    // Copied before the notification because the parent may destroy the page while handling it;
    // the validity test must then not read a member.
    const uint32_t frameId = m_frameId;
    FrameNotifyParent(frameId, UI_SELECT_NOTIFY_DROP_ALL, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_CLEAR, nullptr, nullptr);
    for (const UiCharSlot& slot : m_slots) {
        // Both pointers stay null for an empty slot, which is how the selector tells an empty card
        // from a character.
        UiPregameSlotRec rec{nullptr, nullptr};
        if (slot.character.name[0]) {
            rec.character = &slot.character;
            // The loop owns this reference and releases it once the parent and the selector have
            // had the record. The record itself lives for one pass, and its character pointer
            // refers into m_slots.
            rec.model = CUiCharModel::Create();
            UiCharSummary summary;
            UicharselSummary(slot.character, &summary);
            rec.model->SetAppearance(summary.appearance);
            for (unsigned i = 0; i < summary.items.Count(); ++i)
                rec.model->SetItem(summary.items[i].compositeId, summary.items[i].dye,
                                   summary.items[i].flags);
        }
        // Parent and selector get the same record in the same pass, so a slot index means the same
        // slot to both.
        FrameNotifyParent(frameId, UI_SELECT_NOTIFY_ADD_SLOT, 0, uintptr_t(&rec));
        FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_ADD, &rec, nullptr);
        if (rec.model)
            rec.model->Release();
    }
    if (m_selectedChar[0]) {
        // Select copies its argument into m_selectedChar, so passing that buffer itself would make
        // source and destination the same memory.
        char16_t name[GC_CHAR_NAME_CHARS];
        StrCopy(name, m_selectedChar, GC_CHAR_NAME_CHARS);
        Select(name, true);
    } else {
        GcCharacter last = {};
        const bool found = GcApiGetCharacterByName(nullptr, &last);
        // Requires first to be 0, the same test by which UiCharSelectBuildList admits a character,
        // so a character the list leaves out is not preselected.
        const char16_t* name = found && last.first == 0 && last.name[0] ? last.name : nullptr;
        if (name) {
            StrCopy(m_selectedChar, name, GC_CHAR_NAME_CHARS);
            ShowInfo(name);
        } else {
            m_selectedChar[0] = 0;
            HideInfo();
        }
        // The same sequence as in Select, but with a null name when nothing was found, which
        // clears the selection in the parent and in the selector.
        UpdateButtons();
        FrameNotifyParent(frameId, UI_SELECT_NOTIFY_SELECT_NAME, 0, uintptr_t(name));
        FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_SELECT,
                         const_cast<char16_t*>(name), nullptr);
    }
    // The selector decides which index belongs to the name. The fallback of -1 and any other
    // negative answer are stored as 0.
    const int32_t selected =
        FrameAsk<int32_t>(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_GET_SELECTED, -1);
    m_selectedSlot = selected < 0 ? 0 : selected;
}

// Shows the panel for a name. It is created on first use with the name as its create parameter;
// after that the same panel is reused and gets the name by message.
void CUiCharSelect::ShowInfo(const char16_t* name)
{
    uint32_t info = Child(UI_CHARSEL_INFO);
    if (info) {
        FrameSendMessage(info, UI_CHARINFO_MSG_SHOW, const_cast<char16_t*>(name), nullptr);
    } else {
        info = FrameCreate(m_frameId, 0, UI_CHARSEL_INFO, UiCharInfoProc,
                           const_cast<char16_t*>(name), u"Info");
        // The form is applied again after creation so that the new child gets its rectangle; the
        // form was set without it before.
        FrameSetForm(m_frameId, u"UiCharSelect");
        FrameSubclass(info, UiCharInfoBackgroundProc, 0);
        FrameSetDepth(info, 1);
    }
    // HideInfo leaves the panel at opacity 0, so a reused panel needs the fade as much as a new
    // one.
    FrameShow(info, 1);
    FrameFadeOpacity(info, 0, 1, UICHARSEL_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

void CUiCharSelect::HideInfo()
{
    // Starts from the current opacity, so a panel caught halfway through a fade does not jump. The
    // panel is kept, not destroyed, and ShowInfo finds it again. Without a panel there is nothing
    // to do.
    if (const uint32_t info = Child(UI_CHARSEL_INFO))
        FrameFadeOpacity(info, FrameGetOpacity(info), 0, UICHARSEL_FADE_SECONDS, 0);
}

// Makes name the selection; null and an empty string both clear it. The page's own state is
// updated first, then the parent if notify is set, then the selector. Pass notify as false when
// the name came in by message, so that the parent is not told of it again.
void CUiCharSelect::Select(const char16_t* name, bool notify)
{
    // The copy comes first because name may belong to the sender of a notification; the rest of
    // the method uses the page's own buffer.
    StrCopy(m_selectedChar, name ? name : u"", GC_CHAR_NAME_CHARS);
    if (m_selectedChar[0])
        ShowInfo(m_selectedChar);
    else
        HideInfo();
    UpdateButtons();
    if (notify)
        FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_SELECT_NAME, 0,
                          uintptr_t(m_selectedChar[0] ? m_selectedChar : nullptr));
    if (FrameIsValid(m_frameId))
        FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_SELECT,
                         m_selectedChar[0] ? m_selectedChar : nullptr, nullptr);
}

// Applies the states worked out by UiCharSelectButtonStates. Call it after a change to the
// selection, the counts or the page's enabled state, since these are its inputs and nothing
// recomputes them by itself.
void CUiCharSelect::UpdateButtons()
{
    const UiCharSelectButtons b = UiCharSelectButtonStates(
        FrameIsEnabled(m_frameId), m_selectedChar[0] != 0, m_charCount, m_slotCount);
    const std::pair<uint32_t, bool> shown[] = {
        {UI_CHARSEL_PLAY, b.playShown},
        {UI_CHARSEL_CREATE, b.createShown},
        {UI_CHARSEL_PLAY_NO_CHAR, b.playNoCharShown},
        {UI_CHARSEL_CREATE_NO_CHAR, b.createNoCharShown},
    };
    for (const auto& [code, on] : shown)
        FrameShow(Child(code), on ? 1 : 0);
    // Both twins of a pair get the same enabled state even though one is hidden, so a later switch
    // between them shows the right one. The status list follows Play, because its value is used
    // only on entering.
    const std::pair<uint32_t, bool> enabled[] = {
        {UI_CHARSEL_CREATE, b.createEnabled},         {UI_CHARSEL_CREATE_NO_CHAR, b.createEnabled},
        {UI_CHARSEL_DELETE, b.deleteEnabled},         {UI_CHARSEL_EDIT_ACCOUNT, b.accountEnabled},
        {UI_CHARSEL_LOGOUT, b.accountEnabled},        {UI_CHARSEL_PLAY, b.playEnabled},
        {UI_CHARSEL_PLAY_NO_CHAR, b.playEnabled},     {UI_CHARSEL_STATUS_OVERRIDE, b.playEnabled},
    };
    for (const auto& [code, on] : enabled)
        FrameEnable(Child(code), on ? 1 : 0);
    // Without paid renames left the rename button stays hidden and disabled.
    if (UiCharRenamesLeft() != 0)
        FrameEnable(Child(UI_CHARSEL_RENAME), b.renameEnabled ? 1 : 0);
}

// Compares with the current character the client API reports; a null or empty one matches nothing.
// Play uses the answer to choose between entering directly and asking the server first.
bool CUiCharSelect::IsLastPlayed(const char16_t* name) const
{
    const char16_t* last = GcApiGetCurrentCharacter();
    return last && last[0] && !StrCmp(last, name, GC_CHAR_NAME_CHARS);
}

// The dialog becomes a child under the given code, so its notifications reach OnChildNotify there.
// It receives the address of m_selectedChar, not a copy.
void CUiCharSelect::OpenDialog(uint32_t code, FrameProc proc)
{
    const uint32_t dialog =
        FrameCreate(m_frameId, UICHARSEL_DIALOG_STYLES, code, proc, m_selectedChar, nullptr);
    if (dialog)
        FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// The screen stays disabled while one of its dialogs is open.
void CUiCharSelect::DialogShown(uint32_t notifyId)
{
    // Any other notification leaves the page's state alone. The second argument is the comparison
    // itself: false disables on creation, true enables on destruction.
    if (notifyId == FRAME_NOTIFY_CREATED || notifyId == FRAME_NOTIFY_DESTROYED)
        FrameEnable(m_frameId, notifyId == FRAME_NOTIFY_DESTROYED);
}

// Starts play for the selected character; without a selection, or when the account no longer has
// the name, it does nothing. UiCharSelectPlayAction picks between the rename dialog, an error,
// entering at once and a request whose answer arrives in OnAppEvent.
void CUiCharSelect::Play()
{
    GcCharacter character = {};
    if (!m_selectedChar[0] || !GcApiGetCharacterByName(m_selectedChar, &character))
        return;
    switch (UiCharSelectPlayAction(character.value, IsLastPlayed(m_selectedChar))) {
        case UI_CHARSEL_PLAY_FORCED_RENAME:
            OpenDialog(UI_CHARSEL_RENAME_FORCED_DIALOG, UiCharRenameDlgProc);
            return;
        case UI_CHARSEL_PLAY_ERROR:
            UiErrorShowCode(m_frameId, UI_CHARSEL_ERROR, character.value);
            return;
        case UI_CHARSEL_PLAY_ENTER:
            Enter(m_selectedChar);
            return;
        // The wait frame must exist before the request goes out: OnAppEvent ignores a play result
        // when it finds no UI_CHARSEL_PLAY_WAIT child, and the page would stay disabled.
        default: {
            FrameEnable(m_frameId, 0);
            FrameCreate(m_frameId, 0, UI_CHARSEL_PLAY_WAIT, DlgNetCancelProc, nullptr, nullptr);
            UiPlayStateRec state{0, 0};
            FrameBroadcastMessage(UI_MSG_PLAY_STATE, &state, nullptr);
            GcApiCharacterPlay(m_selectedChar);
            return;
        }
    }
}

// Last step of both play paths: gathers the character's key, name and chosen friend status into
// m_enter and hands its address to the parent.
void CUiCharSelect::Enter(const char16_t* name)
{
    GcCharacter character = {};
    // The name of the record found is compared with the one asked for, so a lookup that answers
    // with another character cannot send the player in as that one.
    if (!GcApiGetCharacterByName(name, &character) || StrCmp(character.name, name)) {
        LOG_AT(2, "Enter asked for a character that is not on the account");
        return;
    }
    const uint32_t status = Child(UI_CHARSEL_STATUS_OVERRIDE);
    const uint32_t friendStatus =
        CtlDropListGetItemData(status, CtlDropListGetSelection(status));
    ASSERT_MSG(friendStatus < FRIEND_STATUSES, "statusOverride < FRIEND_STATUSES");
    // The size is that of the destination, so character.id must be at least as large as gameKey.
    std::memcpy(m_enter.gameKey, character.id, sizeof(m_enter.gameKey));
    StrCopy(m_selectedChar, character.name, GC_CHAR_NAME_CHARS);
    m_enter.name = m_selectedChar;
    m_enter.friendStatus = friendStatus;
    m_enter.data = 0;
    FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_PLAY, 0, uintptr_t(&m_enter));
}

// Asks the parent to start character creation in a slot: the selector's own if it has one, else
// the slot last stored. With an answer of -1 and m_selectedSlot at 2, the parent gets 2.
void CUiCharSelect::Create()
{
    int32_t selected =
        FrameAsk<int32_t>(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_GET_SELECTED, -1);
    if (selected < 0)
        selected = m_selectedSlot;
    FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_CREATE, uintptr_t(selected), 0);
    m_selectedChar[0] = 0;
}

// Takes a deleted character off the page and out of the stored slot order while the others keep
// their places, then refreshes.
void CUiCharSelect::RemoveChar(const char16_t* deleted)
{
    // Guards the decrement further down: m_charCount is unsigned, and taking one from 0 would wrap
    // to a huge count.
    if (m_charCount == 0) {
        LOG_AT(2, "A delete result arrived while no character is listed");
        return;
    }
    char16_t name[GC_CHAR_NAME_CHARS];
    StrCopy(name, deleted, GC_CHAR_NAME_CHARS);
    const uint32_t frameId = m_frameId;
    FrameNotifyParent(frameId, UI_SELECT_NOTIFY_DROP_NAME, 0, uintptr_t(name));
    if (!FrameIsValid(frameId))
        return;
    FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_REMOVE, name, nullptr);
    if (!FrameIsValid(frameId))
        return;
    m_selectedChar[0] = 0;
    HideInfo();
    UpdateButtons();
    // The stored order without the deleted character: the list as it was,
    // with the deleted one still in it, takes its positions, then loses it.
    std::vector<GcCharacter> characters = UicharselCharacters();
    // The account list may or may not still hold the deleted character. The stored order is
    // matched by name order, so the character has to be present, or each later name would read its
    // neighbour's entry.
    bool listed = false;
    for (const GcCharacter& c : characters)
        listed = listed || !StrCmp(c.name, name);
    if (!listed) {
        GcCharacter gone = {};
        StrCopy(gone.name, name, GC_CHAR_NAME_CHARS);
        characters.push_back(gone);
    }
    std::vector<UiCharSlot> slots = UiCharSelectBuildList(characters, m_slotCount);
    const char16_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
    // This call sorts the slots by position, so they are no longer in the name order that
    // UiCharSelectMakeSlotOrder needs; a second list in name order is built to carry the
    // positions.
    UiCharSelectApplySlotOrder(&slots, stored ? stored : u"", m_slotCount);
    // Back to name order with the positions kept, without the deleted slot.
    std::vector<UiCharSlot> named = UiCharSelectBuildList(characters, m_slotCount);
    for (UiCharSlot& slot : named)
        for (const UiCharSlot& placed : slots)
            if (slot.character.name[0] && !StrCmp(slot.character.name, placed.character.name))
                slot.position = placed.position;
    // Example: A, B and C hold positions 2, 0 and 1, stored as 3, 1, 2. Deleting B leaves A at 2
    // and C at 1, stored as 3, 2, and position 0 becomes free. Left as 3, 1, 2, the string would
    // give C position 0.
    std::erase_if(named, [&](const UiCharSlot& s) { return !StrCmp(s.character.name, name); });
    PrefSetString(PREF_STRING_SLOT_ORDER, UiCharSelectMakeSlotOrder(named).c_str());
    // After the last character the parent is asked to open creation in slot 0. If that destroyed
    // the page, the refresh below must not run.
    if (--m_charCount == 0) {
        m_selectedChar[0] = 0;
        HideInfo();
        UpdateButtons();
        FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_SELECT, nullptr, nullptr);
        FrameNotifyParent(frameId, UI_SELECT_NOTIFY_CREATE, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    Refresh(m_sortMode);
}

// Takes in new account values without a rebuild: gained slots are added at the end as empty cards,
// so existing cards and the selection stay as they are.
void CUiCharSelect::OnAccountValues()
{
    FrameSetForm(m_frameId, u"UiCharSelect");
    const unsigned slots = UiCharSelectSlotCount(GcApiGetAccountValue(UI_CHARSEL_VALUE_SLOTS));
    // Going from 4 slots to 6 adds two empty ones. With the same number or fewer the loop does not
    // run, and m_slotCount keeps its value until the next Refresh.
    for (unsigned gained = m_slotCount; gained < slots; ++gained) {
        UiPregameSlotRec rec{nullptr, nullptr};
        FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_ADD_SLOT, 0, uintptr_t(&rec));
        FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_ADD, &rec, nullptr);
        UiCharSlot empty = {};
        empty.position = -1;
        m_slots.push_back(empty);
    }
    const uint32_t rename = Child(UI_CHARSEL_RENAME);
    // Enabling here is provisional: UpdateButtons at the end turns the button off again when no
    // character is selected or the page is disabled.
    if (UiCharRenamesLeft() != 0) {
        FrameShow(rename, 1);
        FrameEnable(rename, 1);
        FrameSetOpacity(rename, 1);
    } else {
        FrameShow(rename, 0);
        FrameEnable(rename, 0);
        FrameSetOpacity(rename, 0);
    }
    if (slots > m_slotCount)
        m_slotCount = slots;
    SetSlotCountText();
    UpdateButtons();
}

// The button states depend on whether the page is enabled, so opening or closing a dialog or wait
// frame has to recompute them.
void CUiCharSelect::OnEnable(void* /*msg*/)
{
    UpdateButtons();
}

void CUiCharSelect::OnShow(void* msg)
{
    // The msg pointer carries the show flag as its value and is passed on unchanged.
    if (const uint32_t selector = Child(UI_CHARSEL_SELECTOR))
        FrameShow(selector, uint32_t(uintptr_t(msg)));
}

void CUiCharSelect::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    const uint32_t id = rec.notifyId;
    // Plays the click sound in one place for clicks from children with a nonzero code, the relayed
    // click of the purchase banner included.
    if (id == CTLBTN_NOTIFY_CLICKED && rec.childCode != 0)
        UicharselClick();
    switch (rec.childCode) {
        case UI_CHARSEL_LOGOUT:
            if (id == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_SHOW_LOGIN, 0, 0);
            return;
        case UI_CHARSEL_PLAY:
        case UI_CHARSEL_PLAY_NO_CHAR:
            if (id == CTLBTN_NOTIFY_CLICKED)
                Play();
            return;
        case UI_CHARSEL_PURCHASE:
            if (id == CTLBTN_NOTIFY_CLICKED)
                UiOpenUrlById(UI_URL_WEB_STORE);
            return;
        case UI_CHARSEL_CREATE:
        case UI_CHARSEL_CREATE_NO_CHAR:
            if (id == CTLBTN_NOTIFY_CLICKED)
                Create();
            return;
        case UI_CHARSEL_DELETE:
            if (id == CTLBTN_NOTIFY_CLICKED && m_selectedChar[0])
                OpenDialog(UI_CHARSEL_DELETE_DIALOG, UiCharDeleteDlgProc);
            return;
        case UI_CHARSEL_EDIT_ACCOUNT:
            if (id == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
            return;
        case UI_CHARSEL_DELETE_DIALOG:
            DialogShown(id);
            // A null data pointer means there is no name to delete, so nothing is sent. Otherwise
            // the name is copied, and the wait frame goes up before the request, because
            // OnAppEvent accepts a delete result only while that frame exists.
            if (id == UI_CHARDLG_NOTIFY_DONE && rec.data) {
                char16_t name[GC_CHAR_NAME_CHARS];
                StrCopy(name, reinterpret_cast<const char16_t*>(rec.data), GC_CHAR_NAME_CHARS);
                FrameEnable(m_frameId, 0);
                FrameCreate(m_frameId, 0, UI_CHARSEL_DELETE_WAIT, DlgNetCancelProc, nullptr,
                            nullptr);
                GcApiCharacterDelete(name);
            }
            return;
        case UI_CHARSEL_RENAME:
            if (id == CTLBTN_NOTIFY_CLICKED && m_selectedChar[0])
                OpenDialog(UI_CHARSEL_RENAME_PAID_DIALOG, UiCharRenamePaidDlgProc);
            return;
        case UI_CHARSEL_RENAME_PAID_DIALOG:
        case UI_CHARSEL_RENAME_FORCED_DIALOG:
            DialogShown(id);
            if (id == UI_CHARDLG_NOTIFY_DONE && rec.data) {
                const auto* names = reinterpret_cast<const UiPregameRenameRec*>(rec.data);
                // Both names are copied before m_selectedChar is overwritten: the dialog was
                // created with that buffer as its parameter, so oldName may point into it.
                char16_t oldName[GC_CHAR_NAME_CHARS], newName[GC_CHAR_NAME_CHARS];
                StrCopy(oldName, names->oldName, GC_CHAR_NAME_CHARS);
                StrCopy(newName, names->newName, GC_CHAR_NAME_CHARS);
                // HideInfo leaves the panel in place, so ShowInfo reuses it and fades it in with
                // the new name. Parent and selector are told of the rename with both names, and no
                // refresh is made.
                HideInfo();
                ShowInfo(newName);
                StrCopy(m_selectedChar, newName, GC_CHAR_NAME_CHARS);
                UiPregameRenameRec copy{oldName, newName};
                FrameNotifyParent(m_frameId, UI_SELECT_NOTIFY_RENAME, 0, uintptr_t(&copy));
                if (FrameIsValid(m_frameId))
                    FrameSendMessage(Child(UI_CHARSEL_SELECTOR), UI_CHARSELECTOR_MSG_RENAME,
                                     &copy, nullptr);
            }
            return;
        case UI_CHARSEL_SELECTOR:
            if (id == UI_CHARSELECTOR_NOTIFY_SELECT && rec.data) {
                const auto* pick = reinterpret_cast<const UiCharSelectorNotify*>(rec.data);
                // Read out before Select runs, since the record belongs to the sender and Select
                // calls into both the parent and the selector.
                const bool doubleClick = pick->doubleClick != 0;
                const bool named = pick->name && pick->name[0];
                m_selectedSlot = pick->index < 0 ? 0 : pick->index;
                Select(pick->name, true);
                // A double click acts on the slot just selected: a named one is played, an empty
                // one starts creation. Select has notified the parent by now, so the frame is
                // tested first.
                if (doubleClick && FrameIsValid(m_frameId)) {
                    if (named)
                        Play();
                    else
                        Create();
                }
            }
            return;
        case UI_CHARSEL_SORT:
            // Choosing the current mode again is ignored, which saves a rebuild of the cards. A
            // new mode is stored before the refresh so that it also holds the next time the page
            // is created.
            if (id == CTL_DROPLIST_NOTIFY_SELECTION && unsigned(rec.param) != m_sortMode) {
                PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, int32_t(rec.param));
                Refresh(unsigned(rec.param));
            }
            return;
        // Cancelling only withdraws the transactions here. The wait frame and the disabled state
        // are undone in OnAppEvent when the result notice arrives, and the same goes for a play
        // request.
        case UI_CHARSEL_DELETE_WAIT:
            if (id == DLG_NET_WAIT_NOTIFY_CANCEL)
                GcApiCancelTransactions(UICHARSEL_CANCEL_DELETE);
            return;
        case UI_CHARSEL_PLAY_WAIT:
            if (id == DLG_NET_WAIT_NOTIFY_CANCEL)
                GcApiCancelTransactions(UICHARSEL_CANCEL_PLAY);
            return;
        default:
            return;
    }
}

// Handles the notices from the client layer. A delete or play result counts only while its wait
// frame exists, so a result that this page is not waiting for changes nothing.
void CUiCharSelect::OnAppEvent(void* msg)
{
    const auto* event = static_cast<const FrameEventMessageRec*>(msg);
    if (!event)
        return;
    // Stays 0 when the payload is too short, and 0 also means success, so the play case checks the
    // length again before trusting it.
    uint32_t error = 0;
    if (event->bytes >= sizeof(error) && event->data)
        std::memcpy(&error, event->data, sizeof(error));
    switch (event->messageCode) {
        case GC_NOTIFY_ACCOUNT_VALUES:
        case 20:
            OnAccountValues();
            return;
        case GC_NOTIFY_CHAR_DELETED: {
            if (!FrameGetChild(m_frameId, UI_CHARSEL_DELETE_WAIT))
                return;
            // The wait ends before the payload is checked, so a malformed result is dropped
            // without leaving the page disabled.
            FrameDestroy(Child(UI_CHARSEL_DELETE_WAIT));
            FrameEnable(m_frameId, 1);
            GcCharacterResult result = {};
            if (event->bytes < sizeof(result) || !event->data) {
                LOG_AT(2, "Delete result of %u bytes dropped", event->bytes);
                return;
            }
            // Copied out because the payload is raw bytes. The name is then terminated at its last
            // element, so the string functions in RemoveChar cannot run past it.
            std::memcpy(&result, event->data, sizeof(result));
            result.name[GC_CHAR_NAME_CHARS - 1] = 0;
            // 0 removes the character, 1 ends the wait without a message, and any other code is
            // shown as an error.
            if (result.error == 0) {
                RemoveChar(result.name);
            } else if (result.error != 1) {
                UiErrorRecord record = {};
                record.code = result.error;
                UiErrorShow(m_frameId, UI_CHARSEL_ERROR, GC_NOTIFY_CHAR_DELETED, record);
            }
            return;
        }
        case GC_NOTIFY_CHAR_PLAY:
            if (!FrameGetChild(m_frameId, UI_CHARSEL_PLAY_WAIT))
                return;
            FrameDestroy(Child(UI_CHARSEL_PLAY_WAIT));
            FrameEnable(m_frameId, 1);
            if (event->bytes < sizeof(error)) {
                LOG_AT(2, "Play result of %u bytes dropped", event->bytes);
                return;
            }
            // On success the character selected now is entered; if the selection was cleared in
            // the meantime, nothing happens. Code 1 is silent, as for a delete.
            if (error == 0) {
                if (m_selectedChar[0])
                    Enter(m_selectedChar);
            } else if (error != 1) {
                UiErrorRecord record = {};
                record.code = error;
                UiErrorShow(m_frameId, UI_CHARSEL_ERROR, GC_NOTIFY_CHAR_PLAY, record);
            }
            return;
        case GC_NOTIFY_CHAR_CREATED:
            Refresh(m_sortMode);
            return;
        // The payload must hold two words, 8 bytes; the second is the flag word. The banner is
        // created on the first notice, and later ones only replace its flags. The form is applied
        // again so that a new banner gets its place.
        case UI_CHARSEL_NOTIFY_OFFERS: {
            uint32_t words[2] = {};
            if (event->bytes < sizeof(words) || !event->data) {
                LOG_AT(2, "Store offer notice of %u bytes dropped", event->bytes);
                return;
            }
            std::memcpy(words, event->data, sizeof(words));
            m_offerFlags = words[1];
            uint32_t banner = Child(UI_CHARSEL_PURCHASE);
            if (!banner)
                banner = FrameCreate(m_frameId, 0, UI_CHARSEL_PURCHASE, UicharselPurchaseProc,
                                     nullptr, u"Purchase");
            FrameSendMessage(banner, UICHARSEL_PURCHASE_MSG_SET_FLAGS,
                             reinterpret_cast<void*>(uintptr_t(m_offerFlags)), nullptr);
            FrameSetForm(m_frameId, u"UiCharSelect");
            return;
        }
        default:
            return;
    }
}

} // namespace

// Turns the account's number of extra slots into the total shown: the free slots are added and the
// sum is cut to UI_CHARSEL_MAX_SLOTS.
unsigned UiCharSelectSlotCount(uint32_t accountSlots)
{
    // Added in 64 bits because a value near the 32-bit maximum would otherwise wrap to a small
    // total and slip under the cap.
    const uint64_t slots = uint64_t(accountSlots) + UI_CHARSEL_FREE_SLOTS;
    if (slots > UI_CHARSEL_MAX_SLOTS) {
        LOG_AT(2, "The account's %u character slots are cut to %u", unsigned(accountSlots),
               UI_CHARSEL_MAX_SLOTS);
        return UI_CHARSEL_MAX_SLOTS;
    }
    return unsigned(slots);
}

// Builds the slots in name order with the empty ones last and all positions unset. The stored slot
// order relies on this layout, since its entries are matched to characters by their place in name
// order. If there are more characters than slotCount, none are cut and no empty slots are added.
std::vector<UiCharSlot> UiCharSelectBuildList(const std::vector<GcCharacter>& characters,
                                              unsigned slotCount)
{
    std::vector<UiCharSlot> slots;
    for (const GcCharacter& character : characters) {
        if (character.first != 0)
            continue;
        UiCharSlot slot;
        // -1 marks a slot without a place; UiCharSelectApplySlotOrder assigns places only to such
        // slots.
        slot.position = -1;
        slot.character = character;
        // Terminated before the sort below compares names.
        slot.character.name[GC_CHAR_NAME_CHARS - 1] = 0;
        slots.push_back(slot);
    }
    std::stable_sort(slots.begin(), slots.end(), [](const UiCharSlot& a, const UiCharSlot& b) {
        return StrCmp(a.character.name, b.character.name) < 0;
    });
    while (slots.size() < slotCount) {
        UiCharSlot empty = {};
        empty.position = -1;
        slots.push_back(empty);
    }
    return slots;
}

// Entry k of order holds the position plus one for slot k, so slots must come straight from
// UiCharSelectBuildList. Slots without a usable entry get the lowest free positions, then the list
// is sorted by position. With four slots and the order 3, 1, the first goes to position 2, the
// second to 0, and the empty ones to 1 and 3. Returns false if an entry was rejected; a string
// that is merely short still counts as valid.
bool UiCharSelectApplySlotOrder(std::vector<UiCharSlot>* slots, const std::u16string& order,
                                unsigned slotCount)
{
    const size_t count = std::min<size_t>(slots->size(), slotCount);
    std::vector<bool> taken(count, false);
    bool valid = true;
    const size_t walk = std::min(order.size(), count);
    for (size_t k = 0; k < walk; ++k) {
        const uint32_t byte = order[k];
        // Rejects 0, positions beyond the slots and positions already given. With A and B and the
        // order 2, 2, A gets position 1 and B is left for the pass below, which gives it 0.
        if (byte >= 1 && byte - 1 < count && !taken[byte - 1]) {
            (*slots)[k].position = int32_t(byte - 1);
            taken[byte - 1] = true;
        } else {
            valid = false;
        }
    }
    size_t free = 0;
    for (size_t k = 0; k < slots->size(); ++k) {
        UiCharSlot& slot = (*slots)[k];
        if (slot.position >= 0)
            continue;
        while (free < count && taken[free])
            ++free;
        // Once the free positions run out, a slot takes its own index, which puts slots beyond
        // slotCount after the placed ones.
        slot.position = int32_t(free < count ? free : k);
        if (free < count)
            taken[free] = true;
    }
    // The repaired order is stored before the sort, while the slots are still in name order as
    // UiCharSelectMakeSlotOrder needs. In the case of 2, 2 above, it writes 2, 1.
    if (!valid)
        PrefSetString(PREF_STRING_SLOT_ORDER, UiCharSelectMakeSlotOrder(*slots).c_str());
    std::stable_sort(slots->begin(), slots->end(), [](const UiCharSlot& a, const UiCharSlot& b) {
        return a.position < b.position;
    });
    return valid;
}

// The inverse of UiCharSelectApplySlotOrder: positions 2 and 0 become the characters 3 and 1. The
// offset of one keeps zero out of the string, which callers pass on through c_str. Slots must be
// in name order with positions assigned.
std::u16string UiCharSelectMakeSlotOrder(const std::vector<UiCharSlot>& slots)
{
    std::u16string order;
    for (const UiCharSlot& slot : slots) {
        // Empty slots follow the named ones, so the first without a name ends the string; their
        // positions are not stored.
        if (!slot.character.name[0])
            break;
        order += char16_t(slot.position + 1);
    }
    return order;
}

// For two characters, true means that a belongs after b, the reverse of a usual less-than, so
// UiCharSelectSortSlots calls it with the arguments swapped. A character whose summary does not
// decode goes after one whose summary does.
bool UiCharSelectCompareKind(const UiCharSlot& a, const UiCharSlot& b)
{
    if (!a.character.name[0])
        return true;
    if (!b.character.name[0])
        return false;
    UiCharSummary sa, sb;
    if (!UicharselSummary(a.character, &sa))
        return true;
    if (!UicharselSummary(b.character, &sb))
        return false;
    // Within one kind, a greater name goes later, which gives ascending names after the swap.
    if ((sa.pvp != 0) == (sb.pvp != 0))
        return StrCmp(a.character.name, b.character.name) > 0;
    // For different kinds, a PvE character in a belongs after the PvP one in b, so PvP characters
    // come first on the page.
    return sa.pvp == 0;
}

// Expects the list as UiCharSelectBuildList returns it. Name mode has nothing left to do, and any
// mode other than name or kind, out-of-range values included, uses the stored slot order.
void UiCharSelectSortSlots(std::vector<UiCharSlot>* slots, unsigned mode, unsigned slotCount)
{
    switch (mode) {
        case UI_CHARSEL_SORT_NAME:
            return;
        case UI_CHARSEL_SORT_KIND:
            std::stable_sort(slots->begin(), slots->end(),
                             [](const UiCharSlot& a, const UiCharSlot& b) {
                                 return UiCharSelectCompareKind(b, a);
                             });
            return;
        default: {
            const char16_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
            UiCharSelectApplySlotOrder(slots, stored ? stored : u"", slotCount);
            return;
        }
    }
}

// Depends on its arguments alone. With the page enabled, nothing selected and 2 of 4 slots used,
// the two NoChar buttons are shown, Create is enabled, and Play, Delete and Rename are disabled.
UiCharSelectButtons UiCharSelectButtonStates(bool enabled, bool selected, unsigned charCount,
                                             unsigned slotCount)
{
    UiCharSelectButtons b = {};
    b.playShown = b.createShown = selected;
    b.playNoCharShown = b.createNoCharShown = !selected;
    // A full account cannot create, whatever is selected: 4 characters in 4 slots disable the
    // button.
    b.createEnabled = enabled && charCount < slotCount;
    b.deleteEnabled = b.renameEnabled = enabled && charCount > 0 && selected;
    b.accountEnabled = enabled;
    b.playEnabled = enabled && selected;
    return b;
}

// The status is judged first, so even the last played character must go through a forced rename or
// an error. Only a playable one either enters directly, if it was played last, or is requested.
EUiCharSelectPlay UiCharSelectPlayAction(uint32_t status, bool lastPlayed)
{
    if (status == UI_CHARSEL_STATUS_RENAME)
        return UI_CHARSEL_PLAY_FORCED_RENAME;
    if (status != UI_CHARSEL_STATUS_PLAYABLE)
        return UI_CHARSEL_PLAY_ERROR;
    return lastPlayed ? UI_CHARSEL_PLAY_ENTER : UI_CHARSEL_PLAY_REQUEST;
}

// Copies the state of the page with the given frame id. Frame id 0 matches no page, and on false
// info is left untouched.
bool UiCharSelectGetInfo(uint32_t frameId, UiCharSelectInfo* info)
{
    for (const CUiCharSelect* page : s_uicharselPages) {
        if (!frameId || page->m_frameId != frameId)
            continue;
        info->charCount = page->m_charCount;
        info->slotCount = page->m_slotCount;
        info->sortMode = page->m_sortMode;
        info->selectedSlot = page->m_selectedSlot;
        info->selected = page->m_selectedChar;
        info->slots.clear();
        // Empty slots give empty strings, so an index in info->slots is the slot's index on the
        // page.
        for (const UiCharSlot& slot : page->m_slots)
            info->slots.push_back(slot.character.name);
        return true;
    }
    return false;
}

// Answers the page's own messages and leaves the rest, creation included, to UiCtlBoundProc, which
// works with the page object.
int32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0; // the scene shows behind the page
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    // The messages below use the page object, so they are handled only while the instance pointer
    // is set.
    if (*hdr->param) {
        auto* page = UiCtlInstanceOf<CUiCharSelect>(hdr);
        switch (hdr->msgId) {
            case UI_SELECT_MSG_GET_SELECTED:
                FrameAnswerValue<int32_t>(out, page->m_selectedSlot);
                return 0;
            case UI_CHARSEL_MSG_PLAY_NAME:
                // Selects without notifying the parent, then starts play as a click would. A null
                // or empty name clears the selection and play is skipped.
                page->Select(static_cast<const char16_t*>(msg), false);
                if (page->m_selectedChar[0])
                    page->Play();
                return 0;
            case UI_SELECT_MSG_SHOWN_NAME:
                page->Select(static_cast<const char16_t*>(msg), false);
                return 0;
            case UI_SELECT_MSG_REFRESH:
                page->Refresh(page->m_sortMode);
                return 0;
            case MISSION_UI_MSG_ACCOUNT_VALUES:
                page->OnAccountValues();
                return 0;
            default:
                break;
        }
    }
    return UiCtlBoundProc<CUiCharSelect>(hdr, msg, out);
}
