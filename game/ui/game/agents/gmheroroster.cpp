// The hero roster.
#include "game/ui/game/agents/gmheroroster.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/uiart.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// An empty place shows the background only; an agent's doll is scaled to it.
const uint32_t POSSE_EMPTY_STYLES = DOLL_STYLE_COMPOSITE | DOLL_STYLE_BACKGROUND |
                                    FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t POSSE_DOLL_STYLES = POSSE_EMPTY_STYLES | DOLL_STYLE_SCALED;
const float POSSE_DOLL_MAX = 45;
const float POSSE_DOLL_ASPECT = 1.5f;

//============================================================================
// Roster

class CPosseRoster : public UiCtlInstance
{
  public:
    // Shared by the rosters alive at the same time: the first one created picks the player's own
    // agent as the selection, later ones adopt the current choice, and the destructor of the last
    // one clears it.
    static inline unsigned sm_instanceCount = 0;
    static inline uint32_t sm_staticSelectedAgentId = 0;

    void OnCreate(void*) override
    {
        if (!sm_instanceCount++) {
            sm_staticSelectedAgentId = CharCliPlayerGetAgent(MissionCliGetPlayerId());
            ASSERT_MSG(sm_staticSelectedAgentId, "sm_staticSelectedAgentId");
        }
        // Set before Rebuild, because AddDoll compares each agent with it to paint the selected
        // one.
        m_selected = sm_staticSelectedAgentId;
        Rebuild();
        for (uint32_t id : {PARTY_UI_MSG_OWN_PARTY, PARTY_UI_MSG_HERO_ADD, PARTY_UI_MSG_HERO_REMOVE,
                            POSSE_UI_MSG_SELECTION})
            FrameRegisterMessage(m_frameId, id);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    // A left click on an agent's doll selects it; the pointer over one
    // marks its border.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Codes below the first agent code belong to empty places, which can be neither selected
        // nor marked.
        if (rec->childCode < CHILD_DOLL_AGENT_FIRST)
            return;
        const auto* mouse = reinterpret_cast<const FrameMouseRec*>(rec->param);
        // The child code minus the base is the agent id. A click without a mouse record counts as
        // a left click. For the hover notification param is a flag, so the pointer made from it
        // must not be read there.
        if (rec->notifyId == AGENT_DOLL_NOTIFY_CLICKED && (!mouse || mouse->button == 0))
            Select(rec->childCode - CHILD_DOLL_AGENT_FIRST);
        else if (rec->notifyId == AGENT_DOLL_NOTIFY_HOVER) {
            FrameSendMessage(rec->childId, AGENT_DOLL_MSG_SELECT_BORDER,
                             reinterpret_cast<void*>(uintptr_t(rec->param != 0)), nullptr);
        }
    }

    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        const PosseRosterSize size = PosseRosterMeasure(rec ? rec->maxWidth : 0, Entries());
        if (rec)
            FrameAnswerMeasure(msg, FramePoint{size.width, size.doll * POSSE_DOLL_ASPECT});
        KeepFromBase();
    }

    // The dolls and the empty places.
    unsigned Entries() const
    {
        unsigned entries = 0;
        for (uint32_t c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c))
            ++entries;
        return entries;
    }

    ~CPosseRoster() override
    {
        ASSERT_MSG(sm_instanceCount, "sm_instanceCount");
        if (!--sm_instanceCount)
            sm_staticSelectedAgentId = 0;
    }

    // Returns 0 for agent 0 and for ids whose code would reach CHILD_DOLL_AGENT_TERM, so callers
    // can pass an unchecked id.
    uint32_t Doll(uint32_t agent) const
    {
        return agent && agent < CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST
                   ? FrameGetChild(m_frameId, CHILD_DOLL_AGENT_FIRST + agent)
                   : 0;
    }

    static void Paint(uint32_t doll, uint32_t color, uint32_t flag)
    {
        (void)flag; // the renderer takes every colour at once
        // Splits the packed colour into bytes, the top one last: 0x80FF4020 becomes 0xFF, 0x40,
        // 0x20, 0x80.
        GmDollColor background{uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color),
                               uint8_t(color >> 24)};
        FrameSendMessage(doll, AGENT_DOLL_MSG_SET_BACKGROUND, &background, nullptr);
    }
    static void Border(uint32_t doll, uint32_t on)
    {
        FrameSendMessage(doll, AGENT_DOLL_MSG_HIGHLIGHT_BORDER,
                         reinterpret_cast<void*>(uintptr_t(on)), nullptr);
    }

    static void Setup(uint32_t doll)
    {
        GmDollRotate rotate{0, 0, 14};
        FrameSendMessage(doll, AGENT_DOLL_MSG_ROTATE, &rotate, nullptr);
    }

    // The agent id is encoded in the child code, so each agent can have one doll and its id must
    // stay in range. Callers check both first; the asserts hold them to it.
    void AddDoll(uint32_t agent)
    {
        ASSERT_MSG(agent, "agentId");
        ASSERT_MSG(agent < (CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST),
                   "agentId < (CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST)");
        const uint32_t code = CHILD_DOLL_AGENT_FIRST + agent;
        ASSERT_MSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(m_frameId, dollChildCode)");
        const uint32_t doll =
            FrameCreate(m_frameId, POSSE_DOLL_STYLES, code, AgentDollProc, nullptr, nullptr);
        AgentDollSetAgent(doll, agent);
        Setup(doll);
        AgentDollView view{3, 1};
        FrameSendMessage(doll, AGENT_DOLL_MSG_VIEW, &view, nullptr);
        Paint(doll, POSSE_COLOR_AGENT, 1);
        if (agent == m_selected) {
            Paint(doll, POSSE_COLOR_SELECTED, 0);
            Border(doll, 1);
        }
    }

    // Tells dolls from empty places by code alone, so the place codes must stay below
    // CHILD_DOLL_AGENT_FIRST.
    unsigned AgentDolls() const
    {
        unsigned count = 0;
        for (uint32_t c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c))
            count += FrameGetCode(c) >= CHILD_DOLL_AGENT_FIRST;
        return count;
    }

    void FillPlaceholders()
    {
        const unsigned dolls = AgentDolls();
        // Places and dolls together make up POSSE_ROSTER_ENTRIES. With two dolls the last two
        // place codes are destroyed and the others kept or created; with as many dolls as entries
        // or more no place remains.
        const unsigned n = dolls >= POSSE_ROSTER_ENTRIES ? 0 : POSSE_ROSTER_ENTRIES - dolls;
        for (uint32_t code = 0; code < POSSE_ROSTER_ENTRIES; ++code) {
            uint32_t place = FrameGetChild(m_frameId, code);
            if (code >= n) {
                if (place)
                    FrameDestroy(place);
                continue;
            }
            if (!place) {
                place = FrameCreate(m_frameId, POSSE_EMPTY_STYLES, code, AgentDollProc, nullptr,
                                    nullptr);
                Setup(place);
                Paint(place, POSSE_COLOR_EMPTY, 1);
            }
            // Layout follows sibling order, and a doll added later would otherwise stand after the
            // older places. Moving each place to the end keeps the dolls on the left.
            FrameSetSiblingOrder(place, 1, 0); // to the end
        }
        FrameUpdateRect(m_frameId);
    }

    void Rebuild()
    {
        for (uint32_t c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;) {
            // The next sibling is fetched first, because c may be destroyed in this pass.
            const uint32_t next = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c);
            if (FrameGetCode(c) >= CHILD_DOLL_AGENT_FIRST)
                FrameDestroy(c);
            c = next;
        }
        const uint32_t player = MissionCliGetPlayerId();
        const uint32_t own = CharCliPlayerGetAgent(player);
        // The player's own doll is created first and so stands before the heroes.
        if (own)
            AddDoll(own);
        const uint32_t party = PartyCliGetPlayerPartyId();
        const unsigned heroes = party ? PartyCliGetHeroCount(party) : 0;
        for (unsigned i = 0; i < heroes; ++i) {
            const PartyCliHero* hero = PartyCliGetHero(party, i);
            ASSERT_MSG(hero, "partyHero");
            // Other players' heroes are skipped, and so is an agent that already has a doll, since
            // AddDoll asserts against a second one.
            if (hero->ownerPlayerId == player && !Doll(hero->agentId))
                AddDoll(hero->agentId);
        }
        // A selected agent that left the party has no doll any more, so the choice falls back to
        // the player's own agent. This comes after the dolls are made, so that Select finds the
        // one to mark.
        if (!Doll(m_selected))
            Select(own);
        FillPlaceholders();
    }

    // Moves the selection in this roster and passes it on to the parent and to the other rosters.
    // Clicks, messages and fallbacks all come through here.
    void Select(uint32_t agent)
    {
        if (agent == m_selected)
            return;
        const uint32_t old = m_selected;
        // Stored before anyone is told: the broadcast below also reaches this roster, and the
        // equality test at the top then ends the second call.
        m_selected = agent;
        // The parent is notified only when a selection is replaced, not when the first one is
        // made.
        if (old) {
            FrameNotifyParent(m_frameId, POSSE_ROSTER_NOTIFY_SELECTED, agent, 0);
            if (const uint32_t doll = Doll(old)) {
                Paint(doll, POSSE_COLOR_AGENT, 0);
                Border(doll, 0);
            }
        }
        if (const uint32_t doll = Doll(agent)) {
            Paint(doll, POSSE_COLOR_SELECTED, 0);
            Border(doll, 1);
        }
        // The shared value is written before the broadcast, because receivers read it from there
        // and not from the message. A roster that is merely following finds it equal already and
        // sends nothing, which stops the echo.
        if (agent != sm_staticSelectedAgentId) {
            sm_staticSelectedAgentId = agent;
            FrameBroadcastMessage(POSSE_UI_MSG_SELECTION, &agent, nullptr);
        }
    }

    void OnHeroAdded(const PartyCliEntryRec* rec)
    {
        const auto* hero = rec ? static_cast<const PartyCliHero*>(rec->entry) : nullptr;
        if (!hero || hero->ownerPlayerId != MissionCliGetPlayerId())
            return;
        // The message comes from outside, so an unusable id or a second doll is logged and dropped
        // here instead of running into AddDoll's asserts.
        if (!hero->agentId || hero->agentId >= CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST ||
            Doll(hero->agentId)) {
            LOG_AT(2, "Hero roster: hero agent %u cannot be added; dropped", hero->agentId);
            return;
        }
        AddDoll(hero->agentId);
        FillPlaceholders();
    }

    void OnHeroRemoved(const PartyCliHeroRemoveRec* rec)
    {
        if (!rec || rec->value != MissionCliGetPlayerId())
            return;
        const uint32_t doll = Doll(rec->heroAgentId);
        if (!doll) {
            LOG_AT(2, "Hero roster: hero agent %u has no doll; dropped", rec->heroAgentId);
            return;
        }
        // The selection moves away while the old doll still exists, so Select can unmark it before
        // it is destroyed.
        if (rec->heroAgentId == m_selected)
            Select(CharCliPlayerGetAgent(MissionCliGetPlayerId()));
        FrameDestroy(doll);
        FillPlaceholders();
    }

    // Uses the same measure as OnMeasure. Three entries in a width of 120 get 40 each, stand at x
    // = 0, 40 and 80, and are 60 high.
    void Layout(float width) const
    {
        const PosseRosterSize size = PosseRosterMeasure(width, Entries());
        float x = 0;
        for (uint32_t c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c)) {
            FrameSetRect(c, FramePoint{x, 0}, FramePoint{size.doll, size.doll * POSSE_DOLL_ASPECT});
            x += size.doll;
        }
    }

    uint32_t m_selected = 0;
};

} // namespace

