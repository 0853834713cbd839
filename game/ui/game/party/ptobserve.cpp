// What an observer sees of the teams: the observed-parties HUD with the
// rosters of the teams nearest to what the camera follows, side by side,
// kept still while the mouse rests on them; and the observer's party window
// panel, an observe switch over the roster of the party it picked.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlview.h"
#include "game/char/charcliobserver.h"
#include "game/mission/missionmatch.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const uint32_t PTOBSERVED_LIST_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTOBSERVED_ROSTER_STYLES =
    PT_ROSTER_STYLE_PARTY_TEXT | PT_ROSTER_STYLE_TEXT_FADED | PT_ROSTER_STYLE_TEAM_BARS |
    PT_ROSTER_STYLE_DISPLAYED_ONLY | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTOBSERVED_HIDDEN = 0x1; // a roster's user value: to be hidden
// Divides the list's width to find how many columns it offers. The quotient is rounded up, so real
// columns can be narrower than this.
const float PTOBSERVED_COLUMN = 220;
// Width asked for per team when measuring. It is larger than PTOBSERVED_COLUMN, so a list given
// all it asks for has a column for each team.
const float PTOBSERVED_MEASURE_COLUMN = 280;
const float PTOBSERVED_GAP = 4;
const uint32_t PTOBSERVE_PANEL_SWITCH_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTOBSERVE_PANEL_VIEW_STYLES =
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTOBSERVE_PANEL_PAGE_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float PTOBSERVE_PANEL_GAP = 8;

class CPtObservedHud : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;

    // Which half of the parent the HUD's centre lies in, on each axis. OnMove writes both and
    // OnSize picks the list's corner from them.
    bool m_lower = false;
    bool m_left = false;
};

class CPtTeamList : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Tokens in display order, written by PtobservedUpdate. Column i belongs to m_tokens[i], and
    // there may be more tokens than columns.
    std::vector<uint32_t> m_tokens;
    // True while the mouse is over the list or one of its descendants. Updates arriving in that
    // time are dropped.
    bool m_frozen = false;
};

// Maps a list's frame id to its instance, so that PtTeamListGetTokens can answer from an id alone.
// The pointers are not owned: OnCreate enters them and OnDestroy must take them out.
std::unordered_map<uint32_t, CPtTeamList*>& PtobservedLists()
{
    static std::unordered_map<uint32_t, CPtTeamList*> s_lists;
    return s_lists;
}

// A roster's child code is its team's token plus a fixed offset, so a team that comes back finds
// the roster made for it earlier. Returns 0 when there is none yet.
uint32_t PtobservedRoster(const CPtTeamList* list, uint32_t token)
{
    return FrameGetChild(list->m_frameId, token + PT_TEAM_LIST_ROSTER_CODE);
}

void PtobservedUpdate(CPtTeamList* list, const PtObservedTeamsRec* rec)
{
    // The update is discarded and not stored. After the mouse leaves, the list keeps its old teams
    // until the next message arrives.
    if (list->m_frozen)
        return;
    // A count of zero with no token array is valid and empties the list. A missing array is
    // refused only when the count promises entries.
    if (!rec || (rec->count && !rec->tokens)) {
        LOG_AT(2, "Observed teams without their tokens; dropped");
        return;
    }
    // Tokens without a game agent are left out, as PtobservedLayout needs the agent as the party
    // id of a new roster.
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < rec->count; ++i)
        if (MissionCliGetGameAgent(rec->tokens[i], 0))
            kept.push_back(rec->tokens[i]);
    // Visibility is set before the comparison below, so it is brought up to date even when the
    // tokens have not changed.
    FrameShow(list->m_frameId, kept.empty() ? 0 : 1);
    // The comparison includes the order: the same teams in another order count as a change, since
    // the order decides the columns.
    if (kept == list->m_tokens)
        return;
    list->m_tokens = std::move(kept);
    FrameInvalidate(list->m_frameId);
    FrameUpdateRect(list->m_frameId);
    // The list's size depends on its number of teams, and the HUD is what measures and places it,
    // so the HUD has to lay out again too.
    if (const uint32_t hud = FrameGetParent(list->m_frameId))
        FrameUpdateRect(hud);
}

