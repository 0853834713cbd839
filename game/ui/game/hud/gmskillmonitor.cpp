// The skill monitor (a row of skill icons per agent, the selected target's
// row shown) and the activation bar of the controlled character.
#include "game/ui/game/hud/gmskillmonitor.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillprogress.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "game/ui/game/view/gmmsg.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t SKMON_ICON_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t SKMON_AGENT_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t SKMON_WARMUP_STYLES = GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY | FRAME_STYLE_FILL_PARENT;
const float SKMON_TARGET_FADE = 0.1f;
const float SKMON_ICON_FADE_IN = 0.1f, SKMON_ICON_FADE_OUT = 1.0f;
const float SKMON_ICON_LINGER = 5.0f; // seconds an icon stays after its activation
const float SKWARM_FADE_IN = 1.0f, SKWARM_FADE_FINISHED = 1.0f, SKWARM_FADE_STOPPED = 2.0f;
const float SKWARM_MIN_HEIGHT = 20.0f, SKWARM_HEIGHT_PER_WIDTH = 0.08f;

// The three frames of the file: no frame draws itself, every one lets the
// mouse through.
class CSkmonFrame : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }
    void OnDraw(void* /*msg*/) override { KeepFromBase(); }

    // Depth handed to the next child that is added or, in the monitor, newly selected. It counts
    // up separately in each parent, so a later child gets a larger depth than any earlier one.
    int32_t m_nextDepth = 0;
};

// Parent of the rows. A row is made on the first skill message of an agent, and after that only
// its opacity changes when the target changes, so hidden rows go on collecting icons.
class CSkillMonitor : public CSkmonFrame
{
  public:
    void OnCreate(void* msg) override;

    // The agent whose row is shown, 0 for none. It may name an agent that has no row yet;
    // SkmonOnSkill compares against it when it makes the row.
    uint32_t m_selected = 0;
};

// One agent's row. Its icons are children keyed by code, and the same code is the id of the timer
// that removes the icon, so the code alone links the two.
class CSkillMonitorAgent : public CSkmonFrame
{
  public:
    void OnCreate(void* msg) override;
    void OnTimer(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_agent = 0;
    // Code of the current activation, or of the next one when none is running. It moves on when
    // the activation ends, which leaves the finished icon under its old code until its timer
    // fires.
    uint32_t m_activationCode = SKILL_MONITOR_CODE_ACTIVATION_FIRST;
    // Code the next instant use will take. Unlike the activation code it moves on at once, as no
    // later message refers back to an instant icon.
    uint32_t m_instantCode = SKILL_MONITOR_CODE_INSTANT_FIRST;
};

// Shows the controlled character's activations as progress bars. A bar that is fading out keeps
// its own code, so it can overlap the next one.
class CSkillWarmup : public CSkmonFrame
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMeasure(void* msg) override;

    // Code of the latest progress bar. Only the instant range is used here, and
    // SkillMonitorNextCode keeps it there by wrapping.
    uint32_t m_code = SKILL_MONITOR_CODE_INSTANT_FIRST;
};

// Agent ids come from the agent view and the servers behind it; a row's
// child code has room only for ids below 0x1000000.
bool SkmonAgentValid(uint32_t agent, uint32_t msgId)
{
    // The limit is the size of the row code range. A larger id added to the first row code would
    // land on or past the range's end, so ids are checked before SkmonAgentRow or FrameCreate uses
    // them.
    if (agent < SKILL_MONITOR_CHILD_AGENT_TERM - SKILL_MONITOR_CHILD_AGENT_FIRST)
        return true;
    LOG_AT(2, "Skill monitor: message 0x%x for agent %u (too large); dropped", msgId, agent);
    return false;
}

bool SkmonIsInstant(uint32_t code)
{
    // First is included and term is not, as in the activation test below.
    return code >= SKILL_MONITOR_CODE_INSTANT_FIRST && code < SKILL_MONITOR_CODE_INSTANT_TERM;
}

bool SkmonIsActivation(uint32_t code)
{
    return code >= SKILL_MONITOR_CODE_ACTIVATION_FIRST && code < SKILL_MONITOR_CODE_ACTIVATION_TERM;
}

