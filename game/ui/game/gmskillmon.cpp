// The skill monitor (a row of skill icons per agent, the selected target's
// row shown) and the activation bar of the controlled character.
#include "game/ui/game/gmskillmon.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictlskillprogress.h"
#include "game/ui/game/gmchat.h"
#include "game/ui/game/gmhelpguide.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns skill messages into timed icon frames through three frame procedures. SkillMonitorProc
// makes an agent's row on its first instant use or activation and forwards both kinds to it, while
// the rows listen for finishes and interruptions themselves. SkillMonitorAgentProc adds icons to
// its row and fades them out by timer; SkillWarmupProc shows bars for the controlled agent alone.
// Each procedure keeps its state object in the frame's param slot, filled at create and emptied at
// destroy. Child codes tie it together: they name an icon, tell its kind and, in a row, also serve
// as its timer id.
const uint32_t SKMON_ICON_STYLES = 0x100;
const uint32_t SKMON_AGENT_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t SKMON_WARMUP_STYLES = GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY | FRAME_STYLE_FILL_PARENT;
const float SKMON_TARGET_FADE = 0.1f;
const float SKMON_ICON_FADE_IN = 0.1f, SKMON_ICON_FADE_OUT = 1.0f;
const float SKMON_ICON_LINGER = 5.0f; // seconds an icon stays after its activation
const float SKWARM_FADE_IN = 1.0f, SKWARM_FADE_FINISHED = 1.0f, SKWARM_FADE_STOPPED = 2.0f;
const float SKWARM_MIN_HEIGHT = 20.0f, SKWARM_HEIGHT_PER_WIDTH = 0.08f;
const uint32_t SKMON_NOTIFY_CLICK = 7;
const uint32_t SKWARM_NOTIFY_DONE = 6;

// State of the monitor frame, which owns one child row per agent, found by child code rather than
// kept in a list here.
struct SkillMonitor
{
    uint32_t frame = 0;
    // The manual target whose row is shown, 0 for none. It may name an agent that has no row yet;
    // SkmonOnSkill then shows the row as soon as it makes it.
    uint32_t selected = 0;
    int32_t nextDepth = 0;
};

// State of one agent's row. The two codes advance separately because instant uses and activations
// have separate code ranges.
struct SkillMonitorAgent
{
    uint32_t frame = 0;
    uint32_t agent = 0;
    // Code of the current activation, or of the next one when no icon holds it. Finishes and
    // interruptions look their icon up by it.
    uint32_t activationCode = SKILL_MONITOR_CODE_ACTIVATION_FIRST;
    // Code the next instant use will take; it is advanced as soon as it is handed out.
    uint32_t instantCode = SKILL_MONITOR_CODE_INSTANT_FIRST;
    int32_t nextDepth = 0;
};

// State of the activation bar. Its code stays in the instant range, where it starts, because
// SkillMonitorNextCode wraps within a range.
struct SkillWarmup
{
    uint32_t frame = 0;
    uint32_t code = SKILL_MONITOR_CODE_INSTANT_FIRST;
    int32_t nextDepth = 0;
};

// Reads the state object from the frame's slot. The result is null before create and after
// destroy, and the procedures then hand the message to the base procedure.
template <typename T>
T* SkmonGet(const FrameMsgHdr* hdr)
{
    return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
}

template <typename T>
int32_t SkmonCreate(const FrameMsgHdr* hdr)
{
    // A slot already in use would lose its object here, as nothing else in this code holds a
    // pointer to it.
    ASSERT_MSG(!*hdr->param, "!*hdr.param");
    T* obj = MEM_NEW(T);
    obj->frame = hdr->frameId;
    *hdr->param = obj;
    FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
    return 0;
}

template <typename T>
void SkmonDestroy(const FrameMsgHdr* hdr)
{
    // Clears the slot before freeing the object, so a later message finds null instead of a stale
    // pointer. An empty slot is left alone.
    if (T* obj = SkmonGet<T>(hdr)) {
        *hdr->param = nullptr;
        MEM_DELETE(obj);
    }
}

