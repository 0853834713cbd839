/*
 * Draws the sky as a textured dome, an optional haze dome inside it and a sun quad. SkyUpdate
 * builds these on its first call, remakes the materials when the selected records change, and
 * advances blending and scrolling; SkyCollectRenderModels then sets haze and scroll and hands out
 * the models. Up to two weighted records are blended, with their weights gathered in
 * m_selectArray. Build decides once between shader programs, compiled material data and
 * fixed-function stages, and the later steps follow that choice through the flags in CSky.
 */
#include "engine/map/env/sky.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/env/environment.h"
#include "engine/map/env/skyprograms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const unsigned SKY_RINGS = 13;
const unsigned SKY_RING_VERTICES = 24;
const unsigned SKY_FORMAT_RGB565 = 5;
const float SKY_PI = 3.14159265f;
// Stands in for an infinite haze scale: the rings above the horizon, whose grey is not zero, then
// clamp to a haze factor of 1.
const float SKY_NO_HAZE = 1e8f;

struct SkyVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// From the bottom up: two skirt rings below eye level, which close the dome
// under the horizon (the ground ends at the map's edge, short of the dome),
// then the rings from the horizon to the zenith.
const float s_rings[SKY_RINGS][3] = {{-1, 0, 1},
                                     {-0.25f, 1, 1},
                                     {0, 1, 1},
                                     {0.03125f, 1, 0.96875f},
                                     {0.0625f, 1, 0.9375f},
                                     {0.125f, 1, 0.875f},
                                     {0.25f, 1, 0.75f},
                                     {1, 1, 0.25f},
                                     {1, 0.5f, 0.125f},
                                     {1, 0.25f, 0.0625f},
                                     {1, 0.125f, 0.03125f},
                                     {1, 0.0625f, 0.015625f},
                                     {1, 0, 0.001953f}};

// The grey value of a ring: (1 - t) squared, the height the haze reads.
float RingGrey(unsigned ring)
{
    // The third ring value is 1 at the horizon and near 0 at the zenith, so grey runs from 0 up to
    // about 0.996; a value of 0.75 gives 0.0625.
    const float t = s_rings[ring][2];
    return (1 - t) * (1 - t);
}

// Clamps and rounds to the nearest byte: 0.5 gives 128.
uint8_t SkyChannel(float x)
{
    return uint8_t(std::clamp(x, 0.0f, 1.0f) * 255 + 0.5f);
}

// The dome. Without `haze` each vertex carries its ring's grey value (the
// programs' haze input); with it, the colour the fixed-function stages
// multiply the sky by: white where the haze factor g * scale - offset is 1
// or more, the haze colour where it is 0 or less.
HGrGeoset BuildDome(float radius, const SkyHaze* haze = nullptr)
{
    std::vector<SkyVertex> vertices;
    for (unsigned i = 0; i < SKY_RINGS; ++i) {
        // Height and radius as multiples of the dome's radius, then the vertical texture
        // coordinate.
        const float h = s_rings[i][0], r = s_rings[i][1], t = s_rings[i][2];
        uint32_t color;
        if (haze) {
            // With scale 4 and offset 0, the ring with grey 0.0625 gets a factor of 0.25: a
            // quarter white and three quarters haze colour, so black haze gives 64 per channel.
            const float f = std::clamp(RingGrey(i) * haze->scale - haze->offset, 0.0f, 1.0f);
            auto mix = [&](unsigned shift) {
                const float c = float((haze->color >> shift) & 0xFF) / 255.0f;
                return uint32_t(SkyChannel(f + (1 - f) * c)) << shift;
            };
            color = 0xFF000000u | mix(16) | mix(8) | mix(0);
        } else {
            // The skirt and horizon rings have grey 0 and are stored as 1.
            const uint32_t g = uint32_t(std::max(1.0f, RingGrey(i) * 255));
            color = 0xFF000000u | g << 16 | g << 8 | g;
        }
        for (unsigned k = 0; k < SKY_RING_VERTICES; ++k) {
            // Vertices 0 and 23 share a position but have u of 1 and 0. Without that doubled seam
            // the last segment would run the whole texture backwards.
            const float a = 2 * SKY_PI * k / 23;
            // Height is negated because up is negative z.
            vertices.push_back({std::cos(a) * r * radius, std::sin(a) * r * radius, -h * radius,
                                color, 1 - k / 23.0f, t});
        }
    }
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i + 1 < SKY_RINGS; ++i)
        for (unsigned k = 0; k < 23; ++k) {
            // Each cell between two rings gives two triangles. The loop stops at segment 22, since
            // vertex 23 already closes the ring.
            const unsigned k1 = (k + 1) % SKY_RING_VERTICES;
            const uint16_t a = uint16_t(24 * i + k), b = uint16_t(24 * (i + 1) + k1),
                           c = uint16_t(24 * i + k1), d = uint16_t(24 * (i + 1) + k);
            indices.insert(indices.end(), {a, b, c, a, d, b});
        }
    return EnvGeosetCreate(unsigned(vertices.size()), vertices.data(), sizeof(SkyVertex),
                           unsigned(indices.size()), indices.data());
}