uint32_t SkmonAgentRow(uint32_t monitor, uint32_t agent)
{
    // No row is ever made for agent 0, so looking up a selection of 0 finds none.
    return FrameGetChild(monitor, SKILL_MONITOR_CHILD_AGENT_FIRST + agent);
}

void SkmonPlaceIcon(uint32_t row, uint32_t icon)
{
    // Both kinds of icon get the row's full size; an instant icon is moved by half the shorter
    // side on each axis. In a row of 200 x 40, m is 40 and the icon goes to (20, -20).
    FramePoint size;
    FrameGetGeometry(row, nullptr, &size, nullptr, nullptr);
    const uint32_t code = FrameGetCode(icon);
    if (SkmonIsInstant(code)) {
        const float m = std::min(size.x, size.y);
        FrameSetRect(icon, FramePoint{m / 2, -m / 2}, size);
    } else {
        // Each child of a row must carry a code of one of the two ranges, because OnSize passes
        // every child through here.
        ASSERT_MSG(SkmonIsActivation(code),
                   "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < CHILD_FAST_BOOST_TERM)) "
                   "|| ((CHILD_WARMUP_FIRST <= childCode) && (childCode < CHILD_WARMUP_TERM))");
        FrameSetRect(icon, FramePoint{0, 0}, size);
    }
}

void SkmonAddIcon(CSkillMonitorAgent* row, uint32_t code, uint32_t skill, float seconds)
{
    // Shared by both kinds of icon: seconds of 0 means an instant use, shown already filled, and
    // other values start the progress. The caller picks the code and has to move its counter
    // itself.
    const uint32_t icon = FrameCreate(row->m_frameId, SKMON_ICON_STYLES, code,
                                      GmCtlSkillProgressProc, nullptr, nullptr);
    if (!icon)
        return;
    SkmonPlaceIcon(row->m_frameId, icon);
    FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    if (seconds != 0)
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    else
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED, nullptr, nullptr);
    FrameFadeOpacity(icon, 0, 1, SKMON_ICON_FADE_IN, FRAME_FADE_FROM_SOURCE);
    // A time that is not finite counts as 0 here and a negative one is raised to 0, so the timer
    // always gets a finite delay of at least the linger time. An activation of 2 seconds is
    // removed after 7, an instant use after 5.
    const float linger = std::isfinite(seconds)
                             ? std::clamp(seconds, 0.0f, GM_CTL_SKILL_PROGRESS_MAX_SECONDS)
                             : 0.0f;
    // The timer belongs to the row, not the icon, and setting it needs the icon's code so that
    // OnTimer can find the icon again.
    FrameSetTimer(row->m_frameId, code, linger + SKMON_ICON_LINGER);
    FrameSetDepth(icon, row->m_nextDepth++);
}

void SkmonRowOnSkill(CSkillMonitorAgent* row, uint32_t msgId, const SkillMonitorRec& rec)
{
    // Every row registers for the released and interrupted messages itself, so it also hears those
    // of other agents and has to drop them.
    if (rec.agent != row->m_agent)
        return;
    if (!rec.skill) {
        LOG_AT(2, "Skill monitor: message 0x%x of agent %u without a skill; dropped", msgId,
               rec.agent);
        return;
    }
    switch (msgId) {
        case SKILL_MONITOR_MSG_INSTANT: {
            // The current code is used first and then advanced, so the counter already points past
            // the new icon.
            const uint32_t code = row->m_instantCode;
            row->m_instantCode = SkillMonitorNextCode(code);
            SkmonAddIcon(row, code, rec.skill, 0);
            break;
        }
        case AV_MSG_SKILL_TIMES:
            // An icon still under the current code means no end was seen for the previous
            // activation. Moving on gives the new icon its own code and leaves the old one to its
            // timer.
            if (FrameGetChild(row->m_frameId, row->m_activationCode))
                row->m_activationCode = SkillMonitorNextCode(row->m_activationCode);
            SkmonAddIcon(row, row->m_activationCode, rec.skill, rec.seconds);
            break;
        default: // finished or interrupted
            // Without an icon under the current code there is nothing to end and the code stays.
            // Otherwise the advance keeps a second end message from reaching the same icon.
            if (const uint32_t icon = FrameGetChild(row->m_frameId, row->m_activationCode)) {
                FrameSendMessage(icon,
                                 msgId == AV_MSG_SKILL_RELEASED ? GM_CTL_SKILL_PROGRESS_MSG_FINISH
                                                                : GM_CTL_SKILL_PROGRESS_MSG_STOP,
                                 nullptr, nullptr);
                row->m_activationCode = SkillMonitorNextCode(row->m_activationCode);
            }
            break;
    }
    // Reached by all four messages, so an activation of the target is noted at its start and again
    // at its end.
    if (rec.agent == AvGetTarget())
        HelpGuideNoteSkill(rec.skill);
}

