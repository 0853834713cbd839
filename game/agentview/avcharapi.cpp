// The gadget, item and character operations of the agent view. Each finds
// the agent's view; what a view does with the call comes with the gadget,
// item and character views. Without a view the operations answer neutral
// values, and those that need one treat its absence as a broken contract.
#include "game/agentview/agentview.h"

#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"

#include <cmath>
#include <cstring>

using IAgentView::CCharData;

namespace {

// Packs the two words in order into one 8-byte message, so a listener reads the agent or other
// first value at word 0 and the second at word 1.
void AvBroadcastPair(uint32_t msgId, uint32_t a, uint32_t b)
{
    const uint32_t msg[2] = {a, b};
    AvBroadcast(msgId, msg, sizeof(msg));
}

// The stats array is indexed straight from the caller's number, so the setters below ask here
// first. AV_CHAR_STAT_HEALTH is the highest index let through, and since the type is unsigned, a
// negative number cast by a caller arrives as a huge one and is refused too.
bool AvCharValidStat(uint32_t agent, uint32_t stat)
{
    if (stat <= AV_CHAR_STAT_HEALTH)
        return true;
    AvLog(2, "Character %u: stat %u out of range, dropped", agent, stat);
    return false;
}

// NaN and both infinities are refused before a view or a stored record can take them in. Zero and
// finite changes of either sign pass, so losses and gains share the same path.
bool AvCharValidDelta(uint32_t agent, float delta)
{
    if (std::isfinite(delta))
        return true;
    AvLog(2, "Character %u: a stat change that is not finite, dropped", agent);
    return false;
}

// The query record of a stat from the view's visible copy, else from the
// stored record.
void AvCharGetStatOf(uint32_t agent, uint32_t stat, AvCharStat* out)
{
    // The result is handed back only through this pointer, so a caller must bring storage for it.
    ASSERT_MSG(out, "stat");
    // A view takes precedence even when a stored record exists for the same agent. Without one,
    // the lookup result goes on untested, so it is AvCharDataGetStat that meets an agent with no
    // record.
    if (AvChar* view = AvCharFind(agent))
        view->GetStat(stat, out);
    else
        AvCharDataGetStat(AvCharDataFind(agent), stat, false, out);
}

} // namespace

// With no view the request is dropped and nothing is written to the stored record, so a call made
// before the view exists is not remembered. The same holds for the other operations here that have
// no fallback branch.
void AvCharEnableTint(uint32_t agent, bool on)
{
    if (AvChar* view = AvCharFind(agent))
        view->EnableTint(on);
}

int AvCharPlayScripted(uint32_t agent, uint32_t sequence, bool hold, uint32_t variant)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->PlayScriptSequence(sequence, hold, variant) : 0;
}

void AvCharEndScripted(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->EndScriptSequence();
}

void AvCharGetComposite(uint32_t agent, void** model, void** composite)
{
    *model = nullptr;
    *composite = nullptr;
    // Both outputs were cleared first, so an agent without a view leaves the caller with two null
    // pointers and not with stale ones.
    if (AvChar* view = AvCharFind(agent)) {
        // The view fills typed handles while the caller holds untyped pointers. The locals bridge
        // the two without casting a void** to a handle pointer.
        HModel m = nullptr;
        HComposite c = nullptr;
        view->GetCompositeCopy(&m, &c);
        *model = m;
        *composite = c;
    }
}

uint32_t AvCharStartLayer(uint32_t agent, uint32_t sequence, bool loop)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->StartOverlay(sequence, loop) : 0;
}

void AvCharStopLayer(uint32_t agent, uint32_t sequence)
{
    if (AvChar* view = AvCharFind(agent))
        view->StopOverlay(sequence);
}

void AvCharSetLayerWeight(uint32_t agent, uint32_t sequence, float weight)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetOverlayTime(sequence, weight);
}

uint8_t AvCharGetStatusDot(uint32_t agent)
{
    return AvCharRequire(agent)->m_statusDot;
}

