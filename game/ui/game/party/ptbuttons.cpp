// The outpost party panel's buttons: the party buttons (remove the selected
// member, leave, party search, the dialog toggle), the mode panel that
// switches the party's mission mode, and the join panel that lists the
// invitations received with its accept and decline buttons.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uitip.h"
#include "game/const/const.h"

#include <algorithm>

namespace {

// Indexed by the button's type, so the entries must stay in the order of the PT_BUTTON_ types;
// PartyButtonProc checks the range before it reads one.
const uint32_t PTBUTTON_CAPTIONS[PT_BUTTON_TYPES] = {1209, 1212, 79358, 57810};
const uint32_t PTBUTTON_TEXT_REMOVE = 1209;
const uint32_t PTBUTTON_TEXT_CANCEL = 1211;
const uint32_t PTBUTTON_TEXT_NOT_YOUR_HERO = 51805;
const uint32_t PTBUTTON_TEXT_NOT_ALLOWED = 51806;
// Indexed by type like the captions. The remove button does not take its tip from here, because
// TipText picks that one from the button's state.
const uint32_t PTBUTTON_TIPS[PT_BUTTON_TYPES] = {1209, 39942, 79355, 52266};
// Passed to CharCliHeroKickFromParty when leaving, in the place where RemoveSelected passes the
// number of one hero.
const uint32_t PTBUTTON_HERO_ALL = 38;
const uint32_t PTBUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND;
// The party search window's going and coming (the search button redraws)
// and the party's changes.
const uint32_t PTBUTTON_MSGS[] = {
    PT_UTIL_UI_MSG_SEARCH_DESTROYED, PT_UTIL_UI_MSG_SEARCH_CREATED, PARTY_UI_MSG_HENCHMAN_ADD,
    PARTY_UI_MSG_HENCHMAN_REMOVE,    PARTY_UI_MSG_HERO_ADD,         PARTY_UI_MSG_HERO_REMOVE,
    PARTY_UI_MSG_LEADER,             PARTY_UI_MSG_PLAYER_ADD,       PARTY_UI_MSG_PLAYER_REMOVE,
    PARTY_UI_MSG_MEMBERSHIP_LOCK};

// The two mode texts serve twice: as the captions of the mode buttons and as the text that names
// the current mode.
const uint32_t PTMODE_TEXT_MISSION = 61769;
const uint32_t PTMODE_TEXT_PLAIN = 64897;
// Side of a mode button and also the height of the panel's row, so OnSize and OnMeasure have to
// share it.
const float PTMODE_BUTTON = 24;

const uint32_t PTJOIN_TEXT_ACCEPT = 1219;
const uint32_t PTJOIN_TEXT_DECLINE = 1220;
const uint32_t PTJOIN_BUTTON_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const float PTJOIN_BUTTON_WIDTH = 100;
// Layout reserves this height for the buttons and Measure adds it to the roster's height; both
// must use the same value or the roster is cut short.
const float PTJOIN_BUTTON_HEIGHT = 26;

// ---------------------------------------------------------------------------
// Party button

class CPtButton : public UiCtlInstance
{
  public:
    // The create parameter is the button's type.
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        m_type = FrameWordOf(FrameCreateParam<void>(msg));
        // An unknown type is kept in m_type, but nothing is registered or updated for it. The
        // later paths tolerate it: TipText gives CONST_TEXT_NONE and Perform does nothing.
        if (m_type >= PT_BUTTON_TYPES) {
            LOG_AT(1, "Party: party button of unknown type %u", m_type);
            return;
        }
        // UpdateRemove and UpdateLeave return at once for buttons of another type, so both can be
        // called blindly. The search and toggle buttons get their tip from the last call.
        UpdateRemove();
        UpdateLeave();
        UpdateTip();
        for (uint32_t id : PTBUTTON_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    // A click: the parent hears of the action before it is done.
    void OnNotify(void* msg, void* /*handled*/) override
    {
        auto* rec = static_cast<FrameNotifyRec*>(msg);
        if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        rec->handled = 1;
        KeepFromBase();
        FrameNotifyParent(m_frameId, PT_BUTTON_NOTIFY_ACTION, 0, 0);
        Perform();
    }

    // Hides the remove button while the party has something pending and enables it when the
    // current selection may be removed. It runs again whenever the selection, the leader or the
    // pending state changes.
    void UpdateRemove()
    {
        if (m_type != PT_BUTTON_REMOVE)
            return;
        const bool pending = PartyCliHasPending();
        FrameShow(m_frameId, pending ? 0 : 1);
        FrameNotifyParent(m_frameId, PT_BUTTON_NOTIFY_RELAYOUT, 0, 0);
        FrameEnable(m_frameId, !pending && RemoveAllowed() ? 1 : 0);
        // The tip comes last because TipText reads the enabled state that was set just above.
        UpdateTip();
    }
    // Decides by member type. A hero may be removed by its owner, leader or not; a player by the
    // leader, who cannot pick himself; any other type by the leader.
    bool RemoveAllowed() const
    {
        if (!m_selection.selected)
            return false;
        switch (m_selection.memberType) {
            case PT_MEMBER_HERO: {
                uint32_t owner = 0;
                // The selection code of a hero packs the owning player and the hero's agent; just
                // the owner matters here, so the agent is not asked for.
                PtUtilSplitHeroKey(m_selection.code, &owner, nullptr);
                return owner == MissionCliGetPlayerId();
            }
            case PT_MEMBER_PLAYER:
                return m_selection.code != MissionCliGetPlayerId() && PartyCliIsLeader();
            default:
                return PartyCliIsLeader();
        }
    }

    void UpdateLeave()
    {
        if (m_type != PT_BUTTON_LEAVE)
            return;
        // Players, henchmen and heroes all count as company. One player with one hero makes 2 and
        // shows the button; a player alone makes 1 and hides it.
        const unsigned members = PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0) +
                                 PartyCliGetHeroCount(0);
        FrameShow(m_frameId, members >= 2 && !PartyCliHasPending() ? 1 : 0);
        FrameNotifyParent(m_frameId, PT_BUTTON_NOTIFY_RELAYOUT, 0, 0);
        UpdateTip();
    }

