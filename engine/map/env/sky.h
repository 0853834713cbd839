// The sky: a textured dome around the camera blending the sky textures of
// the two records weighing most at the camera target, two scrolling cloud
// bands, a height haze and the sun.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grtypes.h"
#include "engine/map/env/clouds.h"

#include <string>
#include <unordered_map>

struct CEnvironment;
struct CEnvProps;

const uint32_t SKY_CAPS_SHADERS = 0x8000 | 0x800000;
const uint32_t SKY_CAPS_PROGRAMS = 0x200;
const unsigned SKY_PIXEL_PROGRAMS = 4;
const unsigned SKY_VERTEX_PROGRAMS = 2;
const float SKY_SUN_SCALE = 25000.0f;

// The haze the fixed-function dome's vertex colours were made for: scale and
// offset of the factor g * scale - offset, and the haze colour (0xRRGGBB).
struct SkyHaze
{
    float scale = 0, offset = 0;
    uint32_t color = 0;
    bool operator==(const SkyHaze&) const = default;
};

struct CSky
{
    CEnvironment* m_env = nullptr;
    uint32_t m_constBlend0 = 0, m_constBlend1 = 0, m_constHaze = 0, m_constScroll1 = 0,
             m_constScroll2 = 0;
    int32_t m_key = ENV_KEY_REBUILD;
    bool m_thirdSlot = false;
    bool m_built = false;
    float m_radius = 0;
    float m_farDist = 0;
    HGrGeoset m_dome = nullptr;
    HGrModel m_modelA = nullptr;
    HGrModel m_modelB = nullptr;
    HGrMaterialProgram m_pixel[SKY_PIXEL_PROGRAMS] = {};
    HGrMaterialProgram m_vertex[SKY_VERTEX_PROGRAMS] = {};
    HGrTexture m_placeHolderTexture = nullptr;
    std::unordered_map<std::u16string, HGrTexture> m_cache;
    float m_phase[2] = {};
    TArray<EnvWeight> m_selectArray{4};
    HGrModel m_sun = nullptr;
    bool m_useShaders = false;
    // Shaders in program materials (else the built-in compiled materials).
    bool m_usePrograms = false;
    // What the last frame set, for the renderer and the tests.
    uint32_t m_colorA = 0xFFFFFFFF;
    float m_blend[2] = {};
    float m_hazeScale[2] = {};
    // Without shaders: the haze model A's dome carries in its colours.
    SkyHaze m_fixedHaze;
    bool m_fixedHazeSet = false;
    unsigned m_rebuilds = 0;
};

// The sky's shader constant names, in register order.
extern const char* const SKY_CONSTANT_NAMES[8];

void SkyAddWeight(CSky* sky, int index, float weight);
void SkyScaleWeights(CSky* sky, float total);
void SkyUpdate(CSky* sky, float elapsed, const CEnvProps& previous, const CEnvProps& next);
void SkyCollectRenderModels(CSky* sky, float domeScale, float hazeOffset, float hazeHeight,
                            TArray<HGrModel>* models);
void SkyReset(CSky* sky);
// Whether the dome the render list gets covers every direction with an
// opaque material of its own (built, its materials made once).
bool SkyCoversView(const CSky* sky);
void SkyPreloadTexture(CSky* sky, const char16_t* name);
void SkyDestroy(CSky* sky);
// The haze scale constant's first value for a haze height.
float SkyHazeScale(float hazeHeight);