// Works in three passes: mark all children hidden, clear the mark on each roster that gets a
// column, then show or hide to match. Rosters of teams that dropped out stay as hidden children
// and are not destroyed.
void PtobservedLayout(CPtTeamList* list, float width, float height)
{
    const std::vector<PtTeamColumn> columns =
        PtTeamListColumns(width, unsigned(list->m_tokens.size()));
    const unsigned n = unsigned(columns.size());
    for (uint32_t child = FrameGetRelative(list->m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(list->m_frameId, FRAME_REL_NEXT_SIBLING, child))
        FrameSetUserData(child, PTOBSERVED_HIDDEN);
    // There can be fewer columns than tokens. Teams past the last column keep the hidden mark, or
    // get no roster at all if they never had one.
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t token = list->m_tokens[i];
        uint32_t roster = PtobservedRoster(list, token);
        // Rosters are made on first need, here and not in PtobservedUpdate, so a team that never
        // gets a column costs no frame.
        if (!roster) {
            uint32_t partyId = MissionCliGetGameAgent(token, 0);
            roster =
                FrameCreate(list->m_frameId, PTOBSERVED_ROSTER_STYLES,
                            token + PT_TEAM_LIST_ROSTER_CODE, PartyRosterProc, &partyId, nullptr);
            if (!roster)
                continue;
        }
        FrameSetUserData(roster, 0);
        // Y grows upward, so height - h lines the rosters up along the top edge. In a list 300
        // high, a roster of 120 is placed at y 180. The height is capped so that a long roster
        // does not start below zero.
        const float h =
            std::min(height, FrameMeasure(roster, FramePoint{columns[i].width, height}).y);
        FrameSetRect(roster, FramePoint{columns[i].left, height - h},
                     FramePoint{columns[i].width, h});
    }
    for (uint32_t child = FrameGetRelative(list->m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(list->m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
        // FrameShow is called only where the state differs, so rosters that stay visible are left
        // alone.
        const bool shown = FrameGetUserData(child) != PTOBSERVED_HIDDEN;
        if (FrameIsShown(child) != shown)
            FrameShow(child, shown ? 1 : 0);
    }
}

// Asks for 280 per team, cut to the width on offer, and the height of the tallest roster at the
// resulting column width. Three teams with 1000 available give 840, hence three columns of 280;
// with 600 available they give three columns of 200.
FramePoint PtobservedMeasure(CPtTeamList* list, float maxWidth)
{
    const float width =
        std::min(PTOBSERVED_MEASURE_COLUMN * float(list->m_tokens.size()), maxWidth);
    const std::vector<PtTeamColumn> columns =
        PtTeamListColumns(width, unsigned(list->m_tokens.size()));
    float height = 0;
    // Only rosters that exist are measured. They are created by PtobservedLayout, so before the
    // first layout the height comes out as 0. The 1e6 stands for no height limit.
    for (unsigned i = 0; i < columns.size(); ++i)
        if (const uint32_t roster = PtobservedRoster(list, list->m_tokens[i]))
            height = std::max(height, FrameMeasure(roster, FramePoint{columns[i].width, 1e6f}).y);
    return FramePoint{width, height};
}

// Can be called repeatedly: an existing list is kept. Both the HUD's creation and the
// observed-parties message come through here.
void PtobservedHudCreateList(uint32_t hud)
{
    if (FrameGetChild(hud, PT_OBSERVED_HUD_CHILD_LIST))
        return;
    const uint32_t list = FrameCreate(hud, PTOBSERVED_LIST_STYLES, PT_OBSERVED_HUD_CHILD_LIST,
                                      PartyTeamListProc, nullptr, u"TeamList");
    if (list)
        FrameSubclass(list, UiCtlPanelArtProc, 0);
}

// The observe panel's party roster.
void PtobservePanelShow(uint32_t panel, uint32_t partyId)
{
    // With no party the panel keeps the roster it has, and the parent is not notified.
    if (!partyId) {
        LOG_AT(2, "Observe panel: no party to show");
        return;
    }
    // The old view goes first because the new one takes the same child code.
    if (const uint32_t old = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_ROSTER))
        FrameDestroy(old);
    // The page record carries the address of the party id, not its value. A static keeps that
    // address valid after this function returns; the next call overwrites it.
    static uint32_t s_party;
    s_party = partyId;
    CtlViewCreateRec page = {PTOBSERVE_PANEL_PAGE_STYLES, PartyRosterProc, &s_party};
    FrameCreate(panel, PTOBSERVE_PANEL_VIEW_STYLES, PT_OBSERVE_PANEL_CHILD_ROSTER, UiCtlViewProc,
                &page, u"Roster");
    FrameNotifyParent(panel, PT_OBSERVE_PANEL_NOTIFY_PARTY, partyId, 0);
    FrameUpdateRect(panel);
}

// Returns 0 when the switch is absent or has nothing selected, which PtobservePanelShow treats as
// no party.
uint32_t PtobservePanelSelected(uint32_t panel)
{
    if (const uint32_t sw = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_SWITCH))
        return FrameAsk<uint32_t>(sw, PT_OBSERVE_MSG_GET_PARTY);
    return 0;
}

} // namespace

