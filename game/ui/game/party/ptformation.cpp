// The outpost's formation panel: the button that takes the party into the
// outpost's mission or battle, the invitation panel (the roster with the
// invite box), the join panel for invitations received, the party buttons,
// the mission-mode panel and the prompts of a refused request and of a
// party that is not full.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/party/ptutil.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"
#include "game/ui/game/missions/gmmissionstatus.h"

#include <algorithm>

namespace {

const uint32_t PTFORM_ENTER_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTFORM_RULE_STYLES =
    UI_CTL_DIVIDER_STYLE_WIDE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTFORM_PROMPT_STYLES =
    DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;
const uint32_t PTFORM_TOGGLE_ITEM = 14;
// Either this flag or the next one greys the enter button in UpdateEnter. They are separate
// because an open mission list and a request under way end on different messages, and one may
// replace the other.
const uint32_t PTFORM_FLAG_SELECT_OPEN = 0x1;
const uint32_t PTFORM_FLAG_REQUESTED = 0x2;
const uint32_t PTFORM_MAP_FLAG_CHOOSE = 0x100000;
// The confirmation applies when bit 0x100 is set and bit 0x80000 is clear: masked map flags of
// 0x100 match the value below, 0x80100 do not.
const uint32_t PTFORM_CONFIRM_MASK = 0x80100;
const uint32_t PTFORM_CONFIRM_VALUE = 0x100;
const uint32_t PTFORM_TEXT_CHOOSE = 1214;
const uint32_t PTFORM_TEXT_TYPE9 = 36701;
const uint32_t PTFORM_TEXT_EXPLORE = 31437;
const uint32_t PTFORM_TEXT_BATTLE15 = 61768;
const uint32_t PTFORM_TEXT_BATTLE4 = 61767;
const uint32_t PTFORM_TEXT_NOT_FULL = 1223;
// A refusal of this kind still gives the enter button back, but OnRefused opens no prompt for it.
const uint32_t PTFORM_JOIN_NO_PROMPT = 8;
const uint32_t PTFORM_PLACE_JOIN = 4;
const uint32_t PTFORM_PLACE_FORMATION = 2;
const uint32_t PTFORM_PLACE_OTHER = 3;
const float PTFORM_HALF = 6;
const float PTFORM_BUTTON_WIDTH = 120;
const float PTFORM_BUTTON_HEIGHT = 26;
const float PTFORM_RULE_HEIGHT = 4;
const uint32_t PTFORM_MAP_TYPE_SPECIAL = 9;
// Limits the edit box, and sizes the buffer in Invite, which adds one unit for the terminator; the
// two must change together.
const unsigned PTFORM_NAME_CHARS = 20;
const uint32_t PTFORM_INVITE_DEBOUNCE_MS = 1000;
const uint32_t PTFORM_EDIT_STYLES =
    CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ENABLE_IME |
    CTL_EDIT_STYLE_UPPERCASE | CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_ALPHA |
    FRAME_STYLE_PARENT_QUEUE;
const uint32_t PTFORM_INVITE_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const float PTFORM_GAP = 2;
const float PTFORM_EDIT_HEIGHT = 24;
// The panel's own width when it is offered more.
const float PTFORM_WIDTH = 280;

// Registered at the end of CPtFormation::OnCreate. Each id here has its own case in
// CPtFormation::OnUiMessage, which ignores ids it does not know, so a new one needs an entry in
// both places.
const uint32_t PTFORM_UI_MSGS[] = {
    CHAR_UI_MSG_PARTY_PANEL_VALUE, PARTY_UI_MSG_MISSION_FLAG, PARTY_UI_MSG_BATTLE_ACTIVE,
    PARTY_UI_MSG_REQUEST_STATUS,   PARTY_UI_MSG_LEADER,       PARTY_UI_MSG_MEMBERSHIP_LOCK,
    PARTY_UI_MSG_FORMATIONS,       PARTY_UI_MSG_JOIN_STATUS,  MISSION_STATUS_UI_MSG_BUTTON_0};
// The target, leader and membership lock messages are answered directly in PartyInvitePanelProc;
// the six add and remove messages are the ones CPtInvitePanel::OnUiMessage decodes.
const uint32_t PTINVITE_UI_MSGS[] = {
    AV_MSG_TARGETS,           PARTY_UI_MSG_HENCHMAN_ADD, PARTY_UI_MSG_HENCHMAN_REMOVE,
    PARTY_UI_MSG_HERO_ADD,    PARTY_UI_MSG_HERO_REMOVE,  PARTY_UI_MSG_LEADER,
    PARTY_UI_MSG_PLAYER_ADD,  PARTY_UI_MSG_PLAYER_REMOVE, PARTY_UI_MSG_MEMBERSHIP_LOCK};

bool PtformInParty()
{
    return PartyCliIsInParty();
}

// ---------------------------------------------------------------------------
// Invitation panel

class CPtInvitePanel : public CPtMeasured
{
  public:
    // The three children come first because UpdateState looks them up by code and sets their
    // visibility. UpdateState runs once without a target, so the row is right even if nothing is
    // selected.
    void OnCreate(void*) override
    {
        KeepFromBase();
        // The roster receives this variable's address, so it has static storage and outlives the
        // call. It is shared by all instances of the panel, hence the reset to 0 at each creation.
        static uint32_t s_ownParty;
        s_ownParty = 0;
        CtlViewCreateRec page = {FRAME_STYLE_PARENT_RELAYOUT, PartyRosterProc,
                                 &s_ownParty};
        FrameCreate(m_frameId,
                    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE |
                        FRAME_STYLE_PARENT_UPDATE,
                    PT_INVITE_PANEL_CHILD_ROSTER, UiCtlViewProc, &page, u"Roster");
        FrameCreate(m_frameId, PTFORM_INVITE_STYLES, PT_INVITE_PANEL_CHILD_BUTTON,
                    PartyButtonProc, reinterpret_cast<void*>(uintptr_t(PT_BUTTON_SEARCH)),
                    u"BtnInvite");
        const uint32_t edit = FrameCreate(m_frameId, PTFORM_EDIT_STYLES, PT_INVITE_PANEL_CHILD_EDIT,
                                          UiCtlEditProc, nullptr, u"EditInvite");
        CtlEditSetMaxChars(edit, PTFORM_NAME_CHARS);
        UpdateState();
        // Picks up a target chosen before the panel existed; later changes arrive as
        // AV_MSG_TARGETS.
        if (const uint32_t target = AvGetTarget())
            SetTarget(target);
        for (uint32_t id : PTINVITE_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Sorts the agent into one of the two kinds Invite can handle. Kind and target are cleared
    // first, so an agent that cannot be invited leaves both at 0 and the button then depends on
    // typed text alone.
    void SetTarget(uint32_t agentId)
    {
        m_kind = 0;
        m_target = 0;
        if (PtUtilIsAgentInvitable(agentId)) {
            // A player id marks a player, who is invited by that id; an invitable agent without
            // one is added as a henchman by its agent id.
            if (const uint32_t playerId = AvCharGetPlayerId(agentId)) {
                m_kind = 2;
                m_target = playerId;
            } else {
                m_kind = 1;
                m_target = agentId;
            }
        }
        // Kept beside m_target because that holds a player id for kind 2, while OnUiMessage
        // compares agents. It is 0 when there is nobody to invite.
        m_targetAgent = m_kind ? agentId : 0;
        UpdateState();
    }

    // Only a leader with nothing pending may invite. Battle type A skips the size limits;
    // elsewhere both the party and its player count must be below their limits. With a party limit
    // of 8 and a player limit of 4, a party of 6 that has 4 players gets no invite row, although
    // two places are left.
    bool CanInvite() const
    {
        if (!PartyCliIsLeader() || PartyCliHasPending())
            return false;
        return MissionCliGetMapType() == PT_UTIL_MAP_TYPE_BATTLE_A ||
               (PtUtilGetPartySize(0) < PtUtilGetMapPartyLimit() &&
                PartyCliGetPlayerCount(0) < PtUtilGetMapPlayerLimit());
    }

    // Derives the whole invite row from the party's state, the typed text and the target, so it
    // can be called after any change and in any order.
    void UpdateState()
    {
        const bool allowed = CanInvite();
        const uint32_t button = Child(PT_INVITE_PANEL_CHILD_BUTTON);
        const uint32_t edit = Child(PT_INVITE_PANEL_CHILD_EDIT);
        // Button and edit are shown and hidden together. Layout and Measure rely on that when they
        // decide whether to reserve the row.
        FrameShow(button, allowed ? 1 : 0);
        FrameShow(edit, allowed ? 1 : 0);
        // The conditional applies to the whole condition: the button works if inviting is allowed
        // and there is either typed text or a target.
        FrameEnable(button, allowed && (CtlEditGetTextLength(edit) > 0 || m_kind) ? 1 : 0);
        const char16_t* hint = nullptr;
        if (allowed && m_kind) {
            // The kind tells whether m_target is an agent id or a player id, and so which lookup
            // is valid. A missing or empty name is replaced by the no-name text; without a target
            // the hint stays null.
            const char16_t* name = m_kind == 1 ? CharCliAgentGetName(m_target)
                                               : CharCliPlayerGetName(m_target);
            hint = name && name[0] ? name : TextEncodeId(UI_TEXT_NO_NAME);
        }
        CtlEditSetHint(edit, hint);
        FrameInvalidate(m_frameId);
    }

    // The invite: a typed name wins over the target; two presses within a
    // second send one invitation (the clock may wrap between them).
    void Invite()
    {
        // The difference is taken in unsigned arithmetic, which is what carries it over a wrap: a
        // last invite at 0xFFFFFF00 and a press at 0x100 are 0x200, or 512 ms, apart, so the
        // second press is dropped.
        const uint32_t now = PartyClockNow();
        // m_invited is needed because m_lastInvite starts at 0; without it a first press while the
        // clock reads below 1000 would be dropped. A dropped press does not renew the stamp, so
        // steady pressing still sends one invitation per second.
        if (m_invited && now - m_lastInvite < PTFORM_INVITE_DEBOUNCE_MS)
            return;
        m_invited = true;
        m_lastInvite = now;
        // Zeroed, so that the test of the first unit below sees an empty name if nothing is
        // copied. It holds 20 characters and the terminator.
        char16_t name[PTFORM_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(PT_INVITE_PANEL_CHILD_EDIT), PTFORM_NAME_CHARS + 1, name);
        if (name[0])
            PartyCliInviteByName(name);
        else if (m_kind == 1)
            PartyCliAddHenchman(m_target);
        else if (m_kind == 2)
            PartyCliInvitePlayer(m_target);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case PT_INVITE_PANEL_CHILD_BUTTON:
                if (rec.notifyId == PT_BUTTON_NOTIFY_ACTION)
                    Invite();
                break;
            case PT_INVITE_PANEL_CHILD_EDIT:
                if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    UpdateState();
                } else if (rec.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                    // Enter goes through the button instead of calling Invite here, so both ways
                    // of inviting share the button's handling and come back as
                    // PT_BUTTON_NOTIFY_ACTION.
                    FrameSendMessage(Child(PT_INVITE_PANEL_CHILD_BUTTON), PT_BUTTON_MSG_PERFORM,
                                     nullptr, nullptr);
                    FrameSetFocus(0);
                }
                break;
            case PT_INVITE_PANEL_CHILD_ROSTER:
                if (rec.notifyId == PT_NOTIFY_SELECTION && rec.param) {
                    // The selection is copied into the panel so that the address passed upwards
                    // does not depend on the roster's own record. The formation panel hands the
                    // same address on to the remove button.
                    m_selection = *reinterpret_cast<const PtSelection*>(rec.param);
                    FrameNotifyParent(m_frameId, PT_INVITE_PANEL_NOTIFY_SELECTION,
                                      uintptr_t(&m_selection), 0);
                } else if (rec.notifyId == CTLVIEW_NOTIFY_PAGE_SIZE) {
                    // A change in the roster's page height travels from here through the formation
                    // panel to the party window, which then recomputes its size.
                    FrameNotifyParent(m_frameId, PT_INVITE_PANEL_NOTIFY_RESIZE, 0, 0);
                }
                break;
            default:
                break;
        }
    }

