// The texture manager of a terrain: its parameters and their setters, the
// display modes, the shader constants it feeds, the choice of a chunk's
// material, and the Texture task that runs the texturing's phases and ends
// by giving the chunk its light texture and material.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trntexmat.h"

#include <cmath>

namespace {

// Shared by all terrains, not kept per manager. It holds one of two values, 0x180 or 0x2180,
// written by TrnSetTexQuality. The Texture task's phase 0 brings it back in line with its own
// terrain's quality before any material is made.
uint32_t s_samplingFlags = 0x180;
// Built in BuildMaterial the first time a shiny chunk has no shiny texture of its own, then kept
// and shared between terrains, so TrnTexDestroy must leave it alone.
HGrTexture s_defaultShiny = nullptr;

void CheckTerrain(const CTerrain* terrain)
{
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Takes the handle by reference and nulls it, so closing twice, or closing a handle that was never
// set, does nothing.
template <class H>
void TrntexmgrCloseSafe(H& handle)
{
    if (handle) {
        HandleClose(handle);
        handle = nullptr;
    }
}

// Retextures (kind 1) or relights and retextures (kind 2) the built chunks.
void RequestUpdate(CTerrain* terrain, uint32_t kind)
{
    CUpdateMgr& u = terrain->updateMgr;
    u.Update(terrain, u.m_activeRect, kind);
}

// Without a device the answer is 0, which makes TrnChooseMaterialKind pick the stored kind and
// MakeShiny give up.
uint32_t Caps()
{
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// The texture handles are borrowed. TrntexmgrFinish closes its own light and colour handles only
// after the material has been made from them.
struct MaterialInput
{
    bool hires;
    unsigned kind;
    // High resolution: the atlas three times, then the rest; the chunk's
    // colour texture first otherwise.
    HGrTexture textures[TRN_MAT_MAX_LAYERS];
    // Atlas layers the chunk uses: the materials made from a plan leave out
    // the blank ones above them (the picture is the same, the pixels sample
    // fewer textures).
    unsigned atlasLayers;
};

// A low-resolution plan has no atlas layers and ignores the count, but TrnMaterialPlan still
// asserts that it is 1 to 3, so a valid constant goes in.
unsigned AtlasLayers(const MaterialInput& in)
{
    return in.hires ? in.atlasLayers : TRN_ATLAS_LAYERS;
}

// The input's textures in the order of a plan with AtlasLayers(in) layers.
void PlanTextures(const MaterialInput& in, HGrTexture out[TRN_MAT_MAX_LAYERS])
{
    // Closes the gap left by blank atlas layers. With one atlas layer in use, the input atlas,
    // atlas, atlas, light, shiny becomes atlas, light, shiny, then nulls. Low-resolution input is
    // copied unchanged.
    unsigned n = 0;
    for (unsigned i = 0; i < TRN_MAT_MAX_LAYERS; ++i)
        if (!in.hires || i < in.atlasLayers || i >= TRN_ATLAS_LAYERS)
            out[n++] = in.textures[i];
    while (n < TRN_MAT_MAX_LAYERS)
        out[n++] = nullptr;
}

HGrMaterial MakeStored(const CTrnTexMgr* mgr, const MaterialInput& in)
{
    const uint32_t f = TrnTexSamplingFlags();
    // This is a reference into the shared record cache, and a later call with other stage flags
    // may rewrite it, so use it at once and don't keep it. The plan below must be asked for with
    // the same arguments, because its texture count has to match the layers stored in the record.
    const TArray<uint8_t>& record =
        TrnMaterialRecord(in.hires, mgr->alternateMaterials, in.kind, f, AtlasLayers(in));
    const TrnMatPlan plan =
        TrnMaterialPlan(in.hires, in.kind, mgr->alternateMaterials, f, AtlasLayers(in));
    HGrTexture textures[TRN_MAT_MAX_LAYERS];
    PlanTextures(in, textures);
    // Only the overlay plan has a layer that names a transform, index 0, so only that kind passes
    // the one-entry list.
    static const int s_transform[1] = {0};
    return GrMaterialCreateFromData(record.Count(), record.Ptr(), plan.textureCount, textures,
                                    in.kind == TRN_MAT_OVERLAY ? 1 : 0,
                                    in.kind == TRN_MAT_OVERLAY ? s_transform : nullptr, 0);
}

// The plan gives layer i texture i, so one index serves the textures, ops, flags, arrays and
// transforms alike.
HGrMaterial MakeLayered(const MaterialInput& in)
{
    const TrnMatPlan plan =
        TrnMaterialPlan(in.hires, in.kind, false, TrnTexSamplingFlags(), AtlasLayers(in));
    HGrTexture textures[TRN_MAT_MAX_LAYERS];
    PlanTextures(in, textures);
    unsigned ops[TRN_MAT_MAX_LAYERS];
    uint32_t flags[TRN_MAT_MAX_LAYERS];
    int arrays[TRN_MAT_MAX_LAYERS], transforms[TRN_MAT_MAX_LAYERS];
    for (unsigned i = 0; i < plan.count; ++i) {
        ops[i] = plan.layers[i].op;
        flags[i] = plan.layers[i].flags;
        arrays[i] = plan.layers[i].texArray;
        transforms[i] = plan.layers[i].transform;
    }
    return GrMaterialCreate(plan.count, textures, ops, flags, arrays, transforms, 0,
                            GR_SORT_DEFAULT);
}

// The blend ops are not passed on, since the pixel program does the blending. Its stage count must
// equal the plan's layer count: a high-resolution shiny chunk with two atlas layers has 2 + 1 + 1
// = 4 layers, and TrnMaterialProgramTokens also arrives at 4.
HGrMaterial MakeProgram(const MaterialInput& in)
{
    const TrnMatPlan plan =
        TrnMaterialPlan(in.hires, in.kind, false, TrnTexSamplingFlags(), AtlasLayers(in));
    HGrTexture textures[TRN_MAT_MAX_LAYERS];
    PlanTextures(in, textures);
    uint32_t flags[TRN_MAT_MAX_LAYERS];
    int arrays[TRN_MAT_MAX_LAYERS], transforms[TRN_MAT_MAX_LAYERS];
    for (unsigned i = 0; i < plan.count; ++i) {
        flags[i] = plan.layers[i].flags;
        arrays[i] = plan.layers[i].texArray;
        transforms[i] = plan.layers[i].transform;
    }
    HGrMaterialProgram pixel = TrnMaterialProgram(in.hires, in.kind, AtlasLayers(in));
    const unsigned count = plan.count;
    const unsigned frameBlend = GR_TEXOP_LOAD;
    HGrMaterial m =
        GrMaterialCreateWithProgram(1, &pixel, nullptr, &count, textures, flags, arrays,
                                    transforms, &frameBlend, 0, GR_SORT_DEFAULT);
    // This function owns the program handle and must release it whether or not a material came
    // back, but not before the create call has used it.
    HandleClose(pixel);
    return m;
}

// High resolution in three passes: the first two atlas layers, the third
// atlas layer, then the light texture, each later pass blended by alpha.
HGrMaterial MakeMultiPass(const MaterialInput& in)
{
    const uint32_t f = TrnTexSamplingFlags();
    const unsigned bufferOp[3] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA};
    // These counts cut the four-entry arrays below into passes: entries 0 and 1 go to the first
    // pass, 2 to the second, 3 to the third. Their sum must stay equal to the 4 stages passed to
    // the create call.
    const unsigned stageCount[3] = {2, 1, 1};
    const uint32_t inputs[4] = {3, 3, 3, 3};
    const unsigned colorOp[4] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_LOAD, GR_TEXOP_LOAD};
    const unsigned alphaOp[4] = {GR_TEXOP_LOAD, GR_TEXOP_KEEP, GR_TEXOP_LOAD, GR_TEXOP_LOAD};
    const uint32_t flags[4] = {f, f, f, f};
    const int arrays[4] = {0, 1, 2, 3};
    const int transforms[4] = {-1, -1, -1, -1};
    // The input textures go in directly, not through PlanTextures: the stages are fixed at four,
    // so blank atlas layers are sampled too, and the light texture must sit at index 3.
    return GrMaterialCreateMultiPass(3, bufferOp, stageCount, 4, inputs, in.textures, colorOp,
                                     alphaOp, flags, arrays, transforms, 0, GR_SORT_DEFAULT);
}

// One family's try: a family the device refused once is never tried again;
// an accepted one is used without asking again.
HGrMaterial TryFamily(uint32_t* state, HGrMaterial (*make)(const MaterialInput&),
                      const MaterialInput& in)
{
    // A state of zero means the family is out. The try bit means the device has yet to be asked;
    // it is cleared on the first attempt, so validation happens once, and what remains is either
    // the accepted bit or nothing.
    if (!*state)
        return nullptr;
    HGrMaterial m = make(in);
    if (*state & TRN_ADVANCED_TRY) {
        *state &= ~TRN_ADVANCED_TRY;
        if (m && GrDeviceValidateMaterial(nullptr, m)) {
            *state |= TRN_ADVANCED_ACCEPTED;
        } else {
            *state &= ~TRN_ADVANCED_ACCEPTED;
            // This also nulls the local handle, so a refused material reaches the return below as
            // null and the caller moves on to another family.
            TrntexmgrCloseSafe(m);
        }
    }
    return m;
}

HGrMaterial MakeNormal(CTrnTexMgr* mgr, const MaterialInput& in)
{
    // Each turn that doesn't return zeroes one family's state, so the next choice falls to the
    // next family. For a high-resolution chunk with everything usable the order is program,
    // multi-pass, layered.
    const uint32_t caps = Caps();
    // A family that gives no material is out for the rest of the run.
    for (unsigned tries = 0; tries < TRN_ADVANCED_FAMILIES; ++tries) {
        switch (TrnChooseMaterialKind(caps, mgr->advanced, in.hires, 0)) {
            case ETrnMaterialKind::STORED:
                return MakeStored(mgr, in);
            case ETrnMaterialKind::PROGRAM:
                if (HGrMaterial m = TryFamily(&mgr->advanced[0], MakeProgram, in))
                    return m;
                // TryFamily clears the state only when validation fails. Clearing it here also
                // retires an accepted family whose create call gave nothing; otherwise the chooser
                // would pick it again on the next turn.
                mgr->advanced[0] = 0;
                break;
            case ETrnMaterialKind::MULTI_PASS:
                if (HGrMaterial m = TryFamily(&mgr->advanced[1], MakeMultiPass, in))
                    return m;
                mgr->advanced[1] = 0;
                break;
            case ETrnMaterialKind::LAYERED:
                return MakeLayered(in);
        }
    }
    return MakeLayered(in);
}

// Shiny and reflective variants: both need the two technique levels.
HGrMaterial MakeShiny(CTrnTexMgr* mgr, MaterialInput in, unsigned kind)
{
    const uint32_t caps = Caps();
    if ((caps & (TRN_CAP_PS_LOW | TRN_CAP_PS_HIGH)) != (TRN_CAP_PS_LOW | TRN_CAP_PS_HIGH))
        return nullptr;
    // The input was taken by value, so the changed kind stays in this call, and the caller can go
    // on to the reflective or normal material with its own input untouched.
    in.kind = kind;
    // Shiny and reflective materials share the third state, so a refusal of one also rules out the
    // other.
    if (caps & TRN_CAP_PROGRAMS)
        return TryFamily(&mgr->advanced[2], MakeProgram, in);
    return MakeStored(mgr, in);
}

HGrMaterial BuildMaterial(CTrnTexMgr* mgr, CChunk* chunk, bool hires, HGrTexture colour,
                          HGrTexture light)
{
    // A count outside the valid range, such as 0, is taken as all layers: more sampling than
    // needed, but no layer is lost and the plan's range assertion holds.
    const unsigned layers = chunk->m_atlasLayers;
    MaterialInput in = {hires, TRN_MAT_NORMAL, {},
                        layers >= 1 && layers <= TRN_ATLAS_LAYERS ? layers : TRN_ATLAS_LAYERS};
    unsigned n = 0;
    if (hires) {
        // One handle fills all three slots. The layers differ in the coordinate set they read (0,
        // 1 and 2), not in the texture.
        HGrTexture atlas = mgr->texSet ? mgr->texSet->atlas : nullptr;
        in.textures[n++] = atlas;
        in.textures[n++] = atlas;
        in.textures[n++] = atlas;
    } else {
        in.textures[n++] = colour;
    }
    switch (mgr->m_displayMode) {
        case 0: {
            // Here n is 3 for high resolution and 1 for low, the slot right after the atlas or
            // colour textures.
            in.textures[n] = light;
            if (TrnChunkIsShiny(mgr, chunk)) {
                HGrMaterial m = nullptr;
                if (mgr->texQuality > 2) {
                    if (!mgr->shinyTexture && !s_defaultShiny)
                        s_defaultShiny = GrBuildColorTextureEx(0xFF0000FF, 0);
                    in.textures[n + 1] = mgr->shinyTexture ? mgr->shinyTexture : s_defaultShiny;
                    m = MakeShiny(mgr, in, TRN_MAT_SHINY);
                }
                // Reached both when the quality is too low for the shiny texture and when the
                // shiny material could not be made. If this fails as well, the chunk gets the
                // normal material.
                if (!m)
                    m = MakeShiny(mgr, in, TRN_MAT_REFLECT);
                if (m)
                    return m;
            }
            return MakeNormal(mgr, in);
        }
        case 1:
            ASSERT_MSG(mgr->m_overlayTexture, "m_overlayTexture");
            // The overlay texture takes the light texture's slot, so the light passed in goes
            // unused. The stored maker is used whatever the device can do, as it supplies the
            // transform that the overlay layer refers to.
            in.kind = TRN_MAT_OVERLAY;
            in.textures[n] = mgr->m_overlayTexture;
            return MakeStored(mgr, in);
        default:
            FATAL("No valid case for switch variable 'm_displayMode'");
            return nullptr;
    }
}

void TrntexmgrFreeImage(GrImageBits& bits)
{
    if (bits) {
        GrImageFree(bits);
        bits = nullptr;
    }
}

// Phase 5: the chunk's textures from the images in flight, its material.
bool TrntexmgrFinish(CTrnTexMgr* mgr, CChunk* chunk, TrnDims gridDims, int64_t* allowance)
{
    ASSERT_MSG(chunk, "chunk");
    const bool hires = chunk->FlagTest(CHUNK_FLAG_HIRES);
    // Uses the band fixed in phase 0 rather than the chunk's current one, because the images in
    // flight were made for that band and the sizes below must match them.
    const unsigned band = chunk->m_builtBand < 4 ? chunk->m_builtBand : 0;
    // In work units of about 0.1 us.
    static const int64_t s_loCost[4] = {620, 430, 43, 24};
    const int64_t cost = hires ? 240 : s_loCost[band];
    // The whole cost must be available before anything is touched. On false the task stays in
    // phase 5 and this call is simply repeated later. A low-resolution chunk at band 0 needs 620
    // units, about 62 us, so an allowance that never reaches 620 would never finish it.
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    if (hires)
        ASSERT_MSG(band == 0, "level == 0");
    // With no interactive display no textures or material are made. The images are freed and the
    // step still counts as done, so the task can end.
    if (!PropIsInteractive()) {
        TrnReleaseTaskImages(mgr);
        return true;
    }
    // Both sizes halve with each band: 256 for light and 1024 for colour at band 0, 32 and 128 at
    // band 3.
    const unsigned lightSize = 256u >> band;
    const GrDims lightDims = {lightSize, lightSize};
    HGrTexture light = nullptr, colour = nullptr;
    if (mgr->m_lightMap) {
        light = GrTextureCreate(mgr->m_lightMap, TRN_FORMAT_DXT5, lightDims,
                                GrImageCalcLevelCount(lightDims), GR_TEXTURE_TRANSFER_OWNERSHIP);
        // The texture now owns the image. Without this null, TrnReleaseTaskImages would free it a
        // second time.
        mgr->m_lightMap = nullptr;
    }
    if (!hires && mgr->m_loResBuffer) {
        const GrDims dims = {1024u >> band, 1024u >> band};
        colour = GrTextureCreate(mgr->m_loResBuffer, TRN_FORMAT_DXT1, dims,
                                 GrImageCalcLevelCount(dims), GR_TEXTURE_TRANSFER_OWNERSHIP);
        mgr->m_loResBuffer = nullptr;
    }
    HGrMaterial material = BuildMaterial(mgr, chunk, hires, colour, light);
    // Outside overlay mode the zero size also wipes what an earlier overlay texturing left on the
    // chunk.
    chunk->m_terrainGrid = mgr->m_displayMode == 1 ? gridDims : TrnDims{0, 0};
    chunk->SetTexture(light);
    chunk->SetPendingMaterial(material);
    TrntexmgrCloseSafe(material);
    TrntexmgrCloseSafe(light);
    TrntexmgrCloseSafe(colour);
    return true;
}

} // namespace