// Splits the width evenly among as many teams as fit. A width of 500 gives ceil(500 / 220) = 3
// columns: five teams get three columns about 166.7 wide, the second starting at about 170.7,
// while two teams get 250 each, starting at 0 and 254.
std::vector<PtTeamColumn> PtTeamListColumns(float width, unsigned teams)
{
    std::vector<PtTeamColumn> columns;
    // Written as a negation so that a NaN width is turned away along with zero and negative ones,
    // before it is converted to an unsigned count.
    if (!(width > 0))
        return columns;
    const unsigned fit = unsigned(std::ceil(width / PTOBSERVED_COLUMN));
    const unsigned n = std::min(teams, fit);
    // With no teams n is 0 and the loop body never runs, so there is no division by zero.
    for (unsigned i = 0; i < n; ++i)
        columns.push_back({float(i) * (width / float(n) + PTOBSERVED_GAP), width / float(n)});
    return columns;
}

// Returns a copy of all tokens held, including teams that got no column. For an unknown id the
// result is empty and *frozen is left as it was, so the caller should set it beforehand.
std::vector<uint32_t> PtTeamListGetTokens(uint32_t listId, bool* frozen)
{
    const auto found = PtobservedLists().find(listId);
    if (found == PtobservedLists().end())
        return {};
    if (frozen)
        *frozen = found->second->m_frozen;
    return found->second->m_tokens;
}

void CPtObservedHud::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, PARTY_UI_MSG_OBSERVED_PARTIES);
    // The HUD is made for an observer: the list is there from the start as
    // well as on the party client's word.
    PtobservedHudCreateList(m_frameId);
}

void CPtObservedHud::OnMove(void* msg)
{
    // The floats are used as position (0, 1), size (2, 3) and the size of the surrounding area (4,
    // 5). At 600,100 with size 300 by 200 inside 1000 by 800, the centre is 750,200: the lower
    // half, and not the left.
    const float* f = static_cast<const float*>(msg);
    const bool lower = f[5] / 2 > f[1] + f[3] / 2;
    const bool left = f[0] + f[2] / 2 < f[4] / 2;
    // Layout is redone only when the centre crosses a middle line; moves within the same quarter
    // cost nothing.
    if (lower != m_lower || left != m_left) {
        m_lower = lower;
        m_left = left;
        FrameInvalidate(m_frameId);
        FrameUpdateRect(m_frameId);
    }
}

void CPtObservedHud::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    if (const uint32_t list = FrameGetChild(m_frameId, PT_OBSERVED_HUD_CHILD_LIST)) {
        const FramePoint m = FrameMeasure(list, size);
        const float w = std::min(m.x, size.x), h = std::min(m.y, size.y);
        // The list sits in the HUD corner nearest the corner of the screen area: x 0 in the left
        // half, y 0 in the lower half, otherwise flush with the opposite edge.
        FrameSetRect(list, FramePoint{m_left ? 0 : size.x - w, m_lower ? 0 : size.y - h},
                     FramePoint{w, h});
    }
}

int32_t ObservedPartiesHudProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Needs just the frame id, so it is answered before the message reaches the bound instance.
    if (hdr->msgId == PARTY_UI_MSG_OBSERVED_PARTIES) {
        PtobservedHudCreateList(hdr->frameId);
        return 0;
    }
    return UiCtlBoundProc<CPtObservedHud>(hdr, msg, out);
}

void CPtTeamList::OnCreate(void*)
{
    PtobservedLists()[m_frameId] = this;
    // Starts hidden; PtobservedUpdate shows it once a message brings a team with a game agent.
    FrameShow(m_frameId, 0);
    FrameRegisterMessage(m_frameId, PT_UI_MSG_OBSERVED_TEAMS);
    FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    CharCliObserverRank();
}

void CPtTeamList::OnDestroy()
{
    PtobservedLists().erase(m_frameId);
}

