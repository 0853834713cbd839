// The character action queue: server events that need an animation wait
// here, per character and in one global sequence list, until played.
#include "game/agentview/avchar.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avsound.h"
#include "game/char/chardata.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/composite.h"
#include "game/const/constmisc.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"

#include <algorithm>
#include <bit>
#include <cmath>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Action codes.
enum : uint32_t
{
    ACTION_ATTACK_IMPACT = 0,
    ACTION_ATTACK_IMPACT_SECOND = 1,
    ACTION_ATTACK_STOP = 2,
    ACTION_ATTACK_START = 3,
    ACTION_EMOTE = 5,
    ACTION_CELEBRATE = 6,
    ACTION_SEQUENCE_A = 7,
    ACTION_SEQUENCE_B = 8,
    ACTION_EQUIP = 9,
    ACTION_LAUNCH = 11,
    ACTION_PROJECTILE_IMPACT = 12,
    ACTION_FLAG = 13,
    ACTION_GEOMETRY = 15,
    ACTION_CALLBACK = 16,
    ACTION_SKILL_IMPACT = 17,
    ACTION_SKILL_IMPACT_SECOND = 18,
    ACTION_ATTACK_SKILL_INTERRUPT = 19,
    ACTION_ATTACK_SKILL_START = 21,
    ACTION_SKILL_RELEASE = 22,
    ACTION_SKILL_INTERRUPT = 23,
    ACTION_SKILL_TIME = 24,
    ACTION_SKILL_ACTIVATE = 25,
    ACTION_UNEQUIP = 27,
    ACTION_CODES = 32,
};

// Action flags by code: 0x1 parks (while the queue is busy) on the impact
// trigger with 0x4, else on the release; 0x2 parks on the second release.
const uint8_t ACTION_PARK_IMPACT = 0x4;
// The busy loop in PlayActions reads this table, while PlayAction parks the same codes by its
// switch when the queue is idle. The two must agree: codes 0 and 17 carry 5 (0x1 with 0x4) and go
// to the impact trigger, 11 and 22 carry 1 and go to the release, 1 and 18 carry 2 and go to the
// second release.
const uint8_t ACTION_FLAGS[ACTION_CODES] = {5, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                            0, 5, 2, 0, 0, 8, 1, 0, 0, 8, 0, 0, 0, 0, 1, 0};

// Bounds the PlayAction calls of one PlayActions run, so a long queue cannot hold up a frame; what
// is left stays queued.
const unsigned PLAY_PASSES = 500;
// Bounds the rounds of FlushActions, since fired triggers may add triggers and actions of their
// own. What remains after the last round is freed without being played.
const unsigned FLUSH_PASSES = 100;
// Age in seconds of the queue's head beyond which a busy character stops waiting for its
// animation.
const float QUEUE_WAIT_LIMIT = 6.0f;
// Catching up starts at this age of the head but ends only at QUEUE_CATCH_UP_STEP. The gap between
// the two keeps a queue near the limit from switching back and forth.
const float QUEUE_CATCH_UP_AGE = 2.0f;
const float QUEUE_CATCH_UP_STEP = 0.05f;

const uint32_t INTERRUPT_GHOST_FILE = 22223;
const uint32_t EFFECT_NONE = 2077;
const uint32_t SKILL_TYPE_ATTACK = 14;
const uint32_t SKILL_TYPE_CAST_TIMED = 27;
const uint32_t SKILL_TYPE_LEAD_ALT = 22;
const uint32_t SKILL_FLAG_QUICK_CAST = 0x100;
const uint32_t DANCE_SEQUENCE = 0x43394F1D;
const uint32_t DANCE_OTHER_SEQUENCE = 0x31939CBB;
const uint32_t CLASS_FLAGS_HIRED = 0x30; // henchman and hero classes
const uint32_t LAUNCH_POINT = 0xAFF10225;
const uint32_t LAUNCH_POINT_HAND = 0x5F19EA9B;

// Celebration sequences by the class's profession (0..10), with and
// without the alternative appearance.
const uint32_t CELEBRATE_ALT[11] = {0x3730E023, 0x3730E013, 0x3730E013, 0x4EF90442,
                                    0x352AB742, 0x4FA342D5, 0x51A96BB6, 0x3730E015,
                                    0x3730E015, 0xD18C4B39, 0xD559E6F2};
const uint32_t CELEBRATE[11] = {0x3730E023, 0x3730E023, 0x3730E013, 0x51A96BA6,
                                0x3730E013, 0x352AB742, 0x3730E013, 0x352AB742,
                                0x3730E015, 0xD18C4B3A, 0xD559E6F2};
const uint32_t SEQUENCE_A_GHOSTS[5] = {143808, 143811, 151825, 157995, 345363};
const uint32_t SEQUENCE_B_GHOSTS[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                        344810, 344813, 344816, 344819, 344822, 344825};
// Emote costumes by the class's profession (0..10).
const uint32_t EMOTE_COSTUMES[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                     175338, 175337, 175343, 275022, 275021};

// State shared by all characters. The marks below are not kept per agent, so the order in which
// actions are queued and played decides who takes them.
struct AvCharActionContext
{
    // Every queued action of every character in queueing order, and the
    // deferred callbacks.
    LIST_DECLARE(ActionChar, m_link) sequence;
    // Code and agent of the action that new effects attach to; agent 0 means there is none.
    uint32_t currentCode = 0;
    uint32_t currentAgent = 0;
    // Set by AvCharSetNextAttack and taken by the next attack or attack skill that is queued,
    // whichever character queues it.
    bool nextAttack = false;
    // Activation time for the next skill activation that is played, replacing the time in the
    // skill's row. AV_CHAR_NO_TARGET_TIME marks it as unset, which PlaySkillActivate tests with
    // isinf.
    float skillTime = AV_CHAR_NO_TARGET_TIME;
};

AvCharActionContext s_action;

float Now()
{
    return float(AvTriggerGetClock());
}

const CharCliClassRec* ClassRecord(const AvChar* view)
{
    return CharCliClassFind(CharCliContextGet(), view->m_classId);
}

// Yields 0 for a class without a record, which is also a valid index into the profession tables.
uint32_t ClassProfession(const AvChar* view)
{
    const CharCliClassRec* rec = ClassRecord(view);
    return rec ? rec->word[CHAR_CLASS_WORD_PROFESSION] : 0;
}

uint32_t ClassAppearanceField6(const AvChar* view)
{
    const CharCliClassRec* rec = ClassRecord(view);
    return rec ? CharDataAppearanceGet(6, rec->word[CHAR_CLASS_WORD_APPEARANCE]) : 0;
}

// The model file of an effect row: its explorable-area model there.
uint32_t EffectModelFile(uint32_t effectId)
{
    const ConstEffect* row = ConstEffectGet(effectId);
    if (!row)
        return 0;
    // The explorable model is optional: a row whose value is 0 shows its ordinary file in
    // explorable areas too.
    return MissionCliIsExplorable() && row->value ? row->value : row->file;
}

void ShowEffectId(AvChar* view, uint32_t effectId, uint32_t target)
{
    if (const uint32_t file = EffectModelFile(effectId))
        view->ShowEffectFile(file, target);
}