// Returns a handle of its own, so callers can close it like any loaded texture.
// m_placeHolderTexture has to exist by then.
HGrTexture Placeholder(CSky* sky)
{
    return reinterpret_cast<HGrTexture>(
        HandleDuplicate(reinterpret_cast<HandleRec*>(sky->m_placeHolderTexture)));
}

// With shaders the file is loaded as it is; without them it is converted to RGB565, which has no
// alpha. On that path an image that cannot be loaded becomes a placeholder.
HGrTexture LoadCached(CSky* sky, const char16_t* name)
{
    if (sky->m_useShaders)
        return GrTextureCreateFromFile(name, 0);
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims = {};
    if (!GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, &levels) || !bits)
        return Placeholder(sky);
    GrImageBits rgb = GrImageAlloc(SKY_FORMAT_RGB565, dims, levels, nullptr);
    GrImageBlt(rgb, nullptr, SKY_FORMAT_RGB565, bits, nullptr, format, dims, levels, 0);
    // The source bits are freed once the blit has read them, the converted copy once the texture
    // has been made from it.
    GrImageFree(bits);
    HGrTexture texture = GrTextureCreate(rgb, SKY_FORMAT_RGB565, dims, levels, 0);
    GrImageFree(rgb);
    return texture;
}

void Preload(CSky* sky, const char16_t* name)
{
    // A name is loaded once and its result kept, even if that is a placeholder, so a failed load
    // is not repeated.
    if (!name || sky->m_cache.count(name))
        return;
    sky->m_cache[name] = LoadCached(sky, name);
}

// Closes the old sun before anything else, so a record without a sun texture or with size 0 leaves
// no sun at all.
void BuildSun(CSky* sky, const CEnvProps& record)
{
    EnvClose(&sky->m_sun);
    if (!record.sky.sunTexture || record.sky.sunSize == 0)
        return;
    const float S = record.sky.sunSize * SKY_SUN_SCALE;
    const GrVec3 sun = EnvGetLightDirection(sky->m_env);
    // The light direction points away from the sun, so the quad is centred the opposite way, at
    // the dome's radius.
    const GrVec3 d = {-sun.x, -sun.y, -sun.z};
    const float R = sky->m_radius;
    const GrVec3 C = {d.x * R, d.y * R, d.z * R};
    // A is horizontal and B is at right angles to both A and d, so the quad faces the origin. The
    // corners lie S away along each axis, making its edges 2 * S long.
    GrVec3 A = {d.y, -d.x, 0};
    float len = std::sqrt(A.x * A.x + A.y * A.y);
    if (len > 1e-6f)
        A = {A.x / len, A.y / len, 0};
    else
        A = {1, 0, 0}; // the sun straight overhead
    GrVec3 B = {A.y * d.z - A.z * d.y, A.z * d.x - A.x * d.z, A.x * d.y - A.y * d.x};
    len = std::sqrt(B.x * B.x + B.y * B.y + B.z * B.z);
    if (len > 0)
        B = {B.x / len, B.y / len, B.z / len};
    auto corner = [&](float sa, float sb, float u, float v) {
        return SkyVertex{C.x + S * (sa * A.x + sb * B.x),
                         C.y + S * (sa * A.y + sb * B.y),
                         C.z + S * (sa * A.z + sb * B.z),
                         0xFFFFFFFF,
                         u,
                         v};
    };
    const SkyVertex quad[4] = {corner(-1, 1, 0, 0), corner(1, 1, 1, 0), corner(-1, -1, 0, 1),
                               corner(1, -1, 1, 1)};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = EnvGeosetCreate(4, quad, sizeof(SkyVertex), 6, indices);
    HGrTexture texture = GrTextureCreateFromFile(record.sky.sunTexture, 0);
    const unsigned op = 7;
    const uint32_t word = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0x1C0, 4);
    sky->m_sun = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetSort(sky->m_sun, ENV_SORT_SKY);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->m_sun, 0);
    // Only the model is kept in CSky; the local handles it was built from end here.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    HandleCloseSafe(geoset);
}

