// The agent status control (health and energy bars with name, status dot,
// party marker and core actions), its party marker, and the target frame
// with its clear button.
#include "game/ui/game/hud/gmbars.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/agents/gmagentactions.h"
#include "game/ui/game/hud/gmeffect.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/agentview/avselect.h"
#include "game/agentview/agentview.h"

#include <algorithm>
#include <cmath>

namespace {

// Flag bits of the instance.
const uint32_t GMBARS_FLAG_DEAD = 0x1;
// Disabled and mouse-over survive a change of agent; GmbarsSetAgent works the other bits out anew.
const uint32_t GMBARS_FLAG_DISABLED = 0x2;
const uint32_t GMBARS_FLAG_MOUSE = 0x4;
// Set only under AGENT_STATUS_STYLE_GREY_WHEN_GONE.
const uint32_t GMBARS_FLAG_GONE = 0x8;
const uint32_t GMBARS_FLAG_TARGETED = 0x10;

// Tested in the character's flag word, whereas the hidden bit below, equal in value, belongs to
// the flags of a stat. The two must not be mixed up.
const uint32_t GMBARS_CHAR_DEAD = 0x10;
const uint32_t GMBARS_STAT_HIDDEN = 0x10;

// Looks (team colour ids) and fill kinds (skins) of the stat bar.
const uint32_t GMBARS_LOOK_NONE = 8;
// The look for an id that is not a valid character, as opposed to the plain look of bars without
// team colour.
const uint32_t GMBARS_LOOK_NO_AGENT = 7;
const uint32_t GMBARS_KIND_DISABLED = 2;
const uint32_t GMBARS_KIND_ENERGY = 3;
const uint32_t GMBARS_KIND_HEALTH = 5;
const uint32_t GMBARS_KIND_EMPTY = 8;
const uint32_t GMBARS_KIND_NONE = 9;

// The rate per second's worth of change is divided by these units to get the number of arrows, see
// GmAgentStatusComputeBar.
const float GMBARS_ENERGY_RATE_UNIT = 0.33f;
const float GMBARS_HEALTH_RATE_UNIT = 2.0f;
// Share of the bar's length that a full health bar fills while stat flag 0x20 is set.
const float GMBARS_HEALTH_LOWERED_SCALE = 0.8f;

// Name colours.
const uint32_t GMBARS_NAME_DISABLED = 0xFF808080;
const uint32_t GMBARS_NAME_GONE = 0xFFC0C0C0;
const uint32_t GMBARS_NAME_TARGETED = 0xFFFFEB46;
const uint32_t GMBARS_NAME_PLAIN = 0xFFFFFFFF;

const uint32_t GMBARS_MOUSE_FLAGS = 17;
const uint32_t GMBARS_MOUSE_ALL = 0xFFFFFFFF;

// Target selection kinds of the selection requests.
const uint32_t GMBARS_SELECT_CLICK = 6;
const uint32_t GMBARS_SELECT_CLICK_MODIFIER = 7;
const uint32_t GMBARS_SELECT_MODIFIER = 3;
const uint32_t GMBARS_MAP_FLAG_NO_TINT = 0x20000;

// Art.
const uint32_t GMBARS_MARKER_ART = 301080;
const uint32_t GMBARS_LOCK_ART = 293019;

// One list for all markers, handled by UiCtlClassImageLists in GmAgentStatusMarkerProc; the clear
// button does the same with its own list.
HFrameImageList s_imageList;     // party marker
HFrameImageList s_lockImageList; // clear button

// The state of one status control. Most of the work is in the free functions around it, which take
// the frame id, the styles and this object, so that the methods and AgentStatusBarProc can share
// them.
class CGmAgentStatus : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnEnable(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Testing against all bits yields the whole style word.
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }

    // The agent shown, 0 for none. During creation it briefly holds ~0u, see GmbarsCreate.
    uint32_t m_agent = 0;
    // Nonzero only when the status was set by player; clicks then select the player instead of the
    // agent.
    uint32_t m_player = 0;
    uint32_t m_flags = 0;
};

bool GmbarsOutpost()
{
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool GmbarsIsChar(uint32_t agent)
{
    // The id must be nonzero and valid before its type is read, so the order of the tests matters.
    return agent && AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR;
}

// Sends one bar its complete state, so that nothing of an earlier agent or skin remains after a
// refresh.
void GmbarsSendBar(uint32_t bar, const GmAgentStatusBarValues& v, bool withText, uint32_t look,
                   uint32_t kind)
{
    CtlProgressSetCurrent(bar, v.value);
    if (withText) {
        // Sixteen places are enough: a 32-bit number has at most ten digits.
        char16_t digits[16];
        StrPrintf(digits, 16, u"%u", v.number);
        // A buffer kept between refreshes: the bars are refreshed every frame.
        static CTextBuffer s_caption;
        CtlProgressSetCoded(bar, TextEncodeToBuffer(&s_caption, UI_TEXT_LITERAL,
                                                    TEXT_PARAM_LITERAL_1, digits, TEXT_PARAM_END));
    } else {
        CtlProgressSetCoded(bar, nullptr);
    }
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX,
                     reinterpret_cast<void*>(uintptr_t(v.reachable)), nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS,
                     reinterpret_cast<void*>(intptr_t(v.arrows)), nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR,
                     reinterpret_cast<void*>(uintptr_t(look)), nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN,
                     reinterpret_cast<void*>(uintptr_t(kind)), nullptr);
}

// An empty bar without caption or team look; only the skin tells a disabled status from a missing
// agent.
void GmbarsClearBar(uint32_t bar, uint32_t kind)
{
    GmAgentStatusBarValues v = {0, AGENT_STATUS_BAR_RANGE, 0, false, 0};
    GmbarsSendBar(bar, v, false, GMBARS_LOOK_NONE, kind);
}

