// The battle guide of the battle outposts: the battles the party client
// announces, each with an icon, a title and a description, the button that
// enters the selected one (with a name for a named battle, after a
// confirmation for a tournament's qualifier), leaving, and opening the
// battle's tournament. A battle the outpost cannot show is logged and
// skipped.
#include "game/ui/game/party/ptsearch.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontourn.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/party/ptutil.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"
#include "game/ui/game/view/gmmsg.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The length of the per-type tables below. A battle's kind comes from the party client, so it is
// compared with this before it is used as an index.
const uint32_t PTBATTLE_TYPES = 11;
const uint32_t PTBATTLE_TYPE_NAMED = 3;
const uint32_t PTBATTLE_TYPE_QUALIFIER = 7;
const uint32_t PTBATTLE_TYPE_CLOSED = 10;
// Indexed by type and covering types 0 to 7 only; PtBattleSortCode checks that bound. Type 6 has
// code 0 and type 7 code 1, while type 0 has code 2.
const uint32_t PTBATTLE_SORT[8] = {2, 3, 5, 4, 7, 6, 0, 1};
const uint32_t PTBATTLE_ICON[PTBATTLE_TYPES] = {1, 0, 0, 0, 0, 0, 2, 3, 0, 0, 2};
// Title and description per type: {type-4 title, desc, type-15 title, desc};
// 0 where the outpost does not show the type.
const uint32_t PTBATTLE_TEXTS[PTBATTLE_TYPES][4] = {
    {59785, 59786, 59787, 59788}, {0, 0, 59892, 59893},         {59807, 59808, 59811, 59812},
    {59805, 59806, 59809, 59810}, {59791, 59792, 59874, 59875}, {59789, 59790, 59872, 59873},
    {59795, 59796, 59801, 59802}, {59797, 59798, 59803, 59804}, {0, 0, 0, 0},
    {0, 0, 0, 0},                 {63135, 63136, 63137, 63138}};
// A 0 means the type cannot be entered from here: Update then keeps the no-selection caption and a
// disabled button.
const uint32_t PTBATTLE_ENTER_CAPTION[PTBATTLE_TYPES] = {59871, 59871, 59871, 63140, 59871, 63140,
                                                         59783, 59784, 0,     0,     59783};
const uint32_t PTBATTLE_TEXT_NO_SELECTION = 59780;
const uint32_t PTBATTLE_TEXT_TOURNAMENT = 63141;
// The two-element tables from here on are indexed by PtbattleColumn.
const uint32_t PTBATTLE_TEXT_CONFIRM[2] = {63142, 63143};
const uint32_t PTBATTLE_TEXT_NAME_LABEL[2] = {59813, 59814};
const uint32_t PTBATTLE_TEXT_TITLE[2] = {61770, 61771};
const unsigned PTBATTLE_NAME_CHARS[2] = {32, 20};
const uint32_t PTBATTLE_ART_ICONS = 265577;
const unsigned PTBATTLE_ICONS = 4;
const float PTBATTLE_ICON_SIZE = 64;
const float PTBATTLE_BUTTON_MIN = 100;
const float PTBATTLE_GAP = 3;
const float PTBATTLE_LABEL_GAP = 5;
const uint32_t PTBATTLE_TICKET_NONE = 1;
// The two buttons chosen here are the ones OnChildNotify answers: button 6 confirms and button 4
// dismisses. A change here needs the same change there.
const uint32_t PTBATTLE_CONFIRM_STYLES =
    DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;

// One set of images serves the icons of all entries. Each entry acquires it in OnCreate and
// releases it in its destructor, and the two must stay paired. A 128 by 128 sheet of 64 by 64
// cells holds the 4 icons.
UiCtlSharedImages s_icons = {
    UiCtlBlendedArt(GR_FORMAT_DXT3, {64, 64}, {128, 128}, PTBATTLE_ART_ICONS, PTBATTLE_ICONS)};

// The outpost's column (0: map type 4, 1: map type 15).
unsigned PtbattleColumn()
{
    // Any map type other than PT_UTIL_MAP_TYPE_BATTLE_B falls into column 0, so the result is a
    // valid index into the two-element tables on every map.
    return MissionCliGetMapType() == PT_UTIL_MAP_TYPE_BATTLE_B ? 1 : 0;
}