    // For the remove button the tip says what a click would do or, when the button is disabled,
    // why it cannot. The tests run in order, and those after the first assume a disabled button.
    uint32_t TipText() const
    {
        if (m_type != PT_BUTTON_REMOVE)
            return m_type < PT_BUTTON_TYPES ? PTBUTTON_TIPS[m_type] : CONST_TEXT_NONE;
        // An enabled button withdraws an outgoing invitation but removes a member of any other
        // type, hence the two texts.
        if (FrameIsEnabled(m_frameId))
            return m_selection.memberType == PT_MEMBER_INVITE_OUT ? PTBUTTON_TEXT_CANCEL
                                                                  : PTBUTTON_TEXT_REMOVE;
        if (!m_selection.selected)
            return PTBUTTON_TEXT_REMOVE;
        // A selected hero fails RemoveAllowed for one reason: another player owns it.
        if (m_selection.memberType == PT_MEMBER_HERO)
            return PTBUTTON_TEXT_NOT_YOUR_HERO;
        // The leader may remove every player but himself, so this case is his own entry, and the
        // plain text is shown instead of a refusal.
        if (m_selection.memberType == PT_MEMBER_PLAYER && PartyCliIsLeader())
            return PTBUTTON_TEXT_REMOVE;
        return PTBUTTON_TEXT_NOT_ALLOWED;
    }
    void UpdateTip()
    {
        const uint32_t tip = TipText();
        // Goes on when the text id differs from the one in m_tip, so frequent updates do not set
        // the same tip again.
        if (!UiCtlChange(&m_tip, tip))
            return;
        const char16_t* text = TextEncodeId(tip);
        UiTipSetText(m_frameId, text);
    }

    // Carries out the action of the button's type. Both a click and PT_BUTTON_MSG_PERFORM end
    // here, after the parent was notified.
    void Perform()
    {
        switch (m_type) {
            case PT_BUTTON_REMOVE:
                if (!m_selection.selected)
                    return;
                RemoveSelected();
                // Dropping the selection before UpdateRemove leaves the button disabled, so the
                // same member cannot be removed twice by a second click. It stays so until
                // PT_BUTTON_MSG_SET_SELECTION brings a new selection.
                m_selection = {};
                UpdateRemove();
                return;
            case PT_BUTTON_LEAVE:
                PartyCliLeave();
                // Leaving the party and dismissing the heroes are two separate requests.
                CharCliHeroKickFromParty(PTBUTTON_HERO_ALL);
                return;
            case PT_BUTTON_SEARCH:
                // The button opens no window itself; it broadcasts the request and leaves the rest
                // to whoever listens. The dialog toggle works the same way.
                FrameBroadcastMessage(PT_UI_MSG_SEARCH_BUTTON, nullptr, nullptr);
                return;
            case PT_BUTTON_TOGGLE:
                FrameBroadcastMessage(PT_UI_MSG_TOGGLE_DIALOG, nullptr, nullptr);
                return;
            default:
                return;
        }
    }