// Shares the width equally among the entries, up to POSSE_DOLL_MAX each. Eight entries in 200 get
// 25 each and fill it; in 600 they stop at 45 and the roster is 360 wide. A negative width counts
// as 0, and no entries give a zero size without dividing.
PosseRosterSize PosseRosterMeasure(float width, unsigned entries)
{
    if (!entries)
        return {0, 0};
    const float doll = std::min(POSSE_DOLL_MAX, std::max(0.0f, width) / float(entries));
    ASSERT_MSG(doll >= 0, "dollSize");
    const float rosterWidth = float(entries) * doll;
    ASSERT_MSG(rosterWidth >= 0, "rosterWidth");
    return {doll, rosterWidth};
}

int32_t PosseRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* roster = static_cast<CPosseRoster*>(UiCtlBoundOrNull(hdr));
    if (!roster)
        return UiCtlBoundProc<CPosseRoster>(hdr, msg, out);
    switch (hdr->msgId) {
        case POSSE_ROSTER_MSG_GET_SELECTED:
            ASSERT_MSG(roster->m_selected, "selectedAgentId");
            FrameAnswerValue<uint32_t>(out, roster->m_selected);
            return 0;
        case POSSE_ROSTER_MSG_SELECT:
            // The message points to the agent id; without it the selection stays.
            if (msg)
                roster->Select(*static_cast<const uint32_t*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // The dolls follow the base's placing.
            const int32_t result = UiCtlBoundProc<CPosseRoster>(hdr, msg, out);
            roster->Layout(FrameRectChangedSize(msg).x);
            return result;
        }
        case PARTY_UI_MSG_OWN_PARTY:
            roster->Rebuild();
            return 0;
        case PARTY_UI_MSG_HERO_ADD:
            roster->OnHeroAdded(static_cast<const PartyCliEntryRec*>(msg));
            return 0;
        case PARTY_UI_MSG_HERO_REMOVE:
            roster->OnHeroRemoved(static_cast<const PartyCliHeroRemoveRec*>(msg));
            return 0;
        case POSSE_UI_MSG_SELECTION:
            roster->Select(CPosseRoster::sm_staticSelectedAgentId);
            return 0;
        default:
            return UiCtlBoundProc<CPosseRoster>(hdr, msg, out);
    }
}

