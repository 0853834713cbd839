// Character data and stats: the stat records, the stored data of every
// character agent and the data operations of the character view.
#include "game/agentview/avchar.h"

using IAgentView::CCharData;
using IAgentView::CharStat;

float IAgentView::CharStatStep(float old, float, float* applied)
{
    if (applied)
        *applied = 0;
    return old;
}

void CharStat::Tick(float) {}

float CharStat::Change(float)
{
    return 0;
}

void CharStat::SetMax(uint32_t) {}

float CharStat::Fraction() const
{
    return 1.0f;
}

void CCharData::Tick(float) {}

void CCharData::Reset() {}

CCharData* AvCharDataFind(uint32_t)
{
    return nullptr;
}

CCharData* AvCharDataObtain(uint32_t)
{
    return nullptr;
}

void AvCharDataTickAll(float) {}
void AvCharDataShutdown() {}

void AvChar::SetGuild(uint32_t) {}
void AvChar::SetGuildForced(uint32_t) {}
void AvChar::SetProfessions(uint32_t, uint32_t) {}
void AvChar::SetLevel(uint32_t) {}
void AvChar::SetLevelSilent(uint32_t) {}
void AvChar::SetTeamColor(uint32_t) {}
void AvChar::SetDownPose(uint32_t) {}
void AvChar::SetStatus(uint32_t) {}
void AvChar::ChangeStatus(uint32_t) {}
void AvChar::SetStatMax(uint32_t, uint32_t) {}
void AvChar::SetStatCap(uint32_t, float, float) {}
void AvChar::SetStatRate(uint32_t, float) {}
void AvChar::SetStatValue(uint32_t, float) {}
void AvChar::ChangeStat(uint32_t, uint32_t, float, uint32_t, uint32_t) {}
void AvChar::ChangeHealth(uint32_t, float, uint32_t, uint32_t) {}
void AvChar::ChangeEnergy(uint32_t, float) {}

void AvChar::GetStat(uint32_t, AvCharStat* out) const
{
    *out = {};
}

uint32_t AvChar::GetProfession(unsigned) const
{
    return 0;
}

uint32_t AvChar::GetRelationColor(bool) const
{
    return 0xFFA0A0A0;
}

void AvChar::RefreshVisibleStats() {}