void GmbarsSetBar(uint32_t bar, uint32_t styles, uint32_t kind, uint32_t look,
                  const AvCharStat& stat, float rateUnit, float minShown, float scale)
{
    // The HUD style decides both that a number and arrows are computed and that the number is
    // shown as caption.
    const bool hud = styles & AGENT_STATUS_STYLE_HUD;
    GmbarsSendBar(bar, GmAgentStatusComputeBar(stat, hud, rateUnit, minShown, scale), hud, look,
                  kind);
}

uint32_t GmbarsTeamLook(uint32_t agent)
{
    if (!GmbarsIsChar(agent))
        return GMBARS_LOOK_NO_AGENT;
    const uint32_t look = AvCharGetTeamColor(agent);
    // The index comes from the server; the bar knows eight colours.
    if (look > UI_CTL_PROGRESS_STAT_COLOR_IDS) {
        // An index out of range is logged and shown without team colour, so the bar does not
        // receive it.
        LOG_AT(2, "Team colour %u of agent %u is out of range", look, agent);
        return GMBARS_LOOK_NONE;
    }
    return look;
}

void GmbarsFillEnergy(uint32_t bar, uint32_t styles, uint32_t agent)
{
    AvCharStat stat;
    AvCharGetEnergy(agent, &stat);
    // The last two arguments mean no smallest number and no scaling, so an energy of 0 reads 0.
    GmbarsSetBar(bar, styles, GMBARS_KIND_ENERGY, GMBARS_LOOK_NONE, stat, GMBARS_ENERGY_RATE_UNIT,
                 0, 0);
}

void GmbarsFillHealth(uint32_t bar, uint32_t styles, uint32_t agent)
{
    AvCharStat stat;
    AvCharGetStat(agent, &stat);
    uint32_t kind = GMBARS_KIND_HEALTH, look = GMBARS_LOOK_NONE;
    float scale = 0;
    // With team colours the skin stays the health one and the condition flags of the stat are not
    // looked at.
    if (styles & AGENT_STATUS_STYLE_TEAM_COLOR) {
        look = GmbarsTeamLook(agent);
    } else {
        // The first matching flag wins: flags 0x41 give skin 7, not 0, and 0x401 give 0, not 1.
        kind = (stat.flags & 0x40)    ? 7
               : (stat.flags & 0x1)   ? 0
               : (stat.flags & 0x400) ? 1
                                      : GMBARS_KIND_HEALTH;
        if (stat.flags & 0x20)
            scale = GMBARS_HEALTH_LOWERED_SCALE;
    }
    // The minimum of 1 keeps the HUD number from reading 0 for a sliver of health: 0.4 points show
    // as 1. A hidden stat still gives 0.
    GmbarsSetBar(bar, styles, kind, look, stat, GMBARS_HEALTH_RATE_UNIT, 1, scale);
}

// One bar of the status: the disabled skin while the status is disabled,
// `fill` for an agent that exists, else empty, or full where `fullWithoutAgent`.
void GmbarsRefreshBar(uint32_t frameId, uint32_t child, uint32_t styles, const CGmAgentStatus& s,
                      void (*fill)(uint32_t bar, uint32_t styles, uint32_t agent),
                      bool fullWithoutAgent)
{
    const uint32_t bar = FrameGetChild(frameId, child);
    // Only the bars asked for by style were created, so a missing one is normal.
    if (!bar)
        return;
    if (s.m_flags & GMBARS_FLAG_DISABLED) {
        GmbarsClearBar(bar, GMBARS_KIND_DISABLED);
    } else if (s.m_agent && AvCharExists(s.m_agent)) {
        fill(bar, styles, s.m_agent);
    } else if (fullWithoutAgent) {
        // A full stat made by hand goes through the same computation as a real one.
        const AvCharStat full = {1, 1, 0, 1, 0};
        GmbarsSetBar(bar, styles, GMBARS_KIND_HEALTH, GMBARS_LOOK_NONE, full, 1, 0, 0);
    } else {
        GmbarsClearBar(bar, GMBARS_KIND_EMPTY);
    }
}

void GmbarsRefreshBars(uint32_t frameId, uint32_t styles, const CGmAgentStatus& s)
{
    GmbarsRefreshBar(frameId, AGENT_STATUS_CHILD_ENERGY, styles, s, GmbarsFillEnergy, false);
    // Only health can appear full without an agent; energy is empty in that case.
    GmbarsRefreshBar(frameId, AGENT_STATUS_CHILD_HEALTH, styles, s, GmbarsFillHealth,
                     styles & AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT);
}

// The order is the priority: disabled beats dead, dead beats gone, gone beats targeted. A dead
// target therefore shows the dim colour and not the target's yellow.
uint32_t GmbarsNameColor(uint32_t styles, const CGmAgentStatus& s)
{
    if (s.m_flags & GMBARS_FLAG_DISABLED)
        return GMBARS_NAME_DISABLED;
    if (s.m_flags & GMBARS_FLAG_DEAD)
        return UI_COLOR_DIM;
    if (s.m_flags & GMBARS_FLAG_GONE)
        return GMBARS_NAME_GONE;
    if ((s.m_flags & GMBARS_FLAG_TARGETED) && (styles & AGENT_STATUS_STYLE_TARGET_LOOK))
        return GMBARS_NAME_TARGETED;
    return GMBARS_NAME_PLAIN;
}

