// The small controls the party lists share: the team agent entry (an
// agent's status bar with its numbered commander button), the commander
// button itself, and the party's status bar.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Both the team agent entry and the party's status bar start from this height, so changing it
// moves the two together.
const float PTAGENT_BAR_HEIGHT = 20;
const float PTAGENT_BUTTON = 20;

// The commander number of a commandable agent: after the heroes, its place
// in the character's summary table (0 when it is not there).
uint32_t PtagentCommanderNumber(uint32_t agentId)
{
    // The position is counted from 1 while the table is walked and is then added to the hero
    // count. With 3 heroes, the agent in the second place of the table gets 3 + 2 = 5. Because a
    // match yields at least 1, the 0 at the end can stand for an agent that was not found.
    unsigned cursor = 0;
    uint32_t position = 0;
    CharCliPet pet;
    while (CharCliPetEnum(&cursor, &pet)) {
        ++position;
        if (pet.agent == agentId)
            return CharCliHeroGetCount() + position;
    }
    return 0;
}

// An entry is filled once by Create, and UpdateCommander then brings its button up to date
// whenever the agent's summary is announced. Broadcasts do not reach it through the virtual
// methods: PartyTeamAgentProc takes them first and compares the agent id, because each entry hears
// about other agents too.
class CPtTeamAgent : public CPtMeasured
{
  public:
    void OnCreate(void* msg) override
    {
        Create(FrameCreateParam<PartyCliEntryRec>(msg));
        KeepFromBase();
    }
    // The commander button's check: the commander window of the agent opens
    // or closes.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == PT_ENTRY_CHILD_COMMANDER &&
            (rec->notifyId == CTLBTN_NOTIFY_CHECKED || rec->notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
            // The broadcast carries the address of a local copy, so a receiver cannot change the
            // entry's own id through it.
            uint32_t agentId = m_agentId;
            FrameBroadcastMessage(rec->notifyId == CTLBTN_NOTIFY_CHECKED
                                      ? GM_MSG_PET_COMMANDER_OPEN
                                      : GM_MSG_PET_COMMANDER_CLOSE,
                                  &agentId, nullptr);
        }
        KeepFromBase();
    }
    void OnEnable(void* msg) override
    {
        // Here the message pointer is itself the flag: null disables, anything else enables. It
        // must not be dereferenced.
        PtUtilEnableEntry(m_frameId, uintptr_t(msg) != 0);
    }
    float Measure(float /*width*/) const override { return PTAGENT_BAR_HEIGHT; }

    void Create(const PartyCliEntryRec* rec)
    {
        // The record's entry field points at the agent id. Without a record or an id, the entry
        // logs and stays empty: no bar, no button, no registered message, and m_agentId remains 0.
        const auto* agent = rec ? static_cast<const uint32_t*>(rec->entry) : nullptr;
        if (!agent) {
            LOG_AT(1, "Party: team agent entry without its record");
            return;
        }
        m_agentId = *agent;
        PtUtilMakeEntryBar(m_frameId, m_agentId);
        PartyCommanderButtonCreate(m_frameId);
        FrameRegisterMessage(m_frameId, PT_UI_MSG_AGENT_SUMMARY);
        // Creation passes false, so the parent is not notified while it is still making the entry.
        // The later call, on a summary message, passes true.
        UpdateCommander(false);
    }

    // Shows or hides the button by whether the agent has a summary. For a commandable agent it
    // goes on to refresh the number and the check and to listen for the commander's messages. The
    // layout is invalidated before the early return, since the bar's width depends on the button
    // in both cases.
    void UpdateCommander(bool notify)
    {
        const uint32_t button = FrameGetChild(m_frameId, PT_ENTRY_CHILD_COMMANDER);
        CharCliPet summary;
        const bool commandable = CharCliAgentGetSummary(m_agentId, &summary);
        FrameShow(button, commandable ? 1 : 0);
        FrameInvalidate(m_frameId);
        if (!commandable)
            return;
        // A 0 is logged but still put on the button, so the mismatch does not stop the entry from
        // working.
        m_number = PtagentCommanderNumber(m_agentId);
        if (!m_number)
            LOG_AT(1, "Party: commandable agent %u is not in the summary table", m_agentId);
        PartyCommanderButtonSetNumber(button, m_number);
        PartyCommanderButtonAsk(button, m_agentId, PET_COMMANDER_UI_MSG_IS_OPEN);
        // These messages are registered here and not in Create, so an entry whose agent was never
        // commandable does not receive them.
        for (uint32_t id :
             {PET_COMMANDER_UI_MSG_CLOSED, PET_COMMANDER_UI_MSG_OPENED, PET_COMMANDER_UI_MSG_GET_NUMBER})
            FrameRegisterMessage(m_frameId, id);
        if (notify)
            FrameNotifyParent(m_frameId, PT_AGENT_NOTIFY_COMMANDABLE, m_agentId, 0);
    }

    void Layout(float width, float height) override
    {
        // Vertical positions count from the bottom, so height - PTAGENT_BUTTON puts the button at
        // the top edge. In a 200 by 20 entry the button takes 0 to 20 and the bar the remaining
        // 180; with the button hidden the bar starts at 0 and takes all 200. The max keeps the bar
        // from a negative width in a very narrow entry.
        float left = 0;
        const uint32_t button = FrameGetChild(m_frameId, PT_ENTRY_CHILD_COMMANDER);
        if (button && FrameIsShown(button)) {
            FrameSetRect(button, FramePoint{0, height - PTAGENT_BUTTON},
                         FramePoint{PTAGENT_BUTTON, PTAGENT_BUTTON});
            left = PTAGENT_BUTTON;
        }
        FrameSetRect(FrameGetChild(m_frameId, PT_ENTRY_CHILD_BAR), FramePoint{left, 0},
                     FramePoint{std::max(width - left, 0.0f), height});
    }

    uint32_t m_agentId = 0;
    // The number last shown on the button, kept so that PartyTeamAgentProc can answer the
    // commander's question without walking the table again.
    uint32_t m_number = 0;
};

} // namespace

