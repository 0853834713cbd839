// The environment's lights: a global directional sun, light zone 1 with a
// white fill light that follows the camera, and light zone 2 with a copy of
// the sun.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtypes.h"
#include "engine/map/env/envrecord.h"

const float ENV_FILL_SCALE = 0.35f;

// Closes a handle the environment holds and forgets it.
template <typename H>
void EnvClose(H* handle)
{
    if (*handle) {
        HandleClose(*handle);
        *handle = nullptr;
    }
}

struct EnvLightState
{
    HGrLight zone1Light = nullptr;
    HGrLightZone zone1 = nullptr;
    HGrLight sun = nullptr;
    GrVec3 sunDirection = {1, 0, 0};
    HGrLight zone2Light = nullptr;
    HGrLightZone zone2 = nullptr;
    // How often colours, secondary colours and directions were sent.
    unsigned colorSends = 0;
    unsigned secondarySends = 0;
    unsigned directionSends = 0;
    float fillIntensity = 0;
    GrVec3 fillDirection = {0, 0, 0};
};

GrVec3 EnvLightSunDirection(float angle);
void EnvLightCreate(EnvLightState* light, const float mapRect[4], const EnvLight& group);
void EnvLightUpdate(EnvLightState* light, const float view[3], const EnvLight& previous,
                    const EnvLight& next);
void EnvLightSelectZone(EnvLightState* light, unsigned zone);
GrVec3 EnvLightGetDirection(const EnvLightState* light);
void EnvLightDestroy(EnvLightState* light);
// The direction of the fill light for a unit view direction: back towards
// the camera, turned up by a third of a half turn.
GrVec3 EnvLightFillDirection(const float view[3]);