    // Finds the agent that an add or remove message is about and checks the target again if it is
    // the same one. Messages without a record, or whose first word is not 0, name no member of
    // interest here and just refresh the row.
    void OnUiMessage(uint32_t msgId, const void* msg)
    {
        const auto* words = static_cast<const uint32_t*>(msg);
        if (!words || words[0] != 0) {
            UpdateState();
            return;
        }
        uint32_t agent = 0;
        switch (msgId) {
            case PARTY_UI_MSG_HENCHMAN_ADD:
            case PARTY_UI_MSG_HERO_ADD: {
                // Add messages carry a pointer to the entry, whose first word is the agent id for
                // henchmen and heroes. Remove messages carry the id itself in their second word. A
                // null entry gives agent 0, which matches no target.
                const auto* entry = static_cast<const uint32_t*>(
                    static_cast<const PartyCliEntryRec*>(msg)->entry);
                agent = entry ? *entry : 0;
                break;
            }
            case PARTY_UI_MSG_HENCHMAN_REMOVE:
            case PARTY_UI_MSG_HERO_REMOVE:
                agent = words[1];
                break;
            case PARTY_UI_MSG_PLAYER_ADD: {
                const auto* entry = static_cast<const PartyCliPlayer*>(
                    static_cast<const PartyCliEntryRec*>(msg)->entry);
                // Player messages name the player and not the agent, so the id is translated
                // before it can be compared with m_targetAgent.
                agent = entry ? CharCliPlayerGetAgent(entry->playerId) : 0;
                break;
            }
            case PARTY_UI_MSG_PLAYER_REMOVE:
                agent = CharCliPlayerGetAgent(words[1]);
                break;
            default:
                break;
        }
        // Joining or leaving can change whether the target may be invited, so SetTarget classifies
        // it again and refreshes the row itself; for any other agent the counts alone matter.
        if (agent && agent == m_targetAgent)
            SetTarget(agent);
        else
            UpdateState();
    }