//============================================================================
// Character action menu

namespace {

// Indexed by action, so the order matters: action 0 shows text 443 and action 5 shows 445. The
// same number is the action's bit in the mask and its item code in the menu.
const uint32_t CHARACTION_TEXT_ACTIONS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
const uint32_t CHARACTION_BUTTON_FLAGS = 0x38000;
const uint32_t CHARACTION_MENU_STYLES =
    CTLFRAMELIST_STYLE_FIT_WIDTH | FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_POPUP;
const uint32_t CHARACTION_TEXT_STYLES =
    CTLTEXT_STYLE_VCENTER | FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE;
// One past the last action, so it can never be mistaken for an entry.
const uint32_t CHARACTION_NONE = CHAR_ACTIONS;
// A squared distance, compared without a root: moves of 4 units or more from the press count as a
// drag.
const float CHARACTION_DRAG_SQUARED = 16;
const uint32_t CHARACTION_ENTRY_MSG_HIGHLIGHT = 70;
const uint32_t CHARACTION_ENTRY_NOTIFY_CHOSEN = 6;

// Handed to an entry while it is created. The entry copies the action and encodes the name into
// its text at once, keeping no pointer to the record.
struct CharActionEntryCreate
{
    uint32_t action;
    const char16_t* name;
};

// The point of a mouse record (the origin without one).
FramePoint CharActionPoint(const void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    return mouse ? FramePoint{mouse->x, mouse->y} : FramePoint{0, 0};
}

// A button that opens a menu of actions on a named character. An entry can be chosen in two ways,
// by dragging from the button and releasing over it, or by a separate click on it; both end in
// Choose, which closes the menu and notifies the parent.
class CCharAction : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        if (const auto* rec = FrameCreateParam<CharActionCreate>(msg)) {
            // Drops bits at or past CHAR_ACTIONS, so a mask with no usable action becomes 0 and
            // Press opens no menu.
            m_actionMask = rec->actionMask & ((1u << CHAR_ACTIONS) - 1);
            // Stops at the terminator or after CHAR_ACTION_NAME_CHARS characters. The member has
            // one more, zeroed at the start, so a name cut short is still terminated.
            for (unsigned i = 0; i < CHAR_ACTION_NAME_CHARS && rec->name[i]; ++i)
                m_name[i] = rec->name[i];
        }
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    // The press opens (or closes) the menu; a drag over it highlights an
    // entry and the release there chooses it. The base button hears all.
    void OnMouseDown(void* msg) override { Press(CharActionPoint(msg)); }
    void OnMouseMove(void* msg) override
    {
        if (msg)
            Move(CharActionPoint(msg));
    }
    void OnMouseUp(void* msg) override { Release(CharActionPoint(msg)); }