// Runs once, from the first SkyUpdate, and needs m_farDist to be set, because the dome's radius is
// taken from it here.
void Build(CSky* sky, const CEnvProps& record)
{
    ASSERT_MSG(sky->m_farDist != 0, "m_farDist != 0");
    sky->m_radius = sky->m_farDist;
    sky->m_built = true;
    sky->m_placeHolderTexture = GrBuildColorTexture(0);
    // Shaders where the device has both pixel-shader levels: in program
    // materials where it runs them there, else in the built-in compiled
    // materials.
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // Every bit of SKY_CAPS_SHADERS must be present, hence the comparison with the whole mask
    // rather than a test for non-zero.
    sky->m_useShaders = (caps & SKY_CAPS_SHADERS) == SKY_CAPS_SHADERS;
    sky->m_usePrograms = sky->m_useShaders && (caps & SKY_CAPS_PROGRAMS);
    sky->m_dome = BuildDome(sky->m_radius);
    // Lets the models exist before any record is selected; RebuildMaterials replaces it later.
    HGrMaterial placeholder = GrBuildColorMaterial(0);
    sky->m_modelA = GrModelCreate(1, &sky->m_dome, &placeholder, nullptr, nullptr);
    GrModelSetSort(sky->m_modelA, ENV_SORT_SKY);
    // The second model exists only with shaders, which is why the code below and
    // SkyCollectRenderModels test it for null.
    if (sky->m_useShaders) {
        sky->m_modelB = GrModelCreate(1, &sky->m_dome, &placeholder, nullptr, nullptr);
        GrModelSetSort(sky->m_modelB, ENV_SORT_SKY);
        SkyCreatePrograms(sky->m_pixel, sky->m_vertex);
    }
    HandleCloseSafe(placeholder);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->m_modelA, 0);
    if (sky->m_modelB)
        GrModelSetTransform(sky->m_modelB, 0);
    if (sky->m_useShaders) {
        sky->m_constBlend0 = GrMatConstRegister("skyBlendWeights0");
        sky->m_constBlend1 = GrMatConstRegister("skyBlendWeights1");
        sky->m_constHaze = GrMatConstRegister("skyHazeScale");
        sky->m_constScroll1 = GrMatConstRegister("skyCloudScroll1");
        sky->m_constScroll2 = GrMatConstRegister("skyCloudScroll2");
    }
    BuildSun(sky, record);
    const CEnvironment* env = sky->m_env;
    // Loads the first texture of the global record and of each local record that overrides the
    // sky, so a later change of materials finds it in the cache.
    Preload(sky, env->global.p.sky.textures[0]);
    for (unsigned i = 0; i < env->envArray.Count(); ++i)
        if (env->envArray[i]->p.override & ENV_OVERRIDE_SKY)
            Preload(sky, env->envArray[i]->p.sky.textures[0]);
}

// The first layer's word: the sky texture times the dome's colour (the haze).
const uint32_t SKY_HAZED_WORD = 0x300 | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;

// Picks the shortest set of stages for the textures that are present. t holds two entries per
// layer, and real tells named textures from placeholders. One layer needs one or two stages; two
// layers need two when neither has a second texture, and otherwise all four.
HGrMaterial FixedMaterial(unsigned layers, const HGrTexture* t, const bool* real)
{
    if (layers == 1) {
        if (!real[1]) {
            const unsigned op = 0;
            const uint32_t word = SKY_HAZED_WORD;
            return GrMaterialCreate(1, t, &op, &word, nullptr, nullptr, 0x1C0, 3);
        }
        const unsigned ops[2] = {0, 7};
        const uint32_t words[2] = {SKY_HAZED_WORD, 0xB00};
        const int arrays[2] = {0, 0};
        return GrMaterialCreate(2, t, ops, words, arrays, nullptr, 0x1C0, 3);
    }
    if (!real[1] && !real[3]) {
        // The first textures of the two layers sit at 0 and 2, so they are pulled together to skip
        // the placeholders between them.
        const HGrTexture two[2] = {t[0], t[2]};
        const unsigned ops[2] = {0, 7};
        const uint32_t words[2] = {SKY_HAZED_WORD, 0x312};
        const int arrays[2] = {0, 0};
        return GrMaterialCreate(2, two, ops, words, arrays, nullptr, 0x1C0, 3);
    }
    const unsigned ops[4] = {0, 7, 7, 7};
    const uint32_t words[4] = {SKY_HAZED_WORD, 0xB00, 0x312, 0xB12};
    const int arrays[4] = {0, 0, 0, 0};
    const int transforms[4] = {-1, 0, -1, 0};
    return GrMaterialCreate(4, t, ops, words, arrays, transforms, 0x1C0, 3);
}

