// The water's technique, procedural textures, materials, mesh and reflection
// target: built on a rebuild, never per frame.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/water/water.h"
#include "engine/map/water/waterprograms.h"

#include <algorithm>
#include <cmath>

namespace {

// The image library's formats used here (gr.h does not name them).
const unsigned WATER_FORMAT_L8 = 11;
const unsigned WATER_FORMAT_A8 = 12;
// Two signed bytes a texel, du first and then dv.
const unsigned WATER_FORMAT_VU88 = 14;
const uint32_t WATER_FVF = 0x5; // position and normal
const uint32_t WATER_NOISE_COLOR = 0xff808080;
// Opaque black: techniques 1 and 2 add the pattern over the reflection, so without a pattern
// texture that pass adds nothing.
const uint32_t WATER_PATTERN_COLOR = 0xff000000;
const uint32_t WATER_MATERIAL_FLAGS = 0;

// Model texture-transform slots: 0 pattern, 1 the reflection's screen
// lookup, 2 perturbation, 3 the sun's glint, 4 the detail perturbation.
const int XF_PATTERN = 0, XF_SCREEN = 1, XF_PERTURB = 2, XF_GLINT = 3, XF_DETAIL = 4;
// Texture coordinates generated from the view-space position; the screen
// lookup divides them by their last component.
const int GEN = -1;
const uint32_t WATER_TEXFLAG_PROJECTED = 0x1000;

// Nulling the handle lets it be called again and satisfies the asserts in the Build functions,
// which expect an empty slot.
void Close(HGrTexture* texture)
{
    if (*texture)
        HandleClose(*texture);
    *texture = nullptr;
}

// A texture of `levels` levels filled texel by texel; `bytes` per texel.
template <class Fill>
HGrTexture ProceduralTexture(unsigned format, GrDims dims, unsigned bytes, Fill fill)
{
    const unsigned levels = GrImageCalcLevelCount(dims);
    GrImageBits bits = GrImageAlloc(format, dims, levels, nullptr);
    for (unsigned level = 0; level < levels; ++level) {
        // A side that reaches zero stays at one texel: level 3 of a 256 x 4 texture is 32 x 1.
        const unsigned w = std::max(1u, dims.x >> level), h = std::max(1u, dims.y >> level);
        uint8_t* p = static_cast<uint8_t*>(bits[level]);
        // Texels are written row after row without padding. The fill gets the level's own height
        // and width, so each level is computed afresh from relative positions instead of being
        // averaged from the one above.
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c, p += bytes)
                fill(level, r, c, h, w, p);
    }
    HGrTexture texture = GrTextureCreate(bits, format, dims, levels, 0);
    GrImageFree(bits);
    return texture;
}

bool UsesReflection(unsigned technique)
{
    return technique >= 1 && technique <= 4;
}

// Whether the technique keeps a texture; the pattern stays with every one.
enum WaterTex
{
    TEX_COLOR,
    TEX_NOISE,
    TEX_PERTURBATION,
    TEX_FRESNEL,
    TEX_SPECULAR,
};

// WaterRebuild closes what this denies once a technique is chosen, so it has to agree with the
// textures that technique's material builder samples.
bool Uses(unsigned technique, WaterTex texture)
{
    switch (texture) {
        case TEX_COLOR:
            return technique == 1 || technique == 2;
        case TEX_NOISE:
            return technique == 1;
        case TEX_PERTURBATION:
            return technique >= 2 && technique <= 4;
        case TEX_FRESNEL:
            return technique == 3 || technique == 4;
        case TEX_SPECULAR:
            return technique == 4;
    }
    return false;
}