    // The meaning of the code depends on the member type: a henchman, a packed hero key, an
    // invitation or a player. It must therefore be read together with memberType.
    void RemoveSelected() const
    {
        const uint32_t code = m_selection.code;
        if (!code) {
            LOG_AT(1, "Party: remove without a member code");
            return;
        }
        switch (m_selection.memberType) {
            case PT_MEMBER_HENCHMAN:
                PartyCliKickHenchman(code);
                return;
            case PT_MEMBER_HERO: {
                uint32_t owner = 0, heroAgent = 0;
                PtUtilSplitHeroKey(code, &owner, &heroAgent);
                const CharCliHeroActive* hero = CharCliHeroGetByAgent(heroAgent);
                // PT_BUTTON_MSG_PERFORM gets here without passing through RemoveAllowed, so the
                // owner is tested again. The lookup can also fail, and hero is read below.
                if (owner != MissionCliGetPlayerId() || !heroAgent || !hero) {
                    LOG_AT(1, "Party: hero agent %u of player %u cannot be removed", heroAgent,
                           owner);
                    return;
                }
                // The kick wants the hero's number, not the agent held in the key, which is why
                // the active hero was looked up first.
                CharCliHeroKickFromParty(hero->hero);
                return;
            }
            case PT_MEMBER_INVITE_OUT:
                PartyCliCancelOutgoing(code);
                return;
            case PT_MEMBER_PLAYER:
                PartyCliKickPlayer(code);
                return;
            // Incoming invitations end here and nothing is sent; they are answered in the join
            // panel.
            default:
                return;
        }
    }

    uint32_t m_type = 0;
    // Text id of the tip last set; UpdateTip compares against it.
    uint32_t m_tip = CONST_TEXT_NONE;
    // A copy handed over by PT_BUTTON_MSG_SET_SELECTION, not a live view of the roster.
    PtSelection m_selection = {};
};

// ---------------------------------------------------------------------------
// Join panel

class CPtJoin : public CPtMeasured
{
  public:
    // Creates both buttons and the roster before calling Update, which asks the roster for its
    // selection and looks up the buttons.
    void OnCreate(void*) override
    {
        KeepFromBase();
        MakeButton(PT_JOIN_CHILD_ACCEPT, PTJOIN_TEXT_ACCEPT, u"BtnAccept");
        MakeButton(PT_JOIN_CHILD_DECLINE, PTJOIN_TEXT_DECLINE, u"BtnDecline");
        // The roster page is given the address of this value, so it needs static storage to stay
        // valid after OnCreate returns. All join panels share it.
        static uint32_t s_ownParty;
        s_ownParty = 0;
        CtlViewCreateRec page = {FRAME_STYLE_PARENT_RELAYOUT |
                                     PT_ROSTER_STYLE_INCOMING_ONLY,
                                 PartyRosterProc, &s_ownParty};
        FrameCreate(m_frameId,
                    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE |
                        FRAME_STYLE_PARENT_UPDATE,
                    PT_JOIN_CHILD_ROSTER, UiCtlViewProc, &page, u"Invites");
        Update();
        FrameRegisterMessage(m_frameId, PARTY_UI_MSG_LEADER);
    }

    // Clicks answer the selected invitation, a new count from the roster is passed on to the
    // parent, and a changed selection re-evaluates the buttons.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == PT_JOIN_CHILD_ACCEPT && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            Answer(true);
        else if (rec->childCode == PT_JOIN_CHILD_DECLINE && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            Answer(false);
        else if (rec->childCode == PT_JOIN_CHILD_ROSTER && rec->notifyId == PT_NOTIFY_COUNT)
            FrameNotifyParent(m_frameId, PT_JOIN_NOTIFY_COUNT, rec->param, 0);
        else if (rec->childCode == PT_JOIN_CHILD_ROSTER && rec->notifyId == PT_NOTIFY_SELECTION)
            Update();
    }

    void MakeButton(uint32_t code, uint32_t textId, const char16_t* name)
    {
        const uint32_t button =
            FrameCreate(m_frameId, PTJOIN_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, name);
        CtlBtnSetCoded(button, TextEncodeId(textId));
        // Starts disabled; Update enables it once an incoming invitation is selected.
        FrameEnable(button, 0);
    }

    // Asks the roster each time instead of keeping a copy, so Update and Answer work on what is
    // selected at that moment.
    PtSelection Selection() const
    {
        return FrameAsk<PtSelection>(FrameGetChild(m_frameId, PT_JOIN_CHILD_ROSTER),
                                     PT_ROSTER_MSG_GET_SELECTION);
    }

