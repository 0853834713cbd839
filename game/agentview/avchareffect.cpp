// The character effects: changes of what a character shows (bars, numbers,
// status, effect models), played in the order they were queued, or at the
// moment of the action they are attached to (an attack's hit).
#include "game/agentview/avchar.h"

#include "base/rtl/rtlrandom.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avmusic.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/const/const.h"
#include "game/const/constmisc.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using IAgentView::ActionChar;
using IAgentView::CharStat;
using IAgentView::EffectChar;

namespace {

// UI messages.

// Status bits the effects react to.
const uint32_t FX_STATUS_TEXTURE = 0x4;
const uint32_t FX_STATUS_AURA = 0x200;
const uint32_t FX_STATUS_KNOCKED_DOWN = 0x1000;
const uint32_t FX_STATUS_2000 = 0x2000;
const uint32_t FX_STATUS_4000 = 0x4000;
const uint32_t FX_STATUS_DRAWN = 0x8000;
// Bits 16 to 30. The top bit is left out, although it is among the reported ones.
const uint32_t FX_STATUS_HELD_MASK = 0x7FFF0000;
// Equal to AV_CHAR_STATUS_UI_MASK, so EffectStatus and AvCharDataNotifyStatus report the same
// bits. Of the status bits named above only the drawn one is included.
const uint32_t FX_STATUS_REPORTED = 0x80008892;

// Damage and hit flags.
const uint32_t FX_DAMAGE_FLAG_CRITICAL = 0x1;
// The same bit ChangeHealth tests before it touches the stored record.
const uint32_t FX_DAMAGE_FLAG_NO_CHANGE = 0x2;
// The hit flags start at bit 16 and share one word with the damage flags. EffectDamage adds the
// silent and weapon type bits itself before it calls PlayHit.
const uint32_t FX_HIT_FLAG_NO_REACTION = 0x10000;
const uint32_t FX_HIT_FLAG_PLAYED = 0x20000;
const uint32_t FX_HIT_FLAG_SILENT = 0x40000;
const uint32_t FX_HIT_FLAG_WEAPON_TYPE = 0x80000;

// The kinds ShowHealthChange takes. EffectDamage passes its critical bit directly, so damage
// arrives as 0 or 1 and 2 is left for healing.
const uint32_t FX_DISPLAY_DAMAGE = 0;
const uint32_t FX_DISPLAY_HEAL = 2;

const uint32_t FX_TEXTURE_STATUS = 3;
const uint32_t FX_TEXTURE_HIT_FLASH = 8;
const float FX_HIT_FLASH_SECONDS = 0.15f;
const uint32_t FX_TRIGGER_HIT_FLASH = 13;
const uint32_t FX_TRIGGER_STAGGER = 19;

// Ghost model files.
const uint32_t FX_FILE_LEVEL_UP = 9190;
const uint32_t FX_FILE_ENERGY = 9185;
const uint32_t FX_FILE_HEAL = 9185;
const uint32_t FX_FILE_DAMAGE = 9182;
const uint32_t FX_FILE_STATUS_AURA = 195371;
const uint32_t FX_FILE_ARENA_MARKER = 14930;

// One fourteenth: an aura on a character of radius 14 is shown at scale 1, and one of radius 28 at
// scale 2.
const float FX_AURA_SCALE = 0.071428575f;
// Indexed by a random number from 0 to 7, so the repeats are weights: slot 2 comes up three times
// in eight, slot 3 twice, and slots 4, 5 and 6 once each.
const uint32_t FX_STRUCK_SLOTS[8] = {2, 2, 2, 3, 3, 4, 5, 6};
// Indexed by the kind of result; kinds above 5 share the last text.
const uint32_t FX_ATTACK_RESULT_TEXTS[6] = {471, 473, 475, 476, 478, 480};

const uint32_t FX_ANIM_KNOCK_DOWN = 14;
const uint32_t FX_ANIM_GET_UP = 16;
const uint32_t FX_ANIM_RESURRECT = 34;
const uint32_t FX_ANIM_HIT = 53;
const uint32_t FX_ANIM_HIT_ALT = 54;
const uint32_t FX_ANIM_STAGGER = 56;
const uint32_t FX_ANIM_STAGGER_LOOP = 57;
const uint32_t FX_ANIM_STAGGER_END = 58;
// A character whose current animation has a higher priority than this ignores a stagger.
const uint32_t FX_STAGGER_PRIORITY_MAX = 513;

const uint32_t FX_ACTION_PROJECTILE_IMPACT = 12;
const uint32_t FX_ACTION_ATTACK_SKILL_RELEASE = 22;

// Copies the bits instead of converting, so that a fraction of a second survives in a trigger's
// integer value. AvchareffectWordFloat is the way back.
uint32_t AvchareffectFloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float AvchareffectWordFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Agent 0 stands for the world view. The result may be null, as a view can be gone before its
// effects are released.
AvChar* AvchareffectEffectOwner(uint32_t agent)
{
    return agent ? AvCharFind(agent) : AvCharWorld();
}

// Takes the effect off its action's list before giving it back. The callers remove it from the
// owner's queue first.
void AvchareffectEffectFree(EffectChar* effect)
{
    effect->m_actionLink.Unlink();
    effect->action = nullptr;
    EffectCharFree(effect);
}

// The override, where set, replaces the view's own set entirely; there is no fallback to the other
// for single animations.
AnimSet* AvchareffectViewAnimSet(const AvChar* view)
{
    return view->m_animSetOverride ? view->m_animSetOverride : view->m_animSet;
}

// The model's sequence index of an animation of the view's set; false when
// the set lacks it.
bool AvchareffectViewResolve(const AvChar* view, uint32_t animation, uint32_t* code,
                             int32_t* seqIndex)
{
    // seqIndex is written only on success, so callers keep the value they set beforehand. The
    // weapon kind takes part in the lookup, so the same animation can lead to another sequence
    // after a weapon change.
    AnimSet* set = AvchareffectViewAnimSet(view);
    uint32_t index = 0;
    if (!set || !AnimSetResolve(set, view->m_weaponKind, animation, code, &index))
        return false;
    *seqIndex = int32_t(index);
    return true;
}

uint32_t AvchareffectCurrentPriority(const AvChar* view)
{
    return view->m_animation < int32_t(CHAR_ANIMATIONS)
               ? CharAnimationGet(unsigned(view->m_animation)).priority
               : 0;
}

// The model file of an effect row: its explorable-area model where it has
// one, else its own; 0 for none.
uint32_t AvchareffectEffectModelFile(uint32_t effectId)
{
    if (effectId >= EFFECTS) {
        AvLog(2, "Effect %u dropped", effectId);
        return 0;
    }
    const ConstEffect* row = ConstEffectGet(effectId);
    if (MissionCliIsExplorable() && row->value)
        return row->value;
    return row->file;
}

void AvchareffectBroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words)
{
    // Room for eight words, which callers must not exceed. The message is only as long as the
    // words given.
    uint32_t msg[8] = {};
    unsigned n = 0;
    for (uint32_t word : words)
        msg[n++] = word;
    AvBroadcast(msgId, msg, n * sizeof(uint32_t));
}

