// The map's environment at run time: the records and their tags, the area
// partition of the local records, and the parts that draw the current look
// (cloud layers, sky, light, fireworks). Every frame the records around the
// camera target are blended into the current record, which is applied to
// the device fog, the bloom, the wind, the lights, the sky and the water.
#pragma once

#include "engine/gr/grtypes.h"
#include "engine/map/env/clouds.h"
#include "engine/map/env/envapi.h"
#include "engine/map/env/envlight.h"
#include "engine/map/env/envrecord.h"
#include "engine/map/env/sky.h"

#include <memory>
#include <unordered_map>
#include <vector>

struct CTerrain;
class CFireworks;

// The far distance of the sky dome and the water mesh.
const float ENV_FAR_DISTANCE = 33941.0f;
const unsigned ENV_PARTITION_CHUNK = 16;

// The bloom last handed to post-processing (the send count shows it goes
// every frame).
struct EnvBloomState
{
    float strength = 0;
    float param2 = 0;
    float param3 = 0;
    uint8_t color[3] = {};
    unsigned sends = 0;
};


struct CEnvironment
{
    CEnvironment();
    ~CEnvironment();

    EnvClouds clouds;
    CFireworks* fireworks = nullptr;
    EnvLightState light;
    CSky sky;

    CEnvProps current = {};
    uint32_t waterPass = 0;
    float fogScale = 1.0f;
    GrVec3 windDir = {1, 0, 0};

    CEnvRecord global;
    TArray<CEnvRecord*> envArray{64};
    std::unique_ptr<CEnvProps> saved; // the global groups while the night look is on

    IPartition partition;
    bool partitionMade = false;
    uint32_t visitStamp = 0;
    std::vector<std::unique_ptr<CEnvTag>> tags;
    std::unordered_map<uint32_t, CEnvTag*> tagTable;

    // What the frame handed on, and how often (the send counts show that
    // unchanged values are not sent again); the wind vector went to the
    // models' wind.
    EnvBloomState bloom;
    GrVec3 windVector = {0, 0, 0};
    unsigned windSends = 0;
    unsigned fogSends = 0;
    unsigned fogRangeSends = 0;
    const char16_t* waterTextures[2] = {};
    CWater* water = nullptr; // the map's water surface, updated every frame
    bool attached = false;
};

// The record of an index (-1: the global record).
const CEnvRecord* EnvGetRecord(const CEnvironment* env, int index);
CEnvTag* EnvFindTag(const CEnvironment* env, uint32_t tag);

// The weight of a record at a point; false when it does not count there.
bool EnvRecordWeight(const CEnvRecord& record, float x, float y, float* weight);
