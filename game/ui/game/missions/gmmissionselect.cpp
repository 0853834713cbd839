// The mission select dialog, its mission entries and its foe panel.
#include "game/ui/game/missions/gmmissionselect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/uimissionimage.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <vector>

namespace {

// Runs a dialog in which the player confirms one mission and one foe option, either of which may
// be left to a random draw. SelectMissionProc drives a CSelectMission, which filters the offered
// ids and builds two buttons, a scrolling list of entries and a foe panel. Entries report presses
// through the list, and the dialog passes the selected code on to the foe panel. On confirmation
// the dialog settles a random mission, asks the foe panel for its value, notifies the parent and
// destroys itself, in that order. Both draws go through the shared s_rand.
const uint32_t SELMIS_TEXT_FOE_LABEL = 837, SELMIS_TEXT_FOE_RANDOM = 838;
const uint32_t SELMIS_TEXT_FOE_RANDOM_DESC = 839, SELMIS_TEXT_RANDOM_DESC = 840;
const uint32_t SELMIS_TEXT_RANDOM = 841;
const uint32_t SELMIS_RANDOM_PICTURE = 164483; // content file of the random entry's picture
// The entry height doubles as the largest side of the square picture, and the foe height is both
// what the foe panel asks for when measured and what SelmisLayout gives it. Change them with both
// uses in mind.
const float SELMIS_ENTRY_HEIGHT = 100, SELMIS_FOE_HEIGHT = 160, SELMIS_BUTTON_HEIGHT = 24;
const float SELMIS_BUTTON_WIDTH = 100, SELMIS_GAP = 4, SELMIS_LINE = 20;
const int32_t SELMIS_NAME_STYLE = 8;
// Sent by an entry to its parent on a press of button 0. The dialog itself acts on the second one,
// which confirms the choice just like the select button.
const uint32_t SELMIS_NOTIFY_SELECT = 7, SELMIS_NOTIFY_PRESS = 8;

// Must not be null, because SelmisDraw calls it unchecked; SelectMissionSetRandom keeps that rule
// by putting RandGet back.
SelectMissionRandFunc s_rand = RandGet;

class CSelectMission : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;

    // The accepted ids in the caller's order, and the pool for the random mission. Duplicates stay
    // in: {5, 5, 9} shows one entry for 5, but two of the three draw indexes lead to it.
    std::vector<uint32_t> m_missions;
};

class CSelectMissionFoes : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;

    // The panel's own copy of the options. Option i is drop list entry i + 1, since entry 0 stands
    // for the random choice.
    std::vector<SelectMissionFoe> m_foes;
};

