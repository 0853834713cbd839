/*
 * Keeps one light zone and its two white directional lights in file-wide handles: create fills
 * them, apply hands the zone to a batch of models, and release closes everything. Create has to
 * come first, since apply does nothing without a zone, and it overwrites the handles, so release
 * before creating again.
 */
#include "tools/compshot/compshotlight.h"

#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"

namespace {

HGrLightZone s_compshotZone = nullptr;
HGrLight s_compshotLights[2] = {};

} // namespace

void CompshotLightsCreate()
{
    s_compshotZone = GrLightZoneCreate(0);
    const uint8_t white[4] = {255, 255, 255, 255};
    const GrVec3 directions[2] = {{-0.4f, -0.8f, 0.5f}, {0.6f, -0.3f, -0.2f}};
    const float intensities[2] = {1.0f, 0.45f};
    for (unsigned i = 0; i < 2; ++i) {
        s_compshotLights[i] =
            GrLightZoneCreateLight(s_compshotZone, GR_LIGHT_DIRECTIONAL, white, intensities[i]);
        GrLightSetDirection(s_compshotLights[i], directions[i], false);
    }
}

void CompshotLightsApply(unsigned count, const HGrModel* models)
{
    if (s_compshotZone && count)
        GrModelSetLightZone(count, models, s_compshotZone);
}

void CompshotLightsRelease()
{
    for (HGrLight& light : s_compshotLights) {
        if (light)
            HandleClose(light);
        light = nullptr;
    }
    if (s_compshotZone)
        HandleClose(s_compshotZone);
    // With the handles null again, a repeated release closes nothing twice.
    s_compshotZone = nullptr;
}