    // The list hands on its entries' notifications as records.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode != CHAR_ACTION_CHILD_MENU)
            return;
        // The list wraps what its items send. The entry's own notification is taken out of the
        // wrapper, and its param is the action.
        const FrameNotifyRec* item = CtlFrameListItemNotify(*rec);
        if (item && item->notifyId == CHARACTION_ENTRY_NOTIFY_CHOSEN) {
            // Called before Choose, because the parent may destroy this object while it answers.
            KeepFromBase();
            Choose(uint32_t(item->param));
        }
    }

    uint32_t Menu() const { return FrameGetChild(m_frameId, CHAR_ACTION_CHILD_MENU); }

    // Acts as a toggle: with a menu open the press only closes it, and as the drag flag is
    // cleared, the release that follows chooses nothing.
    void Press(FramePoint point)
    {
        m_press = point;
        m_dragged = false;
        if (const uint32_t menu = Menu()) {
            FrameDestroy(menu);
            return;
        }
        if (!m_actionMask)
            return;
        const uint32_t menu = FrameCreate(m_frameId, CHARACTION_MENU_STYLES, CHAR_ACTION_CHILD_MENU,
                                          CtlFrameListProc, nullptr, nullptr);
        // The menu wears the game's tip frame.
        FrameSubclass(menu, UiCtlTipProc, 0);
        for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
            if (!(m_actionMask & (1u << action)))
                continue;
            CharActionEntryCreate entry{action, m_name};
            CtlFrameListAddItem(menu, 0, action, CharActionEntryProc, &entry);
        }
        // The old value named an entry of an earlier menu. Left in place, it would make Highlight
        // skip that action or switch off an entry that was never lit.
        m_highlighted = CHARACTION_NONE;
        // The menu gets its place in CharActionProc when the button's rectangle is handled, so a
        // layout is requested once the entries are in it.
        FrameUpdateRect(m_frameId);
        FrameInvalidate(m_frameId);
    }

    // The entry under a point of the button, CHARACTION_NONE when none.
    uint32_t HitTest(FramePoint point) const
    {
        const uint32_t menu = Menu();
        if (!menu)
            return CHARACTION_NONE;
        // The mouse record is in the button's coordinates and the item rectangles are in the
        // menu's.
        const FramePoint p = FrameConvertPoint(m_frameId, point, menu);
        for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
            // Actions outside the mask have no item, so their rectangles must not be asked for.
            if (!CtlFrameListGetItemFrameId(menu, action))
                continue;
            const FrameRect r = CtlFrameListGetItemRect(menu, action);
            // Left and bottom belong to the entry, right and top do not, so a point on a shared
            // edge hits one entry.
            if (p.x >= r.left && p.x < r.right && p.y >= r.bottom && p.y < r.top)
                return action;
        }
        return CHARACTION_NONE;
    }

    // Remembers the lit entry and sends messages only when it changes, so moving within one entry
    // costs nothing. CHARACTION_NONE switches the old entry off and lights none.
    void Highlight(uint32_t action)
    {
        if (action == m_highlighted)
            return;
        const uint32_t menu = Menu();
        uint32_t on = 1, off = 0;
        if (m_highlighted != CHARACTION_NONE)
            FrameSendMessage(CtlFrameListGetItemFrameId(menu, m_highlighted),
                             CHARACTION_ENTRY_MSG_HIGHLIGHT, &off, nullptr);
        m_highlighted = action;
        if (action != CHARACTION_NONE)
            FrameSendMessage(CtlFrameListGetItemFrameId(menu, action),
                             CHARACTION_ENTRY_MSG_HIGHLIGHT, &on, nullptr);
    }

    void Move(FramePoint point)
    {
        if (!Menu())
            return;
        const float dx = point.x - m_press.x, dy = point.y - m_press.y;
        // A move of 3 by 2 gives 13 and is still a click; 4 by 0 gives 16 and starts the drag.
        // Once started it stays a drag, even when the pointer comes back to where it was pressed.
        if (!m_dragged && dx * dx + dy * dy < CHARACTION_DRAG_SQUARED)
            return;
        m_dragged = true;
        Highlight(HitTest(point));
    }

    void Choose(uint32_t action)
    {
        ASSERT_MSG(action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
        // The menu closes before the parent hears of the choice: the parent
        // may destroy this button in its answer, and nothing here is read
        // after it.
        if (const uint32_t menu = Menu())
            FrameDestroy(menu);
        FrameNotifyParent(m_frameId, CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }

    void Release(FramePoint point)
    {
        // After a plain click the menu stays open, and its entries take the next click themselves.
        if (!m_dragged)
            return;
        // Cleared before Choose, after which the object may be gone. A release outside the entries
        // leaves the menu open.
        m_dragged = false;
        const uint32_t action = HitTest(point);
        if (action != CHARACTION_NONE)
            Choose(action);
    }

    uint32_t m_actionMask = 0;
    char16_t m_name[CHAR_ACTION_NAME_CHARS + 1] = {};
    uint32_t m_highlighted = CHARACTION_NONE;
    FramePoint m_press{0, 0};
    bool m_dragged = false;
};

// One line of the menu, holding a text child with code 0. It does not act on a choice itself but
// sends its action up through the list to the button.
class CCharActionEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnGetBorder(void* out) override;
    void OnMouseHover(void* msg) override
    {
        // A null record means that the pointer has left.
        Highlight(msg != nullptr);
        KeepFromBase();
    }
    void OnMeasure(void* msg) override;
    // A choice may close the menu: nothing touches the entry afterwards.
    void OnMouseUp(void*) override
    {
        KeepFromBase();
        Choose();
    }

    void Choose() const { FrameNotifyParent(m_frameId, CHARACTION_ENTRY_NOTIFY_CHOSEN, action, 0); }

    void Highlight(bool on)
    {
        highlighted = on;
        CtlTextSetColor(FrameGetChild(m_frameId, 0), highlighted ? UI_COLOR_LABEL : UI_COLOR_TEXT);
        // The mask 32 is bit 5, the layer on which CharActionEntryProc draws the highlight, so the
        // other layers are not redrawn.
        FrameInvalidateLayers(m_frameId, 32);
    }

    uint32_t action = 0;
    bool highlighted = false;
};