// The mouse flags are cleared so that a press on the text goes to the frame beneath, which for an
// entry is the one that handles selection.
uint32_t SelmisText(uint32_t parent, uint32_t code, const char16_t* coded)
{
    const uint32_t text = FrameCreate(parent, FRAME_STYLE_PARENT_RELAYOUT,
                                      code, CtlTextProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSetTextStyle(text, SELMIS_NAME_STYLE);
    CtlTextSetCoded(text, coded);
    return text;
}

// Returns the view, not the markup page inside it. The coded text travels as the page's create
// parameter, and the cast is there because the record takes a non-const pointer.
uint32_t SelmisMarkup(uint32_t parent, uint32_t code, const char16_t* coded)
{
    CtlViewCreateRec page{0, CtlTextMlProc, const_cast<char16_t*>(coded)};
    const uint32_t view = FrameCreate(parent, FRAME_STYLE_PARENT_RELAYOUT,
                                      code, UiCtlViewProc, &page, nullptr);
    FrameSetMouseFlags(view, 0, UI_CTL_MOUSE_ALL);
    return view;
}

// Takes the view id that SelmisMarkup returned and looks up the page to write to. A view without a
// page is left alone.
void SelmisSetMarkup(uint32_t view, const char16_t* coded)
{
    if (const uint32_t page = CtlViewGetPage(view))
        CtlTextMlSetCoded(page, coded);
}

uint32_t SelmisButton(uint32_t parent, uint32_t code, uint32_t textId)
{
    const uint32_t button =
        FrameCreate(parent, UI_CTL_BTN_STYLE_BACKGROUND, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCoded(button, TextEncodeId(textId));
    return button;
}

// Gives an index from 0 to count - 1 by remainder: a random number of 17 with a count of 5 gives
// 2. A count of 0 gives 0 without drawing, which avoids dividing by zero but is no valid index, so
// callers check for an empty list first.
uint32_t SelmisDraw(unsigned count)
{
    return count ? s_rand() % count : 0;
}

// ---------------------------------------------------------------------------
// Entry

void SelmisEntryCreate(uint32_t frame, uint32_t mission)
{
    // The random entry has no table row, so its texts are chosen by this flag. For a real mission
    // without a row both texts fall back to the empty text, and the entry is still built.
    const bool random = mission == SELECT_MISSION_ENTRY_RANDOM;
    const ConstMissionClientData* row = random ? nullptr : ConstMissionGetClientData(mission);
    // Child 0 is the selection highlight. It starts hidden and is switched by the select and
    // deselect messages in SelectMissionEntryProc, which find it by this code.
    const uint32_t highlight = FrameCreate(frame, UI_CTL_ANIM_SELECTION_STYLE_SLOW, 0,
                                           UiCtlAnimSelectionProc, nullptr, nullptr);
    FrameSetDepth(highlight, -1);
    FrameShow(highlight, 0);
    SelmisMarkup(frame, 1,
                 TextEncodeId(random ? SELMIS_TEXT_RANDOM_DESC
                              : row  ? row->description
                                     : UI_TEXT_EMPTY));
    SelmisText(frame, 2,
               TextEncodeId(random ? SELMIS_TEXT_RANDOM
                            : row  ? row->name
                                   : UI_TEXT_EMPTY));
    // The random entry shows its own picture: the file the mission image
    // shows for mission 0.
    static_assert(UI_MISSION_IMAGE_FILE_MISSION_0 == SELMIS_RANDOM_PICTURE);
    uint32_t picture = random ? 0 : mission;
    const uint32_t image = FrameCreate(frame, UI_MISSION_IMAGE_STYLE_NO_CAPTION, 3,
                                       UiMissionImageProc, &picture, nullptr);
    // As with the texts, these children must not take the mouse, or a press on the picture would
    // miss the button handler of the entry frame.
    for (uint32_t child : {highlight, image})
        FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    FrameSetMouseFlags(frame, 0, 0);
}

void SelmisEntryLayout(uint32_t frame, FramePoint size)
{
    // Positions count from the bottom left, with y growing upward. In an entry of 300 by 100 the
    // picture is 100 square, the texts start at x 104 and are 196 wide, the name sits at y 80 and
    // the description fills the lowest 76.
    const float picture = std::min(size.y, SELMIS_ENTRY_HEIGHT);
    const float x = picture + SELMIS_GAP;
    // An entry narrower than the picture and its gap gives the texts a width of 0 rather than a
    // negative one.
    const float w = std::max(size.x - x, 0.0f);
    if (const uint32_t c = FrameGetChild(frame, 0))
        FrameSetRect(c, FramePoint{0, 0}, size);
    if (const uint32_t c = FrameGetChild(frame, 3))
        FrameSetRect(c, FramePoint{0, 0}, FramePoint{picture, picture});
    if (const uint32_t c = FrameGetChild(frame, 2))
        FrameSetRect(c, FramePoint{x, size.y - SELMIS_LINE}, FramePoint{w, SELMIS_LINE});
    if (const uint32_t c = FrameGetChild(frame, 1))
        FrameSetRect(c, FramePoint{x, 0},
                     FramePoint{w, std::max(size.y - SELMIS_LINE - SELMIS_GAP, 0.0f)});
}

// ---------------------------------------------------------------------------
// Foe panel

void SelmisFoesCreate(CSelectMissionFoes* panel)
{
    const uint32_t frame = panel->m_frameId;
    const uint32_t list =
        FrameCreate(frame, 0, SELECT_MISSION_FOE_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
    // Entry 0 is the random choice and the options follow from 1. SelmisFoesOnSelection and
    // SelmisFoesValue both undo this shift, so the three must change together.
    CtlDropListAddItem(list, TextEncodeId(SELMIS_TEXT_FOE_RANDOM), 0);
    for (unsigned i = 0; i < panel->m_foes.size(); ++i)
        CtlDropListAddItem(list, TextEncodeId(panel->m_foes[i].nameText), i + 1);
    // The description created next is given the random option's text directly, so it matches this
    // selection without relying on a notification.
    CtlDropListSetSelection(list, 0);
    SelmisMarkup(frame, SELECT_MISSION_FOE_CHILD_DESCRIPTION,
                 TextEncodeId(SELMIS_TEXT_FOE_RANDOM_DESC));
    SelmisText(frame, SELECT_MISSION_FOE_CHILD_LABEL, TextEncodeId(SELMIS_TEXT_FOE_LABEL));
    SelmisText(frame, SELECT_MISSION_FOE_CHILD_MISSION, TextEncodeId(UI_TEXT_EMPTY));
}

void SelmisFoesOnSelection(const CSelectMissionFoes& panel, uint32_t entry)
{
    // An entry beyond the options counts as random. SelmisFoesValue makes the same test, so the
    // text shown and the value returned agree; entry 1 reads m_foes[0].
    const uint32_t text = entry == 0 || entry > panel.m_foes.size()
                              ? SELMIS_TEXT_FOE_RANDOM_DESC
                              : panel.m_foes[entry - 1].descriptionText;
    SelmisSetMarkup(FrameGetChild(panel.m_frameId, SELECT_MISSION_FOE_CHILD_DESCRIPTION),
                    TextEncodeId(text));
}

// Each call draws anew while the random entry is selected, so two calls can give different values.
// The dialog asks once per confirmed choice.
uint32_t SelmisFoesValue(const CSelectMissionFoes& panel)
{
    const uint32_t list = FrameGetChild(panel.m_frameId, SELECT_MISSION_FOE_CHILD_LIST);
    const uint32_t entry = list ? CtlDropListGetSelection(list) : 0;
    // This test has to come before the draw, whose index 0 would be out of range in an empty
    // vector.
    if (panel.m_foes.empty())
        return 0;
    if (entry == 0 || entry > panel.m_foes.size())
        return panel.m_foes[SelmisDraw(unsigned(panel.m_foes.size()))].value;
    return panel.m_foes[entry - 1].value;
}

void SelmisFoesLayout(uint32_t frame, FramePoint size)
{
    // Places the rows from the top down. In a panel of 300 by 160 the mission name is at y 140,
    // the label and list share the row at y 116 with widths 100 and 200, and the description gets
    // the 112 below.
    float y = size.y - SELMIS_LINE;
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_FOE_CHILD_MISSION))
        FrameSetRect(c, FramePoint{0, y}, FramePoint{size.x, SELMIS_LINE});
    y -= SELMIS_LINE + SELMIS_GAP;
    const float label = size.x / 3;
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_FOE_CHILD_LABEL))
        FrameSetRect(c, FramePoint{0, y}, FramePoint{label, SELMIS_LINE});
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_FOE_CHILD_LIST))
        FrameSetRect(c, FramePoint{label, y}, FramePoint{size.x - label, SELMIS_LINE});
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_FOE_CHILD_DESCRIPTION))
        FrameSetRect(c, FramePoint{0, 0}, FramePoint{size.x, std::max(y - SELMIS_GAP, 0.0f)});
}