// Agent ids come from the agent view and the servers behind it; a row's
// child code has room only for ids below 0x1000000.
bool SkmonAgentValid(uint32_t agent, uint32_t msgId)
{
    // Compares with the size of the code range instead of adding the id to the first code, so a
    // huge id can't wrap round into a valid code. Agent 0 passes and must be refused separately
    // where it matters.
    if (agent < SKILL_MONITOR_CHILD_AGENT_TERM - SKILL_MONITOR_CHILD_AGENT_FIRST)
        return true;
    LOG_AT(2, "Skill monitor: message 0x%x for agent %u (too large); dropped", msgId, agent);
    return false;
}

bool SkmonIsInstant(uint32_t code)
{
    return code >= SKILL_MONITOR_CODE_INSTANT_FIRST && code < SKILL_MONITOR_CODE_INSTANT_TERM;
}

bool SkmonIsActivation(uint32_t code)
{
    return code >= SKILL_MONITOR_CODE_ACTIVATION_FIRST && code < SKILL_MONITOR_CODE_ACTIVATION_TERM;
}

// Finds a row by its child code, the agent id offset by the first agent code. The id must have
// passed SkmonAgentValid; the result is 0 if the agent has no row.
uint32_t SkmonAgentRow(uint32_t monitor, uint32_t agent)
{
    return FrameGetChild(monitor, SKILL_MONITOR_CHILD_AGENT_FIRST + agent);
}

// Sizes an icon to the whole row and offsets it by kind, read from its child code. The row's size
// is taken anew on each call, so the same function serves new icons and resized rows.
void SkmonPlaceIcon(uint32_t row, uint32_t icon)
{
    FramePoint size;
    FrameGetGeometry(row, nullptr, &size, nullptr, nullptr);
    const uint32_t code = FrameGetCode(icon);
    if (SkmonIsInstant(code)) {
        // Half the row's smaller side sets instant icons off from activations: a 200 by 50 row
        // gives m = 50 and the offset (25, -25).
        const float m = std::min(size.x, size.y);
        FrameSetRect(icon, FramePoint{m / 2, -m / 2}, size);
    } else {
        ASSERT_MSG(SkmonIsActivation(code),
                   "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < CHILD_FAST_BOOST_TERM)) "
                   "|| ((CHILD_WARMUP_FIRST <= childCode) && (childCode < CHILD_WARMUP_TERM))");
        FrameSetRect(icon, FramePoint{0, 0}, size);
    }
}

// Creates an icon, places it, gives it its skill, starts its progress and sets the timer that
// removes it. The caller picks the code, which decides both the placement and the timer id.
void SkmonAddIcon(SkillMonitorAgent* row, uint32_t code, uint32_t skill, float seconds)
{
    const uint32_t icon =
        FrameCreate(row->frame, SKMON_ICON_STYLES, code, GmCtlSkillProgressProc, nullptr, nullptr);
    if (!icon)
        return;
    SkmonPlaceIcon(row->frame, icon);
    FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    // Zero seconds means there is nothing to wait for, so the icon goes straight to its filled
    // state. Instant uses take this way.
    if (seconds != 0)
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    else
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED, nullptr, nullptr);
    FrameFadeOpacity(icon, 0, 1, SKMON_ICON_FADE_IN, FRAME_FADE_FROM_SOURCE);
    // The timer needs a finite delay, so the duration is bounded first: 2.5 seconds gives a timer
    // of 7.5, while a negative, infinite or NaN duration leaves just the 5 seconds of linger.
    const float linger = std::isfinite(seconds)
                             ? std::clamp(seconds, 0.0f, GM_CTL_SKILL_PROGRESS_MAX_SECONDS)
                             : 0.0f;
    // The timer belongs to the row, not the icon, and carries the icon's code, by which the row's
    // timer handler finds the icon again.
    FrameSetTimer(row->frame, code, linger + SKMON_ICON_LINGER);
    FrameSetDepth(icon, row->nextDepth++);
}