uint32_t TrnTexSamplingFlags()
{
    return s_samplingFlags;
}

// Requests no update, so chunks keep their materials until they are next textured. The cached
// records need no clearing, as TrnMaterialRecord rebuilds one whose stage flags differ.
void TrnSetTexQuality(CTrnTexMgr* mgr, unsigned quality)
{
    mgr->texQuality = quality;
    s_samplingFlags = quality < 3 ? 0x180 : 0x2180;
}

// The skip count passes over usable families only, because seen is not advanced unless the tests
// before it hold. With high resolution and both families usable, 0 gives program, 1 multi-pass and
// 2 layered; at low resolution 1 already gives layered. The third state is not read here; it
// belongs to MakeShiny.
ETrnMaterialKind TrnChooseMaterialKind(uint32_t caps, const uint32_t advanced[3], bool hires,
                                       unsigned skip)
{
    if (!(caps & TRN_CAP_PROGRAMS))
        return ETrnMaterialKind::STORED;
    unsigned seen = 0;
    if (advanced[0] && (caps & TRN_CAP_PS_LOW) && (caps & TRN_CAP_FAMILY) && seen++ == skip)
        return ETrnMaterialKind::PROGRAM;
    if (hires && advanced[1] && seen++ == skip)
        return ETrnMaterialKind::MULTI_PASS;
    return ETrnMaterialKind::LAYERED;
}