// Goes through all 32 slots, since technique 1 fills them all while the others use only the first.
void CloseMaterials(CWater* water)
{
    for (HGrMaterial& material : water->m_material) {
        if (material)
            HandleClose(material);
        material = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Textures

void BuildFresnel(CWater* water)
{
    ASSERT_MSG(!water->m_textureFresnel, "!m_textureFresnel");
    // The texel depends on the column alone, so the rows of a level are identical.
    water->m_textureFresnel =
        ProceduralTexture(WATER_FORMAT_A8, {WATER_FRESNEL_WIDTH, WATER_FRESNEL_HEIGHT}, 1,
                          [](unsigned, unsigned, unsigned c, unsigned, unsigned w, uint8_t* p) {
                              *p = WaterFresnelTexel(c, w);
                          });
}

void BuildSpecular(CWater* water)
{
    water->m_textureSpecular =
        ProceduralTexture(WATER_FORMAT_L8, {WATER_BUMP_SIZE, WATER_BUMP_SIZE}, 1,
                          [](unsigned, unsigned r, unsigned c, unsigned h, unsigned w, uint8_t* p) {
                              *p = WaterSpecularTexel(r, c, h, w);
                          });
}

void BuildPerturbation(CWater* water)
{
    ASSERT_MSG(!water->m_texturePerturbation, "!m_texturePerturbation");
    // A named file replaces the procedural texture entirely, levels included.
    if (!water->m_perturbationName.empty()) {
        water->m_texturePerturbation =
            GrTextureCreateFromFile(water->m_perturbationName.c_str(), 0);
        return;
    }
    water->m_texturePerturbation = ProceduralTexture(
        WATER_FORMAT_VU88, {WATER_BUMP_SIZE, WATER_BUMP_SIZE}, 2,
        [](unsigned level, unsigned r, unsigned c, unsigned h, unsigned w, uint8_t* p) {
            int8_t d[2];
            // Each coarser level is weakened by a quarter, so distant water is disturbed less:
            // level 2 uses an amplitude of 0.5625.
            WaterPerturbationTexel(r, c, h, w, std::pow(0.75f, float(level)), d);
            // The cast keeps the bits of the signed value, so -1 is stored as 255.
            p[0] = uint8_t(d[0]);
            p[1] = uint8_t(d[1]);
        });
}

void BuildNoise(CWater* water)
{
    // Fills every layer even when all are grey, because technique 1 builds one material per layer
    // and Apply steps through them all.
    for (unsigned layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERT_MSG(!water->m_textureNoise[layer], "!m_textureNoise[layer]");
        if (water->m_noiseNames.empty()) {
            water->m_textureNoise[layer] = GrBuildColorTexture(WATER_NOISE_COLOR);
        } else {
            ASSERT_MSG(!water->m_noiseNames[layer].empty(), "currFilename[0]");
            water->m_textureNoise[layer] =
                GrTextureCreateFromFile(water->m_noiseNames[layer].c_str(), 0);
        }
    }
}

void BuildPattern(CWater* water)
{
    ASSERT_MSG(!water->m_texturePattern, "!m_texturePattern");
    water->m_texturePattern = water->m_patternName.empty()
                                  ? GrBuildColorTexture(WATER_PATTERN_COLOR)
                                  : GrTextureCreateFromFile(water->m_patternName.c_str(), 0);
}

// Keeps the reflection target sized to the screen; true when it was made
// anew.
bool SizeReflection(CWater* water)
{
    // High quality drops to low when video memory is under the limit. The lowered value is stored
    // in the water object and stays until WaterSetReflectQuality changes it.
    switch (water->m_reflectQuality) {
        case 0:
            break;
        case 1:
            if (GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < WATER_HIGH_QUALITY_MEMORY)
                water->m_reflectQuality = 0;
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_reflectQuality'");
            break;
    }
    const GrDims dims =
        WaterReflectionDims(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                            GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT), water->m_reflectQuality);
    // With an unchanged size the handle stays the same, and false tells WaterRebuild that the
    // existing materials are still good.
    if (water->m_reflection && dims.x == water->m_reflectionDims.x &&
        dims.y == water->m_reflectionDims.y)
        return false;
    Close(&water->m_reflection);
    water->m_reflectionDims = dims;
    if (dims.x && dims.y) {
        water->m_reflection = GrTextureCreateRenderTarget(dims, false);
        GrDevicePreloadTextures(nullptr, 1, &water->m_reflection);
    }
    // Materials built earlier refer to the old target, so on true the caller has to build them and
    // the model again.
    return true;
}

// ---------------------------------------------------------------------------
// Materials

// Fixed-function passes built stage by stage.
struct WaterStages
{
    // The stages of all passes lie in one run, and stageCounts says how many belong to each pass.
    // There is room for two passes and eight stages; the largest use is BumpMaterial with 3 + 2.
    unsigned passes = 0;
    unsigned bufferOps[2];
    unsigned stageCounts[2];
    unsigned count = 0;
    uint32_t inputs[8];
    HGrTexture textures[8];
    unsigned colorOps[8];
    unsigned alphaOps[8];
    uint32_t flags[8];
    int arrays[8];
    int transforms[8];

    // Announces how many stages follow. The Stage calls after it must match that number, or the
    // passes are split in the wrong places.
    void Pass(unsigned bufferOp, unsigned stages)
    {
        bufferOps[passes] = bufferOp;
        stageCounts[passes++] = stages;
    }
    void Stage(HGrTexture texture, uint32_t input, unsigned colorOp, unsigned alphaOp,
               int transform)
    {
        textures[count] = texture;
        inputs[count] = input;
        colorOps[count] = colorOp;
        alphaOps[count] = alphaOp;
        // Slot 0 is a real slot, so only a negative number means that the stage has no transform.
        flags[count] = transform >= 0 ? GR_TEXFLAG_TRANSFORM : 0;
        if (transform == XF_SCREEN)
            flags[count] |= WATER_TEXFLAG_PROJECTED;
        arrays[count] = GEN;
        transforms[count] = transform;
        ++count;
    }
    HGrMaterial Create() const
    {
        return GrMaterialCreateMultiPass(passes, bufferOps, stageCounts, count, inputs, textures,
                                         colorOps, alphaOps, flags, arrays, transforms,
                                         WATER_MATERIAL_FLAGS, WATER_SORT_GROUP);
    }
};

// Technique 1: the reflection through the colour texture, then the pattern
// modulated by one noise layer added over it.
HGrMaterial NoiseMaterial(const CWater* water, unsigned layer)
{
    WaterStages s;
    s.Pass(GR_TEXOP_BLEND_ALPHA, 2);
    s.Stage(water->m_reflection, 0x1 | 0x20, GR_TEXOP_LOAD, GR_TEXOP_LOAD, XF_SCREEN);
    // The colour texture is one flat colour, so its coordinates don't matter and it needs no
    // transform slot.
    s.Stage(water->m_textureColor, 0x1 | 0x2, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_KEEP, -1);
    s.Pass(GR_TEXOP_ADD, 2);
    s.Stage(water->m_texturePattern, 0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, XF_PATTERN);
    // The only stage that depends on the layer, which is why TryTechnique can validate layer 0 for
    // all of them.
    s.Stage(water->m_textureNoise[layer], 0x1, GR_TEXOP_MODULATE, GR_TEXOP_KEEP, XF_PERTURB);
    return s.Create();
}

// Technique 2: the reflection moved by the perturbation, through the colour
// texture; then the pattern moved by the detail perturbation.
HGrMaterial BumpMaterial(const CWater* water)
{
    WaterStages s;
    s.Pass(GR_TEXOP_BLEND_ALPHA, 3);
    // The perturbation stage stands directly before the reflection because a bump stage displaces
    // the lookup of the stage after it.
    s.Stage(water->m_texturePerturbation, 0x1, GR_TEXOP_BUMP_ENV_MAP, GR_TEXOP_KEEP, XF_PERTURB);
    s.Stage(water->m_reflection, 0x1 | 0x20, GR_TEXOP_LOAD, GR_TEXOP_LOAD, XF_SCREEN);
    s.Stage(water->m_textureColor, 0x1 | 0x2, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_KEEP, -1);
    s.Pass(GR_TEXOP_ADD, 2);
    // The same texture again, now through the detail slot, whose scale is set apart from slot 2,
    // so the pattern is disturbed differently from the reflection.
    s.Stage(water->m_texturePerturbation, 0x1, GR_TEXOP_BUMP_ENV_MAP, GR_TEXOP_KEEP, XF_DETAIL);
    s.Stage(water->m_texturePattern, 0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, XF_PATTERN);
    return s.Create();
}

// Techniques 3 and 4: the programs, or the material file without program
// materials.
HGrMaterial ProgramMaterial(CWater* water, unsigned technique)
{
    // The first four belong to pass 1 and the last three to pass 2; this order has to match
    // counts, flags and transforms below. Technique 3 uses only the first four.
    const HGrTexture textures[7] = {water->m_texturePerturbation, water->m_reflection,
                                    water->m_textureFresnel,      water->m_texturePattern,
                                    water->m_texturePerturbation, water->m_textureSpecular,
                                    water->m_textureFresnel};
    const unsigned passes = technique == 4 ? 2 : 1;
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & WATER_CAPS_PROGRAMS)) {
        // The compiled programs read world positions, like the programs.
        water->m_viewCoords = false;
        const std::vector<uint8_t>& file = WaterMaterialFile(technique);
        const int transforms[WATER_XF_COUNT] = {XF_PATTERN, XF_SCREEN, XF_PERTURB, XF_GLINT,
                                                XF_DETAIL};
        return GrMaterialCreateFromData(uint32_t(file.size()), file.data(), passes == 2 ? 7 : 4,
                                        textures, WATER_XF_COUNT, transforms, WATER_MATERIAL_FLAGS);
    }
    WaterCreatePrograms(water->m_programs);
    water->m_viewCoords = false;
    const HGrMaterialProgram pixel[2] = {water->m_programs[WATER_PROGRAM_PIXEL1],
                                         water->m_programs[WATER_PROGRAM_PIXEL2]};
    const HGrMaterialProgram vertex[2] = {water->m_programs[WATER_PROGRAM_VERTEX1],
                                          water->m_programs[WATER_PROGRAM_VERTEX2]};
    const unsigned counts[2] = {4, 3};
    const uint32_t T = GR_TEXFLAG_TRANSFORM;
    // Entries 2 and 6 are the Fresnel texture, which has no transform slot; the same entries in
    // transforms are -1.
    const uint32_t flags[7] = {T, T, 0, T, T, T, 0};
    const int arrays[7] = {GEN, GEN, GEN, GEN, GEN, GEN, GEN};
    const int transforms[7] = {XF_DETAIL, XF_SCREEN, -1, XF_PATTERN, XF_PERTURB, XF_GLINT, -1};
    // Pass 1 blends the water over the scene; pass 2, used by technique 4 alone, adds the glint on
    // top.
    const unsigned blends[2] = {GR_TEXOP_BLEND_PREMULTIPLIED, GR_TEXOP_ADD};
    return GrMaterialCreateWithProgram(passes, pixel, vertex, counts, textures, flags, arrays,
                                       transforms, blends, WATER_MATERIAL_FLAGS, WATER_SORT_GROUP);
}

