/*
 * Shows a character's attributes as a scrolling list of rows with a name, a rank and two buttons
 * that lower or raise that rank. The list is given its agent by message, fills the view with one
 * row per shown attribute, keyed by the attribute number, and then adds, removes or rebuilds rows
 * as change messages arrive. A click travels from the button through its row to the character
 * client and alters nothing on screen by itself. The row reads the character's state again when a
 * points or entry message names its agent. What the buttons show is worked out from the entry, the
 * available points and the map state, apart from any frame.
 */
#include "game/ui/game/attributes/attriblist.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/tips/gmtipcharattrib.h"
#include "game/ui/uitip.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/char/charcliattrib.h"
#include "game/char/charcliprof.h"

#include <algorithm>

namespace {

const char16_t* const ATTRIBLIST_FORM = u"Attributes-ListItem";

const uint32_t ATTRIBLIST_VIEW_STYLES =
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT;
const uint32_t ATTRIBLIST_NAME_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER;
const uint32_t ATTRIBLIST_LEVEL_STYLES = ATTRIBLIST_NAME_STYLES | CTLTEXT_STYLE_CENTER;
const uint32_t ATTRIBLIST_TEXT_FONT_FLAGS = GR_FONT_SOFT_SHADOW; // the rank and the name
// The names read as the other windows' labels on their dark panes.
const uint32_t ATTRIBLIST_NAME_MOUSE = FRAME_MOUSE_HOVER;
const float ATTRIBLIST_ROW = 22;
const float ATTRIBLIST_BUTTON = 22;
const float ATTRIBLIST_LEVEL = 30;
const float ATTRIBLIST_GAP = 2;
// Offsets for GmTipCharAttribSet, 33 apart from one control to the next; the name passes 0.
const float ATTRIBLIST_TIP_DEC = -13;
const float ATTRIBLIST_TIP_INC = -46;
const float ATTRIBLIST_TIP_LEVEL = -79;

// A row's create parameter: the agent and the attribute in one word.
uintptr_t AttriblistParam(uint32_t agent, unsigned attrib)
{
    // The attribute takes the low 8 bits and must stay below 256, or it would change the agent;
    // the agent must fit in the bits above. Agent 5 with attribute 17 gives 5 * 256 + 17 = 1297.
    return (uintptr_t(agent) << 8) | attrib;
}

// The create parameter a create message points at (null without one).
void* AttriblistCreateParam(const void* msg)
{
    // For a row the slot holds the packed word itself, so the result is to be unpacked, not
    // followed as an address.
    return msg ? *static_cast<void* const*>(msg) : nullptr;
}

// One attribute's row. It keeps just the agent and attribute numbers and looks the entry up again
// on each update, so it holds no pointer to an entry that could go stale.
class CAttribListItem : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        // Agent and attribute must be unpacked before the children are created, because the tips
        // and the name text are built from them.
        const uintptr_t param = uintptr_t(AttriblistCreateParam(msg));
        m_agent = uint32_t(param >> 8);
        m_attrib = unsigned(param & 0xFF);
        ASSERT_MSG(m_attrib < CHAR_ATTRIBS, "createParam.attrib < CHAR_ATTRIBS");
        CreateButton(ATTRIB_ROW_CHILD_DEC, u"BtnDec", GM_TIP_ATTRIB_LOWER, ATTRIBLIST_TIP_DEC);
        CreateButton(ATTRIB_ROW_CHILD_INC, u"BtnInc", GM_TIP_ATTRIB_RAISE, ATTRIBLIST_TIP_INC);
        const uint32_t level = FrameCreate(m_frameId, ATTRIBLIST_LEVEL_STYLES,
                                           ATTRIB_ROW_CHILD_LEVEL, CtlTextProc, nullptr, u"Level");
        CtlTextSetFlags(level, ATTRIBLIST_TEXT_FONT_FLAGS);
        GmTipCharAttribSet(level, m_agent, m_attrib, GM_TIP_ATTRIB_RANK, ATTRIBLIST_TIP_LEVEL);
        const uint32_t name = FrameCreate(
            m_frameId, ATTRIBLIST_NAME_STYLES, ATTRIB_ROW_CHILD_NAME, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(ConstAttribGetNameText(m_attrib))), u"Name");
        CtlTextSetFlags(name, ATTRIBLIST_TEXT_FONT_FLAGS);
        CtlTextSetColor(name, UI_COLOR_LABEL);
        FrameSetMouseFlags(name, ATTRIBLIST_NAME_MOUSE, 0);
        GmTipCharAttribSet(name, m_agent, m_attrib, GM_TIP_ATTRIB_ABOUT, 0);
        // The realm's form places the children by name; without it the row
        // lays them out itself.
        m_form = FrameSetForm(m_frameId, ATTRIBLIST_FORM) != nullptr;
        // Runs after all the children exist, since it finds them by their codes, and gives the row
        // its first values without waiting for a message.
        Update();
        // Both messages matter to the buttons: the points decide whether a raise can be paid for,
        // the entry carries the rank, cost and refund.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_POINTS);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_ENTRY);
    }

    void OnDestroy() override { KeepFromBase(); }

    // Without the realm's form the row places its children itself.
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        if (!m_form)
            Layout(size.x, size.y);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        FrameAnswerMeasureRow(msg, ATTRIBLIST_ROW);
    }

    // A button's click lowers or raises the rank; the base never sees it.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Other notifications leave before KeepFromBase, so they still reach the base.
        if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        KeepFromBase();
        OnClick(rec->childCode);
    }

    void CreateButton(uint32_t code, const char16_t* name, uint32_t section, float offset)
    {
        const uint32_t button = FrameCreate(m_frameId, 0, code, UiCtlBtnProc, nullptr, name);
        GmTipCharAttribSet(button, m_agent, m_attrib, section, offset);
    }

    // Brings buttons and rank in line with the current state. Without an entry both buttons are
    // hidden and the rank reads 0 in the plain text color.
    void Update()
    {
        const CharCliAttrib* entry = CharCliAttribGet(m_agent, m_attrib);
        const uint32_t points = CharCliAttribGetPointsAvail(m_agent);
        const AttribButtonMap map = AttribButtonCurrentMap();
        for (unsigned direction : {ATTRIB_BUTTON_DECREASE, ATTRIB_BUTTON_INCREASE}) {
            // The direction doubles as the child code, so the ATTRIB_BUTTON values must equal the
            // codes the two buttons were created with.
            const uint32_t button = FrameGetChild(m_frameId, direction);
            const AttribButtonView view = AttribButtonEvaluate(direction, entry, points, map);
            FrameShow(button, view.shown ? 1 : 0);
            FrameEnable(button, view.enabled ? 1 : 0);
            CtlBtnSetCoded(button, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, view.caption,
                                              TEXT_PARAM_END));
        }
        const uint32_t level = FrameGetChild(m_frameId, ATTRIB_ROW_CHILD_LEVEL);
        const uint32_t rank = entry ? entry->level : 0;
        CtlTextSetCoded(level,
                        TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, rank, TEXT_PARAM_END));
        CtlTextSetColor(level, entry ? AttribRankColor(*entry) : UI_COLOR_TEXT);
    }

    // Places the children from the right edge inward and leaves the rest to the name. At width 200
    // the raise button starts at 178, the lower button at 154, the rank at 122, and the name gets
    // 120. At width 80 or less the name's width is held at 0.
    void Layout(float width, float height)
    {
        float right = width;
        const uint32_t order[] = {ATTRIB_ROW_CHILD_INC, ATTRIB_ROW_CHILD_DEC};
        for (uint32_t code : order) {
            right -= ATTRIBLIST_BUTTON;
            FrameSetRect(FrameGetChild(m_frameId, code), FramePoint{right, 0},
                         FramePoint{ATTRIBLIST_BUTTON, height});
            right -= ATTRIBLIST_GAP;
        }
        right -= ATTRIBLIST_LEVEL;
        // Starts 1 down and is 1 shorter, so the rank still ends level with the row.
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_ROW_CHILD_LEVEL), FramePoint{right, 1},
                     FramePoint{ATTRIBLIST_LEVEL, std::max(height - 1, 0.0f)});
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_ROW_CHILD_NAME), FramePoint{0, 0},
                     FramePoint{std::max(right - ATTRIBLIST_GAP, 0.0f), height});
    }

    // Asks the character client for the change and leaves the display alone; the new rank appears
    // when a registered message leads to Update.
    void OnClick(uint32_t code)
    {
        if (code == ATTRIB_ROW_CHILD_DEC)
            CharCliAttribDecrease(m_agent, m_attrib);
        else if (code == ATTRIB_ROW_CHILD_INC)
            CharCliAttribIncrease(m_agent, m_attrib);
    }

    // Fixed for the row's life: another agent gets new rows through the list's Rebuild.
    uint32_t m_agent = 0;
    unsigned m_attrib = 0;
    bool m_form = false;
};