bool TrnChunkIsShiny(const CTrnTexMgr* mgr, const CChunk* chunk)
{
    // The indices follow the order in which TrnSetShiny stores them. With height 100 a chunk
    // qualifies once its largest value is -100 or more; a strength of 0 turns shininess off
    // everywhere.
    const float height = mgr->shiny[1], strength = mgr->shiny[3];
    return strength != 0 && chunk->m_largest >= -height;
}

void TrnTexInit(CTerrain* terrain)
{
    // Conversions build terrains on the download's thread: the shared
    // sampling flags follow the quality when a Texture task starts.
    CTrnTexMgr& mgr = terrain->texMgr;
    mgr.texQuality = TrnGetPref(TRN_PREF_TEX_QUALITY);
    // The fixed seed starts every terrain on the same random sequence.
    RandLcgSeed(&mgr.random, 0);
}

void TrnReleaseTaskImages(CTrnTexMgr* mgr)
{
    TrntexmgrFreeImage(mgr->m_lightMap);
    TrntexmgrFreeImage(mgr->m_loResBuffer);
}

void TrnTexDestroy(CTerrain* terrain)
{
    CTrnTexMgr& mgr = terrain->texMgr;
    TrntexmgrCloseSafe(mgr.m_overlayTexture);
    TrntexmgrCloseSafe(mgr.shinyTexture);
    delete[] mgr.lightScratch;
    mgr.lightScratch = nullptr;
    delete[] mgr.shadowMask;
    mgr.shadowMask = nullptr;
    // A Texture task that was cut short may still have images here.
    TrnReleaseTaskImages(&mgr);
    TrnTexSetFree(&mgr);
}

