// The water surface: its chunk, the waves, the per-frame transforms and
// constants, and the reflection pass.
#include "engine/map/water/water.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/services/mstag.h"

#include <cmath>

namespace {

const float WATER_TWO_PI = 6.28318530717958647692f;
// Radians each wave advances per unit of elapsed. Together with the weights, which sum to 1.5,
// they make up the swell that WaterUpdate turns into m_level.
const float WATER_WAVE_SPEED[3] = {0.28611958f, 0.93360853f, 2.32710576f};
const float WATER_WAVE_WEIGHT[3] = {0.75f, 0.5f, 0.25f};
// A four-byte version followed by one reflection quality byte.
const unsigned WATER_PAYLOAD_BYTES = 5;

// Shared by every water object: they run on across maps.
float s_wavePhase[3];
// Grows while visible water is updated, by a step along params.flow. It isn't reset on a rebuild,
// so the pattern doesn't jump when the technique changes.
float s_patternOffset[2];
float s_perturbationOffset[2];
// Position in the noise animation, counted in layers; fmod keeps it below 32.
float s_noiseTime;

// Packs blue into the lowest byte and alpha into the highest: {0x10, 0x20, 0x30, 0x40} gives
// 0x40302010.
uint32_t Argb(const uint8_t bgra[4])
{
    return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 |
           uint32_t(bgra[3]) << 24;
}

// Loads a texture transform scaled by `s` (all three axes) after moving by
// `offset`, and hands it to the model's slot. The patterns lie on the water
// in the world: coordinates generated in view space go back to the world
// first.
void TextureTransform(const CWater* water, unsigned slot, float s, const float offset[2])
{
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    if (offset)
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {offset[0], offset[1], 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, {s, s, s});
    if (water->m_viewCoords)
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(water->m_model, slot);
}

// Registers the name on first use and caches the index in the water object, where 0 means not
// registered yet. Without a device the index is still obtained, but nothing is uploaded.
void SetConstant(uint32_t* index, const char* name, const float values[4])
{
    if (!*index)
        *index = GrMatConstRegister(name);
    if (GrDeviceExists())
        GrDeviceSetConstant(nullptr, *index, values);
}

// Runs after WaterRebuild, since it needs m_model and the technique chosen there. When both
// colours have zero alpha it returns early, so the pattern, perturbation and noise stand still
// while the waves in WaterUpdate run on.
void Apply(CWater* water, float elapsed, const float target[3], const float lightDirection[3],
           const uint8_t lightColour[3], const WaterParams& params)
{
    HGrModel model = water->m_model;
    ASSERT_MSG(model, "m_model");
    GrModelSetColor(model, Argb(params.color2));
    water->m_visible = params.color1[3] != 0 || params.color2[3] != 0;
    if (!water->m_visible)
        return;
    const unsigned technique = water->m_technique;

    // The mesh lies at z = 0, so moving the model to m_level is enough to follow the waves and no
    // vertex changes. The push and pop keep the caller's world transform.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, water->m_level});
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // One push serves all the slots below: each block starts again from identity, and the pop at
    // the end gives back the caller's matrix.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    const float patternStep = params.patternSpeed * elapsed * 0.01f;
    s_patternOffset[0] += patternStep * params.flow[0];
    s_patternOffset[1] += patternStep * params.flow[1];
    TextureTransform(water, 0, params.patternScale * 0.00025f, s_patternOffset);

    if (technique >= 1 && technique <= 4) {
        // The view rectangle (-sx, -sy)..(sx, sy) onto (0, 0)..(1, 1): a
        // view-space point (x, y, z) becomes (x / sx + z, y / sy + z, 2z) / 2,
        // which the projected lookup divides by its last component.
        float slopes[2];
        // With slopes (1, 0.75), the view point (0.5, 0.375, 1) gives (0.75, 0.75, 1), so the
        // lookup lands at (0.75, 0.75) of the reflection.
        GrTransformGetProjectionSlopes(slopes);
        const float row0[4] = {0.5f / slopes[0], 0, 0.5f, 0};
        const float row1[4] = {0, 0.5f / slopes[1], 0.5f, 0};
        const float row2[4] = {0, 0, 1, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrModelSetTextureTransform(model, 1);
    }

    if (technique == 4) {
        // The sun's glint: the point far along the light, mirrored in the
        // water, on the screen.
        const float h = water->m_level;
        // lightDirection is the way the light travels, so subtracting it goes towards the source,
        // meshRadius away from the target.
        GrVec3 p = {target[0] - params.meshRadius * lightDirection[0],
                    target[1] - params.meshRadius * lightDirection[1],
                    target[2] - params.meshRadius * lightDirection[2]};
        // Mirrors z about the water level: with h = -20, a point at 980 goes to -1020.
        p.z = h - (p.z - h);
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
        float q[1][4] = {{p.x, p.y, p.z, 1}};
        GrTransformProjectPoints(1, q);
        // A zero w would divide by zero below, so 1 takes its place.
        const float w = q[0][3] != 0 ? q[0][3] : 1;
        // A larger specularSize gives a smaller scale and so a wider glint: 0.25 gives k = 2. It
        // is a divisor, so technique 4 needs it to be nonzero.
        const float k = 1 / (2 * params.specularSize);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE,
                             {-0.5f * k * q[0][0] / w, -0.5f * k * q[0][1] / w, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, {k, k, k});
        GrModelSetTextureTransform(model, 3);
    }

    // Technique 1 passes no offset: its movement comes from stepping through the noise layers
    // further down.
    if (technique == 1) {
        TextureTransform(water, 2, params.perturbationScale * 0.001f, nullptr);
    } else if (technique >= 2 && technique <= 4) {
        // Subtracting makes the perturbation drift against the pattern. Slots 2 and 4 share the
        // one offset and differ only in scale.
        const float step = params.perturbationSpeed * elapsed * 0.02f;
        s_perturbationOffset[0] -= step * params.flow[0];
        s_perturbationOffset[1] -= step * params.flow[1];
        TextureTransform(water, 2, params.perturbationScale * 0.0005f, s_perturbationOffset);
        TextureTransform(water, 4, params.detailScale * 0.04f, s_perturbationOffset);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    uint8_t key[4] = {params.color1[0], params.color1[1], params.color1[2], params.color1[3]};
    // Keeps the absorption alpha within 1 to 254, so 0 becomes 1 and 255 becomes 254. Both the
    // colour texture and the waterAbsorption constant get this value.
    key[3] = key[3] == 0 ? 1 : key[3] == 255 ? 254 : key[3];
    const uint32_t colorKey = Argb(key);
    // m_colorKey is the colour the texture was last filled with, so the texture is refilled only
    // when the colour changes. Techniques 3 and 4 take the colour from constants instead.
    if ((technique == 1 || technique == 2) && colorKey != water->m_colorKey) {
        water->m_colorKey = colorKey;
        WaterBuildColorTexture(water);
    }

    if (technique == 3 || technique == 4) {
        // The bytes run blue, green, red while the constants run red, green, blue, hence the
        // indices 2, 1, 0.
        const float absorption[4] = {key[2] / 255.0f, key[1] / 255.0f, key[0] / 255.0f,
                                     key[3] / 255.0f};
        const float pattern[4] = {params.color2[2] / 255.0f, params.color2[1] / 255.0f,
                                  params.color2[0] / 255.0f, params.color2[3] / 255.0f};
        const float fresnel[4] = {params.fresnel, params.fresnel, params.fresnel, params.fresnel};
        SetConstant(&water->m_constAbsorption, "waterAbsorption", absorption);
        SetConstant(&water->m_constPattern, "waterPattern", pattern);
        SetConstant(&water->m_constFresnel, "waterFresnel", fresnel);
        if (technique == 4) {
            const float s = params.specularIntensity / 255.0f;
            const float specular[4] = {s * lightColour[2], s * lightColour[1], s * lightColour[0],
                                       1};
            SetConstant(&water->m_constSpecularColor, "waterSpecularColor", specular);
        }
    }

    if (technique == 1 && params.perturbationScale != 0) {
        // Advances 32 / 3 layers per unit of elapsed, so the 32 layers repeat after 3 units. From
        // 0, an elapsed of 0.5 gives 5.33 and shows layer 5.
        s_noiseTime = std::fmod(s_noiseTime + elapsed * 32.0f / 3.0f, float(WATER_NOISE_LAYERS));
        const unsigned layer = unsigned(std::floor(s_noiseTime)) & (WATER_NOISE_LAYERS - 1);
        // The material is switched only when the layer changes. BuildModel sets m_noiseLayer to 0
        // along with material 0, which keeps this comparison right after a rebuild.
        if (layer != water->m_noiseLayer) {
            ASSERT_MSG(water->m_material[layer], "m_material[layer]");
            water->m_noiseLayer = layer;
            GrModelSetMaterialAll(model, water->m_material[layer]);
        }
    }
}

} // namespace

CWater* WaterCreate()
{
    return new CWater;
}

CWater* WaterImport(unsigned dataBytes, const void* data, const char16_t* names)
{
    CWater* water = WaterCreate();
    if (!data || !dataBytes) {
        // No payload at all means high quality, while a short payload or another version leaves
        // the default of 0.
        water->m_reflectQuality = 1;
    } else if (dataBytes >= WATER_PAYLOAD_BYTES) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (MsGetU32(p) == WATER_VERSION)
            water->m_reflectQuality = p[4] ? 1 : 0;
    }
    // The noise names: all 32 or none (the grey noise).
    std::vector<std::u16string> list;
    // The names follow one another, each ended by a zero; an empty name or the 32nd one ends the
    // list.
    for (const char16_t* name = names; name && *name && list.size() < WATER_NOISE_LAYERS;) {
        list.emplace_back(name);
        name += list.back().size() + 1;
    }
    if (list.size() == WATER_NOISE_LAYERS)
        water->m_noiseNames = std::move(list);
    else
        LogMsg(2, "Water: %u noise texture names instead of %u; the noise is grey",
               unsigned(list.size()), WATER_NOISE_LAYERS);
    return water;
}

void WaterDestroy(CWater* water)
{
    if (!water)
        return;
    // WaterRelease leaves the reflection target and the programs alone, so they are closed
    // separately here.
    WaterRelease(water);
    if (water->m_reflection)
        HandleClose(water->m_reflection);
    for (HGrMaterialProgram& program : water->m_programs)
        if (program)
            HandleClose(program);
    delete water;
}

float WaterGetLevel(const CWater* water)
{
    return water->m_level;
}

// Only releases; the next WaterUpdate finds no model and builds everything again. The comparison
// is with the current quality, which SizeReflection may have lowered to 0.
void WaterSetReflectQuality(CWater* water, unsigned quality)
{
    if (quality == water->m_reflectQuality)
        return;
    water->m_reflectQuality = quality;
    WaterRelease(water);
}

// A null name clears the texture name, and BuildPattern then makes a plain colour. Each call
// forces a rebuild, even with the same name.
void WaterSetPatternTexture(CWater* water, const char16_t* name)
{
    water->m_patternName = name ? name : u"";
    WaterRelease(water);
}

void WaterSetPerturbationTexture(CWater* water, const char16_t* name)
{
    water->m_perturbationName = name ? name : u"";
    WaterRelease(water);
}

void WaterUpdate(CWater* water, float elapsed, const float target[3],
                 const float lightDirection[3], const uint8_t lightColour[3],
                 const WaterParams& params, uint32_t* outReflectionPass)
{
    float offset = 0;
    for (unsigned i = 0; i < 3; ++i) {
        s_wavePhase[i] += elapsed * WATER_WAVE_SPEED[i];
        // One subtraction is enough as long as a step stays below a full turn.
        if (s_wavePhase[i] >= WATER_TWO_PI)
            s_wavePhase[i] -= WATER_TWO_PI;
        offset += WATER_WAVE_WEIGHT[i] * std::sin(s_wavePhase[i]);
    }
    // The weighted sines stay within 1.5, so the level swings at most 3 * amplitude around
    // -height: amplitude 10 and height 50 give -80 to -20.
    water->m_level = 2 * params.amplitude * offset - params.height;

    // The rebuild comes first because Apply sets transforms and constants for the technique and
    // model it leaves behind.
    WaterRebuild(water, params);
    Apply(water, elapsed, target, lightDirection, lightColour, params);

    const bool reflects = water->m_technique >= 1 && water->m_technique <= 4;
    *outReflectionPass = reflects && params.color1[3] != 0 && params.color2[3] != 255 ? 1 : 0;
}

void WaterRender(CWater* water, TArray<HGrModel>* models)
{
    // Nothing is built before the first update.
    if (!water->m_visible || !water->m_model)
        return;
    models->Push(water->m_model);
}

void WaterRenderReflection(CWater* water, unsigned modelCount, const HGrModel* models)
{
    if (!water->m_reflection || !GrDeviceExists())
        return;
    GrDeviceSetRenderTarget(nullptr, water->m_reflection, true);
    // Keeps points with z up to m_level + 1; up is towards smaller z. At level -20 the cut is at z
    // = -19, so a one-unit strip below the surface stays in and the reflection meets the
    // waterline.
    const float plane[1][4] = {{0, 0, -1, water->m_level + 1}};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    if (modelCount)
        GrDeviceRenderModels(nullptr, modelCount, models, 0);
    // Flushed while the reflection target and clip plane are still set, before both are put back
    // for the main scene.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