void SkmonRowOnNotify(const CSkillMonitorAgent& row, const FrameNotifyRec& rec)
{
    if (!SkmonIsInstant(rec.childCode) && !SkmonIsActivation(rec.childCode))
        return;
    const auto* mouse = reinterpret_cast<const FrameMouseRec*>(rec.param);
    // A click counts with button 0, or when the notification carries no mouse record, and only
    // while chat input is active. The skill is then read back from the icon, and the row supplies
    // the agent.
    if (rec.notifyId != GM_CTL_SKILL_PROGRESS_NOTIFY_BUTTON_DOWN || (mouse && mouse->button != 0) ||
        !GmChatIsInputActive())
        return;
    const uint32_t skill = FrameAsk<uint32_t>(rec.childId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL);
    if (skill)
        CharCliSendAgentSkill(row.m_agent, skill);
}

void SkmonOnTargets(CSkillMonitor* monitor, const AvTargetMsg& msg)
{
    if (!SkmonAgentValid(msg.manual, AV_MSG_TARGETS))
        return;
    // Without this a repeated message for the same target would fade its row out and in again.
    if (msg.manual == monitor->m_selected)
        return;
    if (const uint32_t old = SkmonAgentRow(monitor->m_frameId, monitor->m_selected))
        FrameFadeOpacity(old, 1, 0, SKMON_TARGET_FADE, FRAME_FADE_FROM_SOURCE);
    if (const uint32_t row = SkmonAgentRow(monitor->m_frameId, msg.manual)) {
        FrameFadeOpacity(row, 0, 1, SKMON_TARGET_FADE, FRAME_FADE_FROM_SOURCE);
        FrameSetDepth(row, monitor->m_nextDepth++);
    }
    // Stored even when the agent has no row, so that a row made later starts out visible.
    monitor->m_selected = msg.manual;
}

void SkmonOnSkill(CSkillMonitor* monitor, uint32_t msgId, const SkillMonitorRec& rec)
{
    // Agent 0 is dropped because the row's OnCreate asserts a nonzero agent.
    if (!rec.agent || !SkmonAgentValid(rec.agent, msgId))
        return;
    uint32_t row = SkmonAgentRow(monitor->m_frameId, rec.agent);
    if (!row) {
        uint32_t agent = rec.agent;
        row = FrameCreate(monitor->m_frameId, SKMON_AGENT_STYLES,
                          SKILL_MONITOR_CHILD_AGENT_FIRST + rec.agent, SkillMonitorAgentProc,
                          &agent, nullptr);
        if (!row)
            return;
        // A new row of the selected agent is left visible; any other starts at opacity 0 and waits
        // for SkmonOnTargets to fade it in.
        if (rec.agent == monitor->m_selected)
            FrameSetDepth(row, monitor->m_nextDepth++);
        else
            FrameSetOpacity(row, 0);
    }
    // The row's procedure runs this record through SkmonRec a second time, so SkillMonitorRec has
    // to begin with the agent and then the skill, as the raw messages do.
    FrameSendMessage(row, msgId, const_cast<SkillMonitorRec*>(&rec), nullptr);
}