// Technique 0: a single alpha-blended texture without a reflection, the fallback when no other
// technique can be used.
HGrMaterial PatternMaterial(const CWater* water)
{
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX |
                           GR_TEXFLAG_ARG_ALPHA_VERTEX | GR_TEXFLAG_TRANSFORM;
    const int array = GEN, transform = XF_PATTERN;
    return GrMaterialCreate(1, &water->m_texturePattern, &op, &flags, &array, &transform,
                            WATER_MATERIAL_FLAGS, WATER_SORT_GROUP);
}

// Builds the technique's material(s) into m_material; technique 1 only its
// first layer unless `allLayers`.
void BuildMaterials(CWater* water, unsigned technique, bool allLayers)
{
    // The old materials go first, so slots the new technique doesn't fill end up null.
    CloseMaterials(water);
    // Set before the switch because ProgramMaterial turns it off for techniques 3 and 4.
    water->m_viewCoords = true;
    switch (technique) {
        case 0:
            water->m_material[0] = PatternMaterial(water);
            break;
        case 1:
            for (unsigned layer = 0; layer < (allLayers ? WATER_NOISE_LAYERS : 1); ++layer)
                water->m_material[layer] = NoiseMaterial(water, layer);
            break;
        case 2:
            water->m_material[0] = BumpMaterial(water);
            break;
        case 3:
        case 4:
            water->m_material[0] = ProgramMaterial(water, technique);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_technique'");
            break;
    }
}