int32_t PartyTeamAgentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Messages from FRAME_UI_MSG_FIRST up are read as starting with an agent id, which also fits
    // PtAgentQueryRec with agentId as its first word. Lower ids may carry a plain value in msg, as
    // the enable message does, so the pointer must not be read for them.
    const uint32_t agent = msg && hdr->msgId >= FRAME_UI_MSG_FIRST ? *static_cast<const uint32_t*>(msg) : 0;
    switch (hdr->msgId) {
        case PT_UI_MSG_AGENT_SUMMARY: {
            CPtTeamAgent* entry = UiCtlInstanceOf<CPtTeamAgent>(hdr);
            if (agent == entry->m_agentId)
                entry->UpdateCommander(true);
            return 0;
        }
        case PET_COMMANDER_UI_MSG_GET_NUMBER: {
            const CPtTeamAgent* entry = UiCtlInstanceOf<CPtTeamAgent>(hdr);
            // Only the entry of the asked agent writes the answer; the others leave it as it was.
            if (agent == entry->m_agentId)
                static_cast<PtAgentQueryRec*>(msg)->answer = entry->m_number;
            return 0;
        }
        case PET_COMMANDER_UI_MSG_CLOSED:
        case PET_COMMANDER_UI_MSG_OPENED:
            // Keeps the check in step with the window when something other than this button opened
            // or closed it.
            if (agent == UiCtlInstanceOf<CPtTeamAgent>(hdr)->m_agentId)
                CtlBtnSetChecked(FrameGetChild(hdr->frameId, PT_ENTRY_CHILD_COMMANDER),
                                 hdr->msgId == PET_COMMANDER_UI_MSG_OPENED);
            return 0;
        default:
            return UiCtlBoundProc<CPtTeamAgent, FrameDefProc>(hdr, msg, out);
    }
}

namespace {

// The commander button: a check button that reports when it becomes
// checked and when it becomes unchecked.
class CPtCommanderButton : public UiCtlInstance
{
  public:
    // Turns a click into a toggle: an unchecked button becomes checked and reports
    // CTLBTN_NOTIFY_CHECKED, a checked one the reverse. The state is set before the parent is
    // told, so a parent that reads the button sees the new value. Other notifications go on to the
    // base.
    void OnNotify(void* msg, void* /*handled*/) override
    {
        auto* rec = static_cast<FrameNotifyRec*>(msg);
        if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        const bool checked = !CtlBtnGetChecked(m_frameId);
        CtlBtnSetChecked(m_frameId, checked);
        FrameNotifyParent(m_frameId, checked ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0,
                          0);
        rec->handled = 1;
        KeepFromBase();
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{PTAGENT_BUTTON, PTAGENT_BUTTON});
        KeepFromBase(1);
    }
};

// The party's status bar: the HUD's, a fixed row high, a little higher when
// a pixel is larger than a unit.
class CPtStatusBar : public UiCtlInstance
{
  public:
    void OnMeasure(void* msg) override
    {
        // With a pixel unit of 1 or less the row is 20 high; above 1 it is 24, snapped to the
        // pixel grid.
        float h = PTAGENT_BAR_HEIGHT;
        if (FrameGetPixelUnit() > 1)
            h = FrameSnapToPixel(h + 4);
        FrameAnswerMeasureRow(msg, h);
        KeepFromBase(1);
    }
};

} // namespace

int32_t PartyCommanderButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CPtCommanderButton, UiCtlBtnProc>(hdr, msg, out);
}

uint32_t PartyCommanderButtonCreate(uint32_t entry)
{
    return FrameCreate(entry, FRAME_STYLE_PARENT_RELAYOUT, PT_ENTRY_CHILD_COMMANDER,
                       PartyCommanderButtonProc, nullptr, u"Commander");
}

void PartyCommanderButtonSetNumber(uint32_t button, uint32_t number)
{
    CtlBtnSetCoded(button, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, number, TEXT_PARAM_END));
}

void PartyCommanderButtonAsk(uint32_t button, uint32_t agentId, uint32_t isOpenMsg)
{
    // The answer starts at 0, so when nobody replies the button ends up unchecked. The query is
    // passed with its own answer field as the out pointer, so a reply through either one lands in
    // the same place.
    PtAgentQueryRec query{agentId, 0};
    FrameBroadcastMessage(isOpenMsg, &query, &query.answer);
    CtlBtnSetChecked(button, query.answer != 0);
}

int32_t PartyStatusBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CPtStatusBar, AgentStatusBarProc>(hdr, msg, out);
}
