// The character effects: changes of what a character shows, played in turn
// or at the moment of the action they are attached to.
#include "game/agentview/avchar.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

AvChar::EffectChar* AvChar::AddEffect(uint32_t)
{
    return nullptr;
}

void AvChar::PlayEffect(EffectChar*) {}
void AvChar::PlayPendingEffects() {}
void AvChar::ReleaseActionEffects(ActionChar*) {}
void AvChar::SetAura(uint32_t, bool) {}
void AvChar::Shake() {}
void AvChar::SetStatusDot(uint32_t) {}
void AvChar::ShowNumberText(uint32_t) {}
void AvChar::ShowColouredText(uint32_t, uint32_t) {}
void AvChar::ShowAttackResult(uint32_t, uint32_t) {}
void AvChar::SetRelation(uint32_t) {}
void AvChar::ShowEffect(uint32_t, uint32_t) {}
void AvChar::ShowEffectAt(float, float, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvChar::ShowNumber(uint32_t, uint32_t) {}
void AvChar::Stagger(float) {}
void AvChar::ShowHealthChange(uint32_t, float, float, uint32_t, uint32_t) {}