    // Heights run from the bottom edge upwards. With the row shown in a panel of 280 by 300, the
    // button covers x 0 to 120, the edit starts at 122 and is 158 wide, and the roster gets 274
    // from height 26 up. With the row hidden the roster takes everything.
    void Layout(float width, float height) override
    {
        const uint32_t button = Child(PT_INVITE_PANEL_CHILD_BUTTON);
        const uint32_t edit = Child(PT_INVITE_PANEL_CHILD_EDIT);
        float bottom = 0;
        if (FrameIsShown(button) && FrameIsShown(edit)) {
            FrameSetRect(button, FramePoint{0, 0}, FramePoint{PTFORM_BUTTON_WIDTH, PTFORM_EDIT_HEIGHT});
            // The width is held at 0 when the panel is narrower than the button and the gap
            // together.
            FrameSetRect(edit, FramePoint{PTFORM_BUTTON_WIDTH + PTFORM_GAP, 0},
                         FramePoint{std::max(width - PTFORM_BUTTON_WIDTH - PTFORM_GAP, 0.0f),
                                    PTFORM_EDIT_HEIGHT});
            bottom = PTFORM_EDIT_HEIGHT + PTFORM_GAP;
        }
        FrameSetRect(Child(PT_INVITE_PANEL_CHILD_ROSTER), FramePoint{0, bottom},
                     FramePoint{width, std::max(height - bottom, 0.0f)});
    }
    float RosterHeight(float width) const
    {
        // The large height stands for no limit, so the answer is the roster's full height at this
        // width.
        return FrameMeasure(Child(PT_INVITE_PANEL_CHILD_ROSTER), FramePoint{width, 100000}).y;
    }
    float Measure(float width) const override
    {
        float h = RosterHeight(width);
        // Reserves the same 26 that Layout takes for the row. Testing the button is enough, since
        // UpdateState shows the edit along with it.
        if (FrameIsShown(Child(PT_INVITE_PANEL_CHILD_BUTTON)))
            h += PTFORM_GAP + PTFORM_EDIT_HEIGHT;
        return h;
    }

