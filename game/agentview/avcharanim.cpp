// Character animations and triggers: the animation state, sequence choice
// and timing, idles and movement, and the character's trigger types.
#include "game/agentview/avchar.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "base/rtl/rtlrandom.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/cinematic/cinematiccli.h"
#include "game/composite/composite.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"

#include <bit>
#include <cmath>

using IAgentView::CTrigger;

namespace {

// It also stands for "no such event": timing code tests for it with isfinite, and SetSequence
// reads an infinite target as a request for the sequence's natural speed.
const float INF = AV_CHAR_NO_TARGET_TIME;

// The m_animFlags bit a pending trigger of each type holds, and whether
// Flush fires (rather than discards) it.
const uint32_t TRIGGER_BITS[AvChar::CHAR_TRIGGER_TYPES] = {
    0, 0, 0, ANIM_FLAG_END_PENDING,     ANIM_FLAG_ATTACK_PENDING, ANIM_FLAG_SKILL_PENDING, 0,
    0, 0, 0, ANIM_FLAG_FOOTSTEP_PENDING};
// Indexed by trigger type like the table above, so a new type needs its entry at the same position
// in both.
const bool TRIGGER_FIRES_ON_FLUSH[AvChar::CHAR_TRIGGER_TYPES] = {
    false, true,  true, true, true,  true, true,  true, true, false, false,
    false, false, true, true, false, true, false, true, true, false, true};

// Movement animations by sector (0 ahead, 4 behind, 1..3 to one side and
// 5..7 to the other).
const uint8_t MOVE_WALKING_STATUS[8] = {29, 29, 29, 20, 18, 19, 29, 29};
// Chosen only for a character with a player id moving at MOVE_FAST_SQ or above.
const uint8_t MOVE_PLAYER_FAST[8] = {30, 30, 26, 20, 18, 19, 25, 30};
const uint8_t MOVE_RUN_COMBAT[8] = {21, 23, 26, 20, 18, 19, 25, 22};
const uint8_t MOVE_RUN[8] = {24, 28, 26, 20, 18, 19, 25, 27};
const uint8_t MOVE_SLOW[8] = {17, 17, 17, 20, 18, 19, 17, 17};
const float MOVE_FAST_SQ = 99225.0f; // 315 units per second
const float MOVE_RUN_SQ = 22500.0f;  // 150 units per second
// These are the cosines of 22.5 and 67.5 degrees, which split the circle around the facing into
// eight sectors of 45 degrees each.
const float SECTOR_AHEAD = 0.92388f;
const float SECTOR_SIDE = 0.382683f;

// The lying poses of the down-pose index 1..5.
const uint32_t LYING_POSES[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

const uint32_t CHAR_STATUS_KNEEL = 0x2000;
const uint32_t CHAR_STATUS_SIT = 0x4000;
const uint32_t CHAR_STATUS_WALKING = 0x8;
// Lets a character outside combat take a combat stance in about one of four stance choices.
const uint32_t CLASS_FLAG_COMBAT_IDLE = 0x8000;
// Both lengthens the wait between fidgets and lets Fidget pick a random idle from the animation
// set.
const uint32_t CLASS_FLAG_LONG_FIDGET = 0x200;
const uint32_t SEQ_EVENT_HIT = 1;
const uint32_t SEQ_EVENT_FOOT_LEFT = 2;
const uint32_t SEQ_EVENT_FOOT_RIGHT = 6;
const uint32_t SEQ_EVENT_RELEASE = 19;
const uint32_t SEQ_EVENT_SECOND_HIT = 21;

// The delayed start of an attack or skill animation (triggers 4 and 5)
// carries its animation, whether an override appearance was shown, the
// streak class and the sequence index in the trigger's object word.
void* PackDelayed(uint32_t animation, bool override, uint32_t streak, int32_t seqIndex)
{
    // Bits 0 to 7 hold the animation, bit 8 the override mark, bits 9 to 16 the streak and the
    // upper half the index. Animation 41 with an override, streak 2 and index 3 packs to
    // 0x300000529. Animation and streak must each fit in 8 bits.
    const uint64_t word = uint64_t(animation & 0xFF) | uint64_t(override ? 1 : 0) << 8 |
                          uint64_t(streak & 0xFF) << 9 | uint64_t(uint32_t(seqIndex)) << 32;
    // The result is a number in pointer form and must never be dereferenced. The index sits in the
    // upper 32 bits, so a pointer has to be 64 bits wide.
    return reinterpret_cast<void*>(uintptr_t(word));
}

// The shifts and masks must mirror PackDelayed exactly, as nothing in the word identifies its
// layout.
void UnpackDelayed(const void* object, uint32_t* animation, bool* override, uint32_t* streak,
                   int32_t* seqIndex)
{
    const uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(object));
    *animation = uint32_t(word & 0xFF);
    *override = (word >> 8 & 1) != 0;
    *streak = uint32_t(word >> 9 & 0xFF);
    *seqIndex = int32_t(uint32_t(word >> 32));
}

} // namespace