    // The buttons are shown to the party leader alone, and enabled when the selected entry is an
    // incoming invitation with a code.
    void Update()
    {
        const bool shown = PartyCliIsLeader();
        const PtSelection sel = Selection();
        const bool enabled = shown && sel.selected && sel.memberType == PT_MEMBER_INVITE_IN &&
                             sel.code != 0;
        for (uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            // Compared before FrameShow, since afterwards the two would no longer differ. Layout
            // and Measure depend on the buttons being shown, so a change invalidates the panel.
            if ((FrameIsShown(button) != 0) != shown)
                FrameInvalidate(m_frameId);
            FrameShow(button, shown ? 1 : 0);
            FrameEnable(button, enabled ? 1 : 0);
        }
    }

    void Answer(bool accept)
    {
        const PtSelection sel = Selection();
        if (sel.memberType != PT_MEMBER_INVITE_IN || !sel.code) {
            LOG_AT(1, "Party: join answer without a selected invitation");
            return;
        }
        if (accept)
            PartyCliAcceptIncoming(sel.code);
        else
            PartyCliDeclineIncoming(sel.code);
        // Both buttons go dead after an answer, so the invitation is not answered twice; the next
        // Update decides about them again.
        FrameEnable(FrameGetChild(m_frameId, PT_JOIN_CHILD_ACCEPT), 0);
        FrameEnable(FrameGetChild(m_frameId, PT_JOIN_CHILD_DECLINE), 0);
    }

    void Layout(float width, float height) override
    {
        const uint32_t decline = FrameGetChild(m_frameId, PT_JOIN_CHILD_DECLINE);
        const uint32_t accept = FrameGetChild(m_frameId, PT_JOIN_CHILD_ACCEPT);
        float bottom = 0;
        // Testing one button is enough because Update shows and hides both together.
        if (FrameIsShown(accept)) {
            FrameSetRect(decline, FramePoint{0, 0},
                         FramePoint{PTJOIN_BUTTON_WIDTH, PTJOIN_BUTTON_HEIGHT});
            FrameSetRect(accept, FramePoint{PTJOIN_BUTTON_WIDTH, 0},
                         FramePoint{PTJOIN_BUTTON_WIDTH, PTJOIN_BUTTON_HEIGHT});
            bottom = PTJOIN_BUTTON_HEIGHT;
        }
        // The roster takes what the buttons leave. With a height of 200 it starts at 26 and is 174
        // high; without buttons it fills the panel. The clamp keeps the height from going negative
        // in a panel lower than 26.
        FrameSetRect(FrameGetChild(m_frameId, PT_JOIN_CHILD_ROSTER), FramePoint{0, bottom},
                     FramePoint{width, std::max(height - bottom, 0.0f)});
    }
    float Measure(float width) const override
    {
        const uint32_t roster = FrameGetChild(m_frameId, PT_JOIN_CHILD_ROSTER);
        // The large height stands for no limit, so the roster reports the height it wants at this
        // width. A roster of 120 gives 146 with the buttons shown.
        float h = FrameMeasure(roster, FramePoint{width, 100000}).y;
        if (FrameIsShown(FrameGetChild(m_frameId, PT_JOIN_CHILD_ACCEPT)))
            h += PTJOIN_BUTTON_HEIGHT;
        return h;
    }
};

// ---------------------------------------------------------------------------
// Mode panel: two buttons that set the party's mission mode and a text that
// names the current one.

class CPtModePanel : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // The child codes carry meaning: 0 is the button that turns the mission flag on, 1 the one
        // that turns it off, and 2 below is the text. The other methods rely on these numbers.
        for (uint32_t code : {0u, 1u}) {
            const uint32_t button =
                FrameCreate(m_frameId, 0, code, UiCtlBtnProc, nullptr, u"BtnMode");
            CtlBtnSetCoded(button,
                           TextEncodeId(code == 0 ? PTMODE_TEXT_MISSION : PTMODE_TEXT_PLAIN));
        }
        FrameCreate(m_frameId, 0, 2, CtlTextProc, nullptr, u"TxtMode");
        FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
        Refresh();
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == CTLBTN_NOTIFY_CLICKED && rec->childCode <= 1) {
            PartyCliSetMissionFlag(rec->childCode == 0);
            // Refresh reads the flag back from the party client, so the checks and the text follow
            // the party's state rather than the click.
            Refresh();
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{0, size.y - PTMODE_BUTTON},
                     FramePoint{PTMODE_BUTTON, PTMODE_BUTTON});
        FrameSetRect(FrameGetChild(m_frameId, 1), FramePoint{PTMODE_BUTTON, size.y - PTMODE_BUTTON},
                     FramePoint{PTMODE_BUTTON, PTMODE_BUTTON});
        // The text follows the two buttons after a gap of 4. In a panel 200 wide it starts at 52
        // and is 148 wide; a narrower panel than 52 gives it width 0.
        FrameSetRect(FrameGetChild(m_frameId, 2),
                     FramePoint{2 * PTMODE_BUTTON + 4, size.y - PTMODE_BUTTON},
                     FramePoint{std::max(size.x - 2 * PTMODE_BUTTON - 4, 0.0f), PTMODE_BUTTON});
    }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, PTMODE_BUTTON);
        KeepFromBase(1);
    }

    void Refresh() const
    {
        const bool mission = PartyCliIsMissionFlag();
        CtlTextSetCoded(FrameGetChild(m_frameId, 2),
                        TextEncodeId(mission ? PTMODE_TEXT_MISSION : PTMODE_TEXT_PLAIN));
        // Someone who is not the leader still sees the current mode but cannot change it, and nor
        // can the leader while something is pending.
        const bool locked = !PartyCliIsLeader() || PartyCliHasPending();
        for (uint32_t code : {0u, 1u}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            // Checks exactly one button. With the mission flag set, code 0 gives true == true and
            // is checked, while code 1 gives false == true and is not.
            CtlBtnSetChecked(button, (code == 0) == mission);
            FrameEnable(button, locked ? 0 : 1);
        }
    }
};

} // namespace