void CCharActionEntry::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<CharActionEntryCreate>(msg);
    // The action indexes the text table below, so a missing record or an action out of range is
    // stopped here.
    ASSERT_MSG(rec && rec->action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
    action = rec->action;
    const uint32_t text =
        FrameCreate(m_frameId, CHARACTION_TEXT_STYLES, 0, CtlTextProc, nullptr, nullptr);
    ASSERT_MSG(text, "actionDesc");
    CtlTextSetCoded(text, TextEncode(CHARACTION_TEXT_ACTIONS[rec->action], TEXT_PARAM_LITERAL_1,
                                     rec->name, TEXT_PARAM_END));
    CtlTextSetColor(text, UI_COLOR_TEXT);
    KeepFromBase();
}

void CCharActionEntry::OnGetBorder(void* out)
{
    if (out)
        UiCtlSetBorder(out, 1, 0, 1, 2);
    KeepFromBase();
}

void CCharActionEntry::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const uint32_t text = FrameGetChild(m_frameId, 0);
    ASSERT_MSG(text, "descText");
    // The entry is as large as its text wants to be within the limits given.
    if (rec && rec->size)
        FrameAnswerMeasure(msg, FrameMeasure(text, FramePoint{rec->maxWidth, rec->maxHeight}));
    KeepFromBase();
}

} // namespace