// No animation (a negative value) or an id past the table ranks 0, so it passes the upper limits
// that callers set on the priority.
uint32_t AvCharAnimPriority(int32_t animation)
{
    return animation >= 0 && unsigned(animation) < CHAR_ANIMATIONS
               ? CharAnimationGet(unsigned(animation)).priority
               : 0;
}

// The time is in the sequence's own unscaled seconds, so callers must apply the playback scale
// themselves. A model that is not loaded and a negative index both give INF.
float AvCharSeqEventTime(HModel model, int32_t seqIndex, uint32_t event)
{
    return model && seqIndex >= 0 ? SeqGetTriggerTime(model, seqIndex, event) : INF;
}

namespace {

// The one second fallback matches the duration SetSequence assumes when there is no model.
float Duration(HModel model, int32_t seqIndex)
{
    return model ? SeqGetDuration(model, seqIndex) : 1.0f;
}

} // namespace

// A model that is still loading counts as none, so sequence lookups have a single null case to
// handle.
HModel AvChar::SeqModel() const
{
    return m_model && ModelIsLoaded(m_model) ? m_model : nullptr;
}

// Callers must test for SEQ_INDEX_UNDEFINED, which is also the answer while the model is still
// loading.
int32_t AvChar::PickSequence(uint32_t code, uint32_t variant) const
{
    HModel model = SeqModel();
    return model ? SeqPick(model, code, variant) : SEQ_INDEX_UNDEFINED;
}

AnimSet* AvChar::CurrentAnimSet() const
{
    return m_animSetOverride ? m_animSetOverride : m_animSet;
}

// Runs the same lookup as PlayAnimationById and drops the result, so a true answer means that call
// will find a sequence for the current weapon kind.
bool AvChar::HasAnimation(uint32_t animation) const
{
    AnimSet* set = CurrentAnimSet();
    uint32_t code, index;
    return set && AnimSetResolve(set, m_weaponKind, animation, &code, &index);
}

// Falls back to the character's own model when slot 0 has no item, there is no composite, or the
// slot has no model.
HModel AvChar::WeaponModel() const
{
    if (m_itemType[0] == ITEM_TYPE_NONE || !m_composite)
        return m_model;
    HModel weapon = CompositeGetEquipSlotModel(m_composite, 0);
    return weapon ? weapon : m_model;
}

bool AvChar::TriggerFiresOnFlush(uint32_t type)
{
    return type < CHAR_TRIGGER_TYPES && TRIGGER_FIRES_ON_FLUSH[type];
}

// The delay counts in seconds from now. The trigger joins the tail of the list, so list order is
// creation order, not firing order.
AvChar::CTrigger* AvChar::AddTrigger(float seconds, uint32_t type, uint32_t value, void* object)
{
    // The type indexes TRIGGER_BITS just below, so it has to be in range.
    ASSERT_MSG(type < CHAR_TRIGGER_TYPES, "type < CHAR_TRIGGER_TYPES");
    CTrigger* trigger = AvTriggerCreate(type, seconds, value, object, m_agentId);
    m_triggerList.LinkTail(trigger);
    m_animFlags |= TRIGGER_BITS[type];
    return trigger;
}

// Drops the pending bit only when no unfired trigger of the type is left. With two footsteps
// armed, the bit outlives the first and goes with the second.
void AvChar::RefreshTriggerBit(uint32_t type)
{
    if (type >= CHAR_TRIGGER_TYPES || !TRIGGER_BITS[type])
        return;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == type && !t->m_fired)
            return;
    m_animFlags &= ~TRIGGER_BITS[type];
}

void AvChar::CancelFirstTrigger(uint32_t type)
{
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) {
        // A trigger with actions parked on it is passed over, since those actions still wait for
        // it to fire.
        if (t->m_type == type && !t->m_fired && t->m_actions.Empty()) {
            AvTriggerCancel(t);
            break;
        }
    }
    RefreshTriggerBit(type);
}

void AvChar::CancelTriggers(uint32_t type)
{
    CTrigger* next;
    for (CTrigger* t = m_triggerList.Head(); t; t = next) {
        // Fetched before the cancel so that the walk does not depend on the trigger's link
        // afterwards.
        next = m_triggerList.Next(t);
        if (t->m_type == type && !t->m_fired && t->m_actions.Empty())
            AvTriggerCancel(t);
    }
    // The bit may stay set here, because triggers with parked actions were left in place.
    RefreshTriggerBit(type);
}