int32_t PartyButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The button's create parameter is its caption; ours the type.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            // The type has to be read from the create parameter here to choose the caption, which
            // then takes its place as the base button's parameter.
            const uint32_t type = uint32_t(uintptr_t(rec->createParam));
            *rec->baseCreateParam = const_cast<char16_t*>(
                TextEncodeId(type < PT_BUTTON_TYPES ? PTBUTTON_CAPTIONS[type] : CONST_TEXT_NONE));
            return FrameAnswerBase(msg, UiCtlBtnProc, PTBUTTON_STYLES);
        }
        case PT_BUTTON_MSG_SET_SELECTION:
            // Without a selection record the message is ignored and the old selection stays.
            if (msg) {
                CPtButton* button = UiCtlInstanceOf<CPtButton>(hdr);
                button->m_selection = *static_cast<const PtSelection*>(msg);
                button->UpdateRemove();
            }
            return 0;
        case PT_BUTTON_MSG_PERFORM:
            // Same order as a click in OnNotify: the parent is told first, then the action runs.
            FrameNotifyParent(hdr->frameId, PT_BUTTON_NOTIFY_ACTION, 0, 0);
            UiCtlInstanceOf<CPtButton>(hdr)->Perform();
            return 0;
        case PARTY_UI_MSG_LEADER:
            // A new leader changes who may be removed; the leave button depends on the member
            // count and the pending state, so it needs no update.
            UiCtlInstanceOf<CPtButton>(hdr)->UpdateRemove();
            return 0;
        case PARTY_UI_MSG_MEMBERSHIP_LOCK: {
            CPtButton* button = UiCtlInstanceOf<CPtButton>(hdr);
            // The pending state hides both the leave and the remove button, so both are checked
            // again.
            button->UpdateLeave();
            button->UpdateRemove();
            return 0;
        }
        case PT_UTIL_UI_MSG_SEARCH_DESTROYED:
        case PT_UTIL_UI_MSG_SEARCH_CREATED:
            FrameInvalidateContent(hdr->frameId);
            return 0;
        default:
            // Every other party message may change who may leave.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                // Members coming or going change the count that UpdateLeave tests. Messages in
                // this range stop here and do not reach the base button.
                UiCtlInstanceOf<CPtButton>(hdr)->UpdateLeave();
                return 0;
            }
            return UiCtlBoundProc<CPtButton>(hdr, msg, out);
    }
}

int32_t PartyModePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_MODE_PANEL_MSG_REFRESH:
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            // Neither message's data is read; Refresh takes everything from the party client.
            UiCtlInstanceOf<CPtModePanel>(hdr)->Refresh();
            return 0;
        default:
            return UiCtlBoundProc<CPtModePanel, FrameDefProc>(hdr, msg, out);
    }
}

int32_t PartyJoinProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PARTY_UI_MSG_LEADER:
            // The answer buttons are for the leader, so a change of leader can show or hide them.
            UiCtlInstanceOf<CPtJoin>(hdr)->Update();
            return 0;
        default:
            return UiCtlBoundProc<CPtJoin, FrameDefProc>(hdr, msg, out);
    }
}