std::u16string PtbattleName(TArray<char16_t>* name)
{
    // The array is read up to its terminating zero, which StoreName stores along with the text.
    // The count is checked first because a name that was never stored has no element to read.
    return name->Count() && name->Ptr()[0] ? std::u16string(name->Ptr()) : std::u16string();
}

// Each outpost column has its own remembered name, so a name typed in one does not appear in the
// other. The result is null when there is no game context, and callers must check for it.
TArray<char16_t>* PtbattleStoredName()
{
    GmContext* context = GmContextGet();
    if (!context)
        return nullptr;
    return PtbattleColumn() ? &context->guideNameType15 : &context->guideNameType4;
}

// Uses the same lookup as the entry's texts, so a listed battle has a title to show.
bool PtbattleShown(const PartyCliBattle& battle)
{
    uint32_t title = 0, desc = 0;
    return PtBattleTexts(battle.kind, MissionCliGetMapType(), &title, &desc);
}

// The coded title or description of a battle.
std::u16string PtbattleText(const PartyCliBattle& b, bool description)
{
    // Some types fill their text with values: 2 and 4 insert the battle's name, 6 and 7 use its
    // tournament. The rest, and a tournament type whose tournament is unknown, take the plain text
    // of the id. A battle that has no title in this outpost gives CONST_TEXT_NONE.
    uint32_t title = 0, desc = 0;
    if (!PtBattleTexts(b.kind, MissionCliGetMapType(), &title, &desc))
        return TextEncodeId(CONST_TEXT_NONE);
    const uint32_t id = description ? desc : title;
    // The tournament is looked up from type 6 up only, as the lower types do not use it.
    const MissionCliTournament* t = b.kind >= 6 ? MissionCliGetTournament(b.tournamentId) : nullptr;
    switch (b.kind) {
        case 2:
            return TextEncode(id, TEXT_PARAM_LITERAL_1, b.name, TEXT_PARAM_END);
        case 4:
            return description ? TextEncode(id, TEXT_PARAM_LITERAL_1, b.name, TEXT_PARAM_NUMBER_1,
                                             b.value1, TEXT_PARAM_END)
                               : TextEncode(id, TEXT_PARAM_LITERAL_1, b.name, TEXT_PARAM_END);
        case 6:
            if (!t)
                break;
            // The inner text is copied into a temporary string that lives until the end of the
            // return statement, so the pointer handed to TextEncode stays valid during the call
            // and does not depend on what TextEncodeId's result points to.
            if (!description)
                return TextEncode(id, TEXT_PARAM_CODED_1, std::u16string(TextEncodeId(t->nameTextId)).c_str(),
                                  TEXT_PARAM_END);
            return TextEncode(id, TEXT_PARAM_NUMBER_1, t->param1, TEXT_PARAM_CODED_1,
                              std::u16string(TextEncodeId(ConstTournamentGetTicketName(t->labelKind)))
                                  .c_str(),
                              TEXT_PARAM_NUMBER_2, t->param2, TEXT_PARAM_END);
        case 7:
            // For this type only the title takes the tournament's name; the description is encoded
            // from its id alone.
            if (!t || description)
                break;
            return TextEncode(id, TEXT_PARAM_CODED_1, std::u16string(TextEncodeId(t->nameTextId)).c_str(),
                              TEXT_PARAM_END);
        default:
            break;
    }
    return TextEncodeId(id);
}

// One battle of the list -----------------------------------------------------