void SkwarmOnSkill(CSkillWarmup* bar, uint32_t msgId, const SkillMonitorRec& rec)
{
    if (!rec.agent || rec.agent != CharCliAgentGetControlled())
        return;
    if (msgId == AV_MSG_SKILL_TIMES) {
        // Written as a negated comparison so that a NaN time is rejected too. Short activations
        // get no bar and leave the code alone.
        if (!(rec.seconds >= SKILL_WARMUP_MIN_SECONDS))
            return;
        // Advanced before use, so the first bar takes the second code of the range.
        bar->m_code = SkillMonitorNextCode(bar->m_code);
        const uint32_t icon = FrameCreate(bar->m_frameId, SKMON_WARMUP_STYLES, bar->m_code,
                                          GmCtlSkillProgressProc, nullptr, nullptr);
        if (!icon)
            return;
        float seconds = rec.seconds;
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(rec.skill)), nullptr);
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
        FrameSetDepth(icon, bar->m_nextDepth++);
        FrameFadeOpacity(icon, 0, 1, SKWARM_FADE_IN, FRAME_FADE_FROM_SOURCE);
        return;
    }
    const bool finished = msgId == AV_MSG_SKILL_RELEASED;
    if (const uint32_t icon = FrameGetChild(bar->m_frameId, bar->m_code)) {
        FrameSendMessage(
            icon, finished ? GM_CTL_SKILL_PROGRESS_MSG_FINISH : GM_CTL_SKILL_PROGRESS_MSG_STOP,
            nullptr, nullptr);
        FrameFadeOpacity(icon, 1, 0, finished ? SKWARM_FADE_FINISHED : SKWARM_FADE_STOPPED,
                         FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    }
    // Advanced even when no bar was found. The code then names no running bar, so the end of a
    // short activation that got none does not touch the bar still fading out. If a bar used code
    // n, its end moves to n + 1 and the next bar takes n + 2.
    bar->m_code = SkillMonitorNextCode(bar->m_code);
}

// The agent records of the UI messages; the activation's seconds only
// with 0x10000027.
SkillMonitorRec SkmonRec(uint32_t msgId, const void* msg)
{
    // Starts zeroed: a null message gives agent 0, and seconds stay 0 for everything but
    // activations.
    SkillMonitorRec rec = {};
    if (!msg)
        return rec;
    const auto* words = static_cast<const uint32_t*>(msg);
    rec.agent = words[0];
    // For a removed character just the first word is read.
    if (msgId != AV_MSG_CHAR_REMOVED)
        rec.skill = words[1];
    if (msgId == AV_MSG_SKILL_TIMES)
        rec.seconds = static_cast<const SkillMonitorRec*>(msg)->seconds;
    return rec;
}

void CSkillMonitor::OnCreate(void* msg)
{
    CSkmonFrame::OnCreate(msg);
    const uint32_t target = AvGetManualTarget();
    // Picks up a target chosen before the monitor existed, since the target message reports later
    // changes. An id too large for a row counts as no selection.
    m_selected = SkmonAgentValid(target, AV_MSG_TARGETS) ? target : 0;
    const uint32_t heard[] = {AV_MSG_CHAR_REMOVED, AV_MSG_TARGETS, SKILL_MONITOR_MSG_INSTANT,
                              AV_MSG_SKILL_TIMES};
    for (uint32_t id : heard)
        FrameRegisterMessage(m_frameId, id);
}

void CSkillMonitorAgent::OnCreate(void* msg)
{
    const auto* agent = FrameCreateParam<uint32_t>(msg);
    ASSERT_MSG(agent && *agent, "m_agentId");
    CSkmonFrame::OnCreate(msg);
    m_agent = *agent;
    // Instant uses and activations reach the row through the monitor, which
    // makes the row on the first of them.
    FrameRegisterMessage(m_frameId, AV_MSG_SKILL_RELEASED);
    FrameRegisterMessage(m_frameId, AV_MSG_SKILL_INTERRUPTED);
}

