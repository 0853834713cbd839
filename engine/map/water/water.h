// The map's water surface: a horizontal disc at the water level, drawn with
// one of five techniques chosen from what the environment asks for and what
// the device can do, with the scene mirrored into a reflection texture each
// frame. The environment blends its water settings around the camera and
// hands them to WaterUpdate every frame.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"

#include <cstdint>
#include <string>
#include <vector>

const unsigned WATER_NOISE_LAYERS = 32;
const unsigned WATER_TECHNIQUES = 5;
const unsigned WATER_TECHNIQUE_NONE = 5;
const unsigned WATER_PROGRAMS = 4; // pass 1 pixel, pass 1 vertex, pass 2 pixel, pass 2 vertex
const uint32_t WATER_VERSION = 1;

// Capability bits of the device's capability word.
const uint32_t WATER_CAPS_PROGRAMS = 0x200;
const uint32_t WATER_CAPS_PIXEL_LOW = 0x8000;
const uint32_t WATER_CAPS_MULTITEXTURE = 0x80000;
const uint32_t WATER_CAPS_PIXEL_HIGH = 0x800000;
// Below this much video memory the high-quality reflection falls back to low.
const uint32_t WATER_HIGH_QUALITY_MEMORY = 0x4000000;

// The mesh: a centre and 16 rings of 24 vertices.
const unsigned WATER_RINGS = 16;
const unsigned WATER_RING_VERTICES = 24;
const unsigned WATER_VERTICES = 1 + WATER_RINGS * WATER_RING_VERTICES;
const unsigned WATER_INDICES = 2142;
const float WATER_INITIAL_RADIUS = 28072.0f;
const unsigned WATER_SORT_GROUP = 7;

// Procedural texture sizes.
const unsigned WATER_FRESNEL_WIDTH = 256;
const unsigned WATER_FRESNEL_HEIGHT = 4;
const unsigned WATER_BUMP_SIZE = 256;

// The per-frame settings the environment hands over. Colours are bytes blue,
// green, red, alpha.
struct WaterParams
{
    float height;
    float meshRadius;
    float amplitude;
    float perturbationScale;
    float detailScale;
    float perturbationSpeed;
    float patternScale;
    float patternSpeed;
    float fresnel;
    float specularIntensity;
    float specularSize;
    float flow[2];
    uint8_t color1[4]; // absorption
    uint8_t color2[4]; // surface
};

struct CWater
{
    uint32_t m_constAbsorption = 0;
    uint32_t m_constFresnel = 0;
    uint32_t m_constPattern = 0;
    uint32_t m_constSpecularColor = 0;
    bool m_allowed[WATER_TECHNIQUES] = {true, true, true, true, true};
    uint32_t m_colorKey = 0xc0c0c0c0;
    float m_meshRadius = WATER_INITIAL_RADIUS;
    HGrMaterial m_material[WATER_NOISE_LAYERS] = {};
    HGrModel m_model = nullptr;
    std::vector<std::u16string> m_noiseNames; // empty: grey noise
    std::u16string m_patternName;
    std::u16string m_perturbationName;
    HGrMaterialProgram m_programs[WATER_PROGRAMS] = {};
    unsigned m_reflectQuality = 0;
    float m_level = 0;
    unsigned m_technique = WATER_TECHNIQUE_NONE;
    HGrTexture m_textureColor = nullptr;
    HGrTexture m_textureFresnel = nullptr;
    HGrTexture m_textureNoise[WATER_NOISE_LAYERS] = {};
    HGrTexture m_texturePattern = nullptr;
    HGrTexture m_texturePerturbation = nullptr;
    HGrTexture m_textureSpecular = nullptr;
    HGrTexture m_reflection = nullptr;
    GrDims m_reflectionDims = {0, 0};
    bool m_visible = true;
    // The materials generate their texture coordinates from the view-space
    // position (all but the programs, which start from the world position).
    bool m_viewCoords = true;
    unsigned m_noiseLayer = 0; // the layer the model's material shows
    // How often the whole set was built (tests read it).
    unsigned m_builds = 0;
};

CWater* WaterCreate();
// A water object from a Water chunk: its payload (version and reflection
// quality) and its name list (the 32 noise textures). Never fails.
CWater* WaterImport(unsigned dataBytes, const void* data, const char16_t* names);
void WaterDestroy(CWater* water);
float WaterGetLevel(const CWater* water);
void WaterSetReflectQuality(CWater* water, unsigned quality);
void WaterSetPatternTexture(CWater* water, const char16_t* name);
void WaterSetPerturbationTexture(CWater* water, const char16_t* name);
// One frame: waves, rebuild, transforms and constants. `lightColour` is bytes
// blue, green, red. `*outReflectionPass` tells whether the reflection pass is
// wanted.
void WaterUpdate(CWater* water, float elapsed, const float target[3],
                 const float lightDirection[3], const uint8_t lightColour[3],
                 const WaterParams& params, uint32_t* outReflectionPass);
// Appends the water model when visible (and built by an update).
void WaterRender(CWater* water, TArray<HGrModel>* models);
// Draws the models into the reflection texture, keeping what lies above the
// water.
void WaterRenderReflection(CWater* water, unsigned modelCount, const HGrModel* models);

// Technique, textures, materials and mesh (waterbuild.cpp).
void WaterRebuild(CWater* water, const WaterParams& params);
// Releases the model, materials and textures but the reflection target.
void WaterRelease(CWater* water);
void WaterBuildColorTexture(CWater* water);
// The technique the settings ask for.
unsigned WaterWantedTechnique(const WaterParams& params);
// The reflection target for a screen; 0 x 0 for a screen under 2 x 2.
GrDims WaterReflectionDims(uint32_t screenWidth, uint32_t screenHeight, unsigned quality);
// Texels of the procedural textures.
uint8_t WaterFresnelTexel(unsigned column, unsigned width);
uint8_t WaterSpecularTexel(unsigned row, unsigned column, unsigned height, unsigned width);
// du and dv of a perturbation texel with the level's amplitude.
void WaterPerturbationTexel(unsigned row, unsigned column, unsigned height, unsigned width,
                            float amplitude, int8_t out[2]);
// The disc: positions and normals (six floats a vertex) and the triangles.
void WaterBuildMesh(float radius, std::vector<float>* vertices, std::vector<uint16_t>* indices);