// The flag is a plain yes or no: 1, 2 and 0x80 all ask for the same colour, and only 0 asks for
// the other.
void AvCharGetColor(uint32_t* colour, uint32_t agent, uint32_t flag)
{
    *colour = AvCharRequire(agent)->GetRelationColor(flag != 0);
}

void AvCharGetEnergy(uint32_t agent, AvCharStat* stat)
{
    AvCharGetStatOf(agent, AV_CHAR_STAT_ENERGY, stat);
}

// Takes no stat number and answers for health. Its twin AvCharGetEnergy answers for energy through
// the same helper.
void AvCharGetStat(uint32_t agent, AvCharStat* stat)
{
    AvCharGetStatOf(agent, AV_CHAR_STAT_HEALTH, stat);
}

// Looks in three places in turn: the view's visible copy, the stored record, then AV_LEVEL_NONE. A
// caller must therefore be ready for AV_LEVEL_NONE as an answer and not treat it as a real level.
uint8_t AvCharGetLevel(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        return view->m_dataVisible.level;
    const CCharData* data = AvCharDataFind(agent);
    return data ? data->level : AV_LEVEL_NONE;
}

// A result of 0 covers two cases, an agent without a view and a view that belongs to no player.
// AvCharIsPlayer relies on the same zero.
uint32_t AvCharGetPlayerId(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->m_playerId : 0;
}

void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary)
{
    if (AvChar* view = AvCharFind(agent)) {
        *primary = view->GetProfession(0);
        *secondary = view->GetProfession(1);
        return;
    }
    // The stored pair serves agents without a view. With no record either, both outputs are still
    // written, as 0, so the caller need not preset them.
    const CCharData* data = AvCharDataFind(agent);
    *primary = data ? data->primary : 0;
    *secondary = data ? data->secondary : 0;
}

uint8_t AvCharGetRelation(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return uint8_t(view ? view->m_relation : AV_RELATION_NONE);
}

// Reads the visible status first and the stored one second. The answer 0 can mean either that no
// flag is set or that nothing is known of the agent.
uint32_t AvCharGetFlags(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        return view->m_dataVisible.status;
    const CCharData* data = AvCharDataFind(agent);
    return data ? data->status : 0;
}

uint8_t AvCharGetTeamColor(uint32_t agent)
{
    const AvChar* view = AvCharRequire(agent);
    // Here the view's linked data comes first and the visible copy is the fallback, unlike the
    // level and status getters, which read the visible copy whenever there is a view.
    return view->m_data ? view->m_data->teamColor : view->m_dataVisible.teamColor;
}

bool AvCharIsClassBit4(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    // The mask 0x10 is bit 4 counted from 0: class flags 0x30 answer true, 0x0F answer false. The
    // && also turns the masked word into a plain bool.
    return view && (view->GetClassFlags() & 0x10);
}

bool AvCharIsPlayer(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return view && view->m_playerId;
}

bool AvCharExists(uint32_t agent)
{
    if (AvCharFind(agent))
        return true;
    const CCharData* data = AvCharDataFind(agent);
    // A stored record alone is not enough. It must also carry a level, because a record whose
    // level is still AV_LEVEL_NONE does not count as a character.
    return data && data->level != AV_LEVEL_NONE;
}

// The pointer is untyped but comes from the AvChar lookup, so it may be cast back to AvChar* and
// to nothing else. It is null when the agent has no view.
void* AvCharGetView(uint32_t agent)
{
    return AvCharFind(agent);
}

void AvCharStartLipSync(uint32_t agent, HSound sound)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetLipSync(sound);
}

void AvCharStopLipSync(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->StopLipSync();
}

uint32_t AvCharRefreshComposite(uint32_t agent, uint32_t value)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->RefreshComposite(value) : 0;
}

void AvCharAttackImpact(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackImpact();
}

void AvCharAttackImpactSecond(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackImpactSecond();
}

void AvCharAttackStop(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackStop();
}

void AvCharAttackStart(uint32_t agent, uint32_t source, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackStart(source, value);
}