void GmbarsUpdateNameColor(uint32_t frameId, uint32_t styles, const CGmAgentStatus& s)
{
    // HUD statuses have no name label, so there may be nothing to colour.
    if (const uint32_t name = FrameGetChild(frameId, AGENT_STATUS_CHILD_NAME))
        FrameSendMessage(name, AGENT_LABEL_MSG_SET_COLOR,
                         reinterpret_cast<void*>(uintptr_t(GmbarsNameColor(styles, s))), nullptr);
}

// The targeted look of the bars follows the mouse-over and targeted bits.
void GmbarsSendBarBits(uint32_t frameId, uint32_t styles, const CGmAgentStatus& s)
{
    if (!(styles & AGENT_STATUS_STYLE_TARGET_LOOK))
        return;
    // Indicator 0 carries the mouse-over and indicator 1 the target. Both are sent each time, so
    // callers need not say which bit changed.
    for (uint32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
        if (const uint32_t bar = FrameGetChild(frameId, code)) {
            FrameSendMessage(
                bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR0,
                reinterpret_cast<void*>(uintptr_t((s.m_flags & GMBARS_FLAG_MOUSE) != 0)), nullptr);
            FrameSendMessage(
                bar, UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR1,
                reinterpret_cast<void*>(uintptr_t((s.m_flags & GMBARS_FLAG_TARGETED) != 0)),
                nullptr);
        }
    }
}

void GmbarsSetTargeted(uint32_t frameId, uint32_t styles, CGmAgentStatus* s, bool on)
{
    // Leaving early on an unchanged bit keeps repeated target messages from notifying the parent
    // again.
    if (((s->m_flags & GMBARS_FLAG_TARGETED) != 0) == on)
        return;
    s->m_flags = on ? (s->m_flags | GMBARS_FLAG_TARGETED) : (s->m_flags & ~GMBARS_FLAG_TARGETED);
    GmbarsUpdateNameColor(frameId, styles, *s);
    GmbarsSendBarBits(frameId, styles, *s);
    // Only a status that becomes targeted in an outpost reports itself as selected; losing the
    // target is not reported.
    if (on && GmbarsOutpost())
        FrameNotifyParent(frameId, AGENT_STATUS_NOTIFY_SELECTED, 0, 0);
}

// In a game map the bit follows the selection; in an outpost the selection
// of another agent leaves it as it is.
void GmbarsUpdateTargeted(uint32_t frameId, uint32_t styles, CGmAgentStatus* s)
{
    // An empty status is never targeted, even though its agent id 0 equals the id of no target.
    const bool targeted = s->m_agent && AvGetManualTarget() == s->m_agent;
    if (!targeted && GmbarsOutpost())
        return;
    GmbarsSetTargeted(frameId, styles, s, targeted);
}

