// Character animations and triggers: the animation state, sequence choice
// and timing, idles and movement, and the character's trigger types.
#include "game/agentview/avchar.h"

using IAgentView::CTrigger;

void AvChar::OnTrigger(CTrigger*) {}
void AvChar::PlayAnimation(uint32_t, uint32_t, int32_t, float) {}
void AvChar::PlayAnimationById(uint32_t, float) {}
void AvChar::SetSequence(uint32_t, int32_t, float) {}
void AvChar::ApplySequenceStart() {}

uint32_t AvChar::ChooseMoveAnimation() const
{
    return CHAR_ANIMATION_NONE;
}

uint32_t AvChar::ChooseStance() const
{
    return 2;
}

void AvChar::StanceOrMove() {}
void AvChar::EnterCombat() {}
void AvChar::LeaveCombat() {}
void AvChar::RestartFidget() {}

void AvChar::ScheduleAttack(uint32_t, uint32_t, int32_t, bool, float, uint32_t, uint32_t,
                            float* outTime, float* outHit, uint32_t)
{
    *outTime = 0;
    *outHit = 0;
}

AvChar::CTrigger* AvChar::AddTrigger(float, uint32_t, uint32_t, void*)
{
    return nullptr;
}

void AvChar::CancelFirstTrigger(uint32_t) {}
void AvChar::CancelTriggers(uint32_t) {}

bool AvChar::TriggerFiresOnFlush(uint32_t)
{
    return true;
}

void AvChar::Footstep(uint32_t) {}

int AvChar::PlayScriptSequence(uint32_t, bool, uint32_t)
{
    return 0;
}

void AvChar::EndScriptSequence() {}

uint32_t AvChar::StartOverlay(uint32_t, bool)
{
    return 0;
}

void AvChar::StopOverlay(uint32_t) {}
void AvChar::SetOverlayTime(uint32_t, float) {}
void AvChar::SetLyingPose() {}
