// Character appearance and attachments: the composite and its override,
// held and sheathed objects, tint, glow and team colour, models linked to
// bones, effect models waiting for their file, voice and lip sync.
#include "game/agentview/avchar.h"

using IAgentView::LinkObject;
using IAgentView::PendingGhost;

void AvChar::BuildAppearance() {}
void AvChar::RebuildAppearance() {}

uint32_t AvChar::RefreshComposite(uint32_t)
{
    return 0;
}

void AvChar::SetOverride(uint32_t) {}
void AvChar::ClearOverride() {}

void AvChar::GetCompositeCopy(HModel* model, HComposite* composite)
{
    *model = nullptr;
    *composite = nullptr;
}

void AvChar::Equip(uint32_t, uint32_t) {}
void AvChar::Unequip(uint32_t) {}
void AvChar::SetItems(uint32_t, uint32_t) {}
void AvChar::ShowHeldObjects() {}
void AvChar::ShowSheathed() {}
void AvChar::ApplyTint() {}
void AvChar::EnableTint(bool) {}
void AvChar::SetGlow(uint32_t) {}
void AvChar::ShowTeamColor(bool) {}

AvChar::LinkObject* AvChar::AttachLink(uint32_t, uint32_t, uint32_t, float, uint32_t)
{
    return nullptr;
}

void AvChar::ReleaseLink(uint32_t, uint32_t) {}
void AvChar::ReleaseLinks(bool, uint32_t) {}

uint32_t AvChar::GetLinkBone(uint32_t, HModel, unsigned) const
{
    return 0x8EBF;
}

void AvChar::SetNpcMarker(uint32_t) {}
void AvChar::ClearNpcMarker() {}

AvChar::PendingGhost* AvChar::NewPendingGhost(AvChar*, const char16_t*, uint32_t, float, uint32_t)
{
    return nullptr;
}

void AvChar::SubmitPendingGhost(PendingGhost*) {}
void AvChar::SpawnGhost(PendingGhost*) {}
void AvChar::ShowEffectFile(uint32_t, uint32_t) {}
void AvChar::ShowEffectName(const char16_t*, uint32_t) {}
void AvChar::SpawnHitGhost(uint32_t, uint32_t) {}
void AvChar::DropHeldItems() {}
void AvChar::RemoveDancer() {}
void AvChar::PlayVoice(uint32_t, uint32_t) {}
void AvChar::SetLipSync(HSound) {}
void AvChar::StopLipSync() {}

uint32_t AvChar::GetMaterial(unsigned) const
{
    return 0x8;
}

void AvCharPollPendingGhosts() {}
void AvCharDropPendingGhosts(AvChar*) {}
void AvCharHoldItem(uint32_t, uint32_t) {}
void AvCharAppearShutdown() {}