void CSkillMonitorAgent::OnTimer(void* msg)
{
    const uint32_t code = static_cast<const FrameTimerRec*>(msg)->timerId;
    // Killed before anything else, so each setting of the timer removes an icon once.
    FrameKillTimer(m_frameId, code);
    ASSERT_MSG(SkmonIsInstant(code) || SkmonIsActivation(code),
               "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < "
               "CHILD_FAST_BOOST_TERM)) || ((CHILD_WARMUP_FIRST <= childCode) && "
               "(childCode < CHILD_WARMUP_TERM))");
    // An icon replaced by a newer one of the same code is gone.
    if (const uint32_t icon = FrameGetChild(m_frameId, code))
        FrameFadeOpacity(icon, 1, 0, SKMON_ICON_FADE_OUT,
                         FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    KeepFromBase();
}

void CSkillMonitorAgent::OnChildNotify(void* msg)
{
    SkmonRowOnNotify(*this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CSkillMonitorAgent::OnSize(void* /*msg*/)
{
    // Icon rectangles are computed from the row's size, so all of them are set again when it
    // changes.
    for (uint32_t icon = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); icon;
         icon = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, icon))
        SkmonPlaceIcon(m_frameId, icon);
}

void CSkillWarmup::OnCreate(void* msg)
{
    CSkmonFrame::OnCreate(msg);
    for (uint32_t id : {AV_MSG_SKILL_RELEASED, AV_MSG_SKILL_INTERRUPTED, AV_MSG_SKILL_TIMES})
        FrameRegisterMessage(m_frameId, id);
}

void CSkillWarmup::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // A bar that reaches its end without a released message is faded out and destroyed here.
    if (rec->notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_ARRIVED && SkmonIsInstant(rec->childCode))
        FrameFadeOpacity(rec->childId, 1, 0, SKWARM_FADE_FINISHED,
                         FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    KeepFromBase();
}

void CSkillWarmup::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const float w = rec->maxWidth;
    // Height is 8% of the width, capped by the height on offer, but at least 20 even if less is
    // offered. With room for 30, a width of 500 gives 40 and so 30, while a width of 200 gives 16
    // and so 20.
    FrameAnswerMeasureRow(
        msg, std::max(SKWARM_MIN_HEIGHT, std::min(SKWARM_HEIGHT_PER_WIDTH * w, rec->maxHeight)));
    KeepFromBase();
}

} // namespace

uint32_t SkillMonitorNextCode(uint32_t code)
{
    // Each range is a ring: its last code leads back to its own first, so an instant code never
    // turns into an activation code or the reverse.
    const uint32_t next = code + 1;
    if (next == SKILL_MONITOR_CODE_INSTANT_TERM)
        return SKILL_MONITOR_CODE_INSTANT_FIRST;
    if (next == SKILL_MONITOR_CODE_ACTIVATION_TERM)
        return SKILL_MONITOR_CODE_ACTIVATION_FIRST;
    return next;
}

int32_t SkillMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case SKILL_MONITOR_MSG_INSTANT:
        case AV_MSG_SKILL_TIMES:
            if (msg)
                SkmonOnSkill(UiCtlInstanceOf<CSkillMonitor>(hdr), hdr->msgId,
                             SkmonRec(hdr->msgId, msg));
            return 0;
        case AV_MSG_TARGETS:
            if (msg)
                SkmonOnTargets(UiCtlInstanceOf<CSkillMonitor>(hdr),
                               *static_cast<const AvTargetMsg*>(msg));
            return 0;
        case AV_MSG_CHAR_REMOVED: {
            const SkillMonitorRec rec = SkmonRec(hdr->msgId, msg);
            if (msg && SkmonAgentValid(rec.agent, hdr->msgId))
                if (const uint32_t row = SkmonAgentRow(hdr->frameId, rec.agent))
                    FrameDestroy(row);
            return 0;
        }
        default:
            return UiCtlBoundProc<CSkillMonitor>(hdr, msg, out);
    }
}

int32_t SkillMonitorAgentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case AV_MSG_SKILL_RELEASED:
        case SKILL_MONITOR_MSG_INSTANT:
        case AV_MSG_SKILL_INTERRUPTED:
        case AV_MSG_SKILL_TIMES:
            // Instant and activation messages arrive here forwarded by the monitor, the two end
            // messages by the row's own registration.
            if (msg)
                SkmonRowOnSkill(UiCtlInstanceOf<CSkillMonitorAgent>(hdr), hdr->msgId,
                                SkmonRec(hdr->msgId, msg));
            return 0;
        default:
            return UiCtlBoundProc<CSkillMonitorAgent>(hdr, msg, out);
    }
}

int32_t SkillWarmupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case AV_MSG_SKILL_RELEASED:
        case AV_MSG_SKILL_INTERRUPTED:
        case AV_MSG_SKILL_TIMES:
            if (msg)
                SkwarmOnSkill(UiCtlInstanceOf<CSkillWarmup>(hdr), hdr->msgId,
                              SkmonRec(hdr->msgId, msg));
            return 0;
        default:
            return UiCtlBoundProc<CSkillWarmup>(hdr, msg, out);
    }
}