// Builds the material and asks the device whether it can draw it. A failure clears m_allowed for
// good, so later rebuilds skip this technique and WaterRebuild doesn't keep releasing the water to
// retry it.
bool TryTechnique(CWater* water, unsigned technique)
{
    BuildMaterials(water, technique, false);
    if (water->m_material[0] && GrDeviceValidateMaterial(nullptr, water->m_material[0])) {
        // One layer was enough for the test; this closes it and builds all 32.
        if (technique == 1)
            BuildMaterials(water, technique, true);
        return true;
    }
    water->m_allowed[technique] = false;
    CloseMaterials(water);
    return false;
}

// Needs m_material[0], so it runs after BuildMaterials. It replaces an earlier model, which is how
// new materials reach the drawn water.
void BuildModel(CWater* water)
{
    if (water->m_model)
        HandleClose(water->m_model);
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    WaterBuildMesh(water->m_meshRadius, &vertices, &indices);
    HGrGeoset geoset = GrGeosetCreate(WATER_VERTICES, WATER_FVF, vertices.data(),
                                      unsigned(indices.size()), indices.data(), 0);
    ASSERT_MSG(geoset, "geoset");
    ASSERT_MSG(water->m_material[0], "m_material[layer]");
    water->m_model = GrModelCreate(1, &geoset, &water->m_material[0], nullptr, nullptr);
    HandleClose(geoset);
    GrModelSetSort(water->m_model, WATER_SORT_GROUP);
    // The new model shows material 0; Apply compares against this value before switching layers.
    water->m_noiseLayer = 0;
}

} // namespace