// Ids of 0 and from EFFECT_NONE upwards name no effect and are skipped, so callers can pass a
// skill's effect slots unchecked.
void PreloadEffect(uint32_t effectId)
{
    if (!effectId || effectId >= EFFECT_NONE)
        return;
    if (const uint32_t file = EffectModelFile(effectId)) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(file, name);
        ModelPreload(name);
    }
}

// Takes at most four words, the size of the record. Only the words given are sent, so two words
// make a message of 8 bytes.
void Broadcast(uint32_t msgId, std::initializer_list<uint32_t> words)
{
    uint32_t record[4] = {};
    unsigned n = 0;
    for (uint32_t word : words)
        record[n++] = word;
    AvBroadcast(msgId, record, n * 4);
}

// Keeps the bit pattern, not the rounded number, because the messages carry their floats in
// integer words.
uint32_t FloatWord(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The attack time when the character's attack speed was never reported:
// the sequence plays at its own speed, its hit event at the hit.
float OwnSpeedAttackTime(HModel model, int32_t seqIndex, bool nextAttack)
{
    const float hit = AvCharSeqEventTime(model, seqIndex, 1);
    // Returns the whole attack time of which the hit is one half, or 0.4 for a next attack. A hit
    // event at 0.6 s gives 1.2 s, or 1.5 s for a next attack. Without a usable hit event the
    // sequence's duration serves, and 1 second without a model or sequence.
    if (std::isfinite(hit) && hit > 0.0f)
        return hit / (nextAttack ? 0.4f : 0.5f);
    return model && seqIndex >= 0 ? SeqGetDuration(model, seqIndex) : 1.0f;
}

} // namespace

// ---- Queueing ----------------------------------------------------------------

AvChar::ActionChar* AvChar::AddAction(uint32_t code)
{
    // An action sits in two lists at once: the character's queue, which decides when it is played,
    // and the global sequence, which holds deferred callbacks back until the actions queued before
    // them are gone. The queueing time drives the waiting and catching up in ServeQueue.
    ActionChar* action = ActionCharAlloc();
    action->code = code;
    action->agentId = m_agentId;
    action->queuedAt = Now();
    m_actionQueue.LinkTail(action);
    s_action.sequence.LinkTail(action);
    return action;
}

// The action that effects queued from now on attach to.
static AvChar::ActionChar* AddCurrentAction(AvChar* view, uint32_t code)
{
    // Set before the action is queued, so that effects arriving after this call find this code and
    // agent. Impacts, releases and launches go this way.
    AvCharSetCurrentAction(code, view->m_agentId);
    return view->AddAction(code);
}

static AvChar::ActionChar* AddClearingAction(AvChar* view, uint32_t code)
{
    // For actions that carry no effects: clearing the agent keeps later effects from attaching to
    // an earlier impact. Stops, interrupts and skill times use AddAction directly and leave the
    // current action as it was.
    s_action.currentAgent = 0;
    return view->AddAction(code);
}

void AvChar::AttackImpact()
{
    AddCurrentAction(this, ACTION_ATTACK_IMPACT);
}

void AvChar::AttackImpactSecond()
{
    AddCurrentAction(this, ACTION_ATTACK_IMPACT_SECOND);
}

void AvChar::AttackStop()
{
    AddAction(ACTION_ATTACK_STOP);
}

// An attack or attack skill: target, streak byte, variant or skill, and
// the next-attack mark, which it takes.
static void AddAttackAction(AvChar* view, uint32_t code, uint32_t target, uint32_t third)
{
    ActionChar* action = AddClearingAction(view, code);
    action->params[0].u = target;
    // The streak byte starts at 0 and is filled in when the action is played, by PlayAttackStart
    // or through the pointer handed to ScheduleAttack.
    action->params[1].u = 0;
    action->params[2].u = third;
    action->params[3].u = s_action.nextAttack;
    s_action.nextAttack = false;
}

void AvChar::AttackStart(uint32_t target, uint32_t variant)
{
    AddAttackAction(this, ACTION_ATTACK_START, target, variant);
}

void AvChar::PlayEmote(uint32_t sequenceId, uint32_t emoteFlags, uint32_t variant)
{
    ActionChar* action = AddClearingAction(this, ACTION_EMOTE);
    action->params[0].u = sequenceId;
    action->params[1].u = emoteFlags;
    action->params[2].u = variant;
}

void AvChar::Celebrate(uint32_t effectLevel)
{
    AddClearingAction(this, ACTION_CELEBRATE)->params[0].u = effectLevel;
}

void AvChar::PlaySequenceA(uint32_t sequenceId, uint32_t effectLevel)
{
    ActionChar* action = AddClearingAction(this, ACTION_SEQUENCE_A);
    action->params[0].u = sequenceId;
    action->params[1].u = effectLevel;
}

void AvChar::PlaySequenceB(uint32_t sequenceId, uint32_t effectLevel)
{
    ActionChar* action = AddClearingAction(this, ACTION_SEQUENCE_B);
    action->params[0].u = sequenceId;
    action->params[1].u = effectLevel;
}

void AvChar::QueueEquip(uint32_t hand, uint32_t itemId)
{
    ActionChar* action = AddClearingAction(this, ACTION_EQUIP);
    action->params[0].u = hand;
    action->params[1].u = itemId;
}

void AvChar::LaunchProjectile(uint32_t key, float seconds, uint32_t effectId, float x, float y,
                              uint32_t plane)
{
    ActionChar* action = AddCurrentAction(this, ACTION_LAUNCH);
    action->params[0].u = key;
    action->params[1].f = seconds;
    action->params[2].u = effectId;
    action->params[3].f = x;
    action->params[4].f = y;
    action->params[5].u = plane;
}

void AvChar::ProjectileImpact(uint32_t key, uint32_t weaponType)
{
    ActionChar* action = AddCurrentAction(this, ACTION_PROJECTILE_IMPACT);
    action->params[0].u = key;
    action->params[1].u = weaponType;
}

void AvChar::PlayFlagAction(uint32_t value)
{
    AddClearingAction(this, ACTION_FLAG)->params[0].u = value;
}

void AvChar::QueueGeometryRefresh()
{
    AddClearingAction(this, ACTION_GEOMETRY);
}

void AvChar::SkillImpact()
{
    AddCurrentAction(this, ACTION_SKILL_IMPACT);
}

void AvChar::SkillImpactSecond()
{
    AddCurrentAction(this, ACTION_SKILL_IMPACT_SECOND);
}

void AvChar::AttackSkillInterrupt()
{
    AddAction(ACTION_ATTACK_SKILL_INTERRUPT);
}

void AvChar::AttackSkillStart(uint32_t target, uint32_t skillId)
{
    AddAttackAction(this, ACTION_ATTACK_SKILL_START, target, skillId);
}

void AvChar::SkillRelease()
{
    AddCurrentAction(this, ACTION_SKILL_RELEASE);
}

void AvChar::SkillInterrupt()
{
    AddAction(ACTION_SKILL_INTERRUPT);
}

void AvChar::SetSkillTime(float seconds)
{
    AddAction(ACTION_SKILL_TIME)->params[0].f = seconds;
}

void AvChar::SkillActivate(uint32_t target, uint32_t skillId)
{
    ActionChar* action = AddClearingAction(this, ACTION_SKILL_ACTIVATE);
    action->params[0].u = target;
    action->params[1].u = skillId;
}