// The agent serves only as a gate. AvCharSetNextAttack receives no agent, so the mark it sets is
// not tied to this one by the call.
void AvCharMarkNextAttack(uint32_t agent)
{
    if (AvCharFind(agent))
        AvCharSetNextAttack();
}

void AvCharSetAura(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetAura(a, b != 0);
}

void AvCharShake(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->Shake();
}

void AvCharSetNpcBang(uint32_t agent, uint32_t bang)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetNpcMarker(bang);
}

void AvCharClearNpcBang(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->ClearNpcMarker();
}

void AvCharSetStatusDot(uint32_t agent, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetStatusDot(value);
}

void AvCharChangeHealth(uint32_t agent, uint32_t a, float delta, uint32_t b, uint32_t flags)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (!AvCharValidDelta(agent, delta))
        return;
    if (AvChar* view = AvCharFind(agent)) {
        // The flags travel on to the view, which applies them itself; the test of bit 0x2 below
        // concerns only the stored record.
        view->ChangeHealth(a, delta, b, flags);
    } else if (!(flags & 0x2)) {
        // With bit 0x2 clear, the stored health takes the change so that later queries see it.
        // With flags 0x3, for example, the bit is set and the record stays as it was. The change
        // is also dropped when no record can be obtained.
        if (CCharData* data = AvCharDataObtain(agent))
            data->stats[AV_CHAR_STAT_HEALTH].Change(delta);
    }
}

void AvCharShowEffectAt(float x, float y, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // The place's plane comes with the first word; the world view shows it.
    if (AvChar* world = AvCharWorld())
        world->ShowEffectAt(x, y, a, b, c, d, 0);
}

void AvCharShowEffect(uint32_t agent, uint32_t source, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->ShowEffect(source, value);
}

void AvCharPlayEmote(uint32_t agent, uint32_t a, uint32_t b, uint32_t c)
{
    if (AvChar* view = AvCharFind(agent))
        view->PlayEmote(a, b, c);
}

// The third argument is accepted to keep the signature but has no effect.
void AvCharCelebrate(uint32_t agent, uint32_t a, uint32_t)
{
    if (AvChar* view = AvCharFind(agent))
        view->Celebrate(a);
}

void AvCharPlaySequenceA(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->PlaySequenceA(a, b);
}

void AvCharPlaySequenceB(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->PlaySequenceB(a, b);
}

void AvCharQueueEquip(uint32_t agent, uint32_t hand, uint32_t item)
{
    AvCharRequire(agent)->QueueEquip(hand, item);
}

void AvCharShowNumberText(uint32_t agent, uint32_t a, uint32_t)
{
    if (AvChar* view = AvCharFind(agent))
        view->ShowNumberText(a);
}

void AvCharShowColouredText(uint32_t agent, uint32_t a)
{
    if (AvChar* view = AvCharFind(agent))
        view->ShowColouredText(a, 0);
}

void AvCharSetGlow(uint32_t agent, uint32_t glow)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetGlow(glow);
}

// The stored record keeps 16 bits of the guild number, while the view receives the full word.
void AvCharSetGuild(uint32_t agent, uint32_t guild)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetGuild(guild);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->guildId = uint16_t(guild);
}

// There is no stored counterpart, unlike in AvCharSetGuild: without a view the record keeps the
// guild it had.
void AvCharSetGuildForced(uint32_t agent, uint32_t guild)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetGuildForced(guild);
}

void AvCharSetLevel(uint32_t agent, uint32_t level)
{
    if (AvChar* view = AvCharFind(agent)) {
        view->SetLevel(level);
        // Returning here keeps the broadcast below for agents without a view; with a view, what
        // follows a new level is left to SetLevel.
        return;
    }
    if (CCharData* data = AvCharDataObtain(agent))
        data->level = uint8_t(level);
    // Sent after the store, so a listener that answers by calling AvCharGetLevel reads the new
    // level from the record. It goes out even if no record could be obtained.
    AvBroadcastPair(AV_MSG_LEVEL, agent, level);
}