void GmbarsSendToChild(uint32_t frameId, uint32_t code, uint32_t msgId, uint32_t value)
{
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameSendMessage(child, msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// Switches the status to another agent, or to none with 0, and brings every child in line. It also
// serves to refresh the same agent, in which case only the reset of the bars is skipped.
void GmbarsSetAgent(uint32_t frameId, uint32_t styles, CGmAgentStatus* s, uint32_t agent)
{
    if (agent != s->m_agent) {
        for (uint32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
            if (const uint32_t bar = FrameGetChild(frameId, code)) {
                // Colour and skin are reset before the new agent's values arrive, so the bars do
                // not start from the look of the previous one.
                FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR,
                                 reinterpret_cast<void*>(uintptr_t(GMBARS_LOOK_NONE)), nullptr);
                FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN,
                                 reinterpret_cast<void*>(uintptr_t(GMBARS_KIND_NONE)), nullptr);
            }
        }
    }
    s->m_agent = agent;
    // Cleared here, so GmbarsSetPlayer has to store its player after this call.
    s->m_player = 0;
    const bool valid = agent && AvValidate(agent);
    // What belonged to the old agent is dropped; dead, targeted and gone are derived again below.
    // Flags 0x17 become 0x6 before that.
    s->m_flags &= GMBARS_FLAG_DISABLED | GMBARS_FLAG_MOUSE;
    if (GmbarsIsChar(agent) && (AvCharGetFlags(agent) & GMBARS_CHAR_DEAD))
        s->m_flags |= GMBARS_FLAG_DEAD;
    // Set directly and not through GmbarsSetTargeted, so that giving the status an agent that is
    // already the target does not notify the parent as a selection. The GmbarsUpdateTargeted call
    // below then finds the bit already right.
    if (agent && AvGetManualTarget() == agent)
        s->m_flags |= GMBARS_FLAG_TARGETED;
    if ((styles & AGENT_STATUS_STYLE_GREY_WHEN_GONE) && !valid)
        s->m_flags |= GMBARS_FLAG_GONE;
    GmbarsSendBarBits(frameId, styles, *s);
    GmbarsUpdateNameColor(frameId, styles, *s);
    // The core actions only receive a valid agent, while label and dot are told about any id,
    // including 0.
    if (valid)
        GmbarsSendToChild(frameId, AGENT_STATUS_CHILD_CORE, GM_CORE_MSG_SET_AGENT, agent);
    GmbarsSendToChild(frameId, AGENT_STATUS_CHILD_NAME, AGENT_LABEL_MSG_SET_AGENT, agent);
    if (const uint32_t dot = FrameGetChild(frameId, AGENT_STATUS_CHILD_DOT)) {
        FrameSendMessage(dot, AGENT_STATUS_DOT_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        FrameShow(dot, !(s->m_flags & GMBARS_FLAG_DISABLED));
    }
    FrameSetMouseFlags(frameId, GMBARS_MOUSE_FLAGS, 0);
    GmbarsUpdateTargeted(frameId, styles, s);
    // Comes after the flags and the agent are settled, since the refresh picks its branch from
    // both.
    GmbarsRefreshBars(frameId, styles, *s);
    FrameInvalidate(frameId);
}

// Shows a player through the player's agent, and adds the party marker where it applies. Player 0
// clears the status.
void GmbarsSetPlayer(uint32_t frameId, uint32_t styles, CGmAgentStatus* s, uint32_t player)
{
    GmbarsSetAgent(frameId, styles, s, player ? CharCliPlayerGetAgent(player) : 0);
    // Must follow GmbarsSetAgent, which resets the field.
    s->m_player = player;
    GmbarsSendToChild(frameId, AGENT_STATUS_CHILD_NAME, AGENT_LABEL_MSG_SET_PLAYER, player);
    // The marker is always removed first and made again only for a party player, so a reused
    // status never keeps the marker of its previous player.
    if (const uint32_t marker = FrameGetChild(frameId, AGENT_STATUS_CHILD_MARKER))
        FrameDestroy(marker);
    unsigned index = 0;
    const uint32_t party = PartyCliGetPlayerPartyId();
    // Needs a player found in the own party, who is not the controlled agent, in an outpost, while
    // not observing. The tests stop at the first that fails, so player 0 never reaches the party
    // lookup.
    const bool member = player && PartyCliFindPlayer(party, player, &index) &&
                        s->m_agent != AvGetControlledAgent() && GmbarsOutpost() &&
                        !MissionCliIsObserver();
    if (member) {
        const uint32_t marker = FrameCreate(frameId, 0, AGENT_STATUS_CHILD_MARKER,
                                            GmAgentStatusMarkerProc, nullptr, u"PartyMarker");
        FrameSetDepth(marker, 1);
        // A player can be found in the party without counting as a member. The marker then exists
        // but stays hidden until the message registered below shows it.
        FrameShow(marker, PartyCliPlayerIsMember(party, player));
        FrameRegisterMessage(frameId, PARTY_UI_MSG_PLAYER_MEMBER);
    } else {
        // Without a marker the message would have nothing to update.
        FrameUnregisterMessage(frameId, PARTY_UI_MSG_PLAYER_MEMBER);
    }
}

// Applies the control's own disabled state: grey name, disabled bar skin, hidden dot. The state
// outlasts a change of agent.
void GmbarsEnable(uint32_t frameId, uint32_t styles, CGmAgentStatus* s, bool enable)
{
    s->m_flags =
        enable ? (s->m_flags & ~GMBARS_FLAG_DISABLED) : (s->m_flags | GMBARS_FLAG_DISABLED);
    if (const uint32_t dot = FrameGetChild(frameId, AGENT_STATUS_CHILD_DOT))
        FrameShow(dot, enable);
    GmbarsSendToChild(frameId, AGENT_STATUS_CHILD_NAME, AGENT_LABEL_MSG_SET_SHOWN, enable);
    // In an outpost a disabled status still takes clicks; elsewhere all its mouse flags are
    // removed.
    if (enable || GmbarsOutpost())
        FrameSetMouseFlags(frameId, GMBARS_MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(frameId, 0, GMBARS_MOUSE_ALL);
    GmbarsRefreshBars(frameId, styles, *s);
    GmbarsUpdateNameColor(frameId, styles, *s);
}

// Turns a click into a selection request, and on a HUD bar with the chat input open also into a
// message about the agent.
void GmbarsOnClick(uint32_t frameId, uint32_t styles, const CGmAgentStatus& s,
                   const FrameMouseRec& rec)
{
    const bool modifier = rec.modifiers & 1;
    uint32_t kind;
    if (styles & AGENT_STATUS_STYLE_HUD) {
        kind = modifier ? GMBARS_SELECT_CLICK_MODIFIER : GMBARS_SELECT_CLICK;
        const bool hasBar =
            styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH);
        // All of this must hold before anything is sent: chat input open, an agent that still
        // exists, and a bar on this status.
        if (GmChatIsInputActive() && s.m_agent && AvValidate(s.m_agent) && hasBar) {
            // The kind is 0 for a dead agent. For a living one it is 5 on a health bar and 1 on a
            // status that shows energy only.
            if (s.m_flags & GMBARS_FLAG_DEAD)
                CharCliSendTarget(0, s.m_agent);
            else
                CharCliSendTarget((styles & AGENT_STATUS_STYLE_SHOW_HEALTH) ? 5 : 1, s.m_agent);
        }
    } else {
        kind = modifier ? GMBARS_SELECT_MODIFIER : GMBARS_SELECT_CLICK;
    }
    // The id and the message must match: a player id goes with GM_MSG_SELECT_PLAYER, an agent id
    // with GM_MSG_SELECT_AGENT.
    GmMsgSelectRec select = {kind, s.m_player ? s.m_player : s.m_agent};
    FrameBroadcastMessage(s.m_player ? GM_MSG_SELECT_PLAYER : GM_MSG_SELECT_AGENT, &select,
                          nullptr);
    // Sent on every click in an outpost, even when the status is already targeted, a case in which
    // GmbarsSetTargeted stays silent.
    if (GmbarsOutpost())
        FrameNotifyParent(frameId, AGENT_STATUS_NOTIFY_SELECTED, 0, 0);
}

void GmbarsMeasure(uint32_t styles, FrameMeasureRec* rec)
{
    float width = rec->maxWidth, height = rec->maxHeight;
    // The long side is kept and the short one becomes 8 percent of it, at least 4 and otherwise no
    // more than offered. An offer of 200 by 50 gives 200 by 16, one of 50 by 200 gives 16 by 200.
    if (styles & AGENT_STATUS_STYLE_HUD_GEOMETRY) {
        if (width >= height)
            height = std::max(4.0f, std::min(height, 0.08f * width));
        else
            width = std::max(4.0f, std::min(width, 0.08f * height));
    } else {
        height = 22;
    }
    const uint32_t both = AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH;
    // Room for the energy strip, which GmbarsLayout makes 12 high: outside the HUD geometry a
    // status with both bars is 22 + 12 = 34 high.
    if ((styles & both) == both)
        height += 12;
    FrameAnswerMeasure(rec, FramePoint{width, height});
}

// Places the children in turn within one shrinking rectangle, so the order of the blocks decides
// who gets room first. The name comes last and takes what is left.
void GmbarsLayout(uint32_t frameId, uint32_t styles, FramePoint size)
{
    // A frame without area has nothing to divide up.
    if (size.x == 0 || size.y == 0)
        return;
    FrameRect margins{0, 0, size.x, size.y};
    if (const uint32_t core = FrameGetChild(frameId, AGENT_STATUS_CHILD_CORE)) {
        FramePlace(core, 134, &margins);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT, &margins);
    }
    const uint32_t health = FrameGetChild(frameId, AGENT_STATUS_CHILD_HEALTH);
    const uint32_t energy = FrameGetChild(frameId, AGENT_STATUS_CHILD_ENERGY);
    // The bars work on a copy, because marker, dot and name lie over them and need the full
    // rectangle.
    FrameRect bars = margins;
    if (health && energy) {
        // With both bars, energy takes its exact strip first and health is placed in the
        // remainder. A single bar of either kind gets the whole rectangle.
        FrameMarginsParams strip;
        strip.inputMask = FrameMarginsParams::HEIGHT_EXACT;
        strip.height = 12;
        FramePlace(energy, 289, &bars, &strip);
        FramePlace(health, 96, &bars);
    } else if (health || energy) {
        FramePlace(health ? health : energy, 96, &bars);
    }
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &margins);
    FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &margins);
    if (const uint32_t marker = FrameGetChild(frameId, AGENT_STATUS_CHILD_MARKER))
        FramePlace(marker, 134, &margins);
    const uint32_t dot = FrameGetChild(frameId, AGENT_STATUS_CHILD_DOT);
    // A hidden dot, as on a disabled status, takes no room from the name.
    if (dot && FrameIsShown(dot)) {
        FramePlace(dot, 138, &margins);
        FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &margins);
    }
    if (const uint32_t name = FrameGetChild(frameId, AGENT_STATUS_CHILD_NAME)) {
        // The style that shows a full bar without an agent also selects the left-aligned name.
        const bool leftAligned = styles & AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT;
        if (leftAligned)
            FrameMarginsInset(2, FRAME_MARGINS_LEFT, &margins);
        FramePlace(name, leftAligned ? 6 : 2, &margins);
    }
}