void TrnSetDisplayMode(CTerrain* terrain, uint32_t mode)
{
    CheckTerrain(terrain);
    if (mode == terrain->texMgr.m_displayMode)
        return;
    if (mode > 1) {
        FATAL("No valid case for switch variable 'm_displayMode'");
        return;
    }
    CUpdateMgr& u = terrain->updateMgr;
    // The mode changes between two flushes: updates already queued are flushed under the old mode,
    // and the new request is flushed before returning. For mode 1 the overlay texture must be set
    // beforehand, since BuildMaterial asserts it.
    u.Flush(terrain);
    terrain->texMgr.m_displayMode = mode;
    RequestUpdate(terrain, 1);
    u.Flush(terrain);
}

void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture)
{
    CheckTerrain(terrain);
    CTrnTexMgr& mgr = terrain->texMgr;
    TrntexmgrCloseSafe(mgr.m_overlayTexture);
    // The manager keeps its own duplicate, closed on the next call or in TrnTexDestroy; the
    // caller's handle remains the caller's. Passing null clears the overlay, which must not happen
    // while chunks are still textured in mode 1.
    mgr.m_overlayTexture = texture ? HandleDuplicate(texture) : nullptr;
    RequestUpdate(terrain, 1);
}

// The switch reaches the picture through MakeStored, the one maker that passes it to the plan. As
// with the display mode, it is flipped between two flushes.
void TrnSetAltMaterials(CTerrain* terrain, bool on)
{
    CheckTerrain(terrain);
    if (terrain->texMgr.alternateMaterials == on)
        return;
    CUpdateMgr& u = terrain->updateMgr;
    u.Flush(terrain);
    terrain->texMgr.alternateMaterials = on;
    RequestUpdate(terrain, 1);
    u.Flush(terrain);
}