    // Meaningful only once m_invited is set.
    uint32_t m_lastInvite = 0;
    bool m_invited = false;
    // Storage for the selection whose address OnChildNotify sends to the parent; each new
    // selection overwrites it.
    PtSelection m_selection = {};
    // 0 is no target, 1 an agent to add as a henchman, 2 a player to invite. It decides how
    // m_target is read.
    uint32_t m_kind = 0;
    uint32_t m_target = 0;
    uint32_t m_targetAgent = 0;
};

// ---------------------------------------------------------------------------
// Formation panel

class CPtFormation : public CPtControl
{
  public:
    // Which children exist depends on the map: the enter button on party map types, the toggle if
    // its menu item is available, the rest on formation maps. Child gives 0 for one that was not
    // made, and the other methods test for that before they lay a child out or read from it.
    void OnCreate(void*) override
    {
        KeepFromBase();
        if (PtUtilIsPartyMapType())
            FrameCreate(m_frameId, PTFORM_ENTER_STYLES, PT_FORM_CHILD_ENTER, UiCtlBtnProc, nullptr,
                        u"BtnEnter");
        if (StartMenuItemIsAvailable(PTFORM_TOGGLE_ITEM))
            FrameCreate(m_frameId, 0, PT_FORM_CHILD_TOGGLE, PartyButtonProc,
                        reinterpret_cast<void*>(uintptr_t(PT_BUTTON_TOGGLE)), u"BtnToggle");
        if (PtUtilIsFormationMap()) {
            const uint32_t invite = FrameCreate(m_frameId, 0, PT_FORM_CHILD_INVITE,
                                                PartyInvitePanelProc, nullptr, u"Invite");
            if (invite)
                FrameSubclass(invite, UiCtlPanelArtProc, 0);
            FrameCreate(m_frameId, 0, PT_FORM_CHILD_REMOVE, PartyButtonProc,
                        reinterpret_cast<void*>(uintptr_t(PT_BUTTON_REMOVE)), u"BtnRemove");
            FrameCreate(m_frameId, 0, PT_FORM_CHILD_LEAVE, PartyButtonProc,
                        reinterpret_cast<void*>(uintptr_t(PT_BUTTON_LEAVE)), u"BtnLeave");
            const uint32_t join =
                FrameCreate(m_frameId, 0, PT_FORM_CHILD_JOIN, PartyJoinProc, nullptr, u"Join");
            if (join)
                FrameSubclass(join, UiCtlPanelArtProc, 0);
            const uint32_t rule = FrameCreate(m_frameId, PTFORM_RULE_STYLES, PT_FORM_CHILD_RULE,
                                              UiCtlDividerProc, nullptr, u"Rule");
            // ShowJoin may already have run while the join panel was being made, when there was no
            // rule yet. Setting the state from the list of incoming requests and then showing both
            // frames by it makes the three agree.
            m_joinShown = PartyCliGetContext()->party.incoming.size() > 0;
            FrameShow(join, m_joinShown ? 1 : 0);
            FrameShow(rule, m_joinShown ? 1 : 0);
            UpdateModes();
        }
        UpdateEnter();
        for (uint32_t id : PTFORM_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Visibility follows the party: a leader with nothing pending sees the button. Whether it can
    // be pressed follows m_flags alone. Every method that changes m_flags has to call this
    // afterwards, or the button keeps its old state.
    void UpdateEnter()
    {
        const uint32_t enter = Child(PT_FORM_CHILD_ENTER);
        if (!enter)
            return;
        const bool shown = PartyCliIsLeader() && !PartyCliHasPending();
        FrameShow(enter, shown ? 1 : 0);
        // One flag is enough to disable the button: m_flags of 1, 2 or 3 grey it, 0 enables it.
        FrameEnable(enter, !(m_flags & (PTFORM_FLAG_SELECT_OPEN | PTFORM_FLAG_REQUESTED)) ? 1 : 0);
        if (shown)
            CtlBtnSetCoded(enter, TextEncodeId(PartyEnterCaption()));
        FrameInvalidate(m_frameId);
    }

    // Makes the mode panel exist exactly while CharCliGetValue6f is not 0, then brings it up to
    // date. It may be called repeatedly, as an existing panel is reused.
    void UpdateModes()
    {
        if (!PtUtilIsFormationMap())
            return;
        uint32_t modes = Child(PT_FORM_CHILD_MODES);
        if (CharCliGetValue6f() && !modes)
            modes = FrameCreate(m_frameId, 0, PT_FORM_CHILD_MODES, PartyModePanelProc, nullptr,
                                u"Modes");
        else if (!CharCliGetValue6f() && modes) {
            // The id is cleared after the destruction so that the block below does not address a
            // frame that is gone.
            FrameDestroy(modes);
            modes = 0;
        }
        if (modes) {
            // Members who do not lead still see the modes but cannot change them; a leader is also
            // barred while something is pending.
            FrameEnable(modes, PartyCliIsLeader() && !PartyCliHasPending() ? 1 : 0);
            FrameSendMessage(modes, PT_MODE_PANEL_MSG_REFRESH, nullptr, nullptr);
        }
        FrameInvalidate(m_frameId);
    }

    // Sends the request that fits the map and party, and greys the button until an answer clears
    // the flag. The argument matters solely for PartyCliTravelAny, on a map without a choice and
    // outside a party; the other branches ignore it.
    void Enter(bool confirmed)
    {
        const uint32_t flags = MissionCliGetMapFlags();
        if (PtUtilIsBattleOutpost()) {
            // Here the button is a switch: it cancels a request that is active and otherwise makes
            // one. The flag is set before the call, as in the branches below, so that an answer
            // arriving during the call can still clear it.
            m_flags |= PTFORM_FLAG_REQUESTED;
            if (PartyCliIsRequestActive())
                PartyCliCancelBattle();
            else
                PartyCliRequestBattle();
        } else if (!(flags & PTFORM_MAP_FLAG_CHOOSE)) {
            m_flags |= PTFORM_FLAG_REQUESTED;
            if (PtformInParty())
                PartyCliRequestA1();
            else
                PartyCliTravelAny(confirmed ? 1 : 0);
        } else if (PtformInParty()) {
            m_flags |= PTFORM_FLAG_REQUESTED;
            PartyCliRequestA1();
        } else {
            // Outside a party, on a map with a choice, the missions are asked for first. The list
            // comes back as PARTY_UI_MSG_FORMATIONS, and OnMission sends the actual travel request
            // once one is chosen.
            m_flags |= PTFORM_FLAG_SELECT_OPEN;
            PartyCliRequestFormations();
        }
        UpdateEnter();
    }

    void OnEnterClick()
    {
        const unsigned size = PtUtilGetPartySize(0);
        // Enter is told the entry is confirmed both here, where no question is due, and after the
        // prompt below has been accepted.
        if (!PartyEnterNeedsConfirm(size)) {
            Enter(true);
            return;
        }
        const uint32_t mapId = MissionCliGetMapId();
        // The id is checked against the table size before the lookup; an unknown map is named with
        // the empty-name text id instead.
        const ConstMissionClientData* row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        // Copied into a string of its own, so the outer TextEncode does not depend on how long the
        // pointer from TextEncodeId stays valid.
        const std::u16string name = TextEncodeId(row ? row->name : CONST_TEXT_NONE);
        // The limit is the first number and the party's size the second, the reverse of the window
        // title in PartyFrameTitleText.
        Prompt(PT_FORM_CHILD_PROMPT_NOT_FULL,
               TextEncode(PTFORM_TEXT_NOT_FULL, TEXT_PARAM_CODED_1, name.c_str(),
                          TEXT_PARAM_NUMBER_1, PtUtilGetMapPartyLimit(), TEXT_PARAM_NUMBER_2, size,
                          TEXT_PARAM_END));
    }

    // Allows one prompt per code: a repeated question replaces the one still open. The two codes
    // are independent, so a refusal and a not-full question can be open together.
    void Prompt(uint32_t code, const char16_t* text)
    {
        if (const uint32_t old = Child(code))
            FrameDestroy(old);
        UiCtlQuestionCreate(m_frameId, PTFORM_PROMPT_STYLES, code, text, u"Prompt");
    }

    void ShowJoin(bool show)
    {
        // Does nothing if the state is unchanged, which keeps a count going from 1 to 2 from
        // resizing the window, or if there is no join panel.
        if (show == m_joinShown || !Child(PT_FORM_CHILD_JOIN))
            return;
        m_joinShown = show;
        FrameShow(Child(PT_FORM_CHILD_JOIN), show ? 1 : 0);
        // The join panel tells of its first invitation while it is being
        // made, before the rule below it exists.
        if (const uint32_t rule = Child(PT_FORM_CHILD_RULE))
            FrameShow(rule, show ? 1 : 0);
        FrameInvalidate(m_frameId);
        // The party window answers this by recomputing its size, as the join panel and its rule
        // add to the measured height.
        FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_JOIN_SHOWN, 0, 0);
    }

    void OnRefused(const PartyCliJoinStatusRec& rec)
    {
        // Cleared before the early returns, so the enter button comes back for a refusal that
        // shows no prompt as well.
        m_flags &= ~PTFORM_FLAG_REQUESTED;
        UpdateEnter();
        if (!PartyCliIsLeader() || rec.kind == PTFORM_JOIN_NO_PROMPT)
            return;
        if (!rec.text || !rec.text[0]) {
            LOG_AT(1, "Party: refusal %u without its text; no prompt", rec.code);
            return;
        }
        Prompt(PT_FORM_CHILD_PROMPT_REFUSED, rec.text);
    }

    void OnMission(const uint32_t* rec)
    {
        // The first word is the mission and must lie inside the table. Anything else drops the
        // choice and clears both flags, so the button can be used again.
        if (!rec || rec[0] >= MISSIONS) {
            LOG_AT(1, "Party: mission choice %u outside the mission table; dropped",
                   rec ? rec[0] : 0);
            m_flags &= ~(PTFORM_FLAG_REQUESTED | PTFORM_FLAG_SELECT_OPEN);
            UpdateEnter();
            return;
        }
        // The open list gives way to a request under way: flags of 1 become 2. The button
        // therefore stays grey throughout, until the request is answered.
        m_flags = (m_flags | PTFORM_FLAG_REQUESTED) & ~PTFORM_FLAG_SELECT_OPEN;
        PartyCliTravel(rec[0], rec[1], 0);
        UpdateEnter();
    }

    // Joins the children together: the roster's selection goes to the remove button, the join
    // count to ShowJoin, the prompts back to Enter, and size changes up to the party window.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case PT_FORM_CHILD_ENTER:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    OnEnterClick();
                break;
            case PT_FORM_CHILD_REMOVE:
            case PT_FORM_CHILD_LEAVE:
                if (rec.notifyId == PT_BUTTON_NOTIFY_RELAYOUT) {
                    FrameInvalidate(m_frameId);
                    FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RESIZE, 0, 0);
                }
                break;
            case PT_FORM_CHILD_INVITE:
                if (rec.notifyId == PT_INVITE_PANEL_NOTIFY_SELECTION && rec.param)
                    FrameSendMessage(Child(PT_FORM_CHILD_REMOVE), PT_BUTTON_MSG_SET_SELECTION,
                                     reinterpret_cast<void*>(rec.param), nullptr);
                else if (rec.notifyId == PT_INVITE_PANEL_NOTIFY_RESIZE)
                    FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_RESIZE, 0, 0);
                break;
            case PT_FORM_CHILD_JOIN:
                if (rec.notifyId == PT_JOIN_NOTIFY_COUNT)
                    ShowJoin(rec.param != 0);
                break;
            case PT_FORM_CHILD_PROMPT_REFUSED:
            case PT_FORM_CHILD_PROMPT_NOT_FULL:
                if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                    // The prompt goes before Enter runs, so a new refusal opens a fresh prompt and
                    // does not meet the old one.
                    FrameDestroy(rec.childId);
                    // Accepting the not-full question enters as confirmed; accepting a refusal's
                    // prompt tries again unconfirmed.
                    Enter(rec.childCode == PT_FORM_CHILD_PROMPT_NOT_FULL);
                } else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                    FrameDestroy(rec.childId);
                }
                break;
            default:
                break;
        }
    }

    void OnUiMessage(uint32_t msgId, void* msg)
    {
        switch (msgId) {
            case CHAR_UI_MSG_PARTY_PANEL_VALUE:
            case PARTY_UI_MSG_MISSION_FLAG:
                UpdateModes();
                return;
            case PARTY_UI_MSG_BATTLE_ACTIVE: {
                // The key left by the mission status button is taken and cleared before use, so it
                // serves one battle. With a key the battle is joined at once; without one, an
                // active battle makes the guide appear.
                const uint32_t key = m_pendingKey;
                m_pendingKey = 0;
                if (key) {
                    PartyCliJoinBattleOfTournament(key);
                } else if (msg && *static_cast<const uint32_t*>(msg)) {
                    uint32_t show = 1;
                    FrameBroadcastMessage(PT_UI_MSG_BATTLE_GUIDE, &show, nullptr);
                }
                return;
            }
            case PARTY_UI_MSG_REQUEST_STATUS:
                // The request has been answered, so the key waiting for it is dropped too;
                // otherwise a later battle would be joined with it.
                m_flags &= ~PTFORM_FLAG_REQUESTED;
                m_pendingKey = 0;
                UpdateEnter();
                return;
            case PARTY_UI_MSG_LEADER:
                UpdateEnter();
                UpdateModes();
                return;
            case PARTY_UI_MSG_MEMBERSHIP_LOCK:
                m_flags &= ~PTFORM_FLAG_REQUESTED;
                UpdateEnter();
                FrameShow(Child(PT_FORM_CHILD_TOGGLE), PartyCliHasPending() ? 0 : 1);
                return;
            case PARTY_UI_MSG_FORMATIONS:
                // The list has arrived: the request is over and the selection counts as open, so
                // the button stays grey. The message's pointer passes through the party window to
                // its parent.
                m_flags = (m_flags | PTFORM_FLAG_SELECT_OPEN) & ~PTFORM_FLAG_REQUESTED;
                UpdateEnter();
                FrameNotifyParent(m_frameId, PT_FORM_NOTIFY_SELECT_MISSION, 0, uintptr_t(msg));
                return;
            case PARTY_UI_MSG_JOIN_STATUS:
                if (msg)
                    OnRefused(*static_cast<const PartyCliJoinStatusRec*>(msg));
                return;
            case MISSION_STATUS_UI_MSG_BUTTON_0: {
                const uint32_t key = msg ? *static_cast<const uint32_t*>(msg) : 0;
                // With a request already active the tournament can be joined directly and the
                // guide is hidden. Otherwise the key has to wait until the enter button has
                // started a request.
                if (PartyCliIsRequestActive()) {
                    PartyCliJoinBattleOfTournament(key);
                    uint32_t hide = 0;
                    FrameBroadcastMessage(PT_UI_MSG_BATTLE_GUIDE, &hide, nullptr);
                } else if (const uint32_t enter = Child(PT_FORM_CHILD_ENTER)) {
                    // Stored before the click, because the click may run the whole path through
                    // OnEnterClick and Enter before it returns, and PARTY_UI_MSG_BATTLE_ACTIVE
                    // looks for the key.
                    m_pendingKey = key;
                    CtlBtnClick(enter);
                }
                return;
            }
            default:
                return;
        }
    }

    // From the top: the mode panel; from the bottom: the join panel and its
    // rule, then the buttons (reading 1, 2, 0, 4 downwards); the invitation
    // panel fills what is left.
    static float ButtonWidth(uint32_t button, float width)
    {
        const float w = FrameMeasure(button, FramePoint{width, 100000}).x;
        // The panel's width wins over the minimum: in a panel of 280 a measured 90 becomes 120 and
        // 150 stays 150, while in a panel of 100 both become 100.
        return std::min(std::max(w, PTFORM_BUTTON_WIDTH), width);
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // An offer of 400 is cut to 280 and one of 200 is kept; 0 or less counts as no limit and
        // gives 280.
        const float width = rec->maxWidth > 0 ? std::min(rec->maxWidth, PTFORM_WIDTH) : PTFORM_WIDTH;
        FrameAnswerMeasure(msg, FramePoint{width, Measure(width)});
        KeepFromBase(1);
    }

    // Measure adds up the same rows with the same gaps, so a change to either must be made in
    // both. With four buttons and neither modes nor join panel, a height of 400 leaves 400 - 4 *
    // 28 = 288 for the invitation panel.
    void Layout(float width, float height) override
    {
        float top = 0;
        const uint32_t modes = Child(PT_FORM_CHILD_MODES);
        if (modes && FrameIsShown(modes))
            top = PartyStack(modes, 0, PTFORM_HALF, width, height);
        float bottom = 0;
        const uint32_t join = Child(PT_FORM_CHILD_JOIN);
        if (join && FrameIsShown(join)) {
            // A join panel 100 high covers 6 to 106, the rule 112 to 116, and the buttons start at
            // 116.
            const float h = PartyMeasureHeight(join, width);
            FrameSetRect(join, FramePoint{0, PTFORM_HALF}, FramePoint{width, h});
            bottom = PTFORM_HALF + h + PTFORM_HALF;
            FrameSetRect(Child(PT_FORM_CHILD_RULE), FramePoint{0, bottom},
                         FramePoint{width, PTFORM_RULE_HEIGHT});
            bottom += PTFORM_RULE_HEIGHT;
        }
        // Placed from the bottom up, so the first code here is the lowest button. A missing or
        // hidden button takes no space.
        for (uint32_t code : {PT_FORM_CHILD_TOGGLE, PT_FORM_CHILD_ENTER, PT_FORM_CHILD_LEAVE,
                              PT_FORM_CHILD_REMOVE}) {
            const uint32_t button = Child(code);
            if (!button || !FrameIsShown(button))
                continue;
            const float w = ButtonWidth(button, width);
            FrameSetRect(button, FramePoint{(width - w) / 2, bottom},
                         FramePoint{w, PTFORM_BUTTON_HEIGHT});
            bottom += PTFORM_BUTTON_HEIGHT + PTFORM_GAP;
        }
        if (const uint32_t invite = Child(PT_FORM_CHILD_INVITE))
            FrameSetRect(invite, FramePoint{0, bottom},
                         FramePoint{width, std::max(height - bottom - top, 0.0f)});
        // The prompts are centred over the panel and take no part in the stacking or in Measure.
        for (uint32_t code : {PT_FORM_CHILD_PROMPT_REFUSED, PT_FORM_CHILD_PROMPT_NOT_FULL}) {
            if (const uint32_t box = Child(code)) {
                const FramePoint size = FrameMeasure(box, FramePoint{width, height});
                FrameSetRect(box, FramePoint{(width - size.x) / 2, (height - size.y) / 2}, size);
            }
        }
    }
    float Measure(float width) const
    {
        float h = 0;
        const uint32_t modes = Child(PT_FORM_CHILD_MODES);
        if (modes && FrameIsShown(modes))
            h += PTFORM_HALF + PartyMeasureHeight(modes, width);
        const uint32_t join = Child(PT_FORM_CHILD_JOIN);
        if (join && FrameIsShown(join))
            h += PTFORM_HALF + PartyMeasureHeight(join, width) + PTFORM_HALF + PTFORM_RULE_HEIGHT;
        for (uint32_t code : {PT_FORM_CHILD_TOGGLE, PT_FORM_CHILD_ENTER, PT_FORM_CHILD_LEAVE,
                              PT_FORM_CHILD_REMOVE}) {
            const uint32_t button = Child(code);
            if (button && FrameIsShown(button))
                h += PTFORM_BUTTON_HEIGHT + PTFORM_GAP;
        }
        // PartyMeasureHeight gives 0 for a child that is missing or hidden, so no test is needed
        // here.
        h += PartyMeasureHeight(Child(PT_FORM_CHILD_INVITE), width);
        return h;
    }

    // A tournament key waiting for the request that the enter button started; 0 means none.
    uint32_t m_pendingKey = 0;
    uint32_t m_flags = 0;
    // What ShowJoin last applied, and the first thing the placement answer looks at.
    bool m_joinShown = false;
};

} // namespace