// The queued index is checked again when the effect plays, before it selects one of the two
// visible stats.
bool AvchareffectValidStat(uint32_t stat)
{
    if (stat <= AV_CHAR_STAT_HEALTH)
        return true;
    AvLog(2, "Character effect: stat %u dropped", stat);
    return false;
}

// Queues an effect of two words.
void AvchareffectQueue(AvChar* view, uint32_t code, uint32_t first, uint32_t second)
{
    EffectChar* effect = view->AddEffect(code);
    effect->params[0].u = first;
    effect->params[1].u = second;
}

} // namespace

// Text beyond 255 characters is cut off. The name goes to the log call separately and takes up
// none of that room.
void AvChar::LogNamed(unsigned level, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Characters the character client cannot name are logged plainly.
    const char16_t* name = GetDisplayName();
    if (name && name[0])
        AvLogCoded(level, name, "%s", text);
    else
        AvLog(level, "%s", text);
}

// ---------------------------------------------------------------------------
// Queueing and playing

AvChar::EffectChar* AvChar::AddEffect(uint32_t code)
{
    // The effect ends up on up to two lists, the owner's queue for the order and an action's list
    // for the moment. It keeps the agent id and not a pointer to the view, so release can notice
    // that the owner is gone. Callers fill in the parameters after this returns, so nothing may
    // play the effect before that.
    EffectChar* effect = EffectCharAlloc();
    effect->code = code;
    effect->agentId = m_agentId;
    effect->action = nullptr;
    m_effectQueue.LinkTail(effect);
    // An effect that comes while a character acts belongs to the newest
    // action of that code: it shows at that action's moment.
    uint32_t currentCode = 0;
    uint32_t currentAgent = 0;
    AvCharGetCurrentAction(&currentCode, &currentAgent);
    AvChar* actor = currentAgent ? AvCharFind(currentAgent) : nullptr;
    if (actor) {
        // Searched from the tail because the same code may be queued more than once. If no action
        // matches, the effect stays unattached and plays as soon as it is at the head when
        // PlayPendingEffects runs.
        for (ActionChar* action = actor->m_actionQueue.Tail(); action;
             action = actor->m_actionQueue.Prev(action)) {
            if (action->code == currentCode) {
                effect->action = action;
                action->m_effects.LinkTail(effect);
                break;
            }
        }
    }
    return effect;
}

void AvChar::PlayEffect(EffectChar* effect)
{
    // Leaves the queue before it plays, so a handler that walks or extends the queue does not meet
    // it. The link to the action stays until afterwards, because the damage and attack result
    // handlers read the action.
    effect->m_link.Unlink();
    EffectPlay(effect);
    AvchareffectEffectFree(effect);
}

void AvChar::PlayPendingEffects()
{
    // Stops at the first effect that waits for an action, even if unattached ones stand behind it:
    // with free, attached, free in the queue only the first plays. Changes thus show in the order
    // they were made.
    while (EffectChar* head = m_effectQueue.Head()) {
        if (head->action)
            break;
        PlayEffect(head);
    }
    // Only an empty queue means that the visible bars have caught up, so only then may they be
    // matched to the stored ones.
    if (m_effectQueue.Empty())
        RefreshVisibleStats();
}

