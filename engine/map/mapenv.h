// The map facade's environment forwards: the current map's water type and
// level, environment light parameters, fades between tagged environments,
// the night look with fireworks and the light zones.
#pragma once

#include "engine/map/env/envapi.h"

uint32_t MapGetWaterType();
// The surface z of the current map's water this frame (0 without water).
float MapGetWaterLevel();
// Kind 0: the current record's light group; 1: the global record's.
void MapGetEnvParams(unsigned kind, EnvLightParams* out);
void MapEnvFade(uint32_t sourceTag, uint32_t targetTag, float seconds);
void MapFireworksStart(const char16_t* const particles[4], const char16_t* skyTexture,
                       const char16_t* sound, unsigned mode);
void MapFireworksStop();
void MapSelectLightZone(unsigned zone);
// The current map's environment; null without a map.
CEnvironment* MapGetEnvironment();