void AvChar::QueueUnequip(uint32_t hand)
{
    AddClearingAction(this, ACTION_UNEQUIP)->params[0].u = hand;
}

void AvChar::SetAttackSpeed(float seconds, float modifier)
{
    // The server's values: one that is 0, negative or not a number would
    // break every attack's timing, so the call is dropped.
    if (!(std::isfinite(seconds) && seconds > 0.0f && std::isfinite(modifier) && modifier > 0.0f)) {
        LOG_AT(2, "Agent view: attack speed %g x %g of agent %u dropped", double(seconds),
               double(modifier), m_agentId);
        return;
    }
    // Stored at once rather than queued, so an attack that is already waiting in the queue is
    // played with the new speed.
    m_attackInterval = seconds;
    m_attackModifier = modifier;
}

// ---- Lists -------------------------------------------------------------------

void AvChar::FinishAction(ActionChar* action)
{
    // Effects still attached play unattached at the next update.
    while (EffectChar* effect = action->m_effects.Head()) {
        effect->action = nullptr;
        effect->m_actionLink.Unlink();
    }
    ActionCharFree(action);
    // The freed action may have been the head of the global sequence, which makes the callbacks
    // behind it due. They can run arbitrary code, so callers must not touch the action after this
    // function and should read list heads afresh.
    AvCharRunCallbacks();
}

// Moves an action from the waiting queue to the list of those already begun but not finished. With
// leaveSequence it also drops out of the global sequence, so deferred callbacks no longer wait for
// it; otherwise they wait until it is finished.
void AvChar::Sideline(ActionChar* action, bool leaveSequence)
{
    ASSERT_MSG(action->m_queueLink.IsLinked(), "action->queueLink.IsLinked()");
    action->m_queueLink.Unlink();
    m_actionSidelineQueue.LinkTail(action);
    if (leaveSequence) {
        ASSERT_MSG(action->m_link.IsLinked(), "action->sequenceLink.IsLinked()");
        action->m_link.Unlink();
        AvCharRunCallbacks();
    }
}

void AvChar::Park(ActionChar* action, uint32_t triggerType)
{
    // Hangs the action on the character's pending trigger of that type, normally the one the
    // current animation set up. When there is none, a trigger of zero seconds is made, so the
    // action is still released instead of waiting for an animation that is not running.
    CTrigger* trigger = FindTrigger(triggerType);
    if (!trigger)
        trigger = AddTrigger(0.0f, triggerType, 0, nullptr);
    trigger->m_actions.LinkTail(action);
    EnterCombat();
    Sideline(action, false);
    // Busy holds back the actions behind this one. ReleaseParked clears the bit on the release and
    // the second release, ServeQueue when the wait grows too long, and FlushActions at its end.
    m_animFlags |= ANIM_FLAG_BUSY;
}

void AvChar::FinishSidelined()
{
    while (ActionChar* action = m_actionSidelineQueue.Head())
        FinishAction(action);
}

// ---- Playing -----------------------------------------------------------------