// ---------------------------------------------------------------------------
// Window

uint32_t SelmisSelected(uint32_t frame, bool* has)
{
    // Code 0 is also the random entry, so callers must look at has to tell that entry from no
    // selection.
    uint32_t code = 0;
    *has = CtlFrameListGetSelection(SelectMissionGetList(frame), &code);
    return code;
}

void SelmisCreate(CSelectMission* window, const SelectMissionCreate& rec)
{
    // The foe panel reads the same record, so both lists are checked here before anything is
    // built.
    ASSERT_MSG(rec.missionCount && rec.foeCount, "missions and foe options");
    for (unsigned i = 0; i < rec.missionCount; ++i) {
        // Id 0 is refused because it is the code of the random entry, and ids from MISSIONS up
        // have no place in the table. Refused ids are logged and skipped, so m_missions can end up
        // empty.
        if (rec.missions[i] < MISSIONS && rec.missions[i] != SELECT_MISSION_ENTRY_RANDOM)
            window->m_missions.push_back(rec.missions[i]);
        else
            LOG_AT(2, "Mission select: mission %u is not in the table; left out", rec.missions[i]);
    }
    const uint32_t frame = window->m_frameId;
    // Select stays disabled until the list reports a selection in SelmisOnNotify.
    FrameEnable(SelmisButton(frame, SELECT_MISSION_CHILD_SELECT, UI_TEXT_ENTER_MISSION), 0);
    SelmisButton(frame, SELECT_MISSION_CHILD_CANCEL, UI_TEXT_CANCEL);
    CtlViewCreateRec page{0, CtlFrameListSelProc, nullptr};
    FrameCreate(frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, SELECT_MISSION_CHILD_LIST, UiCtlViewProc,
                &page, nullptr);
    // The list is the page of the view, so it can be fetched only after the view has been created.
    const uint32_t list = SelectMissionGetList(frame);
    // Without a usable mission there is nothing to draw from, so the random entry is left out as
    // well.
    if (!window->m_missions.empty())
        CtlFrameListAddItem(list, 0, SELECT_MISSION_ENTRY_RANDOM, SelectMissionEntryProc,
                            reinterpret_cast<void*>(uintptr_t(SELECT_MISSION_ENTRY_RANDOM)));
    // The mission id is the item code, so a repeated id is skipped here. It also travels as the
    // create parameter, packed into the pointer value itself, and SelectMissionEntryProc unpacks
    // it.
    for (uint32_t mission : window->m_missions)
        if (!CtlFrameListGetItemFrameId(list, mission))
            CtlFrameListAddItem(list, 0, mission, SelectMissionEntryProc,
                                reinterpret_cast<void*>(uintptr_t(mission)));
    // The panel gets the dialog's own create record and copies the foe options out of it while it
    // is being created. The cast drops a const that the panel's OnCreate puts back.
    FrameCreate(frame, 0, SELECT_MISSION_CHILD_FOES, SelectMissionFoeProc,
                const_cast<SelectMissionCreate*>(&rec), nullptr);
}