// Gathers the textures of the selected records, makes a material for each dome model and gives it
// to the model. It needs at least one layer, which SkyUpdate checks before calling.
void RebuildMaterials(CSky* sky)
{
    const unsigned layers = sky->m_selectArray.Count();
    ASSERT_MSG(layers, "m_selectArray.Count()");
    ASSERT_MSG(layers <= ENV_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    ++sky->m_rebuilds;
    // Indexed by texture slot, then by layer. Each entry owns a handle, be it a placeholder, a
    // duplicate from the cache or a fresh load, so the loop at the end can close them all alike.
    HGrTexture slots[ENV_SKY_SLOTS][ENV_MAX_LAYERS] = {};
    bool real[ENV_SKY_SLOTS][ENV_MAX_LAYERS] = {};
    unsigned counts[ENV_SKY_SLOTS] = {};
    for (unsigned n = 0; n < layers; ++n) {
        const CEnvRecord* record = EnvGetRecord(sky->m_env, sky->m_selectArray[n].index);
        for (unsigned j = 0; j < ENV_SKY_SLOTS; ++j) {
            const char16_t* name = record->p.sky.textures[j];
            if (!name) {
                slots[j][n] = Placeholder(sky);
                continue;
            }
            // Only the first slot goes through the cache; textures of the other slots are loaded
            // from file on each rebuild.
            auto cached = j == 0 ? sky->m_cache.find(name) : sky->m_cache.end();
            slots[j][n] = cached != sky->m_cache.end()
                              ? reinterpret_cast<HGrTexture>(
                                    HandleDuplicate(reinterpret_cast<HandleRec*>(cached->second)))
                              : GrTextureCreateFromFile(name, 0);
            real[j][n] = true;
            ++counts[j];
        }
    }
    // Without a texture in the third slot, SkyCollectRenderModels leaves the second model out.
    sky->m_thirdSlot = counts[2] > 0;

    // Layer textures in stage order: L0 and L1 of each layer.
    HGrTexture stages[4] = {};
    bool stageReal[4] = {};
    for (unsigned n = 0; n < layers; ++n) {
        // Interleaves the layers: for two layers the order is first and second texture of layer 0,
        // then those of layer 1. The handles are borrowed from slots and must not be closed
        // through this array.
        stages[2 * n] = slots[0][n];
        stages[2 * n + 1] = slots[1][n];
        stageReal[2 * n] = real[0][n];
        stageReal[2 * n + 1] = real[1][n];
    }
    HGrMaterial materialA = nullptr;
    if (sky->m_useShaders && !sky->m_usePrograms) {
        const std::vector<uint8_t>& data = SkyMaterialData(false, layers);
        materialA = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), 2 * layers, stages,
                                             0, nullptr, 0xC0);
    } else if (sky->m_usePrograms && sky->m_pixel[layers - 1] && sky->m_vertex[1]) {
        // The dome is opaque: the pass replaces the frame buffer.
        const unsigned count = 2 * layers;
        const uint32_t words[4] = {0x300, 0x300, 0x300, 0x300};
        const unsigned frameBlend = GR_TEXOP_LOAD;
        // Pixel programs 0 and 1 draw the dome with one or two layers; 2 and 3 do the same for the
        // second model, which pairs them with vertex program 0.
        materialA =
            GrMaterialCreateWithProgram(1, &sky->m_pixel[layers - 1], &sky->m_vertex[1], &count,
                                        stages, words, nullptr, nullptr, &frameBlend, 0xC0, 3);
    }
    // A shader material the device cannot draw gives way to the
    // fixed-function stages.
    if (materialA && !GrDeviceValidateMaterial(nullptr, materialA)) {
        LogMsg(2, "Sky: the device rejects the sky's shader material; using texture stages");
        EnvClose(&materialA);
    }
    // Reached without shaders, when a program is missing, or after the rejection above, so the
    // dome still gets a material.
    if (!materialA)
        materialA = FixedMaterial(layers, stages, stageReal);
    if (materialA) {
        GrModelSetMaterialAll(sky->m_modelA, materialA);
        HandleClose(materialA);
    }
    HGrMaterial materialB = nullptr;
    // The second model has no fixed-function fallback: when no material can be made, it keeps the
    // one it has.
    if (sky->m_modelB && !sky->m_usePrograms) {
        const std::vector<uint8_t>& data = SkyMaterialData(true, layers);
        materialB = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), layers, slots[2],
                                             0, nullptr, 0x1C1);
    } else if (sky->m_modelB && sky->m_pixel[1 + layers] && sky->m_vertex[0]) {
        // The haze is premultiplied by its alpha.
        const unsigned count = layers;
        const uint32_t words[2] = {0x300, 0x300};
        const unsigned frameBlend = GR_TEXOP_BLEND_PREMULTIPLIED;
        materialB =
            GrMaterialCreateWithProgram(1, &sky->m_pixel[1 + layers], &sky->m_vertex[0], &count,
                                        slots[2], words, nullptr, nullptr, &frameBlend, 0x1C1, 7);
    }
    if (materialB) {
        GrModelSetMaterialAll(sky->m_modelB, materialB);
        HandleClose(materialB);
    }
    for (auto& slot : slots)
        for (HGrTexture& texture : slot)
            EnvClose(&texture);
}

} // namespace

