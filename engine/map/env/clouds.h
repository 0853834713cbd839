// Cloud layers: up to two textured discs at the cloud heights of the two
// records weighing most at the camera target, scrolling with the wind and
// hidden by alpha textures where the terrain rises towards them.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

struct CEnvironment;
struct CEnvRecord;
struct CTerrain;

const unsigned ENV_CLOUD_MASKS = 5;
const unsigned ENV_MAX_LAYERS = 2;
const int32_t ENV_KEY_REBUILD = -2;
const float ENV_CLOUD_RADIUS = 28072.0f;
const float ENV_CLOUD_REPEAT = 56144.0f;
const float ENV_CLOUD_FADE_DISTANCE = 500.0f;
const unsigned ENV_SORT_SKY = 4;

// A record index (-1: the global record) and its weight.
struct EnvWeight
{
    int index;
    float weight;
};

// A geoset of format 265 that adopts copies of the vertices and indices
// (flags 3).
HGrGeoset EnvGeosetCreate(unsigned vertexCount, const void* vertices, unsigned vertexBytes,
                          unsigned indexCount, const uint16_t* indices);

// Adds the weight to the entry of the index, or appends one.
void EnvWeightAdd(TArray<EnvWeight>* list, int index, float weight);
void EnvWeightScale(TArray<EnvWeight>* list, float total);
// Sorts by weight (largest first, ties keep their order), keeps at most two
// entries renormalised to a sum of 1, and returns the key of the indexes.
int32_t EnvWeightSelect(TArray<EnvWeight>* list);

struct EnvClouds
{
    HGrTexture masks[ENV_CLOUD_MASKS] = {};
    float keys[ENV_CLOUD_MASKS] = {};
    int32_t key = ENV_KEY_REBUILD;
    float scroll[2] = {};
    HGrGeoset disc = nullptr;
    HGrModel models[ENV_MAX_LAYERS] = {};
    bool alpha[ENV_MAX_LAYERS] = {};
    TArray<EnvWeight> weights{8};
    float mapRect[4] = {};
    unsigned rebuilds = 0;
};

// The alpha of the cloud layer over ground at altitude a, for a cloud
// height and a terrain fade fraction.
float CloudsMaskAlpha(float altitude, float height, float fade);
// The alpha byte of a layer seen from camera z (up is -z).
unsigned CloudsFadeAlpha(float cameraZ, float height, float opacity, float weight);

void CloudsBuildMasks(CEnvironment* env, CTerrain* terrain);
void CloudsAddMask(EnvClouds* clouds, const CEnvRecord& record, CTerrain* terrain);
void CloudsAddWeight(EnvClouds* clouds, int index, float weight);
void CloudsScaleWeights(EnvClouds* clouds, float total);
void CloudsUpdate(CEnvironment* env, float elapsed, const GrVec3& wind);
void CloudsCollectRenderModels(CEnvironment* env, const float camera[3],
                               TArray<HGrModel>* models);
void CloudsReset(EnvClouds* clouds);
void CloudsDestroy(EnvClouds* clouds);