void AvChar::ServeQueue()
{
    if (m_charFlags & CHAR_FLAG_DEATH_PENDING) {
        // Busy is cleared first, so that FlushActions below starts by playing what is queued
        // instead of waiting for an animation that death cuts short.
        m_animFlags &= ~ANIM_FLAG_BUSY;
        m_charFlags &= ~CHAR_FLAG_DEATH_PENDING;
        LeaveCombat();
        m_charFlags |= CHAR_FLAG_DEAD;
        ManagerApplyFilters(this);
        // The flush comes before the animation, because it cancels the triggers that are left and
        // would take those of the new animation with them.
        FlushActions();
        SetCustomUp(true, nullptr);
        PlayAnimationById(62);
        RefreshPlate(m_flags, m_flags, true);
        AvSelectRefresh(m_agentId);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    const float now = Now();
    if (m_animFlags & ANIM_FLAG_BUSY) {
        // Measured by the age of the waiting head, not by the length of the animation. Beyond six
        // seconds the busy bit is dropped and the queue moves on, so a release that does not come
        // cannot stall the character for good.
        if (now - head->queuedAt <= QUEUE_WAIT_LIMIT)
            return;
        AvLogCoded(2, GetDisplayName(), "ActionChar queue congestion");
        m_animFlags &= ~ANIM_FLAG_BUSY;
    }
    if (now - head->queuedAt < QUEUE_CATCH_UP_AGE) {
        PlayActions();
        return;
    }
    // Behind by two seconds or more: the actions play with their triggers
    // fired at once until the queue has caught up.
    while ((head = m_actionQueue.Head()) && now - head->queuedAt >= QUEUE_CATCH_UP_STEP) {
        // The triggers fire first, because releasing the parked actions clears the busy bit that
        // would stop PlayActions. The clock was read once, so the goal stays fixed: with now at
        // 12.3 and a head queued at 10.0, the loop runs until the head was queued after 12.25.
        FireTriggers(true);
        PlayActions();
        if (m_actionQueue.Head() == head)
            break; // (the head waits on something no trigger releases)
    }
}

void AvChar::PlayActions()
{
    // Each round plays the head, then parks the impacts and releases behind it for as long as the
    // character is busy. With attack start, impact, attack start queued, and the first leaving the
    // character busy, the impact is parked on the running attack and the second start waits.
    // PlayAction must take its action out of the queue, or the next round would play it again.
    for (unsigned pass = 0;; ++pass) {
        if (pass == PLAY_PASSES) {
            LOG_AT(2, "Agent view: agent %u plays more than %u actions; the rest next frame",
                   m_agentId, PLAY_PASSES);
            return;
        }
        ActionChar* head = m_actionQueue.Head();
        if (!head)
            return;
        PlayAction(head);
        while (m_animFlags & ANIM_FLAG_BUSY) {
            // Read again, because PlayAction may have freed the previous head.
            head = m_actionQueue.Head();
            if (!head)
                return;
            // Codes outside the table count as not parkable, which leaves them waiting until the
            // character is free.
            const uint8_t flags = head->code < ACTION_CODES ? ACTION_FLAGS[head->code] : 0;
            if (flags & 0x2)
                Park(head, CHAR_TRIGGER_SECOND_RELEASE);
            else if (flags & 0x1)
                Park(head,
                     (flags & ACTION_PARK_IMPACT) ? CHAR_TRIGGER_IMPACT : CHAR_TRIGGER_RELEASE);
            else
                return;
        }
    }
}

void AvChar::FireTriggers(bool all)
{
    // Up to the trigger that was last when the pass began: what the fired
    // ones create waits for the next pass.
    unsigned count = 0;
    // Counting first, instead of walking the list, survives handlers that add or cancel triggers
    // while the pass runs.
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        ++count;
    for (; count; --count) {
        CTrigger* t = m_triggerList.Head();
        // A fired trigger at the head is being dispatched right now further up the call chain, so
        // the pass stops there and leaves it to its dispatcher.
        if (!t || t->m_fired)
            break;
        // Dispatched here rather than through the agent module, so that the
        // world view (agent 0) gets its triggers too.
        const uint32_t type = t->m_type;
        // Unlinked before its handler runs, so that a search through the character's triggers
        // during OnTrigger does not hang new actions on it.
        t->m_ownerLink.Unlink();
        // Without all, only the types that TriggerFiresOnFlush accepts run their handler; the
        // others are just cancelled. Actions parked on those are still in the sideline queue,
        // where FlushActions finishes them.
        if (all || TriggerFiresOnFlush(type)) {
            t->m_fired = true;
            OnTrigger(t);
            t->m_fired = false;
        }
        AvTriggerCancel(t);
        // Done last and with the type saved earlier, since the trigger is gone by now.
        RefreshTriggerBit(type);
    }
}

void AvChar::FlushActions()
{
    // An idle character plays its queue before any trigger is touched. A busy one goes straight to
    // the loop, where firing triggers comes first and can free it.
    if (!(m_animFlags & ANIM_FLAG_BUSY))
        PlayActions();
    unsigned pass = 0;
    // Firing and playing alternate, because each can make work for the other: released actions let
    // the queue move on, and played actions add new triggers.
    while (!m_triggerList.Empty() || !m_actionQueue.Empty()) {
        if (pass++ == FLUSH_PASSES) {
            AvLogCoded(2, GetDisplayName(), "Flush still busy after 100 passes; the rest dropped");
            break;
        }
        FireTriggers(false);
        PlayActions();
    }
    FireTriggers(false);
    // Anything still parked lost its trigger in the passes above, so it is finished here without
    // being released; its effects are detached and play on their own.
    FinishSidelined();
    while (ActionChar* action = m_actionQueue.Head())
        FinishAction(action);
    while (CTrigger* trigger = m_triggerList.Head()) {
        // This happens when the flush is called from within a trigger's handler. The trigger is
        // still in use by its dispatcher, so it is only taken off the list.
        if (trigger->m_fired) {
            trigger->m_ownerLink.Unlink(); // (the dispatcher frees it)
            continue;
        }
        AvTriggerCancel(trigger);
    }
    // No trigger is left to clear these bits, and a stale busy bit would hold up the next action
    // queued.
    m_animFlags &= ~(ANIM_FLAG_END_PENDING | ANIM_FLAG_FOOTSTEP_PENDING | ANIM_FLAG_ATTACK_PENDING |
                     ANIM_FLAG_SKILL_PENDING | ANIM_FLAG_BUSY);
}

void AvChar::PlayAction(ActionChar* action)
{
    // Points into the action, so a case must read its parameters before FinishAction frees it.
    // Each case either finishes the action or moves it to the sideline queue.
    const IAgentView::CharParam* p = action->params;
    switch (action->code) {
        case ACTION_ATTACK_IMPACT:
        case ACTION_SKILL_IMPACT:
            Park(action, CHAR_TRIGGER_IMPACT);
            break;
        case ACTION_LAUNCH:
        case ACTION_SKILL_RELEASE:
            Park(action, CHAR_TRIGGER_RELEASE);
            break;
        case ACTION_ATTACK_IMPACT_SECOND:
        case ACTION_SKILL_IMPACT_SECOND:
            Park(action, CHAR_TRIGGER_SECOND_RELEASE);
            break;
        case ACTION_ATTACK_STOP:
        case ACTION_ATTACK_SKILL_INTERRUPT:
            PlayAttackStop(action);
            break;
        case ACTION_SKILL_INTERRUPT:
            // A time queued for the interrupted skill must not pass on to the next activation.
            s_action.skillTime = AV_CHAR_NO_TARGET_TIME;
            if (m_animFlags & ANIM_FLAG_SKILL_PENDING)
                CancelFirstTrigger(CHAR_TRIGGER_SKILL_START);
            // The skill's release is cancelled as well, or an interrupted skill would still go off
            // when its time came.
            CancelFirstTrigger(CHAR_TRIGGER_RELEASE);
            if (m_animFlags & ANIM_FLAG_SKILL)
                StanceOrMove();
            ShowEffectFile(INTERRUPT_GHOST_FILE, 0);
            AvSoundPlayEffect(0, m_pos, IsControlled());
            // Sent before m_skillId is cleared below, since the message names the interrupted
            // skill.
            Broadcast(AV_MSG_SKILL_INTERRUPTED, {m_agentId, m_skillId});
            FinishAction(action);
            m_skillId = 0;
            m_streakClass = 0;
            break;
        case ACTION_ATTACK_START:
            PlayAttackStart(action);
            break;
        case ACTION_EMOTE:
            PlayEmoteAction(action);
            break;
        case ACTION_CELEBRATE:
            PlayCelebrate(action);
            break;
        case ACTION_SEQUENCE_A:
        case ACTION_SEQUENCE_B:
            PlaySequenceWithEffect(action);
            break;
        case ACTION_EQUIP:
            Equip(p[0].u, p[1].u);
            FinishAction(action);
            break;
        case ACTION_UNEQUIP:
            Unequip(p[0].u);
            FinishAction(action);
            break;
        case ACTION_GEOMETRY:
            if (m_composite)
                CompositeApplyAgentGeometry(m_composite, m_agentId);
            FinishAction(action);
            break;
        case ACTION_SKILL_TIME:
            // Kept in the shared context until the next skill activation is played, which takes
            // it. Being queued itself, it takes effect in order with the actions around it.
            s_action.skillTime = p[0].f;
            FinishAction(action);
            break;
        case ACTION_PROJECTILE_IMPACT: {
            // Leaves the global sequence at once, so deferred callbacks do not wait for a
            // projectile in flight. The busy bit is not set either: the character goes on acting
            // while it flies.
            Sideline(action, true);
            CTrigger* trigger = nullptr;
            // Looks for the flight trigger that LaunchParkedProjectile added under the same key.
            // If key 7 was launched for 0.8 s, this impact is finished when those 0.8 s are over.
            // A trigger already being dispatched is passed over.
            for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
                if (t->m_type == CHAR_TRIGGER_PROJECTILE && !t->m_fired && t->m_value == p[0].u) {
                    trigger = t;
                    break;
                }
            // With no such flight, the impact gets a trigger of zero seconds under its key and is
            // released without a wait.
            if (!trigger)
                trigger = AddTrigger(0.0f, CHAR_TRIGGER_PROJECTILE, p[0].u, nullptr);
            trigger->m_actions.LinkTail(action);
            break;
        }
        case ACTION_FLAG: {
            // An animation of priority 80 or more is not replaced; the trigger below is then timed
            // by the sequence that is already playing.
            if (AvCharAnimPriority(m_animation) < 80)
                PlayAnimationById(33);
            const float hit = AvCharSeqEventTime(SeqModel(), m_seqIndex, 1);
            const float scale = m_animScale > 0.0f ? m_animScale : 1.0f;
            // The event time is in the sequence's own time, so it is divided by the playing speed:
            // an event at 0.9 s with a scale of 1.5 comes after 0.6 s. Without a usable event the
            // trigger is due at once.
            AddTrigger(std::isfinite(hit) ? hit / scale : 0.0f, CHAR_TRIGGER_PICK_UP_DONE, 0,
                       nullptr);
            FinishAction(action);
            break;
        }
        case ACTION_ATTACK_SKILL_START:
            PlayAttackSkill(action);
            break;
        case ACTION_SKILL_ACTIVATE:
            PlaySkillActivate(action);
            break;
        default:
            // ACTION_CALLBACK has no case because AvCharQueueDeferred links such entries into the
            // global sequence only, not into a character's queue.
            FATAL("No valid case for switch variable 'action->code'");
    }
}

void AvChar::PlayAttackStop(ActionChar* action)
{
    ReleaseLink(0, 0);
    s_action.skillTime = AV_CHAR_NO_TARGET_TIME;
    if (m_animFlags & ANIM_FLAG_ATTACK_PENDING)
        CancelFirstTrigger(CHAR_TRIGGER_ATTACK_START);
    // Drops the timed steps of the attack that have not happened yet, so that no swing, hit or
    // launch follows the stop. At most one trigger of each type is cancelled.
    for (uint32_t type : {CHAR_TRIGGER_WEAPON_LINK, CHAR_TRIGGER_SWING, CHAR_TRIGGER_IMPACT,
                          CHAR_TRIGGER_RELEASE, CHAR_TRIGGER_SECOND_RELEASE})
        CancelFirstTrigger(type);
    if (action->code == ACTION_ATTACK_STOP) {
        // Only the attack's own animations are ended: 41 to 44 are those PlayAttackStart picks. An
        // animation that has replaced the attack meanwhile keeps playing.
        if (m_animation == 35 || (m_animation >= 41 && m_animation <= 44))
            StanceOrMove();
    } else {
        // 45 is the animation PlayAttackSkill schedules, so a plain attack or another animation is
        // left alone here.
        if (m_animation == 45)
            StanceOrMove();
        ShowEffectFile(INTERRUPT_GHOST_FILE, 0);
        Broadcast(AV_MSG_SKILL_INTERRUPTED, {m_agentId, m_skillId});
    }
    FinishAction(action);
    m_skillId = 0;
    m_streakClass = 0;
}

void AvChar::PlayAttackStart(ActionChar* action)
{
    const bool next = action->params[3].u != 0;
    // The first match wins: the next-attack mark gives 42, a variant 43, the attack stance 44, and
    // otherwise it is 41.
    uint32_t animation = 41;
    if (next)
        animation = 42;
    else if (action->params[2].u)
        animation = 43;
    else if (m_animFlags & ANIM_FLAG_ATTACK_STANCE)
        animation = 44;
    uint32_t weaponStreak = 1, projectileStreak = 2;
    // Compares bits 24 to 30 of the status; the mask leaves the top bit out. Only with the value 2
    // does the type of the first item choose other streaks.
    if ((m_dataVisible.status >> 24 & 0x7F) == 2) {
        switch (m_itemType[0]) {
            case 35:
                weaponStreak = 9;
                break;
            case 27:
                weaponStreak = 10;
                break;
            case 15:
                weaponStreak = 11;
                break;
            case 36:
                // This type changes the projectile's streak too and presets the action's streak
                // byte, which ScheduleAttack receives by pointer below.
                weaponStreak = projectileStreak = 10;
                action->params[1].u = 10;
                break;
            default:
                break;
        }
    }
    uint32_t code = 0, index = 0;
    AnimSet* set = CurrentAnimSet();
    const int32_t seqIndex = set && AnimSetResolve(set, m_weaponKind, animation, &code, &index)
                                 ? int32_t(index)
                                 : SEQ_INDEX_UNDEFINED;
    // An interval of 1.5 s with a modifier of 0.8 gives 1.2 s, and 1.5 s for a next attack, which
    // takes a quarter longer.
    float seconds = m_attackModifier * m_attackInterval * (next ? 1.25f : 1.0f);
    // Written as a negated comparison so that a product that is not a number is caught as well as
    // 0, and gets the sequence's own timing.
    if (!(seconds > 0.0f)) {
        LOG_AT(2, "Agent view: agent %u attacks before its attack speed is known", m_agentId);
        seconds = OwnSpeedAttackTime(SeqModel(), seqIndex, next);
    }
    float time, hit;
    ScheduleAttack(animation, code, seqIndex, next, seconds, weaponStreak, projectileStreak, &time,
                   &hit, &action->params[1].u);
    // Read after ScheduleAttack, which may write the byte, and before FinishAction frees the
    // action. LaunchParkedProjectile later passes it on to the projectile.
    m_streakClass = uint8_t(action->params[1].u);
    if (AvChar* target = AvCharFind(action->params[0].u))
        target->EnterCombat();
    FinishAction(action);
}

void AvChar::PlayEmoteAction(ActionChar* action)
{
    const uint32_t flags = action->params[1].u;
    // An emote does not interrupt an animation of higher priority and does not wait for it either:
    // it is dropped.
    if (AvCharAnimPriority(m_animation) > 32) {
        FinishAction(action);
        return;
    }
    // Bit 0x10 loops the emote, as animation 13 instead of 12. Bit 0x8 keeps what is already
    // there: the same sequence is not restarted below, and a dancer is not removed.
    const bool looping = (flags & 0x10) != 0, keep = (flags & 0x8) != 0;
    const uint32_t animation = looping ? 13 : 12;
    if (looping && !keep)
        m_charFlags |= CHAR_FLAG_REFLAG_SEQUENCE;
    if (looping && keep && action->params[0].u == m_seqId) {
        FinishAction(action);
        return;
    }
    if (!keep && (m_charFlags & CHAR_FLAG_DANCER)) {
        RemoveDancer();
        m_charFlags &= ~CHAR_FLAG_DANCER;
    }
    uint32_t sequence = action->params[0].u;
    const bool overridden = m_overrideComposite != nullptr;
    if (sequence == DANCE_SEQUENCE) {
        const uint32_t p = GetProfession(0);
        const uint32_t e = ClassProfession(this);
        // The dance sequence stays only if its extra can be shown: a dancing partner for
        // professions 7 and 8, or an attached model for 9 and 10. Both the character's profession
        // and that of its class must fit, and the matching flag must be set; in the other cases
        // the plain dance replaces it.
        if ((flags & 0x2) && (p == 7 || p == 8) && !overridden) {
            if (!(m_charFlags & CHAR_FLAG_DANCER)) {
                if (e == 7 || e == 8)
                    StartDancer(e);
                // StartDancer sets the flag only when the partner was made, so testing it again
                // covers a class that does not fit as well as a model that could not be created.
                if (!(m_charFlags & CHAR_FLAG_DANCER))
                    sequence = DANCE_OTHER_SEQUENCE;
            }
        } else if ((flags & 0x4) && (p == 9 || p == 10)) {
            if (!overridden && !(m_charFlags & CHAR_FLAG_COSTUME) && (e == 9 || e == 10)) {
                AttachLink(1, 0, e == 9 ? 272500 : 272495, 1.0f, 0x3);
                m_charFlags |= CHAR_FLAG_COSTUME;
            } else {
                sequence = DANCE_OTHER_SEQUENCE;
            }
        } else {
            sequence = DANCE_OTHER_SEQUENCE;
        }
    }
    // Comes after the dance was settled, so a dance that fell back to the other sequence gets the
    // emote costume too. CHAR_FLAG_COSTUME keeps a second one from being attached.
    if ((flags & 0x1) && sequence != DANCE_SEQUENCE && !overridden &&
        !(m_charFlags & CHAR_FLAG_COSTUME)) {
        const uint32_t e = ClassProfession(this);
        // A profession beyond the table uses entry 0.
        AttachLink(5, 0, EMOTE_COSTUMES[e <= 10 ? e : 0], 1.0f, 0x3);
        m_charFlags |= CHAR_FLAG_COSTUME;
    }
    const int32_t index = PickSequence(sequence, action->params[2].u);
    if (index != SEQ_INDEX_UNDEFINED)
        PlayAnimation(animation, sequence, index, AV_CHAR_NO_TARGET_TIME);
    else
        StanceOrMove();
    FinishAction(action);
}

void AvChar::StartDancer(uint32_t profession)
{
    const bool alt = ClassAppearanceField6(this) != 0;
    const uint32_t file = profession == 7 ? (alt ? 193192 : 193187) : (alt ? 193194 : 193193);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(file, name);
    AvGhost* dancer = AvGhostCreateFromFile(name, DANCE_SEQUENCE, AV_CHAR_NO_TARGET_TIME, m_pos,
                                            GHOST_FLAG_NO_PRELOAD);
    if (!dancer) {
        // The emote goes on without its partner.
        LOG_AT(2, "Agent view: dancer model %u of agent %u cannot be made", file, m_agentId);
        return;
    }
    AvGhostSetFacing(dancer, m_dir[0], m_dir[1]);
    AvCharAddDancer(m_agentId, dancer);
    // Set only here, after the partner exists. PlayEmoteAction relies on it both to choose the
    // sequence and to know that there is a dancer to remove.
    m_charFlags |= CHAR_FLAG_DANCER;
}

void AvChar::PlayCelebrate(ActionChar* action)
{
    const uint32_t p = ClassProfession(this);
    const uint32_t* table = ClassAppearanceField6(this) == 1 ? CELEBRATE_ALT : CELEBRATE;
    const uint32_t sequence = table[p <= 10 ? p : 0];
    // The sequence and the effect are independent: a model without the sequence still shows the
    // effect below.
    if (const int32_t index = PickSequence(sequence, 0); index != SEQ_INDEX_UNDEFINED)
        PlayAnimation(12, sequence, index, AV_CHAR_NO_TARGET_TIME);
    // Level 0 shows nothing, level 1 the first file, and level 2 or more the second.
    if (const uint32_t level = action->params[0].u)
        ShowEffectFile(level >= 2 ? 352174 : 352171, 0);
    FinishAction(action);
}

void AvChar::PlaySequenceWithEffect(ActionChar* action)
{
    const uint32_t sequence = action->params[0].u;
    // Read as signed, because the subtraction below must be able to go below zero for small
    // levels.
    const int32_t level = action->params[1].i;
    if (const int32_t index = PickSequence(sequence, 0); index != SEQ_INDEX_UNDEFINED)
        PlayAnimation(12, sequence, index, AV_CHAR_NO_TARGET_TIME);
    if (action->code == ACTION_SEQUENCE_A) {
        // Three levels share one ghost. Level 9 gives (9 - 3) / 3 = 2, the third entry; levels
        // below 6 end at the first and levels from 15 at the last. Unlike sequence B, level 0
        // shows a ghost here.
        ShowEffectFile(SEQUENCE_A_GHOSTS[std::clamp((level - 3) / 3, 0, 4)], 0);
    } else if (level) {
        // Levels 1..12 name the twelve ghosts.
        ShowEffectFile(SEQUENCE_B_GHOSTS[std::clamp(level, 1, 12) - 1], 0);
    }
    FinishAction(action);
}

// ---- Skills --------------------------------------------------------------------

// The skill's row, its effect models preloaded and its first effects shown.
const ConstSkill* AvChar::StartSkill(uint32_t skillId, float seconds)
{
    // Recorded before the row is looked up, so later messages name the skill even if it has no
    // row.
    m_skillId = uint16_t(skillId);
    const ConstSkill* skill = ConstSkillGet(skillId);
    if (!skill)
        return nullptr;
    // Slots 1 to 5 are preloaded for later use. Slot 0 is left out because it is shown right
    // below.
    for (unsigned i = 1; i < 5; ++i)
        PreloadEffect(skill->effects[i]);
    PreloadEffect(skill->effects[5]);
    const uint32_t classFlags = GetClassFlags();
    if (skill->type == SKILL_TYPE_CAST_TIMED && (m_playerId || (classFlags & CLASS_FLAGS_HIRED)))
        ShowEffectId(this, seconds < 1.5f ? 1587 : 1588, 0);
    if (skill->effects[0] >= 1 && skill->effects[0] < EFFECT_NONE)
        ShowEffectId(this, skill->effects[0], 0);
    return skill;
}

// The sequence of the skill's two custom sequences that the set knows.
static bool CustomSequence(AvChar* view, const ConstSkill* skill, uint32_t* code, int32_t* index)
{
    AnimSet* set = view->CurrentAnimSet();
    if (!set || !skill)
        return false;
    // The first entry that is set and known for the current weapon kind wins. When none is, the
    // outputs stay untouched, so callers keep their undefined index and choose a standard
    // sequence.
    for (uint32_t custom : skill->value4) {
        uint32_t first;
        if (custom && AnimSetFindCode(set, view->m_weaponKind, custom, &first)) {
            *code = custom;
            *index = int32_t(first);
            return true;
        }
    }
    return false;
}

void AvChar::PlaySkillActivate(ActionChar* action)
{
    const uint32_t target = action->params[0].u;
    const uint32_t skillId = action->params[1].u;
    const ConstSkill* row = ConstSkillGet(skillId);
    float seconds = row ? row->timing[0] : 0.0f;
    // The override is used once and reset, so the next activation goes back to the time in its own
    // row.
    if (!std::isinf(s_action.skillTime)) {
        seconds = s_action.skillTime;
        s_action.skillTime = AV_CHAR_NO_TARGET_TIME;
    }
    // The time comes from a table or from outside, and the comparisons and triggers below need a
    // finite number that is not negative.
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    const ConstSkill* skill = StartSkill(skillId, seconds);
    if (skill && skill->type == SKILL_TYPE_ATTACK)
        ShowEffectId(this, 620, 0);
    // Too short for a cast animation: the release is scheduled and the times are announced, while
    // the current animation stays.
    if (seconds < 0.1f) {
        AddTrigger(seconds, CHAR_TRIGGER_RELEASE, 0, nullptr);
        Broadcast(AV_MSG_SKILL_TIMES, {m_agentId, skillId, FloatWord(seconds), FloatWord(seconds)});
        FinishAction(action);
        return;
    }
    // A target of 0 or the caster itself counts as no other target, which selects the even one of
    // each pair of animations below.
    const bool other = target && target != m_agentId;
    uint32_t cast, lead;
    if (skill && (skill->flags & SKILL_FLAG_QUICK_CAST)) {
        const bool alt = skill->type == SKILL_TYPE_LEAD_ALT;
        cast = alt ? 46 : 47;
        lead = alt ? 38 : 39;
    } else {
        // A cast of 0.5 s plays 52 whatever the target. One of 1 s plays 51 at another target and
        // 50 otherwise, and one of 2 s plays 49 or 48.
        if (seconds <= 0.667f)
            cast = 52;
        else if (seconds <= 1.5f)
            cast = other ? 51 : 50;
        else
            cast = other ? 49 : 48;
        lead = other ? 37 : 36;
    }
    uint32_t code = 0, index = 0;
    int32_t seqIndex = SEQ_INDEX_UNDEFINED;
    AnimSet* set = CurrentAnimSet();
    // The skill's own sequence comes first; the weapon's sequence for the cast is resolved only
    // when there is none.
    if (!CustomSequence(this, skill, &code, &seqIndex) && set &&
        AnimSetResolve(set, m_weaponKind, cast, &code, &index))
        seqIndex = int32_t(index);
    float hit = AvCharSeqEventTime(SeqModel(), seqIndex, 1);
    if (!std::isfinite(hit))
        hit = 0.0f;
    // With time to spare, a lead animation fills the wait and the cast starts late enough for its
    // hit event to meet the activation. For 2 s and a hit event at 0.6 s, the cast is scheduled
    // after 1.4 s.
    if (seconds - hit > 0.1f) {
        PlayAnimationById(lead);
        ScheduleSkillCast(cast, code, seqIndex, seconds - hit);
    } else {
        // Stretched so that the cast's hit event comes at the activation.
        const float duration = m_model ? SeqGetDuration(SeqModel(), seqIndex) : 1.0f;
        // A sequence of 1.2 s with its hit event at 0.6 s and an activation of 0.5 s is played in
        // 1.2 * 0.5 / 0.6 = 1 s, which puts the event at 0.5 s. Without a hit event the whole
        // sequence takes the activation time, which also avoids dividing by zero.
        PlayAnimation(cast, code, seqIndex, hit > 0.0f ? duration * seconds / hit : seconds);
    }
    // The release is tied to the activation time, not to the animation, so it comes even if no
    // sequence was found. Releases queued behind this action are parked on it.
    AddTrigger(seconds, CHAR_TRIGGER_RELEASE, 0, nullptr);
    Broadcast(AV_MSG_SKILL_TIMES, {m_agentId, skillId, FloatWord(seconds), FloatWord(seconds)});
    FinishAction(action);
}

void AvChar::PlayAttackSkill(ActionChar* action)
{
    const uint32_t skillId = action->params[2].u;
    const bool next = action->params[3].u != 0;
    const ConstSkill* row = ConstSkillGet(skillId);
    float seconds =
        row && std::isfinite(row->timing[0]) && row->timing[0] >= 0.0f ? row->timing[0] : 0.0f;
    const ConstSkill* skill = StartSkill(skillId, seconds);
    // These stand for skills that are not attacks: nothing is scheduled for them and the row's
    // time is announced as it is. For an attack, ScheduleAttack fills in both.
    float animSeconds = seconds, hitSeconds = seconds;
    if (skill && skill->type == SKILL_TYPE_ATTACK) {
        ShowEffectId(this, 620, 0);
        uint32_t code = 0, index = 0;
        int32_t seqIndex = SEQ_INDEX_UNDEFINED;
        AnimSet* set = CurrentAnimSet();
        if (!CustomSequence(this, skill, &code, &seqIndex) && set &&
            AnimSetResolve(set, m_weaponKind, next ? 42 : 41, &code, &index))
            seqIndex = int32_t(index);
        // A skill without a time of its own takes the attack interval. With an interval of 1.5 s
        // and a modifier of 1, a next attack takes 1.5 * 1.25 = 1.875 s.
        float base = seconds ? seconds : m_attackInterval;
        float attack = base * m_attackModifier * (next ? 1.25f : 1.0f);
        if (!(attack > 0.0f))
            attack = OwnSpeedAttackTime(SeqModel(), seqIndex, next);
        const uint32_t weaponStreak = skill->smallA[2];
        // A skill without a streak of its own gives the weapon none, but its projectile still gets
        // the default 2.
        const uint32_t projectileStreak = weaponStreak ? weaponStreak : 2;
        ScheduleAttack(45, code, seqIndex, next, attack, weaponStreak, projectileStreak,
                       &animSeconds, &hitSeconds, &action->params[1].u);
        m_streakClass = uint8_t(action->params[1].u);
        if (AvChar* target = AvCharFind(action->params[0].u))
            target->EnterCombat();
    }
    // Sent after scheduling, because the times of an attack are known only then. Other skills
    // reach this line too and announce the row's time.
    Broadcast(AV_MSG_SKILL_TIMES,
              {m_agentId, skillId, FloatWord(animSeconds), FloatWord(hitSeconds)});
    FinishAction(action);
}

// ---- Releasing parked actions ---------------------------------------------------

void AvChar::LaunchParkedProjectile(ActionChar* action)
{
    const IAgentView::CharParam* p = action->params;
    // The character's position is the starting value for GetActionPoint, which writes the launch
    // point over it.
    float from[3] = {m_pos[0], m_pos[1], m_pos[2]};
    AnimSet* set = CurrentAnimSet();
    const uint32_t point =
        set && AnimSetHasKey(set, LAUNCH_POINT) ? LAUNCH_POINT : LAUNCH_POINT_HAND;
    GetActionPoint(point, from);
    const float ground = AvMapGround(from[0], from[1], m_plane);
    // With the ground at -50, a point at -40 lies beneath it and is moved to -51, one unit above.
    if (from[2] > ground)
        from[2] = ground - 1.0f; // below the ground (z grows downwards)
    ReleaseLink(0, 0);
    uint32_t file = 0;
    // For this item type and effect, the projectile takes the model of the item itself. Without
    // item data it falls back to the effect's model.
    if (m_itemType[0] == 36 && p[2].u == 143)
        if (const ItemCliData* item = ItemCliGetData(m_itemId[0]))
            file = item->fileId;
    if (!file)
        file = EffectModelFile(p[2].u);
    // The target lies 24 units above the ground at the given place, taken on the target's plane
    // rather than the character's.
    const float to[3] = {p[3].f, p[4].f, AvMapGround(p[3].f, p[4].f, p[5].u) - 24.0f};
    const float seconds = std::isfinite(p[1].f) && p[1].f > 0.0f ? p[1].f : 0.0f;
    if (file) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(file, name);
        if (AvProj* proj = AvProjCreate(name, from, to, seconds))
            if (m_streakClass)
                AvProjSetStreakClass(proj, m_streakClass);
    }
    if (m_weaponKind == 4 && seconds > 0.25f)
        AvSoundPlayFlight(seconds, from, to, IsControlled());
    // Added even when there is no model to show, so that the impact with this key still comes at
    // the right time. The action itself stays with the caller, which frees it.
    AddTrigger(seconds, CHAR_TRIGGER_PROJECTILE, p[0].u, nullptr);
}