void AvChar::ReleaseActionEffects(ActionChar* action)
{
    // Takes the head anew in each round, since playing one effect can free others of the same
    // action. Each round frees at least the head, which ends the loop.
    while (EffectChar* effect = action->m_effects.Head()) {
        AvChar* owner = AvchareffectEffectOwner(effect->agentId);
        // Without an owner, or once out of its queue, the effect cannot be played in order and is
        // only freed.
        if (!owner || !effect->m_link.IsLinked()) {
            effect->m_link.Unlink();
            AvchareffectEffectFree(effect);
            continue;
        }
        // A hit that its victim does not survive, or that staggers it,
        // shows no hit reaction of its own.
        EffectChar* damage = nullptr;
        bool noReaction = false;
        for (EffectChar* e = owner->m_effectQueue.Head(); e && e != effect;
             e = owner->m_effectQueue.Next(e)) {
            if (e->code == IAgentView::EFFECT_DAMAGE)
                damage = e;
            else if (e->code == IAgentView::EFFECT_STAGGER ||
                     (e->code == IAgentView::EFFECT_CHANGE_STATUS &&
                      (e->params[0].u & CHAR_STATUS_DEAD)))
                noReaction = true;
        }
        if (damage && noReaction)
            damage->params[4].u |= FX_HIT_FLAG_NO_REACTION;
        // Everything ahead of the effect plays first, even what is attached to other actions, so
        // that order wins over timing. The comparison with the effect is made before playing,
        // because PlayEffect frees it.
        while (EffectChar* head = owner->m_effectQueue.Head()) {
            const bool last = head == effect;
            owner->PlayEffect(head);
            if (last)
                break;
        }
        // Unattached effects that were held up behind the released one can go now.
        owner->PlayPendingEffects();
    }
}

// ---------------------------------------------------------------------------
// Display operations

void AvChar::SetAura(uint32_t auraId, bool on)
{
    // The second word is the on switch: 1 attaches the aura when the effect plays, 0 releases it.
    AvchareffectQueue(this, IAgentView::EFFECT_AURA, auraId, on);
}

void AvChar::Shake()
{
    AddEffect(IAgentView::EFFECT_SHAKE);
}

void AvChar::SetStatusDot(uint32_t value)
{
    // A dot still waiting is dropped first, so at most one is queued and the newest value wins.
    // For 0 this is essential: the old effect would otherwise switch the dot back on later. One
    // removal is therefore enough.
    for (EffectChar* e = m_effectQueue.Head(); e; e = m_effectQueue.Next(e)) {
        if (e->code == IAgentView::EFFECT_STATUS_DOT) {
            e->m_link.Unlink();
            AvchareffectEffectFree(e);
            break;
        }
    }
    // A new dot waits for its turn in the queue, while clearing takes effect at once.
    if (value) {
        AddEffect(IAgentView::EFFECT_STATUS_DOT)->params[0].u = value;
        return;
    }
    m_statusDot = 0;
    AvchareffectBroadcastWords(AV_MSG_STATUS_DOT, {m_agentId, 0});
}

void AvChar::ShowNumberText(uint32_t number)
{
    AddEffect(IAgentView::EFFECT_NUMBER_TEXT)->params[0].u = number;
}

void AvChar::ShowColouredText(uint32_t kind, uint32_t number)
{
    AvchareffectQueue(this, IAgentView::EFFECT_COLOURED_TEXT, kind, number);
}

void AvChar::ShowAttackResult(uint32_t source, uint32_t kind)
{
    AvchareffectQueue(this, IAgentView::EFFECT_ATTACK_RESULT, source, kind);
}

void AvChar::SetRelation(uint32_t relation)
{
    AddEffect(IAgentView::EFFECT_RELATION)->params[0].u = relation;
}

void AvChar::ShowEffect(uint32_t target, uint32_t effectId)
{
    AvchareffectQueue(this, IAgentView::EFFECT_MODEL, target, effectId);
}

void AvChar::ShowEffectAt(float x, float y, uint32_t plane, uint32_t effectId, uint32_t value,
                          uint32_t size, uint32_t sequence)
{
    EffectChar* effect = AddEffect(IAgentView::EFFECT_AT_PLACE);
    effect->params[0].u = sequence;
    effect->params[1].u = effectId;
    effect->params[2].f = x;
    effect->params[3].f = y;
    // The plane in the low half, the ghost's time and team colour above.
    effect->params[4].u = (plane & 0xFFFF) | (std::min(value, 255u) << 16) | (size & 0xFF) << 24;
    // With no action to wait for it plays straight away, ahead of anything still queued on this
    // view.
    if (!effect->action)
        PlayEffect(effect);
}

void AvChar::ShowNumber(uint32_t a, uint32_t number)
{
    AvchareffectQueue(this, IAgentView::EFFECT_NUMBER, a, number);
}

void AvChar::Stagger(float seconds)
{
    // Written as a negated comparison so that a NaN is dropped too. EffectStagger divides the time
    // between animations and needs a positive, finite length.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        AvLog(2, "Stagger of %g seconds dropped", double(seconds));
        return;
    }
    AddEffect(IAgentView::EFFECT_STAGGER)->params[0].f = seconds;
}

// ---------------------------------------------------------------------------
// Handlers