// Returns the earliest created unfired trigger, which need not be the one due soonest.
AvChar::CTrigger* AvChar::FindTrigger(uint32_t type) const
{
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == type && !t->m_fired)
            return t;
    return nullptr;
}

// Records the new animation without touching the model; ApplySequenceStart later starts the
// sequence and arms its triggers.
void AvChar::PlayAnimation(uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                           float targetSeconds)
{
    ASSERT_MSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    uint32_t set, clear;
    // Must run before m_animation is overwritten, as the flags to set and clear depend on both the
    // old and the new animation.
    AnimFlags(m_animation < 0 ? CHAR_ANIMATION_NONE : uint32_t(m_animation), animation, &set,
              &clear);
    // Clearing comes first, so a bit present in both masks ends up set. SetSequence reads the
    // updated loop bit next.
    m_animFlags = (m_animFlags & ~clear) | set;
    m_animation = int32_t(animation);
    SetSequence(sequenceId, seqIndex, targetSeconds);
}

// An animation the set cannot resolve still becomes the current one, with no sequence and a length
// of one second, so its end trigger still arrives and the state moves on.
void AvChar::PlayAnimationById(uint32_t animation, float targetSeconds)
{
    uint32_t code = 0, index = 0;
    AnimSet* set = CurrentAnimSet();
    if (set && AnimSetResolve(set, m_weaponKind, animation, &code, &index))
        PlayAnimation(animation, code, int32_t(index), targetSeconds);
    else
        PlayAnimation(animation, 0, SEQ_INDEX_UNDEFINED, targetSeconds);
}

void AvChar::SetSequence(uint32_t sequenceId, int32_t seqIndex, float targetSeconds)
{
    m_charFlags |= CHAR_FLAG_SEQUENCE_STARTED;
    // A looping sequence chosen again keeps running on the model without a restart; only its end
    // and footstep triggers are armed afresh. A new index, or a sequence that does not loop, is
    // restarted.
    if (seqIndex != m_seqIndex || !(m_animFlags & ANIM_FLAG_LOOP))
        m_charFlags |= CHAR_FLAG_REFLAG_SEQUENCE;
    if (seqIndex == SEQ_INDEX_UNDEFINED || !SeqModel()) {
        m_seqDuration = 1.0f;
        m_animScale = 1.0f;
    } else {
        const float duration = SeqGetDuration(SeqModel(), seqIndex);
        m_seqDuration = duration;
        // The scale is a playback speed: a 2 second sequence with a 1 second target gets 2.0 and
        // ends after 2 / 2 = 1 second. Zero over zero gives NaN, which the negated comparison
        // below also catches.
        float scale = std::isinf(targetSeconds) ? 1.0f : duration / targetSeconds;
        // A stretch past 50 times, or a target time of 0 or below, plays at
        // the sequence's own speed.
        if (!(scale > 0.0f) || scale > 50.0f) {
            AvLogCoded(2, GetDisplayName(), "Animation scale limit exceeded");
            scale = 1.0f;
        }
        m_animScale = scale;
    }
    // Stored last because the restart test at the top compares the new index with the old one.
    m_seqIndex = seqIndex;
    m_seqId = sequenceId;
}