void SelmisSelect(CSelectMission* window)
{
    bool has = false;
    const uint32_t code = SelmisSelected(window->m_frameId, &has);
    // The select button and a double click both lead here. Without a selection the dialog simply
    // stays open.
    if (!has || window->m_missions.empty())
        return;
    SelectMissionResult result = {code, 0};
    // The draw is settled before the parent hears of it, so the parent receives a real mission id
    // and not the code 0.
    if (code == SELECT_MISSION_ENTRY_RANDOM)
        result.mission = window->m_missions[SelmisDraw(unsigned(window->m_missions.size()))];
    // The panel writes straight into the result. This has to happen while the window still exists,
    // because its children are needed for the answer.
    FrameSendMessage(FrameGetChild(window->m_frameId, SELECT_MISSION_CHILD_FOES),
                     SELECT_MISSION_FOE_MSG_GET_VALUE, nullptr, &result.foeValue);
    // The result lives on this stack frame, so the parent has to read it during the notification
    // and must not keep the pointer.
    FrameNotifyParent(window->m_frameId, SELECT_MISSION_NOTIFY_CHOSEN, 0,
                      reinterpret_cast<uintptr_t>(&result));
    FrameDestroy(window->m_frameId);
}

void SelmisOnNotify(CSelectMission* window, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case SELECT_MISSION_CHILD_SELECT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                SelmisSelect(window);
            break;
        case SELECT_MISSION_CHILD_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(window->m_frameId);
            break;
        case SELECT_MISSION_CHILD_LIST:
            if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                // The parameter is the code of the selected entry. It is passed on as the message
                // pointer's own value, which is how SET_MISSION expects it.
                FrameEnable(FrameGetChild(window->m_frameId, SELECT_MISSION_CHILD_SELECT), 1);
                FrameSendMessage(FrameGetChild(window->m_frameId, SELECT_MISSION_CHILD_FOES),
                                 SELECT_MISSION_FOE_MSG_SET_MISSION,
                                 reinterpret_cast<void*>(rec.param), nullptr);
            } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                FrameEnable(FrameGetChild(window->m_frameId, SELECT_MISSION_CHILD_SELECT), 0);
            } else if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec)) {
                // Notices from entries arrive wrapped in one from the list. A press confirms at
                // once, without the select button.
                if (item->notifyId == SELMIS_NOTIFY_PRESS)
                    SelmisSelect(window);
            }
            break;
        default:
            break;
    }
}

void SelmisLayout(uint32_t frame, FramePoint size)
{
    // Buttons shrink to half the width in a narrow window. At a width of 300 cancel starts at x
    // 200 and select at 96; at 150 both are 75 wide and select is held at 0, so the gap
    // disappears.
    const float bw = std::min(SELMIS_BUTTON_WIDTH, size.x / 2);
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_CHILD_CANCEL))
        FrameSetRect(c, FramePoint{size.x - bw, 0}, FramePoint{bw, SELMIS_BUTTON_HEIGHT});
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_CHILD_SELECT))
        FrameSetRect(c, FramePoint{std::max(size.x - 2 * bw - SELMIS_GAP, 0.0f), 0},
                     FramePoint{bw, SELMIS_BUTTON_HEIGHT});
    // Stacks upward from the button row at the bottom. In a window 400 high the foe panel starts
    // at y 28 and the list at 192, which leaves the list 208; a window too low gives the list a
    // height of 0.
    const float foeY = SELMIS_BUTTON_HEIGHT + SELMIS_GAP;
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_CHILD_FOES))
        FrameSetRect(c, FramePoint{0, foeY}, FramePoint{size.x, SELMIS_FOE_HEIGHT});
    const float listY = foeY + SELMIS_FOE_HEIGHT + SELMIS_GAP;
    if (const uint32_t c = FrameGetChild(frame, SELECT_MISSION_CHILD_LIST))
        FrameSetRect(c, FramePoint{0, listY}, FramePoint{size.x, std::max(size.y - listY, 0.0f)});
}

} // namespace

