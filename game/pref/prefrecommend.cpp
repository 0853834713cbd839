// The graphics settings that the options' auto-detect recommends: the
// hardware defaults of the device (or adapter), without forced filtering.
#include "game/pref/prefrecommend.h"

#include "base/os/win32/exe/errassert.h"
#include "game/pref/pref.h"

void PrefGetRecommendedGraphics(bool fromDevice, PrefRecommendedGraphics* out)
{
    ASSERT_MSG(out, "out");
    PrefHardwareDefaults hardware{};
    PrefDetectHardwareDefaults(fromDevice, &hardware);
    out->forcedFiltering = 0;
    out->postProcess = hardware.postProcess;
    out->reflections = hardware.reflections;
    out->shadows = hardware.shadowQuality;
    out->terrain = hardware.terrainQuality;
    out->texture = hardware.textureLod;
}