// Carries out what SetSequence requested, then clears both request flags, so repeated calls do
// nothing until the next request.
void AvChar::ApplySequenceStart()
{
    if (!(m_charFlags & (CHAR_FLAG_SEQUENCE_STARTED | CHAR_FLAG_REFLAG_SEQUENCE)))
        return;
    // The request flags stay set on this path, so a later call can still do the work.
    if (m_model && !ModelIsLoaded(m_model))
        return; // (the start waits for the model)
    const uint32_t playFlags = m_animation >= 0 && unsigned(m_animation) < CHAR_ANIMATIONS
                                   ? CharAnimationGet(unsigned(m_animation)).playFlags
                                   : 0;
    // A character that is not being rendered gets the cut flag on top of the animation's own play
    // flags.
    if ((m_charFlags & CHAR_FLAG_REFLAG_SEQUENCE) && SeqModel() && m_seqIndex >= 0)
        ModelStartSequenceIndex(m_model, uint32_t(m_seqIndex),
                                playFlags |
                                    ((m_flags & VIEW_FLAG_RENDERED) ? 0 : MODEL_SEQFLAG_CUT));
    if (m_charFlags & CHAR_FLAG_SEQUENCE_STARTED) {
        // The loop bit is settled here from the play flags, and SetSequence consults it on the
        // next request. An animation without table flags counts as looping.
        if (playFlags & MODEL_SEQFLAG_ONCE)
            m_animFlags &= ~ANIM_FLAG_LOOP;
        else
            m_animFlags |= ANIM_FLAG_LOOP;
        // The previous sequence's end must not fire into the new one, so its trigger goes before
        // the new one is armed. The same holds for footsteps.
        if (m_animFlags & ANIM_FLAG_END_PENDING)
            CancelTriggers(CHAR_TRIGGER_ANIM_END);
        if (m_animFlags & ANIM_FLAG_FOOTSTEP_PENDING)
            CancelTriggers(CHAR_TRIGGER_FOOTSTEP);
        // On a game map footsteps are armed for tracked characters, on other map kinds only for
        // the own character.
        const bool steps = AvMapGetKind() == AV_MAP_GAME ? (m_charFlags & CHAR_FLAG_TRACKED) != 0
                                                         : (m_charFlags & CHAR_FLAG_OWN) != 0;
        const float scale = m_animScale > 0.0f ? m_animScale : 1.0f;
        if (steps) {
            // Event times are unscaled, so each is divided by the speed: a step at 0.5 seconds
            // played at scale 2 fires after 0.25. An infinite time means the sequence lacks that
            // step.
            const float left = AvCharSeqEventTime(SeqModel(), m_seqIndex, SEQ_EVENT_FOOT_LEFT);
            const float right = AvCharSeqEventTime(SeqModel(), m_seqIndex, SEQ_EVENT_FOOT_RIGHT);
            if (std::isfinite(left))
                AddTrigger(left / scale, CHAR_TRIGGER_FOOTSTEP, 0, nullptr);
            if (std::isfinite(right))
                AddTrigger(right / scale, CHAR_TRIGGER_FOOTSTEP, 1, nullptr);
        }
        // The trigger carries the animation it was armed for, and AnimationEnded switches on that
        // value.
        AddTrigger(m_seqDuration / scale, CHAR_TRIGGER_ANIM_END, uint32_t(m_animation), nullptr);
    }
    m_charFlags &= ~(CHAR_FLAG_SEQUENCE_STARTED | CHAR_FLAG_REFLAG_SEQUENCE);
}

uint32_t AvChar::ChooseMoveAnimation() const
{
    const float vx = m_velocity[0], vy = m_velocity[1];
    const float speedSq = vx * vx + vy * vy;
    // Standing still, only turning has an animation. CHAR_ANIMATION_NONE tells StanceOrMove to
    // choose a stance instead.
    if (speedSq == 0.0f) {
        if (m_flags & VIEW_FLAG_TURNING_POSITIVE)
            return 31;
        if (m_flags & VIEW_FLAG_TURNING_NEGATIVE)
            return 32;
        return CHAR_ANIMATION_NONE;
    }
    const float length = std::sqrt(speedSq);
    const float ux = vx / length, uy = vy / length;
    // Dot and cross products give the cosine of the angle between facing and motion, and its side;
    // this relies on m_dir having unit length. Facing (1, 0) and moving along (1, 1) gives c =
    // 0.707 and a positive side, so sector 7. At 200 units per second, outside combat and without
    // the walking status, MOVE_RUN then yields 27.
    const float c = m_dir[0] * ux + m_dir[1] * uy;
    const bool side = m_dir[0] * uy - m_dir[1] * ux >= 0.0f;
    unsigned sector;
    if (c > SECTOR_AHEAD)
        sector = 0;
    else if (c < -SECTOR_AHEAD)
        sector = 4;
    else if (c > SECTOR_SIDE)
        sector = side ? 7 : 1;
    else if (c > -SECTOR_SIDE)
        sector = side ? 6 : 2;
    else
        sector = side ? 5 : 3;
    const uint8_t* table;
    // The walking status outranks speed, and the tables after it are tried from fastest to
    // slowest, so the order of these tests matters.
    if (m_dataVisible.TestStatus(CHAR_STATUS_WALKING))
        table = MOVE_WALKING_STATUS;
    else if (m_playerId && speedSq >= MOVE_FAST_SQ)
        table = MOVE_PLAYER_FAST;
    else if (speedSq >= MOVE_RUN_SQ)
        table = (m_charFlags & CHAR_FLAG_COMBAT) ? MOVE_RUN_COMBAT : MOVE_RUN;
    else
        table = MOVE_SLOW;
    return table[sector];
}

// The first match wins: death, then sitting, then kneeling, then the combat stances. Repeated
// calls can differ because the combat part draws random numbers.
uint32_t AvChar::ChooseStance() const
{
    if (IsDead())
        return 61;
    if (m_dataVisible.TestStatus(CHAR_STATUS_SIT))
        return 0;
    if (m_dataVisible.TestStatus(CHAR_STATUS_KNEEL))
        return 1;
    // The low three random bits give animation 7 in five of eight cases and 3 in the other three.
    if ((m_charFlags & CHAR_FLAG_COMBAT) ||
        ((GetClassFlags() & CLASS_FLAG_COMBAT_IDLE) && (RandGet() & 3) == 3))
        return (RandGet() & 7) < 5 ? 7 : 3;
    return 2;
}