void TrnSetAmbientLevel(CTerrain* terrain, float level)
{
    CheckTerrain(terrain);
    terrain->texMgr.ambient = level;
    RequestUpdate(terrain, 2);
}

void TrnSetLightElevation(CTerrain* terrain, float elevation)
{
    CheckTerrain(terrain);
    CTrnTexMgr& mgr = terrain->texMgr;
    mgr.elevation = elevation;
    // The elevation is in radians and gives a unit vector in the x-z plane: 0 yields (1, 0, 0) and
    // a quarter turn yields (0, 0, 1).
    mgr.lightDir[0] = std::cos(elevation);
    mgr.lightDir[1] = 0;
    mgr.lightDir[2] = std::sin(elevation);
    RequestUpdate(terrain, 2);
}

void TrnSetShadowColor(CTerrain* terrain, uint16_t color)
{
    CheckTerrain(terrain);
    // The 16-bit colour is repeated in both halves, so 0x1234 becomes 0x12341234.
    terrain->texMgr.shadowColor = uint32_t(color) | uint32_t(color) << 16;
    RequestUpdate(terrain, 2);
}

void TrnSetShadowColorRgb(CTerrain* terrain, const uint8_t bgr[3])
{
    CheckTerrain(terrain);
    unsigned c[3] = {bgr[2], bgr[1], bgr[0]}; // red, green, blue
    // Caps the brightest channel at 15 percent, which is 38.25 of 255, and scales all three by the
    // same factor to keep the hue. Red 200, green 100, blue 50 has scale 0.19125 and becomes 38,
    // 19, 10.
    unsigned brightest = c[0] > c[1] ? c[0] : c[1];
    brightest = brightest > c[2] ? brightest : c[2];
    if (float(brightest) > 0.15f * 255) {
        const float scale = 0.15f / (float(brightest) / 255);
        for (unsigned& v : c)
            v = unsigned(std::lround(float(v) * scale));
    }
    // Adding 128 before dividing by 255 rounds to the nearest step. Continuing with 38, 19, 10
    // gives 5, 5, 1, packed as 0x28A1.
    const unsigned r = (c[0] * 31 + 128) / 255, g = (c[1] * 63 + 128) / 255,
                   b = (c[2] * 31 + 128) / 255;
    TrnSetShadowColor(terrain, uint16_t(r << 11 | g << 5 | b));
}

