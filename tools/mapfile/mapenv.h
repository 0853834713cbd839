// Environment chunk payloads written by the map tool: the property tables,
// the global record, local circle and polygon records and their tags. The
// payload has one form in every stage; minor version 0 writes 15-byte sky
// entries (no haze offset), 1 writes 16 bytes.
#pragma once

#include "tools/mapfile/mapfilelib.h"

#include <cstdint>
#include <vector>

const uint16_t MAP_ENV_NONE = 0xFFFF;

struct MapFileEnvCloud
{
    uint8_t opacity, fade;
    uint32_t height;
    uint8_t scale, speed;
    uint16_t texture;
};
struct MapFileEnvBloom
{
    uint8_t strength, param2, param3;
    uint8_t color[3]; // blue, green, red
};
struct MapFileEnvFog
{
    uint8_t color[3];
    uint32_t start, end;
    int32_t range[2];
};
struct MapFileEnvLight
{
    uint8_t ambient[3];
    uint8_t ambientIntensity;
    uint8_t sun[3];
    uint8_t sunIntensity;
};
struct MapFileEnvSky
{
    uint8_t domeScale;
    uint16_t textures[3];
    uint16_t sunTexture;
    uint8_t hazeHeight;
    uint16_t scroll[2]; // value = u16 / 32768 - 1
    uint8_t sunSize;
    uint8_t hazeOffset; // minor version 1 and more
};
struct MapFileEnvWater
{
    uint8_t type;
    uint32_t flags;
    float height;
    float params[9];
    uint8_t absorption[4], surface[4];
    uint16_t pattern, perturbation;
};
struct MapFileEnvWind
{
    uint8_t azimuth, elevation, gust, speed;
};
struct MapFileEnvLocal
{
    uint16_t index[8]; // cloud, bloom, fog, light, name, sky, water, wind
    int32_t x, y;
    uint32_t inner, outer;
};
struct MapFileEnvTag
{
    uint16_t tag;
    uint16_t index; // MAP_ENV_NONE: the global record
    uint8_t flags;
};
struct MapFileEnvPolygon
{
    uint16_t envIndex;
    std::vector<float> points; // x, y pairs
};

struct MapFileEnv
{
    uint16_t minor = 1;
    std::vector<MapFileEnvCloud> clouds;
    std::vector<MapFileEnvBloom> bloom;
    std::vector<MapFileEnvFog> fog;
    std::vector<MapFileEnvLight> lights;
    std::vector<uint16_t> names;
    std::vector<MapFileEnvSky> sky;
    std::vector<MapFileEnvWater> water;
    std::vector<MapFileEnvWind> wind;
    uint16_t global[8] = {};
    uint8_t sunAngle = 32;
    std::vector<MapFileEnvLocal> locals;
    std::vector<MapFileEnvTag> tags;
    bool writePolygons = true;
    std::vector<MapFileEnvPolygon> polygons;
};

// One entry in every table (the look of the built-in record where the
// stored form can hold it), the global record on entry 0.
MapFileEnv MapFileEnvSample();
MapBytes MapFileEnvPayload(const MapFileEnv& env);