// Applies one skill message to the row: instant uses and activations add an icon, the other
// messages end the current activation's icon.
void SkmonRowOnSkill(SkillMonitorAgent* row, uint32_t msgId, const SkillMonitorRec& rec)
{
    // Finishes and interruptions are registered by each row directly, so a row also receives those
    // of other agents and must sort them out here.
    if (rec.agent != row->agent)
        return;
    if (!rec.skill) {
        LOG_AT(2, "Skill monitor: message 0x%x of agent %u without a skill; dropped", msgId,
               rec.agent);
        return;
    }
    switch (msgId) {
        case SKILL_MONITOR_MSG_INSTANT: {
            const uint32_t code = row->instantCode;
            row->instantCode = SkillMonitorNextCode(code);
            SkmonAddIcon(row, code, rec.skill, 0);
            break;
        }
        case SKILL_MONITOR_MSG_ACTIVATION:
            // An icon still holding the current code belongs to an earlier activation, one that
            // got no finish or interruption. Moving to the next code gives the new activation an
            // icon of its own.
            if (FrameGetChild(row->frame, row->activationCode))
                row->activationCode = SkillMonitorNextCode(row->activationCode);
            SkmonAddIcon(row, row->activationCode, rec.skill, rec.seconds);
            break;
        default: // finished or interrupted
            if (const uint32_t icon = FrameGetChild(row->frame, row->activationCode)) {
                FrameSendMessage(icon,
                                 msgId == SKILL_MONITOR_MSG_FINISHED
                                     ? GM_CTL_SKILL_PROGRESS_MSG_FINISH
                                     : GM_CTL_SKILL_PROGRESS_MSG_STOP,
                                 nullptr, nullptr);
                // Moving on leaves the ended icon to linger under its old code until its timer
                // fires, and the next activation gets a new code. Without an icon there is nothing
                // to end and the code stays.
                row->activationCode = SkillMonitorNextCode(row->activationCode);
            }
            break;
    }
    if (rec.agent == AvGetTarget())
        HelpGuideNoteSkill(rec.skill);
}