int32_t CharActionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The window is built on the game's button procedure, and the extra flags are added to
            // those already there instead of replacing them.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlBtnProc;
            if (rec->baseFlags)
                *rec->baseFlags |= CHARACTION_BUTTON_FLAGS;
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The menu stands over the button once the base has placed it.
            const int32_t result = UiCtlBoundProc<CCharAction>(hdr, msg, out);
            if (const auto* button = static_cast<CCharAction*>(UiCtlBoundOrNull(hdr)))
                if (const uint32_t menu = button->Menu()) {
                    // Measured without limits, so the menu may be larger than the button it
                    // belongs to.
                    const FramePoint size = FrameMeasureUnbounded(menu);
                    FrameSetRect(menu, FramePoint{0, -size.y}, size);
                }
            return result;
        }
        default:
            return UiCtlBoundProc<CCharAction>(hdr, msg, out);
    }
}

int32_t CharActionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* entry = static_cast<CCharActionEntry*>(UiCtlBoundOrNull(hdr));
    if (!entry)
        return UiCtlBoundProc<CCharActionEntry>(hdr, msg, out);
    // Besides the entry's own messages, two go to the base first.
    switch (hdr->msgId) {
        case CHARACTION_ENTRY_MSG_HIGHLIGHT:
            // The flag is read through the pointer, and a null message switches the highlight off.
            entry->Highlight(msg && *static_cast<const uint32_t*>(msg) != 0);
            return 0;
        case CHAR_ACTION_ENTRY_MSG_CHOOSE:
            // Nothing of the entry is read after this call, since the button may destroy the menu
            // in response.
            entry->Choose();
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = UiCtlBoundProc<CCharActionEntry>(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Drawn after the base has built its content, and only when layer 5 itself is due.
            // Highlight has already stored the state used here.
            if (built->invalidLayers & 32)
                UiArtDrawHighlight(hdr->frameId, built->clientRect, 5, false, entry->highlighted,
                                   nullptr);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The base handles the new rectangle first; then the text child is fitted to it.
            const int32_t result = UiCtlBoundProc<CCharActionEntry>(hdr, msg, out);
            UiCtlFitChild(hdr->frameId, 0, msg);
            return result;
        }
        default:
            return UiCtlBoundProc<CCharActionEntry>(hdr, msg, out);
    }
}