// ---------------------------------------------------------------------------

unsigned WaterWantedTechnique(const WaterParams& params)
{
    // Technique 0 is never asked for, only fallen back to. Fresnel outranks detail: detailScale 1
    // with fresnel 0.5 gives 3 when specularIntensity is 0, and 4 otherwise.
    unsigned wanted = 1;
    if (params.detailScale > 0)
        wanted = 2;
    if (params.fresnel > 0)
        wanted = params.specularIntensity != 0 ? 4 : 3;
    return wanted;
}

GrDims WaterReflectionDims(uint32_t screenWidth, uint32_t screenHeight, unsigned quality)
{
    // Both sides are at least 2 after this, so the halving for low quality can't reach zero.
    if (screenWidth < 2 || screenHeight < 2)
        return {0, 0};
    // Rounds down to powers of two before limiting. A 1920 x 1080 screen becomes 1024 x 1024, then
    // 1024 x 512 at high quality and 512 x 256 at low.
    uint32_t w = 1u << MathHighBitPos(screenWidth);
    uint32_t h = 1u << MathHighBitPos(screenHeight);
    uint32_t maxW = 1024, maxH = 512;
    if (!quality) {
        w /= 2;
        h /= 2;
        maxW /= 2;
        maxH /= 2;
    }
    w = std::min(w, maxW);
    h = std::min(h, maxH);
    // Keeps the target from being taller than wide or wider than eight times its height. At high
    // quality a 3000 x 100 screen gives 512 x 64.
    h = std::min(h, w);
    w = std::min(w, 8 * h);
    return {w, h};
}

uint8_t WaterFresnelTexel(unsigned column, unsigned width)
{
    // Falls from left to right as 255 / (1 + x)^8. For width 256, column 0 gives 255, column 128
    // gives 9 and column 255 gives 1.
    const double f = std::pow(1.0 + double(column) / double(width), 8.0);
    return uint8_t(std::floor(255.0 / f));
}

uint8_t WaterSpecularTexel(unsigned row, unsigned column, unsigned height, unsigned width)
{
    const double h = double(row) / height - 0.5, u = double(column) / width - 0.5;
    // Falls to zero at 0.6 from the centre. The lower limit matters in the corners, about 0.71
    // away: an even power of a negative base would make them bright. At 256 x 256, row 128 gives
    // 255 in column 128, 39 in column 160 and 0 in column 0.
    const double base = std::max(0.0, 1.0 - std::sqrt(h * h + u * u) / 0.6);
    return uint8_t(std::floor(std::clamp(255.0 * std::pow(base, 8.0), 0.0, 255.0)));
}