// Handles a click on an icon by sending its skill and the row's agent through
// CharCliSendAgentSkill. It needs chat input to be active and button 0; a notification without
// mouse data counts as a click too.
void SkmonRowOnNotify(const SkillMonitorAgent& row, const FrameNotifyRec& rec)
{
    if (!SkmonIsInstant(rec.childCode) && !SkmonIsActivation(rec.childCode))
        return;
    const auto* mouse = reinterpret_cast<const FrameMouseRec*>(rec.param);
    if (rec.notifyId != SKMON_NOTIFY_CLICK || (mouse && mouse->button != 0) ||
        !GmChatIsInputActive())
        return;
    // Starts at 0 so that an icon which writes no skill into the result sends nothing.
    uint32_t skill = 0;
    FrameSendMessage(rec.childId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    if (skill)
        CharCliSendAgentSkill(row.agent, skill);
}

// Changes which row is visible. The old row is faded but not destroyed, so its icons and timers
// run on and can be shown again later.
void SkmonOnTargets(SkillMonitor* monitor, const AvTargetMsg& msg)
{
    if (!SkmonAgentValid(msg.manual, SKILL_MONITOR_MSG_TARGETS))
        return;
    // A repeated target message would otherwise fade the visible row out and in again.
    if (msg.manual == monitor->selected)
        return;
    if (const uint32_t old = SkmonAgentRow(monitor->frame, monitor->selected))
        FrameFadeOpacity(old, 1, 0, SKMON_TARGET_FADE, FRAME_FADE_FROM_SOURCE);
    if (const uint32_t row = SkmonAgentRow(monitor->frame, msg.manual)) {
        FrameFadeOpacity(row, 0, 1, SKMON_TARGET_FADE, FRAME_FADE_FROM_SOURCE);
        FrameSetDepth(row, monitor->nextDepth++);
    }
    // Stored even if the target has no row, so that SkmonOnSkill can tell whether a row made later
    // should be visible. Target 0 just hides the old row, since no row is made for agent 0.
    monitor->selected = msg.manual;
}

// Finds or makes the agent's row, then passes the message on. Agents that aren't selected get rows
// too, so selecting one shows the skills it has already used.
void SkmonOnSkill(SkillMonitor* monitor, uint32_t msgId, const SkillMonitorRec& rec)
{
    if (!rec.agent || !SkmonAgentValid(rec.agent, msgId))
        return;
    uint32_t row = SkmonAgentRow(monitor->frame, rec.agent);
    if (!row) {
        // The row's create handler receives a pointer to this address and copies the id at once,
        // so a local is enough.
        uint32_t agent = rec.agent;
        row = FrameCreate(monitor->frame, SKMON_AGENT_STYLES,
                          SKILL_MONITOR_CHILD_AGENT_FIRST + rec.agent, SkillMonitorAgentProc,
                          &agent, nullptr);
        if (!row)
            return;
        if (rec.agent == monitor->selected)
            FrameSetDepth(row, monitor->nextDepth++);
        else
            FrameSetOpacity(row, 0);
    }
    // The row reads the record with SkmonRec again, so this must keep the layout of the original
    // message: agent, then skill, with seconds for activations. The cast only drops const for the
    // message call.
    FrameSendMessage(row, msgId, const_cast<SkillMonitorRec*>(&rec), nullptr);
}

// Starts or ends the bar of the controlled agent and ignores other agents. Both starting and
// ending advance the code, so a bar that is still fading isn't taken for the current one.
void SkwarmOnSkill(SkillWarmup* bar, uint32_t msgId, const SkillMonitorRec& rec)
{
    if (!rec.agent || rec.agent != CharCliAgentGetControlled())
        return;
    if (msgId == SKILL_MONITOR_MSG_ACTIVATION) {
        // Written as a negated comparison so that NaN is refused along with activations too short
        // to show.
        if (!(rec.seconds >= SKILL_WARMUP_MIN_SECONDS))
            return;
        // Advances before creating: starting at code F, the first bar gets F + 1, its finish moves
        // the code to F + 2, and the next bar gets F + 3.
        bar->code = SkillMonitorNextCode(bar->code);
        const uint32_t icon = FrameCreate(bar->frame, SKMON_WARMUP_STYLES, bar->code,
                                          GmCtlSkillProgressProc, nullptr, nullptr);
        if (!icon)
            return;
        float seconds = rec.seconds;
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(rec.skill)), nullptr);
        FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
        FrameSetDepth(icon, bar->nextDepth++);
        FrameFadeOpacity(icon, 0, 1, SKWARM_FADE_IN, FRAME_FADE_FROM_SOURCE);
        return;
    }
    const bool finished = msgId == SKILL_MONITOR_MSG_FINISHED;
    if (const uint32_t icon = FrameGetChild(bar->frame, bar->code)) {
        FrameSendMessage(
            icon, finished ? GM_CTL_SKILL_PROGRESS_MSG_FINISH : GM_CTL_SKILL_PROGRESS_MSG_STOP,
            nullptr, nullptr);
        // The fade also destroys the bar, so unlike a row's icons it needs no timer. An
        // interrupted bar takes 2 seconds to fade, a finished one 1.
        FrameFadeOpacity(icon, 1, 0, finished ? SKWARM_FADE_FINISHED : SKWARM_FADE_STOPPED,
                         FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    }
    // Leaves the code past the ended bar, so a finish for an activation that was too short for a
    // bar doesn't reach it again.
    bar->code = SkillMonitorNextCode(bar->code);
}