void CPtTeamList::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    PtobservedLayout(this, size.x, size.y);
}

void CPtTeamList::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, PtobservedMeasure(this, rec->maxWidth));
    KeepFromBase(1);
}

int32_t PartyTeamListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_UI_MSG_OBSERVED_TEAMS:
            PtobservedUpdate(UiCtlInstanceOf<CPtTeamList>(hdr),
                             static_cast<const PtObservedTeamsRec*>(msg));
            return 0;
        // A null message or frame id 0 means the mouse is over nothing, which unfreezes the list.
        // Descendants count as well, because the rosters cover the list itself.
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const uint32_t under = msg ? *static_cast<const uint32_t*>(msg) : 0;
            UiCtlInstanceOf<CPtTeamList>(hdr)->m_frozen =
                under && (under == hdr->frameId || FrameIsAncestor(hdr->frameId, under));
            return 0;
        }
        default:
            return UiCtlBoundProc<CPtTeamList>(hdr, msg, out);
    }
}

// Keeps no instance of its own: the selected party lives in the switch, and the panel asks for it
// whenever needed.
int32_t PartyObservePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            FrameCreate(frameId, PTOBSERVE_PANEL_SWITCH_STYLES, PT_OBSERVE_PANEL_CHILD_SWITCH,
                        PartyObserveSwitchProc, nullptr, u"ObserveSwitch");
            // The switch selects its first party during its own creation without notifying, so the
            // panel has to ask for it. The switch must therefore be created first.
            PtobservePanelShow(frameId, PtobservePanelSelected(frameId));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == PT_OBSERVE_PANEL_CHILD_SWITCH) {
                // The switch has already changed its selection when this arrives; only the roster
                // is left to replace. Menu requests are passed on with their record pointer
                // unchanged.
                if (rec->notifyId == PT_OBSERVE_NOTIFY_PARTY)
                    PtobservePanelShow(frameId, uint32_t(rec->param));
                else if (rec->notifyId == PT_OBSERVE_NOTIFY_MENU)
                    FrameNotifyParent(frameId, PT_OBSERVE_PANEL_NOTIFY_MENU, rec->param, 0);
            } else if (rec->childCode == PT_OBSERVE_PANEL_CHILD_ROSTER &&
                       rec->notifyId == CTLVIEW_NOTIFY_PAGE_SIZE) {
                FrameNotifyParent(frameId, PT_OBSERVE_PANEL_NOTIFY_RESIZE, 0, 0);
            }
            return 0;
        }
        // Answers with the roster view's unbounded height alone, without the switch or the gap,
        // and 0 when there is no view.
        case PT_OBSERVE_PANEL_MSG_HEIGHT:
            if (out) {
                const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER);
                *static_cast<float*>(out) = view ? FrameMeasureUnbounded(view).y : 0;
            }
            return 0;
        case PT_OBSERVE_PANEL_MSG_TEAM:
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                // Selecting by message does not make the switch notify, so the roster is rebuilt
                // explicitly on the next line.
                FrameSendMessage(sw, PT_OBSERVE_MSG_SELECT, msg, nullptr);
                PtobservePanelShow(frameId, PtobservePanelSelected(frameId));
            }
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            // Fills from the top down. In a panel 400 high with a switch of 24, the switch goes at
            // y 376 and the view gets 0 to 352 after the gap of 8. The clamp below keeps the
            // view's height from going negative in a very low panel.
            float top = size.y;
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                const FramePoint m = FrameMeasure(sw, size);
                top -= m.y;
                FrameSetRect(sw, FramePoint{0, top}, FramePoint{size.x, m.y});
                top -= PTOBSERVE_PANEL_GAP;
            }
            if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER))
                FrameSetRect(view, FramePoint{0, 0}, FramePoint{size.x, std::max(top, 0.0f)});
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // Width is the wider of the two children, height their sum plus the gap: a switch of
            // 24 over a view of 300 asks for 332.
            FramePoint total{0, 0};
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                const FramePoint m = FrameMeasure(sw, FramePoint{rec->maxWidth, rec->maxHeight});
                total = FramePoint{m.x, m.y + PTOBSERVE_PANEL_GAP};
            }
            if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER)) {
                const FramePoint m = FrameMeasure(view, FramePoint{rec->maxWidth, rec->maxHeight});
                total = FramePoint{std::max(total.x, m.x), total.y + m.y};
            }
            FrameAnswerMeasure(msg, total);
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