void AvChar::EffectPlay(EffectChar* effect)
{
    // What each parameter means is agreed only between the function that queued the effect and the
    // case below, so the two must be changed together.
    const IAgentView::CharParam* p = effect->params;
    switch (effect->code) {
        case IAgentView::EFFECT_AURA:
            // Kind 1 and the aura id identify the link, so switching off must pass the same pair.
            // An aura without a model file attaches nothing and logs nothing.
            if (p[1].u) {
                const ConstAura* aura = p[0].u < CONST_AURAS ? ConstAuraGet(p[0].u) : nullptr;
                if (!aura)
                    AvLog(2, "(AgentId=%u) aura %u dropped", m_agentId, p[0].u);
                else if (aura->file)
                    AttachLink(1, p[0].u, aura->file, Radius() * FX_AURA_SCALE, 0);
            } else {
                ReleaseLink(1, p[0].u);
            }
            break;
        case IAgentView::EFFECT_SHAKE: {
            struct
            {
                float strength, seconds;
                uint32_t agent;
            } msg = {16.0f, 0.25f, m_agentId};
            AvBroadcast(AV_MSG_SHAKE, &msg, sizeof(msg));
            break;
        }
        case IAgentView::EFFECT_DAMAGE:
            EffectDamage(effect);
            break;
        case IAgentView::EFFECT_STATUS_DOT:
            m_statusDot = uint8_t(p[0].u);
            AvchareffectBroadcastWords(AV_MSG_STATUS_DOT, {m_agentId, p[0].u});
            break;
        case IAgentView::EFFECT_NUMBER_TEXT: {
            const uint32_t colour = 0xFF00FF00;
            EmitText(2, TextEncode(1149, TEXT_PARAM_NUMBER_1, p[0].u, TEXT_PARAM_END), &colour, 8,
                     0);
            break;
        }
        case IAgentView::EFFECT_COLOURED_TEXT: {
            static const uint32_t s_colours[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
            // Kinds beyond the four listed are shown in white.
            const uint32_t colour = p[0].u < 4 ? s_colours[p[0].u] : 0xFFFFFFFF;
            EmitText(2, TextEncode(1150, TEXT_PARAM_NUMBER_1, p[1].u, TEXT_PARAM_END), &colour, 8,
                     0);
            break;
        }
        case IAgentView::EFFECT_LEVEL: {
            // The visible level is written before the message goes out, so a listener that asks
            // the view back reads the new one.
            m_dataVisible.level = uint8_t(p[0].u);
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(FX_FILE_LEVEL_UP, name);
            PendingGhost* ghost = NewPendingGhost(this, name, 0, 0, 0);
            ghost->ghostFlags =
                GHOST_FLAG_CENTER_ON_BODY | (IsControlled() ? GHOST_FLAG_MODEL_ALT : 0);
            SubmitPendingGhost(ghost);
            AvchareffectBroadcastWords(AV_MSG_LEVEL, {m_agentId, p[0].u});
            break;
        }
        case IAgentView::EFFECT_ATTACK_RESULT:
            EffectAttackResult(effect);
            break;
        case IAgentView::EFFECT_RELATION:
            // Must come before the refreshes, because GetRelationColor picks its colour by the
            // relation.
            m_relation = uint8_t(p[0].u);
            AvSelectRefresh(m_agentId);
            ColorStatusBar();
            break;
        case IAgentView::EFFECT_MODEL:
            if (const uint32_t file = AvchareffectEffectModelFile(p[1].u))
                ShowEffectFile(file, p[0].u);
            break;
        case IAgentView::EFFECT_AT_PLACE: {
            const uint32_t file = AvchareffectEffectModelFile(p[1].u);
            if (!file)
                break;
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(file, name);
            // Undoes the packing of ShowEffectAt: bits 16 to 23 are the time, the top byte the
            // team colour and the low half the plane, which is needed to find the ground height at
            // the point.
            const uint32_t time = (p[4].u >> 16) & 0xFF;
            PendingGhost* ghost =
                NewPendingGhost(this, name, 0, float(time), IAgentView::PENDING_AT_POINT);
            const uint32_t plane = p[4].u & 0xFFFF;
            ghost->pos[0] = p[2].f;
            ghost->pos[1] = p[3].f;
            ghost->pos[2] = AvMapGround(p[2].f, p[3].f, plane);
            ghost->teamColor = p[4].u >> 24;
            SubmitPendingGhost(ghost);
            break;
        }
        case IAgentView::EFFECT_CHANGE_STAT:
            EffectChangeStat(effect);
            break;
        case IAgentView::EFFECT_STAT_CAP:
            // Checked here because the index comes from the effect's parameters and is used
            // directly on the array.
            if (AvchareffectValidStat(p[0].u)) {
                m_dataVisible.stats[p[0].u].cap = p[1].f;
                m_dataVisible.stats[p[0].u].capRate = p[2].f;
            }
            break;
        case IAgentView::EFFECT_NUMBER:
            EmitNumber(1, p[0].u, p[1].u);
            break;
        case IAgentView::EFFECT_STAT_MAX:
            if (AvchareffectValidStat(p[0].u)) {
                CharStat& stat = m_dataVisible.stats[p[0].u];
                // As in SetStatMax, a dead character's bar must not be rescaled, or its empty
                // value would rise with a larger maximum.
                if (IsDead())
                    stat.max = p[1].u;
                else
                    stat.SetMax(p[1].u);
                if (AvMapGetKind() == 0)
                    stat.value = 1.0f;
            }
            break;
        case IAgentView::EFFECT_STAT_RATE:
            if (AvchareffectValidStat(p[0].u))
                m_dataVisible.stats[p[0].u].valueRate = p[1].f;
            break;
        case IAgentView::EFFECT_ENERGY:
            // Steps the visible value by the raw delta and clamps it on its own. The stat named in
            // the effect is not consulted.
            m_dataVisible.stats[AV_CHAR_STAT_ENERGY].Change(p[1].f);
            break;
        case IAgentView::EFFECT_SET_STATUS:
        case IAgentView::EFFECT_CHANGE_STATUS:
            EffectStatus(p[0].u);
            break;
        case IAgentView::EFFECT_STAGGER:
            EffectStagger(p[0].f);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'effect->code'");
    }
}

void AvChar::StartHitFlash()
{
    // The flag pairs one texture request with one release. A second hit during the flash neither
    // requests again nor makes it last longer.
    if (!ManagerIsActive() || (m_charFlags & CHAR_FLAG_HIT_FLASH))
        return;
    m_charFlags |= CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelGetTextureId(m_model, FX_TEXTURE_HIT_FLASH);
    AddTrigger(FX_HIT_FLASH_SECONDS, FX_TRIGGER_HIT_FLASH, 0, nullptr);
}

void AvChar::EndHitFlash()
{
    // EffectDeath also calls this, before the 0.15 seconds may be over. A later call finds the
    // flag clear and does nothing.
    if (!(m_charFlags & CHAR_FLAG_HIT_FLASH))
        return;
    m_charFlags &= ~CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelReleaseTextureId(m_model, FX_TEXTURE_HIT_FLASH);
}

void AvChar::EffectDamage(EffectChar* effect)
{
    const IAgentView::CharParam* p = effect->params;
    const ActionChar* action = effect->action;
    // The agent of the action that landed takes precedence over the source stored with the effect.
    const uint32_t source = action ? action->agentId : p[0].u;
    const float delta = p[1].f;
    const uint32_t flags = p[4].u;
    if (!(flags & FX_DAMAGE_FLAG_NO_CHANGE)) {
        // Negated so that a NaN ends up here as well as a gain.
        if (!(delta <= 0)) {
            // Damage is a loss: a gain here is the server's mistake. The bar
            // still follows, but no number shows.
            AvLog(2, "(AgentId=%u) damage of %g dropped (flags 0x%x)", m_agentId, double(delta),
                  flags);
            if (!IsDead())
                m_dataVisible.stats[AV_CHAR_STAT_HEALTH].Change(p[2].f);
            return;
        }
        // The delta makes the number and the applied amount moves the bar. This has to happen
        // before PlayHit below, which reads the visible health to tell whether the hit left any.
        ShowHealthChange(source, delta, p[2].f, p[3].u, flags & 1);
    }
    StartHitFlash();
    EnterCombat();
    // Harder hits are more likely to be heard: taking the draw as one between 0 and 1, a loss of
    // 0.3 sounds in 60 percent of cases and a loss of half the bar or more in practically all. The
    // size also picks the event, here 3 for 0.3.
    if (delta != 0 && RandGetFloat() < -2.0f * delta) {
        const uint32_t event = delta <= -0.5f ? 4 : delta <= -0.25f ? 3 : 2;
        AvSoundPlayModelEvent(m_model, event, m_pos, IsControlled());
    }
    AvChar* attacker = source ? AvCharFind(source) : nullptr;
    if (!attacker)
        return;
    attacker->EnterCombat();
    // True when exactly one of the two is tracked; fights within one group leave the clock alone.
    if (bool(attacker->m_charFlags & CHAR_FLAG_TRACKED) != bool(m_charFlags & CHAR_FLAG_TRACKED))
        AvMusicResetCombatClock();
    // Works on a copy, so the effect's own flags stay as they were queued. A projectile brings its
    // weapon type along in its action, and PlayHit then uses that for the sound instead of the
    // attacker's weapon sound.
    uint32_t hitFlags = flags;
    uint32_t weaponType = 0;
    if (action && action->code == FX_ACTION_ATTACK_SKILL_RELEASE)
        hitFlags |= FX_HIT_FLAG_SILENT;
    if (action && action->code == FX_ACTION_PROJECTILE_IMPACT) {
        hitFlags |= FX_HIT_FLAG_WEAPON_TYPE;
        weaponType = action->params[1].u;
    }
    if (!(flags & FX_HIT_FLAG_PLAYED))
        attacker->PlayHit(m_agentId, hitFlags, weaponType);
}

// Called on the attacker, with the victim as target. Sound, hit ghost and body reaction follow one
// another, and the silent flag removes only the first.
void AvChar::PlayHit(uint32_t target, uint32_t hitFlags, uint32_t weaponType)
{
    AvChar* victim = AvCharFind(target);
    if (!victim)
        return;
    const bool critical = (hitFlags & FX_DAMAGE_FLAG_CRITICAL) != 0;
    if (!(hitFlags & FX_HIT_FLAG_SILENT)) {
        const uint32_t set =
            (hitFlags & FX_HIT_FLAG_WEAPON_TYPE) ? AvSoundSetForWeapon(weaponType) : m_weaponSound;
        const uint32_t material = victim->GetMaterial(FX_STRUCK_SLOTS[RandGet() & 7]);
        const bool farWeapon = m_weaponKind == 4 || m_weaponKind == 7 || m_weaponKind == 8;
        // Only hits by the controlled character with weapon kinds 4, 7 and 8 pass a range; for the
        // rest it is 0.
        const float range = IsControlled() && farWeapon ? 2000.0f : 0.0f;
        AvCharStat health;
        victim->GetStat(AV_CHAR_STAT_HEALTH, &health);
        AvSoundPlayHit(m_model, set, material, victim->m_pos, range, critical, health.fraction <= 0,
                       IsControlled() || victim->IsControlled());
    }
    victim->SpawnHitGhost(m_agentId, critical ? 2 : 0);
    // The ghost above is shown even so; only the body's reaction is left out for a victim that is
    // staggering, dead or without a model, or when the flag forbids it.
    if ((hitFlags & FX_HIT_FLAG_NO_REACTION) || (victim->m_animFlags & ANIM_FLAG_STAGGER) ||
        victim->IsDead() || !victim->m_model)
        return;
    uint32_t code = 0;
    int32_t seqIndex = SEQ_INDEX_UNDEFINED;
    const uint32_t animation =
        victim->m_dataVisible.TestStatus(FX_STATUS_4000) ? FX_ANIM_HIT_ALT : FX_ANIM_HIT;
    if (!AvchareffectViewResolve(victim, animation, &code, &seqIndex))
        return;
    // Blended into the model directly and not played through PlayAnimationById, so the view's
    // record of its current animation is untouched. Critical hits use larger values throughout.
    if (critical)
        ModelBlendSequence(victim->m_model, uint32_t(seqIndex), 0, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelBlendSequence(victim->m_model, uint32_t(seqIndex), 0, 0.25f, 0.05f, 0.2f, 0.5f);
}

void AvChar::ShowHealthChange(uint32_t source, float delta, float applied, uint32_t skillId,
                              uint32_t kind)
{
    CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    const AvChar* from = source ? AvCharFind(source) : nullptr;
    const bool observing = IsControlled() && MissionCliIsObserver();
    // Numbers are shown only if the change touches an own character, as victim or as source, or
    // the controlled one while observing. The bar at the end moves in any case.
    const bool concerns =
        (m_charFlags & CHAR_FLAG_OWN) || observing || (from && (from->m_charFlags & CHAR_FLAG_OWN));
    if (concerns) {
        // Turns the fraction into signed whole points: -0.1 of 480 is -48, which the personal
        // damage message reports as 48. Damage that rounds to 0 is still reported.
        const int32_t points = int32_t(std::lround(float(health.max) * delta));
        const bool heal = kind == FX_DISPLAY_HEAL;
        const bool personal = !heal && (observing || m_relation != 3);
        if ((observing || personal) && (heal ? points < 0 : points <= 0))
            AvchareffectBroadcastWords(AV_MSG_PERSONAL_DAMAGE, {uint32_t(-points), skillId});
        // A character with alpha 0 gets no floating text. Personal damage is announced by the
        // unseen damage message instead, except while observing.
        if (m_alpha) {
            if (skillId)
                EmitSkillName(skillId, uint32_t(points), source);
            else
                EmitNumber(0, source, uint32_t(points));
        } else if (!observing && personal) {
            AvchareffectBroadcastWords(AV_MSG_UNSEEN_DAMAGE, {0xFFFF8080, 1});
        }
    }
    // A dead character's bar stays at 0, so late changes cannot fill it before it is resurrected.
    if (!IsDead())
        health.Change(applied);
}

void AvChar::EmitSkillName(uint32_t skillId, uint32_t points, uint32_t source)
{
    // An id outside the skill table shows nothing. Neither do characters beyond the fade distance
    // or with a maximum alpha of 1 or less.
    const ConstSkill* skill = skillId < SKILLS ? ConstSkillGet(skillId) : nullptr;
    if (!skill || !ManagerIsActive() || DistanceFromEye() > AV_FADE_END || m_alphaMax <= 1)
        return;
    struct
    {
        // The order and types of these members are the layout of the message, so they must not be
        // rearranged without its receivers.
        uint32_t agent, c;
        const char16_t* name;
        uint32_t zero, kind, zero2, skill, pref, b, a;
    } msg = {m_agentId, 0, TextEncodeId(skill->name), 0, 7, 0, skillId, 1u, source, points};
    AvBroadcast(AV_MSG_FLOAT_NUMBER, &msg, sizeof(msg));
}

void AvChar::EffectChangeStat(EffectChar* effect)
{
    const IAgentView::CharParam* p = effect->params;
    const uint32_t source = p[0].u;
    const uint32_t stat = p[1].u;
    const float delta = p[2].f;
    const float applied = p[3].f;
    const uint32_t flags = p[5].u;
    const AvChar* from = source ? AvCharFind(source) : nullptr;
    bool either = IsControlled() || (from && from->IsControlled());
    uint32_t file = 0;
    if (stat == AV_CHAR_STAT_ENERGY) {
        // Flag 1 keeps the bar and the number as they are; the ghost model further down still
        // appears.
        if (!(flags & 1))
            m_dataVisible.stats[AV_CHAR_STAT_ENERGY].Change(applied);
        file = FX_FILE_ENERGY;
        // An energy change counts only for the character itself, so the source being controlled
        // does not select the alternative model here.
        either = IsControlled();
    } else {
        uint32_t kind = FX_DISPLAY_DAMAGE;
        // The sign of the delta decides, not the applied amount, so healing a full bar still shows
        // its ghost. A delta of 0 selects no file and ends without one.
        if (delta > 0) {
            kind = FX_DISPLAY_HEAL;
            file = FX_FILE_HEAL;
        } else if (delta < 0) {
            EnterCombat();
            StartHitFlash();
            file = FX_FILE_DAMAGE;
        }
        if (!(flags & 1))
            ShowHealthChange(source, delta, applied, p[4].u, kind);
    }
    if (!file)
        return;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(file, name);
    PendingGhost* ghost = NewPendingGhost(
        this, name, 0, 0, IAgentView::PENDING_SCALE_BY_RADIUS | IAgentView::PENDING_FOLLOW_OWNER);
    ghost->ghostFlags = either ? GHOST_FLAG_MODEL_ALT : 0;
    SubmitPendingGhost(ghost);
}

void AvChar::EffectAttackResult(EffectChar* effect)
{
    const uint32_t source = effect->params[0].u;
    const uint32_t kind = effect->params[1].u;
    EnterCombat();
    // The attacker is known only through the action. Without one there is no sound or hit ghost,
    // but the text below can still appear, as it goes by the source parameter.
    AvChar* attacker = effect->action ? AvCharFind(effect->action->agentId) : nullptr;
    if (attacker) {
        attacker->EnterCombat();
        AvSoundPlayParams(attacker->m_weaponSound, GetMaterial(FX_STRUCK_SLOTS[RandGet() & 7]),
                          kind, m_pos, IsControlled() || attacker->IsControlled());
        if (kind == 0)
            SpawnHitGhost(source, 1);
    }
    // Shown only to the player who made the attack. The test for a source of 0 keeps an unknown
    // source from matching should no agent be controlled.
    if (source && source == ManagerGetControlledAgent())
        EmitOther(TextEncodeId(FX_ATTACK_RESULT_TEXTS[std::min(kind, 5u)]), 0xFFFFFF00, 9, 2);
}

// ---------------------------------------------------------------------------
// Status, death and resurrection

void AvChar::EffectStatus(uint32_t status)
{
    const uint32_t old = m_dataVisible.status;
    // An unchanged status does nothing, so the handlers below act on transitions only and each
    // texture or link request is matched by one release.
    if (status == old)
        return;
    const uint32_t changed = status ^ old;
    // Stored before the handlers run, because EffectDeath reads the held and drawn bits from it.
    // Going from 0x1000 to 0x8000 gives changed = 0x9000: the character gets up, its sheathed
    // objects are updated and the drawn bit is reported.
    m_dataVisible.status = status;
    if ((changed & FX_STATUS_TEXTURE) && m_model) {
        if (status & FX_STATUS_TEXTURE)
            ModelGetTextureId(m_model, FX_TEXTURE_STATUS);
        else
            ModelReleaseTextureId(m_model, FX_TEXTURE_STATUS);
    }
    if (changed & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD)
            EffectDeath();
        else
            EffectResurrect();
        ShowHeldObjects();
    }
    if (changed & FX_STATUS_KNOCKED_DOWN) {
        if (status & FX_STATUS_KNOCKED_DOWN)
            PlayAnimationById(FX_ANIM_KNOCK_DOWN);
        else if (!(m_charFlags & CHAR_FLAG_CREATED_LYING))
            PlayAnimationById(FX_ANIM_GET_UP);
    }
    if (changed & FX_STATUS_2000)
        PlayAnimationById((status & FX_STATUS_2000) ? 10 : 11);
    if (changed & FX_STATUS_4000)
        PlayAnimationById((status & FX_STATUS_4000) ? 8 : 9);
    // A change of the held bits updates both displays, so the drawn bit is looked at only
    // otherwise, which avoids doing the sheathed part twice.
    if (changed & FX_STATUS_HELD_MASK) {
        ShowHeldObjects();
        ShowSheathed();
    } else if (changed & FX_STATUS_DRAWN) {
        ShowSheathed();
    }
    if (changed & FX_STATUS_AURA) {
        if (status & FX_STATUS_AURA)
            AttachLink(6, 0, FX_FILE_STATUS_AURA, 1.0f, 0);
        else
            ReleaseLink(6, 0);
    }
    // Sent last, once everything above has taken the new status. Nothing is sent if none of the
    // changed bits is a reported one.
    if (changed & FX_STATUS_REPORTED)
        AvchareffectBroadcastWords(AV_MSG_CHAR_STATUS, {m_agentId, status & FX_STATUS_REPORTED,
                                                        changed & FX_STATUS_REPORTED});
}

// The visible counterpart of what AvCharDataSetStatus did to the stored record when the status
// arrived. It runs only when the effect plays, and the caps and maxima stay.
void AvChar::EffectDeath()
{
    CharStat* stats = m_dataVisible.stats;
    stats[AV_CHAR_STAT_ENERGY].value = stats[AV_CHAR_STAT_ENERGY].valueRate = 0;
    stats[AV_CHAR_STAT_HEALTH].value = stats[AV_CHAR_STAT_HEALTH].valueRate = 0;
    if (m_relation != 1)
        AvSelectOnRemove(m_agentId, false);
    ReleaseLinks(false, 1);
    EndHitFlash();
    // Characters without a player id lose what is in their hands, and EffectResurrect equips them
    // again. Each hand is emptied on its own, passing the other's item id along so that it is
    // kept; by the second step the first is already done.
    if (!m_playerId) {
        const bool held = (m_dataVisible.status & FX_STATUS_HELD_MASK) != 0;
        if (m_itemType[0] != ITEM_TYPE_NONE) {
            SetItems(0, m_itemId[1]);
            if (held)
                ShowHeldObjects();
            else if (m_dataVisible.status & FX_STATUS_DRAWN)
                ShowSheathed();
            SetHandSlot(0, 0);
        }
        if (m_itemType[1] != ITEM_TYPE_NONE) {
            SetItems(m_itemId[0], 0);
            if (held)
                ShowHeldObjects();
            SetHandSlot(1, 0);
        }
    }
    DropHeldItems();
    m_animFlags &= ~ANIM_FLAG_BUSY;
    // Marks the death as started. EffectResurrect clears this flag together with the dead flag.
    m_charFlags |= CHAR_FLAG_DEATH_PENDING;
    if (AvGhost* wake = AvGhostFindWaterEffect(m_agentId))
        AvGhostSetLifetime(wake, 0);
}

void AvChar::EffectResurrect()
{
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    // EffectDeath emptied the bar and ShowHealthChange leaves it alone while the character is
    // dead, so a value here came by another way. It is only logged, and the resurrection goes on.
    if (std::min(health.cap, health.value) != 0)
        LogNamed(2, "Health non-zero on resurrect");
    // Restores the items taken in EffectDeath from the character client's properties 0 and 1, one
    // for each hand. A property of 0 leaves that hand empty.
    if (!m_playerId && CharCliCharGet(m_agentId)) {
        if (const uint32_t main = CharCliAgentGetProp(m_agentId, 0))
            Equip(0, main);
        if (const uint32_t off = CharCliAgentGetProp(m_agentId, 1))
            Equip(1, off);
    }
    if (m_playerId && AvCharMapHasArenaMarker())
        AttachLink(2, 0, FX_FILE_ARENA_MARKER, 1.0f, 0);
    // Both death flags go before the filters and the status bar colour are worked out again.
    m_charFlags &= ~(CHAR_FLAG_DEATH_PENDING | CHAR_FLAG_DEAD);
    SetCustomUp(false, nullptr);
    ManagerApplyFilters(this);
    ColorStatusBar();
    if (m_shadow)
        AvShadowFadeOut(m_shadow, 0);
    PlayAnimationById(FX_ANIM_RESURRECT);
    if (IsControlled())
        AvBroadcastValue(AV_MSG_RESURRECTED, m_agentId);
    RefreshPlate(m_flags, m_flags, true);
    AvSelectRefresh(m_agentId);
}

// ---------------------------------------------------------------------------
// Stagger

void AvChar::EffectStagger(float seconds)
{
    if (AvchareffectCurrentPriority(this) > FX_STAGGER_PRIORITY_MAX)
        return;
    uint32_t code = 0;
    int32_t first = SEQ_INDEX_UNDEFINED;
    int32_t last = SEQ_INDEX_UNDEFINED;
    // If the set lacks the first or last part, or there is no model to measure, the end animation
    // alone is given the whole time.
    if (!m_model || !AvchareffectViewResolve(this, FX_ANIM_STAGGER, &code, &first) ||
        !AvchareffectViewResolve(this, FX_ANIM_STAGGER_END, &code, &last)) {
        PlayAnimationById(FX_ANIM_STAGGER_END, seconds);
        return;
    }
    float d56 = SeqGetDuration(m_model, first);
    float d58 = SeqGetDuration(m_model, last);
    // Start and end are shortened in proportion when they do not fit. Lengths of 0.4 and 0.6 in a
    // stagger of 0.5 seconds are halved to 0.2 and 0.3; in one of 3 seconds they stay, and the
    // time between them is filled by the stagger.
    if (d56 + d58 > seconds) {
        const float scale = seconds / (d56 + d58);
        d56 *= scale;
        d58 *= scale;
    }
    // Both the flag and one of the two stagger animations are required, so a stagger that has
    // already moved on to its end starts over.
    const bool staggering =
        (m_animFlags & ANIM_FLAG_STAGGER) &&
        (m_animation == int32_t(FX_ANIM_STAGGER) || m_animation == int32_t(FX_ANIM_STAGGER_LOOP));
    if (!staggering)
        PlayAnimationById(FX_ANIM_STAGGER, d56);
    else
        CancelFirstTrigger(FX_TRIGGER_STAGGER);
    // Fires when just the end animation's length is left: after 2.4 seconds of 3 if that takes
    // 0.6. The length travels as raw bits in the trigger's value.
    AddTrigger(seconds - d58, FX_TRIGGER_STAGGER, AvchareffectFloatWord(d58), nullptr);
}

// Meaningful only for the stagger trigger set in EffectStagger; it returns the length of the end
// animation, not of the whole stagger.
float AvCharStaggerSeconds(const IAgentView::CTrigger* trigger)
{
    return AvchareffectWordFloat(trigger->m_value);
}