class CPtBattleEntry : public CPtControl
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* battleId = FrameCreateParam<uint32_t>(msg);
        // The id is copied out of the create parameter, because Fill passes the address of a loop
        // variable. An entry without a parameter gets 0.
        m_battleId = battleId ? *battleId : 0;
        // The battle may be unknown to the client; the entry is then still built, with icon 0 and
        // empty texts.
        const PartyCliBattle* b = PartyCliGetBattle(m_battleId);
        CtlImageRecord icon{UiCtlSharedImagesAcquire(&s_icons),
                            int32_t(b && b->kind < PTBATTLE_TYPES ? PTBATTLE_ICON[b->kind] : 0)};
        // The children's codes are 0 for the icon, 1 for the selection mark, 2 for the description
        // and 3 for the title. Layout, Measure, the window's Select and PartyBattleEntryProc use
        // these numbers directly.
        const uint32_t image =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT, 0,
                        CtlImageListProc, &icon, u"Icon");
        FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
        FrameSetDepth(FrameCreate(m_frameId, 0, 1, GmCtlSelectionProc, nullptr, u"Selection"), -1);
        const uint32_t desc =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT, 2,
                        CtlTextMlProc, nullptr, u"Desc");
        // 0x80000: a class bit the mark-up text does not read.
        const uint32_t title = FrameCreate(m_frameId, 0x80000 | FRAME_STYLE_PARENT_RELAYOUT, 3,
                                           CtlTextMlProc, nullptr, u"Title");
        FrameSetTextStyle(title, 8);
        for (uint32_t t : {desc, title})
            FrameSetMouseFlags(t, 0, UI_CTL_MOUSE_ALL);
        if (b) {
            const std::u16string titleText = PtbattleText(*b, false);
            const std::u16string descText = PtbattleText(*b, true);
            CtlTextMlSetCoded(title, titleText.c_str());
            CtlTextMlSetCoded(desc, descText.c_str());
        }
    }
    ~CPtBattleEntry() override { UiCtlSharedImagesRelease(&s_icons); }

    // A left click selects the battle (7), a double click enters it (8).
    void OnMouseDown(void* msg) override
    {
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        const uint32_t frame = m_frameId; // the parent may close the list on the first
        KeepFromBase();
        if (mouse && mouse->button == 0) {
            // A double click sends both notifications, selection first, so the window has the
            // right battle selected before it is asked to enter it.
            FrameNotifyParent(frame, PT_BATTLE_ENTRY_NOTIFY_SELECT, 0, 0);
            if (mouse->doubleClick)
                FrameNotifyParent(frame, PT_BATTLE_ENTRY_NOTIFY_ENTER, 0, 0);
        }
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        FrameAnswerMeasure(msg, Measure(rec->maxWidth));
        KeepFromBase(1);
    }

    // Half the font height rounded up to a whole unit, used as the margin and as the space between
    // the parts: a font 11 high gives 6.
    float Inset() const { return std::ceil(FrameGetFontHeight(m_frameId) / 2); }
    void Layout(float width, float height) override
    {
        // Vertical positions count from the bottom, so parts are placed by subtracting from the
        // height. With an inset of 6, a title 12 high, a description 40 high and an entry 76 high,
        // the icon lies at 6, the title at 76 - 6 - 12 = 58 and the description at 58 - 6 - 40 =
        // 12.
        const float e = Inset();
        FrameSetRect(FrameGetChild(m_frameId, 1), FramePoint{0, 0}, FramePoint{width, height});
        FrameSetRect(FrameGetChild(m_frameId, 0),
                     FramePoint{e, height - e - PTBATTLE_ICON_SIZE},
                     FramePoint{PTBATTLE_ICON_SIZE, PTBATTLE_ICON_SIZE});
        const float left = e + PTBATTLE_ICON_SIZE + e;
        const float w = std::max(width - left - e, 0.0f);
        const uint32_t title = FrameGetChild(m_frameId, 3);
        const float th = FrameMeasure(title, FramePoint{w, 100000}).y;
        FrameSetRect(title, FramePoint{left, height - e - th}, FramePoint{w, th});
        const uint32_t desc = FrameGetChild(m_frameId, 2);
        const float dh = FrameMeasure(desc, FramePoint{w, 100000}).y;
        FrameSetRect(desc, FramePoint{left, height - e - th - e - dh}, FramePoint{w, dh});
    }
    FramePoint Measure(float width) const
    {
        // Must agree with Layout: the text width here is the same sum, three insets and the icon
        // taken off. At width 300 with an inset of 6 that is 300 - 18 - 64 = 218. The height is
        // the taller of icon and texts plus two insets: texts of 12 + 6 + 40 = 58 are shorter than
        // the icon, so the entry is 64 + 12 = 76 high.
        const float e = Inset();
        const float w = std::max(width - 3 * e - PTBATTLE_ICON_SIZE, 0.0f);
        const float text = FrameMeasure(FrameGetChild(m_frameId, 3), FramePoint{w, 100000}).y + e +
                           FrameMeasure(FrameGetChild(m_frameId, 2), FramePoint{w, 100000}).y;
        return FramePoint{width, 2 * e + std::max(PTBATTLE_ICON_SIZE, text)};
    }

    uint32_t m_battleId = 0;
};