// Makes the children the styles ask for and then sets the agent. The children must exist first,
// because GmbarsSetAgent finds them by code and passes over missing ones.
void GmbarsCreate(uint32_t frameId, uint32_t styles, CGmAgentStatus* s, uint32_t agent)
{
    if (styles & AGENT_STATUS_STYLE_CORE_ACTIONS)
        FrameCreate(frameId, 0, AGENT_STATUS_CHILD_CORE, CoreActionProc, nullptr, u"CoreActions");
    // A HUD status is bars only; the number in the bar takes the place of the name.
    if (!(styles & AGENT_STATUS_STYLE_HUD)) {
        uint32_t nameStyles = (styles & AGENT_STATUS_STYLE_NO_DOT)
                                  ? AGENT_LABEL_STYLE_NO_LEVEL | FRAME_STYLE_PARENT_QUEUE
                                  : FRAME_STYLE_PARENT_QUEUE;
        if (styles & AGENT_STATUS_STYLE_ALT_LOOK)
            nameStyles |= AGENT_LABEL_STYLE_HALF_OPAQUE;
        if (styles & AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT)
            nameStyles |= AGENT_LABEL_STYLE_CHARACTER;
        const uint32_t name = FrameCreate(frameId, nameStyles, AGENT_STATUS_CHILD_NAME,
                                          AgentLabelProc, nullptr, u"Name");
        FrameSendMessage(name, AGENT_LABEL_MSG_SET_STYLE, reinterpret_cast<void*>(0x10), nullptr);
    }
    uint32_t barStyles = (styles & AGENT_STATUS_STYLE_HUD_GEOMETRY)
                             ? UI_CTL_PROGRESS_STAT_STYLE_LARGE |
                                   UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW |
                                   FRAME_STYLE_PARENT_QUEUE
                             : UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW | FRAME_STYLE_PARENT_QUEUE;
    if (styles & AGENT_STATUS_STYLE_ALT_LOOK)
        barStyles |= UI_CTL_PROGRESS_STAT_STYLE_DIM;
    // Each bar with the style bit that asks for it, so that both are made by the same steps.
    const struct
    {
        uint32_t style, code;
        const char16_t* name;
    } bars[] = {{AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT_STATUS_CHILD_HEALTH, u"Health"},
                {AGENT_STATUS_STYLE_SHOW_ENERGY, AGENT_STATUS_CHILD_ENERGY, u"Energy"}};
    for (const auto& b : bars) {
        if (!(styles & b.style))
            continue;
        const uint32_t bar =
            FrameCreate(frameId, barStyles, b.code, UiCtlProgressStatProc, nullptr, b.name);
        CtlProgressSetMax(bar, AGENT_STATUS_BAR_RANGE);
        // The bars share their area with the name, the marker and the dot, so they get a lower
        // depth than those.
        FrameSetDepth(bar, -1);
    }
    if (!(styles & (AGENT_STATUS_STYLE_NO_DOT | AGENT_STATUS_STYLE_HUD)))
        FrameCreate(frameId, 0, AGENT_STATUS_CHILD_DOT, AgentStatusDotProc, nullptr, u"StatusDot");
    // An id that differs from the one about to be set, so GmbarsSetAgent sees a change and resets
    // the bars even when the first agent is 0.
    s->m_agent = ~0u;
    GmbarsSetAgent(frameId, styles, s, agent);
    // Only a status with bars needs the frame time; OnFrameTime asserts that it has one.
    if (styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))
        FrameRegisterMessage(frameId, FRAME_MSG_TIME);
    // These ids need a case in both switches of AgentStatusBarProc.
    const uint32_t heard[] = {AV_MSG_CHAR_CREATED, AV_MSG_CHAR_REMOVED, AV_MSG_CHAR_STATUS,
                              AV_MSG_TARGETS};
    for (uint32_t id : heard)
        FrameRegisterMessage(frameId, id);
}

} // namespace