// The agent records of the UI messages; the activation's seconds only
// with 0x10000027.
SkillMonitorRec SkmonRec(uint32_t msgId, const void* msg)
{
    SkillMonitorRec rec = {};
    // A null message gives an all-zero record, which the skill handlers drop for its zero agent or
    // skill.
    if (!msg)
        return rec;
    const auto* words = static_cast<const uint32_t*>(msg);
    rec.agent = words[0];
    // A removal is read for its agent alone, and its skill stays 0.
    if (msgId != SKILL_MONITOR_MSG_AGENT_REMOVED)
        rec.skill = words[1];
    if (msgId == SKILL_MONITOR_MSG_ACTIVATION)
        rec.seconds = static_cast<const SkillMonitorRec*>(msg)->seconds;
    return rec;
}

} // namespace

// Steps to the next child code and wraps within the range it came from, so an icon's kind can be
// read from its code. The last instant code, INSTANT_TERM - 1, is followed by INSTANT_FIRST.
uint32_t SkillMonitorNextCode(uint32_t code)
{
    const uint32_t next = code + 1;
    if (next == SKILL_MONITOR_CODE_INSTANT_TERM)
        return SKILL_MONITOR_CODE_INSTANT_FIRST;
    if (next == SKILL_MONITOR_CODE_ACTIVATION_TERM)
        return SKILL_MONITOR_CODE_ACTIVATION_FIRST;
    return next;
}