void WaterPerturbationTexel(unsigned row, unsigned column, unsigned height, unsigned width,
                            float amplitude, int8_t out[2])
{
    const float h = float(row) / float(height) - 0.5f, u = float(column) / float(width) - 0.5f;
    const float a[4] = {(h + u) * 55, (0.85f * h - u) * 80, (h + u) * 140, (0.85f * u - h) * 150};
    // Weights of four crossing waves. They sum to 112 * amplitude, so du and dv fit a signed byte
    // for amplitudes up to 1. At the centre all angles are zero, and level 0 gives du = 112, dv =
    // 0.
    const float k[4] = {32 * amplitude, 32 * amplitude, 24 * amplitude, 24 * amplitude};
    float du = 0, dv = 0;
    for (unsigned i = 0; i < 4; ++i) {
        du += k[i] * std::cos(a[i]);
        dv += k[i] * std::sin(a[i]);
    }
    out[0] = int8_t(MathRoundToInt(du));
    out[1] = int8_t(MathRoundToInt(dv));
}

void WaterBuildMesh(float radius, std::vector<float>* vertices, std::vector<uint16_t>* indices)
{
    // Vertex 0 is the centre: position, then a normal along -z, which is up here.
    vertices->assign({0, 0, 0, 0, 0, -1});
    // Divides by 23 rather than 24, so the last vertex of a ring falls on its first and closes the
    // circle.
    const double step = 2 * 3.14159265358979323846 / (WATER_RING_VERTICES - 1);
    for (unsigned i = 0; i < WATER_RINGS; ++i) {
        const float r = float(i) / float(WATER_RINGS - 1);
        // Squaring packs the rings towards the centre: with a radius of 9000, ring 5 lies at 1000.
        // Ring 0 has radius 0, so its vertices coincide with the centre vertex.
        const float ring = r * r * radius;
        for (unsigned k = 0; k < WATER_RING_VERTICES; ++k) {
            const double angle = double(k) * step;
            vertices->insert(vertices->end(), {ring * float(std::cos(angle)),
                                               ring * float(std::sin(angle)), 0, 0, 0, -1});
        }
    }
    indices->clear();
    const unsigned n = WATER_RING_VERTICES;
    // A fan from the centre to ring 0, whose vertices are 1 to 24; the line after the loop closes
    // it from 24 back to 1.
    for (unsigned k = 0; k + 1 < n; ++k)
        indices->insert(indices->end(), {0, uint16_t(k + 2), uint16_t(k + 1)});
    indices->insert(indices->end(), {0, 1, uint16_t(n)});
    // Two triangles per gap between neighbouring rings. For c = 0, k = 0 they are 1, 2, 26 and 1,
    // 26, 25. With 72 indices from the fan, 15 * 23 * 6 = 2070 here make up WATER_INDICES; the
    // highest index is 384, the last vertex.
    for (unsigned c = 0; c + 1 < WATER_RINGS; ++c)
        for (unsigned k = 0; k + 1 < n; ++k) {
            const unsigned f = n * c + k + 1, g = (k + 1) % n, m = n * c + g + n + 1;
            indices->insert(indices->end(),
                            {uint16_t(f), uint16_t(n * c + g + 1), uint16_t(m), uint16_t(f),
                             uint16_t(m), uint16_t(n * c + k + n + 1)});
        }
}

// A null model together with WATER_TECHNIQUE_NONE makes the next WaterRebuild build everything.
// The programs, the reflection target and m_allowed survive, and calling it on an empty object
// does nothing harmful.
void WaterRelease(CWater* water)
{
    if (water->m_model)
        HandleClose(water->m_model);
    water->m_model = nullptr;
    water->m_technique = WATER_TECHNIQUE_NONE;
    CloseMaterials(water);
    Close(&water->m_textureColor);
    Close(&water->m_textureFresnel);
    for (HGrTexture& noise : water->m_textureNoise)
        Close(&noise);
    Close(&water->m_texturePattern);
    Close(&water->m_texturePerturbation);
    Close(&water->m_textureSpecular);
}