void AvChar::ReleaseParked(CTrigger* trigger)
{
    bool released = false;
    switch (trigger->m_type) {
        case CHAR_TRIGGER_RELEASE:
            // Cleared before the actions are finished, so the character counts as free even when
            // nothing was parked on the trigger.
            m_animFlags &= ~ANIM_FLAG_BUSY;
            while (ActionChar* action = trigger->m_actions.Head()) {
                action->m_triggerLink.Unlink();
                switch (action->code) {
                    // Impacts arrive here from the impact trigger, which hands its actions over
                    // instead of finishing them.
                    case ACTION_ATTACK_IMPACT:
                        ReleaseLink(0, 0);
                        break;
                    case ACTION_LAUNCH:
                        LaunchParkedProjectile(action);
                        break;
                    case ACTION_SKILL_IMPACT:
                    case ACTION_SKILL_RELEASE:
                        Broadcast(AV_MSG_SKILL_RELEASED, {m_agentId, m_skillId});
                        break;
                    default:
                        ASSERT_MSG(false, "action->code != 1 && action->code != 18");
                        break;
                }
                // Must come before FinishAction, which would detach the effects and leave them to
                // play on their own.
                ReleaseActionEffects(action);
                FinishAction(action);
                released = true;
            }
            // While a second release is pending, the skill and streak are still needed for it;
            // that trigger clears them when it has released something.
            if (released && !FindTrigger(CHAR_TRIGGER_SECOND_RELEASE)) {
                m_skillId = 0;
                m_streakClass = 0;
            }
            break;
        case CHAR_TRIGGER_SECOND_RELEASE:
            // The value is the agent hit by the first impact, stored there for the second hit. It
            // is looked up again because it may be gone by now.
            if (trigger->m_value && AvCharFind(trigger->m_value))
                PlayHit(trigger->m_value, 0x10000, 0);
            m_animFlags &= ~ANIM_FLAG_BUSY;
            released = ReleaseAll(trigger);
            if (released) {
                m_skillId = 0;
                m_streakClass = 0;
            }
            break;
        case CHAR_TRIGGER_IMPACT: {
            // The hit reaction is only for show, so it is skipped for a character that is not
            // rendered; the parked actions are handed on either way.
            if (m_flags & VIEW_FLAG_RENDERED) {
                EffectChar* damage = nullptr;
                bool noReaction = false;
                // The whole set is read before anything is played, because an effect that
                // suppresses the reaction may come after the damage. If there are several damage
                // effects, the last one counts.
                for (ActionChar* a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a))
                    for (EffectChar* e = a->m_effects.Head(); e; e = a->m_effects.Next(e)) {
                        if (e->code == 2)
                            damage = e;
                        else if (e->code == 19 || (e->code == 18 && (e->params[0].u & 0x10)))
                            noReaction = true;
                    }
                if (damage) {
                    if (noReaction)
                        damage->params[4].u |= 0x10000;
                    PlayHit(damage->agentId, damage->params[4].u, 0);
                    if (CTrigger* second = FindTrigger(CHAR_TRIGGER_SECOND_RELEASE))
                        second->m_value = damage->agentId;
                    // Set after PlayHit, so the call above does not see this bit; it marks the
                    // damage effect as having had its hit played.
                    damage->params[4].u |= 0x20000;
                }
            }
            if (!trigger->m_actions.Empty()) {
                // The actions move on to the release in their order and are finished there. The
                // busy bit therefore stays set until then. Without a pending release, one of zero
                // seconds is made.
                CTrigger* release = FindTrigger(CHAR_TRIGGER_RELEASE);
                if (!release)
                    release = AddTrigger(0.0f, CHAR_TRIGGER_RELEASE, 0, nullptr);
                while (ActionChar* a = trigger->m_actions.Head()) {
                    a->m_triggerLink.Unlink();
                    release->m_actions.LinkTail(a);
                }
            }
            break;
        }
        case CHAR_TRIGGER_PROJECTILE:
            // The busy bit is left alone, because waiting for a projectile did not set it.
            ReleaseAll(trigger);
            break;
        default:
            break;
    }
}

