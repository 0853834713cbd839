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

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const uint32_t PTOBSERVED_LIST_STYLES = 0x300;
const uint32_t PTOBSERVED_ROSTER_STYLES = 0x17300;
const uint32_t PTOBSERVED_HIDDEN = 0x1; // a roster's user value: to be hidden
const float PTOBSERVED_COLUMN = 220;
const float PTOBSERVED_MEASURE_COLUMN = 280;
const float PTOBSERVED_GAP = 4;
const uint32_t PTOBSERVE_PANEL_SWITCH_STYLES = 0x300;
const uint32_t PTOBSERVE_PANEL_VIEW_STYLES = 0x20300;
const uint32_t PTOBSERVE_PANEL_PAGE_STYLES = 0x300;
const float PTOBSERVE_PANEL_GAP = 8;

struct CPtObservedHud
{
    uint32_t frameId = 0;
    bool lower = false;
    bool left = false;
};

struct CPtTeamList
{
    uint32_t frameId = 0;
    std::vector<uint32_t> tokens;
    bool frozen = false;
};

std::unordered_map<uint32_t, CPtTeamList*>& PtobservedLists()
{
    static std::unordered_map<uint32_t, CPtTeamList*> s_lists;
    return s_lists;
}

uint32_t PtobservedRoster(const CPtTeamList* list, uint32_t token)
{
    return FrameGetChild(list->frameId, token + PT_TEAM_LIST_ROSTER_CODE);
}

void PtobservedUpdate(CPtTeamList* list, const PtObservedTeamsRec* rec)
{
    if (list->frozen)
        return;
    if (!rec || (rec->count && !rec->tokens)) {
        LOG_AT(2, "Observed teams without their tokens; dropped");
        return;
    }
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < rec->count; ++i)
        if (MissionCliGetGameAgent(rec->tokens[i], 0))
            kept.push_back(rec->tokens[i]);
    FrameShow(list->frameId, kept.empty() ? 0 : 1);
    if (kept == list->tokens)
        return;
    list->tokens = std::move(kept);
    FrameInvalidate(list->frameId);
    FrameUpdateRect(list->frameId);
    if (const uint32_t hud = FrameGetParent(list->frameId))
        FrameUpdateRect(hud);
}

void PtobservedLayout(CPtTeamList* list, float width, float height)
{
    const std::vector<PtTeamColumn> columns =
        PtTeamListColumns(width, unsigned(list->tokens.size()));
    const unsigned n = unsigned(columns.size());
    for (uint32_t child = FrameGetRelative(list->frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(list->frameId, FRAME_REL_NEXT_SIBLING, child))
        FrameSetUserData(child, PTOBSERVED_HIDDEN);
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t token = list->tokens[i];
        uint32_t roster = PtobservedRoster(list, token);
        if (!roster) {
            uint32_t partyId = MissionCliGetGameAgent(token, 0);
            roster =
                FrameCreate(list->frameId, PTOBSERVED_ROSTER_STYLES,
                            token + PT_TEAM_LIST_ROSTER_CODE, PartyRosterProc, &partyId, nullptr);
            if (!roster)
                continue;
        }
        FrameSetUserData(roster, 0);
        const float h =
            std::min(height, FrameMeasure(roster, FramePoint{columns[i].width, height}).y);
        FrameSetRect(roster, FramePoint{columns[i].left, height - h},
                     FramePoint{columns[i].width, h});
    }
    for (uint32_t child = FrameGetRelative(list->frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(list->frameId, FRAME_REL_NEXT_SIBLING, child)) {
        const bool shown = FrameGetUserData(child) != PTOBSERVED_HIDDEN;
        if (FrameIsShown(child) != shown)
            FrameShow(child, shown ? 1 : 0);
    }
}

FramePoint PtobservedMeasure(CPtTeamList* list, float maxWidth)
{
    const float width = std::min(PTOBSERVED_MEASURE_COLUMN * float(list->tokens.size()), maxWidth);
    const std::vector<PtTeamColumn> columns =
        PtTeamListColumns(width, unsigned(list->tokens.size()));
    float height = 0;
    for (unsigned i = 0; i < columns.size(); ++i)
        if (const uint32_t roster = PtobservedRoster(list, list->tokens[i]))
            height = std::max(height, FrameMeasure(roster, FramePoint{columns[i].width, 1e6f}).y);
    return FramePoint{width, height};
}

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
    if (!partyId) {
        LOG_AT(2, "Observe panel: no party to show");
        return;
    }
    if (const uint32_t old = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_ROSTER))
        FrameDestroy(old);
    static uint32_t s_party;
    s_party = partyId;
    CtlViewCreateRec page = {PTOBSERVE_PANEL_PAGE_STYLES, PartyRosterProc, &s_party};
    FrameCreate(panel, PTOBSERVE_PANEL_VIEW_STYLES, PT_OBSERVE_PANEL_CHILD_ROSTER, UiCtlViewProc,
                &page, u"Roster");
    FrameNotifyParent(panel, PT_OBSERVE_PANEL_NOTIFY_PARTY, partyId, 0);
    FrameUpdateRect(panel);
}

uint32_t PtobservePanelSelected(uint32_t panel)
{
    uint32_t partyId = 0;
    if (const uint32_t sw = FrameGetChild(panel, PT_OBSERVE_PANEL_CHILD_SWITCH))
        FrameSendMessage(sw, PT_OBSERVE_MSG_GET_PARTY, nullptr, &partyId);
    return partyId;
}

} // namespace