// Turns a stat, given as fractions of its maximum, into whole bar steps and, for the HUD, a number
// and arrows. Outside the HUD, number, arrows and hidden keep their zero values.
GmAgentStatusBarValues GmAgentStatusComputeBar(const AvCharStat& stat, bool hud, float rateUnit,
                                               float minShown, float scale)
{
    // The stat comes from the server through the agent view: a value of no
    // number counts as 0.
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const float fraction = std::clamp(finite(stat.fraction), 0.0f, 1.0f);
    const float cap = std::clamp(finite(stat.cap), 0.0f, 1.0f);
    const float maximum = std::max(finite(stat.maximum), 0.0f);
    // What is filled can never exceed the cap, whatever the stat says.
    const float low = std::min(fraction, cap);
    GmAgentStatusBarValues v = {};
    if (hud) {
        v.hidden = stat.flags & GMBARS_STAT_HIDDEN;
        // The 0.001 makes up for products that end just below a whole number: 47.9995 reads 48,
        // while 47.9 still reads 47.
        v.number = v.hidden ? 0 : uint32_t(std::floor(std::max(minShown, low * maximum) + 0.001f));
        // The rate is also a fraction of the maximum: at -0.01 with a maximum of 600 and a unit of
        // 2 the result is -3 arrows. A unit of 0 switches the arrows off and avoids the division.
        v.arrows = rateUnit > 0 ? int32_t(std::lround(finite(stat.rate) * maximum / rateUnit)) : 0;
    }
    const float range = float(AGENT_STATUS_BAR_RANGE);
    // Without scaling, fill and reachable end are plain shares of the range. On a range of 1000, a
    // fraction of 0.5 and a cap of 0.75 would give 500 and 750.
    if (scale <= 0) {
        v.value = uint32_t(std::floor(low * range));
        v.reachable = uint32_t(std::floor(cap * range));
        // Holds because low is at most cap and both are rounded down in the same way.
        ASSERT_MSG(v.value <= v.reachable, "progressCurr <= progressLowMax");
    } else {
        // With scaling the reachable end is the scale itself and the cap only limits the fill. The
        // same stat at scale 0.8 would give 400 of 800.
        v.value = uint32_t(std::floor(low * scale * range));
        v.reachable = uint32_t(std::floor(scale * range));
    }
    return v;
}