// Differs from AvCharSetLevel only in the method called on the view. Without a view both do the
// same work, broadcast included.
void AvCharSetLevelSilent(uint32_t agent, uint32_t level)
{
    if (AvChar* view = AvCharFind(agent)) {
        view->SetLevelSilent(level);
        return;
    }
    if (CCharData* data = AvCharDataObtain(agent))
        data->level = uint8_t(level);
    AvBroadcastPair(AV_MSG_LEVEL, agent, level);
}

void AvCharShowAttackResult(uint32_t agent, uint32_t source, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->ShowAttackResult(source, value);
}

// The view takes these arguments in another order, with the target position after the two words,
// so check both signatures before changing either.
void AvCharLaunchProjectile(uint32_t agent, float x, float y, float seconds, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->LaunchProjectile(a, seconds, b, x, y, 0);
}

void AvCharProjectileImpact(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->ProjectileImpact(a, b);
}

void AvCharUpdateFlags(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    // Tracking is left alone on outpost maps, and AvCharUpdateAllFlags keeps the same rule. A
    // change to one needs the same change in the other.
    if (view && AvMapGetKind() != AV_MAP_OUTPOST)
        view->UpdateTracking();
}

void AvCharUpdateAllFlags()
{
    // The map kind is the same for every view, so it is tested once before the walk and not once
    // per character.
    if (AvMapGetKind() == AV_MAP_OUTPOST)
        return;
    AvCharForEach([](AvChar* view) { view->UpdateTracking(); });
}

void AvCharPlayFlagAction(uint32_t agent, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->PlayFlagAction(value);
}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (AvChar* view = AvCharFind(agent)) {
        view->SetProfessions(primary, secondary);
        return;
    }
    if (CCharData* data = AvCharDataObtain(agent)) {
        data->primary = uint8_t(primary);
        data->secondary = uint8_t(secondary);
    }
    // The message carries three words, 12 bytes, with the agent first. It follows the two writes,
    // so a listener that calls AvCharGetProfessions gets the pair just stored.
    const uint32_t msg[3] = {agent, primary, secondary};
    AvBroadcast(AV_MSG_PROFESSIONS, msg, sizeof(msg));
}

void AvCharQueueGeometryRefresh(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->QueueGeometryRefresh();
}

// The relation lives in the view alone. Without one it is not stored, and AvCharGetRelation goes
// on answering AV_RELATION_NONE.
void AvCharSetRelation(uint32_t agent, uint32_t relation)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetRelation(relation);
}

void AvCharQueueCallback(AvCallbackProc proc, void* param)
{
    // Waits behind the actions queued so far; with nothing queued the
    // function runs now.
    AvCharQueueDeferred(proc, param);
}

void AvCharSkillImpact(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->SkillImpact();
}

void AvCharSkillImpactSecond(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->SkillImpactSecond();
}

void AvCharAttackSkillInterrupt(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackSkillInterrupt();
}

void AvCharAttackSkillStart(uint32_t agent, uint32_t source, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->AttackSkillStart(source, value);
}

void AvCharChangeStat(uint32_t agent, uint32_t a, uint32_t stat, int32_t delta, uint32_t b,
                      uint32_t c)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    // The stat must be checked before the stored path below uses it as an array index.
    if (!AvCharValidStat(agent, stat))
        return;
    // The delta is a bar fraction carried in the word's bits.
    float fraction = 0;
    // Copying the bits keeps the float intact where a numeric conversion would not: the word
    // 0x3F000000 becomes 0.5, while converting it would give 1056964608. Any bit pattern can
    // arrive this way, NaN included, hence the check that follows.
    std::memcpy(&fraction, &delta, sizeof(fraction));
    if (!AvCharValidDelta(agent, fraction))
        return;
    if (AvChar* view = AvCharFind(agent)) {
        // As with health, the view gets the flags and settles them itself. The stored path is held
        // back by bit 0x1 of the last word, not by the 0x2 that AvCharChangeHealth tests.
        view->ChangeStat(a, stat, fraction, b, c);
    } else if (!(c & 0x1)) {
        if (CCharData* data = AvCharDataObtain(agent))
            data->stats[stat].Change(fraction);
    }
}