int32_t AttribListItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_ATTRIB_POINTS:
        case CHAR_UI_MSG_ATTRIB_ENTRY: {
            // Both records begin with the agent.
            CAttribListItem* row = UiCtlInstanceOf<CAttribListItem>(hdr);
            // The attribute is not compared, so an entry message for one attribute refreshes all
            // rows of that agent.
            if (msg && *static_cast<const uint32_t*>(msg) == row->m_agent) {
                row->Update();
                FrameInvalidate(hdr->frameId);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CAttribListItem>(hdr, msg, out);
    }
}

// Holds the scrolling view and decides which attributes have a row. The attribute number is the
// item's code in the view, which is how rows are found, added and removed.
class CAttribList : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        UiCtlFrameListViewCreate(m_frameId, ATTRIBLIST_VIEW_STYLES, ATTRIB_LIST_CHILD_VIEW,
                                 u"Rows");
        m_tips = !FrameTestStyles(m_frameId, ATTRIB_LIST_STYLE_NO_TIPS);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_HIDDEN);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_ENTRY);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_PROF_CHANGED);
    }

    void OnDestroy() override { KeepFromBase(); }

    // The scrolling view fills the list.
    void OnSize(void* msg) override
    {
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW), FramePoint{0, 0},
                     FrameRectChangedSize(msg));
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        // The list has no size of its own: it passes the limits on to the view and answers with
        // the view's result.
        FrameAnswerMeasure(msg, FrameMeasure(FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW),
                                             FramePoint{rec->maxWidth, rec->maxHeight}));
    }

    uint32_t Rows() const { return AttribListGetRows(m_frameId); }

    void AddRow(unsigned attrib)
    {
        const uint32_t rows = Rows();
        // An attribute that already has a row is left alone, so repeated entry messages add no
        // duplicates.
        if (rows && !CtlFrameListGetItemFrameId(rows, attrib))
            CtlFrameListAddItem(rows, 0, attrib, AttribListItemProc,
                                reinterpret_cast<void*>(AttriblistParam(m_agent, attrib)));
    }

    void Rebuild()
    {
        const uint32_t rows = Rows();
        if (!rows)
            return;
        // Clearing comes before the agent test, so that setting agent 0 empties the list. Old rows
        // cannot be reused for a new agent, as they carry theirs from creation.
        CtlFrameListClear(rows);
        if (!m_agent)
            return;
        // The cursor carries the position between calls, so it starts at 0 and lives outside the
        // loop; a null entry ends the walk.
        unsigned cursor = 0;
        while (const CharCliAttrib* entry = CharCliAttribEnumShown(m_agent, &cursor))
            AddRow(entry->attrib);
    }

    uint32_t m_agent = 0;
    bool m_tips = true;
};

} // namespace