const char* const SKY_CONSTANT_NAMES[8] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "skyCloudScroll1",
    "skyHazeScale",      "skyCloudScroll2",   "grFogColor",        "skyBlendWeights0"};

// Matches the squared grey of RingGrey: a haze height of 0.5 gives 4, so the factor reaches 1 at
// grey 0.25, which is where 1 - t equals 0.5. Height 0 means no haze and must not be divided by.
float SkyHazeScale(float hazeHeight)
{
    return hazeHeight == 0 ? SKY_NO_HAZE : 1 / (hazeHeight * hazeHeight);
}

void SkyAddWeight(CSky* sky, int index, float weight)
{
    EnvWeightAdd(&sky->m_selectArray, index, weight);
}

void SkyScaleWeights(CSky* sky, float total)
{
    EnvWeightScale(&sky->m_selectArray, total);
}

// Building comes first because the later steps need the models. The previous record serves to
// detect changes and to give the scroll speed.
void SkyUpdate(CSky* sky, float elapsed, const CEnvProps& prev, const CEnvProps& next)
{
    if (!sky->m_built)
        Build(sky, next);
    else if (prev.sky.sunSize != next.sky.sunSize || prev.sky.sunTexture != next.sky.sunTexture ||
             prev.light.sunAngle != next.light.sunAngle)
        BuildSun(sky, next);
    const int32_t key = EnvWeightSelect(&sky->m_selectArray);
    // Materials are remade only when the key of the selection changes, not when just the weights
    // move. An empty selection keeps the old material and key.
    if (key != sky->m_key && sky->m_selectArray.Count()) {
        RebuildMaterials(sky);
        sky->m_key = key;
    }
    if (sky->m_selectArray.Count() == 2) {
        const float w0 = sky->m_selectArray[0].weight, w1 = sky->m_selectArray[1].weight;
        sky->m_blend[0] = w0;
        sky->m_blend[1] = w1;
        if (!sky->m_useShaders) {
            // The fixed-function path takes the blend as a colour with the same value in all four
            // bytes: a first weight of 0.25 gives 255 - 63 = 192, or 0xC0C0C0C0.
            const uint32_t b = 255 - uint32_t(std::floor(255 * w0));
            sky->m_colorA = b << 24 | b << 16 | b << 8 | b;
            GrModelSetColor(sky->m_modelA, sky->m_colorA);
        } else {
            const float c0[4] = {0, 0, 0, w0}, c1[4] = {0, 0, 0, w1};
            for (HGrModel model : {sky->m_modelA, sky->m_modelB}) {
                GrModelSetSubmodelConstant(model, 0, sky->m_constBlend0, c0);
                GrModelSetSubmodelConstant(model, 0, sky->m_constBlend1, c1);
            }
        }
    }
    // The phases grow without wrapping; SkyCollectRenderModels reduces them. A scroll of 2 over
    // 0.5 adds 0.03125.
    sky->m_phase[0] += prev.sky.scroll[0] * elapsed / 32;
    sky->m_phase[1] += prev.sky.scroll[1] * elapsed / 32;
}