// Releases and finishes what hangs on the trigger, reading the head anew each time since finishing
// frees it. The result tells whether there was anything, so that an empty trigger does not clear
// the skill.
bool AvChar::ReleaseAll(CTrigger* trigger)
{
    bool released = false;
    while (ActionChar* action = trigger->m_actions.Head()) {
        action->m_triggerLink.Unlink();
        ReleaseActionEffects(action);
        FinishAction(action);
        released = true;
    }
    return released;
}

// ---- Module state ------------------------------------------------------------------

bool AvCharOldestQueued(float* queuedAt)
{
    // The list is in queueing order, so its head is the oldest. Parked actions and waiting
    // callbacks count; projectile impacts already waiting for their flight do not.
    for (ActionChar* a = s_action.sequence.Head(); a; a = s_action.sequence.Next(a)) {
        *queuedAt = a->queuedAt;
        return true;
    }
    return false;
}

void AvCharGetCurrentAction(uint32_t* code, uint32_t* agent)
{
    *code = s_action.currentCode;
    *agent = s_action.currentAgent;
}

void AvCharSetCurrentAction(uint32_t code, uint32_t agent)
{
    s_action.currentCode = code;
    s_action.currentAgent = agent;
}

void AvCharSetNextAttack()
{
    s_action.nextAttack = true;
}