// The mission choice flag outranks everything else; battle outposts and the remaining maps are
// told apart after that.
uint32_t PartyEnterCaption()
{
    const uint32_t flags = MissionCliGetMapFlags();
    const uint32_t type = MissionCliGetMapType();
    if (flags & PTFORM_MAP_FLAG_CHOOSE)
        return PTFORM_TEXT_CHOOSE;
    if (!PtUtilIsBattleOutpost()) {
        if (type == PTFORM_MAP_TYPE_SPECIAL)
            return PTFORM_TEXT_TYPE9;
        return (flags & MISSION_FLAG_40000) ? UI_TEXT_ENTER_MISSION : PTFORM_TEXT_EXPLORE;
    }
    return type == PT_UTIL_MAP_TYPE_BATTLE_B ? PTFORM_TEXT_BATTLE15 : PTFORM_TEXT_BATTLE4;
}

// With map flags 0x100 and a threshold of 4, a party of 3 is asked and a party of 4 is not; with
// 0x80100 nobody is.
bool PartyEnterNeedsConfirm(unsigned partySize)
{
    return (MissionCliGetMapFlags() & PTFORM_CONFIRM_MASK) == PTFORM_CONFIRM_VALUE &&
           partySize < PtUtilGetMapPartyThreshold();
}

