// The gadget, item and character operations of the agent view. Each finds
// the agent's view; what a view does with the call comes with the gadget,
// item and character views. Without a view the operations answer neutral
// values, and those that need one treat its absence as a broken contract.
#include "game/agentview/agentview.h"

#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avobject.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"

namespace {

const uint32_t AV_MSG_LEVEL = 0x10000014;
const uint32_t AV_MSG_PROFESSIONS = 0x1000001D;

void AvRequireGadget(uint32_t agent)
{
    ASSERT_MSG(ManagerFindGadget(agent), "ptr");
}

void AvBroadcastPair(uint32_t msgId, uint32_t a, uint32_t b)
{
    const uint32_t msg[2] = {a, b};
    AvBroadcast(msgId, msg, sizeof(msg));
}

} // namespace

void AvGadgetActivate(uint32_t agent, uint32_t)
{
    AvRequireGadget(agent);
}

void AvGadgetSetIdle(uint32_t agent, uint32_t)
{
    AvRequireGadget(agent);
}

uint32_t AvGadgetGetKind(uint32_t agent)
{
    AvRequireGadget(agent);
    return 0;
}

void AvGadgetQueueProjectile(uint32_t, float, float, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t)
{
}

void AvGadgetQueueHit(uint32_t, uint32_t, uint32_t) {}

void AvGadgetLaunch(uint32_t, uint32_t) {}

void AvGadgetSetTeamColour(uint32_t agent, uint32_t)
{
    AvRequireGadget(agent);
}

void AvGadgetSetFromGameEntity(uint32_t agent, uint32_t)
{
    AvRequireGadget(agent);
}

void AvGadgetSetUnselectable(uint32_t agent, bool)
{
    AvRequireGadget(agent);
}

void AvItemSetOwner(uint32_t, uint32_t) {}

uint32_t AvItemGetId(uint32_t agent)
{
    AvAgent* view = ManagerFindItem(agent);
    return view ? static_cast<AvObject*>(view)->m_value : 0;
}

void AvItemRefresh(uint32_t) {}

void AvItemRemove(uint32_t agent)
{
    if (AvAgent* view = ManagerFindItem(agent))
        ManagerRemoveAgent(view);
}

void AvItemPickUp(uint32_t, uint32_t) {}

void AvItemHideUntilDropped(uint32_t) {}

void AvCharEnableTint(uint32_t, bool) {}

int AvCharPlayScripted(uint32_t, uint32_t, bool, uint32_t)
{
    return 0;
}

void AvCharEndScripted(uint32_t) {}

void AvCharGetComposite(uint32_t, void** model, void** composite)
{
    *model = nullptr;
    *composite = nullptr;
}

uint32_t AvCharStartLayer(uint32_t, uint32_t, bool)
{
    return 0;
}

void AvCharStopLayer(uint32_t, uint32_t) {}

void AvCharSetLayerWeight(uint32_t, uint32_t, float) {}

uint8_t AvCharGetStatusDot(uint32_t agent)
{
    AvCharRequire(agent);
    return 0;
}

void AvCharGetColor(uint32_t* colour, uint32_t agent, uint32_t)
{
    *colour = AvCharRequire(agent)->GetRelationColor(255);
}

void AvCharGetEnergy(uint32_t, AvCharStat* stat)
{
    ASSERT_MSG(stat, "stat");
    *stat = {};
}

void AvCharGetStat(uint32_t, AvCharStat* stat)
{
    ASSERT_MSG(stat, "stat");
    *stat = {};
}

uint8_t AvCharGetLevel(uint32_t)
{
    return AV_LEVEL_NONE;
}

uint32_t AvCharGetPlayerId(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return view ? view->m_playerId : 0;
}

void AvCharGetProfessions(uint32_t, uint32_t* primary, uint32_t* secondary)
{
    *primary = 0;
    *secondary = 0;
}

uint8_t AvCharGetRelation(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return uint8_t(view ? view->m_relation : AV_RELATION_NONE);
}

uint32_t AvCharGetFlags(uint32_t agent)
{
    return AvCharFind(agent) ? CharCliAgentGetStatus(agent) : 0;
}

uint8_t AvCharGetTeamColor(uint32_t agent)
{
    AvCharRequire(agent);
    return 0;
}

bool AvCharIsClassBit4(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return view && (view->GetClassFlags() & 0x10);
}

bool AvCharIsPlayer(uint32_t agent)
{
    AvChar* view = AvCharFind(agent);
    return view && view->m_playerId;
}

bool AvCharExists(uint32_t agent)
{
    return AvCharFind(agent) != nullptr;
}

void* AvCharGetView(uint32_t agent)
{
    return AvCharFind(agent);
}

void AvCharStartLipSync(uint32_t, uint32_t) {}

void AvCharStopLipSync(uint32_t) {}

uint32_t AvCharRefreshComposite(uint32_t, uint32_t)
{
    return 0;
}

void AvCharAttackImpact(uint32_t) {}

void AvCharAttackImpactSecond(uint32_t) {}

void AvCharAttackStop(uint32_t) {}

void AvCharAttackStart(uint32_t, uint32_t, uint32_t) {}

