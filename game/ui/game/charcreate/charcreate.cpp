// The character creation frame: states, pages, step indicator, submit and
// the answers of the game and log-in servers.
#include "game/ui/game/charcreate/charcreate.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missionmsg.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlcolorpick.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/charcreate/crappear.h"
#include "game/ui/game/charcreate/crbody.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crframe.h"
#include "game/ui/game/charcreate/crpages.h"
#include "game/ui/game/charcreate/crservices.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/char/charcliprof.h"

#include <algorithm>
#include <vector>

namespace {

// Texts.
const uint32_t CHARCREATE_TEXT_CREATE = 447;
const uint32_t CHARCREATE_TEXT_TITLE_FIRST = 348;
const uint32_t CHARCREATE_TEXT_CAMERA_HELP = 438;
// Styles of the buttons (the confirm and the close key actions) and title.
const uint32_t CHARCREATE_NEXT_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT;
const uint32_t CHARCREATE_BACK_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;
const uint32_t CHARCREATE_TITLE_STYLES = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
// Art.
const uint32_t CHARCREATE_ART_STEPS = 144533;
const uint32_t CHARCREATE_ART_STEP_BAR = 164424;
const uint32_t CHARCREATE_ART_CAMERA_HELP = 175120;
// The camera help's text keeps the page's text style, with a shadow.
const uint32_t CHARCREATE_CAMERA_HELP_FONT_FLAGS = GR_FONT_SHADOW;
// Height of a step and width of one that is not current.
const float CHARCREATE_STEP_SIZE = 32;
// Width of the current step's rounded-off ends, which are not stretched when its bar is drawn.
const float CHARCREATE_STEP_CAP = 16;
// The bar's layer; its bit in invalidLayers tells when it must be set again.
const unsigned CHARCREATE_BAR_LAYER = 1;
// A creation answer the client cannot take is shown as this error.
const uint32_t CHARCREATE_ERROR_BAD_ANSWER = 5;
// Play results.
const uint32_t CHARCREATE_PLAY_CANCELLED = 1;
// Step button messages.
const uint32_t CHARCREATE_STEP_MSG_STATE = 70;
// Asks the creation frame for its object (out: the pointer).
const uint32_t CHARCREATE_MSG_GET_OBJECT = FRAME_MSG_EX + 0x7F;

// One row for each creation state: the caption's text, the name of the form that places the pages,
// and the label of the state's step.
struct CharcreateState
{
    uint32_t title;
    const char16_t* form;
    uint32_t label;
};
// Indexed by the state's number, so the rows must stay in the order of the states.
const CharcreateState s_charcreateStates[CR_STATES] = {
    {362, u"CharCreate-StateChapterSelection", 348},
    {364, u"CharCreate-StateProfession", 349},
    {366, u"CharCreate-StateSex", 351},
    {360, u"CharCreate-StateAppearance", 346},
    {361, u"CharCreate-StateBody", 347},
    {365, u"CharCreate-StateName", 350},
};

int32_t CharcreateCameraHelpProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CharcreateStateProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Describes a child page: how to create it and in which states it shows. The page's code is its
// index in s_charcreatePages.
struct CharcreatePage
{
    const char16_t* name;
    FrameProc proc;
    uint32_t states; // bit per state
    int32_t depth;
    bool focus;
    uint32_t styles = 0;
    uint32_t text = 0; // a button's or the title's text; the others get the context
};
// Bits 0 to 5, one for each of the six states.
const uint32_t CHARCREATE_ALL_STATES = 0x3F;
// The rows must follow the order of the CR_PAGE codes, as UpdatePages uses the index as the child
// code. In each state one of Cancel and Prev and one of Next and Create shows: 0x1F covers states
// 0 to 4, 0x3E states 1 to 5. These pairs can therefore share their places in the form.
const CharcreatePage s_charcreatePages[CR_PAGES] = {
    {u"Appearance", CrAppearanceProc, 1u << 3, 0, false},
    {u"BodyScale", CrBodyScaleProc, 1u << 4, 0, false},
    {u"CameraHelp", CharcreateCameraHelpProc, 1u << 5, 0, false},
    {u"Chapter", CrChapterProc, 1u << 0, 0, false},
    {u"Doll", CrDollProc, (1u << 3) | (1u << 4) | (1u << 5), 0, false},
    {u"ItemColor", CrItemColorProc, 1u << 4, 0, false},
    {u"Name", CrNameProc, 1u << 5, 0, true},
    {u"Profession", CrProfessionProc, 1u << 1, 0, false},
    {u"Sex", CrSexProc, 1u << 2, 0, true},
    {u"State", CharcreateStateProc, CHARCREATE_ALL_STATES, 0, false},
    {u"StateCancel", UiCtlBtnProc, 1u << 0, 2, false, CHARCREATE_BACK_STYLES, UI_TEXT_BACK},
    {u"StateCreate", UiCtlBtnProc, 1u << 5, 2, false, CHARCREATE_NEXT_STYLES,
     CHARCREATE_TEXT_CREATE},
    {u"StateNext", UiCtlBtnProc, 0x1F, 2, false, CHARCREATE_NEXT_STYLES, UI_TEXT_NEXT},
    {u"StatePrev", UiCtlBtnProc, 0x3E, 2, false, CHARCREATE_BACK_STYLES, UI_TEXT_BACK},
    {u"StateTitle", UiCtlCaptionProc, CHARCREATE_ALL_STATES, 1, false, CHARCREATE_TITLE_STYLES,
     CHARCREATE_TEXT_TITLE_FIRST},
};

// Where the pages stand when the form file has none of the states' forms.
// The step indicator is as tall as the bottom bar it draws, its steps on the
// line of the Back and Next buttons; the appearance page ends on the bar.
const uint32_t CHARCREATE_ANCHOR_ALL =
    FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
// Each row gives the page, its left, top, width and height on a 1024 by 768 screen, and the edges
// it keeps to when the screen has another size.
const FrameFormControl s_charcreateForm[] = {
    {CR_PAGE_APPEARANCE, 0, 84, 1024, 608, CHARCREATE_ANCHOR_ALL, 0, 0},
    {CR_PAGE_BODY_SCALE, 512, 0, 512, 768, FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0,
     0},
    {CR_PAGE_CAMERA_HELP, 784, 96, 216, 180, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {CR_PAGE_CHAPTER, 0, 100, 1024, 580, CHARCREATE_ANCHOR_ALL, 0, 0},
    {CR_PAGE_DOLL, 24, 96, 320, 32, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {CR_PAGE_ITEM_COLOR, 20, 96, 340, 580, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {CR_PAGE_NAME, 20, 96, 380, 320, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {CR_PAGE_PROFESSION, 0, 100, 1024, 580, CHARCREATE_ANCHOR_ALL, 0, 0},
    {CR_PAGE_SEX, 0, 100, 1024, 580, CHARCREATE_ANCHOR_ALL, 0, 0},
    {CR_PAGE_STATE, 0, 692, 1024, 64, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {CR_PAGE_STATE_CANCEL, 24, 724, 120, 32, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {CR_PAGE_STATE_CREATE, 880, 724, 120, 32, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {CR_PAGE_STATE_NEXT, 880, 724, 120, 32, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {CR_PAGE_STATE_PREV, 24, 724, 120, 32, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {CR_PAGE_STATE_TITLE, 0, 32, 1024, 48, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
};

// The character names of the account, sorted.
std::vector<std::u16string> CharcreateSortedNames()
{
    std::vector<std::u16string> names;
    GcCharacter character;
    // The list ends at the first index for which no character is returned.
    for (unsigned i = 0; GcApiGetCharacter(i, &character); ++i) {
        if (character.first != 0)
            continue;
        // Ends the name within its buffer before it is read as a string.
        character.name[GC_CHAR_NAME_CHARS - 1] = 0;
        names.emplace_back(character.name);
    }
    // Must be the same comparison that Submit uses to find the new name's position; otherwise the
    // position would not fit this order.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return StrCmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

//============================================================================
// The creation frame
//============================================================================

class CCharCreate : public UiCtlInstance
{
  public:
    ~CCharCreate() override;

    void OnCreate(void* msg) override;
    void OnFrameUpdate(void* msg) override;
    void OnDraw(void* msg) override;
    // The creation's own messages, the pages' notices and the play answer.
    int32_t OnUiMessage(const FrameMsgHdr* hdr, void* msg, void* out);
    // The context stays owned by this object and is gone once the frame is destroyed.
    CrContext* Context() { return m_context; }

  private:
    uint32_t Page(uint32_t code) const;
    void UpdatePages();
    void EnablePages(bool on);
    void Advance(int step);
    void Submit();
    void ChildNotify(const FrameNotifyRec& rec);
    void OnCreated(const MissionCliCharCreatedRec& rec);
    void OnRefused(uint32_t code);
    void OnPlayAnswer(const FrameEventMessageRec& event);

    // The frame that is asked for the new character's slot.
    uint32_t m_pregame = 0;
    // Created in OnCreate and deleted in the destructor; the pages receive the same pointer.
    CrContext* m_context = nullptr;
    // CR_FLAG bits: a cancel was requested, or a play answer is awaited.
    uint32_t m_flags = 0;
    // The key from the creation answer, kept until the play answer arrives and then handed to the
    // parent.
    uint32_t m_identifier[4] = {};
    // The name as last submitted; the server's spelling replaces it when the answer carries one.
    char16_t m_name[GC_CHAR_NAME_CHARS] = {};
    uint32_t m_mapWord = 0;
    uint32_t m_summaryBytes = 0;
    uint8_t m_summary[NET_CHARACTER_SUMMARY_MAX] = {};
};

// Sets up the forms, the context and the first pages. msg points at a pointer to the parameters;
// without them the parameters stay zero, which selects the PvE kind. The context must exist before
// any page, since the pages get it as their creation parameter.
void CCharCreate::OnCreate(void* msg)
{
    CharCreateParam param = {};
    const void* words = msg ? *static_cast<void* const*>(msg) : nullptr;
    if (words)
        MemCopy(&param, words, sizeof(param));
    const uint32_t frameId = m_frameId;
    m_pregame = uint32_t(param.pregame);
    UiIconInitialize();
    // Gives the states' forms one shared default layout; the differences between states come from
    // which pages are shown.
    for (const CharcreateState& state : s_charcreateStates)
        FrameDefineForm(frameId, state.form, GrDims{1024, 768},
                        sizeof(s_charcreateForm) / sizeof(s_charcreateForm[0]), s_charcreateForm);
    m_context = MEM_NEW(CrContext, m_pregame);
    if (param.pvp)
        m_context->SetPvp();
    else
        m_context->SetPve();
    // The doll is made at once, while other pages wait for a state that shows them. UpdatePages
    // then hides it if the current state does not include it.
    FrameCreate(frameId, 0, CR_PAGE_DOLL, CrDollProc, m_context, u"Doll");
    UpdatePages();
    for (uint32_t id : {CR_EVENT_STATE, CR_EVENT_READY})
        FrameRegisterMessage(frameId, id);
    // Drives OnFrameUpdate, through which the context gets its tick.
    FrameRegisterMessage(frameId, FRAME_MSG_UPDATE);
    for (uint32_t id :
         {CHAR_UI_MSG_PROF_CHANGED, MISSION_UI_MSG_CREATE_FAILED, MISSION_UI_MSG_CHAR_CREATED,
          ITEM_UI_MSG_REMOVED_F6, ITEM_UI_MSG_REMOVED_F7, ITEM_UI_MSG_F9, ITEM_UI_MSG_F5,
          UI_MSG_CREATE_CANCELLED, UI_MSG_CREATE_WAITS})
        FrameRegisterMessage(frameId, id);
}

CCharCreate::~CCharCreate()
{
    CompositeShutdown();
    UiIconDestroy();
    ASSERT_MSG(m_context, "m_context");
    MEM_DELETE(m_context);
    m_context = nullptr;
}

// Gives 0 for a page that does not exist or is being destroyed, so callers need a single test
// before they use it.
uint32_t CCharCreate::Page(uint32_t code) const
{
    const uint32_t page = FrameGetChild(m_frameId, code);
    return page && !FrameIsDestroying(page) ? page : 0;
}

// Brings the child pages in line with the current state. A page is created the first time it is
// needed and from then on shown or hidden, so what it holds survives moving back and forth.
void CCharCreate::UpdatePages()
{
    const uint32_t state = m_context->GetState();
    for (uint32_t code = 0; code < CR_PAGES; ++code) {
        const CharcreatePage& row = s_charcreatePages[code];
        uint32_t page = Page(code);
        // The range test comes first, as it keeps the shift below the width of the mask; a state
        // out of range hides all pages. In state 5, 0x3E >> 5 ends in 1 and shows Back, while 0x1F
        // >> 5 is 0 and hides Next.
        if (state >= CR_STATES || !((row.states >> state) & 1)) {
            if (page)
                FrameShow(page, 0);
            continue;
        }
        if (page) {
            FrameShow(page, 1);
        } else {
            // Buttons and the title take their coded text as the parameter; the other pages take
            // the context.
            void* param = row.text ? const_cast<char16_t*>(TextEncodeId(row.text))
                                   : static_cast<void*>(m_context);
            uint32_t styles = row.styles;
            // Covers the moment of creation; later changes arrive as CR_EVENT_READY.
            if (code == CR_PAGE_STATE_CREATE && !m_context->IsReady())
                styles |= FRAME_STYLE_DISABLED;
            page = FrameCreate(m_frameId, styles, code, row.proc, param, row.name);
            if (row.focus)
                FrameSubclass(page, CtlDefDlgProc, 0);
            FrameSetDepth(page, row.depth);
        }
        // Repeated on each update, so returning to such a page gives it the focus again.
        if (row.focus)
            FrameSetFocus(page);
        // The table holds just the first title, so the text is set anew for the current state.
        if (code == CR_PAGE_STATE_TITLE)
            FrameSendMessage(page, CTLTEXT_MSG_SET_CODED,
                             const_cast<char16_t*>(TextEncodeId(s_charcreateStates[state].title)),
                             nullptr);
    }
    // Set last, when the pages this state shows have been created.
    if (state < CR_STATES)
        FrameSetForm(m_frameId, s_charcreateStates[state].form);
}

// Switches all existing pages on or off, as Submit and the server's answers need.
void CCharCreate::EnablePages(bool on)
{
    for (uint32_t code = 0; code < CR_PAGES; ++code) {
        if (const uint32_t page = Page(code))
            FrameEnable(page, on ? 1 : 0);
    }
    // Decided again after the loop, which would otherwise enable the Create button for a character
    // that is not ready.
    if (const uint32_t create = Page(CR_PAGE_STATE_CREATE))
        FrameEnable(create, on && m_context->IsReady() ? 1 : 0);
}

// Moves the creation by step states and ignores a move past either end. The pages do not change
// here but in UpdatePages, when CR_EVENT_STATE arrives.
void CCharCreate::Advance(int step)
{
    UiPlaySoundFile(UI_SOUND_BUTTON);
    // Signed, so that stepping back from state 0 gives -1 and fails the test rather than wrapping
    // to a huge number.
    const int32_t state = int32_t(m_context->GetState()) + step;
    if (state >= 0 && state < int32_t(CR_STATES))
        m_context->SetState(uint32_t(state));
}

// Sends the creation request for m_name, which the caller must have filled in. The pages are
// disabled first, so nothing can be changed or sent twice while the answer is pending; OnCreated
// or OnRefused continues from there.
void CCharCreate::Submit()
{
    UiPlaySoundFile(UI_SOUND_BUTTON);
    const uint32_t appearance = m_context->GetAppearance();
    EnablePages(false);

    // The new character's place in the account's slot order.
    const char16_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
    const std::vector<std::u16string> names = CharcreateSortedNames();
    const uint32_t slotIndex = FrameAsk<uint32_t>(m_pregame, UI_PREGAME_MSG_GET_CREATE_SLOT);
    unsigned position = 0;
    // Counts the names that sort before the new one or equal to it: with Ann and Cat on the
    // account, Bob gets position 1.
    while (position < names.size() && StrCmp(names[position].c_str(), m_name) <= 0)
        ++position;
    PrefSetString(PREF_STRING_SLOT_ORDER,
                  CharCreateInsertSlotOrder(stored ? stored : u"", unsigned(names.size()), position,
                                            slotIndex)
                      .c_str());

    CrGetServices().sendCreate(m_name, appearance, 0);
}

// Takes the server's yes: keeps what the play answer will need, shows the wait dialog and asks to
// play the new character.
void CCharCreate::OnCreated(const MissionCliCharCreatedRec& rec)
{
    // Tested before anything is stored: the summary must fit m_summary, and a size above 0 must
    // come with data.
    if (rec.summaryBytes > NET_CHARACTER_SUMMARY_MAX || (rec.summaryBytes && !rec.summary)) {
        // The server's answer cannot be kept: the character is not played,
        // and the player may try again.
        LOG_AT(2, "Character creation: answer with a summary of %u bytes (at most %u); refused",
               rec.summaryBytes, NET_CHARACTER_SUMMARY_MAX);
        OnRefused(CHARCREATE_ERROR_BAD_ANSWER);
        return;
    }
    // An empty or missing name leaves the submitted one in place.
    if (rec.name && rec.name[0])
        StrCopy(m_name, rec.name, GC_CHAR_NAME_CHARS);
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, m_name);
    EnablePages(false);
    // From here CR_EVENT_READY no longer enables the Create button, even if the context reports
    // ready again.
    m_context->SetCreateSent();
    FrameCreate(m_frameId, 0, CR_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    UiPlayStateRec playState = {0, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &playState, nullptr);
    // Copied into members because the play answer comes in a later message, when this record is no
    // longer at hand.
    MemCopy(m_identifier, rec.key, sizeof(m_identifier));
    m_mapWord = rec.value;
    m_summaryBytes = rec.summaryBytes;
    if (m_summaryBytes)
        MemCopy(m_summary, rec.summary, m_summaryBytes);
    // Event messages are followed just while a play request is out; OnPlayAnswer ends the
    // registration.
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    CrGetServices().playCharacter(m_name);
    // OnPlayAnswer acts while this flag is set, and UI_MSG_CREATE_WAITS is answered with 1.
    m_flags |= CR_FLAG_PLAY_WAIT;
}

// Lets the player go on editing and shows the error together with the name now in the name page;
// if that page is missing the name is empty.
void CCharCreate::OnRefused(uint32_t code)
{
    EnablePages(true);
    char16_t typed[GC_CHAR_NAME_CHARS] = {};
    if (const uint32_t name = Page(CR_PAGE_NAME))
        FrameSendMessage(name, NAME_MSG_GET_TEXT,
                         reinterpret_cast<void*>(uintptr_t(GC_CHAR_NAME_CHARS)), typed);
    typed[GC_CHAR_NAME_CHARS - 1] = 0;
    // The new message uses the same child code, so an older one is removed first.
    if (const uint32_t old = FrameGetChild(m_frameId, CR_CHILD_CREATE_ERROR))
        FrameDestroy(old);
    UiErrorShowCodeWithText(m_frameId, CR_CHILD_CREATE_ERROR, code, typed);
}

// Ends the wait and passes the result on: 0 starts the game, a cancel logs out, and other codes
// show an error whose closing also logs out.
void CCharCreate::OnPlayAnswer(const FrameEventMessageRec& event)
{
    // Other event messages arrive here too, and a play answer without a pending request is
    // ignored.
    if (event.messageCode != GC_NOTIFY_CHAR_PLAY || !(m_flags & CR_FLAG_PLAY_WAIT))
        return;
    m_flags &= ~CR_FLAG_PLAY_WAIT;
    FrameUnregisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    if (const uint32_t wait = FrameGetChild(m_frameId, CR_CHILD_NET_WAIT))
        FrameDestroy(wait);
    uint32_t result = 0;
    // An answer too short to hold a result is treated as an error, not as the 0 that means
    // success.
    if (event.bytes >= sizeof(result) && event.data)
        MemCopy(&result, event.data, sizeof(result));
    else
        result = CHARCREATE_ERROR_BAD_ANSWER;
    if (result == 0) {
        // Lives on the stack and points at m_name, so the parent must use or copy it during the
        // notification.
        UiPlayCharacterRec play = {};
        MemCopy(play.gameKey, m_identifier, sizeof(play.gameKey));
        play.name = m_name;
        play.friendStatus = 4;
        play.data = m_mapWord;
        // Comes last because the parent may destroy this frame in response; no member is used
        // afterward.
        FrameNotifyParent(m_frameId, CR_NOTIFY_PLAY, 0, reinterpret_cast<uintptr_t>(&play));
    } else if (result == CHARCREATE_PLAY_CANCELLED) {
        FrameNotifyParent(m_frameId, CR_NOTIFY_LOGOUT, 0, 0);
    } else {
        UiErrorRecord record = {};
        record.code = result;
        UiErrorShow(m_frameId, CR_CHILD_PLAY_ERROR, GC_NOTIFY_CHAR_PLAY, record);
    }
}

// Acts on what the child pages, buttons and error dialogs report, selected by the child's code and
// then by the notice.
void CCharCreate::ChildNotify(const FrameNotifyRec& rec)
{
    const uint32_t id = rec.notifyId;
    switch (rec.childCode) {
        case CR_PAGE_CHAPTER:
        case CR_PAGE_PROFESSION:
        case CR_PAGE_SEX:
        case CR_PAGE_STATE_NEXT:
            // The last state has no next one; from there the Create button leads on.
            if (id == CR_PAGE_NOTIFY_NEXT && m_context->GetState() < CREATE_STATE_NAME)
                Advance(1);
            break;
        case CR_PAGE_STATE_PREV:
            if (id == CTLBTN_NOTIFY_CLICKED && m_context->GetState() > CREATE_STATE_CHAPTER)
                Advance(-1);
            break;
        case CR_PAGE_STATE_CANCEL:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                UiPlaySoundFile(UI_SOUND_BUTTON);
                // Set before the parent hears of it, so that UI_MSG_CREATE_CANCELLED is already
                // answered with 1 while the parent reacts.
                m_flags |= CR_FLAG_CANCEL_REQUESTED;
                FrameNotifyParent(m_frameId, CR_NOTIFY_CANCELLED, 0, 0);
            }
            break;
        case CR_PAGE_STATE_CREATE:
            // Readiness is tested again here, so a click that arrives after the context stopped
            // being ready sends nothing.
            if (id == CTLBTN_NOTIFY_CLICKED && m_context->IsReady()) {
                // Leaves an empty name, not an earlier one, if the name page cannot be asked.
                MemZero(m_name, sizeof(m_name));
                if (const uint32_t name = Page(CR_PAGE_NAME))
                    FrameSendMessage(name, NAME_MSG_GET_TEXT,
                                     reinterpret_cast<void*>(uintptr_t(GC_CHAR_NAME_CHARS)),
                                     m_name);
                m_name[GC_CHAR_NAME_CHARS - 1] = 0;
                Submit();
            }
            break;
        case CR_CHILD_CREATE_ERROR:
            // This notice submits again with the name still in m_name, while closing the message
            // returns to the pages.
            if (id == UI_ERROR_NOTIFY_CANCELLED)
                Submit();
            else if (id == UI_ERROR_NOTIFY_CLOSED)
                EnablePages(true);
            break;
        case CR_CHILD_PLAY_ERROR:
            // There is no way back to the pages after a failed play request: either answer logs
            // out.
            if (id == UI_ERROR_NOTIFY_CLOSED || id == UI_ERROR_NOTIFY_CANCELLED)
                FrameNotifyParent(m_frameId, CR_NOTIFY_LOGOUT, 0, 0);
            break;
        default:
            break;
    }
}

void CCharCreate::OnFrameUpdate(void*)
{
    m_context->OnTick();
}

void CCharCreate::OnDraw(void*)
{
    KeepFromBase(); // the scene shows behind the pages
}

// Handles the messages that CharCreateProc forwards once the object exists; those not listed go on
// to the operations such as OnDraw.
int32_t CCharCreate::OnUiMessage(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // A cancel or a play answer may take the creation frame down (and
        // its object with it), so these end here rather than in operations.
        case FRAME_MSG_NOTIFY:
            // The object may be gone after this call, so the line below uses the arguments and no
            // member.
            ChildNotify(*static_cast<const FrameNotifyRec*>(msg));
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_EVENT_MESSAGE:
            if (msg)
                OnPlayAnswer(*static_cast<const FrameEventMessageRec*>(msg));
            return FrameCallBaseProc(hdr, msg, out);
        case CR_EVENT_STATE:
            UpdatePages();
            return 0;
        case CR_EVENT_READY:
            // Both conditions are needed: after the creation was accepted the button must stay
            // off, ready or not.
            if (const uint32_t create = Page(CR_PAGE_STATE_CREATE))
                FrameEnable(create, m_context->IsReady() && !m_context->IsCreateSent() ? 1 : 0);
            return 0;
        case UI_MSG_CREATE_CANCELLED:
            // Answered through out; without a request the caller's value stays as it was.
            if (out && (m_flags & CR_FLAG_CANCEL_REQUESTED))
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case UI_MSG_CREATE_WAITS:
            if (out && (m_flags & CR_FLAG_PLAY_WAIT))
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case CHAR_UI_MSG_PROF_CHANGED: {
            const auto* words = static_cast<const uint32_t*>(msg);
            // The first word is the agent and the second its profession; changes of agents other
            // than the controlled one are ignored.
            if (words && words[0] == CharCliAgentGetControlled())
                m_context->OnProfessionChanged(words[1]);
            return 0;
        }
        // F6 leads to OnItemAdded and F7 to OnItemRemoved, so go by these calls and not by the
        // word in both names.
        case ITEM_UI_MSG_REMOVED_F6:
            if (msg)
                m_context->OnItemAdded(*static_cast<const uint32_t*>(msg));
            return 0;
        case ITEM_UI_MSG_REMOVED_F7:
            if (msg)
                m_context->OnItemRemoved(*static_cast<const uint32_t*>(msg));
            return 0;
        case ITEM_UI_MSG_F5:
        case ITEM_UI_MSG_F9:
            if (msg) {
                // Removing and adding the same item makes the context take it in anew; the order
                // matters, as the reverse would leave it removed.
                m_context->OnItemRemoved(*static_cast<const uint32_t*>(msg));
                m_context->OnItemAdded(*static_cast<const uint32_t*>(msg));
            }
            return 0;
        case MISSION_UI_MSG_CHAR_CREATED:
            if (msg)
                OnCreated(*static_cast<const MissionCliCharCreatedRec*>(msg));
            return 0;
        case MISSION_UI_MSG_CREATE_FAILED:
            // A refusal without a code is shown as the bad answer error.
            OnRefused(msg ? *static_cast<const uint32_t*>(msg) : CHARCREATE_ERROR_BAD_ANSWER);
            return 0;
        default:
            return UiCtlBoundProc<CCharCreate>(hdr, msg, out);
    }
}

//============================================================================
// Step indicator
//============================================================================

UiCtlSharedImages s_charcreateSteps = {{CR_IMAGE_FORMAT,
                                        CR_IMAGE_STAGE,
                                        CR_IMAGE_STAGE_FLAGS,
                                        {32, 32},
                                        {64, 64},
                                        CHARCREATE_ART_STEPS,
                                        4}};

// One step of the indicator. The current step is a wide bar with its label; the others are square
// images of 32 units. CharcreateStepProc tells it the creation's state and draws it.
class CCrStep : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;
    void OnDraw(void* msg) override;

    uint32_t m_state = 0;           // this button's
    // Starts with a value that is no state, so the first state message counts as a change.
    uint32_t m_current = CR_STATES; // the creation's
    uint32_t m_label = 0;           // text child, shown on the current step
};

void CCrStep::OnCreate(void*)
{
    // The indicator gives each step its state's number as the child code.
    m_state = FrameGetCode(m_frameId);
    UiCtlSharedImagesAcquire(&s_charcreateSteps);
    // Hidden until the state message shows that this step is the current one.
    m_label = FrameCreate(
        m_frameId, FRAME_STYLE_HIDDEN | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE, 0,
        CtlTextProc, const_cast<char16_t*>(TextEncodeId(s_charcreateStates[m_state].label)),
        nullptr);
    FrameSetTextStyle(m_label, 7);
    CtlTextSetColor(m_label, UI_COLOR_LABEL);
}

void CCrStep::OnDestroy()
{
    UiCtlSharedImagesRelease(&s_charcreateSteps);
}

// Asks for 32 units, plus the label's width on the current step: a label of 60 makes it 92 wide.
void CCrStep::OnMeasure(void* msg)
{
    float width = CHARCREATE_STEP_SIZE;
    if (m_current == m_state)
        width += FrameMeasureUnbounded(m_label).x;
    FrameAnswerMeasure(msg, FramePoint{width, CHARCREATE_STEP_SIZE});
    KeepFromBase();
}

void CCrStep::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // The label starts after the left end piece and a gap of 8, at 24, and takes the rest of the
    // width.
    FrameSetRect(m_label, FramePoint{CHARCREATE_STEP_CAP + 8, 0},
                 FramePoint{size.x - CHARCREATE_STEP_CAP - 8, CHARCREATE_STEP_SIZE});
}

// Adds nothing itself: the art is set in CharcreateStepProc when the content is built.
void CCrStep::OnDraw(void*)
{
    KeepFromBase();
}

// Takes the state message and draws the step's art; other messages go to the object's operations.
int32_t CharcreateStepProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHARCREATE_STEP_MSG_STATE: {
            auto* step = UiCtlInstanceOf<CCrStep>(hdr);
            // The state travels as a number in the msg pointer. An unchanged state is skipped,
            // which saves rebuilding the content.
            if (step->m_current != uint32_t(reinterpret_cast<uintptr_t>(msg))) {
                step->m_current = uint32_t(reinterpret_cast<uintptr_t>(msg));
                FrameShow(step->m_label, step->m_current == step->m_state);
                FrameInvalidateContent(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its layers first; the step's art goes over them.
            const int32_t result = UiCtlBoundProc<CCrStep, FrameDefProc>(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Without an object there is no state to draw, and art on layer 0 is set again just
            // when that layer was invalidated.
            if (!hdr->param || !*hdr->param || !(built->invalidLayers & 1))
                return result;
            const CCrStep* step = UiCtlInstanceOf<CCrStep>(hdr);
            const float w = built->clientWidth, h = built->clientHeight;
            if (step->m_current == step->m_state) {
                UiCtlDrawSlicedArt(hdr->frameId, FrameRect{0, 0, w, h},
                                   FrameRect{CHARCREATE_STEP_CAP, 0, CHARCREATE_STEP_CAP, 0},
                                   CHARCREATE_ART_STEP_BAR, GrDims{64, 32}, 0, nullptr,
                                   GR_TEXOP_BLEND_ALPHA);
            } else if (s_charcreateSteps.list) {
                // Centres the square image in the step's width; at a width of 32 it fills the
                // step.
                const FrameRect cell{(w - CHARCREATE_STEP_SIZE) / 2, 0,
                                     (w + CHARCREATE_STEP_SIZE) / 2, CHARCREATE_STEP_SIZE};
                FrameSetLayerImage(hdr->frameId, cell, s_charcreateSteps.list, 2, 0, nullptr);
                // Steps already passed get a second image on top. With state 3 current, steps 0 to
                // 2 get it and 4 and 5 do not. The range test keeps a step from looking passed
                // while no state is known.
                if (step->m_state < step->m_current && step->m_current < CR_STATES)
                    FrameSetLayerImage(hdr->frameId, cell, s_charcreateSteps.list, 1, 0, nullptr);
            }
            return result;
        }
        default:
            return UiCtlBoundProc<CCrStep, FrameDefProc>(hdr, msg, out);
    }
}

// The row of steps on the bottom bar. It passes the creation's state to its steps, lets a click
// choose a state and sets the model frame's camera to match.
class CCrIndicator : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnDraw(void* msg) override;

    CrContext* m_context = nullptr;
    // Once set it stays set, so the camera keeps its later preset when the player goes back to the
    // early states.
    bool m_reachedAppearance = false;
};

// Called at creation and on each change of state or profession. The flag must be brought up to
// date before the camera preset is chosen from it.
void CharcreateIndicatorUpdate(uint32_t frameId, CCrIndicator* indicator)
{
    const uint32_t state = indicator->m_context->GetState();
    if (state >= CREATE_STATE_APPEARANCE && state < CR_STATES)
        indicator->m_reachedAppearance = true;
    for (uint32_t code = 0; code < CR_STATES; ++code)
        FrameSendMessage(FrameGetChild(frameId, code), CHARCREATE_STEP_MSG_STATE,
                         reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    const uint32_t preset = CharCreateCameraPreset(state, indicator->m_reachedAppearance);
    FrameSendMessage(indicator->m_context->GetModelFrame(), UI_PREGAME_MSG_SET_PRESET,
                     reinterpret_cast<void*>(uintptr_t(preset)), nullptr);
    FrameInvalidate(frameId);
}

void CCrIndicator::OnCreate(void* msg)
{
    // The creation parameter is the context pointer itself, and msg points at it.
    m_context = msg ? *static_cast<CrContext**>(msg) : nullptr;
    ASSERT_MSG(m_context, "context");
    // The codes equal the states, which OnChildNotify, OnSize and the steps themselves rely on.
    for (uint32_t code = 0; code < CR_STATES; ++code)
        FrameCreate(m_frameId, 0, code, CharcreateStepProc, nullptr, nullptr);
    FrameRegisterMessage(m_frameId, CR_EVENT_STATE);
    FrameRegisterMessage(m_frameId, CR_EVENT_PROFESSION);
    // Must follow the creation of the steps, since it sends each of them the state.
    CharcreateIndicatorUpdate(m_frameId, this);
}

void CCrIndicator::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    // A press on a step, whether earlier or later, passes its code to SetState as the wanted
    // state; the range test drops notices from other children.
    if (rec.notifyId == FRAME_NOTIFY_BUTTON_DOWN && rec.childCode < CR_STATES) {
        m_context->SetState(rec.childCode);
        UiPlaySoundFile(UI_SOUND_BUTTON);
    }
}

// Places the steps side by side and centres the row. The widths must be added up first, as the
// left edge depends on their sum.
void CCrIndicator::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    float widths[CR_STATES];
    float row = 0;
    for (uint32_t code = 0; code < CR_STATES; ++code) {
        widths[code] = FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x;
        row += widths[code];
    }
    // Five steps of 32 and a current one of 92 make 252; in a width of 1024 the row starts at 386.
    float x = (size.x - row) / 2;
    for (uint32_t code = 0; code < CR_STATES; ++code) {
        FrameSetRect(FrameGetChild(m_frameId, code), FramePoint{x, 0},
                     FramePoint{widths[code], CHARCREATE_STEP_SIZE});
        x += widths[code];
    }
}

void CCrIndicator::OnDraw(void*)
{
    KeepFromBase();
}

// Keeps the indicator in step with the context's events and puts the bottom bar on its layer.
int32_t CharcreateStateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CR_EVENT_STATE:
        case CR_EVENT_PROFESSION:
            CharcreateIndicatorUpdate(hdr->frameId, UiCtlInstanceOf<CCrIndicator>(hdr));
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its layers first; the bar goes over them.
            const int32_t result = UiCtlBoundProc<CCrIndicator, FrameDefProc>(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Set again just when the bar's own layer, bit 1 of the mask, was invalidated.
            if (built->invalidLayers & (1u << CHARCREATE_BAR_LAYER))
                UiArtSetBottomBar(hdr->frameId, built->clientWidth, CHARCREATE_BAR_LAYER);
            return result;
        }
        default:
            return UiCtlBoundProc<CCrIndicator, FrameDefProc>(hdr, msg, out);
    }
}

//============================================================================
// Camera help
//============================================================================

void CharcreateDrawHelpImage(uint32_t frameId, const FrameContentBuiltRec& built)
{
    // The material is fetched for each build and its handle closed once the layer is set; without
    // the art the layer is left alone.
    HGrMaterial image = UiMaterialFromArt(CHARCREATE_ART_CAMERA_HELP, 0);
    if (image) {
        FrameSetLayerMaterial(frameId, built.clientRect, image, FramePoint{1, 1}, FramePoint{0, 0},
                              0, nullptr);
        HandleClose(image);
    }
}

// A panel with a help text and a picture, built without an object of its own, so the two children
// are made directly in the create message.
int32_t CharcreateCameraHelpProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiArtPanelProc);
        case FRAME_MSG_CREATE: {
            const uint32_t text = FrameCreate(
                hdr->frameId, 0, 0, CtlTextProc,
                const_cast<char16_t*>(TextEncodeId(CHARCREATE_TEXT_CAMERA_HELP)), u"TxtHelp");
            CtlTextSetColor(text, 0xFFFFFFFF);
            CtlTextSetFlags(text, CHARCREATE_CAMERA_HELP_FONT_FLAGS);
            FrameSetRect(text, FramePoint{8, 8}, FramePoint{128, 140});
            const uint32_t image = FrameCreate(
                hdr->frameId, 0, 1, CrArtProc<CharcreateDrawHelpImage>, nullptr, u"ImgHelp");
            FrameSetRect(image, FramePoint{140, 8}, FramePoint{64, 128});
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Applied after both children exist; the rectangles set above are their starting
            // places.
            FrameSetForm(hdr->frameId, u"CharCreate-CameraHelp");
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

} // namespace

//============================================================================
// Public
//============================================================================

std::u16string CharCreateInsertSlotOrder(const std::u16string& stored, unsigned count,
                                         unsigned position, unsigned slotIndex)
{
    // The stored order may not match the account: entries beyond count are dropped, and a shorter
    // string is used as far as it goes.
    const size_t have = std::min<size_t>(stored.size(), count);
    // A position past the end appends. With stored entries 1, 3, 2, count 3, position 1 and slot 3
    // the result is 1, 4, 3, 2.
    const size_t before = std::min<size_t>(position, have);
    std::u16string order = stored.substr(0, before);
    // Slots are stored plus one, because slot 0 would otherwise be a zero character and end the
    // string when it is saved.
    order += char16_t(slotIndex + 1);
    order += stored.substr(before, have - before);
    return order;
}

// Chooses the model's camera preset. The states before the appearance use 0 on the way forward and
// 3 after the appearance was once reached, the same as the name state.
uint32_t CharCreateCameraPreset(uint32_t state, bool reachedAppearance)
{
    switch (state) {
        case CREATE_STATE_APPEARANCE:
            return 2;
        case CREATE_STATE_BODY:
            return 1;
        case CREATE_STATE_NAME:
            return 3;
        default:
            return reachedAppearance ? 3 : 0;
    }
}

int32_t CharCreateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHARCREATE_MSG_GET_OBJECT:
            // Answers a null pointer while the frame has no object, so the asker can tell that
            // case apart.
            if (out && hdr->param)
                *static_cast<void**>(out) =
                    *hdr->param ? UiCtlInstanceOf<CCharCreate>(hdr) : nullptr;
            return 0;
        default:
            // The create message must go to the bound procedure, as there is no object to handle
            // it yet; later messages reach OnUiMessage, which falls back to that procedure itself.
            if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param)
                return UiCtlInstanceOf<CCharCreate>(hdr)->OnUiMessage(hdr, msg, out);
            return UiCtlBoundProc<CCharCreate, FrameDefProc>(hdr, msg, out);
    }
}

void CharCreateRegister()
{
    UiScreenRegister(UI_SCREEN_CHAR_CREATE, CharCreateProc);
    // The equipment colours' swatches and item slots.
    UiScreenRegister(u"UiCtlColorPick", UiCtlColorPickProc);
    UiScreenRegister(u"UiCtlItemImage", UiCtlItemImageProc);
}

// Returns null for a frame that is not valid, is not a creation frame or has no object. The
// context belongs to the frame and must not be used after it is destroyed.
CrContext* CharCreateGetContext(uint32_t frameId)
{
    // The class test protects the cast below: another kind of frame could answer the same message
    // number with something else.
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, CharCreateProc))
        return nullptr;
    // The same value as CHARCREATE_MSG_GET_OBJECT; the two must be changed together.
    void* object = FrameAsk<void*>(frameId, FRAME_MSG_EX + 0x7F);
    return object ? static_cast<CCharCreate*>(object)->Context() : nullptr;
}