void AvChar::StanceOrMove()
{
    // Tested before movement, since ChooseMoveAnimation does not look at death and a remaining
    // velocity would otherwise animate the body.
    if (IsDead()) {
        PlayAnimationById(61);
        return;
    }
    const uint32_t move = ChooseMoveAnimation();
    PlayAnimationById(move != CHAR_ANIMATION_NONE ? move : ChooseStance());
}

// Each call pushes the end of combat out to 4 seconds from now: a second call after 3 seconds
// makes combat last 7 in total.
void AvChar::EnterCombat()
{
    if (m_charFlags & CHAR_FLAG_COMBAT) {
        CancelTriggers(CHAR_TRIGGER_COMBAT_END);
    } else {
        // Reached only on the change into combat, so repeated calls do not enter the alert again.
        // LeaveCombat makes the matching leave call.
        if (m_charFlags & CHAR_FLAG_TRACKED)
            ManagerAlertEnter();
        if (m_animation == 2 || m_animation == 6)
            PlayAnimationById(3);
        m_charFlags |= CHAR_FLAG_COMBAT;
    }
    AddTrigger(4.0f, CHAR_TRIGGER_COMBAT_END, 0, nullptr);
}

void AvChar::LeaveCombat()
{
    if (!(m_charFlags & CHAR_FLAG_COMBAT))
        return;
    m_charFlags &= ~CHAR_FLAG_COMBAT;
    // (a trigger that is firing is not cancelled)
    CancelTriggers(CHAR_TRIGGER_COMBAT_END);
    if (m_charFlags & CHAR_FLAG_TRACKED)
        ManagerAlertLeave();
    // Only the two combat stances are swapped for the normal one; an animation of another kind
    // runs on undisturbed.
    if (m_animation == 3 || m_animation == 7)
        PlayAnimationById(2);
}

void AvChar::RestartFidget()
{
    // Removes the pending fidget first so that calls from several places do not pile up timers.
    CancelFirstTrigger(CHAR_TRIGGER_FIDGET);
    if (CinematicCliIsRunning())
        return;
    // A draw of 0.5 gives 12.5 seconds for a player, 230 for a long fidget class and 10 for the
    // rest.
    const float r = RandGetFloat();
    float seconds;
    if (m_playerId)
        seconds = 5.0f + 15.0f * r;
    else if (GetClassFlags() & CLASS_FLAG_LONG_FIDGET)
        seconds = 60.0f + 340.0f * r;
    else
        seconds = 5.0f + 10.0f * r;
    AddTrigger(seconds, CHAR_TRIGGER_FIDGET, 0, nullptr);
}

void AvChar::Fidget()
{
    // Returning here also skips the restart below, so fidgets stay off until RestartFidget is
    // called from elsewhere.
    if (CinematicCliIsRunning())
        return;
    // Only the stances 0 to 2 are interrupted. In any other animation this merely arms the next
    // fidget.
    if (m_animation >= 0 && m_animation <= 2) {
        AnimSet* set = CurrentAnimSet();
        const uint32_t idle = (GetClassFlags() & CLASS_FLAG_LONG_FIDGET) && set && SeqModel()
                                  ? AnimSetRandomIdle(set)
                                  : 0xFFFFFFFF;
        if (idle != 0xFFFFFFFF) {
            const int32_t index = PickSequence(idle, 0);
            ASSERT_MSG(index != SEQ_INDEX_UNDEFINED, "seqIndex != SEQ_INDEX_UNDEFINED");
            // Random idles all play as animation 12, whose end makes AnimationEnded choose a
            // stance again.
            PlayAnimation(12, idle, index, AV_CHAR_NO_TARGET_TIME);
        } else {
            static const uint32_t FIDGETS[3] = {4, 5, 6};
            // Stance n plays fidget n + 4, and AnimationEnded subtracts 4 to return to it, so the
            // two must stay in step.
            PlayAnimationById(FIDGETS[m_animation]);
        }
    }
    RestartFidget();
}

