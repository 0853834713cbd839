// Environment records: the look of the whole map (the global record) and of
// circular or polygonal areas (local records), their tags, the pool their
// names live in, and the import of the environment chunk.
#pragma once

#include "base/rtl/array.h"
#include "engine/services/partition.h"

#include <cstdint>

// Override bits: the property groups a local record sets itself.
const uint32_t ENV_OVERRIDE_CLOUDS = 0x1;
const uint32_t ENV_OVERRIDE_BLOOM = 0x2;
const uint32_t ENV_OVERRIDE_FOG = 0x4;
const uint32_t ENV_OVERRIDE_LIGHTS = 0x8;
const uint32_t ENV_OVERRIDE_NAME = 0x20;
const uint32_t ENV_OVERRIDE_SKY = 0x40;
const uint32_t ENV_OVERRIDE_WATER = 0x80;
const uint32_t ENV_OVERRIDE_WIND = 0x100;

const uint32_t ENV_TAG_TEMPLATE = 0x1;
const uint32_t ENV_TAG_GLOBAL = 0xFFFFFFFF;

const uint32_t ENV_SIGNATURE = 0x92991030;
const uint32_t ENV_VERSION = 16;
const float ENV_ANGLE_SCALE = 0.024543693f;
const unsigned ENV_WATER_PARAMS = 9;
const unsigned ENV_SKY_SLOTS = 3;

// Chunk tags of the environment payload.
enum : unsigned
{
    ENV_TAG_CLOUDS = 0,
    ENV_TAG_BLOOM,
    ENV_TAG_FOG,
    ENV_TAG_LIGHTS,
    ENV_TAG_NAMES,
    ENV_TAG_SKY,
    ENV_TAG_WATER,
    ENV_TAG_WIND,
    ENV_TAG_GLOBAL_RECORD,
    ENV_TAG_LOCAL_RECORDS,
    ENV_TAG_TAGS = 11,
    ENV_TAG_POLYGONS = 12,
};

// Entry sizes of the payload's tables.
const unsigned ENV_CLOUD_BYTES = 10;
const unsigned ENV_BLOOM_BYTES = 6;
const unsigned ENV_FOG_BYTES = 19;
const unsigned ENV_LIGHT_BYTES = 8;
const unsigned ENV_NAME_BYTES = 2;
const unsigned ENV_SKY_BYTES_V0 = 15;
const unsigned ENV_SKY_BYTES = 16;
const unsigned ENV_WATER_BYTES = 57;
const unsigned ENV_WIND_BYTES = 4;
const unsigned ENV_GLOBAL_BYTES = 17;
const unsigned ENV_LOCAL_BYTES = 32;
const unsigned ENV_TAG_BYTES = 5;

// Colours are bytes blue, green, red (and alpha).
struct EnvCloud
{
    float opacity;
    float fade;
    float height;
    float scale;
    float speed;
    const char16_t* texture;
};

struct EnvBloom
{
    float strength;
    float param2;
    float param3;
    uint8_t color[3];
};

struct EnvFog
{
    uint8_t color[3];
    float start;
    float end;
    float range[2];
};

struct EnvLight
{
    uint8_t ambient[3];
    float ambientIntensity;
    uint8_t sun[3];
    float sunIntensity;
    float sunAngle;
};

struct EnvSky
{
    float domeScale;
    float hazeOffset;
    float hazeHeight;
    const char16_t* textures[ENV_SKY_SLOTS];
    float scroll[2];
    float sunSize;
    const char16_t* sunTexture;
};

struct EnvWater
{
    uint32_t type;
    uint32_t flags;
    float height;
    float params[ENV_WATER_PARAMS];
    uint8_t absorption[4];
    uint8_t surface[4];
    const char16_t* pattern;
    const char16_t* perturbation;
};

struct EnvWind
{
    float azimuth;
    float elevation;
    float gust;
    float speed;
};

// The property part of a record: area, override bits and the groups.
struct CEnvProps
{
    float x, y;
    float inner2, outer2;
    uint32_t override;
    EnvCloud cloud;
    EnvBloom bloom;
    EnvFog fog;
    EnvLight light;
    const char16_t* name;
    EnvSky sky;
    EnvWater water;
    EnvWind wind;
};

struct CEnvTag;

struct CEnvRecord
{
    IPartition::Record part; // first: the partition finds it at offset 0
    CEnvProps p = {};
    int index = -1;
    uint32_t visit = 0;
    CEnvTag* tag = nullptr;
    TArray<float> polygon{8}; // x, y pairs; empty for a circle
};

struct CEnvTag
{
    uint32_t tag;
    uint32_t index; // ENV_TAG_GLOBAL for the global record
    uint32_t flags;
};

// The built-in record of maps without an environment chunk.
const CEnvProps& EnvGetDefaultProps();

// The process-wide name pool. Names compare without case; every name field
// of a live record holds one reference.
const char16_t* EnvNameIntern(const char16_t* name);
void EnvNameRelease(const char16_t* name);
void EnvNameAddRef(const char16_t* name);
unsigned EnvNameRefCount(const char16_t* name);
// Adds or releases one reference of every name of the property part.
void EnvPropsAddRefs(const CEnvProps& props);
void EnvPropsRelease(const CEnvProps& props);
// Copies every property group (not area nor override bits), moving name
// references from the destination's names to the source's.
void EnvPropsCopyGroups(CEnvProps* dst, const CEnvProps& src);

struct CEnvironment;
// Builds an environment from an environment chunk; null when the payload is
// rejected.
CEnvironment* EnvDataImport(unsigned bytes, const void* data, const char16_t* deps);
// Whether an environment chunk reads as EnvDataImport reads it; no name is
// pooled, so any thread may ask.
bool EnvDataCheck(unsigned bytes, const void* data, const char16_t* deps);