void AvCharSkillRelease(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->SkillRelease();
}

void AvCharSkillInterrupt(uint32_t agent)
{
    if (AvChar* view = AvCharFind(agent))
        view->SkillInterrupt();
}

void AvCharSetSkillTime(uint32_t agent, float seconds)
{
    if (AvChar* view = AvCharFind(agent))
        view->SetSkillTime(seconds);
}

void AvCharSkillActivate(uint32_t agent, uint32_t source, uint32_t value)
{
    if (AvChar* view = AvCharFind(agent))
        view->SkillActivate(source, value);
}

void AvCharSetStatCap(uint32_t agent, uint32_t stat, float cap, float rate)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (!AvCharValidStat(agent, stat))
        return;
    if (AvChar* view = AvCharFind(agent)) {
        view->SetStatCap(stat, cap, rate);
    } else if (CCharData* data = AvCharDataObtain(agent)) {
        // The cap and its rate are written together, as the view call also takes them together, so
        // a new cap is not left running with the old rate.
        data->stats[stat].cap = cap;
        data->stats[stat].capRate = rate;
    }
}

void AvCharShowNumber(uint32_t agent, uint32_t a, uint32_t b)
{
    if (AvChar* view = AvCharFind(agent))
        view->ShowNumber(a, b);
}

void AvCharSetStatValue(uint32_t agent, uint32_t stat, float value)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (!AvCharValidStat(agent, stat))
        return;
    if (AvChar* view = AvCharFind(agent))
        view->SetStatValue(stat, value);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->stats[stat].value = value;
}

void AvCharSetStatMax(uint32_t agent, uint32_t stat, float maximum)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (!AvCharValidStat(agent, stat))
        return;
    // Maximums are whole points, so 480.9 becomes 480 and 0.5 becomes 0. Zero, negative, NaN and
    // infinite inputs give 0 because they must not reach the conversion: the language leaves float
    // to unsigned undefined for values such as -1 or NaN.
    const uint32_t points = maximum > 0 && std::isfinite(maximum) ? uint32_t(maximum) : 0;
    if (AvChar* view = AvCharFind(agent))
        view->SetStatMax(stat, points);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->stats[stat].max = points;
}

void AvCharSetStatRate(uint32_t agent, uint32_t stat, float rate)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (!AvCharValidStat(agent, stat))
        return;
    if (AvChar* view = AvCharFind(agent))
        view->SetStatRate(stat, rate);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->stats[stat].valueRate = rate;
}

void AvCharChangeEnergy(uint32_t agent, uint32_t stat, float delta)
{
    // The stat argument may only name energy. The stored path below uses the constant itself and
    // so does not depend on the argument.
    ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    if (!AvCharValidDelta(agent, delta))
        return;
    if (AvChar* view = AvCharFind(agent))
        view->ChangeEnergy(stat, delta);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->stats[AV_CHAR_STAT_ENERGY].Change(delta);
}

void AvCharSetStatus(uint32_t agent, uint32_t flags)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (AvChar* view = AvCharFind(agent)) {
        view->SetStatus(flags);
        return;
    }
    AvCharDataSetStatus(agent, flags, false);
    // A full set reports the whole interface mask as changed, whether or not those bits differ
    // from before. AvCharChangeStatus reports only on a real difference.
    AvCharDataNotifyStatus(agent, flags, AV_CHAR_STATUS_UI_MASK);
}

