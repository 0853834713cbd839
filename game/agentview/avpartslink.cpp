// Stand-ins, until the agent view's effects land beside this module, for the
// trigger clock, record pools, ghosts, animation-set cache, mannequins, flag
// markers and the model services they add. Weak: the real definitions
// replace them; this file goes when they are merged.
#include "game/agentview/agentview.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avpartslink.h"
#include "game/agentview/avtrigger.h"

#define AV_WEAK __attribute__((weak))

namespace {
const AvViewAccess* s_linkAccess = nullptr;
double s_linkClock = 0;
} // namespace

AV_WEAK void AvViewAccessSet(const AvViewAccess* access)
{
    s_linkAccess = access;
}
AV_WEAK const AvViewAccess* AvViewAccessGet()
{
    return s_linkAccess;
}
AV_WEAK void AvTriggerInit()
{
    s_linkClock = 0;
}
AV_WEAK void AvTriggerShutdown() {}
AV_WEAK void AvTriggerAdvance(float seconds)
{
    s_linkClock += seconds;
}
AV_WEAK double AvTriggerGetClock()
{
    return s_linkClock;
}
AV_WEAK void AvCharPoolsDestroy() {}
AV_WEAK void AvGhostShutdown() {}
AV_WEAK bool AvGhostUpdateAll(float, TArray<HGrModel>*)
{
    return false;
}
AV_WEAK AvGhost* AvGhostCreateFromFile(const char16_t*, uint32_t, float, const float*, uint32_t)
{
    return nullptr;
}
AV_WEAK void AvGhostDestroy(AvGhost*) {}
AV_WEAK void AvGhostSetEndCallback(AvGhost*, AvGhostEndProc) {}
AV_WEAK void AnimSetCacheShutdown() {}
AV_WEAK void AvMannequinRender(const float*, float, TArray<HGrModel>*) {}
AV_WEAK void AvMannequinShutdown() {}
AV_WEAK void AvFlagShutdown() {}
AV_WEAK void AvMannequinPlace(uint32_t, const uint32_t*, const uint32_t*) {}
AV_WEAK void AvMannequinDress(uint32_t, const uint32_t*, unsigned) {}
AV_WEAK void AvMannequinClear(uint32_t) {}
AV_WEAK void AvFlagSet(uint32_t, float, float, uint32_t) {}
AV_WEAK void AvFlagClear(uint32_t) {}
AV_WEAK uint32_t ModelGetGhostFlags(HModel)
{
    return 0;
}
AV_WEAK void ModelGetTextureId(HModel, uint32_t) {}
AV_WEAK void ModelReleaseTextureId(HModel, uint32_t) {}