// Picks the successor of a finished animation. The argument is the animation the end trigger was
// armed for, while m_animation is the current one.
void AvChar::AnimationEnded(uint32_t animation)
{
    switch (animation) {
        case 0:
        case 1:
        case 2:
            PlayAnimationById(animation);
            break;
        case 4:
        case 5:
        case 6:
            PlayAnimationById(animation - 4);
            break;
        case 7:
            // Animation 7 leads back to 3, and the end of 3 draws between them again, so the
            // combat stance keeps varying.
            PlayAnimationById(3);
            break;
        case 3:
            if (m_charFlags & CHAR_FLAG_COMBAT) {
                PlayAnimationById((RandGet() & 7) < 5 ? 7 : 3);
                break;
            }
            [[fallthrough]];
        case 12:
        case 58:
        case 59:
            PlayAnimationById(ChooseStance());
            break;
        case 13:
        case 60:
            // A looping emote or script sequence goes round again.
            SetSequence(m_seqId, m_seqIndex, AV_CHAR_NO_TARGET_TIME);
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
            // The walk cycle restarts at its speed (its footsteps again).
            m_charFlags |= CHAR_FLAG_SEQUENCE_STARTED;
            // A sequence that loops on the model is already running, so only its triggers need
            // renewing; one that does not has to be started again.
            if (!(m_animFlags & ANIM_FLAG_LOOP))
                m_charFlags |= CHAR_FLAG_REFLAG_SEQUENCE;
            break;
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
            // These repeat until something else takes over. Animation 35, the wind-up of
            // ScheduleAttack, is replaced when its delayed start fires.
            PlayAnimationById(animation);
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 33:
        case 34:
        case 55:
            StanceOrMove();
            break;
        case 56:
            // Goes on to 57 only if the current animation ranks at most 512 and the set has 57,
            // which then repeats itself.
            if (AvCharAnimPriority(m_animation) <= 512 && HasAnimation(57))
                PlayAnimationById(57);
            break;
        case 57:
            PlayAnimationById(57);
            break;
        case 62:
            // Empties the whole queue from the head. The loop ends only because FinishAction takes
            // its action off the queue, a property it must keep.
            while (ActionChar* action = m_actionQueue.Head())
                FinishAction(action);
            if (IsControlled())
                AvBroadcastValue(AV_MSG_DEATH_DONE, m_agentId);
            AvShadowFadeOut(m_shadow, 5.0f);
            break;
        default:
            if (animation >= 41 && animation <= 52) {
                // Combat is entered first so that the stance chosen next already sees the combat
                // flag.
                EnterCombat();
                StanceOrMove();
            }
            break;
    }
}

// Fits an animation to an attack of the given length and arms the triggers around its hit. It
// writes *streak only for item types 5 and 28, so the caller must set a default beforehand.
void AvChar::ScheduleAttack(uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                            bool nextAttack, float seconds, uint32_t weaponStreak,
                            uint32_t projectileStreak, float* outTime, float* outHit,
                            uint32_t* streak)
{
    // A missing or zero hit event becomes a tiny positive time, because e1 is a divisor below.
    float e1 = AvCharSeqEventTime(SeqModel(), seqIndex, SEQ_EVENT_HIT);
    if (!std::isfinite(e1) || e1 <= 0.0f)
        e1 = 0.001f;
    float release = INF;
    if (m_itemType[0] == 5 || m_itemType[0] == 28)
        *streak = projectileStreak;
    if (m_itemType[0] == 5)
        release = AvCharSeqEventTime(SeqModel(), seqIndex, SEQ_EVENT_RELEASE);
    // For a 2 second attack the hit lands at 1.0 second, or at 0.8 when another attack follows.
    const float hit = seconds * (nextAttack ? 0.4f : 0.5f);
    float second = AvCharSeqEventTime(SeqModel(), seqIndex, SEQ_EVENT_SECOND_HIT);
    if (!std::isfinite(second) && nextAttack)
        second = hit + 0.3f * seconds;
    const bool visible = m_alpha && (m_flags & VIEW_FLAG_RENDERED);
    float animSeconds;
    if (hit <= e1 + 0.05f) {
        // The animation is stretched so that its hit event comes at the hit.
        const float scale = hit / e1;
        // With a 1 second attack the hit is due at 0.5. If the event sits at 1.0, the scale is 0.5
        // and a 2 second sequence is played in 1 second.
        animSeconds = Duration(SeqModel(), seqIndex) * scale;
        PlayAnimation(animation, sequenceId, seqIndex, animSeconds);
        release *= scale;
        second *= scale;
        if (weaponStreak && visible)
            AvStreakCreate(weaponStreak, WeaponModel(), hit, 0x1);
    } else {
        // A wind-up fills the time before the animation's own hit event.
        const float wait = hit - e1;
        release += wait;
        second += wait;
        animSeconds = wait + Duration(SeqModel(), seqIndex);
        PlayAnimationById(35);
        // The override state is stored along with the index, so DelayedStart can tell whether the
        // appearance changed during the wait.
        AddTrigger(wait, CHAR_TRIGGER_ATTACK_START, sequenceId,
                   PackDelayed(animation, m_overrideComposite != nullptr, weaponStreak, seqIndex));
    }
    // Swing and impact come slightly ahead of the release: a hit at 0.5 arms them at 0.4 and 0.45.
    // Very short attacks clamp both to fire at once.
    AddTrigger(std::max(hit - 0.1f, 0.0f), CHAR_TRIGGER_SWING, 0, nullptr);
    AddTrigger(std::max(hit - 0.05f, 0.0f), CHAR_TRIGGER_IMPACT, 0, nullptr);
    AddTrigger(hit, CHAR_TRIGGER_RELEASE, 0, nullptr);
    if (std::isfinite(release))
        AddTrigger(release, CHAR_TRIGGER_WEAPON_LINK, 0, nullptr);
    if (std::isfinite(second)) {
        AddTrigger(std::max(second - 0.05f, 0.0f), CHAR_TRIGGER_SWING, 0, nullptr);
        AddTrigger(second, CHAR_TRIGGER_SECOND_RELEASE, 0, nullptr);
    }
    *outTime = animSeconds;
    *outHit = hit;
}

