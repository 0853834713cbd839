// The character action queue: server events that need an animation wait
// here, per character and in one global sequence list, until played.
#include "game/agentview/avchar.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

AvChar::ActionChar* AvChar::AddAction(uint32_t)
{
    return nullptr;
}

void AvChar::ServeQueue() {}
void AvChar::PlayActions() {}
void AvChar::PlayAction(ActionChar*) {}
void AvChar::FinishAction(ActionChar*) {}
void AvChar::Sideline(ActionChar*, bool) {}
void AvChar::Park(ActionChar*, uint32_t) {}
void AvChar::ReleaseParked(CTrigger*) {}
void AvChar::FinishSidelined() {}
void AvChar::SetAttackSpeed(float, float) {}
void AvChar::AttackImpact() {}
void AvChar::AttackImpactSecond() {}
void AvChar::AttackStop() {}
void AvChar::AttackStart(uint32_t, uint32_t) {}
void AvChar::PlayEmote(uint32_t, uint32_t, uint32_t) {}
void AvChar::Celebrate(uint32_t) {}
void AvChar::PlaySequenceA(uint32_t, uint32_t) {}
void AvChar::PlaySequenceB(uint32_t, uint32_t) {}
void AvChar::QueueEquip(uint32_t, uint32_t) {}
void AvChar::LaunchProjectile(uint32_t, float, uint32_t, float, float, uint32_t) {}
void AvChar::ProjectileImpact(uint32_t, uint32_t) {}
void AvChar::PlayFlagAction(uint32_t) {}
void AvChar::QueueGeometryRefresh() {}
void AvChar::SkillImpact() {}
void AvChar::SkillImpactSecond() {}
void AvChar::AttackSkillInterrupt() {}
void AvChar::AttackSkillStart(uint32_t, uint32_t) {}
void AvChar::SkillRelease() {}
void AvChar::SkillInterrupt() {}
void AvChar::SetSkillTime(float) {}
void AvChar::SkillActivate(uint32_t, uint32_t) {}
void AvChar::QueueUnequip(uint32_t) {}

bool AvCharOldestQueued(float*)
{
    return false;
}

void AvCharGetCurrentAction(uint32_t* code, uint32_t* agent)
{
    *code = 0;
    *agent = 0;
}

void AvCharSetCurrentAction(uint32_t, uint32_t) {}
void AvCharSetNextAttack() {}
void AvCharReleaseWorldImpact(uint32_t) {}
void AvCharRunCallbacks() {}
void AvCharActionShutdown() {}

float AvCharGetSkillTime()
{
    return AV_CHAR_NO_TARGET_TIME;
}

void AvCharSetSkillTimeOverride(float) {}