void TrnSetDiffuseLevel(CTerrain* terrain, float level)
{
    CheckTerrain(terrain);
    terrain->texMgr.diffuse = level;
    RequestUpdate(terrain, 2);
}

void TrnSetShiny(CTerrain* terrain, const char16_t* path, float strength, float scale,
                 float normalScale, float height)
{
    CheckTerrain(terrain);
    CTrnTexMgr& mgr = terrain->texMgr;
    TrntexmgrCloseSafe(mgr.shinyTexture);
    mgr.shiny[0] = normalScale;
    mgr.shiny[1] = height;
    mgr.shiny[2] = scale;
    mgr.shiny[3] = strength;
    // With no path, or without an interactive display, the texture stays null, and BuildMaterial
    // then falls back to the shared default.
    if (path && *path && PropIsInteractive())
        mgr.shinyTexture = GrTextureCreateFromFile(path, 0);
    // The parameters above are stored even without a device, as TrnChunkIsShiny reads them; only
    // the shader constants are skipped.
    if (!GrDeviceExists())
        return;
    // The names set below must match the list in TrnMaterialProgram, which is how the shiny
    // program refers to them.
    auto set = [](const char* name, float a, float b, float c, float d) {
        const float v[4] = {a, b, c, d};
        GrDeviceSetConstant(nullptr, GrMatConstRegister(name), v);
    };
    // A scale or height of zero gives a constant of 0 instead of a division by zero. Scale 4 gives
    // 0.25, and height 50 gives -1 / 100 = -0.01.
    const float inverse = scale != 0 ? 1 / scale : 0;
    set("trnShinyScale", inverse, inverse, inverse, inverse);
    set("trnShinyStrength", strength, strength, strength, strength);
    set("trnShinyHeight", height != 0 ? -1 / (2 * height) : 0, 0, 0, 0);
    set("trnNScale", normalScale, 0, 0, 0);
    set("trnConst0", 1, 0, 0, 0);
    set("trnShinyStep", -0.472f, 17.857141f, -2, 3);
}