// Gives 0 while the view does not exist, which callers must check before using the result.
uint32_t AttribListGetRows(uint32_t list)
{
    const uint32_t view = FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

AttribButtonView AttribButtonEvaluate(unsigned direction, const CharCliAttrib* entry,
                                      uint32_t points, const AttribButtonMap& map)
{
    if (direction == ATTRIB_BUTTON_DECREASE) {
        // An attribute with no rank bought has nothing to lower.
        const bool present = entry && entry->baseValue > 0;
        // On an explorable map lowering also needs stateBit0; elsewhere a bought rank is enough.
        // With base value 3 and refund 4, an explorable map without the bit gives a shown but
        // disabled button that still reads 4.
        return {present, present && (!map.explorable || map.stateBit0), entry ? entry->refund : 0};
    }
    // The marker for no further raise is tested before the cast, otherwise it would be taken for a
    // cost.
    const bool raisable = entry && entry->raiseCost != CHAR_ATTRIB_NO_RAISE;
    const uint32_t cost = raisable ? uint32_t(entry->raiseCost) : 0;
    // The exact cost is enough: at cost 5, 5 points enable the button, while 4 leave it shown,
    // disabled and reading 5. The noRaise flag counts only on explorable maps.
    return {raisable, raisable && points >= cost && !(map.explorable && map.noRaise), cost};
}

AttribButtonMap AttribButtonCurrentMap()
{
    return {MissionCliIsExplorable(), MissionCliTestStateBit0(),
            (MissionCliGetMapFlags() & MISSION_FLAG_40000) != 0};
}

// Compares the current rank with the bought one: for a base value of 10, level 12 gets the above
// color, 9 the below color and 10 the plain text color.
uint32_t AttribRankColor(const CharCliAttrib& entry)
{
    if (entry.level < entry.baseValue)
        return ATTRIB_RANK_COLOR_BELOW;
    return entry.level > entry.baseValue ? ATTRIB_RANK_COLOR_ABOVE : UI_COLOR_TEXT;
}

int32_t AttribListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATTRIB_LIST_MSG_SET_AGENT: {
            CAttribList* list = UiCtlInstanceOf<CAttribList>(hdr);
            // The message pointer is the agent number itself, not the address of one.
            const uint32_t agent = uint32_t(uintptr_t(msg));
            // Setting the same agent again keeps the existing rows.
            if (agent != list->m_agent) {
                list->m_agent = agent;
                list->Rebuild();
            }
            return 0;
        }
        case CHAR_UI_MSG_ATTRIB_HIDDEN: {
            CAttribList* list = UiCtlInstanceOf<CAttribList>(hdr);
            const auto* ui = static_cast<const CharCliAttribUiValue*>(msg);
            // The attribute may have no row, so the item is looked up before it is removed.
            if (ui && ui->agent == list->m_agent && list->Rows() &&
                CtlFrameListGetItemFrameId(list->Rows(), ui->value))
                CtlFrameListRemoveItem(list->Rows(), ui->value);
            return 0;
        }
        case CHAR_UI_MSG_ATTRIB_ENTRY: {
            CAttribList* list = UiCtlInstanceOf<CAttribList>(hdr);
            const auto* ui = static_cast<const CharCliAttribUiEntry*>(msg);
            // The range is checked here because a row asserts it on creation. An existing row
            // refreshes itself from the same message.
            if (ui && ui->entry && ui->agent == list->m_agent && ui->entry->attrib < CHAR_ATTRIBS)
                list->AddRow(ui->entry->attrib);
            return 0;
        }
        case CHAR_UI_MSG_PROF_CHANGED: {
            CAttribList* list = UiCtlInstanceOf<CAttribList>(hdr);
            // The shown attributes are enumerated anew, since the set may differ after the change.
            if (msg && *static_cast<const uint32_t*>(msg) == list->m_agent)
                list->Rebuild();
            return 0;
        }
        default:
            return UiCtlBoundProc<CAttribList>(hdr, msg, out);
    }
}