void SelectMissionSetRandom(SelectMissionRandFunc func)
{
    // Passing null goes back to the default source. The setting is shared by all dialogs and foe
    // panels.
    s_rand = func ? func : RandGet;
}

uint32_t SelectMissionGetList(uint32_t frame)
{
    return CtlViewGetPage(FrameGetChild(frame, SELECT_MISSION_CHILD_LIST));
}

void CSelectMission::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<SelectMissionCreate>(msg);
    ASSERT_MSG(rec, "createParam");
    SelmisCreate(this, *rec);
}

void CSelectMission::OnSize(void* msg)
{
    SelmisLayout(m_frameId, FrameRectChangedSize(msg));
}

int32_t SelectMissionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A notice may close the window (and delete its object), so it ends
    // here rather than in an operation.
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        SelmisOnNotify(UiCtlInstanceOf<CSelectMission>(hdr),
                       *static_cast<const FrameNotifyRec*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CSelectMission>(hdr, msg, out);
}

int32_t SelectMissionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // The message points at the create parameter, and that parameter is the mission id
            // itself rather than an address. A null message yields 0, the random entry.
            SelmisEntryCreate(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(
                                                msg ? *static_cast<void**>(msg) : nullptr)));
            return 0;
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasureRow(msg, SELMIS_ENTRY_HEIGHT);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            SelmisEntryLayout(hdr->frameId, FrameRectChangedSize(msg));
            // Leaves the switch instead of returning, so the base procedure sees the size change
            // too.
            break;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (!rec || rec->button != 0)
                return 0;
            // Selection is reported before the press, because SelmisSelect reads the list's
            // selection back. The press can destroy the dialog and this entry with it, so nothing
            // may use the frame afterwards.
            FrameNotifyParent(hdr->frameId, SELMIS_NOTIFY_SELECT, 0, 0);
            if (rec->doubleClick)
                FrameNotifyParent(hdr->frameId, SELMIS_NOTIFY_PRESS, 0, 0);
            return 0;
        }
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT:
            if (const uint32_t highlight = FrameGetChild(hdr->frameId, 0))
                FrameShow(highlight, hdr->msgId == CTLFRAMELIST_ITEM_SELECT);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CSelectMissionFoes::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<SelectMissionCreate>(msg);
    ASSERT_MSG(rec, "createParam");
    // Has to come before SelmisFoesCreate, which fills the drop list from m_foes. The copy lets
    // later draws work without the caller's array.
    m_foes.assign(rec->foes, rec->foes + rec->foeCount);
    SelmisFoesCreate(this);
}

void CSelectMissionFoes::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == SELECT_MISSION_FOE_CHILD_LIST &&
        rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
        SelmisFoesOnSelection(*this, uint32_t(rec->param));
    KeepFromBase();
}

void CSelectMissionFoes::OnMeasure(void* msg)
{
    FrameAnswerMeasureRow(msg, SELMIS_FOE_HEIGHT);
    KeepFromBase();
}

void CSelectMissionFoes::OnSize(void* msg)
{
    SelmisFoesLayout(m_frameId, FrameRectChangedSize(msg));
}

int32_t SelectMissionFoeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case SELECT_MISSION_FOE_MSG_GET_VALUE:
            ASSERT(out);
            *static_cast<uint32_t*>(out) =
                SelmisFoesValue(*UiCtlInstanceOf<CSelectMissionFoes>(hdr));
            return 0;
        case SELECT_MISSION_FOE_MSG_SET_MISSION: {
            // The id is the pointer value itself and must not be dereferenced.
            const uint32_t mission = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // The range test guards the table lookup. Id 0 skips it too, because the random entry
            // gets its own text below.
            const ConstMissionClientData* row =
                mission && mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
            if (const uint32_t text = FrameGetChild(hdr->frameId, SELECT_MISSION_FOE_CHILD_MISSION))
                CtlTextSetCoded(text, TextEncodeId(mission == SELECT_MISSION_ENTRY_RANDOM
                                                       ? SELMIS_TEXT_RANDOM
                                                   : row ? row->name
                                                         : 1));
            return 0;
        }
        default:
            return UiCtlBoundProc<CSelectMissionFoes>(hdr, msg, out);
    }
}