void TrnComputeLightConstants(const uint8_t sunColor[3], float sunIntensity,
                              const uint8_t ambientColor[3], float ambientIntensity,
                              const float sunDirection[3], float ambient[4],
                              float diffusePlusAmbient[4])
{
    for (unsigned ch = 0; ch < 3; ++ch) {
        // Colours are blue, green, red in memory; constants red first.
        ambient[ch] = ambientIntensity * float(ambientColor[2 - ch]) / 255;
        // Only the direction's z part counts. Ambient 128 and sun 255, both at intensity 1, with z
        // 0.6 give 0.502 + 0.6 = 1.102, capped to 1. The cap is on the upper side only: a negative
        // z takes the sum below ambient, and ambient itself is not capped.
        float v = ambient[ch] + sunDirection[2] * sunIntensity * float(sunColor[2 - ch]) / 255;
        diffusePlusAmbient[ch] = v < 1 ? v : 1;
    }
    ambient[3] = 1;
    diffusePlusAmbient[3] = 1;
}

void TrnSetLightConstants(CTerrain* terrain, const uint8_t sunColor[3], float sunIntensity,
                          const uint8_t ambientColor[3], float ambientIntensity,
                          const float sunDirection[3])
{
    CheckTerrain(terrain);
    float ambient[4], diffuse[4];
    TrnComputeLightConstants(sunColor, sunIntensity, ambientColor, ambientIntensity, sunDirection,
                             ambient, diffuse);
    if (!GrDeviceExists())
        return;
    // Constant ids start at 0: a flag, not the id, says they are known (a
    // look-up by name every frame builds a string).
    static uint32_t s_ambientId = 0, s_diffuseId = 0;
    static bool s_registered = false;
    if (!s_registered) {
        s_ambientId = GrMatConstRegister("lightAmbient");
        s_diffuseId = GrMatConstRegister("lightDiffusePlusAmbient");
        s_registered = true;
    }
    GrDeviceSetConstant(nullptr, s_ambientId, ambient);
    GrDeviceSetConstant(nullptr, s_diffuseId, diffuse);
}