void AvCharChangeStatus(uint32_t agent, uint32_t flags)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (AvChar* view = AvCharFind(agent)) {
        view->ChangeStatus(flags);
        return;
    }
    const CCharData* data = AvCharDataFind(agent);
    // The old status has to be read before the store overwrites it. Exclusive or leaves the bits
    // that differ: old 0x5 and new 0x6 give 0x3. An agent without a record counts as having had
    // status 0.
    const uint32_t changed = (data ? data->status : 0) ^ flags;
    AvCharDataSetStatus(agent, flags, true);
    // Differences outside the interface mask are stored without a notice. Once one bit inside the
    // mask differs, the full set of changed bits is passed on, not just the masked part.
    if (changed & AV_CHAR_STATUS_UI_MASK)
        AvCharDataNotifyStatus(agent, flags, changed);
}

void AvCharStagger(uint32_t agent, uint32_t value)
{
    // The word counts thousandths and the view takes a float, so 1500 arrives as 1.5. Converting
    // before dividing keeps the fraction that integer division would lose.
    if (AvChar* view = AvCharFind(agent))
        view->Stagger(float(value) / 1000.0f);
}

void AvCharSetTeamColor(uint32_t agent, uint32_t colour)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (AvChar* view = AvCharFind(agent)) {
        view->SetTeamColor(colour);
        return;
    }
    if (CCharData* data = AvCharDataObtain(agent))
        data->teamColor = uint8_t(colour);
    // The refresh comes after the store so that the selection can pick up the new colour. This
    // path serves agents without a view; with one, the function has already returned.
    AvSelectRefresh(agent);
}

void AvCharQueueUnequip(uint32_t agent, uint32_t hand)
{
    AvCharRequire(agent)->QueueUnequip(hand);
}

void AvCharSetDownPose(uint32_t agent, uint32_t pose)
{
    AvNeedCheck(AV_NEED_ID, agent, 0);
    if (AvChar* view = AvCharFind(agent))
        view->SetDownPose(pose);
    else if (CCharData* data = AvCharDataObtain(agent))
        data->downPose = uint8_t(pose);
}

void AvCharSetAppearance(uint32_t agent, uint32_t composite)
{
    AvCharRequire(agent)->SetOverride(composite);
}

void AvCharRevertAppearance(uint32_t agent)
{
    AvCharRequire(agent)->ClearOverride();
}

void AvCharPlayVoice(uint32_t agent, uint32_t sound, uint32_t flags)
{
    if (AvChar* view = AvCharFind(agent))
        view->PlayVoice(sound, flags);
}

// Looks the record up with the find call and not the obtain call, so an agent without a record is
// left alone. An existing view is not touched.
void AvCharResetData(uint32_t agent)
{
    if (CCharData* data = AvCharDataFind(agent))
        data->Reset();
}

void AvCharSetAttackSpeed(uint32_t agent, float seconds, float modifier)
{
    AvChar* view = AvCharRequire(agent);
    // Both factors must be finite and non-zero, and one bad factor drops the pair, so the view
    // keeps its earlier speed. For example, 1.5 with 0 is refused, and 1.5 with 0.75 goes through.
    // The sign is not tested.
    if (!(seconds != 0 && std::isfinite(seconds)) || !(modifier != 0 && std::isfinite(modifier))) {
        AvLog(2, "Character %u: attack speed %g x %g dropped", agent, double(seconds),
              double(modifier));
        return;
    }
    view->SetAttackSpeed(seconds, modifier);
}

uint32_t AvCharFadeTo(uint32_t agent, float opacity, uint32_t ms)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->FadeTo(opacity, ms) : 0;
}

void AvCharApplyEquipment(uint32_t agent, bool unequip)
{
    AvChar* view = AvCharFind(agent);
    if (!view)
        return;
    // The hand number, 0 or 1, is also the property index given to CharCliAgentGetProp, so the two
    // numberings must stay in step.
    for (unsigned hand = 0; hand < 2; ++hand) {
        if (unequip) {
            // Removal is queued for both hands without asking what they hold. On the equip path a
            // hand whose item is 0 is skipped, which leaves what it shows unchanged: with items 0
            // and 57, only hand 1 gets a request.
            view->QueueUnequip(hand);
        } else if (const uint32_t item = CharCliAgentGetProp(agent, hand)) {
            view->QueueEquip(hand, item);
        }
    }
}