// Adds nothing before the first SkyUpdate. The models it pushes still belong to the sky.
void SkyCollectRenderModels(CSky* sky, float domeScale, float hazeOffset, float hazeHeight,
                            TArray<HGrModel>* models)
{
    if (!sky->m_built)
        return;
    const float twoPi = 2 * SKY_PI;
    // Turns a phase in radians into a texture offset from 0 up to 1. Using floor keeps negative
    // phases in range: minus a quarter turn gives 0.75.
    auto fraction = [twoPi](float phase) {
        const float u = phase / twoPi;
        return u - std::floor(u);
    };
    const float u1 = fraction(sky->m_phase[0]);
    if (sky->m_useShaders) {
        sky->m_hazeScale[0] = SkyHazeScale(hazeHeight);
        // Negated in line with BuildDome, where the offset is subtracted from the scaled grey.
        sky->m_hazeScale[1] = -hazeOffset;
        const float haze[4] = {sky->m_hazeScale[0], sky->m_hazeScale[1], 0, 0};
        const float scroll1[4] = {u1, 0, 0, 0};
        const float scroll2[4] = {fraction(sky->m_phase[1]), 0, 0, 0};
        for (HGrModel model : {sky->m_modelA, sky->m_modelB}) {
            GrModelSetSubmodelConstant(model, 0, sky->m_constHaze, haze);
            GrModelSetSubmodelConstant(model, 0, sky->m_constScroll1, scroll1);
            GrModelSetSubmodelConstant(model, 0, sky->m_constScroll2, scroll2);
        }
    } else {
        // Only the first scroll phase is used here, as a texture transform; the second reaches the
        // shader path alone.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{u1, 0, 0});
        GrModelSetTextureTransform(sky->m_modelA, 0);
        // The stages have no haze of their own: the dome's colours carry
        // it (towards black at night), remade when the haze changes.
        const SkyHaze haze{SkyHazeScale(hazeHeight), hazeOffset, EnvGetFogColor(sky->m_env)};
        // m_fixedHazeSet covers the first call, when the model still has the plain grey dome and
        // m_fixedHaze holds nothing to compare with.
        if (!sky->m_fixedHazeSet || !(haze == sky->m_fixedHaze)) {
            HGrGeoset dome = BuildDome(sky->m_radius, &haze);
            GrModelSetGeoset(sky->m_modelA, 0, dome);
            HandleCloseSafe(dome);
            sky->m_fixedHaze = haze;
            sky->m_fixedHazeSet = true;
        }
    }
    models->Push(sky->m_modelA);
    if (sky->m_modelB && sky->m_thirdSlot) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The cap keeps this model inside the main dome: a scale of 0.95 or more gives 0.975, and
        // a scale of 0 gives half size.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::min(domeScale, 0.95f) * 0.5f + 0.5f);
        GrModelSetTransform(sky->m_modelB, 0);
        models->Push(sky->m_modelB);
    }
    if (sky->m_sun)
        models->Push(sky->m_sun);
}

// Before the first material rebuild the dome still has its placeholder material, so being built is
// not enough.
bool SkyCoversView(const CSky* sky)
{
    return sky->m_built && sky->m_rebuilds > 0;
}

// Drops the remembered key, so that the next SkyUpdate with a selected layer remakes the materials
// even if the selection is unchanged.
void SkyReset(CSky* sky)
{
    sky->m_key = ENV_KEY_REBUILD;
}

void SkyPreloadTexture(CSky* sky, const char16_t* name)
{
    // May run before Build, and LoadCached falls back on the placeholder, so it has to be made
    // here first.
    if (!sky->m_placeHolderTexture)
        sky->m_placeHolderTexture = GrBuildColorTexture(0);
    Preload(sky, name);
}

// Clearing m_built stops SkyCollectRenderModels from pushing closed models and makes the next
// SkyUpdate build again.
void SkyDestroy(CSky* sky)
{
    EnvClose(&sky->m_modelA);
    EnvClose(&sky->m_modelB);
    EnvClose(&sky->m_sun);
    EnvClose(&sky->m_dome);
    for (HGrMaterialProgram& program : sky->m_pixel)
        EnvClose(&program);
    for (HGrMaterialProgram& program : sky->m_vertex)
        EnvClose(&program);
    // Each cache entry owns its handle, so it is closed before the map is cleared.
    for (auto& entry : sky->m_cache)
        HandleCloseSafe(entry.second);
    sky->m_cache.clear();
    EnvClose(&sky->m_placeHolderTexture);
    sky->m_selectArray.Clear();
    sky->m_built = false;
}