const uint16_t* TrnGetTileColors(CTerrain* terrain, unsigned* count)
{
    CheckTerrain(terrain);
    const CTrnTexSet* set = terrain->texMgr.texSet;
    *count = set ? set->colors.Count() : 0;
    // The pointer is into the texture set's own array, so it must not be used after that set is
    // freed or its colours change. Without a set the caller gets null and a count of 0.
    return set ? set->colors.Ptr() : nullptr;
}

void TrnToggleDebugGeometry(CTerrain* terrain)
{
    CheckTerrain(terrain);
    terrain->mapMgr.debugGeometry ^= 1;
}

// Runs one step of the task's current phase. Setting finished ends the task; a false return from
// phase 5 means the allowance was too small and the same step must be called again. Only the move
// from phase 0 to 1 is made here; the later phase changes are left to the step functions, which
// receive the task.
bool TrnTextureTaskStep(CTerrain* terrain, TrnTask* task, int64_t* allowance, bool* finished)
{
    *finished = false;
    // The manager has room for one light map and one low-resolution buffer, so a terrain's Texture
    // tasks must run one after another: phase 0 of a second task would free the images of the
    // first.
    CTrnTexMgr* mgr = &terrain->texMgr;
    CChunk* chunk = terrain->chunkMgr.GetChunk(task->coord);
    switch (task->phase) {
        case 0: {
            // Only this phase copes with a missing chunk; phase 5 asserts that it is there, so the
            // chunk has to stay for as long as its task runs.
            if (!chunk || !ChunkIsBuilt(chunk)) {
                *finished = true;
                return true;
            }
            // Fixes the band for the whole task; values of 4 and up count as 0.
            chunk->m_builtBand = chunk->m_band < 4 ? chunk->m_band : 0;
            chunk->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
            // Images left by a task that was taken off the queue half-way.
            TrnReleaseTaskImages(mgr);
            // For example, quality 3 while the shared flags are still 0x180 makes the two sides
            // differ, and the call switches them to 0x2180.
            if ((mgr->texQuality < 3) != (s_samplingFlags == 0x180))
                TrnSetTexQuality(mgr, mgr->texQuality);
            if (!mgr->texSet || !terrain->mapMgr.tileTypes.Count()) {
                // Nothing to texture with: the one-colour material.
                if (PropIsInteractive())
                    chunk->SetPendingMaterial(TrnFlatMaterial(terrain));
                *finished = true;
                return true;
            }
            // Set only after both early exits, since within this function it is phase 5 that
            // clears it again.
            chunk->FlagSet(CHUNK_FLAG_TEXTURING);
            if (!chunk->FlagTest(CHUNK_FLAG_HIRES))
                TrnComputeQuadOrder(mgr, terrain, task->coord);
            task->phase = 1;
            task->step = 0;
            return true;
        }
        case 1:
            return TrnShadowStep(mgr, terrain, task, chunk, allowance);
        case 2:
            return TrnLightStep(mgr, terrain, task, chunk, allowance);
        case 3:
            return TrnBlendLoStep(mgr, terrain, task, chunk, allowance);
        case 4:
            return TrnBlendLoFinish(mgr, terrain, task, chunk, allowance);
        case 5:
            if (!TrntexmgrFinish(mgr, chunk, terrain->m_gridDims, allowance))
                return false;
            chunk->FlagClear(CHUNK_FLAG_TEXTURING);
            *finished = true;
            return true;
        default:
            FATAL("No valid case for switch variable 'task->phase'");
            return false;
    }
}