// Passes streak 0, so the delayed start of a skill never creates a weapon streak.
void AvChar::ScheduleSkillCast(uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                               float delay)
{
    AddTrigger(delay, CHAR_TRIGGER_SKILL_START, sequenceId,
               PackDelayed(animation, m_overrideComposite != nullptr, 0, seqIndex));
}

void AvChar::DelayedStart(CTrigger* trigger)
{
    uint32_t animation, streak;
    bool override;
    int32_t seqIndex;
    UnpackDelayed(trigger->m_object, &animation, &override, &streak, &seqIndex);
    // The stored index was picked for the appearance at scheduling time. If an override has come
    // or gone since, the animation is resolved anew.
    if (override != (m_overrideComposite != nullptr))
        PlayAnimationById(animation);
    else
        PlayAnimation(animation, trigger->m_value, seqIndex, AV_CHAR_NO_TARGET_TIME);
    if (!streak || !m_alpha || !(m_flags & VIEW_FLAG_RENDERED))
        return;
    if (CTrigger* release = FindTrigger(CHAR_TRIGGER_RELEASE)) {
        // The trigger's priority value is its due time on the trigger clock: due at 12.5 with the
        // clock at 12.1 leaves a streak of 0.4 seconds, lasting until the hit.
        const float left = release->m_priority.m_value - float(AvTriggerGetClock());
        if (left > 0.0f)
            AvStreakCreate(streak, WeaponModel(), left, 0x1);
    }
}

void AvChar::OnTrigger(CTrigger* trigger)
{
    const uint32_t type = trigger->m_type;
    // Done before the handler runs, so the pending bits it reads already reflect only the triggers
    // still waiting.
    RefreshTriggerBit(type);
    switch (type) {
        case CHAR_TRIGGER_COMBAT_END:
            LeaveCombat();
            break;
        case CHAR_TRIGGER_WEAPON_LINK:
            AttachLink(0, 0, 8502, 1.0f, 0x1);
            break;
        case CHAR_TRIGGER_ANIM_END:
            AnimationEnded(trigger->m_value);
            break;
        case CHAR_TRIGGER_ATTACK_START:
        case CHAR_TRIGGER_SKILL_START:
            DelayedStart(trigger);
            break;
        case CHAR_TRIGGER_RELEASE:
        case CHAR_TRIGGER_SECOND_RELEASE:
        case CHAR_TRIGGER_IMPACT:
        case CHAR_TRIGGER_PROJECTILE:
            ReleaseParked(trigger);
            break;
        case CHAR_TRIGGER_FIDGET:
            Fidget();
            break;
        case CHAR_TRIGGER_FOOTSTEP:
            Footstep(trigger->m_value);
            break;
        case CHAR_TRIGGER_HIT_FLASH_END:
            EndHitFlash();
            break;
        case CHAR_TRIGGER_SWING:
            if (m_flags & VIEW_FLAG_RENDERED)
                AvSoundPlayModelEvent(WeaponModel(), 5, m_pos, IsControlled());
            break;
        case CHAR_TRIGGER_STAGGER_END:
            // The stagger may have been cleared or outranked since the trigger was armed; then the
            // current animation is left alone.
            if ((m_animFlags & ANIM_FLAG_STAGGER) && AvCharAnimPriority(m_animation) <= 513) {
                if (HasAnimation(58))
                    PlayAnimationById(58, AvCharStaggerSeconds(trigger));
                else
                    PlayAnimationById(ChooseStance());
            }
            break;
        case CHAR_TRIGGER_PICK_UP_DONE:
            AvItemPickUpDone(m_agentId);
            break;
        case CHAR_TRIGGER_LINK_RELEASE:
            // The object word holds a 32-bit number here, not a pointer to anything.
            FinishLinkRelease(trigger->m_value, uint32_t(uintptr_t(trigger->m_object)));
            break;
        default:
            break;
    }
}