namespace {

void CGmAgentStatus::OnCreate(void* msg)
{
    // The create parameter is the agent id itself.
    const uint32_t agent = msg ? uint32_t(uintptr_t(*static_cast<void* const*>(msg))) : 0;
    GmbarsCreate(m_frameId, Styles(), this, agent);
    KeepFromBase();
}

// Reads the stats anew every frame, since no message handled here reports a change of health or
// energy.
void CGmAgentStatus::OnFrameTime(void* /*msg*/)
{
    ASSERT_MSG(FrameTestStyles(m_frameId,
                               (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH)),
               "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | "
               "AGENT_STATUS_STYLE_SHOW_HEALTH))");
    GmbarsRefreshBars(m_frameId, Styles(), *this);
    KeepFromBase();
}

void CGmAgentStatus::OnMouseDown(void* msg)
{
    // The message is not kept from the base procedures, so they handle the click as well.
    if (msg)
        GmbarsOnClick(m_frameId, Styles(), *this, *static_cast<const FrameMouseRec*>(msg));
}

void CGmAgentStatus::OnMouseHover(void* msg)
{
    // The message value itself is the flag: anything but null means the mouse is over the control.
    const bool over = uintptr_t(msg) != 0;
    m_flags = over ? (m_flags | GMBARS_FLAG_MOUSE) : (m_flags & ~GMBARS_FLAG_MOUSE);
    GmbarsSendBarBits(m_frameId, Styles(), *this);
}

// Reacts to the frame's own enabling and changes mouse input only. The greyed look and its flag
// come from AGENT_STATUS_MSG_ENABLE, handled by GmbarsEnable.
void CGmAgentStatus::OnEnable(void* msg)
{
    if (uintptr_t(msg))
        FrameSetMouseFlags(m_frameId, GMBARS_MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(m_frameId, 0, GMBARS_MOUSE_ALL);
}

void CGmAgentStatus::OnSize(void* msg)
{
    GmbarsLayout(m_frameId, Styles(), FrameRectChangedSize(msg));
    KeepFromBase();
}

void CGmAgentStatus::OnMeasure(void* msg)
{
    GmbarsMeasure(Styles(), static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

} // namespace

// The first switch sorts the messages: texts for the label are passed on, the control's own ones
// go to the second switch, and all others to the bound class. An id with a case in the second
// switch only would never get there.
int32_t AgentStatusBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
        case AGENT_STATUS_MSG_SET_NAME_TEXT:
        case AGENT_STATUS_MSG_SET_PROFESSIONS:
            // The pointer goes on whole: the label reads a text or a record.
            if (const uint32_t name = FrameGetChild(frameId, AGENT_STATUS_CHILD_NAME))
                FrameSendMessage(name,
                                 hdr->msgId == AGENT_STATUS_MSG_SET_NAME_TEXT
                                     ? AGENT_LABEL_MSG_SET_TEXT
                                     : AGENT_LABEL_MSG_SET_PROFESSIONS,
                                 msg, nullptr);
            return 0;
        case AGENT_STATUS_MSG_SET_AGENT:
        case AGENT_STATUS_MSG_ENABLE:
        case AGENT_STATUS_MSG_SET_PLAYER:
        case AGENT_STATUS_MSG_SET_TARGETED:
        case AV_MSG_CHAR_CREATED:
        case AV_MSG_CHAR_REMOVED:
        case AV_MSG_CHAR_STATUS:
        case AV_MSG_TARGETS:
        case PARTY_UI_MSG_PLAYER_MEMBER:
            break;
        default:
            return UiCtlBoundProc<CGmAgentStatus>(hdr, msg, out);
    }
    // Reached only for the ids that broke out above, all of which need the object.
    CGmAgentStatus* s = UiCtlInstanceOf<CGmAgentStatus>(hdr);
    switch (hdr->msgId) {
        case AGENT_STATUS_MSG_SET_AGENT:
            GmbarsSetAgent(frameId, styles, s, uint32_t(uintptr_t(msg)));
            return 0;
        case AGENT_STATUS_MSG_ENABLE:
            GmbarsEnable(frameId, styles, s, uintptr_t(msg) != 0);
            return 0;
        case AGENT_STATUS_MSG_SET_PLAYER:
            GmbarsSetPlayer(frameId, styles, s, uint32_t(uintptr_t(msg)));
            return 0;
        case AGENT_STATUS_MSG_SET_TARGETED:
            GmbarsSetTargeted(frameId, styles, s, uintptr_t(msg) != 0);
            return 0;
        case AV_MSG_CHAR_CREATED:
        case AV_MSG_CHAR_REMOVED: {
            const uint32_t agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
            // Without the grey style, coming and going of the agent leaves the name colour alone.
            // A null message counts as agent 0 and is ignored.
            if (agent && agent == s->m_agent && (styles & AGENT_STATUS_STYLE_GREY_WHEN_GONE)) {
                if (hdr->msgId == AV_MSG_CHAR_CREATED)
                    s->m_flags &= ~GMBARS_FLAG_GONE;
                else
                    s->m_flags |= GMBARS_FLAG_GONE;
                GmbarsUpdateNameColor(frameId, styles, *s);
            }
            return 0;
        }
        case AV_MSG_CHAR_STATUS: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // Word 0 is the agent, word 1 the flags and word 2 the mask of those to look at. Words
            // 0x10 and 0x10 mark the agent dead, 0 and 0x10 clear the mark, and a mask without
            // 0x10 changes nothing.
            if (rec && rec[0] == s->m_agent && (rec[2] & GMBARS_CHAR_DEAD)) {
                s->m_flags = (rec[1] & GMBARS_CHAR_DEAD) ? (s->m_flags | GMBARS_FLAG_DEAD)
                                                         : (s->m_flags & ~GMBARS_FLAG_DEAD);
                GmbarsUpdateNameColor(frameId, styles, *s);
            }
            return 0;
        }
        case AV_MSG_TARGETS:
            GmbarsUpdateTargeted(frameId, styles, s);
            return 0;
        case PARTY_UI_MSG_PLAYER_MEMBER: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            const uint32_t player = rec ? rec[1] : 0;
            // Only a status set by player can match, and its marker may be missing; then nothing
            // happens.
            if (player && player == s->m_player) {
                if (const uint32_t marker = FrameGetChild(frameId, AGENT_STATUS_CHILD_MARKER))
                    FrameShow(marker, PartyCliPlayerIsMember(PartyCliGetPlayerPartyId(), player));
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAgentStatusMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // True means the message concerned the class's image list and has been dealt with.
    if (UiCtlClassImageLists(
            hdr, {{&s_imageList,
                   UiCtlBlendedArt(GR_FORMAT_DXT3, {32, 32}, {128, 32}, GMBARS_MARKER_ART, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // The image is set again only when the first layer has become invalid.
            if (rec->invalidLayers & 1)
                FrameSetLayerImage(hdr->frameId, rec->clientRect, s_imageList, 1, 0, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{24, 24});
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

namespace {

// Matches the target frame to the current target. It is shown only while there is both a target
// and a manually chosen one.
void GmTargetUpdate(uint32_t frameId)
{
    const uint32_t target = AvGetTarget();
    const uint32_t manual = AvGetManualTarget();
    const uint32_t status = FrameGetChild(frameId, GM_TARGET_CHILD_STATUS);
    const uint32_t tint = FrameGetChild(frameId, GM_TARGET_CHILD_TINT);
    const uint32_t clear = FrameGetChild(frameId, GM_TARGET_CHILD_CLEAR);
    ASSERT_MSG(status && tint && clear, "childFrame");
    // Sent even when the frame is about to be hidden, so the status lets go of a target that no
    // longer exists.
    FrameSendMessage(status, AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(target)),
                     nullptr);
    const bool both = target && manual;
    if (both) {
        // A frame that was already visible flashes from 0.65 to full opacity to mark the new
        // target; one that just appears starts at full opacity.
        if (FrameIsShown(status))
            FrameFadeOpacity(status, 0.65f, 1.0f, 0.25f, 0);
        else
            FrameSetOpacity(status, 1);
        uint32_t color = 0;
        const uint32_t mapId = MissionCliGetMapId();
        const ConstMissionClientData* row =
            mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        // A map whose row carries the flag suppresses the tint except for a target of relation 3.
        // A map id beyond the table has no row and allows it.
        const bool mapTints =
            !(row && (row->flags & GMBARS_MAP_FLAG_NO_TINT)) || AvCharGetRelation(target) == 3;
        if (MissionCliGetMap() == MISSION_MAP_GAME && GmbarsIsChar(target) && mapTints) {
            AvCharGetColor(&color, target, 0);
            // The alpha is replaced by 0x80, so the tint is half transparent: 0xFF12AB34 becomes
            // 0x8012AB34.
            color = (color & 0x00FFFFFF) | 0x80000000;
        }
        // Sent with 0 as well, which replaces the colour left by an earlier target.
        FrameSendMessage(tint, GM_TINT_MSG_SET_COLOR, reinterpret_cast<void*>(uintptr_t(color)),
                         nullptr);
    }
    for (uint32_t child : {status, tint, clear})
        FrameShow(child, both);
}

} // namespace

int32_t TargetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The frame itself takes no mouse input; clicks are meant for the status and the clear
            // button within it.
            FrameSetMouseFlags(frameId, 0, GMBARS_MOUSE_ALL);
            FrameCreate(frameId, AGENT_STATUS_STYLE_SHOW_HEALTH | FRAME_STYLE_PARENT_QUEUE,
                        GM_TARGET_CHILD_STATUS, AgentStatusBarProc, nullptr, u"TargetStatus");
            const uint32_t tint =
                FrameCreate(frameId, FRAME_STYLE_FILL_PARENT, GM_TARGET_CHILD_TINT, GmTintFrameProc,
                            nullptr, u"TargetTint");
            FrameSetDepth(tint, -1);
            const uint32_t clear =
                FrameCreate(frameId, FRAME_STYLE_PARENT_QUEUE, GM_TARGET_CHILD_CLEAR,
                            GmTargetLockBtnProc, nullptr, u"TargetClear");
            FrameSetDepth(clear, 1);
            // All three children must exist by now, as the update asserts them.
            GmTargetUpdate(frameId);
            FrameRegisterMessage(frameId, AV_MSG_TARGETS);
            return 0;
        }
        case AV_MSG_TARGETS:
            GmTargetUpdate(frameId);
            return 0;
        case FRAME_MSG_GET_MARGINS:
            ASSERT_MSG(out, "clientBorder");
            UiCtlSetBorder(out, 0, 1, 0, 2);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // The height is a fifth of the width, within the offer: 300 wide asks for 60, or for
            // 50 if no more is offered.
            FrameAnswerMeasureRow(msg, std::min(rec->maxHeight, 0.2f * rec->maxWidth));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            FrameRect margins = FrameRectChangedClient(msg);
            FrameMarginsInset(7, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
            FrameMarginsInset(9, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
            // The clear button is placed first and the status afterwards, both from the same inset
            // rectangle.
            FramePlace(FrameGetChild(frameId, GM_TARGET_CHILD_CLEAR), 138, &margins);
            FramePlace(FrameGetChild(frameId, GM_TARGET_CHILD_STATUS), 96, &margins);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == GM_TARGET_CHILD_CLEAR && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Only the selection is cleared here; the frame is hidden when AV_MSG_TARGETS
                // reports the change.
                AvSetManualTarget(0);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmTargetLockBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(
            hdr, {{&s_lockImageList,
                   UiCtlBlendedArt(GR_FORMAT_DXT3, {16, 16}, {64, 16}, GMBARS_LOCK_ART, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // The push button supplies the clicks and the pushed state, so this procedure only
            // adds the picture and the size.
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Other elements are left to the button's own drawing.
            if (draw->element != 0)
                break;
            const bool pushed = CtlBtnIsPushed(hdr->frameId);
            // Pushed comes before mouse focus, since a button being pressed normally has both.
            const unsigned image = pushed ? 2 : FrameHasMouseFocus(hdr->frameId) ? 1 : 0;
            FrameSetLayerImage(hdr->frameId, draw->rect, s_lockImageList, image, draw->layer,
                               draw->modelOut);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{16, 16});
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Makes the HUD control that belongs to the code, and returns 0 for a code that is not handled
// here. The code also becomes the child code under the view.
uint32_t GmBarsCreateHudChild(uint32_t view, uint32_t code, uint32_t styles, const char16_t* name)
{
    const uint32_t agent = AvGetControlledAgent();
    switch (code) {
        case GM_CONTROL_STAT_ENERGY:
        case GM_CONTROL_STAT_HEALTH:
            // The agent travels inside the create parameter as a number, the way
            // CGmAgentStatus::OnCreate reads it.
            return FrameCreate(view, styles, code, AgentStatusBarProc,
                               reinterpret_cast<void*>(uintptr_t(agent)), name);
        case GM_CONTROL_TARGET:
            return FrameCreate(view, styles, code, TargetProc, nullptr, name);
        case GM_CONTROL_EFFECTS:
        case GM_CONTROL_SKILL_UPKEEP: {
            const uint32_t frame = FrameCreate(view, styles, code, GmEffectProc, nullptr, name);
            // The effect frames learn their agent by message after creation, unlike the bars
            // above.
            FrameSendMessage(frame, GM_EFFECT_MSG_SET_AGENT,
                             reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
            return frame;
        }
        default:
            return 0;
    }
}