void WaterBuildColorTexture(CWater* water)
{
    HGrTexture texture = GrBuildColorTextureEx(water->m_colorKey, GR_TEXTURE_ENABLE_MODIFICATION);
    // The first texture after a release is kept as it is; later calls only refill it.
    if (!water->m_textureColor) {
        water->m_textureColor = texture;
        return;
    }
    // The materials keep their handle: the new texels go into it.
    GrTextureCopy(water->m_textureColor, {0, 0}, texture, 0);
    HandleClose(texture);
}

// Called each frame, but mostly does nothing. It releases when the technique or radius has to
// change, refreshes the materials when only the reflection size changed, and builds the whole set
// when there is no model.
void WaterRebuild(CWater* water, const WaterParams& params)
{
    const unsigned wanted = WaterWantedTechnique(params);
    // If the wanted technique isn't allowed, the current one stays. A finished build either uses
    // the wanted technique or has found it not allowed, so the same settings don't trigger another
    // build.
    if ((wanted != water->m_technique && water->m_allowed[wanted]) ||
        params.meshRadius != water->m_meshRadius) {
        WaterRelease(water);
        water->m_meshRadius = params.meshRadius;
    }
    if (water->m_model) {
        if (water->m_technique >= WATER_TECHNIQUES) {
            ASSERT_MSG(false, "No valid case for switch variable 'm_technique'");
            return;
        }
        if (UsesReflection(water->m_technique) && SizeReflection(water)) {
            // The new materials take the new target, and the model must then be made again because
            // it was created with the old ones.
            BuildMaterials(water, water->m_technique, true);
            BuildModel(water);
        }
        return;
    }

    ++water->m_builds;
    // Every texture is made before a technique is chosen, since the trial materials below refer to
    // them. Those the chosen technique doesn't use are closed afterwards.
    WaterBuildColorTexture(water);
    BuildFresnel(water);
    BuildNoise(water);
    BuildPattern(water);
    BuildPerturbation(water);
    // The result can be ignored here because all materials are built after it.
    SizeReflection(water);
    BuildSpecular(water);
    WaterCreatePrograms(water->m_programs);
    water->m_viewCoords = false;

    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // Without multitexturing only technique 0 remains.
    if (!(caps & WATER_CAPS_MULTITEXTURE))
        for (unsigned t = 1; t <= 4; ++t)
            water->m_allowed[t] = false;
    // Techniques 3 and 4 need both pixel bits; one of them isn't enough.
    if (!(caps & WATER_CAPS_PIXEL_LOW) || !(caps & WATER_CAPS_PIXEL_HIGH))
        water->m_allowed[3] = water->m_allowed[4] = false;

    unsigned chosen = WATER_TECHNIQUE_NONE;
    // Tries from the best downwards and never above what is wanted: wanted 3 tries 3, then 2, then
    // 1. Techniques already ruled out are skipped without building anything.
    for (unsigned t = 4; t >= 1 && chosen == WATER_TECHNIQUE_NONE; --t)
        if ((t == 1 || wanted >= t) && water->m_allowed[t] && TryTechnique(water, t))
            chosen = t;
    if (chosen == WATER_TECHNIQUE_NONE) {
        // The last resort is taken without asking the device to validate it.
        BuildMaterials(water, 0, false);
        chosen = 0;
    }
    water->m_technique = chosen;

    // Closes what only the rejected techniques would need. The pattern isn't checked because every
    // technique uses it.
    if (!Uses(chosen, TEX_COLOR))
        Close(&water->m_textureColor);
    if (!Uses(chosen, TEX_NOISE))
        for (HGrTexture& noise : water->m_textureNoise)
            Close(&noise);
    if (!Uses(chosen, TEX_PERTURBATION))
        Close(&water->m_texturePerturbation);
    if (!Uses(chosen, TEX_FRESNEL))
        Close(&water->m_textureFresnel);
    if (!Uses(chosen, TEX_SPECULAR))
        Close(&water->m_textureSpecular);
    // Comes last because the model takes m_material[0] of the chosen technique.
    BuildModel(water);
}