std::vector<PtTeamColumn> PtTeamListColumns(float width, unsigned teams)
{
    std::vector<PtTeamColumn> columns;
    if (!(width > 0))
        return columns;
    const unsigned fit = unsigned(std::ceil(width / PTOBSERVED_COLUMN));
    const unsigned n = std::min(teams, fit);
    for (unsigned i = 0; i < n; ++i)
        columns.push_back({float(i) * (width / float(n) + PTOBSERVED_GAP), width / float(n)});
    return columns;
}

std::vector<uint32_t> PtTeamListGetTokens(uint32_t listId, bool* frozen)
{
    const auto found = PtobservedLists().find(listId);
    if (found == PtobservedLists().end())
        return {};
    if (frozen)
        *frozen = found->second->frozen;
    return found->second->tokens;
}

int32_t ObservedPartiesHudProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* hud = new CPtObservedHud;
        hud->frameId = hdr->frameId;
        *hdr->param = hud;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        FrameRegisterMessage(hdr->frameId, PARTY_UI_MSG_OBSERVED_PARTIES);
        // The HUD is made for an observer: the list is there from the start
        // as well as on the party client's word.
        PtobservedHudCreateList(hdr->frameId);
        return 0;
    }
    auto* hud = hdr->param ? static_cast<CPtObservedHud*>(*hdr->param) : nullptr;
    if (!hud)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            delete hud;
            *hdr->param = nullptr;
            break;
        case PARTY_UI_MSG_OBSERVED_PARTIES:
            PtobservedHudCreateList(hdr->frameId);
            return 0;
        case FRAME_MSG_MOVED: {
            const float* f = static_cast<const float*>(msg);
            const bool lower = f[5] / 2 > f[1] + f[3] / 2;
            const bool left = f[0] + f[2] / 2 < f[4] / 2;
            if (lower != hud->lower || left != hud->left) {
                hud->lower = lower;
                hud->left = left;
                FrameInvalidate(hdr->frameId);
                FrameUpdateRect(hdr->frameId);
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            if (const uint32_t list = FrameGetChild(hdr->frameId, PT_OBSERVED_HUD_CHILD_LIST)) {
                const FramePoint m = FrameMeasure(list, FramePoint{size[0], size[1]});
                const float w = std::min(m.x, size[0]), h = std::min(m.y, size[1]);
                FrameSetRect(list,
                             FramePoint{hud->left ? 0 : size[0] - w, hud->lower ? 0 : size[1] - h},
                             FramePoint{w, h});
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t PartyTeamListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* list = new CPtTeamList;
        list->frameId = hdr->frameId;
        *hdr->param = list;
        PtobservedLists()[hdr->frameId] = list;
        FrameShow(hdr->frameId, 0);
        FrameRegisterMessage(hdr->frameId, PT_UI_MSG_OBSERVED_TEAMS);
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        CharCliObserverRank();
        return 0;
    }
    auto* list = hdr->param ? static_cast<CPtTeamList*>(*hdr->param) : nullptr;
    if (!list)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            PtobservedLists().erase(hdr->frameId);
            delete list;
            *hdr->param = nullptr;
            break;
        case PT_UI_MSG_OBSERVED_TEAMS:
            PtobservedUpdate(list, static_cast<const PtObservedTeamsRec*>(msg));
            return 0;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const uint32_t under = msg ? *static_cast<const uint32_t*>(msg) : 0;
            list->frozen =
                under && (under == list->frameId || FrameIsAncestor(list->frameId, under));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            PtobservedLayout(list, size[0], size[1]);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = PtobservedMeasure(list, rec->maxWidth);
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t PartyObservePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameCreate(frameId, PTOBSERVE_PANEL_SWITCH_STYLES, PT_OBSERVE_PANEL_CHILD_SWITCH,
                        PartyObserveSwitchProc, nullptr, u"ObserveSwitch");
            PtobservePanelShow(frameId, PtobservePanelSelected(frameId));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == PT_OBSERVE_PANEL_CHILD_SWITCH) {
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
        case PT_OBSERVE_PANEL_MSG_HEIGHT:
            if (out) {
                const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER);
                *static_cast<float*>(out) = view ? FrameMeasureUnbounded(view).y : 0;
            }
            return 0;
        case PT_OBSERVE_PANEL_MSG_TEAM:
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                FrameSendMessage(sw, PT_OBSERVE_MSG_SELECT, msg, nullptr);
                PtobservePanelShow(frameId, PtobservePanelSelected(frameId));
            }
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            float top = size[1];
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                const FramePoint m = FrameMeasure(sw, FramePoint{size[0], size[1]});
                top -= m.y;
                FrameSetRect(sw, FramePoint{0, top}, FramePoint{size[0], m.y});
                top -= PTOBSERVE_PANEL_GAP;
            }
            if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER))
                FrameSetRect(view, FramePoint{0, 0}, FramePoint{size[0], std::max(top, 0.0f)});
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            FramePoint total{0, 0};
            if (const uint32_t sw = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_SWITCH)) {
                const FramePoint m = FrameMeasure(sw, FramePoint{rec->maxWidth, rec->maxHeight});
                total = FramePoint{m.x, m.y + PTOBSERVE_PANEL_GAP};
            }
            if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_PANEL_CHILD_ROSTER)) {
                const FramePoint m = FrameMeasure(view, FramePoint{rec->maxWidth, rec->maxHeight});
                total = FramePoint{std::max(total.x, m.x), total.y + m.y};
            }
            *rec->size = total;
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