// Answers the party window's questions and orders itself and leaves the rest to the shared
// procedure, which binds messages to CPtFormation.
int32_t PartyFormationProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case PT_FORM_MSG_PLACEMENT:
            if (!out) {
                LOG_AT(1, "Party: placement asked without an answer word");
                return 0;
            }
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CPtFormation>(hdr)->m_joinShown
                                               ? PTFORM_PLACE_JOIN
                                           : PtUtilIsFormationMap() ? PTFORM_PLACE_FORMATION
                                                                    : PTFORM_PLACE_OTHER;
            return 0;
        // The window subtracts this height when it works out its minimum, since the roster inside
        // can scroll. Without an invitation panel the answer is 0.
        case PT_FORM_MSG_INVITE_HEIGHT:
            if (out) {
                const uint32_t invite =
                    UiCtlInstanceOf<CPtFormation>(hdr)->Child(PT_FORM_CHILD_INVITE);
                *static_cast<float*>(out) = invite ? FrameMeasureUnbounded(invite).y : 0;
            }
            return 0;
        case PT_FORM_MSG_MISSION:
            UiCtlInstanceOf<CPtFormation>(hdr)->OnMission(static_cast<const uint32_t*>(msg));
            return 0;
        case PT_FORM_MSG_SELECT_OPEN: {
            CPtFormation* panel = UiCtlInstanceOf<CPtFormation>(hdr);
            // The pointer is used purely as yes or no and is not read: null means the mission
            // selection has closed.
            if (msg)
                panel->m_flags |= PTFORM_FLAG_SELECT_OPEN;
            else
                panel->m_flags &= ~PTFORM_FLAG_SELECT_OPEN;
            panel->UpdateEnter();
            return 0;
        }
        default:
            return PtUtilUiBoundProc<CPtFormation>(hdr, msg, out);
    }
}

int32_t PartyInvitePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case AV_MSG_TARGETS:
            // A message without a record clears the target.
            UiCtlInstanceOf<CPtInvitePanel>(hdr)->SetTarget(
                msg ? static_cast<const AvTargetMsg*>(msg)->primary : 0);
            return 0;
        // Taken here and not in OnUiMessage, so their records are not read as member records.
        case PARTY_UI_MSG_LEADER:
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            UiCtlInstanceOf<CPtInvitePanel>(hdr)->UpdateState();
            return 0;
        default:
            return PtUtilUiBoundProc<CPtInvitePanel>(hdr, msg, out);
    }
}