bool AvCharGetNextAttack()
{
    return s_action.nextAttack;
}

void AvCharReleaseWorldImpact(uint32_t key)
{
    AvChar* world = AvCharWorld();
    if (!world)
        return;
    // An impact waiting for its flight is in the sideline queue, one not yet played in the action
    // queue, so both are searched. Only the first match is released, and the search ends there
    // because finishing it changes the lists.
    for (auto* queue : {&world->m_actionSidelineQueue, &world->m_actionQueue})
        for (ActionChar* a = queue->Head(); a; a = queue->Next(a))
            if (a->code == ACTION_PROJECTILE_IMPACT && a->params[0].u == key) {
                a->m_triggerLink.Unlink();
                world->ReleaseActionEffects(a);
                world->FinishAction(a);
                return;
            }
}

void AvCharQueueDeferred(AvCallbackProc proc, void* param)
{
    // With nothing queued there is nothing to wait for, and the callback runs before this function
    // returns. Otherwise it takes its place at the end and runs once the entries before it are
    // gone.
    if (s_action.sequence.Empty()) {
        proc(param);
        return;
    }
    ActionChar* entry = ActionCharAlloc();
    entry->code = ACTION_CALLBACK;
    entry->queuedAt = Now();
    entry->callback = proc;
    entry->callbackParam = param;
    s_action.sequence.LinkTail(entry);
}