int PtbattleSort(uint32_t itemA, uint32_t itemB)
{
    // An item's frame code is its battle's id, which is how the comparison finds the two battles.
    // It gives 1 when the first has the larger sort code, otherwise 0, also when either battle is
    // no longer known.
    const PartyCliBattle* a = PartyCliGetBattle(FrameGetCode(itemA));
    const PartyCliBattle* b = PartyCliGetBattle(FrameGetCode(itemB));
    if (!a || !b)
        return 0;
    return PtBattleSortCode(a->kind) > PtBattleSortCode(b->kind);
}

// The window -------------------------------------------------------------------

class CPtBattleGuide : public CPtControl
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // The column is taken once for the length limit, the label and the window title, so the
        // three agree with one another.
        const unsigned col = PtbattleColumn();
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE,
                    PT_BATTLE_CHILD_ENTER, UiCtlBtnProc, nullptr, u"Enter");
        const uint32_t leave =
            FrameCreate(m_frameId, 0, PT_BATTLE_CHILD_LEAVE, UiCtlBtnProc, nullptr, u"Leave");
        CtlBtnSetCoded(leave, TextEncodeId(UI_TEXT_CANCEL));
        const uint32_t tourn = FrameCreate(m_frameId, 0, PT_BATTLE_CHILD_TOURNAMENT, UiCtlBtnProc,
                                           nullptr, u"Tournament");
        CtlBtnSetCoded(tourn, TextEncodeId(PTBATTLE_TEXT_TOURNAMENT));
        const uint32_t edit =
            FrameCreate(m_frameId,
                        CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_UPPERCASE |
                            CTL_EDIT_STYLE_LOWERCASE | FRAME_STYLE_PARENT_QUEUE,
                        PT_BATTLE_CHILD_NAME, UiCtlEditProc, nullptr, u"Name");
        CtlEditSetMaxChars(edit, PTBATTLE_NAME_CHARS[col]);
        // Puts back the name remembered for this outpost before the first Update, which decides
        // from the field's length whether a named battle can be entered.
        if (TArray<char16_t>* stored = PtbattleStoredName())
            CtlEditSetText(edit, PtbattleName(stored).c_str());
        const uint32_t view = UiCtlFrameListViewCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                                       PT_BATTLE_CHILD_LIST, u"Battles");
        CtlFrameListSetSortHandler(CtlViewGetPage(view), PtbattleSort);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, PT_BATTLE_CHILD_NAME_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(PTBATTLE_TEXT_NAME_LABEL[col])),
                    u"NameLabel");
        // The list, the name field and the buttons must exist by now: Fill adds to the list, and
        // Update reads the field and shows or hides children.
        Fill();
        if (GmContext* context = GmContextGet()) {
            // Returns to the type chosen last time. It is remembered by type and not by id, so the
            // first listed battle of that type is taken; if there is none, nothing is selected.
            unsigned index = 0;
            while (const PartyCliBattle* b = PartyCliEnumBattles(&index))
                if (b->kind == context->battleType && Item(b->index)) {
                    Select(b->index);
                    break;
                }
        }
        FrameSetTitle(m_frameId, TextEncodeId(PTBATTLE_TEXT_TITLE[col]));
        Update();
        FrameRegisterMessage(m_frameId, PARTY_UI_MSG_BATTLES);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(PT_BATTLE_CHILD_LIST)); }
    // Id 0 means no battle and gives no item, which lets Select and Fill pass m_selected without
    // checking it first.
    uint32_t Item(uint32_t id) const { return id ? CtlFrameListGetItemFrameId(List(), id) : 0; }
    const PartyCliBattle* Selected() const
    {
        // The battle is looked up anew on each call, because the client's list can change while
        // the window is open. The result is null without a selection or when the battle is gone.
        return m_selected ? PartyCliGetBattle(m_selected) : nullptr;
    }

    // Rebuilds the list from the client's battles and keeps the selection if its battle is still
    // listed. It does not touch the buttons, so the caller must run Update afterwards, as OnCreate
    // and OnBattles do.
    void Fill()
    {
        const uint32_t keep = m_selected;
        // The selection is dropped while its item still exists; after the clear there would be no
        // item left to unmark.
        Select(0);
        CtlFrameListClear(List());
        unsigned index = 0;
        while (const PartyCliBattle* b = PartyCliEnumBattles(&index)) {
            // 0 is this window's value for no selection, so a battle with that id could not be
            // selected.
            if (!b->index) {
                LOG_AT(1, "Party: battle without an id; skipped");
                continue;
            }
            if (!PtbattleShown(*b)) {
                LOG_AT(1, "Party: battle %u of type %u cannot be shown in this outpost; skipped",
                       b->index, b->kind);
                continue;
            }
            uint32_t id = b->index;
            CtlFrameListAddItem(List(), 0, id, PartyBattleEntryProc, &id);
        }
        CtlFrameListSort(List());
        if (Item(keep))
            Select(keep);
    }

    // Moves the mark from the old item to the new one. An id that is not in the list counts as no
    // selection. The buttons and the remembered type are left alone: the caller follows with
    // Update, and StoreType runs only for the player's own choice.
    void Select(uint32_t id)
    {
        if (const uint32_t old = Item(m_selected))
            FrameSendMessage(FrameGetChild(old, 1), GM_CTL_SELECTION_MSG_SET_SELECTED, nullptr,
                             nullptr);
        m_selected = Item(id) ? id : 0;
        if (const uint32_t item = Item(m_selected))
            FrameSendMessage(FrameGetChild(item, 1), GM_CTL_SELECTION_MSG_SET_SELECTED,
                             reinterpret_cast<void*>(1), nullptr);
    }

    // Derives the enter button's caption and state, and which children are shown, from the
    // selection. It has to run after each change of the selection or the name. The enabled state
    // set here is also the test Enter relies on.
    void Update()
    {
        const PartyCliBattle* b = Selected();
        const uint32_t enter = Child(PT_BATTLE_CHILD_ENTER);
        bool enabled = false;
        // Start from nothing selected: the button carries this caption and stays disabled unless
        // the selected type has a caption of its own.
        uint32_t caption = PTBATTLE_TEXT_NO_SELECTION;
        if (b && b->kind < PTBATTLE_TYPES && PTBATTLE_ENTER_CAPTION[b->kind]) {
            caption = PTBATTLE_ENTER_CAPTION[b->kind];
            switch (b->kind) {
                case PTBATTLE_TYPE_NAMED:
                    // A named battle needs at least one character in the name field.
                    enabled = CtlEditGetTextLength(Child(PT_BATTLE_CHILD_NAME)) != 0;
                    break;
                case PTBATTLE_TYPE_QUALIFIER: {
                    const MissionCliTournament* t = MissionCliGetTournament(b->tournamentId);
                    // An unknown tournament, or one whose ticket kind is PTBATTLE_TICKET_NONE,
                    // keeps the button disabled.
                    enabled = t && t->labelKind != PTBATTLE_TICKET_NONE;
                    break;
                }
                case PTBATTLE_TYPE_CLOSED:
                    enabled = false;
                    break;
                default:
                    enabled = true;
                    break;
            }
        }
        CtlBtnSetCoded(enter, TextEncodeId(caption));
        FrameEnable(enter, enabled ? 1 : 0);
        FrameShow(Child(PT_BATTLE_CHILD_TOURNAMENT), b && b->kind >= 6 && b->kind <= 10 ? 1 : 0);
        const bool named = b && b->kind == PTBATTLE_TYPE_NAMED;
        FrameShow(Child(PT_BATTLE_CHILD_NAME), named ? 1 : 0);
        FrameShow(Child(PT_BATTLE_CHILD_NAME_TEXT), named ? 1 : 0);
        // Showing or hiding the name row and the tournament button changes the space left for the
        // list, so the window must be laid out again.
        FrameInvalidate(m_frameId);
    }

    void Enter()
    {
        const PartyCliBattle* b = Selected();
        // Enter is also reached by a double click in the list and by the enter key in the name
        // field. Testing the button's state here holds those two ways to the same conditions as
        // the button.
        if (!b || !FrameIsEnabled(Child(PT_BATTLE_CHILD_ENTER)))
            return;
        if (b->kind == PTBATTLE_TYPE_QUALIFIER) {
            const MissionCliTournament* t = MissionCliGetTournament(b->tournamentId);
            if (!t) {
                LOG_AT(1, "Party: battle %u names tournament %u that is not known; not entered",
                       b->index, b->tournamentId);
                return;
            }
            // Only one question may be open under this child code, so an earlier one is removed
            // before the new one is made.
            if (const uint32_t old = Child(PT_BATTLE_CHILD_CONFIRM))
                FrameDestroy(old);
            const std::u16string name = TextEncodeId(t->nameTextId);
            const std::u16string text = TextEncode(PTBATTLE_TEXT_CONFIRM[PtbattleColumn()],
                                                   TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_END);
            if (!UiCtlQuestionCreate(m_frameId, PTBATTLE_CONFIRM_STYLES, PT_BATTLE_CHILD_CONFIRM,
                                     text.c_str(), u"Confirm"))
                return;
            // The tournament is remembered, not the battle, because the list may be rebuilt while
            // the question is open. It is set only after the box was made, and Confirmed and
            // OnBattles use it to find the battle again.
            m_confirmKey = b->tournamentId;
            return;
        }
        // The buffer starts zeroed, so the other types join with an empty name. The field's limit
        // plus one for the terminator must fit in it: up to 33 characters for column 0 and 21 for
        // column 1.
        char16_t name[PARTY_BATTLE_NAME_CHARS + 1] = {};
        if (b->kind == PTBATTLE_TYPE_NAMED)
            CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), PTBATTLE_NAME_CHARS[PtbattleColumn()] + 1,
                           name);
        PartyCliJoinBattle(b->index, name);
        CloseSelf();
    }

    uint32_t FindTournament(uint32_t key) const
    {
        // Takes the first battle of types 6 to 10 that belongs to the tournament. The type test
        // matters because the tournament id is used only for those types. 0 means none was found.
        unsigned index = 0;
        while (const PartyCliBattle* b = PartyCliEnumBattles(&index))
            if (b->tournamentId == key && b->kind >= 6 && b->kind <= 10)
                return b->index;
        return 0;
    }

    // The window closes itself after entering or leaving: that close is no
    // request to leave (which would undo the join just sent).
    void CloseSelf()
    {
        // The flag must be set before the close, as OnCloseRequest reads it. Callers return
        // straight afterwards and do not touch the window again.
        m_closingSelf = true;
        FrameClose(m_frameId);
    }

    void Confirmed(uint32_t box)
    {
        // The battle is searched for again because the list may have changed since the question
        // was asked. If it is gone, the box closes but the window stays open, so the player can
        // choose another.
        const uint32_t battle = FindTournament(m_confirmKey);
        FrameDestroy(box);
        if (!battle) {
            LOG_AT(1, "Party: the confirmed tournament's battle is gone; not entered");
            return;
        }
        PartyCliJoinBattle(battle, u"");
        CloseSelf();
    }

    void OnBattles()
    {
        // Fill comes first, since it may drop the selection that Update then reads. An open
        // question whose tournament no longer has a battle is removed, as a yes could no longer be
        // carried out.
        Fill();
        Update();
        if (const uint32_t box = Child(PT_BATTLE_CHILD_CONFIRM))
            if (!FindTournament(m_confirmKey))
                FrameDestroy(box);
    }

    // A leave request that is not the window's own close after entering or
    // leaving leaves the battle queue; the window closes either way.
    void OnCloseRequest(void* veto) override
    {
        KeepFromBase();
        if (!m_closingSelf)
            PartyCliCancelBattle();
        // Writing 0 lets the close go ahead. The pointer is optional.
        if (veto)
            *static_cast<uint32_t*>(veto) = 0;
    }

    void OnChildNotify(void* msg) override
    {
        // Done before the branches, since several of them can close this window.
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case PT_BATTLE_CHILD_ENTER:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Enter();
                return;
            case PT_BATTLE_CHILD_LEAVE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The queue is left here and CloseSelf then marks the close as the window's
                    // own, so OnCloseRequest does not cancel a second time.
                    PartyCliCancelBattle();
                    CloseSelf();
                }
                return;
            case PT_BATTLE_CHILD_TOURNAMENT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    if (const PartyCliBattle* b = Selected()) {
                        // A local copy is passed, so receivers do not get a pointer into the
                        // client's battle.
                        uint32_t key = b->tournamentId;
                        FrameBroadcastMessage(GM_MSG_AUTO_TOURN_SHOW, &key, nullptr);
                    }
                return;
            case PT_BATTLE_CHILD_CONFIRM:
                if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                    Confirmed(rec.childId);
                else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4)
                    FrameDestroy(rec.childId);
                return;
            case PT_BATTLE_CHILD_NAME:
                if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    // Kept as typed, so the name survives however the
                    // window goes.
                    StoreName();
                    // The first character typed enables the enter button and deleting the last one
                    // disables it.
                    Update();
                }
                else if (rec.notifyId == CTL_EDIT_NOTIFY_ENTER)
                    Enter();
                return;
            case PT_BATTLE_CHILD_LIST: {
                // The list passes on what its entries report, wrapped in its own notification.
                // This unwraps the entry's record and is null for anything else the list sends.
                const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
                if (!item)
                    return;
                if (item->notifyId == PT_BATTLE_ENTRY_NOTIFY_SELECT ||
                    item->notifyId == PT_BATTLE_ENTRY_NOTIFY_ENTER) {
                    // The item's child code is the battle id given to it in Fill.
                    Select(item->childCode);
                    // Only a choice made in the list is remembered. A refresh that loses the
                    // selected battle goes through Select alone and leaves the stored type as it
                    // was.
                    StoreType();
                    Update();
                }
                // Update has run by now, so the state Enter tests belongs to the battle just
                // selected.
                if (item->notifyId == PT_BATTLE_ENTRY_NOTIFY_ENTER)
                    Enter();
                return;
            }
            default:
                return;
        }
    }

    void StoreName()
    {
        TArray<char16_t>* stored = PtbattleStoredName();
        if (!stored)
            return;
        // Sized and read as in Enter, so what is remembered is what would be sent when joining.
        char16_t text[PARTY_BATTLE_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), PTBATTLE_NAME_CHARS[PtbattleColumn()] + 1, text);
        const size_t n = std::char_traits<char16_t>::length(text);
        // The terminator is stored too, because PtbattleName reads up to it. "AB" is stored as 3
        // elements and a cleared field as 1, which reads back as an empty name.
        stored->Assign(text, unsigned(n + 1));
    }
    void StoreType()
    {
        if (GmContext* context = GmContextGet()) {
            const PartyCliBattle* b = Selected();
            // Without a selection the stored type becomes PT_BATTLE_TYPE_NONE, so no battle's type
            // is remembered.
            context->battleType = b ? b->kind : PT_BATTLE_TYPE_NONE;
        }
    }


    void Layout(float width, float height) override
    {
        // The buttons share one size, the largest measured and at least PTBATTLE_BUTTON_MIN wide.
        // All three are measured without asking whether they are shown.
        float buttonW = PTBATTLE_BUTTON_MIN, buttonH = 0;
        for (uint32_t code : {PT_BATTLE_CHILD_ENTER, PT_BATTLE_CHILD_LEAVE, PT_BATTLE_CHILD_TOURNAMENT}) {
            const FramePoint m = FrameMeasureUnbounded(Child(code));
            buttonW = std::max(buttonW, m.x);
            buttonH = std::max(buttonH, m.y);
        }
        // Buttons are placed from the right edge along the bottom, and a hidden one takes no room.
        // In a window 400 wide with buttons 120 wide, leave starts at 280, enter at 160 and the
        // tournament button, when shown, at 40.
        float right = width;
        for (uint32_t code : {PT_BATTLE_CHILD_LEAVE, PT_BATTLE_CHILD_ENTER, PT_BATTLE_CHILD_TOURNAMENT}) {
            const uint32_t b = Child(code);
            if (!FrameIsShown(b))
                continue;
            right -= buttonW;
            FrameSetRect(b, FramePoint{right, 0}, FramePoint{buttonW, buttonH});
        }
        // The bottom of the free area, measured upward. It starts above the buttons and rises by
        // the name row when that is shown; the list gets what remains, never less than 0.
        float bottom = buttonH + PTBATTLE_GAP;
        const uint32_t edit = Child(PT_BATTLE_CHILD_NAME);
        if (FrameIsShown(edit)) {
            const uint32_t label = Child(PT_BATTLE_CHILD_NAME_TEXT);
            const FramePoint l = FrameMeasureUnbounded(label);
            // Label and field get the same height, that of the taller one, so they line up in the
            // row.
            const float h = std::max(l.y, FrameMeasureUnbounded(edit).y);
            FrameSetRect(label, FramePoint{0, bottom}, FramePoint{l.x, h});
            const float left = l.x + PTBATTLE_LABEL_GAP;
            FrameSetRect(edit, FramePoint{left, bottom}, FramePoint{std::max(width - left, 0.0f), h});
            bottom += h + PTBATTLE_GAP;
        }
        FrameSetRect(Child(PT_BATTLE_CHILD_LIST), FramePoint{0, bottom},
                     FramePoint{width, std::max(height - bottom, 0.0f)});
    }

    // The id of the selected battle, 0 for none. Select is the place that changes it, which keeps
    // it in step with the mark in the list.
    uint32_t m_selected = 0;
    // The tournament the open question asks about; it has a meaning only while that box exists.
    uint32_t m_confirmKey = 0;
    bool m_closingSelf = false;
};

} // namespace