void AvChar::Footstep(uint32_t foot)
{
    // Zero is the left foot and one the right, as ApplySequenceStart arms them.
    foot &= 1;
    uint32_t surface;
    // Water takes precedence over the map's surface, except on map 677, where the surface is
    // looked up even in water.
    if ((m_charFlags & CHAR_FLAG_IN_WATER) && MissionCliGetMapId() != 677)
        surface = (m_charFlags & CHAR_FLAG_DEEP_WATER) ? 36 : 32;
    else
        surface = MapGetCurrent() ? MapGetSurfaceType({m_pos[0], m_pos[1], m_plane, nullptr}) : 0;
    if (IsControlled()) {
        uint32_t dust = 0;
        switch (surface) {
            case 4:
                dust = 9167;
                break;
            case 44:
                dust = 51367;
                break;
            case 24:
                dust = 74041;
                break;
            case 48:
                dust = 153614;
                break;
            default:
                break;
        }
        if (dust) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(dust, name);
            PendingGhost* ghost =
                NewPendingGhost(this, name, 0, 0.0f, IAgentView::PENDING_AT_POINT);
            // The dust is placed where the character will be in 0.06 seconds: at 300 units per
            // second that is 18 units ahead.
            for (unsigned i = 0; i < 3; ++i)
                ghost->pos[i] = m_pos[i] + 0.06f * m_velocity[i];
            SubmitPendingGhost(ghost);
        }
        // Gives the controlled character an audible step even without a surface. For others 0
        // remains, and the division by 4 below silences it.
        if (surface == 0)
            surface = m_plane == 0 ? 4 : 12;
    }
    const uint32_t profession = GetProfession(0);
    // Off the terrain and on a prop without a surface, a footstep is silent.
    if (surface / 4)
        AvSoundPlayFootstep(m_model, foot, profession, surface / 4, m_pos, IsControlled());
    AvSoundPlayArmor(GetMaterial(3) | GetMaterial(2), m_pos, IsControlled());
    float at[3] = {m_pos[0], m_pos[1], m_pos[2]};
    float foot3[3];
    // The foot's own position replaces the character's only if the character has been rendered and
    // the model has that action point.
    if (m_renderCount && m_model &&
        ModelGetActionPoint(m_model, foot ? 0x5F19F6F2 : 0x0932A411, foot3))
        std::copy(foot3, foot3 + 3, at);
    // Kinds 0 and 1 are the two feet of the alternate appearance, 2 and 3 those of the normal one.
    const uint32_t kind = (m_charFlags & CHAR_FLAG_ALT_APPEARANCE) ? foot : foot + 2;
    AvFootprintAdd(m_pos, m_plane, at, m_dir, m_scale, kind);
}

// Returns 0 when the sequence was started, -1 when the model has no such sequence, and the
// blocking priority when the current animation ranks above 768.
int AvChar::PlayScriptSequence(uint32_t sequenceId, bool loop, uint32_t variant)
{
    const uint32_t priority = AvCharAnimPriority(m_animation);
    if (priority > 768)
        return int(priority);
    const int32_t index = PickSequence(sequenceId, variant);
    if (index == SEQ_INDEX_UNDEFINED)
        return -1;
    PlayAnimation(loop ? 60 : 59, sequenceId, index, AV_CHAR_NO_TARGET_TIME);
    return 0;
}

// Only the looping form needs ending from outside; animation 59 moves on by itself through
// AnimationEnded.
void AvChar::EndScriptSequence()
{
    if (m_animation == 60)
        StanceOrMove();
}

// The overlay runs as a deformer beside the main sequence, so m_animation and its triggers stay
// unchanged. A return of 1 means only that a loaded model was there to receive the request.
uint32_t AvChar::StartOverlay(uint32_t sequenceId, bool flag)
{
    if (!SeqModel())
        return 0;
    ModelPlayDeformer(m_model, sequenceId, 1.0f, flag ? 4 : 12);
    return 1;
}

void AvChar::StopOverlay(uint32_t sequenceId)
{
    if (SeqModel())
        ModelStopDeformer(m_model, sequenceId);
}

void AvChar::SetOverlayTime(uint32_t sequenceId, float value)
{
    if (SeqModel())
        ModelSetDeformerPhase(m_model, sequenceId, value);
}

void AvChar::SetLyingPose()
{
    m_charFlags |= CHAR_FLAG_CREATED_LYING;
    const uint32_t pose = m_dataVisible.downPose;
    // Pose 0, and any index past the table's rows, lies in animation 16.
    if (pose >= 1 && pose <= 5) {
        // The down pose counts from 1 and the table from 0. If the model is not loaded or lacks
        // the pose, the lookup fails and the general animation 16 below is used.
        const int32_t index = PickSequence(LYING_POSES[pose - 1], 0);
        if (index != SEQ_INDEX_UNDEFINED) {
            PlayAnimation(16, LYING_POSES[pose - 1], index, AV_CHAR_NO_TARGET_TIME);
            return;
        }
    }
    PlayAnimationById(16);
}