void AvCharRunCallbacks()
{
    while (ActionChar* head = s_action.sequence.Head()) {
        // Stops at the first real action, which keeps callbacks in order with the actions queued
        // before them.
        if (head->code != ACTION_CALLBACK)
            break;
        // The entry is taken out and freed before the call, with the procedure and its parameter
        // copied first. The procedure may then queue or finish actions and so enter this function
        // again without meeting its own entry.
        head->m_link.Unlink();
        AvCallbackProc proc = head->callback;
        void* param = head->callbackParam;
        ActionCharFree(head);
        if (proc)
            proc(param);
    }
}

void AvCharActionShutdown()
{
    // The views freed their own actions; what is left are callbacks that
    // never came due and actions of views already gone.
    while (ActionChar* a = s_action.sequence.Head())
        ActionCharFree(a);
    // Back to the initial values, so that nothing carries over if the module is used again. The
    // callbacks freed above are not run.
    s_action.currentCode = 0;
    s_action.currentAgent = 0;
    s_action.nextAttack = false;
    s_action.skillTime = AV_CHAR_NO_TARGET_TIME;
}

float AvCharGetSkillTime()
{
    return s_action.skillTime;
}

void AvCharSetSkillTimeOverride(float seconds)
{
    // Takes effect at once, whereas AvChar::SetSkillTime waits in the queue for its turn.
    s_action.skillTime = seconds;
}