// Types beyond the table are logged and sorted with code 0, the same as type 6. Type 10 is one of
// them, although the outposts can show it.
uint32_t PtBattleSortCode(uint32_t type)
{
    if (type < 8)
        return PTBATTLE_SORT[type];
    LOG_AT(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!",
           type);
    return 0;
}

// Returns false for an unknown type or another kind of map and leaves both outputs untouched, so
// callers set them to 0 first. For a known type both are written, and the result tells whether
// there is a title. Type 1 gives 0 and false on map type A, but 59892 and 59893 and true on type
// B.
bool PtBattleTexts(uint32_t type, uint32_t mapType, uint32_t* title, uint32_t* desc)
{
    if (type >= PTBATTLE_TYPES ||
        (mapType != PT_UTIL_MAP_TYPE_BATTLE_A && mapType != PT_UTIL_MAP_TYPE_BATTLE_B))
        return false;
    // Each row holds two pairs, so the column steps by 2 here, unlike the 0 or 1 of
    // PtbattleColumn.
    const unsigned col = mapType == PT_UTIL_MAP_TYPE_BATTLE_B ? 2 : 0;
    *title = PTBATTLE_TEXTS[type][col];
    *desc = PTBATTLE_TEXTS[type][col + 1];
    return *title != 0;
}

int32_t PartyBattleEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The list's own select and deselect messages mark the entry as the window's Select does, by
    // sending 1 or 0 as a plain value to the selection child. They are answered here without the
    // entry's instance.
    switch (hdr->msgId) {
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT:
            FrameSendMessage(
                FrameGetChild(hdr->frameId, 1), GM_CTL_SELECTION_MSG_SET_SELECTED,
                reinterpret_cast<void*>(uintptr_t(hdr->msgId == CTLFRAMELIST_ITEM_SELECT)),
                nullptr);
            return 0;
        default:
            return UiCtlBoundProc<CPtBattleEntry, FrameDefProc>(hdr, msg, out);
    }
}

int32_t PartyBattleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The client's announcement goes straight to the window's instance; OnCreate registered for
    // it. Everything else takes the usual way through the virtual methods.
    switch (hdr->msgId) {
        case PARTY_UI_MSG_BATTLES:
            UiCtlInstanceOf<CPtBattleGuide>(hdr)->OnBattles();
            return 0;
        default:
            return UiCtlBoundProc<CPtBattleGuide, FrameDefProc>(hdr, msg, out);
    }
}