void AvCharMarkNextAttack(uint32_t) {}

void AvCharSetAura(uint32_t, uint32_t, uint32_t) {}

void AvCharShake(uint32_t) {}

void AvCharSetNpcBang(uint32_t, uint32_t) {}

void AvCharClearNpcBang(uint32_t) {}

void AvCharSetStatusDot(uint32_t, uint32_t) {}

void AvCharChangeHealth(uint32_t agent, uint32_t, float, uint32_t, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharShowEffectAt(float, float, uint32_t, uint32_t, uint32_t, uint32_t) {}

void AvCharShowEffect(uint32_t, uint32_t, uint32_t) {}

void AvCharPlayEmote(uint32_t, uint32_t, uint32_t, uint32_t) {}

void AvCharCelebrate(uint32_t, uint32_t, uint32_t) {}

void AvCharPlaySequenceA(uint32_t, uint32_t, uint32_t) {}

void AvCharPlaySequenceB(uint32_t, uint32_t, uint32_t) {}

void AvCharQueueEquip(uint32_t agent, uint32_t, uint32_t)
{
    AvCharRequire(agent);
}

void AvCharShowNumberText(uint32_t, uint32_t, uint32_t) {}

void AvCharShowColouredText(uint32_t, uint32_t) {}

void AvCharSetGlow(uint32_t, uint32_t) {}

void AvCharSetGuild(uint32_t, uint32_t) {}

void AvCharSetGuildForced(uint32_t, uint32_t) {}

void AvCharSetLevel(uint32_t agent, uint32_t level)
{
    if (!AvCharFind(agent))
        AvBroadcastPair(AV_MSG_LEVEL, agent, level);
}

void AvCharSetLevelSilent(uint32_t agent, uint32_t level)
{
    if (!AvCharFind(agent))
        AvBroadcastPair(AV_MSG_LEVEL, agent, level);
}

void AvCharShowAttackResult(uint32_t, uint32_t, uint32_t) {}

void AvCharLaunchProjectile(uint32_t, float, float, float, uint32_t, uint32_t) {}

void AvCharProjectileImpact(uint32_t, uint32_t, uint32_t) {}

void AvCharUpdateFlags(uint32_t) {}

void AvCharUpdateAllFlags() {}

void AvCharPlayFlagAction(uint32_t, uint32_t) {}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary)
{
    ASSERT_MSG(agent, "agent");
    if (!AvCharFind(agent)) {
        const uint32_t msg[3] = {agent, primary, secondary};
        AvBroadcast(AV_MSG_PROFESSIONS, msg, sizeof(msg));
    }
}

void AvCharQueueGeometryRefresh(uint32_t) {}

void AvCharSetRelation(uint32_t agent, uint32_t relation)
{
    if (AvChar* view = AvCharFind(agent)) {
        view->m_relation = relation;
        AvSelectRefresh(agent);
    }
}

void AvCharQueueCallback(AvCallbackProc proc, void* param)
{
    // No action is queued before the character view's action queue exists.
    proc(param);
}

void AvCharSkillImpact(uint32_t) {}

void AvCharSkillImpactSecond(uint32_t) {}

void AvCharAttackSkillInterrupt(uint32_t) {}

void AvCharAttackSkillStart(uint32_t, uint32_t, uint32_t) {}

void AvCharChangeStat(uint32_t agent, uint32_t, uint32_t, int32_t, uint32_t, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharSkillRelease(uint32_t) {}

void AvCharSkillInterrupt(uint32_t) {}

void AvCharSetSkillTime(uint32_t, float) {}

void AvCharSkillActivate(uint32_t, uint32_t, uint32_t) {}

void AvCharSetStatCap(uint32_t agent, uint32_t, float, float)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharShowNumber(uint32_t, uint32_t, uint32_t) {}

void AvCharSetStatValue(uint32_t agent, uint32_t, float)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharSetStatMax(uint32_t agent, uint32_t, float)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharSetStatRate(uint32_t agent, uint32_t, float)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharChangeEnergy(uint32_t, uint32_t stat, float)
{
    ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
}

void AvCharSetStatus(uint32_t agent, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharChangeStatus(uint32_t agent, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharStagger(uint32_t, uint32_t) {}

void AvCharSetTeamColor(uint32_t agent, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharQueueUnequip(uint32_t agent, uint32_t)
{
    AvCharRequire(agent);
}

void AvCharSetDownPose(uint32_t agent, uint32_t)
{
    ASSERT_MSG(agent, "agent");
}

void AvCharSetAppearance(uint32_t agent, uint32_t)
{
    AvCharRequire(agent);
}

void AvCharRevertAppearance(uint32_t agent)
{
    AvCharRequire(agent);
}

void AvCharPlayVoice(uint32_t, uint32_t, uint32_t) {}

void AvCharResetData(uint32_t) {}

void AvCharSetAttackSpeed(uint32_t agent, float, float)
{
    AvCharRequire(agent);
}

uint32_t AvCharFadeTo(uint32_t, float, uint32_t)
{
    return 0;
}

void AvCharApplyEquipment(uint32_t, bool) {}
