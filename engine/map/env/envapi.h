// The environment's operations for the map facade and the map's other
// components, without the record layout.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

struct CEnvironment;
struct CTerrain;
struct CWater;

struct EnvLightParams
{
    uint32_t ambient; // blue, green, red from the low byte
    float ambientIntensity;
    uint32_t sun;
    float sunIntensity;
    float sunAngle;
};

CEnvironment* EnvCreateDefault(const float mapRect[4]);
CEnvironment* EnvCreate(const float mapRect[4], unsigned bytes, const void* data,
                        const char16_t* deps, CTerrain* terrain);
void EnvDestroy(CEnvironment* env);
// The water surface the environment updates every frame (none: no water);
// it gets the global record's water textures at once.
void EnvSetWater(CEnvironment* env, CWater* water);
void EnvUpdate(CEnvironment* env, float elapsed, const float target[3], const float direction[3]);
void EnvCollectRenderModels(CEnvironment* env, const float camera[3], TArray<HGrModel>* models);
// Whether the sky those models hold covers the whole view.
bool EnvSkyCoversView(const CEnvironment* env);
void EnvFade(CEnvironment* env, uint32_t sourceTag, uint32_t targetTag, float seconds);
void EnvFireworksStart(CEnvironment* env, const char16_t* const particles[4],
                       const char16_t* skyTexture, const char16_t* sound, unsigned mode);
void EnvFireworksStop(CEnvironment* env);
void EnvSelectLightZone(CEnvironment* env, unsigned zone);
void EnvGetLights(const CEnvironment* env, unsigned kind, EnvLightParams* out);
GrVec3 EnvGetLightDirection(const CEnvironment* env);
// Blue, green, red from the low byte.
uint32_t EnvGetFogColor(const CEnvironment* env);
float EnvGetDrawDistance(const CEnvironment* env);
float EnvGetWaterLevel(const CEnvironment* env);
uint32_t EnvGetWaterType(const CEnvironment* env);
uint32_t EnvGetWaterFlags(const CEnvironment* env);
uint32_t EnvGetWaterPassFlag(const CEnvironment* env);
float EnvGetWindStrength(const CEnvironment* env);
// The fog scale of the next updates (at least 0.1).
void EnvSetFogScale(float scale);
float EnvGetFogScale();