// Frame procedure of the monitor. Create and destroy come first because they fill and empty the
// slot that the second switch depends on.
int32_t SkillMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            SkmonCreate<SkillMonitor>(hdr);
            SkillMonitor* monitor = SkmonGet<SkillMonitor>(hdr);
            const uint32_t target = AvGetManualTarget();
            // Picks up a target chosen before the monitor existed, as a target message comes only
            // with a later change. An id too large for a child code counts as no target.
            monitor->selected = SkmonAgentValid(target, SKILL_MONITOR_MSG_TARGETS) ? target : 0;
            for (uint32_t id : {SKILL_MONITOR_MSG_AGENT_REMOVED, SKILL_MONITOR_MSG_TARGETS,
                                SKILL_MONITOR_MSG_INSTANT, SKILL_MONITOR_MSG_ACTIVATION})
                FrameRegisterMessage(hdr->frameId, id);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            SkmonDestroy<SkillMonitor>(hdr);
            return 0;
        default:
            break;
    }
    SkillMonitor* monitor = SkmonGet<SkillMonitor>(hdr);
    if (!monitor)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case SKILL_MONITOR_MSG_INSTANT:
        case SKILL_MONITOR_MSG_ACTIVATION:
            if (msg)
                SkmonOnSkill(monitor, hdr->msgId, SkmonRec(hdr->msgId, msg));
            return 0;
        case SKILL_MONITOR_MSG_TARGETS:
            if (msg)
                SkmonOnTargets(monitor, *static_cast<const AvTargetMsg*>(msg));
            return 0;
        case SKILL_MONITOR_MSG_AGENT_REMOVED: {
            const SkillMonitorRec rec = SkmonRec(hdr->msgId, msg);
            // The selection is kept when a row goes, so if the same agent uses a skill again its
            // new row is visible at once.
            if (msg && SkmonAgentValid(rec.agent, hdr->msgId))
                if (const uint32_t row = SkmonAgentRow(monitor->frame, rec.agent))
                    FrameDestroy(row);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Frame procedure of one agent's row, created by SkmonOnSkill with the agent id as its create
// parameter.
int32_t SkillMonitorAgentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The create message points to the parameter, which itself points to the id, hence the
            // two steps. A missing or zero agent fails the assertion.
            const auto* agent = msg ? *static_cast<const uint32_t* const*>(msg) : nullptr;
            ASSERT_MSG(agent && *agent, "m_agentId");
            SkmonCreate<SkillMonitorAgent>(hdr);
            SkmonGet<SkillMonitorAgent>(hdr)->agent = *agent;
            // Instant uses and activations reach the row through the
            // monitor, which makes the row on the first of them.
            FrameRegisterMessage(hdr->frameId, SKILL_MONITOR_MSG_FINISHED);
            FrameRegisterMessage(hdr->frameId, SKILL_MONITOR_MSG_INTERRUPTED);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            SkmonDestroy<SkillMonitorAgent>(hdr);
            return 0;
        default:
            break;
    }
    SkillMonitorAgent* row = SkmonGet<SkillMonitorAgent>(hdr);
    if (!row)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case SKILL_MONITOR_MSG_FINISHED:
        case SKILL_MONITOR_MSG_INSTANT:
        case SKILL_MONITOR_MSG_INTERRUPTED:
        case SKILL_MONITOR_MSG_ACTIVATION:
            if (msg)
                SkmonRowOnSkill(row, hdr->msgId, SkmonRec(hdr->msgId, msg));
            return 0;
        case FRAME_MSG_TIMER: {
            const uint32_t code = static_cast<const FrameTimerRec*>(msg)->timerId;
            // Killed first so that the timer fires once per icon; the fade below then destroys the
            // icon.
            FrameKillTimer(row->frame, code);
            ASSERT_MSG(SkmonIsInstant(code) || SkmonIsActivation(code),
                       "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < "
                       "CHILD_FAST_BOOST_TERM)) || ((CHILD_WARMUP_FIRST <= childCode) && "
                       "(childCode < CHILD_WARMUP_TERM))");
            // An icon replaced by a newer one of the same code is gone.
            if (const uint32_t icon = FrameGetChild(row->frame, code))
                FrameFadeOpacity(icon, 1, 0, SKMON_ICON_FADE_OUT,
                                 FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            SkmonRowOnNotify(*row, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        // Icon positions come from the row's size, so each child is placed again. SkmonPlaceIcon
        // asserts the code's range, so a row may hold no other children than icons. The break lets
        // the base procedure see the message as well.
        case FRAME_MSG_RECT_CHANGED: {
            for (uint32_t icon = FrameGetRelative(row->frame, FRAME_REL_FIRST_CHILD, 0); icon;
                 icon = FrameGetRelative(row->frame, FRAME_REL_NEXT_SIBLING, icon))
                SkmonPlaceIcon(row->frame, icon);
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Frame procedure of the activation bar. It listens for finishes, interruptions and activations
// itself, without a monitor in between.
int32_t SkillWarmupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            SkmonCreate<SkillWarmup>(hdr);
            for (uint32_t id : {SKILL_MONITOR_MSG_FINISHED, SKILL_MONITOR_MSG_INTERRUPTED,
                                SKILL_MONITOR_MSG_ACTIVATION})
                FrameRegisterMessage(hdr->frameId, id);
            return 0;
        case FRAME_MSG_DESTROY:
            SkmonDestroy<SkillWarmup>(hdr);
            return 0;
        default:
            break;
    }
    SkillWarmup* bar = SkmonGet<SkillWarmup>(hdr);
    if (!bar)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            return 0;
        case SKILL_MONITOR_MSG_FINISHED:
        case SKILL_MONITOR_MSG_INTERRUPTED:
        case SKILL_MONITOR_MSG_ACTIVATION:
            if (msg)
                SkwarmOnSkill(bar, hdr->msgId, SkmonRec(hdr->msgId, msg));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // A bar can also end by its own notification, without waiting for a finish message.
            // The instant range is the right test because bar codes never leave it.
            if (rec->notifyId == SKWARM_NOTIFY_DONE && SkmonIsInstant(rec->childCode))
                FrameFadeOpacity(rec->childId, 1, 0, SKWARM_FADE_FINISHED,
                                 FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // Takes the full width and 0.08 of it as height, capped by the available height but
            // never under 20: width 400 gives 32, width 100 gives 20. The minimum wins even when
            // less height is available.
            const float w = rec->maxWidth;
            *rec->size =
                FramePoint{w, std::max(SKWARM_MIN_HEIGHT,
                                       std::min(SKWARM_HEIGHT_PER_WIDTH * w, rec->maxHeight))};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
